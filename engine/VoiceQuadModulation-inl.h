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

// The lanes a mask is set in, bit l for lane l.
inline unsigned maskBits (MF m) noexcept
{
    std::uint8_t bits[8] {};
    hn::StoreMaskBits (DF(), m, bits);
    return bits[0];
}

// The lanes a flag is set in.
inline unsigned laneBits (const Flag& f) noexcept { return f.any ? maskBits (f.v()) : 0u; }

// The lanes with some bit set in samples 0..numOs of a (a partial last step counts only its
// samples). The first sample tells all where every lane but the idle ones (+0 throughout)
// is off zero there, or where the array holds one value all through (h tells).
inline unsigned lanesOffZero (const float* a, const Held& h, unsigned idle, int numOs) noexcept
{
    if (numOs <= 0)
        return 0;
    const unsigned first = maskBits (hn::RebindMask (DF(), hn::BitCast (DU(), at (a, 0)) != hn::Zero (DU())));
    if ((first | idle) == (1u << L) - 1 || h.covered >= numOs)
        return first;
    const hn::RebindToUnsigned<DW> du;
    auto bits = hn::Zero (du);
    int i = 0;
    for (; i + wideStep() <= numOs; i += wideStep())
        bits = hn::Or (bits, hn::BitCast (du, atW (a, i)));
    if (i < numOs)
        bits = hn::Or (bits, hn::IfThenElseZero (hn::FirstN (du, (std::size_t) (numOs - i) * L), hn::BitCast (du, atW (a, i))));
    alignas (64) std::uint32_t moved[hn::MaxLanes (DW())];
    hn::Store (bits, du, moved);
    unsigned off = 0;
    for (std::size_t e = 0; e < hn::MaxLanes (DW()); ++e)
        off |= (moved[e] != 0 ? 1u : 0u) << (e % L);
    return off;
}

// Which destinations each LFO reaches in some lane. In a lane where an LFO's depth is +0
// all block long and no LFO modulates that depth, the LFO adds only exact zeros (its output
// is finite): there it reaches nothing. An LFO that reaches nothing is worked out only for
// the last sample, which the voice keeps. Lanes go as bits: the set-up runs every sub-block.
struct LfoReach
{
    unsigned reaches[2] {}; // bit d: LFO k reaches destination d in some lane
    unsigned live[2] {};    // the lanes where the LFO counts

    LfoReach (const Consts& c, const Work& w, int numOs) noexcept
    {
        unsigned idle = 0;
        for (int l = 0; l < L; ++l)
            idle |= (c.rendering[l] ? 0u : 1u) << l;
        const unsigned crossed = laneBits (c.lfo[0].dest[destOtherDepth]) | laneBits (c.lfo[1].dest[destOtherDepth]);
        for (int k = 0; k < 2; ++k)
        {
            const auto& own = c.lfo[k].dest;
            // Each lane's LFO aims at one destination: few are set in any lane.
            unsigned aims[destOtherDepth + 1] {}, drives = 0, aimed = 0;
            for (int d = 0; d <= destOtherDepth; ++d)
                if (own[d].any)
                {
                    aims[d] = laneBits (own[d]);
                    aimed |= 1u << d;
                    if (d != destPan)
                        drives |= aims[d];
                }
            // the lanes where it counts: depth modulated, or not +0 somewhere in the block
            live[k] = crossed;
            if ((drives & ~live[k]) != 0)
            {
                const int j = k == 0 ? smDepth1 : smDepth2;
                live[k] |= lanesOffZero (w.sm[j], w.held->sm[j], idle, numOs);
            }
            for (int d = 0; d <= destOtherDepth; ++d)
                if ((aimed >> d & 1u) != 0 && (aims[d] & live[k]) != 0)
                    reaches[k] |= 1u << d;
        }
    }

    bool lfo (int k, int dest) const noexcept { return (reaches[k] >> dest & 1u) != 0; }
    bool any (int dest) const noexcept { return ((reaches[0] | reaches[1]) >> dest & 1u) != 0; }
    // whether LFO k reaches nothing but pan (which the voice works out from its last sample)
    bool quiet (int k) const noexcept { return (reaches[k] & ~(1u << destPan)) == 0; }

    // LFO k's shapes as far as the lanes where it counts need them.
    LfoShape liveShape (const Consts& c, int k) const noexcept
    {
        LfoShape s = c.lfo[k].shape;
        unsigned other = 0;
        for (Flag* f : { &s.tri, &s.square, &s.saw, &s.ramp, &s.hold })
        {
            const unsigned bits = laneBits (*f);
            other |= bits;
            f->any = (bits & live[k]) != 0;
        }
        s.hasSine = s.hasSine && (live[k] & ~other) != 0;
        return s;
    }
};

