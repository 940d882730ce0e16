#include "engine/SpaceReverb.h"

#include "engine/Dsp.h"

#include <algorithm>
#include <cmath>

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
} // namespace

void SpaceReverb::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    preDelayLine.assign (static_cast<std::size_t> (static_cast<int> (0.26 * sampleRate) + 8), 0.0f);
    for (int k = 0; k < numDiffusers; ++k)
    {
        diffuserLength[k] = std::max (1, static_cast<int> (std::round (diffuserMs[k] * sampleRate / 1000.0)));
        diffusers[k].assign (static_cast<std::size_t> (diffuserLength[k]), 0.0f);
    }
    for (int j = 0; j < numLines; ++j)
        lines[j].assign (static_cast<std::size_t> (static_cast<int> (longestScale * lineMs[j] * sampleRate / 1000.0) + 64), 0.0f);
    shimmerLine.assign (static_cast<std::size_t> (static_cast<int> (0.1 * sampleRate) + 8), 0.0f);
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
    for (int j = 0; j < numLines; ++j)
    {
        std::fill (lines[j].begin(), lines[j].end(), 0.0f);
        lineIndex[j] = 0;
        dampState[j] = 0.0f;
    }
    modPhase = 0.0;
    springTank.reset();
    std::fill (shimmerLine.begin(), shimmerLine.end(), 0.0f);
    shimmerIndex = 0;
    shimmerPhase = 0.0;
    wetMono = shimmerLow = shimmerOut = 0.0f;
}

void SpaceReverb::process (const float* inL, const float* inR, float* outL, float* outR, int n, const Params& params)
{
    if (lines[0].empty())
        return;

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
        springTank.process (inL, inR, outL, outR, n, sp, smoothedSize);
        wetMono = 0.0f; // the spring feeds no shimmer
        return;
    }

    processNetwork (inL, inR, outL, outR, n, params);
}

