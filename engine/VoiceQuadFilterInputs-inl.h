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

// How the pass reads the per-sample arrays: every lane's samples as they lie, or only the
// rendering lanes' packed together (below).
struct AllLanes
{
    static constexpr bool packed = false;
    int span() const noexcept { return wideStep(); }
    VW load (const float* a, int i) const noexcept { return atW (a, i); }
    VW loadRun (const float* a, int i) const noexcept { return atW (a, i); }
    void store (float* a, int i, VW v) const noexcept { putW (a, i, v); }
    VW lanes (const Four& f) const noexcept { return f.w(); }
    MW mask (const Flag& f) const noexcept { return f.w(); }
};

// With one or two lanes rendering, three quarters or half of every wide vector would be
// idle lanes' arithmetic: the rendering lanes' values are packed into whole vectors, several
// samples more to a vector, and spread back on the way out (zeros in the idle lanes, what
// they give from their zeros). Each value meets the same operations as in AllLanes. D: the
// floats, or the doubles of the oscillators' phases.
template <int k, class D = DW>
struct PackedLanes
{
    using T = hn::TFromD<D>;
    using V = hn::Vec<D>;
    static constexpr bool packed = true;
    static constexpr int N = (int) hn::MaxLanes (D());
    static constexpr int sources = L / k;      // wide vectors per packed one
    static constexpr int part = N / sources;   // packed values each of them gives
    static_assert (N >= 2 * L && N % sources == 0 && part % k == 0, "whole samples per part");
    using Index = hwy::MakeSigned<T>;
    using Idx = decltype (hn::SetTableIndices (D(), (const Index*) nullptr));

    Idx in, out[sources];
    hn::Mask<D> rendering;

    // The indices worked out in vectors: written lane by lane they would go through memory,
    // and the wide loads wait on the narrow stores, every sub-block.
    explicit PackedLanes (const bool* lanesRendering) noexcept
    {
        static_assert (L == 4 && (part & (part - 1)) == 0 && (k == 1 || k == 2), "shifts for the divisions");
        Index which[L] {};
        int count = 0;
        for (int l = 0; l < L; ++l)
        {
            which[count] = (Index) l; // kept where the lane renders
            count += lanesRendering[l] ? 1 : 0;
        }
        const hn::RebindToSigned<D> di;
        using VI = hn::Vec<decltype (di)>;
        const VI e = hn::Iota (di, 0), one = hn::Set (di, Index (1));
        const VI lane = hn::And (e, hn::Set (di, Index (L - 1)));
        const auto first = lane == hn::Set (di, which[0]);
        // a part's value e: sample e / k, the (e % k)th rendering lane
        const VI inPart = hn::And (e, hn::Set (di, Index (part - 1)));
        VI sample = inPart, pick = hn::Set (di, which[0]);
        // lane p of source s: s * part + its sample's place in the part, and its rendering
        // lane's beside it (idle lanes are cleared)
        VI slot = hn::ShiftRight<2> (e);
        auto on = first;
        if constexpr (k == 2)
        {
            sample = hn::ShiftRight<1> (inPart);
            pick = hn::IfThenElse (hn::And (inPart, one) == hn::Zero (di), pick, hn::Set (di, which[1]));
            slot = hn::ShiftLeft<1> (slot) + hn::IfThenZeroElse (first, one);
            on = hn::Or (first, lane == hn::Set (di, which[1]));
        }
        in = hn::IndicesFromVec (D(), hn::ShiftLeft<2> (sample) + pick);
        for (int s = 0; s < sources; ++s)
            out[s] = hn::IndicesFromVec (D(), slot + hn::Set (di, Index (s * part)));
        rendering = hn::RebindMask (D(), on);
    }

    int span() const noexcept { return N / k; }