// Which one shape the lanes where an LFO counts run, if they share one: its loop then
// runs that shape alone, without the others' selects.
enum class OneShape { sine, tri, square, saw, ramp, hold, mixed };

inline OneShape oneShape (const LfoShape& s) noexcept
{
    const bool kinds[] = { s.hasSine, s.tri.any, s.square.any, s.saw.any, s.ramp.any, s.hold.any };
    int count = 0, which = 0;
    for (int k = 0; k < 6; ++k)
        if (kinds[k])
        {
            ++count;
            which = k;
        }
    return count == 1 ? static_cast<OneShape> (which) : OneShape::mixed;
}

// The filter inputs' view of the rendering lanes packed together (defined with that pass).
template <int k, class D>
struct PackedLanes;

// Every lane's samples as they lie, for the pass's loops.
struct LanesAsTheyLie
{
    static constexpr int span() noexcept { return wideStep(); }
    VW load (const float* a, int i) const noexcept { return atW (a, i); }
    void store (float* a, int i, VW v) const noexcept { putW (a, i, v); }
    VW lanes (const Four& f) const noexcept { return f.w(); }
};

// Runs a loop over samples 0..to, in whole spans of k rendering lanes packed together as far
// as they go; gives the sample it stopped at. make (view) sets up what the loop holds in the
// view's order and gives the loop's body, body (i) for sample i.
template <int k, class Make>
inline int packedRun (const bool* rendering, int to, Make& make) noexcept
{
    constexpr int span = (int) hn::MaxLanes (DW()) / k;
    if (to < span)
        return 0;
    const PackedLanes<k, DW> view (rendering);
    auto body = make (view);
    int i = 0;
    for (; i + span <= to; i += span)
        body (i);
    return i;
}

// The same loop over samples 0..to with every lane as it lies, after whole spans of the
// rendering lanes packed where one or two render. The idle lanes of a packed span get zeros,
// which no later pass reads.
template <class Make>
inline void overLanes (const Consts& c, int to, Make&& make) noexcept
{
    int from = 0;
    if constexpr (hn::MaxLanes (DW()) >= 2 * L)
    {
        if (c.renderingLanes == 1)
            from = packedRun<1> (c.rendering, to, make);
        else if (c.renderingLanes == 2)
            from = packedRun<2> (c.rendering, to, make);
    }
    if (from < to)
    {
        const LanesAsTheyLie all;
        auto body = make (all);
        for (int i = from; i < to; i += wideStep())
            body (i);
    }
}

// An LFO's shape over whole spans of the k lanes in `lanes` packed together (the others get
// zeros); gives the sample it stopped at. value (view, i): the shape of sample i.
template <int k, class Value>
HWY_INLINE int lfoPacked (const bool* lanes, float* out, int numOs, Value value) noexcept
{
    if (numOs < (int) hn::MaxLanes (DW()) / k)
        return 0;
    const PackedLanes<k, DW> view (lanes);
    const int span = view.span();
    int i = 0;
    for (; i + span <= numOs; i += span)
        view.store (out + L, i, value (view, i));
    return i;
}

// Calls fn with two compile-time flags: whether LFO 1 and LFO 2 take part. The sample
// loops inside fn then carry no test of the LFOs that are left out.
template <class Fn>
HWY_INLINE void withLfos (bool first, bool second, Fn&& fn) noexcept
{
    if (first && second)
        fn (std::true_type {}, std::true_type {});
    else if (first)
        fn (std::true_type {}, std::false_type {});
    else if (second)
        fn (std::false_type {}, std::true_type {});
    else
        fn (std::false_type {}, std::false_type {});
}

