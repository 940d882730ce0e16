// The eight-line network is compiled once per instruction set (Highway's foreach_target);
// the reverb picks the best one the machine has at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/SpaceReverb.cpp"
#include <hwy/foreach_target.h>

#include "engine/Lanes-inl.h"
#include "engine/SpaceReverb.h"

#include "engine/Dsp.h"

#include <hwy/highway.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#ifndef VESK_ENGINE_SPACE_REVERB_SHARED
#define VESK_ENGINE_SPACE_REVERB_SHARED
namespace vesk
{
namespace
{
constexpr double twoPi = 6.283185307179586;

constexpr double lineMs[SpaceReverb::numLines] = { 29.7, 37.1, 41.1, 43.7, 53.3, 59.1, 67.9, 73.1 };
constexpr double diffuserMs[SpaceReverb::numDiffusers] = { 4.77, 3.59, 12.73, 9.31 };
constexpr double longestScale = 2.2;

struct Shape
{
    double a, b;    // line-length scale = min(size * b + a, 2.2)
    float c;        // input diffuser coefficient
    float d;        // line modulation depth in samples
    float damp;     // scales the damping
    float maxDecay; // seconds
};

// SPRING's row is never read: it has a tank of its own.
constexpr Shape shapes[6] = {
    { 0.4, 1.8, 0.65f, 6.0f, 1.0f, 30.0f },    // HALL
    { 0.22, 0.55, 0.6f, 2.0f, 1.15f, 2.5f },   // ROOM
    { 0.35, 0.75, 0.78f, 3.0f, 0.35f, 30.0f }, // PLATE
    { 0.18, 0.3, 0.55f, 1.0f, 0.6f, 6.0f },    // SPRING
    { 0.6, 1.55, 0.7f, 8.0f, 0.7f, 30.0f },    // SHIMMER
    { 0.8, 1.4, 0.8f, 28.0f, 0.9f, 30.0f },    // CLOUD
};

inline float readLinear (const float* memory, int length, double position)
{
    const int i = static_cast<int> (position);
    const float f = static_cast<float> (position - i);
    const float a = memory[i];
    const float b = memory[i + 1 == length ? 0 : i + 1];
    return a + (b - a) * f;
}

// The modulation's two sines, sin (2 pi p) and sin (1.53 * 2 pi p + 1.1) of the phase p,
// turned on by rotation from sample to sample and taken afresh from the library at the
// start of every call and wherever the phase wraps.
struct ModulationSines
{
    double s1, c1, s2, c2;
    double rot1s, rot1c, rot2s, rot2c;

    // rotation: the sines and cosines of one step of each (NetworkBlock::rotation)
    ModulationSines (double phase, const double (&rotation)[4]) noexcept
        : rot1s (rotation[0]), rot1c (rotation[1]), rot2s (rotation[2]), rot2c (rotation[3])
    {
        takeAt (phase);
    }

    static void rotationFor (double step, double (&rotation)[4]) noexcept
    {
        rotation[0] = std::sin (twoPi * step);
        rotation[1] = std::cos (twoPi * step);
        rotation[2] = std::sin (1.53 * twoPi * step);
        rotation[3] = std::cos (1.53 * twoPi * step);
    }

    void takeAt (double phase) noexcept
    {
        s1 = std::sin (twoPi * phase);
        c1 = std::cos (twoPi * phase);
        s2 = std::sin (1.53 * twoPi * phase + 1.1);
        c2 = std::cos (1.53 * twoPi * phase + 1.1);
    }

    // After the phase moved on by one step; `wrapped` when it lost its whole part.
    void advance (double phase, bool wrapped) noexcept
    {
        if (wrapped)
        {
            takeAt (phase);
            return;
        }
        const double n1 = s1 * rot1c + c1 * rot1s, m1 = c1 * rot1c - s1 * rot1s;
        const double n2 = s2 * rot2c + c2 * rot2s, m2 = c2 * rot2c - s2 * rot2s;
        s1 = n1;
        c1 = m1;
        s2 = n2;
        c2 = m2;
    }
};

// 2^x, the fraction of x taken exactly in double before dsp::fastExp2's float kernel.
inline float exp2Split (double x) noexcept
{
    const double whole = std::floor (x + 0.5);
    const float f = static_cast<float> (x - whole);
    const float p = 1.0f + f * dsp::kernel::horner (f, dsp::kernel::exp2);
    const std::int32_t bits = (static_cast<std::int32_t> (whole) + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof scale);
    return p * scale;
}

// The pre-delay's and the diffusers' memories and indices, held in locals over a call of
// the per-sample input side (the compiler would reload them from the reverb every sample).
struct InputSide
{
    float* pre;
    int preLength, preIndex;
    float* mem[SpaceReverb::numDiffusers];
    int index[SpaceReverb::numDiffusers], length[SpaceReverb::numDiffusers];

