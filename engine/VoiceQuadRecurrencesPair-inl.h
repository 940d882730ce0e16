// Pass 1 for two quads at once (a crossing's two engines), each given what runRecurrences
// gives it alone. Included once per instruction set through VoiceQuadRecurrences-inl.h; the
// guard toggles with the target.

#if defined(VESK_ENGINE_VOICE_QUAD_RECURRENCES_PAIR_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VESK_ENGINE_VOICE_QUAD_RECURRENCES_PAIR_INL_H_
#undef VESK_ENGINE_VOICE_QUAD_RECURRENCES_PAIR_INL_H_
#else
#define VESK_ENGINE_VOICE_QUAD_RECURRENCES_PAIR_INL_H_
#endif

#include "engine/VoiceQuadRecurrences-inl.h"

#if HWY_TARGET != HWY_SCALAR
HWY_BEFORE_NAMESPACE();
namespace vesk::pelquen::HWY_NAMESPACE::quad
{
using namespace vesk::lanes::HWY_NAMESPACE;
using namespace voice;

#if HWY_MAX_BYTES >= 32
// Two quads' float recurrences in eight-float vectors, quad A's lanes low, B's high; the
// double chains (LFO phases, glide) stay each quad's own. A value only one quad moves runs
// in both halves: the other half is held (a settled smoothing with its value as the target,
// a one-pole behind a mask), so it keeps its bits and writes what its fill wrote.
using DP = hn::FixedTag<float, 8>;
using VP = hn::Vec<DP>;
using MP = hn::Mask<DP>;
using DUP = hn::RebindToUnsigned<DP>;
using VUP = hn::Vec<DUP>;

inline VP joined (VF a, VF b) noexcept { return hn::Combine (DP(), b, a); }
inline MP joined (MF a, MF b) noexcept
{
    return hn::MaskFromVec (joined (hn::VecFromMask (DF(), a), hn::VecFromMask (DF(), b)));
}
inline MP joined (bool a, bool b) noexcept
{
    return joined (hn::FirstN (DF(), a ? L : 0), hn::FirstN (DF(), b ? L : 0));
}
inline VF lowOf (VP v) noexcept { return hn::LowerHalf (DF(), v); }
inline VF highOf (VP v) noexcept { return hn::UpperHalf (DF(), v); }
inline bool any (MP m) noexcept { return ! hn::AllFalse (DP(), m); }
inline bool every (MP m) noexcept { return hn::AllTrue (DP(), m); }

#if HWY_MAX_BYTES >= 64
// Two quads' LFO phases in one vector of eight doubles: the steps are LfoLanes::step's, lane
// by lane. Quads of two modes run the general one, which gives every lane what the narrower
// modes give it (a free phase never turns negative, its rate being positive). A wrap is taken
// off as the whole part unless both quads may take off one (the two give the same bits where
// one may).
class LfoPair
{
public:
    using DD8 = hn::FixedTag<double, 8>;
    using V8 = hn::Vec<DD8>;
    using M8 = hn::Mask<DD8>;

    LfoPair (const LfoLanes& a, const LfoLanes& b) noexcept
        : mode (a.mode == b.mode ? a.mode : LfoLanes::anyMode), wrapsByOne (a.wrapsByOne && b.wrapsByOne),
          synced (join (a.synced, b.synced)), start (join (a.start, b.start)), inc (join (a.inc, b.inc)), one (hn::Set (DD8(), 1.0)),
          ph (join (a.ph, b.ph)), syncedPh (join (a.syncedPh, b.syncedPh)), lastWhole (join (a.lastWhole, b.lastWhole)),
          iD (join (a.iD, b.iD))
    {
    }

    HWY_INLINE VP step (MP& draw) noexcept
    {
        if (mode == LfoLanes::freeMode)
        {
            M8 over;
            ph = freeStep (over);
            draw = toFloatMask (over);
            return hn::DemoteTo (DP(), ph);
        }
        const V8 sp = start + iD * inc;
        iD = iD + one;
        if (mode == LfoLanes::syncedMode)
        {
            ph = sp;
            const V8 whole = hn::Floor (sp);
            draw = toFloatMask (whole != lastWhole);
            lastWhole = whole;
            return hn::DemoteTo (DP(), sp - whole);
        }
        if (mode == LfoLanes::mixedMode)
        {
            M8 over;
            ph = freeStep (over);
            const V8 whole = hn::Floor (sp);
            draw = toFloatMask (hn::Or (hn::And (synced, whole != lastWhole), hn::AndNot (synced, over)));
            lastWhole = whole;
            syncedPh = sp;
            return hn::DemoteTo (DP(), hn::IfThenElse (synced, sp - whole, ph));
        }
        V8 freePhase = ph + inc;
        const M8 wrapped = freePhase >= one;
        freePhase = hn::IfThenElse (wrapped, freePhase - hn::Floor (freePhase), freePhase);
        const M8 crossed = hn::Floor (sp) != hn::Floor (ph);
        ph = hn::IfThenElse (synced, sp, freePhase);
        draw = toFloatMask (hn::Or (hn::And (synced, crossed), hn::AndNot (synced, wrapped)));
        const M8 whole = hn::Or (synced, ph < hn::Zero (DD8()));
        return hn::DemoteTo (DP(), hn::IfThenElse (whole, ph - hn::Floor (ph), ph));
    }

