// The four spring lines are compiled once per instruction set (Highway's foreach_target);
// the spring picks the best one the machine has at run time. Each lane does the float
// operations of the plain form in the same order, so every target gives the same bits.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/SpringReverb.cpp"
#include <hwy/foreach_target.h>

#include "engine/Lanes-inl.h"
#include "engine/SpringReverb.h"

#include "engine/Dsp.h"

#include <hwy/highway.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#ifndef VESK_ENGINE_SPRING_REVERB_SHARED
#define VESK_ENGINE_SPRING_REVERB_SHARED
namespace vesk
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;
constexpr float svfDamping = 1.4142135f;
constexpr int laneCount = SpringReverb::numLines;
constexpr int slotMask = SpringReverb::dispersionSlots - 1;
constexpr int rowSize = SpringReverb::dispersionSlots * laneCount;
// Samples that run through the dispersion together when the delays allow it.
constexpr int group = 8;

int nextPowerOfTwo (int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// The drive curve's tanh (tanhPlain and tanhLanes below). Below 0.55 its odd series (the
// first left-out term stays under 3e-9); above, 1 - 2 / (e^2a + 1) with e^z = 2^n e^r,
// |r| <= ln 2 / 2, r's series to the 7th power. Past 9 tanh is 1 in floats. Coefficients
// lowest power first: tanh's series after the leading a (in a^2), then e^r's.
constexpr float tanhSeries[] = { -0.3333333333333333f,   0.13333333333333333f,  -0.05396825396825397f,
                                 0.021869488536155203f,  -0.008863235529902197f, 0.003592128036572481f,
                                 -0.0014558343870513183f, 0.000590027440945586f };
constexpr float expSeries[] = { 1.0f, 1.0f, 0.5f, 1.0f / 6.0f, 1.0f / 24.0f, 1.0f / 120.0f, 1.0f / 720.0f, 1.0f / 5040.0f };
// ln 2 in two parts so n ln 2 comes off z without rounding.
constexpr float ln2High = 0.693145751953125f, ln2Low = 1.4286068203094172e-06f;
constexpr float log2e = 1.4426950408889634f;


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

alignas (16) constexpr float lineMs[SpringReverb::numLines] = { 29.3f, 36.7f, 44.9f, 40.3f };
constexpr float tapMs[SpringReverb::numLines] = { 1.7f, 2.15f, 2.6f, 3.05f };
alignas (16) constexpr float inputWeight[SpringReverb::numLines] = { 1.0f, -0.9f, 0.8f, -0.7f };
constexpr float tankMs = 10.841f;
constexpr float dispersionCoeff = 0.6f;
constexpr float tankAllpassCoeff = 0.55f;
// The output taps of the lines and the tank: left in lane 0, right in lane 1.
// left = L0 + 0.6 L2 - 0.45 L3 + 0.35 V, right = L1 - 0.6 L2 + 0.45 L3 - 0.35 V.
alignas (16) constexpr float mixL2[4] = { 0.6f, -0.6f, 0.0f, 0.0f };
alignas (16) constexpr float mixL3[4] = { -0.45f, 0.45f, 0.0f, 0.0f };
alignas (16) constexpr float mixTank[4] = { 0.35f, -0.35f, 0.0f, 0.0f };
} // namespace

// Everything that holds still for a block.
struct SpringReverb::Block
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
    bool grouped = false; // samples may take each step eight (or four) at a time
};

