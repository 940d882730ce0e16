// Pass 1 of the voices side by side: the recurrences that need no oscillator.
// Included once per instruction set by VoiceQuad.cpp; the guard toggles with the target.

#if defined(VESK_ENGINE_VOICE_QUAD_RECURRENCES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VESK_ENGINE_VOICE_QUAD_RECURRENCES_INL_H_
#undef VESK_ENGINE_VOICE_QUAD_RECURRENCES_INL_H_
#else
#define VESK_ENGINE_VOICE_QUAD_RECURRENCES_INL_H_
#endif

#include "engine/VoiceQuadState-inl.h"

#if HWY_TARGET != HWY_SCALAR
HWY_BEFORE_NAMESPACE();
namespace vesk::pelquen::HWY_NAMESPACE::quad
{
using namespace vesk::lanes::HWY_NAMESPACE;
using namespace voice;

// ---------------------------------------------------------------------------------------
// Pass 1: the recurrences that need no oscillator: smoothing, LFO phases and their draws,
// glide, THUMP, noise, envelopes and the gate smoothing.

// One envelope on four lanes. Each lane's stage gives its level a target and a rate; they
// are worked out again only when some lane changes stage, which is rare.
struct EnvelopeLanes
{
    VF stage, level, sustain, attack, decay, release;
    VF target, rate;
    MF active, isAttack, isDecay, isRelease;

    void stageChanged() noexcept
    {
        isAttack = stage == all ((float) stageAttack);
        isDecay = stage == all ((float) stageDecay);
        const MF isSustain = stage == all ((float) stageSustain);
        isRelease = stage == all ((float) stageRelease);
        active = hn::Or (hn::Or (isAttack, isDecay), hn::Or (isSustain, isRelease));
        target = select (isAttack, all (1.6f), select (isRelease, hn::Zero (DF()), sustain));
        rate = select (isAttack, attack, select (isRelease, release, decay));
    }

    VF next() const noexcept { return hn::IfThenElseZero (active, level + (target - level) * rate); }
    MF changes (VF l) const noexcept
    {
        const MF toDecay = hn::And (isAttack, l >= all (1.0f));
        const MF toSustain = hn::And (isDecay, hn::Abs (l - sustain) < all (0.0001f));
        const MF toIdle = hn::And (isRelease, l < all (0.00001f));
        return hn::Or (hn::Or (toDecay, toSustain), toIdle);
    }

    // Whether every lane's next level is its level and no stage changes: then none ever
    // will within the block.
    bool stands() const noexcept
    {
        const VF l = next();
        return every (l == level) && ! any (changes (l));
    }

    // The sample's level, stage changes included (an idle lane stays at 0).
    VF tick() noexcept
    {
        VF l = next();
        if (any (changes (l)))
        {
            const MF toDecay = hn::And (isAttack, l >= all (1.0f));
            const MF toSustain = hn::And (isDecay, hn::Abs (l - sustain) < all (0.0001f));
            const MF toIdle = hn::And (isRelease, l < all (0.00001f));
            l = select (toDecay, all (1.0f), hn::IfThenZeroElse (toIdle, l));
            stage = select (toDecay, all ((float) stageDecay), stage);
            stage = select (toSustain, all ((float) stageSustain), stage);
            stage = hn::IfThenZeroElse (toIdle, stage);
            stageChanged();
        }
        level = l;
        return l;
    }
};

// One LFO's phase on four lanes, a sample at a time: all free, all synced (idle lanes count
// as either), a mix, or some free phase handed over negative. A wrap (free) or a new cycle
// (synced) calls for a draw of the hold value.
struct LfoLanes
{
    enum Mode { freeMode, syncedMode, mixedMode, anyMode };
    Mode mode = freeMode;
    MD synced;
    VD start, inc, one;
    VD ph;            // the phase; in a mix, the free lanes' (the synced lanes' is garbage)
    VD syncedPh;      // in a mix, the synced lanes' phase
    VD lastWhole, iD; // the whole part of the synced phase before; the sample's index
    // Every free phase below 1 and every increment below 1: a wrapped sum is then below 2
    // (the exact sum is at most 2 - 2^-52, which doubles hold), so its whole part is 1
    // and the phase stays below 1 for the next sample.
    bool wrapsByOne = false;