// 2. The LFOs' outputs, sample i at lfoNow[k] + (i + 1) L, the output before the block in
// front; the last one kept in the state.
HWY_NOINLINE void runLfoShapes (const Consts& c, State& st, const Work& w, const LfoReach& reach, int numOs) noexcept
{
    const int step = wideStep();
    const VW four = wide (4.0f);
    for (int k = 0; k < 2; ++k)
    {
        float* const out = w.lfoNow[k];
        const float* const xs = w.lfoX[k];
        const float* const holds = w.lfoHold[k];
        put (out, 0, st.lfoOut[k].v());
        // The lanes where the LFO counts take their shape; in the others any finite value
        // will do, but for the last sample, which every lane keeps.
        const auto& shape = c.lfo[k].shape;
        const LfoShape active = reach.liveShape (c, k);
        bool live[L];
        int liveLanes = 0;
        for (int l = 0; l < L; ++l)
        {
            live[l] = (reach.live[k] >> l & 1u) != 0;
            liveLanes += live[l] ? 1 : 0;
        }
        // With one or two lanes where it counts, whole spans go packed (zeros in the other
        // lanes), the rest as they lie.
        auto each = [&] (auto value) HWY_ATTR __attribute__ ((always_inline)) {
            int from = 0;
            if constexpr (hn::MaxLanes (DW()) >= 2 * L)
            {
                if (liveLanes == 1)
                    from = lfoPacked<1> (live, out, numOs, value);
                else if (liveLanes == 2)
                    from = lfoPacked<2> (live, out, numOs, value);
            }
            const LanesAsTheyLie all;
            for (int i = from; i < numOs; i += step)
                putW (out, i + 1, value (all, i));
        };
        if (! reach.quiet (k))
            switch (oneShape (active))
            {
                case OneShape::sine:
                    each ([&] (const auto& v, int i) HWY_ATTR { return sinQuarterTurns (four * v.load (xs, i)); });
                    break;
                case OneShape::square:
                    each ([&] (const auto& v, int i) HWY_ATTR { return select (v.load (xs, i) < wide (0.5f), wide (1.0f), wide (-1.0f)); });
                    break;
                case OneShape::saw:
                    each ([&] (const auto& v, int i) HWY_ATTR { return wide (1.0f) - wide (2.0f) * v.load (xs, i); });
                    break;
                case OneShape::ramp:
                    each ([&] (const auto& v, int i) HWY_ATTR { return wide (2.0f) * v.load (xs, i) - wide (1.0f); });
                    break;
                case OneShape::hold:
                    each ([&] (const auto& v, int i) HWY_ATTR { return v.load (holds, i); });
                    break;
                case OneShape::tri:
                    each ([&] (const auto& v, int i) HWY_ATTR {
                        const VW x = v.load (xs, i);
                        return select (x < wide (0.25f), four * x, select (x < wide (0.75f), wide (2.0f) - four * x, four * x - four));
                    });
                    break;
                case OneShape::mixed:
                    // mixed shapes pick per lane: left unpacked
                    for (int i = 0; i < numOs; i += step)
                        putW (out, i + 1, lfoValue (active, atW (xs, i), active.hold.any ? atW (holds, i) : hn::Zero (DW())));
                    break;
            }
        if (numOs > 0)
            putW (out, numOs, lfoValue (shape, atW (xs, numOs - 1), shape.hold.any ? atW (holds, numOs - 1) : hn::Zero (DW())));
        hn::Store (at (out, numOs), DF(), st.lfoOut[k].x);
    }
}

// Where the destinations read the LFOs: their outputs and depths, sample i at i.
struct LfoRuns
{
    const float *now0, *now1, *depth0, *depth1;
};

// 3. The depths cross-modulated by the other LFO's previous output, into crossed[k] where that
// happens in some lane; the runs the destinations read.
HWY_NOINLINE LfoRuns runDepths (const Consts& c, const Work& w, const LfoReach& reach, float* crossed0, float* crossed1,
                                int numOs) noexcept
{
    LfoRuns runs { w.lfoNow[0] + L, w.lfoNow[1] + L, w.sm[smDepth1], w.sm[smDepth2] };
    const bool cross0 = reach.lfo (1, destOtherDepth), cross1 = reach.lfo (0, destOtherDepth);
    if (! cross0 && ! cross1)
        return runs;
    const MW by1 = c.lfo[1].dest[destOtherDepth].w(), by0 = c.lfo[0].dest[destOtherDepth].w();
    const float *const sm1s = runs.depth0, *const sm2s = runs.depth1;
    const float *const before0 = w.lfoNow[0], *const before1 = w.lfoNow[1];
    for (int i = 0; i < numOs; i += wideStep())
    {
        const VW sm1 = atW (sm1s, i), sm2 = atW (sm2s, i);
        VW d0 = sm1, d1 = sm2;
        if (cross0)
            d0 = select (by1, clamp (sm1 + sm2 * atW (before1, i), -1.0f, 1.0f), sm1);
        if (cross1)
            d1 = select (by0, clamp (sm2 + sm1 * atW (before0, i), -1.0f, 1.0f), sm2);
        putW (crossed0, i, d0);
        putW (crossed1, i, d1);
    }
    runs.depth0 = crossed0;
    runs.depth1 = crossed1;
    return runs;
}