    explicit InputSide (SpaceReverb& r) noexcept
        : pre (r.preDelayLine.data()), preLength (static_cast<int> (r.preDelayLine.size())), preIndex (r.preDelayIndex)
    {
        for (int k = 0; k < SpaceReverb::numDiffusers; ++k)
        {
            mem[k] = r.diffusers[k].data();
            index[k] = r.diffuserIndex[k];
            length[k] = r.diffuserLength[k];
        }
    }
    void storeTo (SpaceReverb& r) const noexcept
    {
        r.preDelayIndex = preIndex;
        for (int k = 0; k < SpaceReverb::numDiffusers; ++k)
            r.diffuserIndex[k] = index[k];
    }
};

// One sample's input to the lines: SHIMMER's pitch shift, the pre-delay and the diffusers.
inline float diffuseInput (SpaceReverb& r, InputSide& in, const SpaceReverb::NetworkBlock& b, float x, std::uint32_t& written,
                           std::uint32_t& shimmerWritten) noexcept
{
    r.shimmerOut = 0.0f;
    if (b.shimmer)
    {
        const int shimmerLength = static_cast<int> (r.shimmerLine.size());
        r.shimmerLine[static_cast<std::size_t> (r.shimmerIndex)] = r.wetMono;
        shimmerWritten |= dsp::bitsOf (r.wetMono);
        const double a = r.shimmerPhase - std::floor (r.shimmerPhase);
        double bb = r.shimmerPhase + 0.5;
        bb -= std::floor (bb);
        double posA = r.shimmerIndex - ((1.0 - a) * b.shimmerWindow + 2.0);
        while (posA < 0.0)
            posA += shimmerLength;
        double posB = r.shimmerIndex - ((1.0 - bb) * b.shimmerWindow + 2.0);
        while (posB < 0.0)
            posB += shimmerLength;
        const float q = static_cast<float> (1.0 - std::abs (2.0 * a - 1.0)) * readLinear (r.shimmerLine.data(), shimmerLength, posA)
                        + static_cast<float> (1.0 - std::abs (2.0 * bb - 1.0)) * readLinear (r.shimmerLine.data(), shimmerLength, posB);
        r.shimmerIndex = r.shimmerIndex + 1 == shimmerLength ? 0 : r.shimmerIndex + 1;
        r.shimmerPhase += 1.0 / b.shimmerWindow;
        r.shimmerPhase -= std::floor (r.shimmerPhase);
        r.shimmerLow += (q - r.shimmerLow) * b.shimmerCoeff;
        r.shimmerOut = q - r.shimmerLow;
        x += dsp::saturate (2.0f * r.shimmerOut);
    }

    // Pre-delay.
    in.pre[in.preIndex] = x;
    std::uint32_t bits = dsp::bitsOf (x);
    int readAt = in.preIndex - b.preDelay;
    if (readAt < 0)
        readAt += in.preLength;
    float y = in.pre[readAt];
    in.preIndex = in.preIndex + 1 == in.preLength ? 0 : in.preIndex + 1;

    // Input diffusion.
    const float c = b.diffusion;
    for (int k = 0; k < SpaceReverb::numDiffusers; ++k)
    {
        float* const at = in.mem[k] + in.index[k];
        const float o = *at - c * y;
        const float kept = y + c * o;
        *at = kept;
        bits |= dsp::bitsOf (kept);
        in.index[k] = in.index[k] + 1 == in.length[k] ? 0 : in.index[k] + 1;
        y = o;
    }
    written |= bits;
    return y;
}
// diffuseInput over m samples where SHIMMER is not at work (the input side then needs
// nothing of the lines): the pre-delay, then each diffuser over all of them in turn.
inline void diffusePiece (SpaceReverb& r, const SpaceReverb::NetworkBlock& b, const float* inL, const float* inR, float* y,
                          int m, std::uint32_t& written) noexcept
{
    r.shimmerOut = 0.0f;
    std::uint32_t bits = 0;
    const int preDelayLength = static_cast<int> (r.preDelayLine.size());
    float* const pre = r.preDelayLine.data();
    int w = r.preDelayIndex;
    int readAt = w - b.preDelay;
    if (readAt < 0)
        readAt += preDelayLength;
    for (int i = 0; i < m; ++i)
    {
        const float x = b.freeze ? 0.0f : ((inL != nullptr ? inL[i] : 0.0f) + (inR != nullptr ? inR[i] : 0.0f)) * 0.5f;
        pre[w] = x;
        bits |= dsp::bitsOf (x);
        y[i] = pre[readAt];
        w = w + 1 == preDelayLength ? 0 : w + 1;
        readAt = readAt + 1 == preDelayLength ? 0 : readAt + 1;
    }
    r.preDelayIndex = w;

    for (int k = 0; k < SpaceReverb::numDiffusers; ++k)
    {
        float* const mem = r.diffusers[k].data();
        const int length = r.diffuserLength[k];
        const float c = b.diffusion;
        int idx = r.diffuserIndex[k];
        for (int i = 0; i < m;)
        {
            const int run = std::min (m - i, length - idx);
            float* const at = mem + idx;
            for (int e = 0; e < run; ++e)
            {
                const float o = at[e] - c * y[i + e];
                at[e] = y[i + e] + c * o;
                bits |= dsp::bitsOf (at[e]);
                y[i + e] = o;
            }
            i += run;
            idx += run;
            if (idx == length)
                idx = 0;
        }
        r.diffuserIndex[k] = idx;
    }
    written |= bits;
}
} // namespace
} // namespace vesk
#endif

