// The eight-line network, one form per instruction set: the lines one after another where
// the target has no four-lane vectors, else a piece of samples at a time, each step over the
// lines' rows (what a piece holds and its delays in SpaceReverbDelays-inl.h, SHIMMER's pitch
// shift in SpaceReverbShimmer-inl.h). Included once per instruction set by SpaceReverb.cpp;
// the guard toggles with the target.

#if defined(VESK_ENGINE_SPACE_REVERB_NETWORK_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VESK_ENGINE_SPACE_REVERB_NETWORK_INL_H_
#undef VESK_ENGINE_SPACE_REVERB_NETWORK_INL_H_
#else
#define VESK_ENGINE_SPACE_REVERB_NETWORK_INL_H_
#endif

#include "engine/Dsp.h"
#include "engine/Lanes-inl.h"
#include "engine/SpaceReverb.h"
#include "engine/SpaceReverbInput.h"
#include "engine/SpaceReverbDelays-inl.h"
#include "engine/SpaceReverbShared.h"
#include "engine/SpaceReverbShimmer-inl.h"

#include <hwy/highway.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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
        const int at = p.atRow[j] ? static_cast<int> (p.at[j][i]) : p.first[j] + i;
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

// The bits of what goes into the memories, ORed: whole vectors in `lanes`, single samples in `tail`.
struct WrittenBits
{
    hn::Vec<hn::RebindToUnsigned<DW>> lanes;
    std::uint32_t tail = 0;

    WrittenBits() noexcept : lanes (hn::Zero (hn::RebindToUnsigned<DW>())) {}

    void note (VW v) noexcept { lanes = hn::Or (lanes, hn::BitCast (hn::RebindToUnsigned<DW>(), v)); }
    void note (float x) noexcept { tail |= dsp::bitsOf (x); }
    std::uint32_t all() const noexcept
    {
        const hn::RebindToUnsigned<DW> du;
        HWY_ALIGN std::uint32_t each[hn::MaxLanes (du)];
        hn::Store (lanes, du, each);
        std::uint32_t bits = tail;
        for (std::size_t k = 0; k < hn::Lanes (du); ++k)
            bits |= each[k];
        return bits;
    }
};

// One stage of the eight lines' Hadamard mix: each line k with k & span clear takes the sum
// with line k + span, which takes the difference.
template <int span, class V>
inline void butterflies (V (&v)[SpaceReverb::numLines]) noexcept
{
#pragma GCC unroll 4
    for (int q = 0; q < SpaceReverb::numLines / 2; ++q)
    {
        const int k = q / span * 2 * span + q % span;
        const V a = v[k], c = v[k + span];
        v[k] = a + c;
        v[k + span] = a - c;
    }
}

// The Hadamard mix in stages of span 1, 2 and 4, written out: as loops over the spans the
// compiler keeps the rows in memory.
template <class V>
inline void hadamard (V (&v)[SpaceReverb::numLines]) noexcept
{
    butterflies<1> (v);
    butterflies<2> (v);
    butterflies<4> (v);
}

// Where each line's samples from..to of the piece go: straight into the line where they
// fill whole vectors before its end, else into its `wrote` row, which writeLines copies.
struct Destinations
{
    float* at[SpaceReverb::numLines]; // sample i of the piece goes to at[j][i]
    bool direct[SpaceReverb::numLines];

    Destinations (SpaceReverb& r, PieceRows& p, int from, int to) noexcept
    {
        const int vector = static_cast<int> (hn::Lanes (DW()));
        const bool wholeVectors = from % vector == 0 && (to - from) % vector == 0;
        for (int j = 0; j < SpaceReverb::numLines; ++j)
        {
            direct[j] = wholeVectors && r.lineIndex[j] + (to - from) <= r.lineLength[j];
            at[j] = direct[j] ? r.lineMemory.data() + r.lineStart[j] + r.lineIndex[j] - from : p.wrote[j];
        }
    }
};

// Line j's samples from i on: into their place, their bits noted where that is the line.
inline void put (const Destinations& to, int j, int i, VW w, WrittenBits& bits) noexcept
{
    hn::StoreU (w, DW(), to.at[j] + i);
    if (to.direct[j])
        bits.note (w);
}

// Samples from..to: the gains, the outputs' sums and the Hadamard mix, with the input fed
// in and put in place where `withFeed`, else into the `wrote` rows for addFeed.
void mixLines (const SpaceReverb::NetworkBlock& b, PieceRows& p, const bool (&held)[SpaceReverb::numLines], int from, int to,
               bool withFeed, const Destinations& into, WrittenBits& bits) noexcept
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
        hadamard (v);
        const VW feed = hn::Set (dw, 0.35f) * hn::LoadU (dw, p.fed + i);
        for (int j = 0; j < lines; ++j)
        {
            const VW w = v[j] * hn::Set (dw, 0.35355338f);
            if (withFeed)
                put (into, j, i, (j & 1) == 0 ? w + feed : w - feed, bits);
            else
                hn::StoreU (w, dw, p.wrote[j] + i);
        }
    }
}