    void begin (const Consts& c, const State& st, int k) noexcept
    {
        const auto& lfo = c.lfo[k];
        synced = lfo.synced.d();
        start = lfo.start.v();
        inc = lfo.inc.v();
        one = allD (1.0);
        ph = syncedPh = st.lfoPhase[k].v();
        lastWhole = floorD (ph);
        iD = allD (0.0);
        bool allSynced = true, negative = false;
        wrapsByOne = true;
        for (int l = 0; l < L; ++l)
        {
            const bool isSynced = lfo.synced.f.x[l] > 0.0f;
            allSynced = allSynced && (! c.rendering[l] || isSynced);
            negative = negative || st.lfoPhase[k].x[l] < 0.0;
            wrapsByOne = wrapsByOne && (isSynced || (st.lfoPhase[k].x[l] < 1.0 && lfo.inc.x[l] < 1.0));
        }
        mode = negative ? anyMode : (allSynced ? syncedMode : (lfo.synced.any ? mixedMode : freeMode));
    }

    // The free phase's next value over every lane; `over` is where it wrapped.
    template <bool byOne = false>
    HWY_INLINE VD freeStep (MD& over) const noexcept
    {
        const VD p = ph + inc;
        over = p >= one;
        return select (over, byOne || wrapsByOne ? p - one : p - floorD (p), p);
    }

    // The sample's phase fraction, and where it calls for a draw. A caller that knows the
    // mode (`known`, else -1) and that wraps take off one (`byOne`) has them compiled in.
    template <int known = -1, bool byOne = false>
    HWY_INLINE VF step (MD& draw) noexcept
    {
        const Mode m = known >= 0 ? static_cast<Mode> (known) : mode;
        if (m == freeMode)
        {
            ph = freeStep<byOne> (draw);
            return toFloat (ph);
        }
        const VD sp = start + iD * inc;
        iD = iD + one;
        if (m == syncedMode)
        {
            ph = sp;
            const VD whole = floorD (sp);
            draw = whole != lastWhole;
            lastWhole = whole;
            return toFloat (sp - whole);
        }
        if (m == mixedMode)
        {
            // the free lanes' chain runs apart from the synced phase; only the result picks
            MD over;
            ph = freeStep<byOne> (over);
            const VD whole = floorD (sp);
            draw = (synced & (whole != lastWhole)) | andNot (synced, over);
            lastWhole = whole;
            syncedPh = sp;
            return toFloat (select (synced, sp - whole, ph));
        }
        VD freePhase = ph + inc;
        const MD wrapped = freePhase >= one;
        freePhase = select (wrapped, freePhase - floorD (freePhase), freePhase);
        const MD crossed = floorD (sp) != floorD (ph);
        ph = select (synced, sp, freePhase);
        draw = (synced & crossed) | andNot (synced, wrapped);
        // A free phase is already 0..1 unless it was handed over negative.
        return toFloat (select (synced | (ph < allD (0.0)), ph - floorD (ph), ph));
    }

