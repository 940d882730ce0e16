// The voice's oversampled output against a plain per-sample voice written here, step by
// step from the voice's description: one voice alone, and four side by side on every
// instruction set this machine runs. The reference shares only the fast exp2, tan and
// sine kernels (checked against the library in DspApproxTest) and the float operation
// order of what accumulates (phases, envelopes, glide), because an ulp there would grow
// into a phase drift; everything else is the plain formula.

#include "engine/Dsp.h"
#include "engine/VoiceQuad.h"
#include "model/PelquenParams.h"
#include "model/PelquenPattern.h"
#include "support/EngineRig.h"

#include <gtest/gtest.h>
#include <hwy/highway.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace vesk;
using namespace vesk::pelquen;

namespace
{
constexpr double outRate = 48000.0;
// Rate that every per-sample coefficient below is computed for: four times 48000 Hz, so 192000 Hz.
// One block of 64 samples here therefore covers the same 1/3 ms as 16 output samples.
constexpr double F = 4.0 * outRate;
constexpr int blockOs = 64;     // one 16-sample sub-block at the oversampled rate
constexpr int numBlocks = 420;  // 0.14 s
// At 1/3 ms per block the gate falls at 0.1 s, which leaves 0.04 s of release or open VCA to
// compare. Half this number is also where the first track gets its second note.
constexpr int gateOffBlock = 300;
// |voice - reference| <= relTolerance * the reference's peak over the whole render.
constexpr float relTolerance = 1.0e-5f;

using Values = Voice::Values;

// Xorshift generator whose low 24 bits, exact in a float, map to the closed range -1 to 1: 0 gives
// -1 and 0xFFFFFF gives 16777215 / 8388607.5 - 1 = 1. A state of zero would stay zero for good, so
// seeds must be non-zero. One voice uses a single stream for everything random, so an added,
// dropped or reordered draw changes all values after it.
float randomBipolar (std::uint32_t& x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return (float) (x & 0xFFFFFFu) / 8388607.5f - 1.0f;
}

float sat (float y)
{
    y = std::clamp (y, -3.0f, 3.0f);
    return y * (y * y + 27.0f) / (9.0f * y * y + 27.0f);
}

// Two-sample correction for a step at phase 0, for t in [0, 1) and a step dt per sample. It runs
// from -1 just after the wrap to 0 one sample later, and from 0 up to 1 over the last sample
// before the wrap. Added to a rising edge from -1 to 1 it makes both sides meet at 0. dt must be
// above 0 and below 0.5, or the two zones overlap.
double blep (double t, double dt)
{
    if (t < dt)
    {
        const double y = t / dt;
        return 2.0 * y - y * y - 1.0;
    }
    if (t > 1.0 - dt)
    {
        const double y = (t - 1.0) / dt;
        return y * y + 2.0 * y + 1.0;
    }
    return 0.0;
}

// Rounds down rather than towards zero, so a negative phase wraps correctly: -0.25 becomes 0.75.
// The falling pulse edge needs this, as t - pw is negative for part of each cycle.
double frac (double x) { return x - std::floor (x); }

int choice (float v, int lo, int hi) { return std::clamp (dsp::roundHalfEven (v), lo, hi); }

// A voice as the description has it, no locks.
struct Reference
{
    // The members below persist between sub-blocks. A stage of 0 is idle, 1 attack, 2 decay, 3
    // sustain and 4 release. Pitch is in semitones, and pitch and phases are doubles because they
    // accumulate over the whole render.
    bool gate = false;
    float targetNote = 36, glide = 0, velocity = 0.8f, accent = 0;
    double pitch = 36, osc1Phase = 0, osc2Phase = 0, subPhase = 0, lfoPhase[2] {};
    int filterStage = 0, ampStage = 0;
    float filterLevel = 0, ampLevel = 0, ladder[4] {}, svf[2] {}, weightLow = 0, thumpEnv = 0, gateSmooth = 0,
          noise = 0, drift[3] {}, driftTarget[3] {}, lfoHold[2] {}, lfoValue[2] {}, noteRandom[2] {}, smoothed[8] {};
    int driftCounter = 0;
    std::uint32_t seed;
    bool snap = true;

    explicit Reference (std::uint32_t s) : seed (s) {}

    // Starts a note without resetting everything: oscillator phases, filter states and the amp
    // level carry on from the previous note, while the filter envelope restarts from zero.
    void trigger (const Values& v, int track, int note, float vel, bool acc)
    {
        targetNote = (float) note;
        glide = v[(size_t) paramIndex (track, kGlide)];
        // Without glide the pitch jumps. Otherwise it keeps its old value and render() moves it
        // towards targetNote sample by sample.
        if (glide < 0.001f)
            pitch = targetNote;
        filterStage = 1;
        filterLevel = 0;
        ampStage = 1;
        thumpEnv = 1;
        // These two draws come from the same stream as the noise. The first scales this note's
        // envelope times, the second offsets its cutoff.
        noteRandom[0] = randomBipolar (seed);
        noteRandom[1] = randomBipolar (seed);
        gate = true;
        snap = true;
        // An accent lifts any lower velocity to full, so the accented rows, triggered at 0.8, play
        // at 1.
        velocity = std::clamp ((acc && vel < 1.0f) ? 1.0f : vel, 0.0f, 1.0f);
        accent = acc ? 1.0f : 0.0f;
    }

