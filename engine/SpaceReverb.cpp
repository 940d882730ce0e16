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
// The network runs in pieces of up to this many samples; the lines' memory has as many more
// floats after the last line, for whole-vector reads near its end.
constexpr int piece = 32;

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
// SHIMMER's pitch shift over samples from..to, in locals (through the reverb its state
// would go to memory and back every sample): the shifted octave into shimmerOut and the
// input plus it into x. Each sample writes the wet signal of the one before it, taken from
// the outputs' rows that the lines gave for the piece.
inline void shimmerPiece (SpaceReverb& r, const SpaceReverb::NetworkBlock& b, const float* inL, const float* inR,
                          const float* outLeft, const float* outRight, float* x, float* shimmerOut, int from, int to,
                          std::uint32_t& shimmerWritten) noexcept
{
    float* const line = r.shimmerLine.data();
    const int length = static_cast<int> (r.shimmerLine.size());
    int index = r.shimmerIndex;
    double phase = r.shimmerPhase;
    float wet = r.wetMono, low = r.shimmerLow, out = r.shimmerOut;
    const double window = b.shimmerWindow, step = 1.0 / b.shimmerWindow;
    std::uint32_t bits = 0;
    for (int i = from; i < to; ++i)
    {
        line[index] = wet;
        bits |= dsp::bitsOf (wet);
        const double a = phase - std::floor (phase);
        double bb = phase + 0.5;
        bb -= std::floor (bb);
        double posA = index - ((1.0 - a) * window + 2.0);
        while (posA < 0.0)
            posA += length;
        double posB = index - ((1.0 - bb) * window + 2.0);
        while (posB < 0.0)
            posB += length;
        const float q = static_cast<float> (1.0 - std::abs (2.0 * a - 1.0)) * readLinear (line, length, posA)
                        + static_cast<float> (1.0 - std::abs (2.0 * bb - 1.0)) * readLinear (line, length, posB);
        index = index + 1 == length ? 0 : index + 1;
        phase += step;
        phase -= std::floor (phase);
        low += (q - low) * b.shimmerCoeff;
        out = q - low;
        shimmerOut[i] = out;
        const float in = (inL != nullptr ? inL[i] : 0.0f) + (inR != nullptr ? inR[i] : 0.0f);
        x[i] = in * 0.5f + dsp::saturate (2.0f * out);
        wet = (outLeft[i] + outRight[i]) * 0.5f;
    }
    r.shimmerIndex = index;
    r.shimmerPhase = phase;
    r.wetMono = wet;
    r.shimmerLow = low;
    r.shimmerOut = out;
    shimmerWritten |= bits;
}

// The lines' input over samples from..to where SHIMMER is not at work.
inline void plainInput (const SpaceReverb::NetworkBlock& b, const float* inL, const float* inR, float* x, float* shimmerOut,
                        int from, int to) noexcept
{
    for (int i = from; i < to; ++i)
    {
        x[i] = b.freeze ? 0.0f : ((inL != nullptr ? inL[i] : 0.0f) + (inR != nullptr ? inR[i] : 0.0f)) * 0.5f;
        shimmerOut[i] = 0.0f;
    }
}

