#include "engine/SpringReverb.h"

#include "engine/Dsp.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;
constexpr float svfDamping = 1.4142135f;
constexpr int lanes = SpringReverb::numLines;
constexpr int slotMask = SpringReverb::dispersionSlots - 1;
constexpr int rowSize = SpringReverb::dispersionSlots * lanes;
// Samples that run through the dispersion together when the delays allow it.
constexpr int group = 8;

int nextPowerOfTwo (int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// NaN comes out as lo. Two selects, the same as the vector form below.
// Four floats, one per spring line. Every operation rounds like its scalar form, so the
// vector and scalar builds give the same bits.
#if defined(__SSE2__)
struct Quad
{
    __m128 v;

    static Quad load (const float* p) { return { _mm_loadu_ps (p) }; }
    static Quad fill (float x) { return { _mm_set1_ps (x) }; }
    static Quad make (float a, float b, float c, float d) { return { _mm_setr_ps (a, b, c, d) }; }
    template <int lane>
    Quad broadcast() const { return { _mm_shuffle_ps (v, v, _MM_SHUFFLE (lane, lane, lane, lane)) }; }
    void store (float* p) const { _mm_storeu_ps (p, v); }
    friend Quad operator+ (Quad a, Quad b) { return { _mm_add_ps (a.v, b.v) }; }
    friend Quad operator- (Quad a, Quad b) { return { _mm_sub_ps (a.v, b.v) }; }
    friend Quad operator* (Quad a, Quad b) { return { _mm_mul_ps (a.v, b.v) }; }
    friend Quad operator/ (Quad a, Quad b) { return { _mm_div_ps (a.v, b.v) }; }
    // maxps (x, lo) is x > lo ? x : lo and minps (x, hi) is x < hi ? x : hi, as in dsp::clamp.
    friend Quad clampq (Quad x, Quad lo, Quad hi) { return { _mm_min_ps (_mm_max_ps (x.v, lo.v), hi.v) }; }
    friend Quad absq (Quad x) { return { _mm_andnot_ps (_mm_set1_ps (-0.0f), x.v) }; }
    // x with the sign of s (x >= 0).
    friend Quad withSign (Quad x, Quad s) { return { _mm_or_ps (x.v, _mm_and_ps (_mm_set1_ps (-0.0f), s.v)) }; }
    // x < limit ? a : b
    friend Quad selectBelow (Quad x, Quad limit, Quad a, Quad b)
    {
        const __m128 m = _mm_cmplt_ps (x.v, limit.v);
        return { _mm_or_ps (_mm_and_ps (m, a.v), _mm_andnot_ps (m, b.v)) };
    }
    // 2^n for whole n in -126..127 held as floats.
    friend Quad exp2Whole (Quad n)
    {
        const __m128i e = _mm_add_epi32 (_mm_cvttps_epi32 (n.v), _mm_set1_epi32 (127));
        return { _mm_castsi128_ps (_mm_slli_epi32 (e, 23)) };
    }
    // Round to nearest whole number (|x| < 2^22).
    friend Quad roundq (Quad x)
    {
        const __m128 magic = _mm_or_ps (_mm_set1_ps (12582912.0f), _mm_and_ps (_mm_set1_ps (-0.0f), x.v));
        return { _mm_sub_ps (_mm_add_ps (x.v, magic), magic) };
    }
};
#else
struct Quad
{
    float v[lanes];

    static Quad load (const float* p) { return { { p[0], p[1], p[2], p[3] } }; }
    static Quad fill (float x) { return { { x, x, x, x } }; }
    static Quad make (float a, float b, float c, float d) { return { { a, b, c, d } }; }
    template <int lane>
    Quad broadcast() const { return fill (v[lane]); }
    void store (float* p) const { std::copy (v, v + lanes, p); }
    template <typename Op>
    static Quad each (Quad a, Quad b, Op op)
    {
        return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3]) } };
    }
    friend Quad operator+ (Quad a, Quad b) { return each (a, b, [] (float x, float y) { return x + y; }); }
    friend Quad operator- (Quad a, Quad b) { return each (a, b, [] (float x, float y) { return x - y; }); }
    friend Quad operator* (Quad a, Quad b) { return each (a, b, [] (float x, float y) { return x * y; }); }
    friend Quad operator/ (Quad a, Quad b) { return each (a, b, [] (float x, float y) { return x / y; }); }
    friend Quad clampq (Quad x, Quad lo, Quad hi)
    {
        for (int k = 0; k < lanes; ++k)
            x.v[k] = dsp::clamp (x.v[k], lo.v[k], hi.v[k]);
        return x;
    }
    friend Quad absq (Quad x)
    {
        for (auto& e : x.v)
            e = std::fabs (e);
        return x;
    }
    friend Quad withSign (Quad x, Quad s)
    {
        for (int k = 0; k < lanes; ++k)
            x.v[k] = std::copysign (x.v[k], s.v[k]);
        return x;
    }
    friend Quad selectBelow (Quad x, Quad limit, Quad a, Quad b)
    {
        for (int k = 0; k < lanes; ++k)
            a.v[k] = x.v[k] < limit.v[k] ? a.v[k] : b.v[k];
        return a;
    }
    friend Quad exp2Whole (Quad n)
    {
        for (auto& e : n.v)
            e = std::ldexp (1.0f, static_cast<int> (e));
        return n;
    }
    friend Quad roundq (Quad x)
    {
        for (auto& e : x.v)
            e = std::nearbyint (e);
        return x;
    }
};
#endif

