// Pass 4 of the voices side by side: folds, the mix and the filter stage's inputs.
// Included once per instruction set by VoiceQuad.cpp; the guard toggles with the target.

#if defined(VESK_ENGINE_VOICE_QUAD_FILTER_INPUTS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VESK_ENGINE_VOICE_QUAD_FILTER_INPUTS_INL_H_
#undef VESK_ENGINE_VOICE_QUAD_FILTER_INPUTS_INL_H_
#else
#define VESK_ENGINE_VOICE_QUAD_FILTER_INPUTS_INL_H_
#endif

#include "engine/VoiceQuadModulation-inl.h"
#include "engine/VoiceQuadState-inl.h"

#if HWY_TARGET != HWY_SCALAR
HWY_BEFORE_NAMESPACE();
namespace vesk::pelquen::HWY_NAMESPACE::quad
{
using namespace vesk::lanes::HWY_NAMESPACE;
using namespace voice;

// ---------------------------------------------------------------------------------------
// Pass 4: folds, the mix and everything the filter stage takes of a sample, several
// samples at a time.

inline VW filter2G (VW log2Freq, VW maxFreq, VW piOverF) noexcept
{
    return lanes::HWY_NAMESPACE::tan (piOverF * clamp (exp2 (log2Freq), wide (20.0f), maxFreq));
}

// The plain values of a destination no LFO reaches, as a run of samples.
struct PlainRuns
{
    alignas (64) float zeros[stride] {};
    alignas (64) float ones[stride] {};
    constexpr PlainRuns() noexcept
    {
        for (float& x : ones)
            x = 1.0f;
    }
};
constexpr PlainRuns plain;

// others: some LFO aims at resonance, drive, noise or AMP; cutoffs: at either cutoff. Where
// none does, their plain values leave the sums as they are: adding +0 can change only the
// sign of a zero, which the clamps (maxps gives +0 for a zero against +0) and exp2 (1 for
// either zero) drop, a drive of +0 is not applied, and a factor of 1 is exact.
template <bool others, bool cutoffs>
inline void runFilterInputsAs (const Consts& c, const State& st, const Work& w, int numOs) noexcept
{
    const int step = wideStep();
    const VW one = wide (1.0f), zero = hn::Zero (DW());
    const VW level1 = c.level1.w(), level2 = c.level2.w(), subLevel = c.subLevel.w(), noiseLevel = c.noiseLevel.w();
    const VW fold1Gain = c.fold1Gain.w(), fold1Mix = c.fold1Mix.w(), fold2Gain = c.fold2Gain.w(), fold2Mix = c.fold2Mix.w();
    const VW cutoffOffset = c.cutoffOffset.w(), envDepth = c.envDepth.w(), filterFm4 = c.filterFm4.w();
    const VW maxCutoff = c.maxCutoff.w(), maxFilter2 = c.maxFilter2.w(), piOverF = c.piOverF.w();
    const VW accentGain = c.accentGain.w(), thump09 = c.thump09.w(), velocityGain = c.velocityGain.w();
    const bool f2Moves = st.filter2Moves, f2GainMoves = st.filter2GainMoves;
    const bool folds1 = c.fold1.any, folds2 = c.fold2.any;
    // Where every rendering lane takes its VCA from the same source the select goes (what
    // idle lanes get is never read).
    bool allEnv = true, allGate = true;
    for (int l = 0; l < L; ++l)
        if (c.rendering[l])
        {
            allEnv = allEnv && c.vcaEnv.f.x[l] > 0.0f;
            allGate = allGate && c.vcaGate.f.x[l] > 0.0f;
        }
    // What no LFO aims at is left unwritten by the modulation: its plain value stands in.
    auto reach = [&] (int dest) { return lfoAims (c, dest); };
    const float* const cutRun = reach (destCutoff) ? w.modCut : plain.zeros;
    const float* const resRun = reach (destRes) ? w.modRes : plain.zeros;
    const float* const driveRun = reach (destDrive) ? w.modDrive : plain.zeros;
    const float* const f2Run = reach (destFilter2) ? w.modF2 : plain.zeros;
    const float* const noiseRun = reach (destNoise) ? w.modNoise : plain.zeros;
    const float* const ampRun = reach (destAmp) ? w.amp : plain.ones;

    const VW plainNoise = clamp (noiseLevel, 0.0f, 1.0f);
    for (int i = 0; i < numOs; i += step)
    {
        // 14. folds (never on NOISE)
        VW o1 = atW (w.o1, i), o2 = atW (w.o2, i);
        if (folds1)
            o1 = select (c.fold1.w(), o1 + (sinQuarterTurns (o1 * fold1Gain) - o1) * fold1Mix, o1);
        if (folds2)
            o2 = select (c.fold2.w(), o2 + (sinQuarterTurns (o2 * fold2Gain) - o2) * fold2Mix, o2);

        // 16. mix
        const VW noise = atW (w.noise, i);
        const VW mix = o1 * level1 + o2 * level2 + atW (w.sub, i) * subLevel
                       + (others ? clamp (noiseLevel + atW (noiseRun, i), 0.0f, 1.0f) : plainNoise) * noise * wide (1.4f);

        // 18.-19. cutoff, resonance, drive and the ladder's input
        VW cutSum = atW (w.sm[smCutoff], i) + cutoffOffset + envDepth * atW (w.fLevel, i);
        if constexpr (cutoffs)
            cutSum = cutSum + atW (cutRun, i);
        const VW cutOct = cutSum + filterFm4 * o2;
        const VW g = lanes::HWY_NAMESPACE::tan (piOverF * clamp (exp2 (cutOct), wide (20.0f), maxCutoff));
        const VW G = g / (one + g);
        const VW res = others ? atW (w.sm[smResonance], i) + atW (resRun, i) : atW (w.sm[smResonance], i);
        const VW kRes = wide (4.0f) * clamp (wide (1.05f) * res, 0.0f, 1.08f);
        const VW drive = atW (w.sm[smDrive], i);
        VW D = drive;
        if constexpr (others)
        {
            const VW modDrive = atW (driveRun, i);
            D = select (modDrive != zero, clamp (drive + modDrive, 0.0f, 1.0f), drive);
        }
        const VW x = mix * (one + wide (6.0f) * D * D) * accentGain + atW (w.draw, i) * wide (0.0001f);
        const VW resGain = one + wide (0.9f) * kRes * atW (w.sm[smResBass], i);
        // u = a - b (G^3 s1 + G^2 s2 + G s3 + s4): the ladder's only division leaves its chain
        const VW G2 = G * G;
        const VW inv = one / (one + kRes * G2 * G2);
        putW (w.G, i, G);
        putW (w.a, i, x * resGain * inv);
        putW (w.b, i, kRes * (one - G) * inv);

        // 20. the second filter's coefficient and input gain, where they move
        if (f2Moves)
        {
            const VW f2 = cutoffs ? atW (w.sm[smFilter2], i) + atW (f2Run, i) : atW (w.sm[smFilter2], i);
            putW (w.f2G, i, filter2G (f2, maxFilter2, piOverF));
        }
        if (f2GainMoves)
        {
            const VW d = atW (w.sm[smDrive], i);
            putW (w.f2Gain, i, (one + wide (0.9f) * atW (w.sm[smResonance], i) * (one - atW (w.sm[smResBass], i)))
                                   / (wide (0.55f) + wide (0.45f) * hn::Sqrt (one + wide (6.0f) * d * d)));
        }

        // 22. VCA
        const VW a = allEnv    ? atW (w.aLevel, i)
                     : allGate ? atW (w.gate, i)
                               : select (c.vcaEnv.w(), atW (w.aLevel, i), select (c.vcaGate.w(), atW (w.gate, i), one));
        const VW thumped = one + thump09 * atW (w.thump, i);
        putW (w.vca, i, (others ? thumped * atW (ampRun, i) : thumped) * a * velocityGain);
    }
}

HWY_NOINLINE void runFilterInputs (const Consts& c, const State& st, const Work& w, int numOs) noexcept
{
    const bool others = lfoAims (c, destRes) || lfoAims (c, destDrive) || lfoAims (c, destNoise) || lfoAims (c, destAmp);
    const bool cutoffs = lfoAims (c, destCutoff) || lfoAims (c, destFilter2);
    if (others)
        cutoffs ? runFilterInputsAs<true, true> (c, st, w, numOs) : runFilterInputsAs<true, false> (c, st, w, numOs);
    else
        cutoffs ? runFilterInputsAs<false, true> (c, st, w, numOs) : runFilterInputsAs<false, false> (c, st, w, numOs);
}
} // namespace vesk::pelquen::HWY_NAMESPACE::quad
HWY_AFTER_NAMESPACE();
#endif // HWY_TARGET != HWY_SCALAR

#endif
