#include "engine/SpringReverb.h"

#include "engine/Dsp.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;
constexpr float svfDamping = 1.4142135f;

int nextPowerOfTwo (int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// One trapezoidal state-variable stage; returns hp through hpOut, lp through lpOut.
struct SvfCoeffs
{
    float g = 0.0f, gk = 0.0f, norm = 1.0f;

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

void SpringReverb::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    preDelayLine.assign (static_cast<std::size_t> (static_cast<int> (0.26 * sampleRate) + 8), 0.0f);

    const int lineLength = nextPowerOfTwo (static_cast<int> (0.12 * sampleRate) + 64);
    for (auto& line : lines)
    {
        line.memory.assign (static_cast<std::size_t> (lineLength), 0.0f);
        line.mask = lineLength - 1;
    }
    const int tankLength = nextPowerOfTwo (static_cast<int> (0.05 * sampleRate) + 64);
    tank.assign (static_cast<std::size_t> (tankLength), 0.0f);
    tankMask = tankLength - 1;

    const auto dispersionSize = static_cast<std::size_t> (dispersionStages * dispersionSlots * numLines);
    dispersionIn.assign (dispersionSize, 0.0f);
    dispersionOut.assign (dispersionSize, 0.0f);
    reset();
}

void SpringReverb::reset()
{
    std::fill (preDelayLine.begin(), preDelayLine.end(), 0.0f);
    preDelayIndex = 0;
    for (auto& line : lines)
    {
        std::fill (line.memory.begin(), line.memory.end(), 0.0f);
        line.writeIndex = 0;
        line.lowPass = 0.0f;
        line.wanderOffset = 0.0f;
        line.wanderStep = 0.0f;
        line.countdown = 0;
    }
    std::fill (dispersionIn.begin(), dispersionIn.end(), 0.0f);
    std::fill (dispersionOut.begin(), dispersionOut.end(), 0.0f);
    dispersionSlot = 0;
    std::fill (tank.begin(), tank.end(), 0.0f);
    tankIndex = 0;
    std::fill (std::begin (tankApIn), std::end (tankApIn), 0.0f);
    std::fill (std::begin (tankApOut), std::end (tankApOut), 0.0f);
    tankSplit = tankLowPass = 0.0f;
    for (auto& s : inputFilter)
        s = {};
    for (auto& s : outputFilter)
        s = {};
}

int SpringReverb::getStageDelay() const
{
    return dsp::clamp (static_cast<int> (std::round (sampleRate / 8800.0)), 1, dispersionSlots - 1);
}

void SpringReverb::process (const float* inL, const float* inR, float* outL, float* outR, int n,
                            const Params& params, float& smoothedSize)
{
    if (lines[0].memory.empty() || n < 1)
        return;

    const double sr = sampleRate;
    const int stageDelay = getStageDelay();
    const float decay = dsp::clamp (params.decay, 0.2f, 6.0f);
    const float sizeCoeff = static_cast<float> (1.0 - std::exp (-2.0 * twoPi / sr));
    const float sizeTarget = dsp::clamp (params.size, 0.0f, 1.0f);
    const double startScale = 0.6 + 0.8 * smoothedSize;

    const double lineCutoff = std::min (7000.0 - 4000.0 * dsp::clamp (params.damping, 0.0f, 1.0f), 0.45 * sr);
    const float lineCoeff = static_cast<float> (1.0 - std::exp (-twoPi * lineCutoff / sr));

    const SvfCoeffs inHigh (cutoffTan (90.0, sr));
    const SvfCoeffs inLow (cutoffTan (std::min (0.45 * sr, 4800.0), sr));
    const SvfCoeffs outHigh (cutoffTan (100.0, sr));
    const SvfCoeffs outLow (cutoffTan (std::min (0.45 * sr, 5000.0), sr));

    const float splitCoeff = static_cast<float> (1.0 - std::exp (-twoPi * 2000.0 / sr));
    const float tankCoeff = static_cast<float> (1.0 - std::exp (-twoPi * std::min (0.45 * sr, 7000.0) / sr));

    const int preDelayLength = static_cast<int> (preDelayLine.size());
    const int preDelay = dsp::clamp (static_cast<int> (dsp::clamp (params.preDelay, 0.0f, 250.0f) * sr / 1000.0), 0, preDelayLength - 2);

    const bool freeze = params.freeze;
    float lineGain[numLines];
    float tankGain = 1.0f;
    float avg = 10000.0f;
    if (freeze)
    {
        std::fill (std::begin (lineGain), std::end (lineGain), 1.0f);
    }
    else
    {
        const double chainDelay = 120.0 * stageDelay; // 80 stages of 1.5 N samples on average
        double sum = 0.0;
        for (int k = 0; k < numLines; ++k)
        {
            const double loopSeconds = (lineMs[k] * startScale * 0.001 * sr + chainDelay) / sr;
            lineGain[k] = static_cast<float> (std::pow (10.0, -3.0 * loopSeconds / decay));
            const double headroom = 1.0 - static_cast<double> (lineGain[k]) * lineGain[k];
            sum += headroom <= 0.0001 ? 10000.0 : 1.0 / headroom;
        }
        avg = static_cast<float> (sum / numLines);
        tankGain = static_cast<float> (std::pow (10.0, -3.0 * tankMs * startScale * 0.001 / (0.45 * decay)));
    }
    const float outGain = dsp::clamp (static_cast<float> (std::pow (3.0 / avg, 0.2)), 0.3f, 1.3f) * 0.35f * params.level;

    float tapOffset[numLines];
    for (int k = 0; k < numLines; ++k)
        tapOffset[k] = static_cast<float> (tapMs[k] * sr / 1000.0);

    const float msToSamples = static_cast<float> (0.001 * sr);
    const float wanderDepth = static_cast<float> (sr * 0.00008);
    const int lineMask = lines[0].mask;
    const float lineDelayMax = static_cast<float> (lineMask - 512);
    const float tankDelayMax = static_cast<float> (tankMask - 8);

    float* const dIn = dispersionIn.data();
    float* const dOut = dispersionOut.data();
    float* const tankMem = tank.data();

    for (int i = 0; i < n; ++i)
    {
        smoothedSize += (sizeTarget - smoothedSize) * sizeCoeff;
        const float scale = 0.6f + 0.8f * smoothedSize;

        // Pre-delay.
        preDelayLine[static_cast<std::size_t> (preDelayIndex)] =
            freeze ? 0.0f : ((inL != nullptr ? inL[i] : 0.0f) + (inR != nullptr ? inR[i] : 0.0f)) * 0.5f;
        int readAt = preDelayIndex - preDelay;
        if (readAt < 0)
            readAt += preDelayLength;
        float x = preDelayLine[static_cast<std::size_t> (readAt)];
        preDelayIndex = preDelayIndex + 1 == preDelayLength ? 0 : preDelayIndex + 1;

        // Band-limit the input.
        x = svfHighPass (x, inputFilter[0].s1, inputFilter[0].s2, inHigh);
        x = svfLowPass (x, inputFilter[1].s1, inputFilter[1].s2, inLow);
        x = svfLowPass (x, inputFilter[2].s1, inputFilter[2].s2, inLow);
        const float drive = 0.625f * std::tanh (1.6f * x);

        // Line reads with the slow wander of each spring.
        float chain[numLines];
        for (int k = 0; k < numLines; ++k)
        {
            Line& line = lines[k];
            const int c = line.countdown;
            line.countdown = c - 1;
            if (c < 2)
            {
                const float u1 = std::min (random.nextFloat(), 0.9999999f);
                line.countdown = static_cast<int> ((u1 * 0.12 + 0.05) * sr);
                const float u2 = std::min (random.nextFloat(), 0.9999999f);
                line.wanderStep = ((2.0f * u2 - 1.0f) * wanderDepth - line.wanderOffset) / static_cast<float> (line.countdown);
            }
            line.wanderOffset += line.wanderStep;

            const float delay = dsp::clamp (line.wanderOffset + lineMs[k] * scale * msToSamples - 1.0f, 1.0f, lineDelayMax);
            const float* b = line.memory.data();
            const int w = line.writeIndex;

            const int q1 = static_cast<int> (delay);
            const float f1 = delay - static_cast<float> (q1);
            const float a1 = b[(w - q1 - 1) & lineMask];
            const float tap1 = a1 + (b[(w - q1 - 2) & lineMask] - a1) * f1;

            const float delay2 = delay + tapOffset[k];
            const int q2 = static_cast<int> (delay2);
            const float f2 = delay2 - static_cast<float> (q2);
            const float a2 = b[(w - q2 - 1) & lineMask];
            const float tap2 = a2 + (b[(w - q2 - 2) & lineMask] - a2) * f2;

            chain[k] = inputWeight[k] * drive + 0.8333333f * (tap1 + 0.2f * tap2);
        }

        // Dispersion: 80 all-passes of N samples per line; the four lines side by side.
        {
            const int slot = dispersionSlot;
            const int past = (slot - stageDelay) & (dispersionSlots - 1);
            float v0 = chain[0], v1 = chain[1], v2 = chain[2], v3 = chain[3];
            for (int j = 0; j < dispersionStages; ++j)
            {
                float* const inNow = dIn + (j * dispersionSlots + slot) * numLines;
                float* const outNow = dOut + (j * dispersionSlots + slot) * numLines;
                const float* const inPast = dIn + (j * dispersionSlots + past) * numLines;
                const float* const outPast = dOut + (j * dispersionSlots + past) * numLines;
                const float y0 = -dispersionCoeff * v0 + inPast[0] + dispersionCoeff * outPast[0];
                const float y1 = -dispersionCoeff * v1 + inPast[1] + dispersionCoeff * outPast[1];
                const float y2 = -dispersionCoeff * v2 + inPast[2] + dispersionCoeff * outPast[2];
                const float y3 = -dispersionCoeff * v3 + inPast[3] + dispersionCoeff * outPast[3];
                inNow[0] = v0;
                inNow[1] = v1;
                inNow[2] = v2;
                inNow[3] = v3;
                outNow[0] = y0;
                outNow[1] = y1;
                outNow[2] = y2;
                outNow[3] = y3;
                v0 = y0;
                v1 = y1;
                v2 = y2;
                v3 = y3;
            }
            chain[0] = v0;
            chain[1] = v1;
            chain[2] = v2;
            chain[3] = v3;
        }

        // Line writes through the loop low-pass and the saturator.
        for (int k = 0; k < numLines; ++k)
        {
            Line& line = lines[k];
            line.lowPass += (chain[k] - line.lowPass) * lineCoeff;
            const float v = dsp::clamp ((freeze ? chain[k] : line.lowPass) * lineGain[k] * 0.5f, -3.0f, 3.0f);
            line.memory[static_cast<std::size_t> (line.writeIndex)] = 2.0f * dsp::saturate (v);
            line.writeIndex = (line.writeIndex + 1) & lineMask;
        }

        // Outer loop.
        float tankOut;
        {
            tankSplit += (drive - tankSplit) * splitCoeff;
            const float d = dsp::clamp (tankMs * scale * msToSamples - 1.0f, 1.0f, tankDelayMax);
            const int q = static_cast<int> (d);
            const float f = d - static_cast<float> (q);
            const float a = tankMem[(tankIndex - q - 1) & tankMask];
            float r = a + (tankMem[(tankIndex - q - 2) & tankMask] - a) * f + (drive - tankSplit);
            for (int j = 0; j < tankAllpasses; ++j)
            {
                const float y = tankAllpassCoeff * r + tankApIn[j] - tankAllpassCoeff * tankApOut[j];
                tankApIn[j] = r;
                tankApOut[j] = y;
                r = y;
            }
            tankOut = r;
            tankLowPass += (tankOut - tankLowPass) * tankCoeff;
            const float v = dsp::clamp ((freeze ? tankOut : tankLowPass) * tankGain * 0.5f, -3.0f, 3.0f);
            tankMem[tankIndex] = 2.0f * dsp::saturate (v);
            tankIndex = (tankIndex + 1) & tankMask;
        }

        // Output taps, band-limited per channel.
        float oL = chain[0] + 0.6f * chain[2] - 0.45f * chain[3] + 0.35f * tankOut;
        float oR = chain[1] - 0.6f * chain[2] + 0.45f * chain[3] - 0.35f * tankOut;
        oL = svfHighPass (oL, outputFilter[0].s1, outputFilter[0].s2, outHigh);
        oL = svfLowPass (oL, outputFilter[1].s1, outputFilter[1].s2, outLow);
        oL = svfLowPass (oL, outputFilter[2].s1, outputFilter[2].s2, outLow);
        oR = svfHighPass (oR, outputFilter[3].s1, outputFilter[3].s2, outHigh);
        oR = svfLowPass (oR, outputFilter[4].s1, outputFilter[4].s2, outLow);
        oR = svfLowPass (oR, outputFilter[5].s1, outputFilter[5].s2, outLow);
        outL[i] += oL * outGain;
        outR[i] += oR * outGain;

        dispersionSlot = (dispersionSlot + 1) & (dispersionSlots - 1);
    }
}
} // namespace vesk