// Runs fn (i, m) over samples 0..to, m the sum at `dest` of the LFOs' output * depth, times
// scale where scaled, in the lanes where they aim at it: LFO 1 then LFO 2 as the voice alone
// adds them. Inlined into its step, so that the runs stay in registers beside the stores.
template <bool scaled, class Fn>
HWY_INLINE void forSums (const Consts& c, const LfoReach& reach, LfoRuns r, int dest, float scale, int to, Fn fn) noexcept
{
    const MW m0 = c.lfo[0].dest[dest].w(), m1 = c.lfo[1].dest[dest].w();
    const VW s = wide (scale);
    auto term = [&] (const float* n, const float* d, MW m, int i) HWY_ATTR __attribute__ ((always_inline)) {
        const VW x = atW (n, i) * atW (d, i);
        return hn::IfThenElseZero (m, scaled ? s * x : x);
    };
    withLfos (reach.lfo (0, dest), reach.lfo (1, dest), [&] (auto first, auto second) HWY_ATTR __attribute__ ((always_inline)) {
        for (int i = 0; i < to; i += wideStep())
        {
            VW m = hn::Zero (DW());
            if constexpr (first.value)
                m = m + term (r.now0, r.depth0, m0, i);
            if constexpr (second.value)
                m = m + term (r.now1, r.depth1, m1, i);
            fn (i, m);
        }
    });
}

// 4. The filter inputs' destinations, written wherever an LFO aims at them (zeros where it
// reaches nothing), so that their reader can tell from the aims alone.
HWY_NOINLINE void runDestinations (const Consts& c, const Work& w, const LfoReach& reach, LfoRuns r, int numOs) noexcept
{
    const VW zero = hn::Zero (DW()), one = wide (1.0f);
    auto into = [] (float* out) { return [out] (int i, VW m) HWY_ATTR __attribute__ ((always_inline)) { putW (out, i, m); }; };
    if (lfoAims (c, destCutoff))
        forSums<true> (c, reach, r, destCutoff, 5.0f, numOs, into (w.modCut));
    if (lfoAims (c, destRes))
        forSums<false> (c, reach, r, destRes, 1.0f, numOs, into (w.modRes));
    if (lfoAims (c, destDrive))
        forSums<false> (c, reach, r, destDrive, 1.0f, numOs, into (w.modDrive));
    if (lfoAims (c, destFilter2))
        forSums<true> (c, reach, r, destFilter2, 5.0f, numOs, into (w.modF2));
    if (lfoAims (c, destAmp))
    {
        const MW m0 = c.lfo[0].dest[destAmp].w(), m1 = c.lfo[1].dest[destAmp].w();
        float* const out = w.amp;
        auto factor = [&] (const float* n, const float* dd, MW m, int i) HWY_ATTR __attribute__ ((always_inline)) {
            const VW d = atW (dd, i);
            const VW sigma = select (d >= zero, one, wide (-1.0f));
            const VW f = hn::Max (one - wide (0.5f) * hn::Abs (d) * (one - atW (n, i) * sigma), zero);
            return select (m, f, one);
        };
        withLfos (reach.lfo (0, destAmp), reach.lfo (1, destAmp), [&] (auto first, auto second) HWY_ATTR __attribute__ ((always_inline)) {
            for (int i = 0; i < numOs; i += wideStep())
            {
                VW amp = one;
                if constexpr (first.value)
                    amp = amp * factor (r.now0, r.depth0, m0, i);
                if constexpr (second.value)
                    amp = amp * factor (r.now1, r.depth1, m1, i);
                putW (out, i, amp);
            }
        });
    }
    if (lfoAims (c, destNoise))
    {
        const MW m0 = c.lfo[0].dest[destNoise].w(), m1 = c.lfo[1].dest[destNoise].w();
        float* const out = w.modNoise;
        auto term = [&] (const float* n, const float* dd, MW m, int i) HWY_ATTR __attribute__ ((always_inline)) {
            const VW d = atW (dd, i);
            return hn::IfThenElseZero (m, wide (0.5f) * (atW (n, i) * d) + wide (0.5f) * hn::Abs (d));
        };
        withLfos (reach.lfo (0, destNoise), reach.lfo (1, destNoise), [&] (auto first, auto second) HWY_ATTR __attribute__ ((always_inline)) {
            for (int i = 0; i < numOs; i += wideStep())
            {
                VW noise = zero;
                if constexpr (first.value)
                    noise = noise + term (r.now0, r.depth0, m0, i);
                if constexpr (second.value)
                    noise = noise + term (r.now1, r.depth1, m1, i);
                putW (out, i, noise);
            }
        });
    }
}

