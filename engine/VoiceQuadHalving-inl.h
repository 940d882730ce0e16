// The voices' two decimators, all four lanes at once.
// Included once per instruction set by VoiceQuad.cpp; the guard toggles with the target.

#if defined(VESK_ENGINE_VOICE_QUAD_HALVING_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VESK_ENGINE_VOICE_QUAD_HALVING_INL_H_
#undef VESK_ENGINE_VOICE_QUAD_HALVING_INL_H_
#else
#define VESK_ENGINE_VOICE_QUAD_HALVING_INL_H_
#endif

#include "engine/VoiceQuadState-inl.h"

#if HWY_TARGET != HWY_SCALAR
HWY_BEFORE_NAMESPACE();
namespace vesk::pelquen::HWY_NAMESPACE::quad
{
using namespace vesk::lanes::HWY_NAMESPACE;
using namespace voice;

// ---------------------------------------------------------------------------------------
// The two halvings of every lane at once: each decimator's last 31 inputs, then the new
// ones, lane by lane as the render leaves them; the sums run in the same tap order as
// HalfBand::process, over several outputs of all four lanes at a time.

// The taps that are not the sinc's zeros, in order (every other one, and the centre).
struct LiveTaps
{
    int k[HalfBand::numTaps];
    int count = 0;
    constexpr LiveTaps() noexcept : k {}
    {
        for (int t = 0; t < HalfBand::numTaps; ++t)
            if (((t - HalfBand::numTaps / 2) & 1) != 0 || t == HalfBand::numTaps / 2)
                k[count++] = t;
    }
};
constexpr LiveTaps liveTaps;
static_assert (liveTaps.count == 17, "16 odd-distance taps and the centre");

// numOut outputs of one halving from 2 * numOut inputs `in` ([sample][lane]) into `out`,
// through the lanes' decimators `bands` (null for a lane that does not render).
void halve (HalfBand* const (&bands)[L], const float* in, float* out, int numOut, float* scratch) noexcept
{
    constexpr int taps = HalfBand::numTaps;
    const int numIn = 2 * numOut;
    static const float none[2 * taps] {};

    // The run (history, then input) split into its even and odd samples, lane by lane
    // ([sample][lane]); `x` is room for the tail when the input is shorter than a history.
    float* const even = scratch;                                  // samples 0, 2, 4 ... of history + input
    float* const odd = even + ((taps + Voice::maxOsSamples) / 2 + 4) * L;
    float* const x = odd + ((taps + Voice::maxOsSamples) / 2 + 4) * L;
    const float* h[L];
    for (int l = 0; l < L; ++l)
        h[l] = bands[l] != nullptr ? bands[l]->history + bands[l]->writeIndex : none;
    // The history's 31 straight from each lane's (the 32nd odd one read is the input's
    // first, written over below).
    for (int k = 0; k < taps; k += 2 * L)
    {
        VF e[L], o[L];
        for (int l = 0; l < L; ++l)
            hn::LoadInterleaved2 (DF(), h[l] + k, e[l], o[l]);
        hn::StoreInterleaved4 (e[0], e[1], e[2], e[3], DF(), even + (k / 2) * L);
        hn::StoreInterleaved4 (o[0], o[1], o[2], o[3], DF(), odd + (k / 2) * L);
    }
    // Input sample 2q is sample 31 + 2q of the whole run, so it lands among the odd ones.
    for (int q = 0; q < numOut; ++q)
    {
        hn::StoreU (hn::LoadU (DF(), in + 2 * q * L), DF(), odd + (taps / 2 + q) * L);
        hn::StoreU (hn::LoadU (DF(), in + (2 * q + 1) * L), DF(), even + (taps / 2 + 1 + q) * L);
    }

    // out[j] = sum over k of coeffs[k] * x[2j + 2 + k]: even k read even[j + 1 + k/2], odd k odd[j + 1 + (k-1)/2]
    const float* coeffs = HalfBand::coefficients();
    VW c[liveTaps.count];
    for (int t = 0; t < liveTaps.count; ++t)
        c[t] = wide (coeffs[liveTaps.k[t]]);
    for (int j = 0; j < numOut; j += wideStep())
    {
        VW acc = hn::Zero (DW());
        for (int t = 0; t < liveTaps.count; ++t)
        {
            const int k = liveTaps.k[t];
            const float* src = (k & 1) == 0 ? even + (j + 1 + k / 2) * L : odd + (j + 1 + k / 2) * L;
            acc = acc + c[t] * hn::LoadU (DW(), src);
        }
        hn::StoreU (acc, DW(), out + j * L);
    }

    // The newest 31 samples become the history, oldest first from position 0, four at a
    // time, the last four overlapping the four before. Only the first copy is written: from
    // writeIndex 0 every reader reads no further before it has written both copies itself.
    const float* newest = in + (numIn - taps) * L;
    if (numIn < taps)
    {
        auto sample = [&] (int s) { return (s & 1) == 0 ? even + (s / 2) * L : odd + (s / 2) * L; };
        for (int k = 0; k < taps; ++k)
            hn::StoreU (hn::LoadU (DF(), sample (numIn + k)), DF(), x + k * L);
        newest = x;
    }
    for (int k = 0; k < taps; k += L)
    {
        const int at = std::min (k, taps - L);
        VF v[L];
        hn::LoadInterleaved4 (DF(), newest + at * L, v[0], v[1], v[2], v[3]);
        for (int l = 0; l < L; ++l)
            if (bands[l] != nullptr)
                hn::StoreU (v[l], DF(), bands[l]->history + at);
    }
    for (int l = 0; l < L; ++l)
        if (bands[l] != nullptr)
            bands[l]->writeIndex = 0;
}

// ---------------------------------------------------------------------------------------
// With one or two lanes rendering, most of the four-lane sums above are idle lanes'. Each
// rendering lane then runs on its own: its history and input side by side in one run, whole
// vectors of its outputs at a time, the taps in the same order as above.

namespace apart
{
constexpr int N = (int) hn::MaxLanes (DW());
constexpr int taps = HalfBand::numTaps;
// A run: the history, then up to maxOsSamples inputs, then room for whole vectors.
constexpr int runFloats = (taps + Voice::maxOsSamples + 2 * N + 2 * N - 1) / (2 * N) * (2 * N) + 2 * N;

// numOut outputs from the run of 31 history samples and 2 * numOut inputs into out (room
// for whole vectors); out[j] = sum over k of coeffs[k] * run[2j + 2 + k].
inline void halveRun (const float* run, float* out, int numOut) noexcept
{
    const DW d;
    alignas (64) float even[runFloats / 2], odd[runFloats / 2];
    for (int m = 0; m < runFloats / 2; m += N)
    {
        const VW lo = hn::Load (d, run + 2 * m), hi = hn::Load (d, run + 2 * m + N);
        hn::Store (hn::ConcatEven (d, hi, lo), d, even + m);
        hn::Store (hn::ConcatOdd (d, hi, lo), d, odd + m);
    }
    const float* coeffs = HalfBand::coefficients();
    VW c[liveTaps.count];
    for (int t = 0; t < liveTaps.count; ++t)
        c[t] = wide (coeffs[liveTaps.k[t]]);
    for (int j = 0; j < numOut; j += N)
    {
        VW acc = hn::Zero (d);
        for (int t = 0; t < liveTaps.count; ++t)
        {
            const int k = liveTaps.k[t];
            const float* src = ((k & 1) == 0 ? even : odd) + j + 1 + k / 2;
            acc = acc + c[t] * hn::LoadU (d, src);
        }
        hn::StoreU (acc, d, out + j);
    }
}

// The band's 31 history samples into the start of a run, and the run's newest 31 (of
// numIn inputs) back as the history, from writeIndex 0 (first copy only, as above).
inline void historyIn (const HalfBand& band, float* run) noexcept
{
    for (int k = 0; k < taps; k += N)
    {
        const int at = std::min (k, taps - N);
        hn::StoreU (hn::LoadU (DW(), band.history + band.writeIndex + at), DW(), run + at);
    }
}
inline void historyOut (HalfBand& band, const float* run, int numIn) noexcept
{
    for (int k = 0; k < taps; k += N)
    {
        const int at = std::min (k, taps - N);
        hn::StoreU (hn::LoadU (DW(), run + numIn + at), DW(), band.history + at);
    }
    band.writeIndex = 0;
}
// Zeros from `from` to the end of a run, which the last whole vectors of a sum read.
inline void clearFrom (float* run, int from) noexcept
{
    for (int p = from; p < runFloats; p += N)
        hn::StoreU (hn::Zero (DW()), DW(), run + std::min (p, runFloats - N));
}
} // namespace apart

// Both halvings of the rendering lanes (high and low, null where a lane does not render)
// from `in` ([4 numSamples][lane]) into outs[lane] (numSamples each).
inline void halveApart (HalfBand* const (&high)[L], HalfBand* const (&low)[L], const float* in, float* const* outs,
                        int numSamples) noexcept
{
    using namespace apart;
    const int numIn = Voice::oversampling * numSamples;
    // every lane's input on its own, whole vectors of samples at a time
    alignas (64) float first[L][runFloats];
    int i = 0;
    for (; i < numIn; i += N)
    {
        VW v[L];
        hn::LoadInterleaved4 (DW(), in + i * L, v[0], v[1], v[2], v[3]);
        for (int l = 0; l < L; ++l)
            if (high[l] != nullptr)
                hn::StoreU (v[l], DW(), first[l] + taps + i);
    }
    for (int l = 0; l < L; ++l)
    {
        if (high[l] == nullptr)
            continue;
        alignas (64) float second[runFloats];
        alignas (64) float last[Voice::maxSubBlock + N];
        clearFrom (first[l], taps + i);
        historyIn (*high[l], first[l]);
        halveRun (first[l], second + taps, 2 * numSamples);
        clearFrom (second, taps + (2 * numSamples + N - 1) / N * N);
        historyOut (*high[l], first[l], numIn);
        historyIn (*low[l], second);
        halveRun (second, last, numSamples);
        historyOut (*low[l], second, 2 * numSamples);
        std::copy (last, last + numSamples, outs[l]);
    }
}
} // namespace vesk::pelquen::HWY_NAMESPACE::quad
HWY_AFTER_NAMESPACE();
#endif // HWY_TARGET != HWY_SCALAR

#endif
