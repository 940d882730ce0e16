// Pass 2 of the voices side by side: LFO outputs, depths, destinations and increments.
// Included once per instruction set by VoiceQuad.cpp; the guard toggles with the target.

#if defined(VESK_ENGINE_VOICE_QUAD_MODULATION_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VESK_ENGINE_VOICE_QUAD_MODULATION_INL_H_
#undef VESK_ENGINE_VOICE_QUAD_MODULATION_INL_H_
#else
#define VESK_ENGINE_VOICE_QUAD_MODULATION_INL_H_
#endif

#include "engine/VoiceQuadState-inl.h"

#if HWY_TARGET != HWY_SCALAR
HWY_BEFORE_NAMESPACE();
namespace vesk::pelquen::HWY_NAMESPACE::quad
{
using namespace vesk::lanes::HWY_NAMESPACE;
using namespace voice;

// ---------------------------------------------------------------------------------------
// Pass 2: LFO outputs, depths and destinations, and the oscillators' increments, several
// samples at a time.

inline VW lfoValue (const LfoShape& s, VW x, VW hold) noexcept
{
    const VW four = wide (4.0f);
    VW v = s.hasSine ? sinQuarterTurns (four * x) : hn::Zero (DW());
    if (s.tri.any)
    {
        const VW tri = select (x < wide (0.25f), four * x, select (x < wide (0.75f), wide (2.0f) - four * x, four * x - four));
        v = select (s.tri.w(), tri, v);
    }
    if (s.square.any)
        v = select (s.square.w(), select (x < wide (0.5f), wide (1.0f), wide (-1.0f)), v);
    if (s.saw.any)
        v = select (s.saw.w(), wide (1.0f) - wide (2.0f) * x, v);
    if (s.ramp.any)
        v = select (s.ramp.w(), wide (2.0f) * x - wide (1.0f), v);
    if (s.hold.any)
        v = select (s.hold.w(), hold, v);
    return v;
}

// Whether some lane's LFO aims at `dest`. Where none does, the pass leaves that
// destination's array unwritten and its reader takes the plain value (0, or 1 for AMP).
inline bool lfoAims (const Consts& c, int dest) noexcept { return c.lfo[0].dest[dest].any || c.lfo[1].dest[dest].any; }

// Which destinations each LFO reaches in some lane. In a lane where an LFO's depth is +0
// all block long and no LFO modulates that depth, the LFO adds only exact zeros (its output
// is finite): there it reaches nothing. An LFO that reaches nothing is worked out only for
// the last sample, which the voice keeps.
struct LfoReach
{
    bool lfo[2][destOtherDepth + 1] {};
    bool quiet[2] {};
    Four live[2] {}; // 1 in the lanes where the LFO counts

    LfoReach (const Consts& c, const Work& w, int numOs) noexcept
    {
        const hn::RebindToUnsigned<DW> du;
        const MF none = hn::FirstN (DF(), 0);
        for (int k = 0; k < 2; ++k)
        {
            const auto& own = c.lfo[k].dest;
            MF drives = none;
            for (int d = 0; d <= destOtherDepth; ++d)
                if (d != destPan)
                    drives = hn::Or (drives, own[d].v());
            // the lanes where it counts: depth modulated, or not +0 somewhere in the block
            MF live = hn::Or (own[destOtherDepth].v(), c.lfo[1 - k].dest[destOtherDepth].v());
            if (! hn::AllFalse (DF(), hn::AndNot (live, drives)))
            {
                const float* depth = w.sm[k == 0 ? smDepth1 : smDepth2];
                // any bit set in a lane over the run (a partial last step counts only its samples)
                auto bits = hn::Zero (du);
                int i = 0;
                for (; i + wideStep() <= numOs; i += wideStep())
                    bits = hn::Or (bits, hn::BitCast (du, atW (depth, i)));
                if (i < numOs)
                    bits = hn::Or (bits, hn::IfThenElseZero (hn::FirstN (du, (std::size_t) (numOs - i) * L),
                                                             hn::BitCast (du, atW (depth, i))));
                alignas (64) std::uint32_t moved[hn::MaxLanes (DW())];
                hn::Store (bits, du, moved);
                for (std::size_t e = 0; e < hn::MaxLanes (DW()); e += L)
                    live = hn::Or (live, hn::RebindMask (DF(), hn::Load (DU(), moved + e) != hn::Zero (DU())));
            }
            hn::Store (hn::IfThenElseZero (live, all (1.0f)), DF(), this->live[k].x);
            quiet[k] = true;
            for (int d = 0; d <= destOtherDepth; ++d)
            {
                lfo[k][d] = own[d].any && ! hn::AllFalse (DF(), hn::And (live, own[d].v()));
                quiet[k] = quiet[k] && (d == destPan || ! lfo[k][d]);
            }
        }
    }