// The pre-delay and the diffusers over samples from..to of x, into y: the pre-delay, then
// each diffuser over all of them in turn (each one's memory is its own; nothing of the lines
// is needed).
inline void diffusePiece (SpaceReverb& r, const SpaceReverb::NetworkBlock& b, const float* x, float* y, int from, int to,
                          std::uint32_t& written) noexcept
{
    std::uint32_t bits = 0;
    const int preDelayLength = static_cast<int> (r.preDelayLine.size());
    float* const pre = r.preDelayLine.data();
    int w = r.preDelayIndex;
    int readAt = w - b.preDelay;
    if (readAt < 0)
        readAt += preDelayLength;
    for (int i = from; i < to; ++i)
    {
        pre[w] = x[i];
        bits |= dsp::bitsOf (x[i]);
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
        for (int i = from; i < to;)
        {
            const int run = std::min (to - i, length - idx);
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

// A line's consecutive samples side by side: the target's widest double vector, floats and
// integers of as many lanes, and the widest float vector (DW).
using DS = hn::ScalableTag<double>;
using VS = hn::Vec<DS>;
using DSF = hn::Rebind<float, DS>;
using DSI = hn::Rebind<std::int32_t, DS>;

// A piece's rows hold this many lanes more, so that a vector started anywhere in it fits.
constexpr int room = piece + HWY_MAX_BYTES / static_cast<int> (sizeof (float));
static_assert (piece % (HWY_MAX_BYTES / sizeof (float)) == 0, "whole vectors cover a piece");

// exp2Split on a line's samples
inline hn::Vec<DSF> exp2Split (VS x) noexcept
{
    const DS ds;
    const DSF df;
    const DSI di;
    const VS whole = hn::Floor (x + hn::Set (ds, 0.5));
    const auto f = hn::DemoteTo (df, x - whole);
    const auto p = hn::Set (df, 1.0f) + f * horner (f, dsp::kernel::exp2);
    const auto bits = hn::ShiftLeft<23> (hn::DemoteTo (di, whole) + hn::Set (di, 127));
    return p * hn::BitCast (df, bits);
}

// What one piece holds for the eight lines, one row per line (samples side by side).
struct PieceRows
{
    double scale[room], sin1[room], sin2[room];
    std::int32_t at[SpaceReverb::numLines][room];
    float fraction[SpaceReverb::numLines][room], gain[SpaceReverb::numLines][room];
    float read[SpaceReverb::numLines][room], damped[SpaceReverb::numLines][room], wrote[SpaceReverb::numLines][room];
    float input[room], fed[room], shimmerOut[room], outLeft[room], outRight[room];
    float heldGain[SpaceReverb::numLines];
    int lanes; // the piece's samples rounded up to whole float vectors: what the rows cover
    int first[SpaceReverb::numLines];     // the whole part of the piece's first read position
    bool straight[SpaceReverb::numLines]; // the reads step on by one sample and the line does not wrap
};

// Line j's delays over the piece's lanes (its rows padded by repeating the last sample): the
// read positions' whole parts and fractions and, unless frozen, the gains (one for the
// piece where `held`). `steady`: the delay holds still over the piece. Returns the shortest delay.
double lineDelays (const SpaceReverb& r, const SpaceReverb::NetworkBlock& b, PieceRows& p, int j, int m, bool steady,
                   bool held) noexcept
{
    const DS ds;
    const DSF df;
    const DSI di;
    const int lanes = static_cast<int> (hn::Lanes (ds));
    const VS perMs = hn::Set (ds, b.samplesPerMs[j]), w1 = hn::Set (ds, b.modWeight1[j]), w2 = hn::Set (ds, b.modWeight2[j]);
    const VS maxDelay = hn::Set (ds, b.maxDelay[j]), two = hn::Set (ds, 2.0), zero = hn::Zero (ds);
    const VS length = hn::Set (ds, static_cast<double> (r.lineLength[j])), log2Decay = hn::Set (ds, b.log2Decay);
    const VS step = hn::Set (ds, static_cast<double> (lanes));
    VS index = hn::Iota (ds, static_cast<double> (r.lineIndex[j]));
    index = hn::IfThenElse (index >= length, index - length, index);
    auto delay = [&] (int i)
    {
        const VS t = perMs * hn::LoadU (ds, p.scale + i) + (w1 * hn::LoadU (ds, p.sin1 + i) + w2 * hn::LoadU (ds, p.sin2 + i));
        return hn::IfThenElse (t < two, two, hn::Min (t, maxDelay));
    };
    const VS steadyDelay = steady ? hn::Set (ds, hn::GetLane (delay (0))) : zero;
    VS shortest = hn::Set (ds, 1.0e30);
    double first = 0.0;
    for (int i = 0; i < p.lanes; i += lanes)
    {
        const VS t = steady ? steadyDelay : delay (i);
        shortest = hn::Min (shortest, t);
        VS pos = index - t;
        pos = hn::IfThenElse (pos < zero, pos + length, pos);
        const VS whole = hn::Floor (pos);
        hn::StoreU (hn::DemoteTo (df, pos - whole), df, p.fraction[j] + i);
        hn::StoreU (hn::DemoteTo (di, whole), di, p.at[j] + i);
        if (i == 0)
            first = hn::GetLane (whole);
        if (! b.freeze && ! held)
            hn::StoreU (exp2Split (t * log2Decay), df, p.gain[j] + i);
        else if (! b.freeze && i == 0)
            p.heldGain[j] = hn::GetLane (exp2Split (t * log2Decay));
        index = index + step;
        index = hn::IfThenElse (index >= length, index - length, index);
    }
    p.first[j] = static_cast<int> (first);
    // straight: the whole parts of the piece's samples run first, first + 1, ...
    const hn::ScalableTag<std::int32_t> dw;
    const int wide = static_cast<int> (hn::Lanes (dw));
    auto off = hn::Zero (dw);
    for (int i = 0; i < m; i += wide)
    {
        const auto step = hn::Xor (hn::LoadU (dw, p.at[j] + i), hn::Iota (dw, p.first[j] + i));
        off = hn::Or (off, hn::IfThenElseZero (hn::FirstN (dw, static_cast<std::size_t> (m - i)), step));
    }
    p.straight[j] = hn::AllTrue (dw, hn::Eq (off, hn::Zero (dw))) && p.first[j] + m < r.lineLength[j];
    return hn::GetLane (hn::MinOfLanes (ds, shortest));
}

// Line j's reads over samples from..to of the piece, linear between neighbours: whole
// vectors where the piece's reads run straight, else one at a time.
void readLine (const SpaceReverb& r, PieceRows& p, int j, int from, int to, bool wholePiece) noexcept
{
    const float* const line = r.lineMemory.data() + r.lineStart[j];
    if (wholePiece && p.straight[j])
    {
        const DW dw;
        const float* const at = line + p.first[j];
        for (int i = 0; i < to; i += static_cast<int> (hn::Lanes (dw)))
        {
            const VW a = hn::LoadU (dw, at + i), c = hn::LoadU (dw, at + i + 1);
            hn::StoreU (a + (c - a) * hn::LoadU (dw, p.fraction[j] + i), dw, p.read[j] + i);
        }
        return;
    }
    const int length = r.lineLength[j];
    for (int i = from; i < to; ++i)
    {
        const int at = p.at[j][i];
        const float a = line[at], c = line[at + 1 == length ? 0 : at + 1];
        p.read[j][i] = a + (c - a) * p.fraction[j][i];
    }
}

// The damping runs on from sample to sample, but each line on its own: it goes across the
// lines, four samples at a time turned from the lines' rows into one vector per sample
// (lines 0..3 in the low block, 4..7 in the high one where vectors hold eight floats) and
// back. Blockwise interleaves transpose each four by four block.
template <class D>
inline void transposeBlocks (D d, hn::Vec<D> (&v)[4]) noexcept
{
    const auto t0 = hn::InterleaveLower (d, v[0], v[2]), t1 = hn::InterleaveLower (d, v[1], v[3]);
    const auto t2 = hn::InterleaveUpper (d, v[0], v[2]), t3 = hn::InterleaveUpper (d, v[1], v[3]);
    v[0] = hn::InterleaveLower (d, t0, t1);
    v[1] = hn::InterleaveUpper (d, t0, t1);
    v[2] = hn::InterleaveLower (d, t2, t3);
    v[3] = hn::InterleaveUpper (d, t2, t3);
}

template <class D>
void dampAcross (D d, PieceRows& p, float (&damp)[SpaceReverb::numLines], float dampGain, int from, int to) noexcept
{
    constexpr int wide = static_cast<int> (hn::MaxLanes (D()));
    constexpr int groups = SpaceReverb::numLines / wide;
    using V = hn::Vec<D>;
    const V gain = hn::Set (d, dampGain);
    V state[groups];
    for (int g = 0; g < groups; ++g)
        state[g] = hn::LoadU (d, damp + g * wide);
    for (; from + 4 <= to; from += 4)
        for (int g = 0; g < groups; ++g)
        {
            // v[k]: line g * wide + k (and 4 more, in the high block) over the four samples
            V v[4];
            for (int k = 0; k < 4; ++k)
            {
                if constexpr (wide == 8)
                {
                    const hn::Half<D> dh;
                    v[k] = hn::Combine (d, hn::LoadU (dh, p.read[k + 4] + from), hn::LoadU (dh, p.read[k] + from));
                }
                else
                    v[k] = hn::LoadU (d, p.read[g * wide + k] + from);
            }
            transposeBlocks (d, v);
            for (V& x : v)
                x = state[g] = state[g] + (x - state[g]) * gain;
            transposeBlocks (d, v);
            for (int k = 0; k < 4; ++k)
            {
                if constexpr (wide == 8)
                {
                    const hn::Half<D> dh;
                    hn::StoreU (hn::LowerHalf (dh, v[k]), dh, p.damped[k] + from);
                    hn::StoreU (hn::UpperHalf (dh, v[k]), dh, p.damped[k + 4] + from);
                }
                else
                    hn::StoreU (v[k], d, p.damped[g * wide + k] + from);
            }
        }
    for (int g = 0; g < groups; ++g)
        hn::StoreU (state[g], d, damp + g * wide);
    for (int i = from; i < to; ++i)
        for (int j = 0; j < SpaceReverb::numLines; ++j)
        {
            damp[j] = damp[j] + (p.read[j][i] - damp[j]) * dampGain;
            p.damped[j][i] = damp[j];
        }
}

// Samples from..to of the lines' reads through their damping into `damped`.
inline void dampLines (PieceRows& p, float (&damp)[SpaceReverb::numLines], float dampGain, int from, int to) noexcept
{
    using D8 = hn::CappedTag<float, 8>;
    if constexpr (! HWY_HAVE_SCALABLE && hn::MaxLanes (D8()) == 8)
        dampAcross (D8(), p, damp, dampGain, from, to);
    else
        dampAcross (hn::FixedTag<float, 4>(), p, damp, dampGain, from, to);
}

// Samples from..to: the gains, the outputs' sums and the Hadamard mix into `wrote`, with
// the input fed in where `withFeed` (else addFeed does it later).
void mixLines (const SpaceReverb::NetworkBlock& b, PieceRows& p, const bool (&held)[SpaceReverb::numLines], int from, int to,
               bool withFeed) noexcept
{
    constexpr int lines = SpaceReverb::numLines;
    const DW dw;
    for (int i = from; i < to; i += static_cast<int> (hn::Lanes (dw)))
    {
        VW v[lines];
        for (int j = 0; j < lines; ++j)
        {
            v[j] = hn::LoadU (dw, p.damped[j] + i);
            if (! b.freeze)
                v[j] = v[j] * (held[j] ? hn::Set (dw, p.heldGain[j]) : hn::LoadU (dw, p.gain[j] + i));
        }
        hn::StoreU (hn::Set (dw, 0.3f) * ((v[0] + v[4]) + (v[2] + v[6])), dw, p.outLeft + i);
        hn::StoreU (hn::Set (dw, 0.3f) * ((v[1] + v[5]) + (v[3] + v[7])), dw, p.outRight + i);
        for (int span = 1; span < lines; span <<= 1)
            for (int j = 0; j < lines; j += span << 1)
                for (int k = j; k < j + span; ++k)
                {
                    const VW a = v[k], c = v[k + span];
                    v[k] = a + c;
                    v[k + span] = a - c;
                }
        const VW feed = hn::Set (dw, 0.35f) * hn::LoadU (dw, p.fed + i);
        for (int j = 0; j < lines; ++j)
        {
            VW w = v[j] * hn::Set (dw, 0.35355338f);
            if (withFeed)
                w = (j & 1) == 0 ? w + feed : w - feed;
            hn::StoreU (w, dw, p.wrote[j] + i);
        }
    }
}

void addFeed (PieceRows& p, int from, int to) noexcept
{
    const DW dw;
    for (int i = from; i < to; i += static_cast<int> (hn::Lanes (dw)))
    {
        const VW feed = hn::Set (dw, 0.35f) * hn::LoadU (dw, p.fed + i);
        for (int j = 0; j < SpaceReverb::numLines; ++j)
        {
            const VW w = hn::LoadU (dw, p.wrote[j] + i);
            hn::StoreU ((j & 1) == 0 ? w + feed : w - feed, dw, p.wrote[j] + i);
        }
    }
}

// Samples from..to of `wrote` into the lines; returns the bits of what went in, ORed.
std::uint32_t writeLines (SpaceReverb& r, const PieceRows& p, int from, int to) noexcept
{
    std::uint32_t bits = 0;
    for (int j = 0; j < SpaceReverb::numLines; ++j)
    {
        float* const line = r.lineMemory.data() + r.lineStart[j];
        const int length = r.lineLength[j];
        int w = r.lineIndex[j];
        for (int i = from; i < to;)
        {
            const int run = std::min (to - i, length - w);
            for (int e = 0; e < run; ++e)
            {
                line[w + e] = p.wrote[j][i + e];
                bits |= dsp::bitsOf (p.wrote[j][i + e]);
            }
            i += run;
            w += run;
            if (w == length)
                w = 0;
        }
        r.lineIndex[j] = w;
    }
    return bits;
}

// The size's glide and the modulation sines over a piece, in locals (through the reverb
// the phase would go to memory and back every sample). A size that a step leaves as it is
// holds still; the phase stays in 0..1 and steps by less than 1, so taking off its whole
// part is taking off 1 once it reaches it. The rows are padded with the last sample.
// Returns whether the line-length scale holds one value over the piece.
bool glideAndModulate (SpaceReverb& r, const SpaceReverb::NetworkBlock& b, ModulationSines& sines, PieceRows& p, int m) noexcept
{
    float size = r.smoothedSize;
    const float sizeTarget = b.sizeTarget, sizeCoeff = b.sizeCoeff;
    const double sizeB = b.b, sizeA = b.a;
    bool held = true;
    if (size + (sizeTarget - size) * sizeCoeff == size)
        std::fill (p.scale, p.scale + p.lanes, std::min (size * sizeB + sizeA, longestScale));
    else
    {
        for (int i = 0; i < m; ++i)
        {
            size += (sizeTarget - size) * sizeCoeff;
            p.scale[i] = std::min (size * sizeB + sizeA, longestScale);
            held = held && p.scale[i] == p.scale[0];
        }
        std::fill (p.scale + m, p.scale + p.lanes, p.scale[m - 1]);
    }
    r.smoothedSize = size;

    // The library's sines are taken outside the inner loop: a call within it would send
    // the rotation's state through memory every sample.
    ModulationSines s = sines;
    double phase = r.modPhase;
    const double modStep = b.modStep;
    for (int i = 0; i < m;)
    {
        bool wrapped = false;
        for (; i < m && ! wrapped; ++i)
        {
            p.sin1[i] = s.s1;
            p.sin2[i] = s.s2;
            phase += modStep;
            wrapped = phase >= 1.0;
            if (! wrapped)
                s.advance (phase, false);
        }
        if (wrapped)
        {
            phase -= 1.0;
            s.advance (phase, true);
        }
    }
    std::fill (p.sin1 + m, p.sin1 + p.lanes, p.sin1[m - 1]);
    std::fill (p.sin2 + m, p.sin2 + p.lanes, p.sin2[m - 1]);
    r.modPhase = phase;
    sines = s;
    return held;
}

// Asks for the cache lines the piece's reads will touch (the voices push the
// lines out of the cache between calls), so that they come in while the delays are worked
// out. The read positions are those of the piece's first sample, near enough.
void prefetchLines (const SpaceReverb& r, const SpaceReverb::NetworkBlock& b, const ModulationSines& s, int m) noexcept
{
    const double scale = std::min (r.smoothedSize * b.b + b.a, longestScale);
    for (int j = 0; j < SpaceReverb::numLines; ++j)
    {
        const float* const line = r.lineMemory.data() + r.lineStart[j];
        const int length = r.lineLength[j];
        const double t = b.samplesPerMs[j] * scale + (b.modWeight1[j] * s.s1 + b.modWeight2[j] * s.s2);
        int at = r.lineIndex[j] - static_cast<int> (std::min (std::max (t, 2.0), b.maxDelay[j])) - 1;
        if (at < 0)
            at += length;
        // the memory has a piece's floats more after the last line
        for (int k = 0; k < m + 2; k += 16)
            __builtin_prefetch (line + at + k);
        __builtin_prefetch (line + at + m + 1);
    }
}

// A piece takes four steps: the glide and the modulation sample by sample; every line's
// delays, gains and read positions over the piece; the reads, line by line; then the
// damping, across the lines sample by sample, and over the piece again the mix and the
// writes. Where every delay is longer than the piece no read reaches a sample the piece
// writes, so it goes whole; else one sample at a time.
void runNetwork (SpaceReverb& r, const SpaceReverb::NetworkBlock& b, const float* inL, const float* inR, float* outL,
                 float* outR, int n) noexcept
{
    constexpr int lines = SpaceReverb::numLines;
    ModulationSines sines (r.modPhase, b.rotation);
    std::uint32_t written = 0, shimmerWritten = 0;
    float damp[lines];
    std::copy (std::begin (r.dampState), std::end (r.dampState), damp);
    const bool withShimmer = r.currentType == SpaceReverb::shimmer;

    // The rows are not cleared (the network runs 16 samples a call in the engine); the
    // lanes a vector takes in past the samples at work get zeros where nothing was written.
    PieceRows p;
    const int vector = static_cast<int> (hn::Lanes (DW()));
    for (int done = 0; done < n; done += piece)
    {
        const int m = std::min (piece, n - done);
        p.lanes = (m + vector - 1) / vector * vector;
        prefetchLines (r, b, sines, m);
        // While the size holds still the unmodulated lines' delays and gains do too.
        const bool sizeHeld = glideAndModulate (r, b, sines, p, m);
        bool held[lines];
        double shortest = 1.0e30;
        for (int j = 0; j < lines; ++j)
        {
            held[j] = sizeHeld && ! b.modulated[j];
            shortest = std::min (shortest, lineDelays (r, b, p, j, m, held[j], held[j]));
        }
        // a read at sample i of the piece reaches back to i + 1 - t
        const int stride = shortest >= m + 1.0 ? m : 1;

        for (int j = 0; j < lines; ++j)
            if (! held[j])
                std::fill (p.gain[j] + p.lanes, p.gain[j] + p.lanes + vector, 0.0f);
        // without SHIMMER the input side runs ahead over the whole piece
        std::fill (p.fed + (b.shimmer ? 0 : m), p.fed + p.lanes + vector, 0.0f);
        const float* const pieceL = inL != nullptr ? inL + done : nullptr;
        const float* const pieceR = inR != nullptr ? inR + done : nullptr;
        if (! b.shimmer)
        {
            r.shimmerOut = 0.0f;
            plainInput (b, pieceL, pieceR, p.input, p.shimmerOut, 0, m);
            diffusePiece (r, b, p.input, p.fed, 0, m, written);
        }

        for (int from = 0; from < m; from += stride)
        {
            const int to = from + stride;
            for (int j = 0; j < lines; ++j)
                readLine (r, p, j, from, to, stride == m);
            dampLines (p, damp, b.dampGain, from, to);
            for (int j = 0; j < lines; ++j)
                std::fill (p.damped[j] + to, p.damped[j] + to + vector, 0.0f);
            mixLines (b, p, held, from, to, ! b.shimmer);
            if (b.shimmer)
            {
                shimmerPiece (r, b, pieceL, pieceR, p.outLeft, p.outRight, p.input, p.shimmerOut, from, to, shimmerWritten);
                diffusePiece (r, b, p.input, p.fed, from, to, written);
                addFeed (p, from, to);
            }
            for (int i = from; i < to; ++i)
            {
                float left = p.outLeft[i], right = p.outRight[i];
                if (withShimmer)
                {
                    left += 0.7f * p.shimmerOut[i];
                    right += 0.7f * p.shimmerOut[i];
                }
                outL[done + i] += b.level * left;
                outR[done + i] += b.level * right;
            }
            r.wetMono = (p.outLeft[to - 1] + p.outRight[to - 1]) * 0.5f;
            written |= writeLines (r, p, from, to);
        }
    }
    std::copy (damp, damp + lines, r.dampState);
    r.noteWritten (written, shimmerWritten, n, b.shimmer);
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
    lineMemory.assign (static_cast<std::size_t> (total + piece), 0.0f);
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
        b.modulated[j] = w != 0.0;
    }
    HWY_DYNAMIC_DISPATCH (NetworkLanes) (*this, b, inL, inR, outL, outR, n);
    return false;
}
} // namespace vesk
#endif