    // The halves back to their quads' phases (the general mode's phase is every lane's, which
    // a quad in a mix reads from its synced lanes too).
    void finish (LfoLanes& a, LfoLanes& b) const noexcept
    {
        const hn::Half<DD8> dh;
        a.ph.p[0] = hn::LowerHalf (dh, ph);
        b.ph.p[0] = hn::UpperHalf (dh, ph);
        const V8 synced = mode == LfoLanes::anyMode ? ph : syncedPh;
        a.syncedPh.p[0] = hn::LowerHalf (dh, synced);
        b.syncedPh.p[0] = hn::UpperHalf (dh, synced);
        a.lastWhole.p[0] = hn::LowerHalf (dh, lastWhole);
        b.lastWhole.p[0] = hn::UpperHalf (dh, lastWhole);
        a.iD.p[0] = hn::LowerHalf (dh, iD);
        b.iD.p[0] = hn::UpperHalf (dh, iD);
    }

private:
    static_assert (doubleParts == 1, "four doubles in one vector");
    static V8 join (const VD& a, const VD& b) noexcept { return hn::Combine (DD8(), b.p[0], a.p[0]); }
    static M8 join (const MD& a, const MD& b) noexcept
    {
        const DD dd;
        return hn::MaskFromVec (hn::Combine (DD8(), hn::VecFromMask (dd, b.p[0]), hn::VecFromMask (dd, a.p[0])));
    }
    static MP toFloatMask (M8 m) noexcept
    {
        return hn::DemoteTo (DP(), hn::IfThenElseZero (m, hn::Set (DD8(), 1.0))) > hn::Zero (DP());
    }

    HWY_INLINE V8 freeStep (M8& over) const noexcept
    {
        const V8 p = ph + inc;
        over = p >= one;
        return hn::IfThenElse (over, wrapsByOne ? p - one : p - hn::Floor (p), p);
    }

    LfoLanes::Mode mode;
    bool wrapsByOne;
    M8 synced;
    V8 start, inc, one, ph, syncedPh, lastWhole, iD;
};
#endif

class RecurrencesPair
{
public:
    RecurrencesPair (Recurrences& qa, Recurrences& qb, int n) noexcept : a (qa), b (qb), numOs (n)
    {
        for (int j = 0; j < numSmoothed; ++j)
        {
            const bool movesA = a.moves (j), movesB = b.moves (j);
            if (! movesA && ! movesB)
                continue;
            const MF none = hn::FirstN (DF(), 0), every4 = hn::FirstN (DF(), L);
            raw[j] = joined (movesA ? a.raw[j] : a.sm[j], movesB ? b.raw[j] : b.sm[j]);
            target[j] = joined (movesA ? a.target[j] : a.sm[j], movesB ? b.target[j] : b.sm[j]);
            settled[j] = joined (movesA ? none : every4, movesB ? none : every4);
            sm[j] = joined (a.sm[j], b.sm[j]);
            moving[numMoving++] = j;
            movedAtAll[j] = true;
            a.w.held->sm[j].covered = 0;
            b.w.held->sm[j].covered = 0;
        }
        smoothCoeff = joined (a.smoothCoeff, b.smoothCoeff);
        for (int k = 0; k < 2; ++k)
            lfoHold[k] = joined (a.lfoHold[k], b.lfoHold[k]);
        rng = hn::Combine (DUP(), b.rng, a.rng);
        thumping = a.thumping || b.thumping;
        thumpOn = joined (a.thumping, b.thumping);
        thump = joined (a.thump, b.thump);
        thumpDecay = joined (a.thumpDecay, b.thumpDecay);
        noise = joined (a.noise, b.noise);
        gating = a.gating || b.gating;
        gateOn = joined (a.gating, b.gating);
        gate = joined (a.gate, b.gate);
        gateTarget = joined (a.gateTarget, b.gateTarget);
        gateCoeff = joined (a.gateCoeff, b.gateCoeff);
        for (int e = 0; e < 2; ++e)
        {
            enveloping[e] = a.enveloping[e] || b.enveloping[e];
            envOn[e] = joined (a.enveloping[e], b.enveloping[e]);
            level[e] = joined (a.envelope[e].level, b.envelope[e].level);
            envTarget[e] = joined (a.envelope[e].target, b.envelope[e].target);
            rate[e] = joined (a.envelope[e].rate, b.envelope[e].rate);
            active[e] = joined (a.envelope[e].active, b.envelope[e].active);
        }
        // what one quad moves is written sample by sample into the other's array too
        HeldRecords &ha = *a.w.held, &hb = *b.w.held;
        if (thumping)
            ha.thump.covered = hb.thump.covered = 0;
        if (gating)
            ha.gate.covered = hb.gate.covered = 0;
        if (enveloping[0])
            ha.fLevel.covered = hb.fLevel.covered = 0;
        if (enveloping[1])
            ha.aLevel.covered = hb.aLevel.covered = 0;
        holdA[0] = a.c.lfo[0].shape.hold.any;
        holdA[1] = a.c.lfo[1].shape.hold.any;
        holdB[0] = b.c.lfo[0].shape.hold.any;
        holdB[1] = b.c.lfo[1].shape.hold.any;
    }

