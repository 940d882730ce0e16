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

// The cutoff in octaves and the resonance's feedback of the samples at i.
struct Cutoff
{
    VW octaves, kRes;
};

// Whether every sample's cutoff and resonance are bit for bit the first sample's: then so
// are the ladder's coefficient, its feedback factor and its divisor.
template <class Fn>
inline bool holdsStill (Fn cutoffAt, int numOs) noexcept
{
    const hn::RebindToUnsigned<DW> du;
    alignas (64) float first[2][hn::MaxLanes (DW())];
    const Cutoff at0 = cutoffAt (0);
    hn::Store (at0.octaves, DW(), first[0]);
    hn::Store (at0.kRes, DW(), first[1]);
    const auto octaves0 = hn::BitCast (du, wideLanes (first[0])), kRes0 = hn::BitCast (du, wideLanes (first[1]));
    for (int i = 0; i < numOs; i += wideStep())
    {
        const Cutoff now = cutoffAt (i);
        const auto same = hn::And (hn::BitCast (du, now.octaves) == octaves0, hn::BitCast (du, now.kRes) == kRes0);
        const auto past = hn::Not (hn::FirstN (du, (std::size_t) (numOs - i) * L)); // samples past the run
        if (! hn::AllTrue (du, hn::Or (same, past)))
            return false;
    }
    return true;
}

HWY_NOINLINE void runFilterInputs (const Consts& c, const State& st, const Work& w, int numOs) noexcept
{
    const int step = wideStep();
    const VW one = wide (1.0f), zero = hn::Zero (DW());
    const VW level1 = c.level1.w(), level2 = c.level2.w(), subLevel = c.subLevel.w(), noiseLevel = c.noiseLevel.w();
    const VW fold1Gain = c.fold1Gain.w(), fold1Mix = c.fold1Mix.w(), fold2Gain = c.fold2Gain.w(), fold2Mix = c.fold2Mix.w();
    const VW cutoffOffset = c.cutoffOffset.w(), envDepth = c.envDepth.w(), filterFm4 = c.filterFm4.w();
    const VW maxCutoff = c.maxCutoff.w(), maxFilter2 = c.maxFilter2.w(), piOverF = c.piOverF.w();
    const VW accentGain = c.accentGain.w(), thump09 = c.thump09.w(), velocityGain = c.velocityGain.w();
    const bool f2Moves = st.filter2Moves;
    // What no LFO reaches is left unwritten by the modulation: its plain value stands in.
    const LfoReach reach (c, w, numOs);
    const bool cutMod = reach.any (destCutoff), resMod = reach.any (destRes), driveMod = reach.any (destDrive);
    const bool f2Mod = reach.any (destFilter2), ampMod = reach.any (destAmp), noiseMod = reach.any (destNoise);

    // 14. folds (never on NOISE)
    auto oscillator2 = [&] (int i) HWY_ATTR __attribute__ ((always_inline)) {
        const VW o2 = atW (w.o2, i);
        return c.fold2.any ? select (c.fold2.w(), o2 + (sinQuarterTurns (o2 * fold2Gain) - o2) * fold2Mix, o2) : o2;
    };
    // 18. cutoff and resonance
    auto cutoffOf = [&] (int i, VW o2) HWY_ATTR __attribute__ ((always_inline)) {
        const VW cutOct = atW (w.sm[smCutoff], i) + cutoffOffset + envDepth * atW (w.fLevel, i)
                          + (cutMod ? atW (w.modCut, i) : zero) + filterFm4 * o2;
        const VW kRes
            = wide (4.0f) * clamp (wide (1.05f) * (atW (w.sm[smResonance], i) + (resMod ? atW (w.modRes, i) : zero)), 0.0f, 1.08f);
        return Cutoff { cutOct, kRes };
    };
    auto cutoffAt = [&] (int i) HWY_ATTR __attribute__ ((always_inline)) { return cutoffOf (i, oscillator2 (i)); };
    // 19. the ladder's coefficient, and b and the divisor of u = a - b (G^3 s1 + G^2 s2 + G s3 + s4):
    // the ladder's only division leaves its chain
    struct Ladder
    {
        VW G, b, inv;
    };
    auto ladderAt = [&] (const Cutoff& cut) HWY_ATTR __attribute__ ((always_inline)) {
        const VW g = lanes::HWY_NAMESPACE::tan (piOverF * clamp (exp2 (cut.octaves), wide (20.0f), maxCutoff));
        const VW G = g / (one + g);
        const VW G2 = G * G;
        const VW inv = one / (one + cut.kRes * G2 * G2);
        return Ladder { G, cut.kRes * (one - G) * inv, inv };
    };
    // A cutoff that holds still (no envelope, LFO or FILTER FM moving it) is worked out once.
    const bool still = holdsStill (cutoffAt, numOs);
    const Ladder stillLadder = still ? ladderAt (cutoffAt (0)) : Ladder { zero, zero, zero };
    const VW stillKRes = still ? cutoffAt (0).kRes : zero;

    for (int i = 0; i < numOs; i += step)
    {
        VW o1 = atW (w.o1, i);
        if (c.fold1.any)
            o1 = select (c.fold1.w(), o1 + (sinQuarterTurns (o1 * fold1Gain) - o1) * fold1Mix, o1);
        const VW o2 = oscillator2 (i);

        // 16. mix
        const VW noise = atW (w.noise, i);
        const VW mix = o1 * level1 + o2 * level2 + atW (w.sub, i) * subLevel
                       + clamp (noiseLevel + (noiseMod ? atW (w.modNoise, i) : zero), 0.0f, 1.0f) * noise * wide (1.4f);

        // 18.-19. cutoff, resonance, drive and the ladder's input
        const Cutoff cut = still ? Cutoff { zero, stillKRes } : cutoffOf (i, o2);
        const Ladder ladder = still ? stillLadder : ladderAt (cut);
        const VW drive = atW (w.sm[smDrive], i), modDrive = driveMod ? atW (w.modDrive, i) : zero;
        const VW D = select (modDrive != zero, clamp (drive + modDrive, 0.0f, 1.0f), drive);
        const VW x = mix * (one + wide (6.0f) * D * D) * accentGain + atW (w.draw, i) * wide (0.0001f);
        const VW resGain = one + wide (0.9f) * cut.kRes * atW (w.sm[smResBass], i);
        putW (w.G, i, ladder.G);
        putW (w.a, i, x * resGain * ladder.inv);
        putW (w.b, i, ladder.b);

        // 20. the second filter's coefficient and input gain, where they move
        if (f2Moves)
        {
            putW (w.f2G, i, filter2G (atW (w.sm[smFilter2], i) + (f2Mod ? atW (w.modF2, i) : zero), maxFilter2, piOverF));
        }
        if (st.filter2GainMoves)
        {
            const VW d = atW (w.sm[smDrive], i);
            putW (w.f2Gain, i, (one + wide (0.9f) * atW (w.sm[smResonance], i) * (one - atW (w.sm[smResBass], i)))
                                   / (wide (0.55f) + wide (0.45f) * hn::Sqrt (one + wide (6.0f) * d * d)));
        }

        // 22. VCA
        const VW a = select (c.vcaEnv.w(), atW (w.aLevel, i), select (c.vcaGate.w(), atW (w.gate, i), one));
        const VW amp = ampMod ? atW (w.amp, i) : one;
        putW (w.vca, i, (one + thump09 * atW (w.thump, i)) * amp * a * velocityGain);
    }
}
} // namespace vesk::pelquen::HWY_NAMESPACE::quad
HWY_AFTER_NAMESPACE();
#endif // HWY_TARGET != HWY_SCALAR

#endif