namespace
{
using State = SpringReverb::State;
using Block = SpringReverb::Block;

// A sample runs in three steps: its input side (pre-delay, input filters, line reads),
// the outer loop and the dispersion, then its output side (line writes, output filters).
// Where the delays allow, eight (or four) samples take each step together.

// Counts down each spring's wander and draws a new target where one runs out: a glide to
// a new random target every 50..170 ms.
inline void drawWander (State& s, const Block& b)
{
    for (int k = 0; k < SpringReverb::numLines; ++k)
    {
        const int c = s.countdown[k];
        s.countdown[k] = c - 1;
        if (c < 2)
        {
            const float u1 = std::min (s.random.nextFloat(), 0.9999999f);
            s.countdown[k] = static_cast<int> ((u1 * 0.12 + 0.05) * b.sr);
            const float u2 = std::min (s.random.nextFloat(), 0.9999999f);
            s.wanderStep[k] = ((2.0f * u2 - 1.0f) * b.wanderDepth - s.wanderOffset[k]) / static_cast<float> (s.countdown[k]);
        }
    }
}

// Leaves 1.6 x the band-limited input in driveIn, for the drive curve.
template <int count>
inline void filterInputs (State& s, int i, const float* inL, const float* inR, const Block& b, float& smoothedSize,
                          float* driveIn, float* scale)
{
    // Local copies keep the recurrences in registers.
    float size = smoothedSize;
    int index = s.preDelayIndex;
    SpringReverb::SvfState f0 = s.inputFilter[0], f1 = s.inputFilter[1], f2 = s.inputFilter[2];
    float* const line = s.preDelayLine.data();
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
    s.writtenBits |= bits;
    s.preDelayIndex = index;
    s.inputFilter[0] = f0;
    s.inputFilter[1] = f1;
    s.inputFilter[2] = f2;
}

// The two taps of each line: ahead is the samples between this one and the next line
// write (a group reads before it writes).
inline void readTaps (const State& s, int ahead, const float* d1, const float* d2, float* tap1, float* tap2)
{
    const int w = s.lineIndex + ahead;
    for (int k = 0; k < SpringReverb::numLines; ++k)
    {
        const float* mem = s.lineMemory.data() + k * s.lineLength;
        const int q1 = static_cast<int> (d1[k]);
        const float f1 = d1[k] - static_cast<float> (q1);
        const float a1 = mem[(w - q1 - 1) & s.lineMask];
        tap1[k] = a1 + (mem[(w - q1 - 2) & s.lineMask] - a1) * f1;
        const int q2 = static_cast<int> (d2[k]);
        const float f2 = d2[k] - static_cast<float> (q2);
        const float a2 = mem[(w - q2 - 1) & s.lineMask];
        tap2[k] = a2 + (mem[(w - q2 - 2) & s.lineMask] - a2) * f2;
    }
}

// The outer loop for count consecutive samples. The reads of all of them come before the
// writes, which holds while the loop delay exceeds count samples; the all-passes then run
// stage by stage across the samples, so the samples overlap in the pipeline.
template <int count>
inline void runTank (State& s, const float* drive, const float* scale, const Block& b, float* tankOut)
{
    float* const mem = s.tank.data();
    float split = s.tankSplit, lowPass = s.tankLowPass;
    int index = s.tankIndex;
    float r[count];
    for (int t = 0; t < count; ++t)
    {
        split += (drive[t] - split) * b.splitCoeff;
        const float d = dsp::clamp (tankMs * scale[t] * b.msToSamples - 1.0f, 1.0f, b.tankDelayMax);
        const int q = static_cast<int> (d);
        const float f = d - static_cast<float> (q);
        const int w = index + t;
        const float a = mem[(w - q - 1) & s.tankMask];
        r[t] = a + (mem[(w - q - 2) & s.tankMask] - a) * f + (drive[t] - split);
    }
    for (int j = 0; j < SpringReverb::tankAllpasses; ++j)
    {
        float prevIn = s.tankApIn[j], prevOut = s.tankApOut[j];
        for (int t = 0; t < count; ++t)
        {
            // The past terms first: one multiply and one add wait on the previous stage.
            const float y = tankAllpassCoeff * r[t] + (prevIn - tankAllpassCoeff * prevOut);
            prevIn = r[t];
            prevOut = y;
            r[t] = y;
        }
        s.tankApIn[j] = prevIn;
        s.tankApOut[j] = prevOut;
    }
    for (int t = 0; t < count; ++t)
    {
        tankOut[t] = r[t];
        lowPass += (r[t] - lowPass) * b.tankCoeff;
        const float v = dsp::clamp ((b.freeze ? r[t] : lowPass) * b.tankGain * 0.5f, -3.0f, 3.0f);
        mem[index] = 2.0f * dsp::saturate (v);
        s.writtenBits |= dsp::bitsOf (mem[index]);
        index = (index + 1) & s.tankMask;
    }
    s.tankSplit = split;
    s.tankLowPass = lowPass;
    s.tankIndex = index;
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
// No four-lane vectors on this target: the lines one after another, a sample at a time.

inline float tanhPlain (float x) noexcept
{
    const float a = dsp::clamp (std::fabs (x), 0.0f, 9.0f);
    const float a2 = a * a;
    const float small = a + a * (a2 * dsp::kernel::horner (a2, tanhSeries));
    const float z = a + a;
    const float n = std::nearbyint (z * log2e);
    const float r = (z - n * ln2High) - n * ln2Low;
    const float e = dsp::kernel::horner (r, expSeries);
    const float large = 1.0f - 2.0f / (e * std::ldexp (1.0f, static_cast<int> (n)) + 1.0f);
    return std::copysign (a < 0.55f ? small : large, x);
}

void driveCurve (const float* in, float* out) noexcept
{
    for (int k = 0; k < laneCount; ++k)
        out[k] = tanhPlain (in[k]);
}

void runSpring (State& s, const Block& b, const float* inL, const float* inR, float* outL, float* outR, int n,
                float& smoothedSize) noexcept
{
    constexpr int lines = SpringReverb::numLines;
    float* const ring = s.dispersion.data();
    for (int i = 0; i < n; ++i)
    {
        float drive, scale;
        filterInputs<1> (s, i, inL, inR, b, smoothedSize, &drive, &scale);
        drive = 0.625f * tanhPlain (drive);

        drawWander (s, b);
        float d1[lines], d2[lines], tap1[lines], tap2[lines], c[lines];
        for (int k = 0; k < lines; ++k)
        {
            s.wanderOffset[k] = s.wanderOffset[k] + s.wanderStep[k];
            d1[k] = dsp::clamp (s.wanderOffset[k] + lineMs[k] * scale * b.msToSamples - 1.0f, 1.0f, b.lineDelayMax);
            d2[k] = d1[k] + b.tapOffset[k];
        }
        readTaps (s, 0, d1, d2, tap1, tap2);
        for (int k = 0; k < lines; ++k)
            c[k] = inputWeight[k] * drive + 0.8333333f * (tap1[k] + 0.2f * tap2[k]);

        float tankOut;
        runTank<1> (s, &drive, &scale, b, &tankOut);

        // The dispersion: y = x' - 0.6 (x - y'), x' and y' N samples ago.
        const int now = s.dispersionSlot * laneCount, past = ((s.dispersionSlot - b.stageDelay) & slotMask) * laneCount;
        for (int k = 0; k < lines; ++k)
        {
            float v = c[k];
            ring[now + k] = v;
            for (int j = 0; j < SpringReverb::dispersionStages; ++j)
            {
                const float* const in = ring + j * rowSize;
                float* const out = ring + (j + 1) * rowSize;
                v = in[past + k] - dispersionCoeff * (v - out[past + k]);
                out[now + k] = v;
            }
            c[k] = v;
        }
        s.dispersionSlot = (s.dispersionSlot + 1) & slotMask;

        float x[laneCount];
        for (int k = 0; k < lines; ++k)
        {
            float& lowPass = s.lineLowPass[k];
            lowPass = lowPass + (c[k] - lowPass) * b.lineCoeff;
            const float v = dsp::clamp ((b.freeze ? c[k] : lowPass) * b.lineGain[k] * 0.5f, -3.0f, 3.0f);
            const float written = 2.0f * dsp::saturate (v);
            s.lineMemory[static_cast<std::size_t> (k * s.lineLength + s.lineIndex)] = written;
            s.writtenBits |= dsp::bitsOf (written);
            x[k] = c[k] + c[2] * mixL2[k] + c[3] * mixL3[k] + tankOut * mixTank[k];
        }
        s.lineIndex = (s.lineIndex + 1) & s.lineMask;

        // All four lanes of the output filters run, as they do in vectors.
        for (int k = 0; k < laneCount; ++k)
        {
            x[k] = svfHighPass (x[k], s.outputFilter[0][0][k], s.outputFilter[0][1][k], b.outHigh);
            x[k] = svfLowPass (x[k], s.outputFilter[1][0][k], s.outputFilter[1][1][k], b.outLow);
            x[k] = svfLowPass (x[k], s.outputFilter[2][0][k], s.outputFilter[2][1][k], b.outLow);
        }
        outL[i] += x[0] * b.outGain;
        outR[i] += x[1] * b.outGain;
    }
}
#else
using namespace vesk::lanes::HWY_NAMESPACE;

// tanhPlain's steps on four lanes.
inline VF tanhLanes (VF x) noexcept
{
    const VF a = clamp (hn::Abs (x), 0.0f, 9.0f);
    const VF a2 = a * a;
    const VF small = a + a * (a2 * horner (a2, tanhSeries));

    const VF z = a + a;
    // Round to nearest whole number (|x| < 2^22).
    const VF y = z * all (log2e);
    const VF magic = hn::Or (all (12582912.0f), hn::And (all (-0.0f), y));
    const VF n = (y + magic) - magic;
    const VF r = (z - n * all (ln2High)) - n * all (ln2Low);
    const VF e = horner (r, expSeries);
    // 2^n for whole n held as floats
    const VF scale = hn::BitCast (DF(), hn::ShiftLeft<23> (hn::ConvertTo (DI(), n) + hn::Set (DI(), 127)));
    const VF large = all (1.0f) - all (2.0f) / (e * scale + all (1.0f));

    return hn::CopySignToAbs (select (a < all (0.55f), small, large), x);
}

void driveCurve (const float* in, float* out) noexcept { store (tanhLanes (load (in)), out); }

inline void readLines (State& s, int ahead, float drive, float scale, const Block& b, float* chain)
{
    drawWander (s, b);
    const VF offset = load (s.wanderOffset) + load (s.wanderStep);
    store (offset, s.wanderOffset);

    const VF delay1 = clamp (offset + load (lineMs) * all (scale) * all (b.msToSamples) - all (1.0f), all (1.0f),
                             all (b.lineDelayMax));
    const VF delay2 = delay1 + load (b.tapOffset);
    alignas (16) float d1[laneCount], d2[laneCount], tap1[laneCount], tap2[laneCount];
    store (delay1, d1);
    store (delay2, d2);
    readTaps (s, ahead, d1, d2, tap1, tap2);
    store (load (inputWeight) * all (drive) + all (0.8333333f) * (load (tap1) + all (0.2f) * load (tap2)), chain);
}

// One all-pass stage of N samples on the four lines: y = -0.6 v + x' + 0.6 y', with x' and y'
// its input and output N samples ago, in the one-multiply form x' - 0.6 (v - y').
inline VF allpassStage (VF v, const float* in, const float* out, VF gain)
{
    return load (in) - gain * (v - load (out));
}

// The 80 all-passes for count consecutive samples, the four lines of each in one vector.
// Up to four samples (a wave) are independent of each other while N >= 4 and go through the
// stages side by side, which hides the latency of a stage. A second wave runs one stage
// behind the first: its samples need the first wave's outputs at the same stage, which that
// lag provides. N at most 24 keeps every slot read clear of the slots written.
template <int count>
inline void disperse (State& s, float* chains, int stageDelay)
{
    static_assert (count == 1 || count == 4 || count == 8, "one, one or two waves");
    constexpr int wave = count < 4 ? count : 4;
    float* const ring = s.dispersion.data();
    const VF gain = all (dispersionCoeff);
    int now[count], past[count];
    VF v[count];
    for (int t = 0; t < count; ++t)
    {
        const int slot = (s.dispersionSlot + t) & slotMask;
        now[t] = slot * laneCount;
        past[t] = ((slot - stageDelay) & slotMask) * laneCount;
        v[t] = load (chains + t * laneCount);
        store (v[t], ring + now[t]);
    }
    auto runWave = [&] (int first, int stage) {
        const float* const in = ring + stage * rowSize;
        float* const out = ring + (stage + 1) * rowSize;
        for (int t = first; t < first + wave; ++t)
        {
            v[t] = allpassStage (v[t], in + past[t], out + past[t], gain);
            store (v[t], out + now[t]);
        }
    };
    if (count == 8)
    {
        runWave (0, 0);
        for (int j = 1; j < SpringReverb::dispersionStages; ++j)
        {
            runWave (0, j);
            runWave (wave, j - 1);
        }
        runWave (wave, SpringReverb::dispersionStages - 1);
    }
    else
    {
        for (int j = 0; j < SpringReverb::dispersionStages; ++j)
            runWave (0, j);
    }
    for (int t = 0; t < count; ++t)
        store (v[t], chains + t * laneCount);
    s.dispersionSlot = (s.dispersionSlot + count) & slotMask;
}

template <int count>
inline void writeSamples (State& s, int i, const float* chains, const float* tankOut, const Block& b, float* outL,
                          float* outR)
{
    // The filter states stay in registers across the samples.
    VF lowPass = load (s.lineLowPass);
    VF s1[3], s2[3];
    for (int stage = 0; stage < 3; ++stage)
    {
        s1[stage] = load (s.outputFilter[stage][0]);
        s2[stage] = load (s.outputFilter[stage][1]);
    }
    const VF lineCoeff = all (b.lineCoeff), lineGain = load (b.lineGain);
    const VF toL2 = load (mixL2), toL3 = load (mixL3), toTank = load (mixTank);
    VU bits = hn::Zero (DU());

    for (int t = 0; t < count; ++t)
    {
        // Line writes through the loop low-pass and the saturator.
        const VF c = load (chains + t * laneCount);
        lowPass = lowPass + (c - lowPass) * lineCoeff;
        const VF v = clamp ((b.freeze ? c : lowPass) * lineGain * all (0.5f), all (-3.0f), all (3.0f));
        const VF written = all (2.0f) * saturate (v);
        alignas (16) float w[laneCount];
        store (written, w);
        for (int k = 0; k < SpringReverb::numLines; ++k)
            s.lineMemory[static_cast<std::size_t> (k * s.lineLength + s.lineIndex)] = w[k];
        bits = hn::Or (bits, hn::BitCast (DU(), written));
        s.lineIndex = (s.lineIndex + 1) & s.lineMask;

        // Output taps, band-limited per channel: left and right run side by side in lanes 0 and 1.
        VF x = c + hn::Broadcast<2> (c) * toL2 + hn::Broadcast<3> (c) * toL3 + all (tankOut[t]) * toTank;
        for (int stage = 0; stage < 3; ++stage)
        {
            const SvfCoeffs& k = stage == 0 ? b.outHigh : b.outLow;
            const VF g = all (k.g);
            const VF hp = (x - all (k.gk) * s1[stage] - s2[stage]) * all (k.norm);
            const VF bp = g * hp + s1[stage];
            const VF lp = g * bp + s2[stage];
            s1[stage] = bp + g * hp;
            s2[stage] = lp + g * bp;
            x = stage == 0 ? hp : lp;
        }
        outL[i + t] += hn::GetLane (x) * b.outGain;
        outR[i + t] += hn::ExtractLane (x, 1) * b.outGain;
    }

    store (lowPass, s.lineLowPass);
    for (int stage = 0; stage < 3; ++stage)
    {
        store (s1[stage], s.outputFilter[stage][0]);
        store (s2[stage], s.outputFilter[stage][1]);
    }
    alignas (16) std::uint32_t lanesWritten[laneCount];
    hn::StoreU (bits, DU(), lanesWritten);
    s.writtenBits |= lanesWritten[0] | lanesWritten[1] | lanesWritten[2] | lanesWritten[3];
}

void runSpring (State& s, const Block& b, const float* inL, const float* inR, float* outL, float* outR, int n,
                float& smoothedSize) noexcept
{
    int i = 0;
    auto run = [&] (auto samples) {
        constexpr int count = decltype (samples)::value;
        // Padded to whole vectors for the drive curve.
        constexpr int padded = (count + laneCount - 1) / laneCount * laneCount;
        alignas (16) float chains[count * laneCount], drive[padded] = {}, scale[count], tankOut[count];
        filterInputs<count> (s, i, inL, inR, b, smoothedSize, drive, scale);
        for (int t = 0; t < padded; t += laneCount)
            store (all (0.625f) * tanhLanes (load (drive + t)), drive + t);
        for (int t = 0; t < count; ++t)
            readLines (s, t, drive[t], scale[t], b, chains + t * laneCount);
        runTank<count> (s, drive, scale, b, tankOut);
        disperse<count> (s, chains, b.stageDelay);
        writeSamples<count> (s, i, chains, tankOut, b, outL, outR);
        i += count;
    };
    if (b.grouped)
    {
        while (i + group <= n)
            run (std::integral_constant<int, group>());
        if (i + 4 <= n)
            run (std::integral_constant<int, 4>());
    }
    while (i < n)
        run (std::integral_constant<int, 1>());
}
#endif
} // namespace

// Highway's export macros want plain functions per target.
void SpringLanes (SpringReverb::State& s, const SpringReverb::Block& b, const float* inL, const float* inR, float* outL,
                  float* outR, int n, float& smoothedSize)
{
    runSpring (s, b, inL, inR, outL, outR, n, smoothedSize);
}

void SpringDrive (const float* in, float* out) { driveCurve (in, out); }
} // namespace vesk::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vesk
{
HWY_EXPORT (SpringLanes);
HWY_EXPORT (SpringDrive);

void SpringReverb::driveCurve (const float* in, float* out) noexcept { HWY_DYNAMIC_DISPATCH (SpringDrive) (in, out); }

void SpringReverb::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    s.preDelayLine.assign (static_cast<std::size_t> (static_cast<int> (0.26 * sampleRate) + 8), 0.0f);

    s.lineLength = nextPowerOfTwo (static_cast<int> (0.12 * sampleRate) + 64);
    s.lineMask = s.lineLength - 1;
    s.lineMemory.assign (static_cast<std::size_t> (numLines * s.lineLength), 0.0f);
    const int tankLength = nextPowerOfTwo (static_cast<int> (0.05 * sampleRate) + 64);
    s.tank.assign (static_cast<std::size_t> (tankLength), 0.0f);
    s.tankMask = tankLength - 1;

    s.dispersion.assign (static_cast<std::size_t> ((dispersionStages + 1) * rowSize), 0.0f);
    quietLength = std::max ({ static_cast<int> (s.preDelayLine.size()), s.lineLength, tankLength });

    const double sr = sampleRate;
    kept = KeptSetUp {};
    kept.stageDelay = getStageDelay();
    kept.sizeCoeff = static_cast<float> (1.0 - std::exp (-2.0 * twoPi / sr));
    kept.inHighTan = cutoffTan (90.0, sr);
    kept.inLowTan = cutoffTan (std::min (0.45 * sr, 4800.0), sr);
    kept.outHighTan = cutoffTan (100.0, sr);
    kept.outLowTan = cutoffTan (std::min (0.45 * sr, 5000.0), sr);
    kept.splitCoeff = static_cast<float> (1.0 - std::exp (-twoPi * 2000.0 / sr));
    kept.tankCoeff = static_cast<float> (1.0 - std::exp (-twoPi * std::min (0.45 * sr, 7000.0) / sr));
    reset();
}