    HWY_INLINE void run() noexcept
    {
        // the glides and the outputs' places in locals, which stay in registers
        Recurrences::Chains ka = a.chains(), kb = b.chains();
#if HWY_MAX_BYTES >= 64
        LfoPair p0 (a.lfo[0], b.lfo[0]), p1 (a.lfo[1], b.lfo[1]);
        for (int i = 0; i < numOs; ++i)
        {
            MP drawAt[2];
            const VP x0 = p0.step (drawAt[0]), x1 = p1.step (drawAt[1]);
            putBoth (ka.lfoX[0], kb.lfoX[0], i, x0);
            putBoth (ka.lfoX[1], kb.lfoX[1], i, x1);
            ka.glide (i);
            kb.glide (i);
            floats (i, drawAt, ka, kb);
        }
        p0.finish (a.lfo[0], b.lfo[0]);
        p1.finish (a.lfo[1], b.lfo[1]);
#else
        LfoLanes a0 = a.lfo[0], a1 = a.lfo[1], b0 = b.lfo[0], b1 = b.lfo[1];
        for (int i = 0; i < numOs; ++i)
        {
            MD drawA[2], drawB[2];
            put (ka.lfoX[0], i, a0.step (drawA[0]));
            put (ka.lfoX[1], i, a1.step (drawA[1]));
            ka.glide (i);
            put (kb.lfoX[0], i, b0.step (drawB[0]));
            put (kb.lfoX[1], i, b1.step (drawB[1]));
            kb.glide (i);
            const MP drawAt[2] { joined (toFloatMask (drawA[0]), toFloatMask (drawB[0])),
                                 joined (toFloatMask (drawA[1]), toFloatMask (drawB[1])) };
            floats (i, drawAt, ka, kb);
        }
        a.lfo[0] = a0;
        a.lfo[1] = a1;
        b.lfo[0] = b0;
        b.lfo[1] = b1;
#endif
        a.keepGlide (ka);
        b.keepGlide (kb);
        // the halves back to their quads, for finish
        for (int m = 0; m < numSmoothed; ++m)
        {
            if (wasMoving (m))
            {
                a.sm[m] = lowOf (sm[m]);
                b.sm[m] = highOf (sm[m]);
            }
        }
        for (int k = 0; k < 2; ++k)
        {
            a.lfoHold[k] = lowOf (lfoHold[k]);
            b.lfoHold[k] = highOf (lfoHold[k]);
        }
        a.rng = hn::LowerHalf (DU(), rng);
        b.rng = hn::UpperHalf (DU(), rng);
        a.thump = lowOf (thump);
        b.thump = highOf (thump);
        a.noise = lowOf (noise);
        b.noise = highOf (noise);
        a.gate = lowOf (gate);
        b.gate = highOf (gate);
        for (int e = 0; e < 2; ++e)
        {
            a.envelope[e].level = lowOf (level[e]);
            b.envelope[e].level = highOf (level[e]);
        }
    }

private:
    bool wasMoving (int j) const noexcept { return movedAtAll[j]; }

    static HWY_INLINE void putBoth (float* outA, float* outB, int i, VP v) noexcept
    {
        put (outA, i, lowOf (v));
        put (outB, i, highOf (v));
    }