    V pack (const T* from) const noexcept
    {
        V v = hn::TableLookupLanes (hn::LoadU (D(), from + (sources - 1) * N), in);
        for (int s = sources - 2; s >= 0; --s)
            v = hn::IfThenElse (hn::FirstN (D(), (std::size_t) ((s + 1) * part)),
                                hn::TableLookupLanes (hn::LoadU (D(), from + s * N), in), v);
        return v;
    }
    V load (const T* a, int i) const noexcept { return pack (a + i * L); }
    // a modulation run, which may be one of the plain ones: those need no packing
    V loadRun (const T* a, int i) const noexcept
    {
        if (a == plain.zeros)
            return hn::Zero (D());
        if (a == plain.ones)
            return hn::Set (D(), T (1));
        return load (a, i);
    }
    void store (T* a, int i, V v) const noexcept
    {
        for (int s = 0; s < sources; ++s)
            hn::StoreU (hn::IfThenElseZero (rendering, hn::TableLookupLanes (v, out[s])), D(), a + i * L + s * N);
    }
    // every source vector alike (four lanes repeated): one look-up
    V lanes (V repeated) const noexcept { return hn::TableLookupLanes (repeated, in); }
    V lanes (const Four& f) const noexcept { return lanes (f.w()); }
    hn::Mask<D> mask (const Flag& f) const noexcept { return lanes (f.f) > hn::Zero (D()); }
};