    void gateOff()
    {
        gate = false;
        // An idle envelope must stay idle, so only a running one moves to release.
        if (filterStage != 0)
            filterStage = 4;
        if (ampStage != 0)
            ampStage = 4;
    }

    // One sub-block of n oversampled samples.
    void render (const Values& v, int track, double clockBeats, double tempo, float* out, int n)
    {
        auto P = [&] (int e) { return v[(size_t) paramIndex (track, e)]; };
        const float piOverF = dsp::pi / (float) F; // per sub-block, as every constant here

        // the per-sub-block preparation
        const double gc = glide < 0.001f ? 1.0 : 1.0 - std::exp (-1.0 / (glide * F / 3.0));
        // The test sees the count before the increment, so new targets are drawn on the 25th call
        // and every 25 calls after that, about 8.3 ms apart. Until the first draw the targets, and
        // so the drift, are zero.
        if (driftCounter++ > 23)
        {
            driftCounter = 0;
            for (auto& t : driftTarget)
                t = randomBipolar (seed);
        }
        for (int i = 0; i < 3; ++i)
            drift[i] += (driftTarget[i] - drift[i]) * 0.04f;
        // Per-note spread of the envelope times, 0.86 to 1.14 at full drift. The amp attack below
        // is deliberately computed without it.
        const float s = 1.0f + P (kDrift) * 0.14f * noteRandom[0];
        auto envC = [&] (float ms, bool attack) {
            // The attack aims at 1.6, so it crosses 1 after ln(1.6 / 0.6) = 0.98 time constants;
            // dividing by 0.98 makes the set time the real rise time from zero. Decay and release
            // get six time constants within the set time, leaving about 0.25 % of the distance.
            // The floor of 0.05 ms keeps the exponent finite.
            const double tau = std::max (ms, 0.05f) / 1000.0 / (attack ? 0.98 : 6.0);
            return (float) (1.0 - std::exp (-1.0 / (tau * F)));
        };
        const float fA = envC (P (kFAttack) * s, true), fD = envC (P (kFDecay) * s, false), fR = envC (P (kFRelease) * s, false);
        const float aA = envC (P (kAAttack), true), aD = envC (P (kADecay) * s, false), aR = envC (P (kARelease) * s, false);

        bool synced[2];
        double start[2], inc[2];
        int wave[2], dest[2];
        for (int k = 0; k < 2; ++k)
        {
            // A positive C is the length of one LFO cycle in beats and locks the phase to the
            // clock. Otherwise the LFO runs free at its rate in Hz.
            const double C = getLfoSyncBeats (choice (P (k == 0 ? kLfo1Sync : kLfo2Sync), 0, 11), 4);
            wave[k] = choice (P (k == 0 ? kLfo1Wave : kLfo2Wave), 0, 5);
            dest[k] = dsp::roundHalfEven (P (k == 0 ? kLfo1Dest : kLfo2Dest));
            synced[k] = C > 0.0;
            start[k] = synced[k] ? clockBeats / C : 0.0;
            inc[k] = synced[k] ? (tempo / 60.0 / F) / C : P (k == 0 ? kLfo1Rate : kLfo2Rate) / F;
        }
        // Key tracking in octaves relative to note 60: at full tracking, note 45 lowers the cutoff
        // by 1.25 octaves.
        const float K = P (kKey) * (targetNote - 60.0f) / 12.0f;
        const float cutoffBase = std::log2 (std::max (P (kCutoff), 20.0f));
        const int f2Type = dsp::roundHalfEven (P (kF2Type));
        float f2 = P (kF2Freq);
        if (f2Type == 0)
        {
            f2 = std::clamp (f2, 20.0f, 18000.0f);
            if (f2 > 220.0f)
            {
                const double H = 0.7 * std::exp2 ((double) cutoffBase + K);
                // Above 220 Hz the high-pass setting is rescaled to follow the main cutoff.
                // 4.4044995 is ln(18000 / 220), so the exponent runs from 0 at 220 Hz to 1 at
                // 18000 Hz, where the result is 0.7 times the key-tracked cutoff. With a cutoff of
                // 1500 Hz and K = 0 the top setting gives 1050 Hz. If H falls below 220 Hz the
                // result stays at 220.
                f2 = (float) (220.0 * std::pow (std::max (H / 220.0, 1.0), std::log (f2 / 220.0) / 4.4044995));
            }
        }
        f2 = std::max (f2, 20.0f);
        // Envelope depth in octaves. For an amount of 0.7 at velocity 0.8 without accent this is
        // 5.6 * 0.92 = 5.15 octaves.
        const float E = P (kEnvAmount) * 8.0f * (0.6f + 0.4f * velocity) * (1.0f + 0.35f * accent);
        const float thumpDepth = (10.0f + 6.0f * accent) * P (kThump);
        const float thumpDecay = (float) std::exp (-1.0 / (0.007 * F));
        const float weightC = (float) (1.0 - std::exp (-2.0 * dsp::piD * 110.0 / F));
        const float gateC = (float) (1.0 - std::exp (-1.0 / (0.0015 * F)));
        const float smoothC = (float) (1.0 - std::exp (-1.0 / (0.004 * F)));
        // At this rate 0.3 * F is 57600 Hz, so the 20000 Hz limit applies, and it is also tighter
        // than maxF2 at 46080 Hz.
        const float M = (float) std::min (0.3 * F, 20000.0);
        const float maxF2 = (float) (0.24 * F);
        // Damping of the second filter: 2 with no resonance, 0.1 at full, so it never reaches zero
        // and the filter cannot oscillate by itself.
        const float k2 = 2.0f - 1.9f * P (kF2Res);
        // Both frequencies are smoothed as log2 of Hz, which makes a change move evenly in
        // octaves. The per-sample code reads these by index, so the order here is fixed.
        const float target[8] = { cutoffBase, P (kResonance), P (kDrive), std::log2 (f2), P (kWeight),
                                  P (kLfo1Depth), P (kLfo2Depth), P (kResBass) };
        // The first sub-block after a trigger takes the settings at once. Smoothing from the
        // initial zeros would start a fresh voice with its cutoff at 2^0 = 1 Hz.
        if (snap)
        {
            std::copy (target, target + 8, smoothed);
            snap = false;
        }
        const int wave1 = choice (P (kOsc1Wave), 0, 2), wave2 = choice (P (kOsc2Wave), 0, 3);
        const bool syncOn = P (kSync) >= 0.5f;
        const int vca = choice (P (kVca), 0, 2);

        for (int i = 0; i < n; ++i)
        {
            // 1. smoothing
            for (int j = 0; j < 8; ++j)
            {
                smoothed[j] += (target[j] - smoothed[j]) * smoothC;
                // A one-pole only approaches its target, so it is set to it once close enough.
                // Entries 0 and 3 are log2 frequencies with larger magnitudes and get the wider
                // threshold.
                if (std::abs (target[j] - smoothed[j]) < ((j == 0 || j == 3) ? 0.0001f : 0.00001f))
                    smoothed[j] = target[j];
            }
            // 2. LFOs
            float lfo[2];
            for (int k = 0; k < 2; ++k)
            {
                double ph;
                if (synced[k])
                {
                    // The synced phase is recomputed from the clock and not wrapped; its whole
                    // part numbers the cycle, and a change of that number triggers the new hold
                    // value. A phase starting at 0 draws nothing until its first full cycle.
                    ph = start[k] + i * inc[k];
                    if (std::floor (ph) != std::floor (lfoPhase[k]))
                        lfoHold[k] = randomBipolar (seed);
                }
                else
                {
                    ph = lfoPhase[k] + inc[k];
                    if (ph >= 1.0)
                    {
                        ph -= std::floor (ph);
                        // The draw happens for every wave shape, not just sample and hold, because
                        // it advances the stream that the noise reads next.
                        lfoHold[k] = randomBipolar (seed);
                    }
                }
                lfoPhase[k] = ph;
                const float x = (float) frac (ph);
                switch (wave[k])
                {
                    case 0: lfo[k] = dsp::sinQuarterTurns (4.0f * x); break;
                    case 1: lfo[k] = x < 0.25f ? 4.0f * x : (x < 0.75f ? 2.0f - 4.0f * x : 4.0f * x - 4.0f); break;
                    case 2: lfo[k] = x < 0.5f ? 1.0f : -1.0f; break;
                    case 3: lfo[k] = 1.0f - 2.0f * x; break;
                    case 4: lfo[k] = 2.0f * x - 1.0f; break;
                    default: lfo[k] = lfoHold[k]; break;
                }
            }
            // 3. depths
            float d[2] = { smoothed[5], smoothed[6] };
            // Destination 10 makes one LFO scale the depth of the other. It uses the values of the
            // previous sample, so both can modulate each other without the result depending on
            // which comes first.
            if (dest[1] == 10)
                d[0] = std::clamp (smoothed[5] + smoothed[6] * lfoValue[1], -1.0f, 1.0f);
            if (dest[0] == 10)
                d[1] = std::clamp (smoothed[6] + smoothed[5] * lfoValue[0], -1.0f, 1.0f);
            lfoValue[0] = lfo[0];
            lfoValue[1] = lfo[1];
            // 4. destinations
            float mPitch = 0, mOsc2 = 0, mPw = 0, mCut = 0, mRes = 0, mDrive = 0, mF2 = 0, mAmp = 1, mNoise = 0;
            for (int k = 0; k < 2; ++k)
            {
                const float vd = lfo[k] * d[k];
                switch (dest[k])
                {
                    case 0: mPitch += 12.0f * vd; break;
                    case 1: mOsc2 += 12.0f * vd; break;
                    case 2: mPw += 0.45f * vd; break;
                    case 3: mCut += 5.0f * vd; break;
                    case 4: mRes += vd; break;
                    case 5: mDrive += vd; break;
                    case 6: mF2 += 5.0f * vd; break;
                    // Tremolo only lowers the level, between 1 and 1 - |d|, and a negative depth
                    // flips its phase. At d = -0.6 an LFO of -1 leaves 1 and an LFO of 1 gives 1 -
                    // 0.3 * 2 = 0.4. Multiplying lets two LFOs combine.
                    case 7: mAmp *= std::max (0.0f, 1.0f - 0.5f * std::abs (d[k]) * (1.0f - lfo[k] * (d[k] >= 0 ? 1.0f : -1.0f))); break;
                    // Shifted so the added noise level runs from 0 to |d| and never below zero.
                    case 9: mNoise += 0.5f * vd + 0.5f * std::abs (d[k]); break;
                    default: break;
                }
            }
            // 5.-7. glide, THUMP, notes
            pitch += (targetNote - pitch) * gc;
            thumpEnv *= thumpDecay;
            // Squaring the envelope makes the pitch bend fall twice as fast, with a time constant
            // of 3.5 ms against 7 ms for the level boost in the VCA, which uses thumpEnv directly.
            const float bend = thumpDepth * thumpEnv * thumpEnv;
            const float drift0 = 0.12f * P (kDrift) * drift[0];
            // Semitones relative to note 69, which is 440 Hz. The order of the float additions
            // matters here, since the phases integrate any rounding difference.
            const float base = (float) pitch + mPitch + bend + drift0 - 69.0f;
            const float tune1 = P (kOsc1Tune) + P (kOsc1Fine) / 100.0f, tune2 = P (kOsc2Tune) + P (kOsc2Fine) / 100.0f;
            const float incScale = (float) (440.0 / F);
            // Cycles per sample. The upper limit keeps the two blep zones apart, and the lower one
            // keeps the divisions by dt finite.
            const double inc1 = std::clamp ((double) (dsp::fastExp2 ((base + tune1) * (1.0f / 12.0f)) * incScale), 1e-7, 0.45);
            const double inc2 = std::clamp ((double) (dsp::fastExp2 ((base + tune2 + mOsc2 + 0.1f * P (kDrift) * drift[1]) * (1.0f / 12.0f)) * incScale), 1e-7, 0.45);
            // 8. phases
            osc1Phase += inc1;
            if (osc1Phase >= 1.0)
            {
                osc1Phase -= 1.0;
                // Hard sync places the restart between samples. If inc1 is 0.1 and the wrapped
                // phase is 0.04, the wrap was 0.4 samples ago, so with inc2 = 0.15 the second
                // oscillator stands at 0.06.
                osc2Phase = syncOn ? (osc1Phase / std::max (inc1, 1e-9)) * inc2 : osc2Phase + inc2;
            }
            else
                osc2Phase += inc2;
            if (osc2Phase >= 1.0)
                osc2Phase = frac (osc2Phase);
            // Half the increment puts the sub one octave below oscillator 1.
            subPhase += inc1 / 2;
            if (subPhase >= 1.0)
                subPhase -= 1.0;
            // 9.-13. oscillators
            auto osc = [] (int w, double t, double dt, float width) -> float {
                if (w == 2)
                    return (float) (4.0 * std::abs (t - 0.5) - 1.0);
                if (w == 1)
                {
                    const double pw = width;
                    // The last term removes the mean of the pulse. At a width of 0.3 the levels
                    // become 1.4 and -0.6, and 0.3 * 1.4 - 0.7 * 0.6 = 0. The triangle above needs
                    // no blep, as it has no jump.
                    return (float) ((t < pw ? 1.0 : -1.0) + blep (t, dt) - blep (frac (t - pw), dt) - (2.0 * pw - 1.0));
                }
                return (float) ((2.0 * t - 1.0) - blep (t, dt));
            };
            float out1 = osc (wave1, osc1Phase, inc1, std::clamp (P (kOsc1Pw) + mPw, 0.03f, 0.97f));
            // Drawn on each sample even when no noise is heard: the ladder input uses r too, and
            // skipping it would shift the random stream.
            const float r = randomBipolar (seed);
            noise += (r - noise) * 0.45f;
            float out2 = wave2 == 3 ? 1.6f * noise : osc (wave2, osc2Phase, inc2, std::clamp (P (kOsc2Pw) + mPw, 0.03f, 0.97f));
            const double dtSub = inc1 / 2;
            const float sub = (float) ((subPhase < 0.5 ? 1.0 : -1.0) + blep (subPhase, dtSub) - blep (frac (subPhase - 0.5), dtSub));
            // 14. folds, never on NOISE
            const float fold1 = P (kFold1), fold2 = P (kFold2);
            // The gain into the sine rises with the amount while the blend goes from dry to
            // folded, fully folded from 0.25 on. An amount of 0.6 drives the sine with a gain of
            // 4.
            if (fold1 > 0.0005f)
                out1 += (dsp::sinQuarterTurns (out1 * (1.0f + 5.0f * fold1)) - out1) * std::min (4.0f * fold1, 1.0f);
            if (fold2 > 0.0005f && wave2 != 3)
                out2 += (dsp::sinQuarterTurns (out2 * (1.0f + 5.0f * fold2)) - out2) * std::min (4.0f * fold2, 1.0f);
            // 15. envelopes
            auto env = [] (int& stage, float& l, float att, float dec, float rel, float S) {
                switch (stage)
                {
                    // Aiming beyond 1 makes the attack end at a definite moment instead of
                    // creeping up to full level. Sustain keeps stepping towards S, so a changed
                    // setting is still followed.
                    case 1: l += (1.6f - l) * att; if (l >= 1.0f) { l = 1.0f; stage = 2; } break;
                    case 2: l += (S - l) * dec; if (std::abs (l - S) < 0.0001f) stage = 3; break;
                    case 3: l += (S - l) * dec; break;
                    case 4: l += (0.0f - l) * rel; if (l < 0.00001f) { l = 0.0f; stage = 0; } break;
                    default: l = 0.0f; break;
                }
            };
            env (filterStage, filterLevel, fA, fD, fR, P (kFSustain));
            env (ampStage, ampLevel, aA, aD, aR, P (kASustain));
            // 16.-17. mix, gate smoothing
            const float mix = out1 * P (kOsc1Level) + out2 * P (kOsc2Level) + sub * P (kSub)
                              + std::clamp (P (kNoise) + mNoise, 0.0f, 1.0f) * noise * 1.4f;
            gateSmooth += ((gate ? 1.0f : 0.0f) - gateSmooth) * gateC;
            // 18. cutoff
            const float cutoffDrift = K + P (kDrift) * (0.18f * drift[2] + 0.12f * noteRandom[1]);
            // All terms are octaves and add up before the exponential. Oscillator 2 enters after
            // its fold and swings the cutoff by up to 4 octaves per unit of signal.
            const float oct = smoothed[0] + cutoffDrift + E * filterLevel + mCut + 4.0f * P (kFilterFm) * out2;
            const float fc = std::clamp (dsp::fastExp2 (oct), 20.0f, M);
            // 19. ladder
            const float g = dsp::fastTan (piOverF * fc);
            const float G = g / (1.0f + g);
            // The clamp allows a feedback of up to 4.32, just past the 4 at which a linear
            // four-pole ladder starts to oscillate; the saturators then bound the level.
            const float k = 4.0f * std::clamp (1.05f * (smoothed[1] + mRes), 0.0f, 1.08f);
            const float D = mDrive != 0.0f ? std::clamp (smoothed[2] + mDrive, 0.0f, 1.0f) : smoothed[2];
            // The trace of noise gives a self-oscillating ladder something to start from when the
            // mix is silent.
            const float x = mix * (1.0f + 6.0f * D * D) * 0.6f * (1.0f + 0.25f * accent) + r * 0.0001f;
            float* st = ladder;
            const float S = (G * G * G * st[0] + G * G * st[1] + G * st[2] + st[3]) / (1.0f + g);
            // S is what the four states alone contribute to the output, so u solves the feedback
            // loop without a one-sample delay. The solution is that of the linear ladder;
            // saturation is applied afterwards, once per stage and without iterating.
            const float u = (x * (1.0f + 0.9f * k * smoothed[7]) - k * S) / (1.0f + k * G * G * G * G);
            float y[4], delta[4];
            delta[0] = (sat (u) - st[0]) * G;
            y[0] = st[0] + delta[0];
            for (int s2 = 1; s2 < 4; ++s2)
            {
                // Dividing by the same 1.05 keeps the small-signal gain at 1 while the stage
                // saturates slightly earlier.
                delta[s2] = (sat (1.05f * y[s2 - 1]) / 1.05f - st[s2]) * G;
                y[s2] = st[s2] + delta[s2];
            }
            for (int s2 = 0; s2 < 4; ++s2)
                st[s2] = y[s2] + delta[s2];
            // 20. second filter
            const float f2Hz = std::min (std::clamp (dsp::fastExp2 (smoothed[3] + mF2), 20.0f, M), maxF2);
            const float g2 = dsp::fastTan (piOverF * f2Hz);
            // Makes up for bass lost to resonance and for the level gained from drive. smoothed[7]
            // shifts the resonance part from here to the ladder input, where it is also saturated.
            // Both follow the settings, not the LFOs, so modulated drive still changes loudness.
            const float x2 = y[3] * ((1.0f + 0.9f * smoothed[1] * (1.0f - smoothed[7]))
                                     / (0.55f + 0.45f * std::sqrt (1.0f + 6.0f * smoothed[2] * smoothed[2])));
            const float b = (svf[0] + g2 * (x2 - svf[1])) / (1.0f + g2 * (g2 + k2));
            const float l = svf[1] + g2 * b;
            svf[0] = 2.0f * b - svf[0];
            svf[1] = 2.0f * l - svf[1];
            // High-pass is what remains of the input after band and low. Scaling the band by k2
            // holds its peak at unity for any resonance.
            float z = f2Type == 0 ? x2 - k2 * b - l : (f2Type == 1 ? k2 * b : l);
            // 21. WEIGHT
            const float W = smoothed[4];
            // Runs even with W at zero, so the low band is already settled when WEIGHT is turned
            // up.
            weightLow += (z - weightLow) * weightC;
            if (W > 0.0f)
                z = sat (std::clamp ((1.0f + 0.7f * W) * (z + 1.7f * W * weightLow), -3.0f, 3.0f)) / (1.0f + 0.35f * W);
            // 22.-23. VCA
            const float a = vca == 0 ? ampLevel : (vca == 1 ? gateSmooth : 1.0f);
            float o = z * (1.0f + 0.9f * P (kThump) * thumpEnv) * mAmp * a * (0.35f + 0.65f * velocity);
            if (! std::isfinite (o))
            {
                std::fill (ladder, ladder + 4, 0.0f);
                svf[0] = svf[1] = 0.0f;
                o = 0.0f;
            }
            out[i] = o;
        }
    }
};

// One parameter set for both tests. A lane marked idle is never triggered and is expected to stay
// silent beside the three that sound.
struct Row
{
    std::string name;
    std::vector<std::pair<int, float>> settings; // track entries, on every track
    bool accent;
    bool lastLaneIdle;
    struct TrackSetting
    {
        int track, entry;
        float value;
    };
    std::vector<TrackSetting> perTrack {};       // then these, track by track
};

// Found by GoogleTest through the namespace of Row, so failures print the name instead of raw
// bytes.
void PrintTo (const Row& row, std::ostream* os) { *os << row.name; }

std::vector<Row> rows()
{
    return {
        { "sawAndPulseWithSyncAndFolds",
          { { kOsc1Wave, 0 }, { kFold1, 0.6f }, { kOsc2Wave, 1 }, { kOsc2Pw, 0.3f }, { kOsc2Tune, 7 }, { kSync, 1 },
            { kFold2, 0.4f }, { kSub, 0.7f }, { kLfo1Dest, 2 }, { kLfo1Depth, 0.5f }, { kLfo1Rate, 7 }, { kCutoff, 3000 } },
          false, false },
        { "ladderSaturatingAtTheResonanceClamp",
          { { kOsc1Level, 1 }, { kOsc2Level, 1 }, { kResonance, 1 }, { kLfo2Dest, 4 }, { kLfo2Depth, 1 }, { kLfo2Wave, 2 },
            { kLfo2Rate, 3 }, { kDrive, 1 }, { kResBass, 1 }, { kCutoff, 600 } },
          true, false },
        { "filterFmEnvelopeAndKeyTracking",
          { { kFilterFm, 0.8f }, { kOsc2Wave, 2 }, { kEnvAmount, 0.7f }, { kKey, 1 }, { kCutoff, 400 }, { kResonance, 0.6f },
            { kFDecay, 40 }, { kFSustain, 0.2f }, { kDrive, 0.4f }, { kResBass, 0.3f } },
          false, true },
        { "highPassWeightAndThump",
          { { kF2Type, 0 }, { kF2Freq, 18000 }, { kF2Res, 0.7f }, { kWeight, 0.9f }, { kThump, 1 }, { kCutoff, 1500 },
            { kResonance, 0.4f }, { kLfo1Dest, 7 }, { kLfo1Depth, -0.6f }, { kLfo1Wave, 1 }, { kLfo1Rate, 9 } },
          true, false },
        { "noiseOscillatorNeverFoldedAndMovingBandPass",
          { { kOsc2Wave, 3 }, { kFold2, 1 }, { kOsc2Level, 0.8f }, { kNoise, 0.5f }, { kF2Type, 1 }, { kF2Freq, 900 },
            { kF2Res, 0.8f }, { kLfo2Dest, 6 }, { kLfo2Depth, 0.4f }, { kLfo2Rate, 6 }, { kLfo1Dest, 10 },
            { kLfo1Wave, 5 }, { kLfo1Rate, 40 }, { kLfo1Depth, 0.7f } },
          false, false },
        { "driftGlideSyncedPitchLfoGateVca",
          { { kDrift, 1 }, { kGlide, 0.05f }, { kLfo1Sync, 7 }, { kLfo1Dest, 0 }, { kLfo1Depth, 0.1f }, { kLfo1Wave, 0 },
            { kVca, 1 }, { kLfo2Dest, 9 }, { kLfo2Depth, 0.5f }, { kLfo2Wave, 4 }, { kLfo2Rate, 11 }, { kResonance, 0.8f },
            { kLfo2Sync, 0 } },
          false, false },
        // Four lanes that differ: synced and free LFOs side by side, every oscillator shape,
        // sub and noise, the VCA modes, a filter that moves and ones that hold still.
        { "lanesThatDiffer",
          { { kLfo1Depth, 0.4f }, { kLfo2Depth, 0.3f }, { kSub, 0.5f }, { kResonance, 0.7f } },
          false, false,
          { { 0, kLfo1Sync, 5 }, { 0, kLfo1Dest, 3 }, { 0, kOsc1Wave, 1 }, { 0, kLfo2Wave, 5 }, { 0, kLfo2Rate, 30 },
            { 0, kLfo2Dest, 2 },
            { 1, kLfo1Sync, 0 }, { 1, kLfo1Wave, 5 }, { 1, kLfo1Rate, 25 }, { 1, kLfo1Dest, 0 }, { 1, kOsc1Wave, 2 },
            { 1, kLfo2Sync, 3 }, { 1, kLfo2Dest, 7 }, { 1, kVca, 1 },
            { 2, kLfo1Sync, 2 }, { 2, kLfo1Wave, 3 }, { 2, kLfo1Dest, 6 }, { 2, kOsc2Wave, 3 }, { 2, kNoise, 0.4f },
            { 2, kF2Type, 1 }, { 2, kFold1, 0.5f },
            { 3, kLfo1Sync, 0 }, { 3, kLfo1Rate, 13 }, { 3, kLfo1Wave, 4 }, { 3, kLfo1Dest, 5 }, { 3, kOsc2Wave, 1 },
            { 3, kSync, 1 }, { 3, kVca, 2 }, { 3, kWeight, 0.6f }, { 3, kF2Type, 0 } } },
    };
}

constexpr std::uint32_t seeds[4] = { 0x9e3779cau, 0x3c6ef383u, 0xdaa66d3cu, 0x78dde6f5u };
constexpr int notes[4] = { 33, 40, 45, 52 };

// Later writes win: defaults first, then the settings shared by all tracks, then perTrack, which
// may override either.
Values valuesOf (const Row& row)
{
    auto v = vesk::test::defaultValues();
    for (int t = 0; t < 4; ++t)
        for (const auto& [entry, value] : row.settings)
            v[(size_t) paramIndex (t, entry)] = value;
    for (const auto& [track, entry, value] : row.perTrack)
        v[(size_t) paramIndex (track, entry)] = value;
    return v;
}

// Drives reference voices and voices under test through the same notes; `renderVoices`
// renders one sub-block of the voices under test into out[track][0..blockOs).
void compare (const Row& row, Voice (&voices)[4], const std::function<void (const Values&, Voice::Clock, float (*)[blockOs])>& renderVoices)
{
    constexpr int numTracks = 4;
    const auto values = valuesOf (row);
    std::vector<Reference> refs;
    for (int t = 0; t < 4; ++t)
        refs.emplace_back (seeds[t]);
    auto played = [&] (int t) { return ! (row.lastLaneIdle && t == 3); };
    for (int t = 0; t < numTracks; ++t)
    {
        // Fresh voices for each call, with the seed of the matching reference, so both random
        // streams start level and no state is left over from a previous instruction set.
        voices[t] = Voice (seeds[t]);
        voices[t].prepare (F);
        if (played (t))
        {
            voices[t].trigger (values, t, notes[t], 0.8f, row.accent, false);
            refs[(size_t) t].trigger (values, t, notes[t], 0.8f, row.accent);
        }
    }
    Voice::Clock clock { 124.0, 0.0, 4 };
    std::vector<float> got[4], want[4];
    for (int b = 0; b < numBlocks; ++b)
    {
        if (b == gateOffBlock)
            for (int t = 0; t < numTracks; ++t)
            {
                voices[t].gateOff();
                refs[(size_t) t].gateOff();
            }
        // The retrigger comes at 0.05 s, while the first note is still held, and is unaccented
        // even in accented rows, so velocity and accent also change in mid-sound.
        if (b == gateOffBlock / 2 && played (0))
        {
            // a second note on track I: the glide and the envelope restart
            voices[0].trigger (values, 0, notes[0] + 5, 0.6f, false, false);
            refs[0].trigger (values, 0, notes[0] + 5, 0.6f, false);
        }
        // A voice that is not rendered leaves its lane at zero, and that silence is compared with
        // the reference as well.
        float out[4][blockOs] {};
        renderVoices (values, clock, out);
        for (int t = 0; t < numTracks; ++t)
        {
            float ref[blockOs] {};
            if (played (t))
                refs[(size_t) t].render (values, t, clock.position, clock.tempo, ref, blockOs);
            got[t].insert (got[t].end(), out[t], out[t] + blockOs);
            want[t].insert (want[t].end(), ref, ref + blockOs);
        }
        // Advanced only after both sides have rendered from the same position. 16 output samples
        // last as long as the 64 oversampled ones, about 0.00069 beats at 124 BPM.
        clock.position += 16 * clock.tempo / 60.0 / outRate;
    }
    for (int t = 0; t < numTracks; ++t)
    {
        SCOPED_TRACE ("track " + std::to_string (t));
        float peak = 0.0f;
        for (const float w : want[t])
            peak = std::max (peak, std::abs (w));
        if (played (t))
        {
            // Two silent voices would agree perfectly, so a played track must prove that it made
            // sound.
            EXPECT_GT (peak, 1.0e-2f) << "never sounded";
        }
        double worst = 0.0;
        for (size_t i = 0; i < got[t].size(); ++i)
        {
            // The floor of 1e-3 under the peak gives an idle lane a tolerance of 1e-8 rather than
            // zero and keeps the division below finite. A failure here returns from compare()
            // only; the caller has to check for it.
            ASSERT_NEAR (got[t][i], want[t][i], relTolerance * std::max (peak, 1.0e-3f)) << "sample " << i;
            worst = std::max (worst, (double) std::abs (got[t][i] - want[t][i]) / std::max (peak, 1.0e-3f));
        }
        // the margin left under the tolerance, for whoever changes the voice next
        ::testing::Test::RecordProperty ("worstRelativeError" + std::to_string (t), std::to_string (worst));
        std::printf ("[ worst    ] track %d: %.3g of the peak\n", t, worst);
    }
}

class VoiceReference : public ::testing::TestWithParam<Row>
{
};
} // namespace

