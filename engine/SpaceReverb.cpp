// The reverb's set-up and calls. Its eight-line network (SpaceReverbNetwork-inl.h) is
// compiled once per instruction set (Highway's foreach_target, which includes this file once
// per target); the reverb picks the best one the machine has at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/SpaceReverb.cpp"
#include <hwy/foreach_target.h>

#include "engine/SpaceReverb.h"
#include "engine/SpaceReverbNetwork-inl.h"
#include "engine/SpaceReverbShared.h"

#include "engine/Dsp.h"
#include "engine/PhaseSteps.h"

#include <hwy/highway.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

HWY_BEFORE_NAMESPACE();
namespace vesk::HWY_NAMESPACE
{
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
    heldType = -1;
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
    if (quietRun < quietLength || (currentType == shimmer && shimmerQuietRun < static_cast<int> (shimmerLine.size())))
        return false;
    // the states' bits ORed: zeros of either sign leave nothing but the sign
    std::uint32_t bits = dsp::bitsOf (wetMono) | dsp::bitsOf (shimmerLow) | dsp::bitsOf (shimmerOut);
    for (const float d : dampState)
        bits |= dsp::bitsOf (d);
    return (bits & 0x7FFFFFFFu) == 0;
}

// What the network does on silence with silent memories (networkSilent() holds), without
// the reads and writes: the size glides, the modulation and the shimmer heads move on and
// every index advances. What it would add to the output is exact zeros.
void SpaceReverb::passSilence (int n, const NetworkBlock& b) noexcept
{
    if (smoothedSize + (b.sizeTarget - smoothedSize) * b.sizeCoeff != smoothedSize) // else at rest
        for (int i = 0; i < n; ++i)
            smoothedSize += (b.sizeTarget - smoothedSize) * b.sizeCoeff;
    // Both phases stay in 0..1 and step by less than 1: taking off their whole part is
    // taking off 1 once they reach it.
    modPhase = dsp::stepPhase (modPhase, b.modStep, n);
    if (b.shimmer)
        shimmerPhase = dsp::stepPhase (shimmerPhase, 1.0 / b.shimmerWindow, n);
    // Indices step by less than their memories' lengths (the engine's sub-blocks are far
    // shorter than any memory) with a compare, a whole group side by side; else by a division.
    auto advance = [n] (int* index, const int* length, auto count) {
        constexpr int size = decltype (count)::value;
        int next[size];
        int past = 0; // set where taking off one length was not enough
        for (int k = 0; k < size; ++k)
        {
            next[k] = index[k] + n;
            next[k] -= next[k] >= length[k] ? length[k] : 0;
            past |= next[k] >= length[k] ? 1 : 0;
        }
        for (int k = 0; k < size; ++k)
            index[k] = past == 0 ? next[k] : static_cast<int> ((index[k] + static_cast<long long> (n)) % length[k]);
    };
    using One = std::integral_constant<int, 1>;
    const int preDelayLength = static_cast<int> (preDelayLine.size());
    advance (&preDelayIndex, &preDelayLength, One {});
    advance (diffuserIndex, diffuserLength, std::integral_constant<int, numDiffusers> {});
    advance (lineIndex, lineLength, std::integral_constant<int, numLines> {});
    if (b.shimmer)
    {
        const int shimmerLength = static_cast<int> (shimmerLine.size());
        advance (&shimmerIndex, &shimmerLength, One {});
    }
    // noteWritten for n silent samples: the quiet runs are at their lengths already, and the
    // states, all zeros, become +0.
    std::fill (std::begin (dampState), std::end (dampState), 0.0f);
    shimmerLow = 0.0f;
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

const SpaceReverb::NetworkBlock& SpaceReverb::networkBlockFor (const Params& params) noexcept
{
    const auto same = [] (float a, float b) { return dsp::bitsOf (a) == dsp::bitsOf (b); };
    const Params& h = heldParams;
    if (heldType != currentType || ! same (params.size, h.size) || ! same (params.decay, h.decay)
        || ! same (params.damping, h.damping) || ! same (params.preDelay, h.preDelay) || params.freeze != h.freeze
        || ! same (params.level, h.level))
    {
        heldParams = params;
        heldType = currentType;
        workOutBlock (params);
    }
    return heldBlock;
}

void SpaceReverb::workOutBlock (const Params& params) noexcept
{
    const Shape& shape = shapes[currentType];
    const double sr = sampleRate;
    NetworkBlock& b = heldBlock;
    b.freeze = params.freeze;
    b.shimmer = currentType == shimmer && ! params.freeze;
    const bool isCloud = currentType == cloud;
    b.sizeTarget = dsp::clamp (params.size, 0.0f, 1.0f);
    b.sizeCoeff = sizeCoeff;
    b.shimmerWindow = 0.045 * sr;
    b.modStep = (isCloud ? 0.17 : 0.31) / sr;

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
}

bool SpaceReverb::processNetwork (const float* inL, const float* inR, float* outL, float* outR, int n, const Params& params)
{
    const NetworkBlock& b = networkBlockFor (params);
    if (skipSilence && networkSilent() && (params.freeze || (dsp::allZero (inL, n) && dsp::allZero (inR, n))))
    {
        passSilence (n, b);
        return true;
    }
    HWY_DYNAMIC_DISPATCH (NetworkLanes) (*this, b, inL, inR, outL, outR, n);
    return false;
}
} // namespace vesk
#endif
