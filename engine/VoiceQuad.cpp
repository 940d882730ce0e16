// Compiled once per instruction set (Highway's foreach_target); the render picks the best
// one the machine has at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/VoiceQuad.cpp"
#include <hwy/foreach_target.h>

#include "engine/Lanes-inl.h"
#include "engine/VoiceQuad.h"

#include <hwy/highway.h>

#include <algorithm>

HWY_BEFORE_NAMESPACE();
namespace vesk::pelquen::HWY_NAMESPACE
{
namespace
{
#if HWY_TARGET == HWY_SCALAR
// No four-lane vectors on this target: each voice runs its plain sample loop.
void renderLanes (Voice* const* voices, const Voice::Block* blocks, const bool* rendering, float* output, float* peaks,
                  int numOs) noexcept
{
    float alone[Voice::maxOsSamples];
    for (int l = 0; l < VoiceQuad::lanes; ++l)
    {
        if (! rendering[l])
            continue;
        peaks[l] = voices[l]->renderSamples (blocks[l], alone, numOs);
        for (int i = 0; i < numOs; ++i)
            output[i * VoiceQuad::lanes + l] = alone[i];
    }
}
#else
using namespace vesk::lanes::HWY_NAMESPACE;
using namespace voice;
constexpr int L = VoiceQuad::lanes;

template <typename Fn>
VF gather (Fn fn) noexcept
{
    alignas (16) float t[L];
    for (int l = 0; l < L; ++l)
        t[l] = (float) fn (l);
    return hn::Load (DF(), t);
}

template <typename Fn>
VD gatherD (Fn fn) noexcept
{
    alignas (32) double t[L];
    for (int l = 0; l < L; ++l)
        t[l] = fn (l);
    return loadD (t);
}

template <typename Fn>
MF maskOf (Fn fn) noexcept
{
    return gather ([&] (int l) { return fn (l) ? 1.0f : 0.0f; }) > hn::Zero (DF());
}

struct Floats
{
    alignas (16) float v[L];
    explicit Floats (VF x) noexcept { hn::Store (x, DF(), v); }
};
struct Doubles
{
    alignas (32) double v[L];
    explicit Doubles (const VD& x) noexcept { storeD (x, v); }
};

// The band-limited step correction for phases t with increments dt, 1 - dt given.
inline VD blep (const VD& t, const VD& dt, const VD& oneMinusDt) noexcept
{
    const MD low = t < dt;
    const MD high = t > oneMinusDt;
    if (! any (low | high))
        return allD (0.0);
    const VD one = allD (1.0), two = allD (2.0);
    const VD y = select (low, t, t - one) / dt;
    const VD lowValue = two * y - y * y - one;
    const VD highValue = y * y + two * y + one;
    return select (low, lowValue, select (high, highValue, allD (0.0)));
}

// fracOf for x in -1..1
inline VD wrapUnit (const VD& x) noexcept { return select (x < allD (0.0), x + allD (1.0), x); }

// One oscillator's lanes: SAW, PULSE or TRI per lane.
struct OscShape
{
    MD pulse, tri;
    bool hasPulse = false, hasStep = false; // some lane runs PULSE; some runs SAW or PULSE
};

inline VF oscillator (const OscShape& shape, const VD& t, const VD& dt, VF width) noexcept
{
    const VD one = allD (1.0), two = allD (2.0);
    VD out = allD (0.0);
    if (shape.hasStep)
    {
        const VD oneMinusDt = one - dt;
        const VD step = blep (t, dt, oneMinusDt);
        out = (two * t - one) - step; // SAW
        if (shape.hasPulse)
        {
            const VD w = toDouble (width);
            const VD naive = select (t < w, one, allD (-1.0));
            const VD pulse = naive + step - blep (wrapUnit (t - w), dt, oneMinusDt) - (two * w - one);
            out = select (shape.pulse, pulse, out);
        }
    }
    const VD tri = allD (4.0) * absD (t - allD (0.5)) - one;
    return toFloat (select (shape.tri, tri, out));
}

// The LFO shapes per lane from x = the phase's fraction.
struct LfoShape
{
    MF tri, square, saw, ramp, hold;
    bool hasSine = false;
};

inline VF lfoValue (const LfoShape& w, VF x, VF hold) noexcept
{
    const VF four = all (4.0f);
    VF v = w.hasSine ? sinQuarterTurns (four * x) : hn::Zero (DF());
    const VF tri = select (x < all (0.25f), four * x, select (x < all (0.75f), all (2.0f) - four * x, four * x - four));
    v = select (w.tri, tri, v);
    v = select (w.square, select (x < all (0.5f), all (1.0f), all (-1.0f)), v);
    v = select (w.saw, all (1.0f) - all (2.0f) * x, v);
    v = select (w.ramp, all (2.0f) * x - all (1.0f), v);
    return select (w.hold, hold, v);
}

// One envelope sample on four lanes: the stage's target and rate, then the stage changes.
inline void envelopeTick (VF& stage, VF& level, VF attack, VF decay, VF release, VF sustain) noexcept
{
    const MF isAttack = stage == all ((float) stageAttack);
    const MF isDecay = stage == all ((float) stageDecay);
    const MF isSustain = stage == all ((float) stageSustain);
    const MF isRelease = stage == all ((float) stageRelease);
    const MF active = hn::Or (hn::Or (isAttack, isDecay), hn::Or (isSustain, isRelease));
    const VF target = select (isAttack, all (1.6f), select (isRelease, hn::Zero (DF()), sustain));
    const VF rate = select (isAttack, attack, select (isRelease, release, decay));
    VF l = hn::IfThenElseZero (active, level + (target - level) * rate);

    const MF toDecay = hn::And (isAttack, l >= all (1.0f));
    const MF toSustain = hn::And (isDecay, hn::Abs (l - sustain) < all (0.0001f));
    const MF toIdle = hn::And (isRelease, l < all (0.00001f));
    l = select (toDecay, all (1.0f), hn::IfThenZeroElse (toIdle, l));
    stage = select (toDecay, all ((float) stageDecay), stage);
    stage = select (toSustain, all ((float) stageSustain), stage);
    stage = hn::IfThenZeroElse (toIdle, stage);
    level = l;
}

// The second filter's coefficient and input gain, as the voice alone has them.
inline VF filter2G (VF log2Freq, VF maxFreq, VF piOverF) noexcept
{
    return lanes::HWY_NAMESPACE::tan (piOverF * clamp (exp2 (log2Freq), all (20.0f), maxFreq));
}

inline VF filter2Gain (const VF* sm) noexcept
{
    const VF one = all (1.0f), d = sm[smDrive];
    return (one + all (0.9f) * sm[smResonance] * (one - sm[smResBass]))
           / (all (0.55f) + all (0.45f) * hn::Sqrt (one + all (6.0f) * d * d));
}

void renderLanes (Voice* const* voices, const Voice::Block* blocks, const bool* rendering, float* output, float* peaks,
                  int numOs) noexcept
{
    const VF zero = hn::Zero (DF()), one = all (1.0f), two = all (2.0f);

    // ---- what holds still for the sub-block, lane by lane ----
    auto B = [blocks] (int l) -> const Voice::Block& { return blocks[l]; };
    auto V = [voices] (int l) -> const Voice& { return *voices[l]; };
    auto anyOf = [&] (auto fn) {
        for (int l = 0; l < L; ++l)
            if (rendering[l] && fn (l))
                return true;
        return false;
    };

    VF target[numSmoothed];
    for (int j = 0; j < numSmoothed; ++j)
        target[j] = gather ([&] (int l) { return B (l).target[j]; });
    const VF smoothCoeff = gather ([&] (int l) { return B (l).smoothCoeff; });

    struct LfoLanes
    {
        MD synced;
        VD start, inc;
        LfoShape shape;
        MF dest[11];
    } lfo[2];
    for (int k = 0; k < 2; ++k)
    {
        auto& f = lfo[k];
        f.synced = toDoubleMask (maskOf ([&] (int l) { return B (l).lfo[k].synced; }));
        f.start = gatherD ([&] (int l) { return B (l).lfo[k].start; });
        f.inc = gatherD ([&] (int l) { return B (l).lfo[k].inc; });
        auto wave = [&] (int w) { return maskOf ([&] (int l) { return B (l).lfo[k].wave == w; }); };
        f.shape.tri = wave (1);
        f.shape.square = wave (2);
        f.shape.saw = wave (3);
        f.shape.ramp = wave (4);
        f.shape.hold = wave (5);
        f.shape.hasSine = anyOf ([&] (int l) { return B (l).lfo[k].wave == 0; });
        for (int d = 0; d <= destOtherDepth; ++d)
            f.dest[d] = maskOf ([&] (int l) { return B (l).lfo[k].dest == d; });
    }
    const bool anyFilter2Moves = anyOf ([&] (int l) { return B (l).filter2Modulated; });
    const MF filter2Moves = maskOf ([&] (int l) { return B (l).filter2Modulated; });

    const VD glideCoeff = gatherD ([&] (int l) { return B (l).glideCoeff; });
    const VD targetNote = gatherD ([&] (int l) { return B (l).targetNote; });
    VF envCoeff[6];
    for (int e = 0; e < 6; ++e)
        envCoeff[e] = gather ([&] (int l) { return B (l).envCoeff[e]; });
    const VF filterSustain = gather ([&] (int l) { return B (l).filterSustain; });
    const VF ampSustain = gather ([&] (int l) { return B (l).ampSustain; });
    const VF envDepth = gather ([&] (int l) { return B (l).envDepth; });
    const VF thumpAmount = gather ([&] (int l) { return B (l).thumpAmount; });
    const VF thumpDepth = gather ([&] (int l) { return B (l).thumpDepth; });
    const VF maxCutoff = gather ([&] (int l) { return B (l).maxCutoff; });
    const VF maxFilter2 = gather ([&] (int l) { return std::min (B (l).maxCutoff, B (l).maxFilter2); });
    const VF k2 = gather ([&] (int l) { return B (l).filter2Damping; });
    const MF isHigh = maskOf ([&] (int l) { return B (l).filter2Type == 0; });
    const MF isBand = maskOf ([&] (int l) { return B (l).filter2Type == 1; });

    OscShape shape1, shape2;
    shape1.pulse = toDoubleMask (maskOf ([&] (int l) { return B (l).wave1 == 1; }));
    shape1.tri = toDoubleMask (maskOf ([&] (int l) { return B (l).wave1 == 2; }));
    shape1.hasPulse = anyOf ([&] (int l) { return B (l).wave1 == 1; });
    shape1.hasStep = anyOf ([&] (int l) { return B (l).wave1 != 2; });
    shape2.pulse = toDoubleMask (maskOf ([&] (int l) { return B (l).wave2 == 1; }));
    shape2.tri = toDoubleMask (maskOf ([&] (int l) { return B (l).wave2 == 2; }));
    shape2.hasPulse = anyOf ([&] (int l) { return B (l).wave2 == 1; });
    shape2.hasStep = anyOf ([&] (int l) { return B (l).wave2 == 0 || B (l).wave2 == 1; });
    const MF osc2Noise = maskOf ([&] (int l) { return B (l).wave2 == 3; });
    const VF tune1 = gather ([&] (int l) { return B (l).tune1; });
    const VF tune2 = gather ([&] (int l) { return B (l).tune2; });
    const VF pw1 = gather ([&] (int l) { return B (l).pw1; });
    const VF pw2 = gather ([&] (int l) { return B (l).pw2; });
    const VF level1 = gather ([&] (int l) { return B (l).level1; });
    const VF level2 = gather ([&] (int l) { return B (l).level2; });
    const VF subLevel = gather ([&] (int l) { return B (l).subLevel; });
    const VF noiseLevel = gather ([&] (int l) { return B (l).noiseLevel; });
    const bool anyFold1 = anyOf ([&] (int l) { return B (l).fold1; });
    const bool anyFold2 = anyOf ([&] (int l) { return B (l).fold2; });
    const MF fold1 = maskOf ([&] (int l) { return B (l).fold1; });
    const MF fold2 = maskOf ([&] (int l) { return B (l).fold2; });
    const VF fold1Gain = gather ([&] (int l) { return B (l).fold1Gain; });
    const VF fold1Mix = gather ([&] (int l) { return B (l).fold1Mix; });
    const VF fold2Gain = gather ([&] (int l) { return B (l).fold2Gain; });
    const VF fold2Mix = gather ([&] (int l) { return B (l).fold2Mix; });
    const MD sync = toDoubleMask (maskOf ([&] (int l) { return B (l).sync; }));
    const bool anySync = anyOf ([&] (int l) { return B (l).sync; });
    const VF filterFm4 = gather ([&] (int l) { return 4.0f * B (l).filterFm; });
    const MF vcaEnv = maskOf ([&] (int l) { return B (l).vca == 0; });
    const MF vcaGate = maskOf ([&] (int l) { return B (l).vca == 1; });
    const VF velocityGain = gather ([&] (int l) { return B (l).velocityGain; });
    const VF accentGain = gather ([&] (int l) { return B (l).accentGain; });
    const VF drift1 = gather ([&] (int l) { return B (l).drift1; });
    const VF drift2 = gather ([&] (int l) { return B (l).drift2; });
    const VF cutoffOffset = gather ([&] (int l) { return B (l).cutoffOffset; });
    const VF incScale = gather ([&] (int l) { return B (l).incScale; });
    const VF piOverF = gather ([&] (int l) { return B (l).piOverF; });
    const VF gateTarget = gather ([&] (int l) { return B (l).gateTarget; });
    const VF thumpDecay = gather ([&] (int l) { return B (l).thumpDecay; });
    const VF weightCoeff = gather ([&] (int l) { return B (l).weightCoeff; });
    const VF gateCoeff = gather ([&] (int l) { return B (l).gateCoeff; });
    const VF thump09 = all (0.9f) * thumpAmount;

    // ---- the moving state, lane by lane ----
    VD p1 = gatherD ([&] (int l) { return V (l).osc1Phase; });
    VD p2 = gatherD ([&] (int l) { return V (l).osc2Phase; });
    VD ps = gatherD ([&] (int l) { return V (l).subPhase; });
    VD lfoPhase[2] = { gatherD ([&] (int l) { return V (l).lfo1Phase; }), gatherD ([&] (int l) { return V (l).lfo2Phase; }) };
    VF lfoHold[2] = { gather ([&] (int l) { return V (l).lfo1Hold; }), gather ([&] (int l) { return V (l).lfo2Hold; }) };
    VF lfoOut[2] = { gather ([&] (int l) { return V (l).lfo1Value; }), gather ([&] (int l) { return V (l).lfo2Value; }) };
    VD pitch = gatherD ([&] (int l) { return V (l).glidePitch(); });
    VF thump = gather ([&] (int l) { return V (l).thumpEnv; });
    VF gateSmooth = gather ([&] (int l) { return V (l).gateSmooth; });
    VF noise = gather ([&] (int l) { return V (l).noise; });
    VF fLevel = gather ([&] (int l) { return V (l).filterLevel; });
    VF aLevel = gather ([&] (int l) { return V (l).ampLevel; });
    VF fStage = gather ([&] (int l) { return V (l).filterStage; });
    VF aStage = gather ([&] (int l) { return V (l).ampStage; });
    alignas (16) std::uint32_t seeds[L];
    for (int l = 0; l < L; ++l)
        seeds[l] = V (l).seed;
    VU rng = hn::Load (DU(), seeds);
    VF sm[numSmoothed];
    for (int j = 0; j < numSmoothed; ++j)
        sm[j] = gather ([&] (int l) { return V (l).smoothed[j]; });
    bool smoothing = anyOf ([&] (int l) { return B (l).smoothing; });
    VF f2G = gather ([&] (int l) { return B (l).filter2G; });
    VF f2Gain = gather ([&] (int l) { return B (l).filter2Gain; });
    VF s1 = gather ([&] (int l) { return V (l).ladder[0]; }), s2 = gather ([&] (int l) { return V (l).ladder[1]; });
    VF s3 = gather ([&] (int l) { return V (l).ladder[2]; }), s4 = gather ([&] (int l) { return V (l).ladder[3]; });
    VF ic1 = gather ([&] (int l) { return V (l).svf[0]; }), ic2 = gather ([&] (int l) { return V (l).svf[1]; });
    VF wLow = gather ([&] (int l) { return V (l).weightLow; });

    enum FilterIn : int { inG, inX, inRes, inResGain, inF2G, inF2Gain, inWeight, inVca, numFilterIn };
    alignas (16) float filterIn[numFilterIn][Voice::maxOsSamples * L];
    const MF everyLane = zero == zero;
    const VF stageGain = all (1.05f), inv105 = all (1.0f / 1.05f); // stages 2..4 clip 1.05 x their input
    VF blockPeak = zero;

    for (int i = 0; i < numOs; ++i)
    {
        // 1. parameter smoothing; a settled lane is left exactly where it is
        if (smoothing)
        {
            MF moving = zero != zero;
            for (int j = 0; j < numSmoothed; ++j)
            {
                const VF eps = all ((j == smCutoff || j == smFilter2) ? 0.0001f : 0.00001f);
                const VF v = sm[j] + (target[j] - sm[j]) * smoothCoeff;
                const MF settled = hn::Abs (target[j] - v) < eps;
                sm[j] = select (settled, target[j], v);
                moving = hn::Or (moving, hn::Not (settled));
            }
            smoothing = any (moving);
            f2Gain = filter2Gain (sm);
            f2G = select (filter2Moves, f2G, filter2G (sm[smFilter2], maxFilter2, piOverF));
        }

        // 2. LFOs
        VF now[2];
        const VD iD = allD ((double) i);
        for (int k = 0; k < 2; ++k)
        {
            const auto& f = lfo[k];
            const VD syncedPhase = f.start + iD * f.inc;
            VD freePhase = lfoPhase[k] + f.inc;
            const MD wrapped = freePhase >= allD (1.0);
            freePhase = select (wrapped, freePhase - floorD (freePhase), freePhase);
            const MD crossed = floorD (syncedPhase) != floorD (lfoPhase[k]);
            const VD ph = select (f.synced, syncedPhase, freePhase);
            const MF draw = toFloatMask ((f.synced & crossed) | andNot (f.synced, wrapped));
            if (any (draw))
                lfoHold[k] = select (draw, randomBipolar (rng, draw), lfoHold[k]);
            lfoPhase[k] = ph;
            // A free phase is already 0..1 unless it was handed over negative.
            const VD frac = select (f.synced | (ph < allD (0.0)), ph - floorD (ph), ph);
            now[k] = lfoValue (f.shape, toFloat (frac), lfoHold[k]);
        }

        // 3. depths, cross-modulated by the other LFO's previous output
        const VF d0 = select (lfo[1].dest[destOtherDepth], clamp (sm[smDepth1] + sm[smDepth2] * lfoOut[1], -1.0f, 1.0f), sm[smDepth1]);
        const VF d1 = select (lfo[0].dest[destOtherDepth], clamp (sm[smDepth2] + sm[smDepth1] * lfoOut[0], -1.0f, 1.0f), sm[smDepth2]);
        lfoOut[0] = now[0];
        lfoOut[1] = now[1];

        // 4. destinations, LFO 1 then LFO 2 as the voice alone adds them
        VF modPitch = zero, modOsc2 = zero, modPw = zero, modCut = zero, modRes = zero, modDrive = zero, modF2 = zero,
           ampFactor = one, modNoise = zero;
        const VF dk[2] = { d0, d1 };
        for (int k = 0; k < 2; ++k)
        {
            const MF* dest = lfo[k].dest;
            const VF v = now[k], d = dk[k], vd = v * d;
            modPitch = modPitch + hn::IfThenElseZero (dest[destPitch], all (12.0f) * vd);
            modOsc2 = modOsc2 + hn::IfThenElseZero (dest[destOsc2], all (12.0f) * vd);
            modPw = modPw + hn::IfThenElseZero (dest[destPw], all (0.45f) * vd);
            modCut = modCut + hn::IfThenElseZero (dest[destCutoff], all (5.0f) * vd);
            modRes = modRes + hn::IfThenElseZero (dest[destRes], vd);
            modDrive = modDrive + hn::IfThenElseZero (dest[destDrive], vd);
            modF2 = modF2 + hn::IfThenElseZero (dest[destFilter2], all (5.0f) * vd);
            if (any (dest[destAmp]))
            {
                const VF sigma = select (d >= zero, one, all (-1.0f));
                const VF factor = hn::Max (one - all (0.5f) * hn::Abs (d) * (one - v * sigma), zero);
                ampFactor = ampFactor * select (dest[destAmp], factor, one);
            }
            modNoise = modNoise + hn::IfThenElseZero (dest[destNoise], all (0.5f) * vd + all (0.5f) * hn::Abs (d));
        }

        // 5.-7. glide, THUMP, notes
        pitch = pitch + (targetNote - pitch) * glideCoeff;
        thump = thump * thumpDecay;
        const VF bend = thumpDepth * thump * thump;
        const VF base = toFloat (pitch) + modPitch + bend + drift1 - all (69.0f);
        const VF twelfth = all (1.0f / 12.0f);
        const VD inc1 = clampD (toDouble (exp2 ((base + tune1) * twelfth) * incScale), 1e-7, 0.45);
        const VD inc2 = clampD (toDouble (exp2 ((base + tune2 + modOsc2 + drift2) * twelfth) * incScale), 1e-7, 0.45);

        // 8. phases; with SYNC oscillator 2 restarts at the exact point oscillator 1 wrapped
        p1 = p1 + inc1;
        const MD wrap1 = p1 >= allD (1.0);
        p1 = select (wrap1, p1 - allD (1.0), p1);
        VD next2 = p2 + inc2;
        if (anySync)
        {
            const MD restart = wrap1 & sync;
            if (any (restart))
                next2 = select (restart, (p1 / maxD (inc1, 1e-9)) * inc2, next2);
        }
        p2 = select (next2 >= allD (1.0), next2 - floorD (next2), next2);
        ps = ps + inc1 * allD (0.5);
        ps = select (ps >= allD (1.0), ps - allD (1.0), ps);

        // 10.-14. oscillators, noise, sub, folds
        VF o1 = oscillator (shape1, p1, inc1, clamp (pw1 + modPw, 0.03f, 0.97f));
        const VF r = randomBipolar (rng, everyLane);
        noise = noise + (r - noise) * all (0.45f);
        VF o2 = select (osc2Noise, all (1.6f) * noise, oscillator (shape2, p2, inc2, clamp (pw2 + modPw, 0.03f, 0.97f)));
        const VD dtSub = inc1 * allD (0.5);
        const VD oneMinusDtSub = allD (1.0) - dtSub;
        const VD subWave = select (ps < allD (0.5), allD (1.0), allD (-1.0)) + blep (ps, dtSub, oneMinusDtSub)
                           - blep (wrapUnit (ps - allD (0.5)), dtSub, oneMinusDtSub);
        const VF sub = toFloat (subWave);
        if (anyFold1)
            o1 = select (fold1, o1 + (sinQuarterTurns (o1 * fold1Gain) - o1) * fold1Mix, o1);
        if (anyFold2)
            o2 = select (fold2, o2 + (sinQuarterTurns (o2 * fold2Gain) - o2) * fold2Mix, o2);

        // 15. envelopes, filter then amp
        envelopeTick (fStage, fLevel, envCoeff[0], envCoeff[1], envCoeff[2], filterSustain);
        envelopeTick (aStage, aLevel, envCoeff[3], envCoeff[4], envCoeff[5], ampSustain);

        // 16.-17. mix and gate smoothing
        const VF mix = o1 * level1 + o2 * level2 + sub * subLevel + clamp (noiseLevel + modNoise, 0.0f, 1.0f) * noise * all (1.4f);
        gateSmooth = gateSmooth + (gateTarget - gateSmooth) * gateCoeff;

        // 18.-19. cutoff, resonance, drive and the ladder's input
        const VF cutOct = sm[smCutoff] + cutoffOffset + envDepth * fLevel + modCut + filterFm4 * o2;
        const VF g = lanes::HWY_NAMESPACE::tan (piOverF * clamp (exp2 (cutOct), all (20.0f), maxCutoff));
        const VF G = g / (one + g);
        const VF kRes = all (4.0f) * clamp (all (1.05f) * (sm[smResonance] + modRes), 0.0f, 1.08f);
        const VF D = select (modDrive != zero, clamp (sm[smDrive] + modDrive, 0.0f, 1.0f), sm[smDrive]);
        const VF x = mix * (one + all (6.0f) * D * D) * accentGain + r * all (0.0001f);
        const VF resGain = one + all (0.9f) * kRes * sm[smResBass];
        if (anyFilter2Moves)
            f2G = select (filter2Moves, filter2G (sm[smFilter2] + modF2, maxFilter2, piOverF), f2G);
        const VF a = select (vcaEnv, aLevel, select (vcaGate, gateSmooth, one));
        const VF vcaGain = (one + thump09 * thump) * ampFactor * a * velocityGain;

        // What the filter stage takes of this sample. It feeds nothing above, so it runs as
        // a second pass: its chain of divisions then overlaps with nothing but itself, and
        // this pass's independent work is not held up behind it.
        hn::Store (G, DF(), filterIn[inG] + i * L);
        hn::Store (x, DF(), filterIn[inX] + i * L);
        hn::Store (kRes, DF(), filterIn[inRes] + i * L);
        hn::Store (resGain, DF(), filterIn[inResGain] + i * L);
        hn::Store (f2G, DF(), filterIn[inF2G] + i * L);
        hn::Store (f2Gain, DF(), filterIn[inF2Gain] + i * L);
        hn::Store (sm[smWeight], DF(), filterIn[inWeight] + i * L);
        hn::Store (vcaGain, DF(), filterIn[inVca] + i * L);
    }

    for (int i = 0; i < numOs; ++i)
    {
        auto in = [&] (int k) { return hn::Load (DF(), filterIn[k] + i * L); };
        const VF G = in (inG), x = in (inX), kRes = in (inRes), resGain = in (inResGain), f2G = in (inF2G),
                 f2Gain = in (inF2Gain), vcaGain = in (inVca);

        // ladder: four zero-delay one-pole stages with a soft clipper in each
        const VF oneMinusG = one - G; // 1 / (1 + g)
        const VF G2 = G * G;
        const VF S = (G2 * G * s1 + G2 * s2 + G * s3 + s4) * oneMinusG;
        const VF u = (x * resGain - kRes * S) / (one + kRes * G2 * G2);
        const VF e1 = (saturate (u) - s1) * G;
        const VF y1 = s1 + e1;
        const VF e2 = (saturate (stageGain * y1) * inv105 - s2) * G;
        const VF y2 = s2 + e2;
        const VF e3 = (saturate (stageGain * y2) * inv105 - s3) * G;
        const VF y3 = s3 + e3;
        const VF e4 = (saturate (stageGain * y3) * inv105 - s4) * G;
        const VF y4 = s4 + e4;
        s1 = y1 + e1;
        s2 = y2 + e2;
        s3 = y3 + e3;
        s4 = y4 + e4;

        // second filter (trapezoidal state-variable)
        const VF x2 = y4 * f2Gain;
        const VF band = (ic1 + f2G * (x2 - ic2)) / (one + f2G * (f2G + k2));
        const VF low = ic2 + f2G * band;
        ic1 = two * band - ic1;
        ic2 = two * low - ic2;
        VF z = select (isHigh, x2 - k2 * band - low, select (isBand, k2 * band, low));

        // WEIGHT: saturate the signal with its own low band added
        const VF W = in (inWeight);
        wLow = wLow + (z - wLow) * weightCoeff;
        const MF weighted = W > zero;
        if (any (weighted))
        {
            const VF heavy = saturate (clamp ((one + all (0.7f) * W) * (z + all (1.7f) * W * wLow), -3.0f, 3.0f))
                             / (one + all (0.35f) * W);
            z = select (weighted, heavy, z);
        }

        VF out = z * vcaGain;
        // Extreme settings can blow the filters up: clear them and carry on. Behind a branch
        // that is all but never taken, so the next sample's states do not wait for this output.
        const MF ok = finite (out);
        if (! every (ok))
        {
            s1 = hn::IfThenElseZero (ok, s1);
            s2 = hn::IfThenElseZero (ok, s2);
            s3 = hn::IfThenElseZero (ok, s3);
            s4 = hn::IfThenElseZero (ok, s4);
            ic1 = hn::IfThenElseZero (ok, ic1);
            ic2 = hn::IfThenElseZero (ok, ic2);
            out = hn::IfThenElseZero (ok, out);
        }
        hn::Store (out, DF(), output + i * L);
        blockPeak = hn::Max (hn::Abs (out), blockPeak);
    }

    // ---- back into the voices that rendered ----
    const Doubles p1s (p1), p2s (p2), pss (ps), lfo1s (lfoPhase[0]), lfo2s (lfoPhase[1]), pitches (pitch);
    const Floats hold1 (lfoHold[0]), hold2 (lfoHold[1]), out1 (lfoOut[0]), out2 (lfoOut[1]), thumps (thump),
        gates (gateSmooth), noises (noise), fLevels (fLevel), aLevels (aLevel), fStages (fStage), aStages (aStage),
        l1 (s1), l2 (s2), l3 (s3), l4 (s4), c1 (ic1), c2 (ic2), lows (wLow), peak (blockPeak);
    hn::Store (rng, DU(), seeds);
    alignas (16) float smoothedOut[numSmoothed][L];
    for (int j = 0; j < numSmoothed; ++j)
        hn::Store (sm[j], DF(), smoothedOut[j]);
    for (int l = 0; l < L; ++l)
    {
        if (! rendering[l])
            continue;
        Voice& v = *voices[l];
        v.osc1Phase = p1s.v[l];
        v.osc2Phase = p2s.v[l];
        v.subPhase = pss.v[l];
        v.lfo1Phase = lfo1s.v[l];
        v.lfo2Phase = lfo2s.v[l];
        v.lfo1Hold = hold1.v[l];
        v.lfo2Hold = hold2.v[l];
        v.lfo1Value = out1.v[l];
        v.lfo2Value = out2.v[l];
        v.setGlidePitch (pitches.v[l]);
        v.thumpEnv = thumps.v[l];
        v.gateSmooth = gates.v[l];
        v.noise = noises.v[l];
        v.filterLevel = fLevels.v[l];
        v.ampLevel = aLevels.v[l];
        v.filterStage = (std::int32_t) fStages.v[l];
        v.ampStage = (std::int32_t) aStages.v[l];
        v.seed = seeds[l];
        for (int j = 0; j < numSmoothed; ++j)
            v.smoothed[j] = smoothedOut[j][l];
        v.ladder[0] = l1.v[l];
        v.ladder[1] = l2.v[l];
        v.ladder[2] = l3.v[l];
        v.ladder[3] = l4.v[l];
        v.svf[0] = c1.v[l];
        v.svf[1] = c2.v[l];
        v.weightLow = lows.v[l];
        peaks[l] = peak.v[l];
    }
}
#endif
} // namespace

// Highway's export macros want a plain function per target.
void RenderQuad (Voice* const* voices, const Voice::Block* blocks, const bool* rendering, float* output, float* peaks,
                 int numOs)
{
    renderLanes (voices, blocks, rendering, output, peaks, numOs);
}

const char* QuadTargetName() { return hwy::TargetName (HWY_TARGET); }
} // namespace vesk::pelquen::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vesk::pelquen
{
HWY_EXPORT (RenderQuad);
HWY_EXPORT (QuadTargetName);

void VoiceQuad::render (Voice* const (&voices)[lanes], const Voice::Block (&blocks)[lanes],
                        const bool (&rendering)[lanes], int numOs) noexcept
{
    numOs = std::clamp (numOs, 0, Voice::maxOsSamples);
    HWY_DYNAMIC_DISPATCH (RenderQuad) (voices, blocks, rendering, output, peaks, numOs);
}

void VoiceQuad::laneOutput (int lane, float* dest, int numOs) const noexcept
{
    numOs = std::clamp (numOs, 0, Voice::maxOsSamples);
    for (int i = 0; i < numOs; ++i)
        dest[i] = output[i * lanes + lane];
}

const char* VoiceQuad::targetName() noexcept { return HWY_DYNAMIC_DISPATCH (QuadTargetName)(); }
} // namespace vesk::pelquen
#endif