    VD phase() const noexcept { return mode == mixedMode ? select (synced, syncedPh, ph) : ph; }
};

// Pass 1 for one quad, set up from the block's start and run a sample at a time, so that
// its chains (the LFOs' phases, the glide, the smoothing, the noise, the envelopes) overlap,
// and a pair of quads can take turns sample by sample.
class Recurrences
{
public:
    Recurrences (const Consts& consts, State& state, const Work& work, int n) noexcept
        : c (consts), st (state), w (work), numOs (n)
    {
        for (int j = 0; j < numSmoothed; ++j)
        {
            sm[j] = st.sm[j].v();
            target[j] = c.target[j].v();
        }
        // Only the values some lane holds off its target move (one on its target stays there),
        // and each settles for good within the block, the targets holding still.
        smoothCoeff = c.smoothCoeff.v();
        for (int j = 0; j < numSmoothed; ++j)
        {
            if (c.smoothing && ! every (sm[j] == target[j]))
            {
                raw[j] = sm[j];
                settled[j] = hn::Not (hn::FirstN (DF(), L));
                moving[numMoving++] = j;
                w.held->sm[j].covered = 0;
            }
            else
            {
                fillHeld (w.sm[j], sm[j], numOs, w.held->sm[j]);
            }
        }
        st.filter2Moves = c.filter2Moves.any || moves (smFilter2);
        st.filter2GainMoves = moves (smDrive) || moves (smResonance) || moves (smResBass);

        for (int k = 0; k < 2; ++k)
        {
            lfo[k].begin (c, st, k);
            lfoHold[k] = st.lfoHold[k].v();
        }
        rng = hn::Load (DU(), st.seeds);

        // The one-poles and envelopes that stand still for the whole block are written once.
        pitch = st.pitch.v();
        glideCoeff = c.glideCoeff.v();
        targetNote = c.targetNote.v();
        gliding = any (pitch + (targetNote - pitch) * glideCoeff != pitch);
        thump = st.thump.v();
        noise = st.noise.v();
        gate = st.gateSmooth.v();
        thumpDecay = c.thumpDecay.v();
        gateTarget = c.gateTarget.v();
        gateCoeff = c.gateCoeff.v();
        thumping = ! every (thump * thumpDecay == thump);
        gating = ! still (gate, gateTarget, gateCoeff);
        for (int e = 0; e < 2; ++e)
        {
            auto& en = envelope[e];
            en.stage = e == 0 ? st.fStage.v() : st.aStage.v();
            en.level = e == 0 ? st.fLevel.v() : st.aLevel.v();
            en.sustain = e == 0 ? c.filterSustain.v() : c.ampSustain.v();
            en.attack = c.envCoeff[3 * e].v();
            en.decay = c.envCoeff[3 * e + 1].v();
            en.release = c.envCoeff[3 * e + 2].v();
            en.stageChanged();
            // idle at 0, or any stage at the fixed point of its one-pole short of its change
            // (a long decay can stall before it comes near enough to the sustain)
            enveloping[e] = ! en.stands();
            atStart[e] = en;
        }
        // the values that hold still fill their arrays, unless the fill before still stands
        HeldRecords& h = *w.held;
        fillOrWrite (w.pitch, toFloat (pitch), ! gliding, h.pitch);
        fillOrWrite (w.thump, thump, ! thumping, h.thump);
        fillOrWrite (w.gate, gate, ! gating, h.gate);
        fillOrWrite (w.fLevel, envelope[0].level, ! enveloping[0], h.fLevel);
        fillOrWrite (w.aLevel, envelope[1].level, ! enveloping[1], h.aLevel);
    }

    // Samples i0..i1. The chains run in local copies, which stay in registers: the stores
    // into the hand-over arrays may alias anything the object holds, so its own members
    // would be read back and stored again every sample.
    HWY_INLINE void run (int i0, int i1) noexcept
    {
        // Both LFOs in one of the plain modes (most blocks) take a loop with it compiled in.
        const bool byOne = lfo[0].wrapsByOne && lfo[1].wrapsByOne;
        const LfoLanes::Mode m = lfo[0].mode;
        if (m == lfo[1].mode && m == LfoLanes::syncedMode)
            runAs<LfoLanes::syncedMode, false> (i0, i1);
        else if (m == lfo[1].mode && m == LfoLanes::freeMode && byOne)
            runAs<LfoLanes::freeMode, true> (i0, i1);
        else if (m == lfo[1].mode && m == LfoLanes::mixedMode && byOne)
            runAs<LfoLanes::mixedMode, true> (i0, i1);
        else
            runAs<-1, false> (i0, i1);
    }

    template <int known, bool byOne>
    HWY_INLINE void runAs (int i0, int i1) noexcept
    {
        LfoLanes l0 = lfo[0], l1 = lfo[1];
        Chains k = chains();
        for (int i = i0; i < i1; ++i)
        {
            MD drawAt[2];
            put (k.lfoX[0], i, l0.template step<known, byOne> (drawAt[0]));
            put (k.lfoX[1], i, l1.template step<known, byOne> (drawAt[1]));
            k.glide (i);
            if (numMoving > 0)
                smooth (i);
            k.floats (i, drawAt);
        }
        keep (k);
        lfo[0] = l0;
        lfo[1] = l1;
    }

    // 1. parameter smoothing. A lane that settles stays on its target, so the one-pole
    // runs on regardless and the lanes settled so far take their target on the way out.
    HWY_INLINE void smooth (int i) noexcept
    {
        for (int m = 0; m < numMoving;)
        {
            const int j = moving[m];
            const VF eps = all ((j == smCutoff || j == smFilter2) ? 0.0001f : 0.00001f);
            raw[j] = raw[j] + (target[j] - raw[j]) * smoothCoeff;
            settled[j] = hn::Or (settled[j], hn::Abs (target[j] - raw[j]) < eps);
            sm[j] = select (settled[j], target[j], raw[j]);
            put (w.sm[j], i, sm[j]);
            if (every (settled[j]))
            {
                fill (w.sm[j] + (i + 1) * L, sm[j], numOs - i - 1);
                moving[m] = moving[--numMoving];
            }
            else
            {
                ++m;
            }
        }
    }