void SpringReverb::reset()
{
    std::fill (s.preDelayLine.begin(), s.preDelayLine.end(), 0.0f);
    s.preDelayIndex = 0;
    std::fill (s.lineMemory.begin(), s.lineMemory.end(), 0.0f);
    s.lineIndex = 0;
    std::fill (std::begin (s.lineLowPass), std::end (s.lineLowPass), 0.0f);
    std::fill (std::begin (s.wanderOffset), std::end (s.wanderOffset), 0.0f);
    std::fill (std::begin (s.wanderStep), std::end (s.wanderStep), 0.0f);
    std::fill (std::begin (s.countdown), std::end (s.countdown), 0);
    std::fill (s.dispersion.begin(), s.dispersion.end(), 0.0f);
    s.dispersionSlot = 0;
    std::fill (s.tank.begin(), s.tank.end(), 0.0f);
    s.tankIndex = 0;
    std::fill (std::begin (s.tankApIn), std::end (s.tankApIn), 0.0f);
    std::fill (std::begin (s.tankApOut), std::end (s.tankApOut), 0.0f);
    s.tankSplit = s.tankLowPass = 0.0f;
    for (auto& f : s.inputFilter)
        f = {};
    for (auto& stage : s.outputFilter)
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
    eachState (s, [&zero] (const float& x) { zero = zero && x == 0.0f; });
    return zero && (dispersionZero || dsp::allZero (s.dispersion.data(), static_cast<int> (s.dispersion.size())));
}

