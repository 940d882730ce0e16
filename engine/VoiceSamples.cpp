// The plain form of the voice's render, one voice alone: process() and its render
// decision, the sample loop in its named steps and the decimation after it.
#include "engine/Voice.h"

#include "engine/Dsp.h"
#include "engine/VoiceMaths.h"

#include <algorithm>
#include <cmath>

namespace vesk::pelquen
{
namespace
{
using dsp::clamp;
using namespace voice;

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

// x - floor (x) for x in -1..1, without the floor.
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
} // namespace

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

void Voice::finishRender (float blockPeak, float* osBuffer, float* out, int numSamples) noexcept
{
    halfBandHigh.process (osBuffer, osBuffer, 2 * numSamples);
    halfBandLow.process (osBuffer, out, numSamples);
    peak = std::max (blockPeak, peak * 0.93f);
}

float Voice::render (const Values& values, int track, const Clock& clock, float* osBuffer, int numOs) noexcept
{
    const Block block = prepareBlock (values, track, clock);
    return renderSamples (block, osBuffer, clamp (numOs, 0, maxOsSamples));
}

namespace
{
// The moving state of one voice through the sample loop, in locals.
struct Running
{
    double p1, p2, ps;          // oscillator and sub phases
    double lfoPhase[2];
    float lfoHold[2], lfoOut[2];
    double pitch;
    float thump, gateSmooth, noise;
    float fLevel, aLevel;
    std::int32_t fStage, aStage;
    std::uint32_t rng;
    float smoothed[numSmoothed];
    bool smoothing;
    // The ladder's states; for the fast form also their values at the sample's start and what
    // the sample before hands on (see ladderSample).
    float s[4], p[4], r[3], u4, n4, d4;
    float svf[2], weightLow;
};

// What the LFOs do to one sample.
struct Modulation
{
    float pitch = 0.0f, osc2 = 0.0f, pw = 0.0f, cutoff = 0.0f, res = 0.0f, drive = 0.0f, filter2 = 0.0f,
          amp = 1.0f, noise = 0.0f;
};

// What the filter stage takes of one sample.
struct FilterIn
{
    float G, a, b;              // u = a - b (G^3 s1 + G^2 s2 + G s3 + s4)
    float f2G, f2Gain;          // the second filter's coefficient and input gain
    float weight, vca;
};

// 1. parameter smoothing
void smoothParameters (Running& s, const Voice::Block& b) noexcept
{
    s.smoothing = false;
    for (int j = 0; j < numSmoothed; ++j)
    {
        float v = s.smoothed[j];
        v += (b.target[j] - v) * b.smoothCoeff;
        const float eps = (j == smCutoff || j == smFilter2) ? 0.0001f : 0.00001f;
        if (std::abs (b.target[j] - v) < eps)
            v = b.target[j];
        else
            s.smoothing = true;
        s.smoothed[j] = v;
    }
}

// 2. the LFOs' outputs of sample i
void runLfos (Running& s, const Voice::Block& b, int i, float (&now)[2]) noexcept
{
    for (int k = 0; k < 2; ++k)
    {
        const auto& lfo = b.lfo[k];
        double ph;
        if (lfo.synced)
        {
            ph = lfo.start + i * lfo.inc;
            if (std::floor (ph) != std::floor (s.lfoPhase[k]))
                s.lfoHold[k] = dsp::randomBipolar (s.rng);
        }
        else
        {
            ph = s.lfoPhase[k] + lfo.inc;
            if (ph >= 1.0)
            {
                ph -= std::floor (ph);
                s.lfoHold[k] = dsp::randomBipolar (s.rng);
            }
        }
        s.lfoPhase[k] = ph;
        // A free phase is already 0..1 unless it was handed over negative.
        const double frac = (lfo.synced || ph < 0.0) ? ph - std::floor (ph) : ph;
        now[k] = lfoShape (lfo.wave, (float) frac, s.lfoHold[k]);
    }
}

// 3.-4. depths, cross-modulated by the other LFO's previous output, then destinations
Modulation modulate (Running& s, const Voice::Block& b, const float (&now)[2]) noexcept
{
    float d[2] = { s.smoothed[smDepth1], s.smoothed[smDepth2] };
    if (b.lfo[1].dest == destOtherDepth)
        d[0] = clamp (s.smoothed[smDepth1] + s.smoothed[smDepth2] * s.lfoOut[1], -1.0f, 1.0f);
    if (b.lfo[0].dest == destOtherDepth)
        d[1] = clamp (s.smoothed[smDepth2] + s.smoothed[smDepth1] * s.lfoOut[0], -1.0f, 1.0f);
    s.lfoOut[0] = now[0];
    s.lfoOut[1] = now[1];

    Modulation m;
    for (int k = 0; k < 2; ++k)
    {
        const float v = now[k], dk = d[k], vd = v * dk;
        switch (b.lfo[k].dest)
        {
            case destPitch: m.pitch += 12.0f * vd; break;
            case destOsc2: m.osc2 += 12.0f * vd; break;
            case destPw: m.pw += 0.45f * vd; break;
            case destCutoff: m.cutoff += 5.0f * vd; break;
            case destRes: m.res += vd; break;
            case destDrive: m.drive += vd; break;
            case destFilter2: m.filter2 += 5.0f * vd; break;
            case destAmp:
            {
                const float sigma = dk >= 0.0f ? 1.0f : -1.0f;
                m.amp *= std::max (0.0f, 1.0f - 0.5f * std::abs (dk) * (1.0f - v * sigma));
                break;
            }
            case destNoise: m.noise += 0.5f * vd + 0.5f * std::abs (dk); break;
            default: break; // PAN is the mixer's; the other depth was handled above
        }
    }
    return m;
}

// 8. phases; with SYNC oscillator 2 restarts at the exact point oscillator 1 wrapped
void advancePhases (Running& s, const Voice::Block& b, double inc1, double inc2) noexcept
{
    s.p1 += inc1;
    if (s.p1 >= 1.0)
    {
        s.p1 -= 1.0;
        if (b.sync)
            s.p2 = (s.p1 / std::max (inc1, 1e-9)) * inc2;
        else
            s.p2 += inc2;
    }
    else
    {
        s.p2 += inc2;
    }
    if (s.p2 >= 1.0)
        s.p2 -= std::floor (s.p2);
    s.ps += inc1 * 0.5;
    if (s.ps >= 1.0)
        s.ps -= 1.0;
}

// 19. The ladder: four zero-delay one-pole stages y = s (1 - G) + G sat (c t) / c of their
// input t (c = 1 for the first, 1.05 for the others). Returns the last stage's output.
//
// In the fast form the stages hand their outputs on as a numerator N and a denominator D, so
// no division stands between one sample's last stage and the next sample's first, and the
// later stages' clamps are left out: with G at most 1/2 and the states within 2.8 they can
// never act (each stage's output stays within its input's and its state's bounds, and the
// first stage's clipper keeps its input within 1). With the states at a sample's start p
// and after it s = 2 N / D_k - p, the next sample's D times its feedback sum is
// 2 scale (G^3 r1 + G^2 r2 + G r3) u4 + 2 scale n4 minus D times the same sum over p, where
// r holds each stage's numerator times the later stages' denominator factors.
float ladderSample (Running& s, const FilterIn& in, bool fast) noexcept
{
    const float G = in.G, P = 1.0f - G;
    float y[4];
    if (fast)
    {
        // u = n / D, with D the last denominator scaled to 0.5..1 (exact; keeps the sums in
        // range). The sums over the states run in Horner form, the fewest products.
        const float scale = dsp::unitScale (s.d4);
        const float D = s.d4 * scale;
        const float sumP = ((G * s.p[0] + s.p[1]) * G + s.p[2]) * G + s.p[3];
        const float sumR = ((G * s.r[0] + s.r[1]) * G + s.r[2]) * G;
        const float n = D * (in.a + in.b * sumP) - (in.b + in.b) * scale * (sumR * s.u4 + s.n4);

        // stage 1: sat (u) = u (u^2 + 27) / (9 u^2 + 27), clamped beyond |u| = 3 (a NaN as -3).
        // Its numerator A D (n^2 / 3 + D^2) + G n (n^2 / 27 + D^2), A = s1 (1 - G), is gathered
        // by powers of n: (n^2 / 3) (A D + G n / 9) + D^2 (A D + G n).
        const float G9 = G * (1.0f / 9.0f);
        const float AP = s.s[0] * P, AD = AP * D;
        const float nn3 = n * n * (1.0f / 3.0f), DD = D * D;
        float num[4], den[4], U[4];
        if (std::abs (n) <= 3.0f * D)
        {
            num[0] = nn3 * (AD + G9 * n) + DD * (AD + G * n);
            den[0] = D * (nn3 + DD);
        }
        else
        {
            num[0] = AP + (n > 0.0f ? G : -G);
            den[0] = 1.0f;
        }
        // stages 2..4: U = c N^2 + D^2 (c = 1.05^2 / 3) is the factor the denominator takes
        // on; the numerator A D U + G N (c N^2 / 9 + D^2), A = s (1 - G), by powers of N:
        // c N^2 (A D + G N / 9) + D^2 (A D + G N)
        constexpr float c1 = 1.05f * 1.05f / 3.0f;
        for (int k = 1; k < 4; ++k)
        {
            const float Nin = num[k - 1], Din = den[k - 1];
            const float qc = Nin * Nin * c1, r = Din * Din;
            const float AD = s.s[k] * P * Din;
            U[k] = qc + r;
            den[k] = Din * U[k];
            num[k] = qc * (AD + G9 * Nin) + r * (AD + G * Nin);
        }
        s.r[0] = num[0] * U[1] * U[2];
        s.r[1] = num[1] * U[2];
        s.r[2] = num[2];
        s.u4 = U[3];
        s.n4 = num[3];
        s.d4 = den[3];
        for (int k = 0; k < 4; ++k)
            y[k] = num[k] / den[k];
    }
    else
    {
        constexpr float stageGain = 1.05f, inv105 = 1.0f / 1.05f;
        const float G2 = G * G, G3 = G2 * G;
        const float u = in.a - in.b * (G3 * s.s[0] + G2 * s.s[1] + G * s.s[2] + s.s[3]);
        y[0] = s.s[0] + (dsp::saturate (u) - s.s[0]) * G;
        y[1] = s.s[1] + (dsp::saturate (stageGain * y[0]) * inv105 - s.s[1]) * G;
        y[2] = s.s[2] + (dsp::saturate (stageGain * y[1]) * inv105 - s.s[2]) * G;
        y[3] = s.s[3] + (dsp::saturate (stageGain * y[2]) * inv105 - s.s[3]) * G;
    }
    for (int k = 0; k < 4; ++k)
    {
        s.p[k] = s.s[k];
        s.s[k] = y[k] + y[k] - s.s[k];
    }
    return y[3];
}

// 20.-23. second filter, WEIGHT and VCA of one sample after the ladder
float filterSample (Running& s, const Voice::Block& b, const FilterIn& in) noexcept
{
    const float y4 = ladderSample (s, in, b.fastLadder);

    const float g = in.f2G, k2 = b.filter2Damping;
    const float x2 = y4 * in.f2Gain;
    const float band = (s.svf[0] + g * (x2 - s.svf[1])) / (1.0f + g * (g + k2));
    const float low = s.svf[1] + g * band;
    s.svf[0] = band + band - s.svf[0];
    s.svf[1] = low + low - s.svf[1];
    float z = b.filter2Type == 0 ? x2 - k2 * band - low : (b.filter2Type == 1 ? k2 * band : low);

    const float W = in.weight;
    s.weightLow = s.weightLow + (z - s.weightLow) * b.weightCoeff;
    if (W > 0.0f)
        z = dsp::saturate (clamp ((1.0f + 0.7f * W) * (z + 1.7f * W * s.weightLow), -3.0f, 3.0f)) / (1.0f + 0.35f * W);

    float out = z * in.vca;
    if (! std::isfinite (out))
    {
        // extreme settings can blow the filters up: clear them and carry on
        for (int k = 0; k < 4; ++k)
            s.s[k] = s.p[k] = 0.0f;
        s.r[0] = s.r[1] = s.r[2] = s.n4 = 0.0f;
        s.u4 = s.d4 = 1.0f;
        s.svf[0] = s.svf[1] = 0.0f;
        out = 0.0f;
    }
    return out;
}
} // namespace

float Voice::renderSamples (const Block& b, float* out, int numOs) noexcept
{
    Running s;
    s.p1 = osc1Phase;
    s.p2 = osc2Phase;
    s.ps = subPhase;
    s.lfoPhase[0] = lfo1Phase;
    s.lfoPhase[1] = lfo2Phase;
    s.lfoHold[0] = lfo1Hold;
    s.lfoHold[1] = lfo2Hold;
    s.lfoOut[0] = lfo1Value;
    s.lfoOut[1] = lfo2Value;
    s.pitch = glidePitch();
    s.thump = thumpEnv;
    s.gateSmooth = gateSmooth;
    s.noise = noise;
    s.fLevel = filterLevel;
    s.aLevel = ampLevel;
    s.fStage = filterStage;
    s.aStage = ampStage;
    s.rng = seed;
    std::copy (smoothed, smoothed + numSmoothed, s.smoothed);
    s.smoothing = b.smoothing;
    for (int k = 0; k < 4; ++k)
    {
        s.s[k] = ladder[k];
        s.p[k] = -ladder[k]; // nothing carried before the first sample
    }
    s.r[0] = s.r[1] = s.r[2] = s.n4 = 0.0f;
    s.u4 = s.d4 = 1.0f;
    std::copy (svf, svf + 2, s.svf);
    s.weightLow = weightLow;

    const float* c = b.envCoeff;
    const bool f2Moves = b.smoothing || b.filter2Modulated;
    float blockPeak = 0.0f;
    for (int i = 0; i < numOs; ++i)
    {
        if (s.smoothing)
            smoothParameters (s, b);
        float now[2];
        runLfos (s, b, i, now);
        const Modulation m = modulate (s, b, now);

        // 5.-7. glide, THUMP, notes
        s.pitch += (b.targetNote - s.pitch) * b.glideCoeff;
        s.thump *= b.thumpDecay;
        const float bend = b.thumpDepth * s.thump * s.thump;
        const float base = (float) s.pitch + m.pitch + bend + b.drift1 - 69.0f;
        const double inc1 = clamp ((double) (dsp::fastExp2 ((base + b.tune1) * (1.0f / 12.0f)) * b.incScale), 1e-7, 0.45);
        const double inc2 = clamp ((double) (dsp::fastExp2 ((base + b.tune2 + m.osc2 + b.drift2) * (1.0f / 12.0f)) * b.incScale), 1e-7, 0.45);
        advancePhases (s, b, inc1, inc2);

        // 10.-14. oscillators, noise, sub, folds
        float o1 = oscillator (b.wave1, s.p1, inc1, clamp (b.pw1 + m.pw, 0.03f, 0.97f));
        const float r = dsp::randomBipolar (s.rng);
        s.noise += (r - s.noise) * 0.45f;
        float o2 = b.wave2 == 3 ? 1.6f * s.noise : oscillator (b.wave2, s.p2, inc2, clamp (b.pw2 + m.pw, 0.03f, 0.97f));
        const double dtSub = inc1 * 0.5;
        const float sub = (float) ((s.ps < 0.5 ? 1.0 : -1.0) + blep (s.ps, dtSub) - blep (wrapUnit (s.ps - 0.5), dtSub));
        if (b.fold1)
            o1 += (dsp::sinQuarterTurns (o1 * b.fold1Gain) - o1) * b.fold1Mix;
        if (b.fold2)
            o2 += (dsp::sinQuarterTurns (o2 * b.fold2Gain) - o2) * b.fold2Mix;

        // 15. envelopes, filter then amp
        envelopeTick (s.fStage, s.fLevel, c[0], c[1], c[2], b.filterSustain);
        envelopeTick (s.aStage, s.aLevel, c[3], c[4], c[5], b.ampSustain);

        // 16.-17. mix and gate smoothing
        const float mix = o1 * b.level1 + o2 * b.level2 + sub * b.subLevel
                          + clamp (b.noiseLevel + m.noise, 0.0f, 1.0f) * s.noise * 1.4f;
        s.gateSmooth += (b.gateTarget - s.gateSmooth) * b.gateCoeff;

        // 18.-19. cutoff, resonance, drive and the ladder's input
        FilterIn in;
        const float cutOct = s.smoothed[smCutoff] + b.cutoffOffset + b.envDepth * s.fLevel + m.cutoff + 4.0f * b.filterFm * o2;
        const float g = dsp::fastTan (b.piOverF * clamp (dsp::fastExp2 (cutOct), 20.0f, b.maxCutoff));
        in.G = g / (1.0f + g);
        const float kRes = 4.0f * clamp (1.05f * (s.smoothed[smResonance] + m.res), 0.0f, 1.08f);
        const float D = m.drive != 0.0f ? clamp (s.smoothed[smDrive] + m.drive, 0.0f, 1.0f) : s.smoothed[smDrive];
        const float x = mix * (1.0f + 6.0f * D * D) * b.accentGain + r * 0.0001f;
        const float resGain = 1.0f + 0.9f * kRes * s.smoothed[smResBass];
        // the ladder's only division, outside its chain from sample to sample
        const float G2 = in.G * in.G;
        const float inv = 1.0f / (1.0f + kRes * G2 * G2);
        in.a = x * resGain * inv;
        in.b = kRes * (1.0f - in.G) * inv;

        // 20. the second filter's coefficient and input gain, where they move
        in.f2G = f2Moves ? filter2G (b, s.smoothed[smFilter2] + m.filter2) : b.filter2G;
        in.f2Gain = b.smoothing ? filter2Gain (s.smoothed) : b.filter2Gain;
        in.weight = s.smoothed[smWeight];

        // 22. VCA
        const float a = b.vca == 0 ? s.aLevel : (b.vca == 1 ? s.gateSmooth : 1.0f);
        in.vca = (1.0f + 0.9f * b.thumpAmount * s.thump) * m.amp * a * b.velocityGain;

        const float y = filterSample (s, b, in);
        out[i] = y;
        blockPeak = std::max (std::abs (y), blockPeak);
    }

    osc1Phase = s.p1;
    osc2Phase = s.p2;
    subPhase = s.ps;
    lfo1Phase = s.lfoPhase[0];
    lfo2Phase = s.lfoPhase[1];
    lfo1Hold = s.lfoHold[0];
    lfo2Hold = s.lfoHold[1];
    lfo1Value = s.lfoOut[0];
    lfo2Value = s.lfoOut[1];
    setGlidePitch (s.pitch);
    thumpEnv = s.thump;
    gateSmooth = s.gateSmooth;
    noise = s.noise;
    filterLevel = s.fLevel;
    ampLevel = s.aLevel;
    filterStage = s.fStage;
    ampStage = s.aStage;
    seed = s.rng;
    std::copy (s.smoothed, s.smoothed + numSmoothed, smoothed);
    std::copy (s.s, s.s + 4, ladder);
    std::copy (s.svf, s.svf + 2, svf);
    weightLow = s.weightLow;
    return blockPeak;
}
} // namespace vesk::pelquen