    void finish() noexcept
    {
        // THUMP bends the pitch by its depth times its level squared, and the level only falls.
        // A bend of at most a quarter of the pitch's unit in the last place rounds away when
        // added to it, so the notes then stand as still as without THUMP.
        const VF pitchNow = at (w.pitch, 0);
        const bool pitchMoves = gliding && floatPitchMoves (pitchNow);
        const VF startThump = st.thump.v();
        const VF bendMax = hn::Abs (c.thumpDepth.v()) * startThump * startThump;
        const bool bendVanishes = every (bendMax <= hn::Abs (pitchNow) * all (0x1p-26f));
        st.pitchStill = ! pitchMoves && (! thumping || bendVanishes);

        // The envelopes ran as if no stage changed, and run again with the changes where one
        // came. A stage's level moves towards its target without passing it by more than a
        // rounding (its rate lies in 0..1), so once a change is due it stays due: the block's
        // last level tells whether one came.
        for (int e = 0; e < 2; ++e)
        {
            if (enveloping[e] && any (envelope[e].changes (envelope[e].level)))
            {
                envelope[e] = atStart[e];
                for (int i = 0; i < numOs; ++i)
                    put (levelOut (e), i, envelope[e].tick());
            }
        }

        for (int j = 0; j < numSmoothed; ++j)
            hn::Store (sm[j], DF(), st.sm[j].x);
        for (int k = 0; k < 2; ++k)
        {
            storeD (lfo[k].phase(), st.lfoPhase[k].x);
            hn::Store (lfoHold[k], DF(), st.lfoHold[k].x);
        }
        hn::Store (rng, DU(), st.seeds);
        storeD (pitch, st.pitch.x);
        hn::Store (thump, DF(), st.thump.x);
        hn::Store (noise, DF(), st.noise.x);
        hn::Store (gate, DF(), st.gateSmooth.x);
        hn::Store (envelope[0].level, DF(), st.fLevel.x);
        hn::Store (envelope[1].level, DF(), st.aLevel.x);
        hn::Store (envelope[0].stage, DF(), st.fStage.x);
        hn::Store (envelope[1].stage, DF(), st.aStage.x);
    }

private:
    friend class RecurrencesPair;

    // A run's chains after the LFOs' phases, with what they read, as plain locals.
    struct Chains
    {
        VD pitch, glideCoeff, targetNote;
        MF active[2];
        VF lfoHold[2], thump, noise, gate, level[2];
        VU rng;
        VF thumpDecay, gateTarget, gateCoeff, envTarget[2], rate[2];
        bool gliding, thumping, gating, enveloping[2], hold[2];
        float *lfoX[2], *lfoHoldOut[2], *pitchOut, *thumpOut, *drawOut, *noiseOut, *gateOut, *levelOut[2];

        HWY_INLINE void glide (int i) noexcept
        {
            if (gliding)
            {
                pitch = pitch + (targetNote - pitch) * glideCoeff;
                const VF p = toFloat (pitch);
                put (pitchOut, i, p);
            }
        }

        // The float recurrences, after the phases have told where the LFOs draw.
        HWY_INLINE void floats (int i, const MD (&drawAt)[2]) noexcept
        {
            // 2. the LFOs' draws, in order (LFO 1, LFO 2, then the noise's)
            for (int k = 0; k < 2; ++k)
            {
                if (any (drawAt[k]))
                {
                    const MF m = toFloatMask (drawAt[k]);
                    lfoHold[k] = select (m, randomBipolar (rng, m), lfoHold[k]);
                }
                if (hold[k])
                    put (lfoHoldOut[k], i, lfoHold[k]);
            }

            // 6. THUMP
            if (thumping)
            {
                thump = thump * thumpDecay;
                put (thumpOut, i, thump);
            }

            // 11. noise, after the LFOs' draws
            rng = xorshift (rng);
            const VF r = bipolarOf (rng);
            noise = noise + (r - noise) * all (0.45f);
            put (drawOut, i, r);
            put (noiseOut, i, noise);

            // 15. envelopes, filter then amp (EnvelopeLanes::next); 17. gate smoothing
            for (int e = 0; e < 2; ++e)
            {
                if (enveloping[e])
                {
                    level[e] = hn::IfThenElseZero (active[e], level[e] + (envTarget[e] - level[e]) * rate[e]);
                    put (levelOut[e], i, level[e]);
                }
            }
            if (gating)
            {
                gate = gate + (gateTarget - gate) * gateCoeff;
                put (gateOut, i, gate);
            }
        }
    };