void SpringReverb::noteWritten (int n)
{
    eachState (s, [] (float& x) { x = dsp::flushTiny (x); });
    quietRun = (s.writtenBits & 0x7FFFFFFFu) == 0 ? std::min (quietRun + n, quietLength) : 0;
    s.writtenBits = 0;
    dispersionZero = false;
}

// What process does on silence with silent memories, without the reads and writes: the
// size glides, the springs wander and every index moves on.
void SpringReverb::passSilence (int n, const Block& b, float& smoothedSize)
{
    dispersionZero = true;
    if (smoothedSize + (b.sizeTarget - smoothedSize) * b.sizeCoeff != smoothedSize)
        for (int i = 0; i < n; ++i)
            smoothedSize += (b.sizeTarget - smoothedSize) * b.sizeCoeff;
    // A wander target is drawn every 50..170 ms: most sub-blocks draw none, and then the
    // offsets step in registers.
    bool draws = false;
    for (int k = 0; k < numLines; ++k)
        draws = draws || s.countdown[k] <= n;
    if (draws)
    {
        for (int i = 0; i < n; ++i)
        {
            drawWander (s, b);
            for (int k = 0; k < numLines; ++k)
                s.wanderOffset[k] += s.wanderStep[k];
        }
    }
    else
    {
        float offset[numLines], step[numLines];
        std::copy (std::begin (s.wanderOffset), std::end (s.wanderOffset), offset);
        std::copy (std::begin (s.wanderStep), std::end (s.wanderStep), step);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < numLines; ++k)
                offset[k] += step[k];
        std::copy (offset, offset + numLines, s.wanderOffset);
        for (auto& c : s.countdown)
            c -= n;
    }
    // a step shorter than the pre-delay (any sub-block) with a compare, else by a division
    int next = s.preDelayIndex + n;
    next -= next >= b.preDelayLength ? b.preDelayLength : 0;
    s.preDelayIndex = next < b.preDelayLength ? next : static_cast<int> ((s.preDelayIndex + static_cast<long long> (n)) % b.preDelayLength);
    s.lineIndex = (s.lineIndex + n) & s.lineMask;
    s.tankIndex = (s.tankIndex + n) & s.tankMask;
    s.dispersionSlot = (s.dispersionSlot + n) & slotMask;
}