HWY_BEFORE_NAMESPACE();
namespace vesk::HWY_NAMESPACE
{
namespace
{
#if HWY_TARGET == HWY_SCALAR
// No four-lane vectors on this target: the lines one after another.
void runNetwork (SpaceReverb& r, const SpaceReverb::NetworkBlock& b, const float* inL, const float* inR, float* outL,
                 float* outR, int n) noexcept
{
    constexpr int lines = SpaceReverb::numLines;
    InputSide input (r);
    ModulationSines sines (r.modPhase, b.rotation);
    std::uint32_t written = 0, shimmerWritten = 0;
    for (int i = 0; i < n; ++i)
    {
        r.smoothedSize += (b.sizeTarget - r.smoothedSize) * b.sizeCoeff;
        const double scale = std::min (r.smoothedSize * b.b + b.a, longestScale);
        const float x = b.freeze ? 0.0f : ((inL != nullptr ? inL[i] : 0.0f) + (inR != nullptr ? inR[i] : 0.0f)) * 0.5f;
        const float feed = 0.35f * diffuseInput (r, input, b, x, written, shimmerWritten);
        const double s1 = sines.s1, s2 = sines.s2;
        r.modPhase += b.modStep;
        const double whole = std::floor (r.modPhase);
        r.modPhase -= whole;
        sines.advance (r.modPhase, whole != 0.0);

        float v[lines];
        for (int j = 0; j < lines; ++j)
        {
            double t = b.samplesPerMs[j] * scale + (b.modWeight1[j] * s1 + b.modWeight2[j] * s2);
            t = t < 2.0 ? 2.0 : std::min (t, b.maxDelay[j]);
            const int length = r.lineLength[j];
            double pos = r.lineIndex[j] - t;
            if (pos < 0.0)
                pos += length;
            r.dampState[j] += (readLinear (r.lineMemory.data() + r.lineStart[j], length, pos) - r.dampState[j]) * b.dampGain;
            v[j] = b.freeze ? r.dampState[j] : r.dampState[j] * exp2Split (t * b.log2Decay);
        }
        const float outLeft = 0.3f * ((v[0] + v[4]) + (v[2] + v[6]));
        const float outRight = 0.3f * ((v[1] + v[5]) + (v[3] + v[7]));
        for (int span = 1; span < lines; span <<= 1)
            for (int j = 0; j < lines; j += span << 1)
                for (int k = j; k < j + span; ++k)
                {
                    const float p = v[k], q = v[k + span];
                    v[k] = p + q;
                    v[k + span] = p - q;
                }
        for (int j = 0; j < lines; ++j)
        {
            const float w = v[j] * 0.35355338f + ((j & 1) == 0 ? feed : -feed);
            r.lineMemory[static_cast<std::size_t> (r.lineStart[j] + r.lineIndex[j])] = w;
            written |= dsp::bitsOf (w);
            r.lineIndex[j] = r.lineIndex[j] + 1 == r.lineLength[j] ? 0 : r.lineIndex[j] + 1;
        }
        r.wetMono = (outLeft + outRight) * 0.5f;
        const float shimmer = r.currentType == SpaceReverb::shimmer ? 0.7f * r.shimmerOut : 0.0f;
        outL[i] += b.level * (outLeft + shimmer);
        outR[i] += b.level * (outRight + shimmer);
    }
    input.storeTo (r);
    r.noteWritten (written, shimmerWritten, n, b.shimmer);
}
#else
using namespace vesk::lanes::HWY_NAMESPACE;

// exp2Split on four lanes
inline VF exp2Split (const VD& x) noexcept
{
    const VD whole = floorD (x + allD (0.5));
    const VF f = toFloat (x - whole);
    const VF p = all (1.0f) + f * horner (f, dsp::kernel::exp2);
    const VI bits = hn::ShiftLeft<23> (hn::NearestInt (toFloat (whole)) + hn::Set (DI(), 127));
    return p * hn::BitCast (DF(), bits);
}

inline VD minD (const VD& a, const VD& b) noexcept { return eachD ([&] (std::size_t k) { return hn::Min (a.p[k], b.p[k]); }); }

// A call runs in pieces of up to this many samples.
constexpr int piece = 32;

// Samples from..to of the piece into the lines (wrote holds one sample's eight lines per
// row). Where none of four lines wraps within the span, four rows at a time are turned
// into columns by shuffles and stored whole; the rest goes one sample at a time.
void writeLines (SpaceReverb& r, float* memory, const float (*wrote)[SpaceReverb::numLines], int from, int to) noexcept
{
    const DF d;
    const int whole = from + (to - from) / 4 * 4;
    for (int h = 0; h < 2; ++h)
    {
        const int first = 4 * h;
        int w[4], length[4];
        float* line[4];
        bool room = true;
        for (int c = 0; c < 4; ++c)
        {
            w[c] = r.lineIndex[first + c];
            length[c] = r.lineLength[first + c];
            line[c] = memory + r.lineStart[first + c];
            room = room && w[c] + (whole - from) <= length[c];
        }
        int i = from;
        if (room)
            for (; i < whole; i += 4)
            {
                const VF r0 = load (wrote[i] + first), r1 = load (wrote[i + 1] + first);
                const VF r2 = load (wrote[i + 2] + first), r3 = load (wrote[i + 3] + first);
                const VF t0 = hn::InterleaveLower (d, r0, r1), t1 = hn::InterleaveLower (d, r2, r3);
                const VF t2 = hn::InterleaveUpper (d, r0, r1), t3 = hn::InterleaveUpper (d, r2, r3);
                store (hn::ConcatLowerLower (d, t1, t0), line[0] + w[0]);
                store (hn::ConcatUpperUpper (d, t1, t0), line[1] + w[1]);
                store (hn::ConcatLowerLower (d, t3, t2), line[2] + w[2]);
                store (hn::ConcatUpperUpper (d, t3, t2), line[3] + w[3]);
                for (int c = 0; c < 4; ++c)
                    w[c] = w[c] + 4 == length[c] ? 0 : w[c] + 4;
            }
        for (; i < to; ++i)
            for (int c = 0; c < 4; ++c)
            {
                line[c][w[c]] = wrote[i][first + c];
                w[c] = w[c] + 1 == length[c] ? 0 : w[c] + 1;
            }
        for (int c = 0; c < 4; ++c)
            r.lineIndex[first + c] = w[c];
    }
}

// Lines 0..3 sit in the lanes of the first half, 4..7 in the second. A piece takes three
// steps: the glide and the modulation sample by sample; every line's delay, gain and read
// position four lines at a time; then sample by sample the reads, the damping, the
// Hadamard mix and the writes. The reads of a whole piece go first where every delay is
// longer than the piece, so that no read reaches a sample the piece writes.
void runNetwork (SpaceReverb& r, const SpaceReverb::NetworkBlock& b, const float* inL, const float* inR, float* outL,
                 float* outR, int n) noexcept
{
    constexpr int lines = SpaceReverb::numLines;
    InputSide input (r); // SHIMMER's per-sample input side; diffusePiece works on the reverb itself
    ModulationSines sines (r.modPhase, b.rotation);
    std::uint32_t written = 0, shimmerWritten = 0;
    VU writtenBits = hn::Zero (DU());

    const VD perMs[2] = { loadD (b.samplesPerMs), loadD (b.samplesPerMs + 4) };
    const VD weight1[2] = { loadD (b.modWeight1), loadD (b.modWeight1 + 4) };
    const VD weight2[2] = { loadD (b.modWeight2), loadD (b.modWeight2 + 4) };
    const VD maxDelay[2] = { loadD (b.maxDelay), loadD (b.maxDelay + 4) };
    const VD log2Decay = allD (b.log2Decay);
    alignas (32) double lengthD[lines];
    alignas (16) std::int32_t lengthI[lines], startI[lines];
    for (int j = 0; j < lines; ++j)
    {
        lengthD[j] = r.lineLength[j];
        lengthI[j] = r.lineLength[j];
        startI[j] = r.lineStart[j];
    }
    const VD lengths[2] = { loadD (lengthD), loadD (lengthD + 4) };
    const VI lengthsI[2] = { hn::LoadU (DI(), lengthI), hn::LoadU (DI(), lengthI + 4) };
    const VI starts[2] = { hn::LoadU (DI(), startI), hn::LoadU (DI(), startI + 4) };
    float* const memory = r.lineMemory.data();

    alignas (16) static constexpr float alternate[4] = { 1.0f, -1.0f, 1.0f, -1.0f };
    alignas (16) static constexpr float pairs[4] = { 1.0f, 1.0f, -1.0f, -1.0f };
    const VF signOdd = load (alternate), signUpper = load (pairs);
    const VF dampGain = all (b.dampGain);
    VF damp[2] = { load (r.dampState), load (r.dampState + 4) };
    const bool withShimmer = r.currentType == SpaceReverb::shimmer;
    int modulated = 0, modulatedLine[lines];
    for (int j = 0; j < lines; ++j)
        if (b.modWeight1[j] != 0.0 || b.modWeight2[j] != 0.0)
            modulatedLine[modulated++] = j;

    for (int done = 0; done < n; done += piece)
    {
        const int m = std::min (piece, n - done);

        alignas (32) double scale[piece], sin1[piece], sin2[piece];
        for (int i = 0; i < m; ++i)
        {
            r.smoothedSize += (b.sizeTarget - r.smoothedSize) * b.sizeCoeff;
            scale[i] = std::min (r.smoothedSize * b.b + b.a, longestScale);
            sin1[i] = sines.s1;
            sin2[i] = sines.s2;
            r.modPhase += b.modStep;
            const double whole = std::floor (r.modPhase);
            r.modPhase -= whole;
            sines.advance (r.modPhase, whole != 0.0);
        }

        alignas (16) std::int32_t at[piece][lines], next[piece][lines];
        alignas (16) float fraction[piece][lines], gain[piece][lines];

        // While the size holds still over the piece only the modulated lines' gains move:
        // theirs are taken four samples at a time, the others' once.
        bool gainsAhead = false;
        if (! b.freeze && modulated <= 4)
        {
            gainsAhead = true;
            for (int i = 1; i < m; ++i)
                gainsAhead = gainsAhead && scale[i] == scale[0];
        }
        if (gainsAhead)
        {
            const VD scaleD = allD (scale[0]), s1 = allD (sin1[0]), s2 = allD (sin2[0]);
            for (int h = 0; h < 2; ++h)
            {
                VD t = perMs[h] * scaleD + (weight1[h] * s1 + weight2[h] * s2);
                t = select (t < allD (2.0), allD (2.0), minD (t, maxDelay[h]));
                const VF held = exp2Split (t * log2Decay);
                for (int i = 0; i < m; ++i)
                    store (held, gain[i] + 4 * h);
            }
            for (int i = m; i % 4 != 0; ++i)
            {
                scale[i] = scale[m - 1];
                sin1[i] = sin1[m - 1];
                sin2[i] = sin2[m - 1];
            }
            for (int c = 0; c < modulated; ++c)
            {
                const int j = modulatedLine[c];
                const VD perMsJ = allD (b.samplesPerMs[j]), w1 = allD (b.modWeight1[j]), w2 = allD (b.modWeight2[j]);
                const VD maxJ = allD (b.maxDelay[j]);
                for (int i = 0; i < m; i += 4)
                {
                    VD t = perMsJ * loadD (scale + i) + (w1 * loadD (sin1 + i) + w2 * loadD (sin2 + i));
                    t = select (t < allD (2.0), allD (2.0), minD (t, maxJ));
                    alignas (16) float four[4];
                    store (exp2Split (t * log2Decay), four);
                    for (int e = 0; e < 4 && i + e < m; ++e)
                        gain[i + e][j] = four[e];
                }
            }
        }
        alignas (32) double indexD[lines];
        for (int j = 0; j < lines; ++j)
            indexD[j] = r.lineIndex[j];
        VD index[2] = { loadD (indexD), loadD (indexD + 4) };
        VD least = allD (1.0e30);
        for (int i = 0; i < m; ++i)
        {
            const VD scaleD = allD (scale[i]), s1 = allD (sin1[i]), s2 = allD (sin2[i]);
            for (int h = 0; h < 2; ++h)
            {
                VD t = perMs[h] * scaleD + (weight1[h] * s1 + weight2[h] * s2);
                t = select (t < allD (2.0), allD (2.0), minD (t, maxDelay[h]));
                least = minD (least, t);
                VD pos = index[h] - t;
                pos = select (pos < allD (0.0), pos + lengths[h], pos);
                const VD whole = floorD (pos);
                store (toFloat (pos - whole), fraction[i] + 4 * h);
                const VI first = hn::NearestInt (toFloat (whole));
                const VI second = first + hn::Set (DI(), 1);
                hn::StoreU (first + starts[h], DI(), at[i] + 4 * h);
                hn::StoreU (hn::IfThenZeroElse (second == lengthsI[h], second) + starts[h], DI(), next[i] + 4 * h);
                if (! b.freeze && ! gainsAhead)
                    store (exp2Split (t * log2Decay), gain[i] + 4 * h);
                const VD step = index[h] + allD (1.0);
                index[h] = select (step >= lengths[h], allD (0.0), step);
            }
        }
        alignas (32) double leastOf[4];
        storeD (least, leastOf);
        const double shortest = std::min (std::min (leastOf[0], leastOf[1]), std::min (leastOf[2], leastOf[3]));
        // a read at sample i of the piece reaches back to i + 1 - t
        const int stride = shortest >= m + 1.0 ? m : 1;

        // without SHIMMER the input side runs ahead over the whole piece
        alignas (16) float fed[piece];
        if (! b.shimmer)
            diffusePiece (r, b, inL != nullptr ? inL + done : nullptr, inR != nullptr ? inR + done : nullptr, fed, m, written);

        alignas (16) float wrote[piece][lines];
        for (int from = 0; from < m; from += stride)
        {
            const int to = from + stride;
            alignas (16) float read[piece][lines];
            for (int i = from; i < to; ++i)
                for (int h = 0; h < 2; ++h)
                {
                    const VF a = hn::GatherIndex (DF(), memory, hn::LoadU (DI(), at[i] + 4 * h));
                    const VF c = hn::GatherIndex (DF(), memory, hn::LoadU (DI(), next[i] + 4 * h));
                    store (a + (c - a) * load (fraction[i] + 4 * h), read[i] + 4 * h);
                }
            for (int i = from; i < to; ++i)
            {
                const int k = done + i;
                float y;
                if (b.shimmer)
                {
                    const float x = (inL != nullptr ? inL[k] : 0.0f) + (inR != nullptr ? inR[k] : 0.0f);
                    y = diffuseInput (r, input, b, x * 0.5f, written, shimmerWritten);
                }
                else
                {
                    y = fed[i];
                }
                const VF feed = all (0.35f * y) * signOdd;
                VF v[2];
                for (int h = 0; h < 2; ++h)
                {
                    damp[h] = damp[h] + (load (read[i] + 4 * h) - damp[h]) * dampGain;
                    v[h] = b.freeze ? damp[h] : damp[h] * load (gain[i] + 4 * h);
                }
                // (v0 + v4) + (v2 + v6) and (v1 + v5) + (v3 + v7) in lanes 0 and 1
                const VF across = v[0] + v[1];
                const VF sums = across + hn::Shuffle1032 (across);
                float outLeft = 0.3f * hn::GetLane (sums);
                float outRight = 0.3f * hn::ExtractLane (sums, 1);

                // Hadamard mix: spans 1 and 2 within each half, then 4 across them
                for (int h = 0; h < 2; ++h)
                {
                    v[h] = hn::Shuffle2301 (v[h]) + v[h] * signOdd;
                    v[h] = hn::Shuffle1032 (v[h]) + v[h] * signUpper;
                }
                const VF low = (v[0] + v[1]) * all (0.35355338f) + feed;
                const VF high = (v[0] - v[1]) * all (0.35355338f) + feed;
                store (low, wrote[i]);
                store (high, wrote[i] + 4);
                writtenBits = hn::Or (writtenBits, hn::Or (hn::BitCast (DU(), low), hn::BitCast (DU(), high)));

                r.wetMono = (outLeft + outRight) * 0.5f;
                if (withShimmer)
                {
                    outLeft += 0.7f * r.shimmerOut;
                    outRight += 0.7f * r.shimmerOut;
                }
                outL[k] += b.level * outLeft;
                outR[k] += b.level * outRight;
            }
            writeLines (r, memory, wrote, from, to);
        }
    }
    if (b.shimmer)
        input.storeTo (r);
    store (damp[0], r.dampState);
    store (damp[1], r.dampState + 4);
    alignas (16) std::uint32_t bits[4];
    hn::StoreU (writtenBits, DU(), bits);
    r.noteWritten (written | bits[0] | bits[1] | bits[2] | bits[3], shimmerWritten, n, b.shimmer);
}
#endif
} // namespace

// Highway's export macros want a plain function per target.
void NetworkLanes (SpaceReverb& r, const SpaceReverb::NetworkBlock& b, const float* inL, const float* inR, float* outL,
                   float* outR, int n)
{
    runNetwork (r, b, inL, inR, outL, outR, n);
}
} // namespace vesk::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vesk
{
HWY_EXPORT (NetworkLanes);

void SpaceReverb::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    preDelayLine.assign (static_cast<std::size_t> (static_cast<int> (0.26 * sampleRate) + 8), 0.0f);
    for (int k = 0; k < numDiffusers; ++k)
    {
        diffuserLength[k] = std::max (1, static_cast<int> (std::round (diffuserMs[k] * sampleRate / 1000.0)));
        diffusers[k].assign (static_cast<std::size_t> (diffuserLength[k]), 0.0f);
    }
    int total = 0;
    for (int j = 0; j < numLines; ++j)
    {
        lineStart[j] = total;
        lineLength[j] = static_cast<int> (longestScale * lineMs[j] * sampleRate / 1000.0) + 64;
        total += lineLength[j];
    }
    lineMemory.assign (static_cast<std::size_t> (total), 0.0f);
    shimmerLine.assign (static_cast<std::size_t> (static_cast<int> (0.1 * sampleRate) + 8), 0.0f);
    quietLength = static_cast<int> (preDelayLine.size());
    for (int k = 0; k < numDiffusers; ++k)
        quietLength = std::max (quietLength, diffuserLength[k]);
    for (int j = 0; j < numLines; ++j)
        quietLength = std::max (quietLength, lineLength[j]);
    sizeCoeff = static_cast<float> (1.0 - std::exp (-2.0 * twoPi / sampleRate));
    shimmerCoeff = static_cast<float> (1.0 - std::exp (-twoPi * 300.0 / sampleRate));
    springTank.prepare (sampleRate);
    reset();
}