// tanh. Below 0.55 its odd series (the first left-out term stays under 3e-9); above,
// 1 - 2 / (e^2a + 1) with e^z = 2^n e^r, |r| <= ln 2 / 2, r's series to the 7th power.
// Past 9 tanh is 1 in floats.
inline Quad tanhq (Quad x) noexcept
{
    const Quad a = clampq (absq (x), Quad::fill (0.0f), Quad::fill (9.0f));

    const Quad a2 = a * a;
    Quad p = Quad::fill (0.000590027440945586f);
    p = p * a2 + Quad::fill (-0.0014558343870513183f);
    p = p * a2 + Quad::fill (0.003592128036572481f);
    p = p * a2 + Quad::fill (-0.008863235529902197f);
    p = p * a2 + Quad::fill (0.021869488536155203f);
    p = p * a2 + Quad::fill (-0.05396825396825397f);
    p = p * a2 + Quad::fill (0.13333333333333333f);
    p = p * a2 + Quad::fill (-0.3333333333333333f);
    const Quad small = a + a * (a2 * p);

    const Quad z = a + a;
    const Quad n = roundq (z * Quad::fill (1.4426950408889634f));
    // ln 2 in two parts so n ln 2 comes off z without rounding.
    const Quad r = (z - n * Quad::fill (0.693145751953125f)) - n * Quad::fill (1.4286068203094172e-06f);
    Quad e = Quad::fill (1.0f / 5040.0f);
    e = e * r + Quad::fill (1.0f / 720.0f);
    e = e * r + Quad::fill (1.0f / 120.0f);
    e = e * r + Quad::fill (1.0f / 24.0f);
    e = e * r + Quad::fill (1.0f / 6.0f);
    e = e * r + Quad::fill (0.5f);
    e = e * r + Quad::fill (1.0f);
    e = e * r + Quad::fill (1.0f);
    const Quad large = Quad::fill (1.0f) - Quad::fill (2.0f) / (e * exp2Whole (n) + Quad::fill (1.0f));

    return withSign (selectBelow (a, Quad::fill (0.55f), small, large), x);
}

// dsp::saturate, four lanes at a time.
inline Quad saturateQuad (Quad y) noexcept
{
    y = clampq (y, Quad::fill (-3.0f), Quad::fill (3.0f));
    const Quad q = y * y;
    return y * (q + Quad::fill (27.0f)) / (Quad::fill (9.0f) * q + Quad::fill (27.0f));
}

// One trapezoidal state-variable stage.
struct SvfCoeffs
{
    float g = 0.0f, gk = svfDamping, norm = 1.0f;

