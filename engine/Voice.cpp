#include "engine/Voice.h"

#include "engine/Dsp.h"
#include "engine/VoiceQuad.h"
#include "model/PelquenPattern.h"

#include <algorithm>
#include <cmath>

namespace vesk::pelquen
{
namespace
{
using dsp::clamp;

// Slots of Voice::smoothed.
enum Smoothed : int
{
    smCutoff = 0,   // log2 Hz
    smResonance,
    smDrive,
    smFilter2,      // log2 Hz
    smWeight,
    smDepth1,
    smDepth2,
    smResBass,
    numSmoothed
};

enum LfoDest : int
{
    destPitch = 0,
    destOsc2,
    destPw,
    destCutoff,
    destRes,
    destDrive,
    destFilter2,
    destAmp,
    destPan,
    destNoise,
    destOtherDepth
};

enum EnvStage : int
{
    stageIdle = 0,
    stageAttack,
    stageDecay,
    stageSustain,
    stageRelease
};

constexpr float minEnvMs = 0.05f;

// The band-limited step correction for a phase t with increment dt.
inline double blep (double t, double dt) noexcept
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

inline double fracOf (double x) noexcept { return x - std::floor (x); }

// fracOf for x in -1..1, without the floor.
inline double wrapUnit (double x) noexcept { return x < 0.0 ? x + 1.0 : x; }

inline float oscillator (int wave, double t, double dt, float width) noexcept
{
    switch (wave)
    {
        case 1: // PULSE
        {
            const double w = width;
            const double naive = t < w ? 1.0 : -1.0;
            return (float) (naive + blep (t, dt) - blep (wrapUnit (t - w), dt) - (2.0 * w - 1.0));
        }
        case 2: // TRI
            return (float) (4.0 * std::abs (t - 0.5) - 1.0);
        default: // SAW
            return (float) ((2.0 * t - 1.0) - blep (t, dt));
    }
}

inline float lfoShape (int wave, float x, float hold) noexcept
{
    switch (wave)
    {
        case 1: return x < 0.25f ? 4.0f * x : (x < 0.75f ? 2.0f - 4.0f * x : 4.0f * x - 4.0f);
        case 2: return x < 0.5f ? 1.0f : -1.0f;
        case 3: return 1.0f - 2.0f * x;
        case 4: return 2.0f * x - 1.0f;
        case 5: return hold;
        default: return dsp::sinTurns (x);
    }
}

// One envelope sample; coefficients are (1 - c) per stage.
inline void envelopeTick (std::int32_t& stage, float& level, float attack, float decay, float release,
                          float sustain) noexcept
{
    switch (stage)
    {
        case stageAttack:
            level += (1.6f - level) * attack;
            if (level >= 1.0f)
            {
                level = 1.0f;
                stage = stageDecay;
            }
            break;
        case stageDecay:
            level += (sustain - level) * decay;
            if (std::abs (level - sustain) < 0.0001f)
                stage = stageSustain;
            break;
        case stageSustain:
            level += (sustain - level) * decay;
            break;
        case stageRelease:
            level += (0.0f - level) * release;
            if (level < 0.00001f)
            {
                level = 0.0f;
                stage = stageIdle;
            }
            break;
        default:
            level = 0.0f;
            break;
    }
}

// A track entry read once per sub-block; non-finite values read as 0.
inline float finiteOr0 (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }
} // namespace

void Voice::setRate (double rate) noexcept
{
    osRate = rate > 0.0 ? rate : 4.0 * 48000.0;
    const double F = osRate;
    thumpDecay = (float) std::exp (-1.0 / (0.007 * F));
    weightCoeff = (float) (1.0 - std::exp (-2.0 * dsp::piD * 110.0 / F));
    gateCoeff = (float) dsp::onePoleCoeff (0.0015, F);
    smoothCoeff = (float) dsp::onePoleCoeff (0.004, F);
    env = EnvCoeffs {};
    cachedGlide = -1.0f;
    glideCoeff = 1.0;
}

void Voice::prepare (double oversampledRate) noexcept
{
    const std::uint32_t keptSeed = seed;
    *this = Voice (keptSeed);
    setRate (oversampledRate);
}

float Voice::read (const Values& values, int track, int entry) const noexcept
{
    if (entry < 0 || entry >= kNumTrackEntries)
        return 0.0f;
    if ((lockMask >> entry) & 1u)
        return locks[entry];
    return values[(size_t) paramIndex (track, entry)];
}

void Voice::setLock (int entry, float value) noexcept
{
    if (entry < 0 || entry >= kNumTrackEntries)
        return;
    locks[entry] = value;
    lockMask |= (std::uint64_t) 1 << entry;
}

void Voice::startNote() noexcept
{
    filterStage = stageAttack;
    filterLevel = 0.0f;
    ampStage = stageAttack; // the attack restarts from the current level
    thumpEnv = 1.0f;
    noteRandom[0] = dsp::randomBipolar (seed);
    noteRandom[1] = dsp::randomBipolar (seed);
}

bool Voice::trigger (const Values& values, int track, int note, float vel, bool accented, bool slide) noexcept
{
    const bool slides = gate && slide;
    targetNote = (float) clamp (note, 0, 127);
    const float g = finiteOr0 (read (values, track, kGlide));

    if (slides)
    {
        // A slide keeps envelopes, pitch, THUMP and the note's random values going.
        glide = std::max (g, 0.07f);
    }
    else
    {
        glide = g;
        if (g < 0.001f)
            pitch = targetNote;
        startNote();
    }

    gate = true;
    snap = true;
    const float v = (accented && vel < 1.0f) ? 1.0f : vel;
    velocity = clamp (v, 0.0f, 1.0f);
    accent = accented ? 1.0f : 0.0f;
    return slides;
}

void Voice::keyOn (const Values& values, int track, int note, float vel) noexcept
{
    lockMask = 0;
    trigger (values, track, note, vel, false, false);
}

void Voice::gateOff() noexcept
{
    gate = false;
    if (filterStage != stageIdle)
        filterStage = stageRelease;
    if (ampStage != stageIdle)
        ampStage = stageRelease;
}

bool Voice::wantsRender (const Values& values, int track) const noexcept
{
    if (gate || ampStage != stageIdle || gateSmooth > 0.00001f)
        return true;
    return clamp (dsp::roundHalfEven (read (values, track, kVca)), 0, 2) == 2;
}

void Voice::process (const Values& values, int track, const Clock& clock, float* osBuffer, float* out,
                     int numSamples) noexcept
{
    numSamples = clamp (numSamples, 0, maxSubBlock);
    if (numSamples == 0)
        return;

    if (! wantsRender (values, track))
    {
        skipRender (out, numSamples);
        return;
    }

    dsp::ScopedFlushDenormals noDenormals;
    const float blockPeak = render (values, track, clock, osBuffer, oversampling * numSamples);
    finishRender (blockPeak, osBuffer, out, numSamples);
}

void Voice::skipRender (float* out, int numSamples) noexcept
{
    std::fill (out, out + numSamples, 0.0f);
    peak *= 0.9f;
    snap = true;
}

void Voice::finishRender (float blockPeak, float* osBuffer, float* out, int numSamples) noexcept
{
    halfBandHigh.process (osBuffer, osBuffer, 2 * numSamples);
    halfBandLow.process (osBuffer, out, numSamples);
    peak = std::max (blockPeak, peak * 0.93f);
}

float Voice::render (const Values& values, int track, const Clock& clock, float* osBuffer, int numOs) noexcept
{
    numOs = clamp (numOs, 0, maxOsSamples);
    alignas (16) float inputs[filterInputSize (1)];
    renderModulation (values, track, clock, inputs, 1, 0, numOs);
    return renderFilters (*this, inputs, osBuffer, numOs);
}

void Voice::updateEnvCoeffs (const float (&times)[6]) noexcept
{
    for (int i = 0; i < 6; ++i)
    {
        if (times[i] == env.times[i])
            continue;
        env.times[i] = times[i];
        const bool isAttack = (i == 0 || i == 3);
        const double tau = std::max (times[i], minEnvMs) / 1000.0 / (isAttack ? 0.98 : 6.0);
        env.c[i] = (float) (1.0 - std::exp (-1.0 / (tau * osRate)));
    }
}

void Voice::renderModulation (const Values& values, int track, const Clock& clock, float* inputs, int stride,
                              int lane, int numOs) noexcept
{
    numOs = clamp (numOs, 0, maxOsSamples);
    const double F = osRate;
    const float Ff = (float) F;
    auto P = [&] (int entry) { return finiteOr0 (read (values, track, entry)); };
    auto choice = [&] (int entry, int lo, int hi) { return clamp (dsp::roundHalfEven (read (values, track, entry)), lo, hi); };

    // ---- per sub-block preparation ----
    double gc = 1.0;
    if (glide >= 0.001f)
    {
        if (glide != cachedGlide)
        {
            cachedGlide = glide;
            glideCoeff = 1.0 - std::exp (-1.0 / (glide * F / 3.0));
        }
        gc = glideCoeff;
    }

    const std::int32_t oldCounter = driftCounter++;
    if (oldCounter > 23)
    {
        driftCounter = 0;
        for (auto& t : driftTarget)
            t = dsp::randomBipolar (seed);
    }
    for (int i = 0; i < 3; ++i)
        drift[i] += (driftTarget[i] - drift[i]) * 0.04f;

    const float driftAmt = P (kDrift);
    const float timeScale = 1.0f + driftAmt * 0.14f * noteRandom[0];
    {
        const float times[6] = { P (kFAttack) * timeScale, P (kFDecay) * timeScale, P (kFRelease) * timeScale,
                                 P (kAAttack), P (kADecay) * timeScale, P (kARelease) * timeScale };
        updateEnvCoeffs (times);
    }
    const float fAtt = env.c[0], fDec = env.c[1], fRel = env.c[2];
    const float aAtt = env.c[3], aDec = env.c[4], aRel = env.c[5];
    const float fSus = P (kFSustain), aSus = P (kASustain);

    // LFOs: synced ones take their phase from the clock, free ones carry on.
    struct LfoSetup
    {
        bool synced;
        double start, inc;
        int wave, dest;
    } lfo[2];
    const int syncEntry[2] = { kLfo1Sync, kLfo2Sync };
    const int rateEntry[2] = { kLfo1Rate, kLfo2Rate };
    const int waveEntry[2] = { kLfo1Wave, kLfo2Wave };
    const int destEntry[2] = { kLfo1Dest, kLfo2Dest };
    for (int k = 0; k < 2; ++k)
    {
        const int q = choice (syncEntry[k], 0, 11);
        const double C = getLfoSyncBeats (q, clock.beatsPerBar);
        lfo[k].wave = choice (waveEntry[k], 0, 5);
        lfo[k].dest = dsp::roundHalfEven (read (values, track, destEntry[k]));
        if (C > 0.0)
        {
            lfo[k].synced = true;
            lfo[k].start = clock.position / C;
            lfo[k].inc = (clock.tempo / 60.0 / F) / C;
        }
        else
        {
            lfo[k].synced = false;
            lfo[k].start = 0.0;
            lfo[k].inc = P (rateEntry[k]) / F;
        }
    }

    const float keyTrack = P (kKey) * (targetNote - 60.0f) / 12.0f;
    const float cutoffBase = std::log2 (std::max (P (kCutoff), 20.0f));

    const int f2Type = dsp::roundHalfEven (read (values, track, kF2Type)); // 0 HIGH, 1 BAND, else LOW
    float f2 = P (kF2Freq);
    if (f2Type == 0)
    {
        f2 = clamp (f2, 20.0f, 18000.0f);
        if (f2 > 220.0f)
        {
            // The top of the range maps onto 0.7 x the tracked main cutoff; 220 Hz stays put.
            const double H = 0.7 * std::exp2 ((double) cutoffBase + keyTrack);
            f2 = (float) (220.0 * std::pow (std::max (H / 220.0, 1.0), std::log (f2 / 220.0) / 4.4044995));
        }
    }
    f2 = std::max (f2, 20.0f);

    const float envDepth = P (kEnvAmount) * 8.0f * (0.6f + 0.4f * velocity) * (1.0f + 0.35f * accent);
    const float thumpAmt = P (kThump);
    const float thumpDepth = (10.0f + 6.0f * accent) * thumpAmt;
    const float maxCut = (float) std::min (0.3 * F, 20000.0);
    const float maxF2 = (float) (0.24 * F);
    const float k2 = 2.0f - 1.9f * P (kF2Res);

    float target[numSmoothed] = { cutoffBase, P (kResonance), P (kDrive), std::log2 (f2), P (kWeight),
                                  P (kLfo1Depth), P (kLfo2Depth), P (kResBass) };
    if (snap)
    {
        std::copy (target, target + numSmoothed, smoothed);
        snap = false;
    }
    bool smoothing = ! std::equal (target, target + numSmoothed, smoothed);

    const int wave1 = choice (kOsc1Wave, 0, 2);
    const int wave2 = choice (kOsc2Wave, 0, 3);
    const float tune1 = P (kOsc1Tune) + P (kOsc1Fine) / 100.0f;
    const float tune2 = P (kOsc2Tune) + P (kOsc2Fine) / 100.0f;
    const float pw1 = P (kOsc1Pw), pw2 = P (kOsc2Pw);
    const float level1 = P (kOsc1Level), level2 = P (kOsc2Level), subLevel = P (kSub), noiseLevel = P (kNoise);
    const float fold1 = P (kFold1), fold2 = P (kFold2);
    const bool syncOn = read (values, track, kSync) >= 0.5f;
    const float filterFm = P (kFilterFm);
    const int vca = choice (kVca, 0, 2);
    const float velGain = 0.35f + 0.65f * velocity;
    const float accentGain = 0.6f * (1.0f + 0.25f * accent);

    // Note offsets that stay put for the sub-block (semitones, relative to A 440).
    const float drift1 = 0.12f * driftAmt * drift[0];
    const float drift2 = 0.1f * driftAmt * drift[1];
    const float cutoffDrift = keyTrack + driftAmt * (0.18f * drift[2] + 0.12f * noteRandom[1]);
    const float incScale = (float) (440.0 / F);
    const float fold1Gain = 1.0f + 5.0f * fold1, fold1Mix = std::min (4.0f * fold1, 1.0f);
    const float fold2Gain = 1.0f + 5.0f * fold2, fold2Mix = std::min (4.0f * fold2, 1.0f);
    const bool doFold1 = fold1 > 0.0005f;
    const bool doFold2 = fold2 > 0.0005f && wave2 != 3;
    const float piOverF = dsp::pi / Ff;

    // The second filter's coefficient moves only with smoothing or an LFO on it.
    const bool f2Modulated = lfo[0].dest == destFilter2 || lfo[1].dest == destFilter2;
    auto filter2Coeff = [&] (float log2Freq) {
        float fr = dsp::fastExp2 (log2Freq);
        fr = clamp (fr, 20.0f, maxCut);
        fr = std::min (fr, maxF2);
        return dsp::fastTan (piOverF * fr);
    };
    auto filter2InputGain = [&] () {
        const float d = smoothed[smDrive];
        return (1.0f + 0.9f * smoothed[smResonance] * (1.0f - smoothed[smResBass]))
               / (0.55f + 0.45f * std::sqrt (1.0f + 6.0f * d * d));
    };
    float g2 = filter2Coeff (smoothed[smFilter2]);
    float f2In = filter2InputGain();

    // ---- hot state in locals ----
    double p1 = osc1Phase, p2 = osc2Phase, ps = subPhase;
    double lfoPhase[2] = { lfo1Phase, lfo2Phase };
    float lfoHold[2] = { lfo1Hold, lfo2Hold };
    float lfoOut[2] = { lfo1Value, lfo2Value };
    if ((float) pitchExact != pitch)
        pitchExact = pitch;
    double pitchNow = pitchExact;
    float thump = thumpEnv, gs = gateSmooth, noiseState = noise;
    float fLevel = filterLevel, aLevel = ampLevel;
    std::int32_t fStage = filterStage, aStage = ampStage;
    std::uint32_t rng = seed;
    const float gateTarget = gate ? 1.0f : 0.0f;
    const double tgt = targetNote;

    // Per-sample hand-over from the modulation pass to the filter passes.
    float cutOctAt[maxOsSamples], xAt[maxOsSamples], kResAt[maxOsSamples], resGainAt[maxOsSamples],
        f2InAt[maxOsSamples], f2At[maxOsSamples], g2At[maxOsSamples], weightAt[maxOsSamples],
        gainAt[maxOsSamples], gAt[maxOsSamples];

    for (int i = 0; i < numOs; ++i)
    {
        // 1. parameter smoothing
        if (smoothing)
        {
            smoothing = false;
            for (int j = 0; j < numSmoothed; ++j)
            {
                float v = smoothed[j];
                v += (target[j] - v) * smoothCoeff;
                const float eps = (j == smCutoff || j == smFilter2) ? 0.0001f : 0.00001f;
                if (std::abs (target[j] - v) < eps)
                    v = target[j];
                else
                    smoothing = true;
                smoothed[j] = v;
            }
            f2In = filter2InputGain();
            if (! f2Modulated)
                g2 = filter2Coeff (smoothed[smFilter2]);
        }

        // 2. LFOs
        float lfoNow[2];
        for (int k = 0; k < 2; ++k)
        {
            double ph;
            if (lfo[k].synced)
            {
                ph = lfo[k].start + i * lfo[k].inc;
                if (std::floor (ph) != std::floor (lfoPhase[k]))
                    lfoHold[k] = dsp::randomBipolar (rng);
            }
            else
            {
                ph = lfoPhase[k] + lfo[k].inc;
                if (ph >= 1.0)
                {
                    ph -= std::floor (ph);
                    lfoHold[k] = dsp::randomBipolar (rng);
                }
            }
            lfoPhase[k] = ph;
            // A free phase is already 0..1 unless it was handed over negative.
            const double frac = (lfo[k].synced || ph < 0.0) ? ph - std::floor (ph) : ph;
            lfoNow[k] = lfoShape (lfo[k].wave, (float) frac, lfoHold[k]);
        }

        // 3. depths, cross-modulated by the other LFO's previous output
        float d[2] = { smoothed[smDepth1], smoothed[smDepth2] };
        if (lfo[1].dest == destOtherDepth)
            d[0] = clamp (smoothed[smDepth1] + smoothed[smDepth2] * lfoOut[1], -1.0f, 1.0f);
        if (lfo[0].dest == destOtherDepth)
            d[1] = clamp (smoothed[smDepth2] + smoothed[smDepth1] * lfoOut[0], -1.0f, 1.0f);
        lfoOut[0] = lfoNow[0];
        lfoOut[1] = lfoNow[1];

        // 4. destinations
        float modPitch = 0.0f, modOsc2 = 0.0f, modPw = 0.0f, modCut = 0.0f, modRes = 0.0f, modDrive = 0.0f,
              modF2 = 0.0f, ampFactor = 1.0f, modNoise = 0.0f;
        for (int k = 0; k < 2; ++k)
        {
            const float v = lfoNow[k], dk = d[k], vd = v * dk;
            switch (lfo[k].dest)
            {
                case destPitch: modPitch += 12.0f * vd; break;
                case destOsc2: modOsc2 += 12.0f * vd; break;
                case destPw: modPw += 0.45f * vd; break;
                case destCutoff: modCut += 5.0f * vd; break;
                case destRes: modRes += vd; break;
                case destDrive: modDrive += vd; break;
                case destFilter2: modF2 += 5.0f * vd; break;
                case destAmp:
                {
                    const float sigma = dk >= 0.0f ? 1.0f : -1.0f;
                    ampFactor *= std::max (0.0f, 1.0f - 0.5f * std::abs (dk) * (1.0f - v * sigma));
                    break;
                }
                case destNoise: modNoise += 0.5f * vd + 0.5f * std::abs (dk); break;
                default: break; // PAN is the mixer's; the other depth was handled above
            }
        }

        // 5.-7. glide, THUMP, notes
        pitchNow += (tgt - pitchNow) * gc;
        const float pitchF = (float) pitchNow;
        thump *= thumpDecay;
        const float bend = thumpDepth * thump * thump;
        const float base = pitchF + modPitch + bend + drift1 - 69.0f;
        const double inc1 = clamp ((double) (dsp::fastExp2 ((base + tune1) * (1.0f / 12.0f)) * incScale), 1e-7, 0.45);
        const double inc2 = clamp ((double) (dsp::fastExp2 ((base + tune2 + modOsc2 + drift2) * (1.0f / 12.0f)) * incScale), 1e-7, 0.45);

        // 8. phases; with SYNC oscillator 2 restarts at the exact point oscillator 1 wrapped
        p1 += inc1;
        if (p1 >= 1.0)
        {
            p1 -= 1.0;
            if (syncOn)
                p2 = (p1 / std::max (inc1, 1e-9)) * inc2;
            else
                p2 += inc2;
        }
        else
        {
            p2 += inc2;
        }
        if (p2 >= 1.0)
            p2 -= std::floor (p2);
        ps += inc1 * 0.5;
        if (ps >= 1.0)
            ps -= 1.0;

        // 10.-13. oscillators, noise, sub
        float o1 = oscillator (wave1, p1, inc1, clamp (pw1 + modPw, 0.03f, 0.97f));
        const float r = dsp::randomBipolar (rng);
        noiseState += (r - noiseState) * 0.45f;
        float o2 = wave2 == 3 ? 1.6f * noiseState : oscillator (wave2, p2, inc2, clamp (pw2 + modPw, 0.03f, 0.97f));
        const double dtSub = inc1 * 0.5;
        const float sub = (float) ((ps < 0.5 ? 1.0 : -1.0) + blep (ps, dtSub) - blep (wrapUnit (ps - 0.5), dtSub));

        // 14. folds
        if (doFold1)
            o1 += (dsp::sinQuarterTurns (o1 * fold1Gain) - o1) * fold1Mix;
        if (doFold2)
            o2 += (dsp::sinQuarterTurns (o2 * fold2Gain) - o2) * fold2Mix;

        // 15. envelopes, filter then amp
        envelopeTick (fStage, fLevel, fAtt, fDec, fRel, fSus);
        envelopeTick (aStage, aLevel, aAtt, aDec, aRel, aSus);

        // 16.-17. mix and gate smoothing
        const float mix = o1 * level1 + o2 * level2 + sub * subLevel
                          + clamp (noiseLevel + modNoise, 0.0f, 1.0f) * noiseState * 1.4f;
        gs += (gateTarget - gs) * gateCoeff;

        // 18. cutoff, and what the filters need of this sample. They feed nothing above,
        // so they run as later passes: the coefficients vectorise, and the filters of the four
        // voices run side by side (VoiceQuad).
        cutOctAt[i] = smoothed[smCutoff] + cutoffDrift + envDepth * fLevel + modCut + 4.0f * filterFm * o2;
        const float kRes = 4.0f * clamp (1.05f * (smoothed[smResonance] + modRes), 0.0f, 1.08f);
        const float D = modDrive != 0.0f ? clamp (smoothed[smDrive] + modDrive, 0.0f, 1.0f) : smoothed[smDrive];
        xAt[i] = mix * (1.0f + 6.0f * D * D) * accentGain + r * 0.0001f;
        kResAt[i] = kRes;
        resGainAt[i] = 1.0f + 0.9f * kRes * smoothed[smResBass];
        f2InAt[i] = f2In;
        if (f2Modulated)
            f2At[i] = smoothed[smFilter2] + modF2;
        else
            g2At[i] = g2;
        weightAt[i] = smoothed[smWeight];
        const float a = vca == 0 ? aLevel : (vca == 1 ? gs : 1.0f);
        gainAt[i] = (1.0f + 0.9f * thumpAmt * thump) * ampFactor * a * velGain;
    }

    // Ladder coefficient G = g / (1 + g), g = tan (pi fc / F), and the moving second filter's.
    float* const at = inputs + lane;
    auto input = [&] (int k, int i) -> float& { return at[(k * maxOsSamples + i) * stride]; };
    dsp::tanOfExp2Block (cutOctAt, gAt, numOs, 20.0f, maxCut, piOverF);
    if (f2Modulated)
        dsp::tanOfExp2Block (f2At, g2At, numOs, 20.0f, std::min (maxCut, maxF2), piOverF);
    for (int i = 0; i < numOs; ++i)
    {
        input (inLadderG, i) = gAt[i] / (1.0f + gAt[i]);
        input (inLadderX, i) = xAt[i];
        input (inResonance, i) = kResAt[i];
        input (inResBassGain, i) = resGainAt[i];
        input (inFilter2Gain, i) = f2InAt[i];
        input (inFilter2G, i) = g2At[i];
        input (inWeight, i) = weightAt[i];
        input (inVcaGain, i) = gainAt[i];
    }
    filter2Damping = k2;
    filter2Type = f2Type;

    osc1Phase = p1;
    osc2Phase = p2;
    subPhase = ps;
    lfo1Phase = lfoPhase[0];
    lfo2Phase = lfoPhase[1];
    lfo1Hold = lfoHold[0];
    lfo2Hold = lfoHold[1];
    lfo1Value = lfoOut[0];
    lfo2Value = lfoOut[1];
    pitchExact = pitchNow;
    pitch = (float) pitchNow;
    thumpEnv = thump;
    gateSmooth = gs;
    noise = noiseState;
    filterLevel = fLevel;
    ampLevel = aLevel;
    filterStage = fStage;
    ampStage = aStage;
    seed = rng;
}
} // namespace vesk::pelquen