    bool any (int dest) const noexcept { return lfo[0][dest] || lfo[1][dest]; }

    // LFO k's shapes as far as the lanes where it counts need them.
    LfoShape liveShape (const Consts& c, int k) const noexcept
    {
        LfoShape s = c.lfo[k].shape;
        const MF counts = live[k].v() > hn::Zero (DF());
        MF other = hn::FirstN (DF(), 0);
        for (Flag* f : { &s.tri, &s.square, &s.saw, &s.ramp, &s.hold })
        {
            other = hn::Or (other, f->v());
            f->any = f->any && ! hn::AllFalse (DF(), hn::And (counts, f->v()));
        }
        s.hasSine = s.hasSine && ! hn::AllFalse (DF(), hn::AndNot (other, counts));
        return s;
    }
};

HWY_NOINLINE void runModulation (const Consts& c, State& st, const Work& w, int numOs) noexcept
{
    const int step = wideStep();
    const LfoReach reach (c, w, numOs);
    for (int k = 0; k < 2; ++k)
    {
        put (w.lfoNow[k], 0, st.lfoOut[k].v()); // the output before the block, in front
        // The lanes where the LFO counts take their shape; in the others any finite value
        // will do, but for the last sample, which every lane keeps.
        const auto& shape = c.lfo[k].shape;
        const LfoShape active = reach.liveShape (c, k);
        auto value = [&] (const LfoShape& s, int i) HWY_ATTR __attribute__ ((always_inline)) {
            return lfoValue (s, atW (w.lfoX[k], i), s.hold.any ? atW (w.lfoHold[k], i) : hn::Zero (DW()));
        };
        if (! reach.quiet[k])
            for (int i = 0; i < numOs; i += step)
                putW (w.lfoNow[k], i + 1, value (active, i));
        if (numOs > 0)
            putW (w.lfoNow[k], numOs, value (shape, numOs - 1));
        hn::Store (at (w.lfoNow[k], numOs), DF(), st.lfoOut[k].x);
    }

    auto uses = [&] (int d) { return reach.any (d); };
    const bool pitchMoves = uses (destPitch), osc2Moves = uses (destOsc2), pwMoves = uses (destPw);
    // The filter inputs' destinations are written wherever an LFO aims at them (zeros where
    // it reaches nothing), so that their reader can tell from the aims alone.
    const bool ampMoves = lfoAims (c, destAmp), cutMoves = lfoAims (c, destCutoff), resMoves = lfoAims (c, destRes);
    const bool driveMoves = lfoAims (c, destDrive), f2Moves = lfoAims (c, destFilter2), noiseMoves = lfoAims (c, destNoise);
    const bool pulses = c.pulse1.any || c.pulse2.any;
    const VW zero = hn::Zero (DW()), one = wide (1.0f);
    const VW thumpDepth = c.thumpDepth.w(), drift1 = c.drift1.w(), drift2 = c.drift2.w();
    const VW tune1 = c.tune1.w(), tune2 = c.tune2.w(), incScale = c.incScale.w();
    const VW pw1 = c.pw1.w(), pw2 = c.pw2.w();
    // Without glide, THUMP or an LFO on them the increments and widths are the same every
    // sample: worked out once, from the first sample's values, and repeated.
    st.incStill = st.pitchStill && ! pitchMoves && ! osc2Moves;
    const bool pwStill = ! pwMoves;

    // One step of `step` samples; notes: whether it works out the increments (and the
    // widths, which otherwise move only under an LFO).
    auto modulate = [&] (int i, auto notes) HWY_ATTR __attribute__ ((always_inline)) {
        const VW now[2] = { atW (w.lfoNow[0], i + 1), atW (w.lfoNow[1], i + 1) };
        const VW before[2] = { hn::LoadU (DW(), w.lfoNow[0] + i * L), hn::LoadU (DW(), w.lfoNow[1] + i * L) };

        // 3. depths, cross-modulated by the other LFO's previous output
        const VW sm1 = atW (w.sm[smDepth1], i), sm2 = atW (w.sm[smDepth2], i);
        VW d[2] = { sm1, sm2 };
        if (reach.lfo[1][destOtherDepth])
            d[0] = select (c.lfo[1].dest[destOtherDepth].w(), clamp (sm1 + sm2 * before[1], -1.0f, 1.0f), sm1);
        if (reach.lfo[0][destOtherDepth])
            d[1] = select (c.lfo[0].dest[destOtherDepth].w(), clamp (sm2 + sm1 * before[0], -1.0f, 1.0f), sm2);

        // 4. destinations, LFO 1 then LFO 2 as the voice alone adds them
        const VW vd[2] = { now[0] * d[0], now[1] * d[1] };
        auto sum = [&] (int dest, float scale) {
            VW m = zero;
            for (int k = 0; k < 2; ++k)
                if (reach.lfo[k][dest])
                    m = m + hn::IfThenElseZero (c.lfo[k].dest[dest].w(), wide (scale) * vd[k]);
            return m;
        };
        auto sumPlain = [&] (int dest) {
            VW m = zero;
            for (int k = 0; k < 2; ++k)
                if (reach.lfo[k][dest])
                    m = m + hn::IfThenElseZero (c.lfo[k].dest[dest].w(), vd[k]);
            return m;
        };
        if (cutMoves)
            putW (w.modCut, i, sum (destCutoff, 5.0f));
        if (resMoves)
            putW (w.modRes, i, sumPlain (destRes));
        if (driveMoves)
            putW (w.modDrive, i, sumPlain (destDrive));
        if (f2Moves)
            putW (w.modF2, i, sum (destFilter2, 5.0f));
        if (ampMoves)
        {
            VW amp = one;
            for (int k = 0; k < 2; ++k)
                if (reach.lfo[k][destAmp])
                {
                    const VW sigma = select (d[k] >= zero, one, wide (-1.0f));
                    const VW factor = hn::Max (one - wide (0.5f) * hn::Abs (d[k]) * (one - now[k] * sigma), zero);
                    amp = amp * select (c.lfo[k].dest[destAmp].w(), factor, one);
                }
            putW (w.amp, i, amp);
        }
        if (noiseMoves)
        {
            VW noise = zero;
            for (int k = 0; k < 2; ++k)
                if (reach.lfo[k][destNoise])
                    noise = noise + hn::IfThenElseZero (c.lfo[k].dest[destNoise].w(), wide (0.5f) * vd[k] + wide (0.5f) * hn::Abs (d[k]));
            putW (w.modNoise, i, noise);
        }

        // 5.-7. notes: THUMP's bend, drift and the LFOs, then the increments
        if constexpr (notes.value)
        {
            const VW thump = atW (w.thump, i);
            const VW bend = thumpDepth * thump * thump;
            const VW modPitch = pitchMoves ? sum (destPitch, 12.0f) : zero;
            const VW base = atW (w.pitch, i) + modPitch + bend + drift1 - wide (69.0f);
            const VW twelfth = wide (1.0f / 12.0f);
            putW (w.inc1, i, exp2 ((base + tune1) * twelfth) * incScale);
            const VW modOsc2 = osc2Moves ? sum (destOsc2, 12.0f) : zero;
            putW (w.inc2, i, exp2 ((base + tune2 + modOsc2 + drift2) * twelfth) * incScale);
        }
        if (pulses && (notes.value || ! pwStill))
        {
            const VW modPw = pwMoves ? sum (destPw, 0.45f) : zero;
            putW (w.pw1, i, clamp (pw1 + modPw, 0.03f, 0.97f));
            putW (w.pw2, i, clamp (pw2 + modPw, 0.03f, 0.97f));
        }
    };
    if (st.incStill)
    {
        if (numOs > 0)
            modulate (0, std::true_type {});
        for (int i = step; i < numOs; i += step)
            modulate (i, std::false_type {});
    }
    else
    {
        for (int i = 0; i < numOs; i += step)
            modulate (i, std::true_type {});
    }
    if (st.incStill)
    {
        fill (w.inc1, at (w.inc1, 0), numOs);
        fill (w.inc2, at (w.inc2, 0), numOs);
    }
    if (pulses && pwStill)
    {
        fill (w.pw1, at (w.pw1, 0), numOs);
        fill (w.pw2, at (w.pw2, 0), numOs);
    }
}
} // namespace vesk::pelquen::HWY_NAMESPACE::quad
HWY_AFTER_NAMESPACE();
#endif // HWY_TARGET != HWY_SCALAR

#endif