    SvfCoeffs() = default;
    explicit SvfCoeffs (float cutoffTan)
        : g (cutoffTan), gk (cutoffTan + svfDamping), norm (1.0f / (1.0f + cutoffTan * (cutoffTan + svfDamping)))
    {
    }
};

inline float svfHighPass (float x, float& s1, float& s2, const SvfCoeffs& c)
{
    const float hp = (x - c.gk * s1 - s2) * c.norm;
    const float bp = c.g * hp + s1;
    const float lp = c.g * bp + s2;
    s1 = bp + c.g * hp;
    s2 = lp + c.g * bp;
    return hp;
}

inline float svfLowPass (float x, float& s1, float& s2, const SvfCoeffs& c)
{
    const float hp = (x - c.gk * s1 - s2) * c.norm;
    const float bp = c.g * hp + s1;
    const float lp = c.g * bp + s2;
    s1 = bp + c.g * hp;
    s2 = lp + c.g * bp;
    return lp;
}

float cutoffTan (double hz, double sr)
{
    return std::tan (static_cast<float> (pi) * static_cast<float> (hz) / static_cast<float> (sr));
}

constexpr float lineMs[SpringReverb::numLines] = { 29.3f, 36.7f, 44.9f, 40.3f };
constexpr float tapMs[SpringReverb::numLines] = { 1.7f, 2.15f, 2.6f, 3.05f };
constexpr float inputWeight[SpringReverb::numLines] = { 1.0f, -0.9f, 0.8f, -0.7f };
constexpr float tankMs = 10.841f;
constexpr float dispersionCoeff = 0.6f;
constexpr float tankAllpassCoeff = 0.55f;
} // namespace

// Everything that holds still for a block.
struct SpringReverb::BlockSetup
{
    double sr = 44100.0;
    int stageDelay = 1;
    float sizeCoeff = 0.0f, sizeTarget = 0.0f;
    float lineCoeff = 0.0f;
    SvfCoeffs inHigh, inLow, outHigh, outLow;
    float splitCoeff = 0.0f, tankCoeff = 0.0f;
    int preDelayLength = 0, preDelay = 0;
    bool freeze = false;
    float lineGain[numLines] = {};
    float tankGain = 1.0f;
    float outGain = 0.0f;
    float tapOffset[numLines] = {};
    float msToSamples = 0.0f, wanderDepth = 0.0f;
    float lineDelayMax = 0.0f, tankDelayMax = 0.0f;
};

void SpringReverb::driveCurve (const float* in, float* out) noexcept
{
    tanhq (Quad::load (in)).store (out);
}

void SpringReverb::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    preDelayLine.assign (static_cast<std::size_t> (static_cast<int> (0.26 * sampleRate) + 8), 0.0f);

    lineLength = nextPowerOfTwo (static_cast<int> (0.12 * sampleRate) + 64);
    lineMask = lineLength - 1;
    lineMemory.assign (static_cast<std::size_t> (numLines * lineLength), 0.0f);
    const int tankLength = nextPowerOfTwo (static_cast<int> (0.05 * sampleRate) + 64);
    tank.assign (static_cast<std::size_t> (tankLength), 0.0f);
    tankMask = tankLength - 1;

    dispersion.assign (static_cast<std::size_t> ((dispersionStages + 1) * rowSize), 0.0f);
    quietLength = std::max ({ static_cast<int> (preDelayLine.size()), lineLength, tankLength });
    reset();
}

void SpringReverb::reset()
{
    std::fill (preDelayLine.begin(), preDelayLine.end(), 0.0f);
    preDelayIndex = 0;
    std::fill (lineMemory.begin(), lineMemory.end(), 0.0f);
    lineIndex = 0;
    std::fill (std::begin (lineLowPass), std::end (lineLowPass), 0.0f);
    std::fill (std::begin (wanderOffset), std::end (wanderOffset), 0.0f);
    std::fill (std::begin (wanderStep), std::end (wanderStep), 0.0f);
    std::fill (std::begin (countdown), std::end (countdown), 0);
    std::fill (dispersion.begin(), dispersion.end(), 0.0f);
    dispersionSlot = 0;
    std::fill (tank.begin(), tank.end(), 0.0f);
    tankIndex = 0;
    std::fill (std::begin (tankApIn), std::end (tankApIn), 0.0f);
    std::fill (std::begin (tankApOut), std::end (tankApOut), 0.0f);
    tankSplit = tankLowPass = 0.0f;
    for (auto& s : inputFilter)
        s = {};
    for (auto& stage : outputFilter)
        for (auto& state : stage)
            std::fill (std::begin (state), std::end (state), 0.0f);
    quietRun = quietLength;
    dispersionZero = true;
}