// SHIMMER's input fed in after the mix, put in place.
void addFeed (PieceRows& p, int from, int to, const Destinations& into, WrittenBits& bits) noexcept
{
    const DW dw;
    for (int i = from; i < to; i += static_cast<int> (hn::Lanes (dw)))
    {
        const VW feed = hn::Set (dw, 0.35f) * hn::LoadU (dw, p.fed + i);
        for (int j = 0; j < SpaceReverb::numLines; ++j)
        {
            const VW w = hn::LoadU (dw, p.wrote[j] + i);
            put (into, j, i, (j & 1) == 0 ? w + feed : w - feed, bits);
        }
    }
}

// n floats from `from` to `to`, noting their bits: whole vectors, then one at a time.
inline void copyNoting (const float* from, float* to, int n, WrittenBits& bits) noexcept
{
    const DW dw;
    const int vector = static_cast<int> (hn::Lanes (dw));
    int e = 0;
    for (; e + vector <= n; e += vector)
    {
        const VW v = hn::LoadU (dw, from + e);
        hn::StoreU (v, dw, to + e);
        bits.note (v);
    }
    for (; e < n; ++e)
    {
        to[e] = from[e];
        bits.note (from[e]);
    }
}

// Samples from..to of `wrote` into the lines that did not take them straight, noting their
// bits; every line's write index moves on.
void writeLines (SpaceReverb& r, const PieceRows& p, int from, int to, const Destinations& into, WrittenBits& bits) noexcept
{
    for (int j = 0; j < SpaceReverb::numLines; ++j)
    {
        const int length = r.lineLength[j];
        int w = r.lineIndex[j];
        if (into.direct[j])
            w += to - from;
        else
        {
            float* const line = r.lineMemory.data() + r.lineStart[j];
            for (int i = from; i < to;)
            {
                const int run = std::min (to - i, length - w);
                copyNoting (p.wrote[j] + i, line + w, run, bits);
                i += run;
                w += run;
                if (w == length)
                    w = 0;
            }
        }
        r.lineIndex[j] = w == length ? 0 : w;
    }
}

// The pre-delay and the diffusers over samples from..to of x, into y: the pre-delay, then
// each diffuser over all of them in turn (each one's memory is its own; nothing of the lines
// is needed), a vector of samples at a time where no memory wraps within it. The pre-delay
// stores a vector before it reads one: a read that reaches into it (a delay shorter than a
// vector) takes what the samples before it wrote, as one at a time.
void diffusePiece (SpaceReverb& r, const SpaceReverb::NetworkBlock& b, const float* x, float* y, int from, int to,
                   std::uint32_t& written) noexcept
{
    const DW dw;
    const int vector = static_cast<int> (hn::Lanes (dw));
    WrittenBits bits;
    const int preDelayLength = static_cast<int> (r.preDelayLine.size());
    float* const pre = r.preDelayLine.data();
    int w = r.preDelayIndex;
    int readAt = w - b.preDelay;
    if (readAt < 0)
        readAt += preDelayLength;
    for (int i = from; i < to;)
    {
        // (a read just ahead of the writes would take what they have not yet written)
        if (i + vector <= to && w + vector <= preDelayLength && readAt + vector <= preDelayLength
            && (readAt <= w || readAt >= w + vector))
        {
            const VW v = hn::LoadU (dw, x + i);
            hn::StoreU (v, dw, pre + w);
            bits.note (v);
            hn::StoreU (hn::LoadU (dw, pre + readAt), dw, y + i);
            i += vector;
            w += vector;
            readAt += vector;
        }
        else
        {
            pre[w] = x[i];
            bits.note (x[i]);
            y[i] = pre[readAt];
            ++i;
            ++w;
            ++readAt;
        }
        if (w == preDelayLength)
            w = 0;
        if (readAt == preDelayLength)
            readAt = 0;
    }
    r.preDelayIndex = w;

    const float c = b.diffusion;
    const VW cv = hn::Set (dw, c);
    for (int k = 0; k < SpaceReverb::numDiffusers; ++k)
    {
        float* const mem = r.diffusers[k].data();
        const int length = r.diffuserLength[k];
        int idx = r.diffuserIndex[k];
        for (int i = from; i < to;)
        {
            const int run = std::min (to - i, length - idx);
            float* const at = mem + idx;
            int e = 0;
            for (; e + vector <= run; e += vector)
            {
                const VW in = hn::LoadU (dw, y + i + e);
                const VW o = hn::LoadU (dw, at + e) - cv * in;
                const VW kept = in + cv * o;
                hn::StoreU (kept, dw, at + e);
                bits.note (kept);
                hn::StoreU (o, dw, y + i + e);
            }
            for (; e < run; ++e)
            {
                const float o = at[e] - c * y[i + e];
                at[e] = y[i + e] + c * o;
                bits.note (at[e]);
                y[i + e] = o;
            }
            i += run;
            idx += run;
            if (idx == length)
                idx = 0;
        }
        r.diffuserIndex[k] = idx;
    }
    written |= bits.all();
}

