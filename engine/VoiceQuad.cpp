#include "engine/VoiceQuad.h"

#include "engine/Dsp.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk::pelquen
{
namespace
{
// Lane types with one set of operations, so that the filter stage is written once.
// max (a, b) is a > b ? a : b and min (a, b) is a < b ? a : b, as the SSE instructions
// and dsp::clamp have it: a NaN clamps to the lower bound either way.
struct Lane1
{
    static constexpr int lanes = 1;
    struct Mask
    {
        bool m;
    };
    float v;

    static Lane1 load (const float* p) noexcept { return { *p }; }
    static Lane1 all (float x) noexcept { return { x }; }
    void store (float* p) const noexcept { *p = v; }

    friend Lane1 operator+ (Lane1 a, Lane1 b) noexcept { return { a.v + b.v }; }
    friend Lane1 operator- (Lane1 a, Lane1 b) noexcept { return { a.v - b.v }; }
    friend Lane1 operator* (Lane1 a, Lane1 b) noexcept { return { a.v * b.v }; }
    friend Lane1 operator/ (Lane1 a, Lane1 b) noexcept { return { a.v / b.v }; }
    friend Lane1 max (Lane1 a, Lane1 b) noexcept { return { a.v > b.v ? a.v : b.v }; }
    friend Lane1 min (Lane1 a, Lane1 b) noexcept { return { a.v < b.v ? a.v : b.v }; }
    friend Lane1 abs (Lane1 a) noexcept { return { std::abs (a.v) }; }
    friend Mask equal (Lane1 a, Lane1 b) noexcept { return { a.v == b.v }; }
    friend Mask greater (Lane1 a, Lane1 b) noexcept { return { a.v > b.v }; }
    friend Mask finite (Lane1 a) noexcept { return { std::isfinite (a.v) }; }
    friend bool any (Mask m) noexcept { return m.m; }
    friend bool every (Mask m) noexcept { return m.m; }
    friend Lane1 select (Mask m, Lane1 a, Lane1 b) noexcept { return m.m ? a : b; }
};

#if defined(__SSE2__)
struct Lane4
{
    static constexpr int lanes = 4;
    struct Mask
    {
        __m128 m;
    };
    __m128 v;

    static Lane4 load (const float* p) noexcept { return { _mm_load_ps (p) }; }
    static Lane4 all (float x) noexcept { return { _mm_set1_ps (x) }; }
    void store (float* p) const noexcept { _mm_store_ps (p, v); }

    friend Lane4 operator+ (Lane4 a, Lane4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend Lane4 operator- (Lane4 a, Lane4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend Lane4 operator* (Lane4 a, Lane4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    friend Lane4 operator/ (Lane4 a, Lane4 b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
    friend Lane4 max (Lane4 a, Lane4 b) noexcept { return { _mm_max_ps (a.v, b.v) }; }
    friend Lane4 min (Lane4 a, Lane4 b) noexcept { return { _mm_min_ps (a.v, b.v) }; }
    friend Lane4 abs (Lane4 a) noexcept { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v) }; }
    friend Mask equal (Lane4 a, Lane4 b) noexcept { return { _mm_cmpeq_ps (a.v, b.v) }; }
    friend Mask greater (Lane4 a, Lane4 b) noexcept { return { _mm_cmpgt_ps (a.v, b.v) }; }
    // x - x is 0 for finite x and NaN for infinities and NaN.
    friend Mask finite (Lane4 a) noexcept { return { _mm_cmpeq_ps (_mm_sub_ps (a.v, a.v), _mm_setzero_ps()) }; }
    friend bool any (Mask m) noexcept { return _mm_movemask_ps (m.m) != 0; }
    friend bool every (Mask m) noexcept { return _mm_movemask_ps (m.m) == 15; }
    friend Lane4 select (Mask m, Lane4 a, Lane4 b) noexcept
    {
        return { _mm_or_ps (_mm_and_ps (m.m, a.v), _mm_andnot_ps (m.m, b.v)) };
    }
};
#else
// Without SSE2: the same operations lane by lane.
struct Lane4
{
    static constexpr int lanes = 4;
    struct Mask
    {
        bool m[4];
    };
    float v[4];

    template <typename Fn>
    static Lane4 each (Fn fn) noexcept
    {
        Lane4 r;
        for (int l = 0; l < 4; ++l)
            r.v[l] = fn (l);
        return r;
    }
    template <typename Fn>
    static Mask eachMask (Fn fn) noexcept
    {
        Mask r;
        for (int l = 0; l < 4; ++l)
            r.m[l] = fn (l);
        return r;
    }

    static Lane4 load (const float* p) noexcept { return each ([p] (int l) { return p[l]; }); }
    static Lane4 all (float x) noexcept { return each ([x] (int) { return x; }); }
    void store (float* p) const noexcept { std::copy (v, v + 4, p); }

    friend Lane4 operator+ (Lane4 a, Lane4 b) noexcept { return each ([&] (int l) { return a.v[l] + b.v[l]; }); }
    friend Lane4 operator- (Lane4 a, Lane4 b) noexcept { return each ([&] (int l) { return a.v[l] - b.v[l]; }); }
    friend Lane4 operator* (Lane4 a, Lane4 b) noexcept { return each ([&] (int l) { return a.v[l] * b.v[l]; }); }
    friend Lane4 operator/ (Lane4 a, Lane4 b) noexcept { return each ([&] (int l) { return a.v[l] / b.v[l]; }); }
    friend Lane4 max (Lane4 a, Lane4 b) noexcept { return each ([&] (int l) { return a.v[l] > b.v[l] ? a.v[l] : b.v[l]; }); }
    friend Lane4 min (Lane4 a, Lane4 b) noexcept { return each ([&] (int l) { return a.v[l] < b.v[l] ? a.v[l] : b.v[l]; }); }
    friend Lane4 abs (Lane4 a) noexcept { return each ([&] (int l) { return std::abs (a.v[l]); }); }
    friend Mask equal (Lane4 a, Lane4 b) noexcept { return eachMask ([&] (int l) { return a.v[l] == b.v[l]; }); }
    friend Mask greater (Lane4 a, Lane4 b) noexcept { return eachMask ([&] (int l) { return a.v[l] > b.v[l]; }); }
    friend Mask finite (Lane4 a) noexcept { return eachMask ([&] (int l) { return (bool) std::isfinite (a.v[l]); }); }
    friend bool any (Mask m) noexcept { return m.m[0] || m.m[1] || m.m[2] || m.m[3]; }
    friend bool every (Mask m) noexcept { return m.m[0] && m.m[1] && m.m[2] && m.m[3]; }
    friend Lane4 select (Mask m, Lane4 a, Lane4 b) noexcept { return each ([&] (int l) { return m.m[l] ? a.v[l] : b.v[l]; }); }
};
#endif

template <typename V>
inline V clampLanes (V x, float lo, float hi) noexcept
{
    return min (max (x, V::all (lo)), V::all (hi));
}

// dsp::saturate, operation for operation.
template <typename V>
inline V saturate (V y) noexcept
{
    y = clampLanes (y, -3.0f, 3.0f);
    const V q = y * y;
    return y * (q + V::all (27.0f)) / (V::all (9.0f) * q + V::all (27.0f));
}

// The filter stage for V::lanes voices: ladder, second filter, WEIGHT, VCA. Inputs and
// output have lane l of sample i at [i * lanes + l].
template <typename V>
void filterStage (Voice* const* voices, const bool* rendering, const float* inputs, float* out, float* peaks,
                  int numOs) noexcept
{
    constexpr int L = V::lanes;
    enum State : int { st1, st2, st3, st4, stIc1, stIc2, stLow, stK2, stType, stWeightCoeff, numState };
    alignas (16) float state[numState][L];
    for (int l = 0; l < L; ++l)
    {
        const Voice& v = *voices[l];
        state[st1][l] = v.ladder[0];
        state[st2][l] = v.ladder[1];
        state[st3][l] = v.ladder[2];
        state[st4][l] = v.ladder[3];
        state[stIc1][l] = v.svf[0];
        state[stIc2][l] = v.svf[1];
        state[stLow][l] = v.weightLow;
        state[stK2][l] = v.filter2Damping;
        state[stType][l] = v.filter2Type == 0 ? 0.0f : (v.filter2Type == 1 ? 1.0f : 2.0f);
        state[stWeightCoeff][l] = v.getWeightCoeff();
    }
    V s1 = V::load (state[st1]), s2 = V::load (state[st2]), s3 = V::load (state[st3]), s4 = V::load (state[st4]);
    V ic1 = V::load (state[stIc1]), ic2 = V::load (state[stIc2]), wLow = V::load (state[stLow]);
    const V k2 = V::load (state[stK2]), weightCoeff = V::load (state[stWeightCoeff]);
    const auto isHigh = equal (V::load (state[stType]), V::all (0.0f));
    const auto isBand = equal (V::load (state[stType]), V::all (1.0f));

    const V zero = V::all (0.0f), one = V::all (1.0f), two = V::all (2.0f);
    const V stageGain = V::all (1.05f), inv105 = V::all (1.0f / 1.05f); // stages 2..4 clip 1.05 x their input
    V blockPeak = zero;
    constexpr int size = Voice::maxOsSamples * L;
    auto in = [inputs] (int k, int i) { return V::load (inputs + k * size + i * L); };

    for (int i = 0; i < numOs; ++i)
    {
        // ladder: four zero-delay one-pole stages with a soft clipper in each
        const V G = in (Voice::inLadderG, i);
        const V oneMinusG = one - G; // 1 / (1 + g)
        const V kRes = in (Voice::inResonance, i);
        const V x = in (Voice::inLadderX, i);
        const V G2 = G * G;
        const V S = (G2 * G * s1 + G2 * s2 + G * s3 + s4) * oneMinusG;
        const V u = (x * in (Voice::inResBassGain, i) - kRes * S) / (one + kRes * G2 * G2);
        const V d1 = (saturate (u) - s1) * G;
        const V y1 = s1 + d1;
        const V d2 = (saturate (stageGain * y1) * inv105 - s2) * G;
        const V y2 = s2 + d2;
        const V d3 = (saturate (stageGain * y2) * inv105 - s3) * G;
        const V y3 = s3 + d3;
        const V d4 = (saturate (stageGain * y3) * inv105 - s4) * G;
        const V y4 = s4 + d4;
        s1 = y1 + d1;
        s2 = y2 + d2;
        s3 = y3 + d3;
        s4 = y4 + d4;

        // second filter (trapezoidal state-variable)
        const V gf = in (Voice::inFilter2G, i);
        const V x2 = y4 * in (Voice::inFilter2Gain, i);
        const V b = (ic1 + gf * (x2 - ic2)) / (one + gf * (gf + k2));
        const V lp = ic2 + gf * b;
        ic1 = two * b - ic1;
        ic2 = two * lp - ic2;
        V z = select (isHigh, x2 - k2 * b - lp, select (isBand, k2 * b, lp));

        // WEIGHT: saturate the signal with its own low band added
        const V W = in (Voice::inWeight, i);
        wLow = wLow + (z - wLow) * weightCoeff;
        const auto weighted = greater (W, zero);
        if (any (weighted))
        {
            const V heavy = saturate (clampLanes ((one + V::all (0.7f) * W) * (z + V::all (1.7f) * W * wLow), -3.0f, 3.0f))
                            / (one + V::all (0.35f) * W);
            z = select (weighted, heavy, z);
        }

        // VCA
        V outS = z * in (Voice::inVcaGain, i);

        // extreme settings can blow the filters up: clear them and carry on. Behind a branch
        // that is all but never taken, so the states of the next sample do not wait for
        // this sample's output.
        const auto ok = finite (outS);
        if (! every (ok))
        {
            s1 = select (ok, s1, zero);
            s2 = select (ok, s2, zero);
            s3 = select (ok, s3, zero);
            s4 = select (ok, s4, zero);
            ic1 = select (ok, ic1, zero);
            ic2 = select (ok, ic2, zero);
            outS = select (ok, outS, zero);
        }
        outS.store (out + i * L);
        blockPeak = max (abs (outS), blockPeak);
    }

    s1.store (state[st1]);
    s2.store (state[st2]);
    s3.store (state[st3]);
    s4.store (state[st4]);
    ic1.store (state[stIc1]);
    ic2.store (state[stIc2]);
    wLow.store (state[stLow]);
    alignas (16) float peak[L];
    blockPeak.store (peak);
    for (int l = 0; l < L; ++l)
    {
        if (! rendering[l])
            continue;
        Voice& v = *voices[l];
        v.ladder[0] = state[st1][l];
        v.ladder[1] = state[st2][l];
        v.ladder[2] = state[st3][l];
        v.ladder[3] = state[st4][l];
        v.svf[0] = state[stIc1][l];
        v.svf[1] = state[stIc2][l];
        v.weightLow = state[stLow][l];
        peaks[l] = peak[l];
    }
}
} // namespace

void VoiceQuad::renderFilters (Voice* const (&voices)[lanes], const bool (&rendering)[lanes], int numOs) noexcept
{
    numOs = dsp::clamp (numOs, 0, Voice::maxOsSamples);
    filterStage<Lane4> (voices, rendering, inputs, output, peaks, numOs);
}

void VoiceQuad::laneOutput (int lane, float* dest, int numOs) const noexcept
{
    numOs = dsp::clamp (numOs, 0, Voice::maxOsSamples);
    for (int i = 0; i < numOs; ++i)
        dest[i] = output[i * lanes + lane];
}

float renderFilters (Voice& voice, const float* inputs, float* out, int numOs) noexcept
{
    numOs = dsp::clamp (numOs, 0, Voice::maxOsSamples);
    Voice* const voices[1] = { &voice };
    const bool rendering[1] = { true };
    float peak = 0.0f;
    filterStage<Lane1> (voices, rendering, inputs, out, &peak, numOs);
    return peak;
}
} // namespace vesk::pelquen