void SpaceReverb::processNetwork (const float* inL, const float* inR, float* outL, float* outR, int n, const Params& params)
{
    const Shape& shape = shapes[currentType];
    const double sr = sampleRate;
    const bool freeze = params.freeze;
    const bool isShimmer = currentType == shimmer && ! freeze;
    const bool isCloud = currentType == cloud;

    const float sizeTarget = dsp::clamp (params.size, 0.0f, 1.0f);
    const float sizeCoeff = static_cast<float> (1.0 - std::exp (-2.0 * twoPi / sr));
    float decay = params.decay > shape.maxDecay ? shape.maxDecay : params.decay;
    if (! (decay >= 0.2f))
        decay = 0.2f;
    const float dampGain = freeze ? 1.0f
                                  : 1.0f - 0.85f * dsp::clamp (dsp::clamp (params.damping, 0.0f, 1.0f) * shape.damp, 0.0f, 1.0f);
    const float shimmerCoeff = static_cast<float> (1.0 - std::exp (-twoPi * 300.0 / sr));
    const int preDelayLength = static_cast<int> (preDelayLine.size());
    const int preDelay = dsp::clamp (static_cast<int> (dsp::clamp (params.preDelay, 0.0f, 250.0f) * sr / 1000.0), 0, preDelayLength - 2);
    const double shimmerWindow = 0.045 * sr;
    const double modStep = (isCloud ? 0.17 : 0.31) / sr;
    const float level = params.level;
    const float diffusion = shape.c;
    const double depth = shape.d;

    // 10^(-3 t / (sr h)) = exp(t * decayPerSample)
    const double decayPerSample = -3.0 * std::log (10.0) / (sr * decay);
    double lineMaxDelay[numLines];
    double lineSamplesPerMs[numLines];
    for (int j = 0; j < numLines; ++j)
    {
        lineMaxDelay[j] = static_cast<double> (lines[j].size()) - 4.0;
        lineSamplesPerMs[j] = lineMs[j] * sr / 1000.0;
    }
    double modWeight[numLines];
    for (int j = 0; j < numLines; ++j)
        modWeight[j] = isCloud ? (0.08 * j + 0.6) * depth : ((j == 0 || j == 5) ? depth : 0.0);

    const int shimmerLength = static_cast<int> (shimmerLine.size());

    for (int i = 0; i < n; ++i)
    {
        smoothedSize += (sizeTarget - smoothedSize) * sizeCoeff;
        const double scale = std::min (smoothedSize * shape.b + shape.a, longestScale);

        float x = freeze ? 0.0f : ((inL != nullptr ? inL[i] : 0.0f) + (inR != nullptr ? inR[i] : 0.0f)) * 0.5f;

        shimmerOut = 0.0f;
        if (isShimmer)
        {
            shimmerLine[static_cast<std::size_t> (shimmerIndex)] = wetMono;
            const double a = shimmerPhase - std::floor (shimmerPhase);
            double b = shimmerPhase + 0.5;
            b -= std::floor (b);
            double posA = shimmerIndex - ((1.0 - a) * shimmerWindow + 2.0);
            while (posA < 0.0)
                posA += shimmerLength;
            double posB = shimmerIndex - ((1.0 - b) * shimmerWindow + 2.0);
            while (posB < 0.0)
                posB += shimmerLength;
            const float q = static_cast<float> (1.0 - std::abs (2.0 * a - 1.0)) * readLinear (shimmerLine.data(), shimmerLength, posA)
                            + static_cast<float> (1.0 - std::abs (2.0 * b - 1.0)) * readLinear (shimmerLine.data(), shimmerLength, posB);
            shimmerIndex = shimmerIndex + 1 == shimmerLength ? 0 : shimmerIndex + 1;
            shimmerPhase += 1.0 / shimmerWindow;
            shimmerPhase -= std::floor (shimmerPhase);
            shimmerLow += (q - shimmerLow) * shimmerCoeff;
            shimmerOut = q - shimmerLow;
            x += dsp::saturate (2.0f * shimmerOut);
        }

        // Pre-delay.
        preDelayLine[static_cast<std::size_t> (preDelayIndex)] = x;
        int readAt = preDelayIndex - preDelay;
        if (readAt < 0)
            readAt += preDelayLength;
        float y = preDelayLine[static_cast<std::size_t> (readAt)];
        preDelayIndex = preDelayIndex + 1 == preDelayLength ? 0 : preDelayIndex + 1;

        // Input diffusion.
        for (int k = 0; k < numDiffusers; ++k)
        {
            float* const mem = diffusers[k].data();
            int& idx = diffuserIndex[k];
            const float o = mem[idx] - diffusion * y;
            mem[idx] = y + diffusion * o;
            idx = idx + 1 == diffuserLength[k] ? 0 : idx + 1;
            y = o;
        }
        const float diffused = y;

        const double s1 = std::sin (twoPi * modPhase);
        const double s2 = std::sin (1.53 * twoPi * modPhase + 1.1);
        modPhase += modStep;
        modPhase -= std::floor (modPhase);

        // Read every line before any is written.
        float v[numLines];
        for (int j = 0; j < numLines; ++j)
        {
            double t = lineSamplesPerMs[j] * scale;
            if (modWeight[j] != 0.0)
                t += modWeight[j] * (isCloud ? ((j & 1) != 0 ? s1 : s2) : (j == 0 ? s1 : s2));
            t = t < 2.0 ? 2.0 : std::min (t, lineMaxDelay[j]);
            const int length = static_cast<int> (lines[j].size());
            double pos = lineIndex[j] - t;
            if (pos < 0.0)
                pos += length;
            const float read = readLinear (lines[j].data(), length, pos);
            dampState[j] += (read - dampState[j]) * dampGain;
            const float gain = freeze ? 1.0f : static_cast<float> (std::exp (t * decayPerSample));
            v[j] = dampState[j] * gain;
        }
        const float outLeft = 0.3f * (v[0] + v[2] + v[4] + v[6]);
        const float outRight = 0.3f * (v[1] + v[3] + v[5] + v[7]);

        // Hadamard mix in natural order (three butterfly passes).
        float hm[numLines];
        for (int j = 0; j < numLines; ++j)
            hm[j] = v[j];
        for (int span = 1; span < numLines; span <<= 1)
            for (int j = 0; j < numLines; j += span << 1)
                for (int k = j; k < j + span; ++k)
                {
                    const float p = hm[k], q = hm[k + span];
                    hm[k] = p + q;
                    hm[k + span] = p - q;
                }
        const float feed = 0.35f * diffused;
        for (int j = 0; j < numLines; ++j)
        {
            const int length = static_cast<int> (lines[j].size());
            lines[j][static_cast<std::size_t> (lineIndex[j])] = hm[j] * 0.35355338f + ((j & 1) == 0 ? feed : -feed);
            lineIndex[j] = lineIndex[j] + 1 == length ? 0 : lineIndex[j] + 1;
        }

        wetMono = (outLeft + outRight) * 0.5f;
        float l = outLeft, r = outRight;
        if (currentType == shimmer)
        {
            l += 0.7f * shimmerOut;
            r += 0.7f * shimmerOut;
        }
        outL[i] += level * l;
        outR[i] += level * r;
    }
}
} // namespace vesk
