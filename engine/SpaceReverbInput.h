// The network's input side: SHIMMER's pitch shift, the pre-delay and the diffusers sample
// by sample for the lines one after another; the plain input over a piece for the lines side
// by side (whose SHIMMER, pre-delay and diffusers are in SpaceReverbShimmer-inl.h and
// SpaceReverbNetwork-inl.h).
// Plain code, the same on every instruction set: SpaceReverb.cpp includes it once, outside
// its per-target passes, and nothing else does (hence the unnamed namespace).
#pragma once

#include "engine/Dsp.h"
#include "engine/SpaceReverb.h"
#include "engine/SpaceReverbShared.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vesk
{
namespace
{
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

} // namespace
} // namespace vesk