void SpaceReverb::reset()
{
    std::fill (preDelayLine.begin(), preDelayLine.end(), 0.0f);
    preDelayIndex = 0;
    for (int k = 0; k < numDiffusers; ++k)
    {
        std::fill (diffusers[k].begin(), diffusers[k].end(), 0.0f);
        diffuserIndex[k] = 0;
    }
    std::fill (lineMemory.begin(), lineMemory.end(), 0.0f);
    for (int j = 0; j < numLines; ++j)
    {
        lineIndex[j] = 0;
        dampState[j] = 0.0f;
    }
    modPhase = 0.0;
    springTank.reset();
    std::fill (shimmerLine.begin(), shimmerLine.end(), 0.0f);
    shimmerIndex = 0;
    shimmerPhase = 0.0;
    wetMono = shimmerLow = shimmerOut = 0.0f;
    quietRun = quietLength;
    shimmerQuietRun = static_cast<int> (shimmerLine.size());
}

void SpaceReverb::noteWritten (std::uint32_t bits, std::uint32_t shimmerBits, int n, bool shimmerWritten) noexcept
{
    for (float& d : dampState)
        d = dsp::flushTiny (d);
    shimmerLow = dsp::flushTiny (shimmerLow);
    quietRun = (bits & 0x7FFFFFFFu) == 0 ? std::min (quietRun + n, quietLength) : 0;
    if (shimmerWritten)
        shimmerQuietRun = (shimmerBits & 0x7FFFFFFFu) == 0 ? std::min (shimmerQuietRun + n, static_cast<int> (shimmerLine.size())) : 0;
}

