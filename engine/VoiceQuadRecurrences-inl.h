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

    // Whether some lane's stage would change at one of the levels of its stage held still
    // (levels[i * L + l], numOs of them), checked over the widest vectors.
    bool changesWithin (const float* levels, int numOs) const noexcept
    {
        alignas (16) float four[4][L];
        hn::Store (hn::IfThenElseZero (isAttack, all (1.0f)), DF(), four[0]);
        hn::Store (hn::IfThenElseZero (isDecay, all (1.0f)), DF(), four[1]);
        hn::Store (hn::IfThenElseZero (isRelease, all (1.0f)), DF(), four[2]);
        hn::Store (sustain, DF(), four[3]);
        const VW zero = hn::Zero (DW());
        const MW attacks = wideLanes (four[0]) > zero, decays = wideLanes (four[1]) > zero;
        const MW releases = wideLanes (four[2]) > zero;
        const VW sus = wideLanes (four[3]);
        MW changed = hn::FirstN (DW(), 0);
        for (int i = 0; i < numOs; i += wideStep())
        {
            const VW l = atW (levels, i);
            const MW toDecay = hn::And (attacks, l >= wide (1.0f));
            const MW toSustain = hn::And (decays, hn::Abs (l - sus) < wide (0.0001f));
            const MW toIdle = hn::And (releases, l < wide (0.00001f));
            changed = hn::Or (changed, hn::Or (hn::Or (toDecay, toSustain), toIdle));
        }
        return ! hn::AllFalse (DW(), changed);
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

HWY_NOINLINE void runRecurrences (const Consts& c, State& st, const Work& w, int numOs) noexcept
{
    VF sm[numSmoothed], target[numSmoothed];
    for (int j = 0; j < numSmoothed; ++j)
    {
        sm[j] = st.sm[j].v();
        target[j] = c.target[j].v();
    }
    // Only the values some lane holds off its target move (one on its target stays there),
    // and each settles for good within the block, the targets holding still.
    const VF smoothCoeff = c.smoothCoeff.v();
    int moving[numSmoothed];
    int numMoving = 0;
    for (int j = 0; j < numSmoothed; ++j)
    {
        if (c.smoothing && ! every (sm[j] == target[j]))
            moving[numMoving++] = j;
        else
            fill (w.sm[j], sm[j], numOs);
    }
    auto moves = [&] (int j) { return std::find (moving, moving + numMoving, j) != moving + numMoving; };
    st.filter2Moves = c.filter2Moves.any || moves (smFilter2);
    st.filter2GainMoves = moves (smDrive) || moves (smResonance) || moves (smResBass);

    // LFOs: all free, all synced (idle lanes count as either), a mix, or some free phase
    // handed over negative. Their phases need no random draw, so each runs alone over the
    // block; the draws they call for wait in `draws` for the loop below, which keeps the
    // generators' order (LFO 1, LFO 2, noise).
    enum LfoMode { lfoFree, lfoSynced, lfoMixed, lfoAny };
    alignas (64) double draws[2][Voice::maxOsSamples * L];
    bool drawing[2];
    VD lfoPhase[2] = { st.lfoPhase[0].v(), st.lfoPhase[1].v() };
    VF lfoHold[2] = { st.lfoHold[0].v(), st.lfoHold[1].v() };
    for (int k = 0; k < 2; ++k)
    {
        const MD synced = c.lfo[k].synced.d();
        const VD start = c.lfo[k].start.v(), inc = c.lfo[k].inc.v();
        bool allSynced = true, negative = false;
        for (int l = 0; l < L; ++l)
        {
            allSynced = allSynced && (! c.rendering[l] || c.lfo[k].synced.f.x[l] > 0.0f);
            negative = negative || st.lfoPhase[k].x[l] < 0.0;
        }
        const LfoMode mode = negative ? lfoAny : (allSynced ? lfoSynced : (c.lfo[k].synced.any ? lfoMixed : lfoFree));
        VD ph = lfoPhase[k];
        VD lastWhole = floorD (ph); // the whole part of the phase before
        VD iD = allD (0.0);
        MD drawn = allD (0.0) != allD (0.0); // none yet
        double* const out = draws[k];
        float* const xs = w.lfoX[k];
        auto keep = [&] (int i, const MD& draw, VF x) {
            drawn = drawn | draw;
            for (std::size_t p = 0; p < doubleParts; ++p)
                hn::Store (hn::VecFromMask (DD(), draw.p[p]), DD(), out + i * L + p * hn::MaxLanes (DD()));
            put (xs, i, x);
        };
        // A wrap (free) or a new cycle (synced) draws the hold value.
        if (mode == lfoFree)
        {
            for (int i = 0; i < numOs; ++i)
            {
                ph = ph + inc;
                const MD wrapped = ph >= allD (1.0);
                ph = select (wrapped, ph - floorD (ph), ph);
                keep (i, wrapped, toFloat (ph));
            }
        }
        else if (mode == lfoSynced)
        {
            for (int i = 0; i < numOs; ++i, iD = iD + allD (1.0))
            {
                ph = start + iD * inc;
                const VD whole = floorD (ph);
                keep (i, whole != lastWhole, toFloat (ph - whole));
                lastWhole = whole;
            }
        }
        else if (mode == lfoMixed)
        {
            for (int i = 0; i < numOs; ++i, iD = iD + allD (1.0))
            {
                const VD syncedPhase = start + iD * inc;
                const VD whole = floorD (syncedPhase);
                VD freePhase = ph + inc;
                const MD wrapped = andNot (synced, freePhase >= allD (1.0));
                freePhase = select (wrapped, freePhase - floorD (freePhase), freePhase);
                const MD draw = (synced & (whole != lastWhole)) | wrapped;
                lastWhole = whole;
                ph = select (synced, syncedPhase, freePhase);
                keep (i, draw, toFloat (select (synced, syncedPhase - whole, freePhase)));
            }
        }
        else
        {
            for (int i = 0; i < numOs; ++i, iD = iD + allD (1.0))
            {
                const VD syncedPhase = start + iD * inc;
                VD freePhase = ph + inc;
                const MD wrapped = freePhase >= allD (1.0);
                freePhase = select (wrapped, freePhase - floorD (freePhase), freePhase);
                const MD crossed = floorD (syncedPhase) != floorD (ph);
                ph = select (synced, syncedPhase, freePhase);
                // A free phase is already 0..1 unless it was handed over negative.
                const VD x = select (synced | (ph < allD (0.0)), ph - floorD (ph), ph);
                keep (i, (synced & crossed) | andNot (synced, wrapped), toFloat (x));
            }
        }
        lfoPhase[k] = ph;
        drawing[k] = any (drawn);
        if (! drawing[k] && c.lfo[k].shape.hold.any)
            fill (w.lfoHold[k], lfoHold[k], numOs);
    }
    VU rng = hn::Load (DU(), st.seeds);
    const MF everyLane = hn::FirstN (DF(), L);

    // The one-poles and envelopes that stand still for the whole block are written once.
    VD pitch = st.pitch.v();
    const VD glideCoeff = c.glideCoeff.v(), targetNote = c.targetNote.v();
    bool gliding = false;
    {
        const MD moves = pitch + (targetNote - pitch) * glideCoeff != pitch;
        gliding = any (moves);
    }
    VF thump = st.thump.v(), noise = st.noise.v(), gate = st.gateSmooth.v();
    const VF thumpDecay = c.thumpDecay.v(), gateTarget = c.gateTarget.v(), gateCoeff = c.gateCoeff.v();
    const bool thumping = ! every (thump * thumpDecay == thump);
    const bool gating = ! still (gate, gateTarget, gateCoeff);
    EnvelopeLanes envelope[2];
    bool enveloping[2];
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
    }
    // The glide runs ahead: the notes see its float copy, which often holds still while the
    // double still creeps towards the target.
    bool pitchMoves = false;
    if (gliding)
    {
        const VF first = toFloat (pitch + (targetNote - pitch) * glideCoeff);
        MF moved = hn::Not (everyLane);
        for (int i = 0; i < numOs; ++i)
        {
            pitch = pitch + (targetNote - pitch) * glideCoeff;
            const VF p = toFloat (pitch);
            moved = hn::Or (moved, p != first);
            put (w.pitch, i, p);
        }
        pitchMoves = any (moved);
    }
    else
    {
        fill (w.pitch, toFloat (pitch), numOs);
    }
    // THUMP bends the pitch by its depth times its level squared, and the level only falls.
    // A bend of at most a quarter of the pitch's unit in the last place rounds away when added to
    // it, so the notes then stand as still as without THUMP.
    const VF pitchNow = at (w.pitch, 0);
    const VF bendMax = hn::Abs (c.thumpDepth.v()) * thump * thump;
    const bool bendVanishes = every (bendMax <= hn::Abs (pitchNow) * all (0x1p-26f));
    st.pitchStill = ! pitchMoves && (! thumping || bendVanishes);
    if (! thumping)
        fill (w.thump, thump, numOs);
    if (! gating)
        fill (w.gate, gate, numOs);
    if (! enveloping[0])
        fill (w.fLevel, envelope[0].level, numOs);
    if (! enveloping[1])
        fill (w.aLevel, envelope[1].level, numOs);
    float* const levelOut[2] = { w.fLevel, w.aLevel };
    // The envelopes run here as if no stage changed; the levels are checked for a change
    // afterwards, over the whole block at once, and run again with the changes where one came.
    const EnvelopeLanes atStart[2] = { envelope[0], envelope[1] };
    auto draw = [&] (int k, int i) {
        const MD at = eachM ([&] (std::size_t p) {
            return hn::MaskFromVec (hn::Load (DD(), draws[k] + i * L + p * hn::MaxLanes (DD())));
        });
        const MF m = toFloatMask (at);
        lfoHold[k] = select (m, randomBipolar (rng, m), lfoHold[k]);
        if (c.lfo[k].shape.hold.any)
            put (w.lfoHold[k], i, lfoHold[k]);
    };

    for (int i = 0; i < numOs; ++i)
    {
        // 1. parameter smoothing; a settled lane is left exactly where it is
        for (int m = 0; m < numMoving;)
        {
            const int j = moving[m];
            const VF eps = all ((j == smCutoff || j == smFilter2) ? 0.0001f : 0.00001f);
            const VF v = sm[j] + (target[j] - sm[j]) * smoothCoeff;
            const MF settled = hn::Abs (target[j] - v) < eps;
            sm[j] = select (settled, target[j], v);
            put (w.sm[j], i, sm[j]);
            if (every (settled))
            {
                fill (w.sm[j] + (i + 1) * L, sm[j], numOs - i - 1);
                moving[m] = moving[--numMoving];
            }
            else
            {
                ++m;
            }
        }

        // 2. the LFOs' draws
        if (drawing[0])
            draw (0, i);
        if (drawing[1])
            draw (1, i);

        // 6. THUMP
        if (thumping)
        {
            thump = thump * thumpDecay;
            put (w.thump, i, thump);
        }

        // 11. noise, after the LFOs' draws
        const VF r = randomBipolar (rng, everyLane);
        noise = noise + (r - noise) * all (0.45f);
        put (w.draw, i, r);
        put (w.noise, i, noise);

        // 15. envelopes, filter then amp; 17. gate smoothing
        for (int e = 0; e < 2; ++e)
        {
            if (enveloping[e])
            {
                envelope[e].level = envelope[e].next();
                put (levelOut[e], i, envelope[e].level);
            }
        }
        if (gating)
        {
            gate = gate + (gateTarget - gate) * gateCoeff;
            put (w.gate, i, gate);
        }
    }
    for (int e = 0; e < 2; ++e)
    {
        if (enveloping[e] && envelope[e].changesWithin (levelOut[e], numOs))
        {
            envelope[e] = atStart[e];
            for (int i = 0; i < numOs; ++i)
                put (levelOut[e], i, envelope[e].tick());
        }
    }

    for (int j = 0; j < numSmoothed; ++j)
        hn::Store (sm[j], DF(), st.sm[j].x);
    for (int k = 0; k < 2; ++k)
    {
        storeD (lfoPhase[k], st.lfoPhase[k].x);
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

// Two quads' recurrences (a crossing's two engines), as runRecurrences gives them for each.
HWY_NOINLINE void runRecurrencesPair (const Consts& ca, State& sa, const Work& wa, const Consts& cb, State& sb,
                                      const Work& wb, int numOs) noexcept
{
    runRecurrences (ca, sa, wa, numOs);
    runRecurrences (cb, sb, wb, numOs);
}
} // namespace vesk::pelquen::HWY_NAMESPACE::quad
HWY_AFTER_NAMESPACE();
#endif // HWY_TARGET != HWY_SCALAR

#endif