// others: some LFO aims at resonance, drive, noise or AMP; cutoffs: at either cutoff. Where
// none does, their plain values leave the sums as they are: adding +0 can change only the
// sign of a zero, which the clamps (maxps gives +0 for a zero against +0) and exp2 (1 for
// either zero) drop, a drive of +0 is not applied, and a factor of 1 is exact.
// Runs samples from..to in whole spans of the view; gives where it stopped.
template <bool others, bool cutoffs, class View>
inline int runFilterInputsOver (const View& v, const Consts& c, const State& st, const Work& w, int from, int to) noexcept
{
    const int step = v.span();
    const int end = View::packed ? from + (to - from) / step * step : to;
    if (end <= from)
        return from;
    const VW one = wide (1.0f), zero = hn::Zero (DW());
    const VW level1 = v.lanes (c.level1), level2 = v.lanes (c.level2), subLevel = v.lanes (c.subLevel);
    const VW noiseLevel = v.lanes (c.noiseLevel);
    const VW fold1Gain = v.lanes (c.fold1Gain), fold1Mix = v.lanes (c.fold1Mix), fold2Gain = v.lanes (c.fold2Gain);
    const VW fold2Mix = v.lanes (c.fold2Mix);
    const VW cutoffOffset = v.lanes (c.cutoffOffset), envDepth = v.lanes (c.envDepth), filterFm4 = v.lanes (c.filterFm4);
    const VW maxCutoff = v.lanes (c.maxCutoff), maxFilter2 = v.lanes (c.maxFilter2), piOverF = v.lanes (c.piOverF);
    const VW accentGain = v.lanes (c.accentGain), thump09 = v.lanes (c.thump09), velocityGain = v.lanes (c.velocityGain);
    const bool f2Moves = st.filter2Moves, f2GainMoves = st.filter2GainMoves;
    const bool folds1 = c.fold1.any, folds2 = c.fold2.any;
    const MW fold1 = v.mask (c.fold1), fold2 = v.mask (c.fold2);
    // Where every rendering lane takes its VCA from the same source the select goes (what
    // idle lanes get is never read).
    bool allEnv = true, allGate = true;
    for (int l = 0; l < L; ++l)
        if (c.rendering[l])
        {
            allEnv = allEnv && c.vcaEnv.f.x[l] > 0.0f;
            allGate = allGate && c.vcaGate.f.x[l] > 0.0f;
        }
    const MW vcaEnv = v.mask (c.vcaEnv), vcaGate = v.mask (c.vcaGate);
    // What no LFO aims at is left unwritten by the modulation: its plain value stands in.
    auto reach = [&] (int dest) { return lfoAims (c, dest); };
    const float* const cutRun = reach (destCutoff) ? w.modCut : plain.zeros;
    const float* const resRun = reach (destRes) ? w.modRes : plain.zeros;
    const float* const driveRun = reach (destDrive) ? w.modDrive : plain.zeros;
    const float* const f2Run = reach (destFilter2) ? w.modF2 : plain.zeros;
    const float* const noiseRun = reach (destNoise) ? w.modNoise : plain.zeros;
    const float* const ampRun = reach (destAmp) ? w.amp : plain.ones;

    const VW plainNoise = clamp (noiseLevel, 0.0f, 1.0f);
    for (int i = from; i < end; i += step)
    {
        // 14. folds (never on NOISE)
        VW o1 = v.load (w.o1, i), o2 = v.load (w.o2, i);
        if (folds1)
            o1 = select (fold1, o1 + (sinQuarterTurns (o1 * fold1Gain) - o1) * fold1Mix, o1);
        if (folds2)
            o2 = select (fold2, o2 + (sinQuarterTurns (o2 * fold2Gain) - o2) * fold2Mix, o2);

        // 16. mix
        const VW noise = v.load (w.noise, i);
        const VW mix = o1 * level1 + o2 * level2 + v.load (w.sub, i) * subLevel
                       + (others ? clamp (noiseLevel + v.loadRun (noiseRun, i), 0.0f, 1.0f) : plainNoise) * noise * wide (1.4f);

        // 18.-19. cutoff, resonance, drive and the ladder's input
        VW cutSum = v.load (w.sm[smCutoff], i) + cutoffOffset + envDepth * v.load (w.fLevel, i);
        if constexpr (cutoffs)
            cutSum = cutSum + v.loadRun (cutRun, i);
        const VW cutOct = cutSum + filterFm4 * o2;
        const VW g = lanes::HWY_NAMESPACE::tan (piOverF * clamp (exp2 (cutOct), wide (20.0f), maxCutoff));
        const VW G = g / (one + g);
        const VW resonance = v.load (w.sm[smResonance], i);
        const VW res = others ? resonance + v.loadRun (resRun, i) : resonance;
        const VW kRes = wide (4.0f) * clamp (wide (1.05f) * res, 0.0f, 1.08f);
        const VW drive = v.load (w.sm[smDrive], i);
        VW D = drive;
        if constexpr (others)
        {
            const VW modDrive = v.loadRun (driveRun, i);
            D = select (modDrive != zero, clamp (drive + modDrive, 0.0f, 1.0f), drive);
        }
        const VW x = mix * (one + wide (6.0f) * D * D) * accentGain + v.load (w.draw, i) * wide (0.0001f);
        const VW resBass = v.load (w.sm[smResBass], i);
        const VW resGain = one + wide (0.9f) * kRes * resBass;
        // u = a - b (G^3 s1 + G^2 s2 + G s3 + s4): the ladder's only division leaves its chain
        const VW G2 = G * G;
        const VW inv = one / (one + kRes * G2 * G2);
        v.store (w.G, i, G);
        v.store (w.a, i, x * resGain * inv);
        v.store (w.b, i, kRes * (one - G) * inv);

        // 20. the second filter's coefficient and input gain, where they move
        if (f2Moves)
        {
            const VW f2 = cutoffs ? v.load (w.sm[smFilter2], i) + v.loadRun (f2Run, i) : v.load (w.sm[smFilter2], i);
            v.store (w.f2G, i, filter2G (f2, maxFilter2, piOverF));
        }
        if (f2GainMoves)
            v.store (w.f2Gain, i, (one + wide (0.9f) * resonance * (one - resBass))
                                      / (wide (0.55f) + wide (0.45f) * hn::Sqrt (one + wide (6.0f) * drive * drive)));

        // 22. VCA
        const VW a = allEnv    ? v.load (w.aLevel, i)
                     : allGate ? v.load (w.gate, i)
                               : select (vcaEnv, v.load (w.aLevel, i), select (vcaGate, v.load (w.gate, i), one));
        const VW thumped = one + thump09 * v.load (w.thump, i);
        v.store (w.vca, i, (others ? thumped * v.loadRun (ampRun, i) : thumped) * a * velocityGain);
    }
    return end;
}

template <bool others, bool cutoffs>
inline void runFilterInputsAs (const Consts& c, const State& st, const Work& w, int numOs) noexcept
{
    int from = 0;
    if constexpr (hn::MaxLanes (DW()) >= 2 * L)
    {
        if (c.renderingLanes == 1)
            from = runFilterInputsOver<others, cutoffs> (PackedLanes<1> (c.rendering), c, st, w, 0, numOs);
        else if (c.renderingLanes == 2)
            from = runFilterInputsOver<others, cutoffs> (PackedLanes<2> (c.rendering), c, st, w, 0, numOs);
    }
    if (from < numOs)
        runFilterInputsOver<others, cutoffs> (AllLanes(), c, st, w, from, numOs);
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