    Chains chains() const noexcept
    {
        Chains k;
        k.pitch = pitch;
        k.glideCoeff = glideCoeff;
        k.targetNote = targetNote;
        k.rng = rng;
        k.thump = thump;
        k.noise = noise;
        k.gate = gate;
        k.thumpDecay = thumpDecay;
        k.gateTarget = gateTarget;
        k.gateCoeff = gateCoeff;
        k.gliding = gliding;
        k.thumping = thumping;
        k.gating = gating;
        k.pitchOut = w.pitch;
        k.thumpOut = w.thump;
        k.drawOut = w.draw;
        k.noiseOut = w.noise;
        k.gateOut = w.gate;
        for (int j = 0; j < 2; ++j)
        {
            k.lfoHold[j] = lfoHold[j];
            k.hold[j] = c.lfo[j].shape.hold.any;
            k.lfoX[j] = w.lfoX[j];
            k.lfoHoldOut[j] = w.lfoHold[j];
            k.level[j] = envelope[j].level;
            k.envTarget[j] = envelope[j].target;
            k.rate[j] = envelope[j].rate;
            k.active[j] = envelope[j].active;
            k.enveloping[j] = enveloping[j];
            k.levelOut[j] = levelOut (j);
        }
        return k;
    }

    void keepGlide (const Chains& k) noexcept
    {
        pitch = k.pitch;
    }

    void keep (const Chains& k) noexcept
    {
        keepGlide (k);
        rng = k.rng;
        thump = k.thump;
        noise = k.noise;
        gate = k.gate;
        for (int j = 0; j < 2; ++j)
        {
            lfoHold[j] = k.lfoHold[j];
            envelope[j].level = k.level[j];
        }
    }

    // A held value fills its array; a moving one is written sample by sample, which the
    // array's record must forget.
    void fillOrWrite (float* a, VF v, bool holds, Held& h) const noexcept
    {
        if (holds)
            fillHeld (a, v, numOs, h);
        else
            h.covered = 0;
    }

    // Whether the glide's float copy, which the notes see, moves off its first sample's value
    // (it often holds still while the double still creeps towards the target).
    bool floatPitchMoves (VF first) const noexcept
    {
        alignas (16) float four[L];
        hn::Store (first, DF(), four);
        const VW x = wideLanes (four);
        MW moved = hn::FirstN (DW(), 0);
        int i = 0;
        for (; i + wideStep() <= numOs; i += wideStep())
            moved = hn::Or (moved, atW (w.pitch, i) != x);
        if (i < numOs)
            moved = hn::Or (moved, hn::And (hn::FirstN (DW(), (std::size_t) ((numOs - i) * L)), atW (w.pitch, i) != x));
        return ! hn::AllFalse (DW(), moved);
    }

    bool moves (int j) const noexcept { return std::find (moving, moving + numMoving, j) != moving + numMoving; }
    float* levelOut (int e) const noexcept { return e == 0 ? w.fLevel : w.aLevel; }

    const Consts& c;
    State& st;
    const Work& w;
    const int numOs;

    VF sm[numSmoothed], target[numSmoothed], raw[numSmoothed], smoothCoeff;
    MF settled[numSmoothed];
    int moving[numSmoothed] {};
    int numMoving = 0;
    LfoLanes lfo[2];
    VF lfoHold[2];
    VU rng;
    VD pitch, glideCoeff, targetNote;
    bool gliding = false, thumping = false, gating = false;
    VF thump, noise, gate, thumpDecay, gateTarget, gateCoeff;
    EnvelopeLanes envelope[2], atStart[2];
    bool enveloping[2] {};
};

HWY_NOINLINE void runRecurrences (const Consts& c, State& st, const Work& w, int numOs) noexcept
{
    Recurrences r (c, st, w, numOs);
    r.run (0, numOs);
    r.finish();
}

} // namespace vesk::pelquen::HWY_NAMESPACE::quad
HWY_AFTER_NAMESPACE();
#endif // HWY_TARGET != HWY_SCALAR

// the pair form builds on the single one
#include "engine/VoiceQuadRecurrencesPair-inl.h"

#endif