bool SpaceReverb::networkSilent() const noexcept
{
    if (quietRun < quietLength || wetMono != 0.0f || shimmerLow != 0.0f || shimmerOut != 0.0f)
        return false;
    if (currentType == shimmer && shimmerQuietRun < static_cast<int> (shimmerLine.size()))
        return false;
    for (const float d : dampState)
        if (d != 0.0f)
            return false;
    return true;
}

// What the network does on silence with silent memories, without the reads and writes:
// the size glides, the modulation and the shimmer heads move on and every index advances.
// What it would add to the output is exact zeros.
void SpaceReverb::passSilence (int n, const NetworkBlock& b) noexcept
{
    // Both phases stay in 0..1 and step by less than 1: taking off their whole part is
    // taking off 1 once they reach it.
    const double shimmerStep = 1.0 / b.shimmerWindow;
    const bool gliding = smoothedSize + (b.sizeTarget - smoothedSize) * b.sizeCoeff != smoothedSize;
    for (int i = 0; i < n; ++i)
    {
        if (gliding)
            smoothedSize += (b.sizeTarget - smoothedSize) * b.sizeCoeff;
        modPhase += b.modStep;
        if (modPhase >= 1.0)
            modPhase -= 1.0;
        if (b.shimmer)
        {
            shimmerPhase += shimmerStep;
            if (shimmerPhase >= 1.0)
                shimmerPhase -= 1.0;
        }
    }
    auto advance = [n] (int& index, int length) { index = static_cast<int> ((index + static_cast<long long> (n)) % length); };
    advance (preDelayIndex, static_cast<int> (preDelayLine.size()));
    for (int k = 0; k < numDiffusers; ++k)
        advance (diffuserIndex[k], diffuserLength[k]);
    for (int j = 0; j < numLines; ++j)
        advance (lineIndex[j], lineLength[j]);
    if (b.shimmer)
        advance (shimmerIndex, static_cast<int> (shimmerLine.size()));
    noteWritten (0, 0, n, b.shimmer);
}