// Samples from..to of the piece's outputs (with SHIMMER's octave where it is at work) at the
// wet level onto the output: whole vectors, then one at a time.
inline void addOutputs (const SpaceReverb::NetworkBlock& b, const PieceRows& p, bool withShimmer, float* outL, float* outR,
                        int from, int to) noexcept
{
    const DW dw;
    const VW level = hn::Set (dw, b.level), share = hn::Set (dw, 0.7f);
    int i = from;
    for (; i + static_cast<int> (hn::Lanes (dw)) <= to; i += static_cast<int> (hn::Lanes (dw)))
    {
        VW left = hn::LoadU (dw, p.outLeft + i), right = hn::LoadU (dw, p.outRight + i);
        if (withShimmer)
        {
            const VW octave = share * hn::LoadU (dw, p.shimmerOut + i);
            left = left + octave;
            right = right + octave;
        }
        hn::StoreU (hn::LoadU (dw, outL + i) + level * left, dw, outL + i);
        hn::StoreU (hn::LoadU (dw, outR + i) + level * right, dw, outR + i);
    }
    for (; i < to; ++i)
    {
        float left = p.outLeft[i], right = p.outRight[i];
        if (withShimmer)
        {
            left += 0.7f * p.shimmerOut[i];
            right += 0.7f * p.shimmerOut[i];
        }
        outL[i] += b.level * left;
        outR[i] += b.level * right;
    }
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

// Asks for the cache lines the piece's reads and writes will touch (the voices push the
// lines out of the cache between calls), so that they come in while the delays are worked
// out; called again at the end of a call for the next one, so that they come in while the
// voices run. The read positions are those of the piece's first sample, near enough.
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
        __builtin_prefetch (line + r.lineIndex[j], 1);
        __builtin_prefetch (line + std::min (r.lineIndex[j] + m, length - 1), 1);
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
        for (int j = 0; j < lines; ++j)
            held[j] = sizeHeld && ! b.modulated[j];
        // the lines that wait for the sines' chain last, so that the others run beside it
        double shortest = 1.0e30;
        for (const bool moved : { false, true })
            for (int j = 0; j < lines; ++j)
                if (b.modulated[j] == moved)
                    shortest = std::min (shortest, lineDelays (r, b, p, j, m, held[j]));
        // a read at sample i of the piece reaches back to i + 1 - t
        const int stride = shortest >= m + 1.0 ? m : 1;

        for (int j = 0; j < lines; ++j)
            if (! held[j])
                std::fill (p.gain[j] + p.lanes, p.gain[j] + p.lanes + vector, 0.0f);
        // without SHIMMER the input side runs ahead over the whole piece (its diffusers
        // beside the first damping, whose chain leaves room)
        std::fill (p.fed + (b.shimmer ? 0 : m), p.fed + p.lanes + vector, 0.0f);
        const float* const pieceL = inL != nullptr ? inL + done : nullptr;
        const float* const pieceR = inR != nullptr ? inR + done : nullptr;
        if (! b.shimmer)
        {
            r.shimmerOut = 0.0f;
            plainInput (b, pieceL, pieceR, p.input, p.shimmerOut, 0, m);
        }

        for (int from = 0; from < m; from += stride)
        {
            const int to = from + stride;
            for (int j = 0; j < lines; ++j)
                readLine (r, p, j, from, to, stride == m);
            dampLines (p, damp, b.dampGain, from, to);
            if (! b.shimmer && from == 0)
                diffusePiece (r, b, p.input, p.fed, 0, m, written);
            for (int j = 0; j < lines; ++j)
                std::fill (p.damped[j] + to, p.damped[j] + to + vector, 0.0f);
            const Destinations into (r, p, from, to);
            WrittenBits bits;
            mixLines (b, p, held, from, to, ! b.shimmer, into, bits);
            if (b.shimmer)
            {
                shimmer::shimmerPiece (r, b, pieceL, pieceR, p.outLeft, p.outRight, p.input, p.shimmerOut, from, to, shimmerWritten);
                diffusePiece (r, b, p.input, p.fed, from, to, written);
                addFeed (p, from, to, into, bits);
            }
            addOutputs (b, p, withShimmer, outL + done, outR + done, from, to);
            r.wetMono = (p.outLeft[to - 1] + p.outRight[to - 1]) * 0.5f;
            writeLines (r, p, from, to, into, bits);
            written |= bits.all();
        }
    }
    std::copy (damp, damp + lines, r.dampState);
    r.noteWritten (written, shimmerWritten, n, b.shimmer);
    // the engine's next call most likely takes as many samples again
    prefetchLines (r, b, sines, std::min (n, piece));
}
#endif
} // namespace
} // namespace vesk::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