template <typename Self, typename Fn>
void SpringReverb::eachState (Self& r, Fn fn)
{
    for (auto& x : r.inputFilter)
    {
        fn (x.s1);
        fn (x.s2);
    }
    for (auto& stage : r.outputFilter)
        for (auto& state : stage)
            for (auto& x : state)
                fn (x);
    for (auto& x : r.lineLowPass)
        fn (x);
    for (auto& x : r.tankApIn)
        fn (x);
    for (auto& x : r.tankApOut)
        fn (x);
    fn (r.tankSplit);
    fn (r.tankLowPass);
}

bool SpringReverb::quiet() const noexcept
{
    if (quietRun < quietLength)
        return false;
    bool zero = true;
    eachState (*this, [&zero] (const float& x) { zero = zero && x == 0.0f; });
    return zero && (dispersionZero || dsp::allZero (dispersion.data(), static_cast<int> (dispersion.size())));
}

void SpringReverb::noteWritten (int n)
{
    eachState (*this, [] (float& x) { x = dsp::flushTiny (x); });
    quietRun = (writtenBits & 0x7FFFFFFFu) == 0 ? std::min (quietRun + n, quietLength) : 0;
    writtenBits = 0;
    dispersionZero = false;
}

// What process does on silence with silent memories, without the reads and writes: the
// size glides, the springs wander and every index moves on.
void SpringReverb::passSilence (int n, const BlockSetup& b, float& smoothedSize)
{
    dispersionZero = true;
    if (smoothedSize + (b.sizeTarget - smoothedSize) * b.sizeCoeff != smoothedSize)
        for (int i = 0; i < n; ++i)
            smoothedSize += (b.sizeTarget - smoothedSize) * b.sizeCoeff;
    for (int i = 0; i < n; ++i)
    {
        drawWander (b);
        for (int k = 0; k < numLines; ++k)
            wanderOffset[k] += wanderStep[k];
    }
    preDelayIndex = static_cast<int> ((preDelayIndex + static_cast<long long> (n)) % b.preDelayLength);
    lineIndex = (lineIndex + n) & lineMask;
    tankIndex = (tankIndex + n) & tankMask;
    dispersionSlot = (dispersionSlot + n) & slotMask;
}

void SpringReverb::drawWander (const BlockSetup& b)
{
    // The slow wander of each spring: a glide to a new random target every 50..170 ms.
    for (int k = 0; k < numLines; ++k)
    {
        const int c = countdown[k];
        countdown[k] = c - 1;
        if (c < 2)
        {
            const float u1 = std::min (random.nextFloat(), 0.9999999f);
            countdown[k] = static_cast<int> ((u1 * 0.12 + 0.05) * b.sr);
            const float u2 = std::min (random.nextFloat(), 0.9999999f);
            wanderStep[k] = ((2.0f * u2 - 1.0f) * b.wanderDepth - wanderOffset[k]) / static_cast<float> (countdown[k]);
        }
    }
}

int SpringReverb::getStageDelay() const
{
    const int n = static_cast<int> (std::round (sampleRate / 8800.0));
    return std::min (std::max (n, 1), dispersionSlots - 1);
}