// 5.-7. The oscillators' increments over samples 0..to from the notes, THUMP's bend, drift
// and the LFOs on pitch and OSC 2. Two exp2 a sample: worth packing the rendering lanes.
// Without an LFO on them the sums go without adding +0: that can change only the sign of a
// zero, which "- 69" drops, and base + tune2 is never -0.
HWY_NOINLINE void runIncrements (const Consts& c, const Work& w, const LfoReach& reach, LfoRuns r, int to) noexcept
{
    const bool pitchMoves = reach.any (destPitch), osc2Moves = reach.any (destOsc2);
    alignas (64) float modPitch[stride], modOsc2[stride];
    if (pitchMoves)
        forSums<true> (c, reach, r, destPitch, 12.0f, to, [&] (int i, VW m) HWY_ATTR __attribute__ ((always_inline)) { putW (modPitch, i, m); });
    if (osc2Moves)
        forSums<true> (c, reach, r, destOsc2, 12.0f, to, [&] (int i, VW m) HWY_ATTR __attribute__ ((always_inline)) { putW (modOsc2, i, m); });
    const VW twelfth = wide (1.0f / 12.0f);
    const float *const thumps = w.thump, *const pitches = w.pitch;
    float *const inc1 = w.inc1, *const inc2 = w.inc2;
    overLanes (c, to, [&] (const auto& v) HWY_ATTR __attribute__ ((always_inline)) {
        const VW thumpDepth = v.lanes (c.thumpDepth), drift1 = v.lanes (c.drift1), drift2 = v.lanes (c.drift2);
        const VW tune1 = v.lanes (c.tune1), tune2 = v.lanes (c.tune2), incScale = v.lanes (c.incScale);
        return [&, thumpDepth, drift1, drift2, tune1, tune2, incScale] (int i) HWY_ATTR __attribute__ ((always_inline)) {
            const VW thump = v.load (thumps, i);
            const VW bend = thumpDepth * thump * thump;
            const VW note = pitchMoves ? v.load (pitches, i) + v.load (modPitch, i) : v.load (pitches, i);
            const VW base = note + bend + drift1 - wide (69.0f);
            v.store (inc1, i, exp2 ((base + tune1) * twelfth) * incScale);
            const VW note2 = osc2Moves ? base + tune2 + v.load (modOsc2, i) : base + tune2;
            v.store (inc2, i, exp2 ((note2 + drift2) * twelfth) * incScale);
        };
    });
}

// The pulse widths over samples 0..to (the first only where no LFO moves them).
HWY_NOINLINE void runWidths (const Consts& c, const Work& w, const LfoReach& reach, LfoRuns r, int numOs) noexcept
{
    const VW pw1 = c.pw1.w(), pw2 = c.pw2.w();
    float *const out1 = w.pw1, *const out2 = w.pw2;
    auto widths = [=] (int i, VW modPw) HWY_ATTR __attribute__ ((always_inline)) {
        putW (out1, i, clamp (pw1 + modPw, 0.03f, 0.97f));
        putW (out2, i, clamp (pw2 + modPw, 0.03f, 0.97f));
    };
    if (reach.any (destPw))
        forSums<true> (c, reach, r, destPw, 0.45f, numOs, widths);
    else if (numOs > 0)
        widths (0, hn::Zero (DW()));
}

// Pass 2, step by step.
HWY_NOINLINE void runModulation (const Consts& c, State& st, const Work& w, int numOs) noexcept
{
    const LfoReach reach (c, w, numOs);
    runLfoShapes (c, st, w, reach, numOs);
    alignas (64) float crossed[2][stride];
    const LfoRuns runs = runDepths (c, w, reach, crossed[0], crossed[1], numOs);
    runDestinations (c, w, reach, runs, numOs);
    // Without glide, THUMP or an LFO on them the increments and widths are the same every
    // sample: worked out once, from the first sample's values, and repeated; their readers
    // read the first sample only.
    st.incStill = st.pitchStill && ! reach.any (destPitch) && ! reach.any (destOsc2);
    st.pwStill = ! reach.any (destPw);
    const int incTo = st.incStill ? std::min (numOs, wideStep()) : numOs;
    if (incTo > 0)
        runIncrements (c, w, reach, runs, incTo);
    if (c.pulse1.any || c.pulse2.any)
        runWidths (c, w, reach, runs, numOs);
}
} // namespace vesk::pelquen::HWY_NAMESPACE::quad
HWY_AFTER_NAMESPACE();
#endif // HWY_TARGET != HWY_SCALAR

#endif