TEST_P (VoiceReference, EachVoiceAloneFollowsTheReference)
{
    Voice voices[4];
    compare (GetParam(), voices, [&] (const Values& v, Voice::Clock clock, float (*out)[blockOs]) {
        // Lives only as long as this lambda call, so the setting covers the voices and not the
        // reference, which renders afterwards.
        dsp::ScopedFlushDenormals noDenormals;
        for (int t = 0; t < 4; ++t)
            if (voices[t].wantsRender (v, t))
                voices[t].render (v, t, clock, out[t], blockOs);
    });
}

TEST_P (VoiceReference, FourVoicesSideBySideFollowTheReferenceOnEveryInstructionSet)
{
    for (const std::int64_t target : hwy::SupportedAndGeneratedTargets())
    {
        // Limits Highway's dispatch to one target. The name check below proves that the switch
        // took effect; without it the loop could test the same code several times.
        hwy::SetSupportedTargetsForTest (target);
        SCOPED_TRACE (VoiceQuad::targetName());
        ASSERT_STREQ (VoiceQuad::targetName(), hwy::TargetName (target));
        Voice voices[4];
        VoiceQuad quad;
        compare (GetParam(), voices, [&] (const Values& v, Voice::Clock clock, float (*out)[blockOs]) {
            dsp::ScopedFlushDenormals noDenormals;
            bool rendering[4];
            Voice::Block blocks[4];
            for (int t = 0; t < 4; ++t)
            {
                rendering[t] = voices[t].wantsRender (v, t);
                // Only lanes that want to render are prepared. The others keep an empty block, and
                // the rendering flags tell the quad which ones to use.
                if (rendering[t])
                    blocks[t] = voices[t].prepareBlock (v, t, clock);
            }
            Voice* const lanes[4] { &voices[0], &voices[1], &voices[2], &voices[3] };
            quad.render (lanes, blocks, rendering, blockOs);
            for (int t = 0; t < 4; ++t)
                if (rendering[t])
                    quad.laneOutput (t, out[t], blockOs);
        });
        // A fatal failure inside compare() does not stop this loop by itself. Leaving with break
        // still reaches the reset below.
        if (HasFatalFailure())
            break;
    }
    // Zero lifts the restriction, so later tests in this process get the normal choice of target
    // again.
    hwy::SetSupportedTargetsForTest (0);
}

// The row name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P (Settings, VoiceReference, ::testing::ValuesIn (rows()),
                          [] (const ::testing::TestParamInfo<Row>& info) { return info.param.name; });