template <int count>
void SpringReverb::filterInputs (int i, const float* inL, const float* inR, const BlockSetup& b, float& smoothedSize,
                                 float* driveIn, float* scale)
{
    // Local copies keep the recurrences in registers.
    float size = smoothedSize;
    int index = preDelayIndex;
    SvfState f0 = inputFilter[0], f1 = inputFilter[1], f2 = inputFilter[2];
    float* const line = preDelayLine.data();
    std::uint32_t bits = 0;
    for (int t = 0; t < count; ++t)
    {
        size += (b.sizeTarget - size) * b.sizeCoeff;
        scale[t] = 0.6f + 0.8f * size;

        const float in = b.freeze ? 0.0f : ((inL != nullptr ? inL[i + t] : 0.0f) + (inR != nullptr ? inR[i + t] : 0.0f)) * 0.5f;
        line[index] = in;
        bits |= dsp::bitsOf (in);
        int readAt = index - b.preDelay;
        if (readAt < 0)
            readAt += b.preDelayLength;
        float x = line[readAt];
        index = index + 1 == b.preDelayLength ? 0 : index + 1;

        x = svfHighPass (x, f0.s1, f0.s2, b.inHigh);
        x = svfLowPass (x, f1.s1, f1.s2, b.inLow);
        x = svfLowPass (x, f2.s1, f2.s2, b.inLow);
        driveIn[t] = 1.6f * x;
    }
    smoothedSize = size;
    writtenBits |= bits;
    preDelayIndex = index;
    inputFilter[0] = f0;
    inputFilter[1] = f1;
    inputFilter[2] = f2;
}

void SpringReverb::readLines (int ahead, float drive, float scale, const BlockSetup& b, float* chain)
{
    drawWander (b);
    const Quad offset = Quad::load (wanderOffset) + Quad::load (wanderStep);
    offset.store (wanderOffset);

    const Quad delay1 = clampq (offset + Quad::load (lineMs) * Quad::fill (scale) * Quad::fill (b.msToSamples) - Quad::fill (1.0f),
                                Quad::fill (1.0f), Quad::fill (b.lineDelayMax));
    const Quad delay2 = delay1 + Quad::load (b.tapOffset);
    float d1[lanes], d2[lanes];
    delay1.store (d1);
    delay2.store (d2);

    float near1[lanes], far1[lanes], frac1[lanes], near2[lanes], far2[lanes], frac2[lanes];
    const int w = lineIndex + ahead;
    for (int k = 0; k < numLines; ++k)
    {
        const float* mem = lineMemory.data() + k * lineLength;
        const int q1 = static_cast<int> (d1[k]);
        frac1[k] = d1[k] - static_cast<float> (q1);
        near1[k] = mem[(w - q1 - 1) & lineMask];
        far1[k] = mem[(w - q1 - 2) & lineMask];
        const int q2 = static_cast<int> (d2[k]);
        frac2[k] = d2[k] - static_cast<float> (q2);
        near2[k] = mem[(w - q2 - 1) & lineMask];
        far2[k] = mem[(w - q2 - 2) & lineMask];
    }
    auto gather = [] (const float* x) { return Quad::make (x[0], x[1], x[2], x[3]); };
    const Quad a1 = gather (near1), a2 = gather (near2);
    const Quad tap1 = a1 + (gather (far1) - a1) * gather (frac1);
    const Quad tap2 = a2 + (gather (far2) - a2) * gather (frac2);
    (Quad::load (inputWeight) * Quad::fill (drive) + Quad::fill (0.8333333f) * (tap1 + Quad::fill (0.2f) * tap2)).store (chain);
}