    // ka and kb hold where the quads' outputs go
    HWY_INLINE void floats (int i, const MP (&drawAt)[2], const Recurrences::Chains& ka,
                            const Recurrences::Chains& kb) noexcept
    {
        const Work &wa = a.w, &wb = b.w;
        for (int m = 0; m < numMoving;)
        {
            const int j = moving[m];
            const VP eps = hn::Set (DP(), (j == smCutoff || j == smFilter2) ? 0.0001f : 0.00001f);
            raw[j] = raw[j] + (target[j] - raw[j]) * smoothCoeff;
            settled[j] = hn::Or (settled[j], hn::Abs (target[j] - raw[j]) < eps);
            sm[j] = hn::IfThenElse (settled[j], target[j], raw[j]);
            putBoth (wa.sm[j], wb.sm[j], i, sm[j]);
            if (every (settled[j]))
            {
                fill (wa.sm[j] + (i + 1) * L, lowOf (sm[j]), numOs - i - 1);
                fill (wb.sm[j] + (i + 1) * L, highOf (sm[j]), numOs - i - 1);
                moving[m] = moving[--numMoving];
            }
            else
            {
                ++m;
            }
        }

        // the LFOs' draws, in order (LFO 1, LFO 2, then the noise's), each lane its own generator
        for (int k = 0; k < 2; ++k)
        {
            if (any (drawAt[k]))
                lfoHold[k] = hn::IfThenElse (drawAt[k], randomBipolar (rng, drawAt[k]), lfoHold[k]);
            if (holdA[k])
                put (ka.lfoHoldOut[k], i, lowOf (lfoHold[k]));
            if (holdB[k])
                put (kb.lfoHoldOut[k], i, highOf (lfoHold[k]));
        }

        if (thumping)
        {
            thump = hn::IfThenElse (thumpOn, thump * thumpDecay, thump);
            putBoth (ka.thumpOut, kb.thumpOut, i, thump);
        }

        rng = xorshift (rng);
        const VP r = bipolarOf (rng);
        noise = noise + (r - noise) * hn::Set (DP(), 0.45f);
        putBoth (ka.drawOut, kb.drawOut, i, r);
        putBoth (ka.noiseOut, kb.noiseOut, i, noise);

        for (int e = 0; e < 2; ++e)
        {
            if (enveloping[e])
            {
                const VP next = hn::IfThenElseZero (active[e], level[e] + (envTarget[e] - level[e]) * rate[e]);
                level[e] = hn::IfThenElse (envOn[e], next, level[e]);
                put (ka.levelOut[e], i, lowOf (level[e]));
                put (kb.levelOut[e], i, highOf (level[e]));
            }
        }
        if (gating)
        {
            gate = hn::IfThenElse (gateOn, gate + (gateTarget - gate) * gateCoeff, gate);
            putBoth (ka.gateOut, kb.gateOut, i, gate);
        }
    }

    Recurrences &a, &b;
    const int numOs;
    VP sm[numSmoothed], target[numSmoothed], raw[numSmoothed], smoothCoeff;
    MP settled[numSmoothed];
    int moving[numSmoothed] {};
    int numMoving = 0;
    bool movedAtAll[numSmoothed] {};
    VP lfoHold[2];
    VUP rng;
    bool thumping = false, gating = false, enveloping[2] {};
    bool holdA[2] {}, holdB[2] {};
    MP thumpOn, gateOn, envOn[2], active[2];
    VP thump, thumpDecay, noise, gate, gateTarget, gateCoeff, level[2], envTarget[2], rate[2];
};

// Two quads' recurrences (a crossing's two engines), as runRecurrences gives them for each.
HWY_NOINLINE void runRecurrencesPair (const Consts& ca, State& sa, const Work& wa, const Consts& cb, State& sb,
                                      const Work& wb, int numOs) noexcept
{
    Recurrences a (ca, sa, wa, numOs), b (cb, sb, wb, numOs);
    RecurrencesPair pair (a, b, numOs);
    pair.run();
    a.finish();
    b.finish();
}

#else
// Two quads' recurrences (a crossing's two engines), as runRecurrences gives them for each;
// the quads take turns run by run so that the tail of one's run overlaps the head of the
// other's.
HWY_NOINLINE void runRecurrencesPair (const Consts& ca, State& sa, const Work& wa, const Consts& cb, State& sb,
                                      const Work& wb, int numOs) noexcept
{
    Recurrences a (ca, sa, wa, numOs), b (cb, sb, wb, numOs);
    constexpr int run = 16;
    for (int i = 0; i < numOs; i += run)
    {
        const int end = std::min (i + run, numOs);
        a.run (i, end);
        b.run (i, end);
    }
    a.finish();
    b.finish();
}
#endif
} // namespace vesk::pelquen::HWY_NAMESPACE::quad
HWY_AFTER_NAMESPACE();
#endif // HWY_TARGET != HWY_SCALAR

#endif