int SpringReverb::getStageDelay() const
{
    const int n = static_cast<int> (std::round (sampleRate / 8800.0));
    return std::min (std::max (n, 1), dispersionSlots - 1);
}

void SpringReverb::setUpGains (Block& b, float decay, float smoothedSize, float level)
{
    auto& k = kept;
    if (! k.gainsKnown || dsp::bitsOf (decay) != k.decayBits || dsp::bitsOf (smoothedSize) != k.sizeBits
        || dsp::bitsOf (level) != k.levelBits || b.freeze != k.freeze)
    {
        const double sr = sampleRate;
        const double startScale = 0.6 + 0.8 * smoothedSize;
        float avg = 10000.0f;
        k.tankGain = 1.0f;
        if (b.freeze)
        {
            std::fill (std::begin (k.lineGain), std::end (k.lineGain), 1.0f);
        }
        else
        {
            const double chainDelay = 120.0 * b.stageDelay; // 80 stages of 1.5 N samples on average
            double sum = 0.0;
            for (int j = 0; j < numLines; ++j)
            {
                const double loopSeconds = (lineMs[j] * startScale * 0.001 * sr + chainDelay) / sr;
                k.lineGain[j] = static_cast<float> (std::pow (10.0, -3.0 * loopSeconds / decay));
                const double headroom = 1.0 - static_cast<double> (k.lineGain[j]) * k.lineGain[j];
                sum += headroom <= 0.0001 ? 10000.0 : 1.0 / headroom;
            }
            avg = static_cast<float> (sum / numLines);
            k.tankGain = static_cast<float> (std::pow (10.0, -3.0 * tankMs * startScale * 0.001 / (0.45 * decay)));
        }
        k.outGain = dsp::clamp (static_cast<float> (std::pow (3.0 / avg, 0.2)), 0.3f, 1.3f) * 0.35f * level;
        k.decayBits = dsp::bitsOf (decay);
        k.sizeBits = dsp::bitsOf (smoothedSize);
        k.levelBits = dsp::bitsOf (level);
        k.freeze = b.freeze;
        k.gainsKnown = true;
    }
    std::copy (std::begin (k.lineGain), std::end (k.lineGain), std::begin (b.lineGain));
    b.tankGain = k.tankGain;
    b.outGain = k.outGain;
}