// The outer loop for count consecutive samples. The reads of all of them come before the
// writes, which holds while the loop delay exceeds count samples; the all-passes then run
// stage by stage across the samples, so the samples overlap in the pipeline.
template <int count>
void SpringReverb::runTank (const float* drive, const float* scale, const BlockSetup& b, float* tankOut)
{
    float* const mem = tank.data();
    float split = tankSplit, lowPass = tankLowPass;
    int index = tankIndex;
    float r[count];
    for (int t = 0; t < count; ++t)
    {
        split += (drive[t] - split) * b.splitCoeff;
        const float d = dsp::clamp (tankMs * scale[t] * b.msToSamples - 1.0f, 1.0f, b.tankDelayMax);
        const int q = static_cast<int> (d);
        const float f = d - static_cast<float> (q);
        const int w = index + t;
        const float a = mem[(w - q - 1) & tankMask];
        r[t] = a + (mem[(w - q - 2) & tankMask] - a) * f + (drive[t] - split);
    }
    for (int j = 0; j < tankAllpasses; ++j)
    {
        float prevIn = tankApIn[j], prevOut = tankApOut[j];
        for (int t = 0; t < count; ++t)
        {
            // The past terms first: one multiply and one add wait on the previous stage.
            const float y = tankAllpassCoeff * r[t] + (prevIn - tankAllpassCoeff * prevOut);
            prevIn = r[t];
            prevOut = y;
            r[t] = y;
        }
        tankApIn[j] = prevIn;
        tankApOut[j] = prevOut;
    }
    for (int t = 0; t < count; ++t)
    {
        tankOut[t] = r[t];
        lowPass += (r[t] - lowPass) * b.tankCoeff;
        const float v = dsp::clamp ((b.freeze ? r[t] : lowPass) * b.tankGain * 0.5f, -3.0f, 3.0f);
        mem[index] = 2.0f * dsp::saturate (v);
        writtenBits |= dsp::bitsOf (mem[index]);
        index = (index + 1) & tankMask;
    }
    tankSplit = split;
    tankLowPass = lowPass;
    tankIndex = index;
}

// One all-pass stage of N samples on the four lines: y = -0.6 v + x' + 0.6 y', with x' and y'
// its input and output N samples ago, in the one-multiply form x' - 0.6 (v - y').
inline Quad allpassStage (Quad v, const float* in, const float* out, Quad gain)
{
    return Quad::load (in) - gain * (v - Quad::load (out));
}

// The 80 all-passes for count consecutive samples, the four lines of each in one vector.
// Up to four samples (a wave) are independent of each other while N >= 4 and go through the
// stages side by side, which hides the latency of a stage. A second wave runs one stage
// behind the first: its samples need the first wave's outputs at the same stage, which that
// lag provides. N at most 24 keeps every slot read clear of the slots written.
template <int count>
void SpringReverb::disperse (float* chains, int stageDelay)
{
    static_assert (count == 1 || count == 4 || count == 8, "one, one or two waves");
    constexpr int wave = count < 4 ? count : 4;
    float* const ring = dispersion.data();
    const Quad gain = Quad::fill (dispersionCoeff);
    int now[count], past[count];
    Quad v[count];
    for (int t = 0; t < count; ++t)
    {
        const int slot = (dispersionSlot + t) & slotMask;
        now[t] = slot * lanes;
        past[t] = ((slot - stageDelay) & slotMask) * lanes;
        v[t] = Quad::load (chains + t * lanes);
        v[t].store (ring + now[t]);
    }
    auto runWave = [&] (int first, int stage) {
        const float* const in = ring + stage * rowSize;
        float* const out = ring + (stage + 1) * rowSize;
        for (int t = first; t < first + wave; ++t)
        {
            v[t] = allpassStage (v[t], in + past[t], out + past[t], gain);
            v[t].store (out + now[t]);
        }
    };
    if (count == 8)
    {
        runWave (0, 0);
        for (int j = 1; j < dispersionStages; ++j)
        {
            runWave (0, j);
            runWave (wave, j - 1);
        }
        runWave (wave, dispersionStages - 1);
    }
    else
    {
        for (int j = 0; j < dispersionStages; ++j)
            runWave (0, j);
    }
    for (int t = 0; t < count; ++t)
        v[t].store (chains + t * lanes);
    dispersionSlot = (dispersionSlot + count) & slotMask;
}