bool SpaceReverb::process (const float* inL, const float* inR, float* outL, float* outR, int n, const Params& params)
{
    if (lineMemory.empty())
        return false;

    const int type = params.type < hall ? hall : (params.type > cloud ? cloud : params.type);
    if (type != currentType)
    {
        currentType = type;
        reset();
    }

    if (type == spring)
    {
        SpringReverb::Params sp;
        sp.size = params.size;
        sp.decay = params.decay;
        sp.damping = params.damping;
        sp.preDelay = params.preDelay;
        sp.freeze = params.freeze;
        sp.level = params.level;
        wetMono = 0.0f; // the spring feeds no shimmer
        return springTank.process (inL, inR, outL, outR, n, sp, smoothedSize);
    }

    return processNetwork (inL, inR, outL, outR, n, params);
}

bool SpaceReverb::processNetwork (const float* inL, const float* inR, float* outL, float* outR, int n, const Params& params)
{
    const Shape& shape = shapes[currentType];
    const double sr = sampleRate;
    NetworkBlock b;
    b.freeze = params.freeze;
    b.shimmer = currentType == shimmer && ! params.freeze;
    const bool isCloud = currentType == cloud;
    b.sizeTarget = dsp::clamp (params.size, 0.0f, 1.0f);
    b.sizeCoeff = sizeCoeff;
    b.shimmerWindow = 0.045 * sr;
    b.modStep = (isCloud ? 0.17 : 0.31) / sr;
    if (skipSilence && networkSilent() && (params.freeze || (dsp::allZero (inL, n) && dsp::allZero (inR, n))))
    {
        passSilence (n, b);
        return true;
    }

    b.a = shape.a;
    b.b = shape.b;
    float decay = params.decay > shape.maxDecay ? shape.maxDecay : params.decay;
    if (! (decay >= 0.2f))
        decay = 0.2f;
    b.dampGain = params.freeze ? 1.0f
                               : 1.0f - 0.85f * dsp::clamp (dsp::clamp (params.damping, 0.0f, 1.0f) * shape.damp, 0.0f, 1.0f);
    b.shimmerCoeff = shimmerCoeff;
    const int preDelayLength = static_cast<int> (preDelayLine.size());
    b.preDelay = dsp::clamp (static_cast<int> (dsp::clamp (params.preDelay, 0.0f, 250.0f) * sr / 1000.0), 0, preDelayLength - 2);
    if (b.modStep != rotationStep)
    {
        rotationStep = b.modStep;
        ModulationSines::rotationFor (rotationStep, rotation);
    }
    std::copy (std::begin (rotation), std::end (rotation), std::begin (b.rotation));
    b.level = params.level;
    b.diffusion = shape.c;
    const double depth = shape.d;

    // 10^(-3 t / (sr h)) = 2^(t * log2Decay)
    b.log2Decay = -3.0 * std::log2 (10.0) / (sr * decay);
    for (int j = 0; j < numLines; ++j)
    {
        b.maxDelay[j] = static_cast<double> (lineLength[j]) - 4.0;
        b.samplesPerMs[j] = lineMs[j] * sr / 1000.0;
        // CLOUD moves every line, odd ones by the first sine; the others lines 0 and 5 only
        const double w = isCloud ? (0.08 * j + 0.6) * depth : ((j == 0 || j == 5) ? depth : 0.0);
        const bool first = isCloud ? (j & 1) != 0 : j == 0;
        b.modWeight1[j] = first ? w : 0.0;
        b.modWeight2[j] = first ? 0.0 : w;
    }
    HWY_DYNAMIC_DISPATCH (NetworkLanes) (*this, b, inL, inR, outL, outR, n);
    return false;
}
} // namespace vesk
#endif