bool SpringReverb::process (const float* inL, const float* inR, float* outL, float* outR, int n,
                            const Params& params, float& smoothedSize)
{
    if (s.lineMemory.empty() || n < 1)
        return false;

    Block b;
    const double sr = sampleRate;
    b.sr = sr;
    b.stageDelay = kept.stageDelay;
    const float decay = dsp::clamp (params.decay, 0.2f, 6.0f);
    b.sizeCoeff = kept.sizeCoeff;
    b.sizeTarget = dsp::clamp (params.size, 0.0f, 1.0f);

    if (! kept.dampingKnown || dsp::bitsOf (params.damping) != kept.dampingBits)
    {
        const double lineCutoff = std::min (7000.0 - 4000.0 * dsp::clamp (params.damping, 0.0f, 1.0f), 0.45 * sr);
        kept.lineCoeff = static_cast<float> (1.0 - std::exp (-twoPi * lineCutoff / sr));
        kept.dampingBits = dsp::bitsOf (params.damping);
        kept.dampingKnown = true;
    }
    b.lineCoeff = kept.lineCoeff;

    b.inHigh = SvfCoeffs (kept.inHighTan);
    b.inLow = SvfCoeffs (kept.inLowTan);
    b.outHigh = SvfCoeffs (kept.outHighTan);
    b.outLow = SvfCoeffs (kept.outLowTan);

    b.splitCoeff = kept.splitCoeff;
    b.tankCoeff = kept.tankCoeff;

    b.preDelayLength = static_cast<int> (s.preDelayLine.size());
    const int preDelaySamples = static_cast<int> (dsp::clamp (params.preDelay, 0.0f, 250.0f) * sr / 1000.0);
    b.preDelay = std::min (std::max (preDelaySamples, 0), b.preDelayLength - 2);

    b.freeze = params.freeze;
    setUpGains (b, decay, smoothedSize, params.level);

    for (int k = 0; k < numLines; ++k)
        b.tapOffset[k] = static_cast<float> (tapMs[k] * sr / 1000.0);

    b.msToSamples = static_cast<float> (0.001 * sr);
    b.wanderDepth = static_cast<float> (sr * 0.00008);
    b.lineDelayMax = static_cast<float> (s.lineMask - 512);
    b.tankDelayMax = static_cast<float> (s.tankMask - 8);

    // Samples can go in groups when no read of a group needs a write of the same group:
    // the shortest line and tank delays of the block (the size only glides between its
    // start and its target) must exceed the group, and the stage delay must suit the
    // dispersion's waves. At 44.1 kHz and up the delays are hundreds of samples; very low
    // rates take the one-by-one path.
    const double slowestScale = 0.6 + 0.8 * std::min (static_cast<double> (smoothedSize), static_cast<double> (b.sizeTarget));
    const double shortestLine = lineMs[0] * slowestScale * 0.001 * sr - 2.0 * b.wanderDepth - 2.0;
    const double shortestTank = tankMs * slowestScale * 0.001 * sr - 2.0;
    b.grouped = b.stageDelay >= 4 && b.stageDelay <= dispersionSlots - group && shortestLine > group + 1
                && shortestTank > group + 1;

    if (skipSilence && quiet() && (b.freeze || (dsp::allZero (inL, n) && dsp::allZero (inR, n))))
    {
        passSilence (n, b, smoothedSize);
        return true;
    }

    HWY_DYNAMIC_DISPATCH (SpringLanes) (s, b, inL, inR, outL, outR, n, smoothedSize);
    noteWritten (n);
    return false;
}
} // namespace vesk
#endif