template <int count>
void SpringReverb::writeSamples (int i, const float* chains, const float* tankOut, const BlockSetup& b, float* outL,
                                 float* outR)
{
    // The filter states stay in registers across the samples.
    Quad lowPass = Quad::load (lineLowPass);
    Quad s1[3], s2[3];
    for (int stage = 0; stage < 3; ++stage)
    {
        s1[stage] = Quad::load (outputFilter[stage][0]);
        s2[stage] = Quad::load (outputFilter[stage][1]);
    }
    const Quad lineCoeff = Quad::fill (b.lineCoeff), lineGain = Quad::load (b.lineGain);
    const Quad mixL2 = Quad::make (0.6f, -0.6f, 0.0f, 0.0f), mixL3 = Quad::make (-0.45f, 0.45f, 0.0f, 0.0f),
               mixTank = Quad::make (0.35f, -0.35f, 0.0f, 0.0f);

    for (int t = 0; t < count; ++t)
    {
        const float* const chain = chains + t * lanes;

        // Line writes through the loop low-pass and the saturator.
        const Quad c = Quad::load (chain);
        lowPass = lowPass + (c - lowPass) * lineCoeff;
        const Quad v = clampq ((b.freeze ? c : lowPass) * lineGain * Quad::fill (0.5f), Quad::fill (-3.0f), Quad::fill (3.0f));
        float written[numLines];
        (Quad::fill (2.0f) * saturateQuad (v)).store (written);
        for (int k = 0; k < numLines; ++k)
        {
            lineMemory[static_cast<std::size_t> (k * lineLength + lineIndex)] = written[k];
            writtenBits |= dsp::bitsOf (written[k]);
        }
        lineIndex = (lineIndex + 1) & lineMask;

        // Output taps, band-limited per channel: left and right run side by side in lanes 0
        // and 1. left = L0 + 0.6 L2 - 0.45 L3 + 0.35 V, right = L1 - 0.6 L2 + 0.45 L3 - 0.35 V.
        Quad x = c + c.broadcast<2>() * mixL2 + c.broadcast<3>() * mixL3 + Quad::fill (tankOut[t]) * mixTank;
        for (int stage = 0; stage < 3; ++stage)
        {
            const SvfCoeffs& k = stage == 0 ? b.outHigh : b.outLow;
            const Quad g = Quad::fill (k.g);
            const Quad hp = (x - Quad::fill (k.gk) * s1[stage] - s2[stage]) * Quad::fill (k.norm);
            const Quad bp = g * hp + s1[stage];
            const Quad lp = g * bp + s2[stage];
            s1[stage] = bp + g * hp;
            s2[stage] = lp + g * bp;
            x = stage == 0 ? hp : lp;
        }
        float result[lanes];
        x.store (result);
        outL[i + t] += result[0] * b.outGain;
        outR[i + t] += result[1] * b.outGain;
    }

    lowPass.store (lineLowPass);
    for (int stage = 0; stage < 3; ++stage)
    {
        s1[stage].store (outputFilter[stage][0]);
        s2[stage].store (outputFilter[stage][1]);
    }
}

bool SpringReverb::process (const float* inL, const float* inR, float* outL, float* outR, int n,
                            const Params& params, float& smoothedSize)
{
    if (lineMemory.empty() || n < 1)
        return false;

    BlockSetup b;
    const double sr = sampleRate;
    b.sr = sr;
    b.stageDelay = getStageDelay();
    const float decay = dsp::clamp (params.decay, 0.2f, 6.0f);
    b.sizeCoeff = static_cast<float> (1.0 - std::exp (-2.0 * twoPi / sr));
    b.sizeTarget = dsp::clamp (params.size, 0.0f, 1.0f);
    const double startScale = 0.6 + 0.8 * smoothedSize;

    const double lineCutoff = std::min (7000.0 - 4000.0 * dsp::clamp (params.damping, 0.0f, 1.0f), 0.45 * sr);
    b.lineCoeff = static_cast<float> (1.0 - std::exp (-twoPi * lineCutoff / sr));

    b.inHigh = SvfCoeffs (cutoffTan (90.0, sr));
    b.inLow = SvfCoeffs (cutoffTan (std::min (0.45 * sr, 4800.0), sr));
    b.outHigh = SvfCoeffs (cutoffTan (100.0, sr));
    b.outLow = SvfCoeffs (cutoffTan (std::min (0.45 * sr, 5000.0), sr));

    b.splitCoeff = static_cast<float> (1.0 - std::exp (-twoPi * 2000.0 / sr));
    b.tankCoeff = static_cast<float> (1.0 - std::exp (-twoPi * std::min (0.45 * sr, 7000.0) / sr));

    b.preDelayLength = static_cast<int> (preDelayLine.size());
    const int preDelaySamples = static_cast<int> (dsp::clamp (params.preDelay, 0.0f, 250.0f) * sr / 1000.0);
    b.preDelay = std::min (std::max (preDelaySamples, 0), b.preDelayLength - 2);

    b.freeze = params.freeze;
    float avg = 10000.0f;
    if (b.freeze)
    {
        std::fill (std::begin (b.lineGain), std::end (b.lineGain), 1.0f);
    }
    else
    {
        const double chainDelay = 120.0 * b.stageDelay; // 80 stages of 1.5 N samples on average
        double sum = 0.0;
        for (int k = 0; k < numLines; ++k)
        {
            const double loopSeconds = (lineMs[k] * startScale * 0.001 * sr + chainDelay) / sr;
            b.lineGain[k] = static_cast<float> (std::pow (10.0, -3.0 * loopSeconds / decay));
            const double headroom = 1.0 - static_cast<double> (b.lineGain[k]) * b.lineGain[k];
            sum += headroom <= 0.0001 ? 10000.0 : 1.0 / headroom;
        }
        avg = static_cast<float> (sum / numLines);
        b.tankGain = static_cast<float> (std::pow (10.0, -3.0 * tankMs * startScale * 0.001 / (0.45 * decay)));
    }
    b.outGain = dsp::clamp (static_cast<float> (std::pow (3.0 / avg, 0.2)), 0.3f, 1.3f) * 0.35f * params.level;

    for (int k = 0; k < numLines; ++k)
        b.tapOffset[k] = static_cast<float> (tapMs[k] * sr / 1000.0);

    b.msToSamples = static_cast<float> (0.001 * sr);
    b.wanderDepth = static_cast<float> (sr * 0.00008);
    b.lineDelayMax = static_cast<float> (lineMask - 512);
    b.tankDelayMax = static_cast<float> (tankMask - 8);

    // Samples can go in groups when no read of a group needs a write of the same group:
    // the shortest line and tank delays of the block (the size only glides between its
    // start and its target) must exceed the group, and the stage delay must suit the
    // dispersion's waves. At 44.1 kHz and up the delays are hundreds of samples; very low
    // rates take the one-by-one path.
    const double slowestScale = 0.6 + 0.8 * std::min (static_cast<double> (smoothedSize), static_cast<double> (b.sizeTarget));
    const double shortestLine = lineMs[0] * slowestScale * 0.001 * sr - 2.0 * b.wanderDepth - 2.0;
    const double shortestTank = tankMs * slowestScale * 0.001 * sr - 2.0;
    const bool grouped = b.stageDelay >= 4 && b.stageDelay <= dispersionSlots - group && shortestLine > group + 1
                         && shortestTank > group + 1;

    if (skipSilence && quiet() && (b.freeze || (dsp::allZero (inL, n) && dsp::allZero (inR, n))))
    {
        passSilence (n, b, smoothedSize);
        return true;
    }

    int i = 0;
    auto run = [&] (auto samples) {
        constexpr int count = decltype (samples)::value;
        // Padded to whole vectors for the drive curve.
        constexpr int padded = (count + lanes - 1) / lanes * lanes;
        float chains[count * lanes], drive[padded] = {}, scale[count], tankOut[count];
        filterInputs<count> (i, inL, inR, b, smoothedSize, drive, scale);
        for (int t = 0; t < padded; t += lanes)
            (Quad::fill (0.625f) * tanhq (Quad::load (drive + t))).store (drive + t);
        for (int t = 0; t < count; ++t)
            readLines (t, drive[t], scale[t], b, chains + t * lanes);
        runTank<count> (drive, scale, b, tankOut);
        disperse<count> (chains, b.stageDelay);
        writeSamples<count> (i, chains, tankOut, b, outL, outR);
        i += count;
    };
    if (grouped)
    {
        while (i + group <= n)
            run (std::integral_constant<int, group>());
        if (i + 4 <= n)
            run (std::integral_constant<int, 4>());
    }
    while (i < n)
        run (std::integral_constant<int, 1>());
    noteWritten (n);
    return false;
}
} // namespace vesk
