// Pass 3 of the voices side by side: the oscillators' phases and band-limited shapes.
// Included once per instruction set by VoiceQuad.cpp; the guard toggles with the target.

#if defined(VESK_ENGINE_VOICE_QUAD_OSCILLATORS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VESK_ENGINE_VOICE_QUAD_OSCILLATORS_INL_H_
#undef VESK_ENGINE_VOICE_QUAD_OSCILLATORS_INL_H_
#else
#define VESK_ENGINE_VOICE_QUAD_OSCILLATORS_INL_H_
#endif

#include "engine/VoiceQuadFilterInputs-inl.h"
#include "engine/VoiceQuadState-inl.h"

#if HWY_TARGET != HWY_SCALAR
HWY_BEFORE_NAMESPACE();
namespace vesk::pelquen::HWY_NAMESPACE::quad
{
using namespace vesk::lanes::HWY_NAMESPACE;
using namespace voice;

// ---------------------------------------------------------------------------------------
// Pass 3: the oscillators' phases, with SYNC, and their band-limited shapes (in double,
// where the phases need it). The phases are the only chain from sample to sample: they run
// four lanes a sample, the shapes over the widest double vectors, the samples of a group at
// once.

namespace osc
{
// The widest double vector, and the floats beside it (half as wide).
using DW2 = hn::ScalableTag<double>;
using VW2 = hn::Vec<DW2>;
using MW2 = hn::Mask<DW2>;
using DHalf = hn::Rebind<float, DW2>;
constexpr int width = (int) hn::MaxLanes (DW2());
// A group: the fewest whole samples that fill whole vectors; `parts` vectors of it.
constexpr int parts = width >= L ? 1 : L / width;
constexpr int groupDoubles = width * parts;
constexpr int groupSamples = groupDoubles / L;
static_assert (groupDoubles % L == 0 && groupSamples >= 1, "whole samples per group");

// Four per-lane values repeated over the doubles of a part of a group.
struct Pattern
{
    alignas (64) double x[2 * L > groupDoubles ? 2 * L : groupDoubles];

    explicit Pattern (const float* four) noexcept
    {
        const VD v = toDouble (load (four));
        for (std::size_t e = 0; e < sizeof x / sizeof x[0]; e += L)
            storeD (v, x + e);
    }
    VW2 part (int p) const noexcept { return hn::Load (DW2(), x + p * width); }
    MW2 mask (int p) const noexcept { return part (p) > hn::Zero (DW2()); }
};

// The band-limited step correction for phases t with increments dt, 1 - dt given.
HWY_INLINE VW2 blep (VW2 t, VW2 dt, VW2 oneMinusDt) noexcept
{
    const DW2 d;
    const MW2 low = t < dt;
    const MW2 high = t > oneMinusDt;
    if (hn::AllFalse (d, hn::Or (low, high)))
        return hn::Zero (d);
    const VW2 one = hn::Set (d, 1.0), two = hn::Set (d, 2.0);
    const VW2 y = hn::IfThenElse (low, t, t - one) / dt;
    const VW2 lowValue = two * y - y * y - one;
    const VW2 highValue = y * y + two * y + one;
    return hn::IfThenElse (low, lowValue, hn::IfThenElseZero (high, highValue));
}

// fracOf for x in -1..1
HWY_INLINE VW2 wrapUnit (VW2 x) noexcept
{
    const DW2 d;
    return hn::IfThenElse (x < hn::Zero (d), x + hn::Set (d, 1.0), x);
}

// The lanes within dt of a step at phase 0: where blep is not zero.
HWY_INLINE MW2 nearStep (VW2 t, VW2 dt, VW2 oneMinusDt) noexcept { return hn::Or (t < dt, t > oneMinusDt); }

// One oscillator's lanes in a part: SAW, PULSE or TRI.
struct Shape
{
    MW2 pulse, tri;
    bool hasPulse, hasStep, hasTri;
};

// Away from every step (nearly every sample) the corrections are +0, and adding or
// subtracting +0 leaves these sums as they are: the shapes go without them there.
HWY_INLINE VW2 shape (const Shape& s, VW2 t, VW2 dt, VW2 w) noexcept
{
    const DW2 d;
    const VW2 one = hn::Set (d, 1.0), two = hn::Set (d, 2.0);
    VW2 out = hn::Zero (d);
    if (s.hasStep)
    {
        const VW2 oneMinusDt = one - dt;
        const VW2 saw = two * t - one;
        MW2 near = nearStep (t, dt, oneMinusDt);
        VW2 pulseNaive = out, pulseT = out;
        if (s.hasPulse)
        {
            pulseNaive = hn::IfThenElse (t < w, one, hn::Set (d, -1.0));
            pulseT = wrapUnit (t - w);
            near = hn::Or (near, nearStep (pulseT, dt, oneMinusDt));
        }
        if (hn::AllFalse (d, near))
        {
            out = saw; // SAW
            if (s.hasPulse)
                out = hn::IfThenElse (s.pulse, pulseNaive - (two * w - one), out);
        }
        else
        {
            const VW2 step = blep (t, dt, oneMinusDt);
            out = saw - step;
            if (s.hasPulse)
            {
                const VW2 pulse = pulseNaive + step - blep (pulseT, dt, oneMinusDt) - (two * w - one);
                out = hn::IfThenElse (s.pulse, pulse, out);
            }
        }
    }
    if (s.hasTri)
        out = hn::IfThenElse (s.tri, hn::Set (d, 4.0) * hn::Abs (t - hn::Set (d, 0.5)) - one, out);
    return out;
}

// The sub oscillator: a square on phase t with increment dt, its steps at 0 and 1/2.
HWY_INLINE VW2 subShape (VW2 t, VW2 dt) noexcept
{
    const DW2 d;
    const VW2 one = hn::Set (d, 1.0), half = hn::Set (d, 0.5);
    const VW2 oneMinusDt = one - dt;
    const VW2 naive = hn::IfThenElse (t < half, one, hn::Set (d, -1.0));
    const VW2 u = wrapUnit (t - half);
    if (hn::AllFalse (d, hn::Or (nearStep (t, dt, oneMinusDt), nearStep (u, dt, oneMinusDt))))
        return naive;
    return naive + blep (t, dt, oneMinusDt) - blep (u, dt, oneMinusDt);
}

// The doubles of the floats at p (as many as a vector holds).
HWY_INLINE VW2 widen (const float* p) noexcept { return hn::PromoteTo (DW2(), hn::LoadU (DHalf(), p)); }
} // namespace osc

// The double vector of a group's part p from the group's samples, four lanes each (a
// template so that only the branch of this target's width is compiled).
template <class D = osc::DW2>
HWY_INLINE hn::Vec<D> gather (const VD (&v)[osc::groupSamples], int p) noexcept
{
    constexpr int width = (int) hn::MaxLanes (D());
    static_assert (width == 2 * L || width == L || width * (int) doubleParts == L, "two samples, one, or one in parts");
    if constexpr (width == 2 * L)
        return hn::Combine (D(), v[1 % osc::groupSamples].p[0], v[0].p[0]);
    else
        return v[0].p[width == L ? 0 : p];
}

// Where a group is two samples in one vector: each sample's half of it.
template <class D = osc::DW2>
HWY_INLINE void splitGroup (hn::Vec<D> both, VD (&each)[osc::groupSamples]) noexcept
{
    if constexpr (hn::MaxLanes (D()) == 2 * L)
    {
        const hn::Half<D> dh;
        each[0].p[0] = hn::LowerHalf (dh, both);
        each[1 % osc::groupSamples].p[0] = hn::UpperHalf (dh, both);
    }
}

// 8. The three phases, four lanes a sample; with SYNC oscillator 2 restarts at the exact
// point oscillator 1 wrapped.
struct Phases
{
    VD p1, p2, ps;
    MD sync;
    bool synced;

    Phases (const Consts& c, const State& st) noexcept
        : p1 (st.p1.v()), p2 (st.p2.v()), ps (st.ps.v()), sync (c.sync.d()), synced (c.sync.any)
    {
    }
    // x - 1 where x >= 1. The subtraction runs beside the compare and a blend picks: the
    // compiler would make it an add masked by the compare, which waits for the compare.
    static HWY_INLINE VD wrap (VD x, MD& wrapped) noexcept
    {
        const VD one = allD (1.0);
        VD less = x - one;
#if defined(__GNUC__) && HWY_ARCH_X86
        for (auto& q : less.p)
            asm ("" : "+v"(q.raw));
#endif
        wrapped = x >= one;
        return select (wrapped, less, x);
    }
    HWY_INLINE void step (VD inc1, VD inc2) noexcept
    {
        const VD half = allD (0.5);
        MD wrap1, wrap2, wrapS;
        p1 = wrap (p1 + inc1, wrap1);
        VD next2 = p2 + inc2;
        if (synced)
        {
            const MD restart = wrap1 & sync;
            if (any (restart))
                next2 = select (restart, (p1 / maxD (inc1, 1e-9)) * inc2, next2);
        }
        // next2 stays under 2 (a phase under 1 plus at most 0.45, or a restart under 1), so
        // where it wraps its whole part is 1: no floor on the chain.
        p2 = wrap (next2, wrap2);
        ps = wrap (ps + inc1 * half, wrapS);
    }
    void keep (State& st) const noexcept
    {
        storeD (p1, st.p1.x);
        storeD (p2, st.p2.x);
        storeD (ps, st.ps.x);
    }
};

// still: the increments are the same every sample (read once); widthsStill: the pulse
// widths are.
template <bool still, bool widthsStill>
inline void runOscillatorsAs (const Consts& c, State& st, const Work& w, int from, int numOs) noexcept
{
    using namespace osc;
    const DW2 d;
    const DHalf dh;
    const Pattern pulse1 (c.pulse1.f.x), tri1 (c.tri1.f.x), pulse2 (c.pulse2.f.x), tri2 (c.tri2.f.x);
    const Pattern noise2 (c.osc2Noise.f.x);
    Shape s1[parts], s2[parts];
    hn::Mask<DHalf> noise[parts];
    for (int p = 0; p < parts; ++p)
    {
        s1[p] = { pulse1.mask (p), tri1.mask (p), c.shape1.hasPulse, c.shape1.hasStep, c.shape1.hasTri };
        s2[p] = { pulse2.mask (p), tri2.mask (p), c.shape2.hasPulse, c.shape2.hasStep, c.shape2.hasTri };
        noise[p] = hn::DemoteTo (dh, noise2.part (p)) > hn::Zero (dh);
    }
    const bool noisy = c.osc2Noise.any;
    const Pattern pw1Still (w.pw1), pw2Still (w.pw2);
    const VW2 wideHalf = hn::Set (d, 0.5);

    Phases ph (c, st);
    const VD half = allD (0.5);
    const VD inc1Still = clampD (toDouble (at (w.inc1, 0)), 1e-7, 0.45);
    const VD inc2Still = clampD (toDouble (at (w.inc2, 0)), 1e-7, 0.45);
    for (int i = from; i < numOs; i += groupSamples)
    {
        // 8. phases, sample by sample. A sample past the run (the last group's) holds zeros.
        VD t1[groupSamples], t2[groupSamples], ts[groupSamples], dt1[groupSamples], dt2[groupSamples];
        // Two samples to a vector: their increments converted and clamped at once.
        VW2 wideInc1 = hn::Zero (d), wideInc2 = hn::Zero (d);
        const bool wideIncs = ! still && groupSamples == 2 && i + 1 < numOs;
        if (wideIncs)
        {
            const VW2 lo = hn::Set (d, 1e-7), hi = hn::Set (d, 0.45);
            wideInc1 = hn::Min (hn::Max (widen (w.inc1 + i * L), lo), hi);
            wideInc2 = hn::Min (hn::Max (widen (w.inc2 + i * L), lo), hi);
            splitGroup (wideInc1, dt1);
            splitGroup (wideInc2, dt2);
        }
        for (int k = 0; k < groupSamples; ++k)
        {
            if (groupSamples > 1 && i + k >= numOs)
            {
                t1[k] = t2[k] = ts[k] = allD (0.0);
                dt1[k] = dt2[k] = half;
                continue;
            }
            const VD inc1 = still ? inc1Still : wideIncs ? dt1[k] : clampD (toDouble (at (w.inc1, i + k)), 1e-7, 0.45);
            const VD inc2 = still ? inc2Still : wideIncs ? dt2[k] : clampD (toDouble (at (w.inc2, i + k)), 1e-7, 0.45);
            ph.step (inc1, inc2);
            t1[k] = ph.p1;
            t2[k] = ph.p2;
            ts[k] = ph.ps;
            dt1[k] = inc1;
            dt2[k] = inc2;
        }

        // 10.-13. oscillators and sub, the group's samples at once
        for (int p = 0; p < parts; ++p)
        {
            const int e = i * L + p * width;
            const VW2 inc1 = wideIncs ? wideInc1 : gather (dt1, p), inc2 = wideIncs ? wideInc2 : gather (dt2, p);
            const VW2 w1 = ! s1[p].hasPulse ? hn::Zero (d) : widthsStill ? pw1Still.part (p) : widen (w.pw1 + e);
            const VW2 w2 = ! s2[p].hasPulse ? hn::Zero (d) : widthsStill ? pw2Still.part (p) : widen (w.pw2 + e);
            hn::StoreU (hn::DemoteTo (dh, shape (s1[p], gather (t1, p), inc1, w1)), dh, w.o1 + e);
            const auto o2 = hn::DemoteTo (dh, shape (s2[p], gather (t2, p), inc2, w2));
            hn::StoreU (noisy ? hn::IfThenElse (noise[p], hn::Set (dh, 1.6f) * hn::LoadU (dh, w.noise + e), o2) : o2, dh,
                        w.o2 + e);
            hn::StoreU (hn::DemoteTo (dh, subShape (gather (ts, p), inc1 * wideHalf)), dh, w.sub + e);
        }
    }
    ph.keep (st);
}

// With one or two lanes rendering, most of a group's shape arithmetic is idle lanes': the
// phases run as above for whole spans of samples, and the rendering lanes' phases, increments
// and widths are packed (PackedLanes) for the shapes, every value through the same
// operations. Gives where it stopped.
template <bool still, bool widthsStill, int k>
inline int runOscillatorsPacked (const Consts& c, State& st, const Work& w, int numOs) noexcept
{
    using namespace osc;
    const PackedLanes<k> pf (c.rendering);
    const PackedLanes<k, DW2> pd (c.rendering);
    const int step = pf.span(), halfStep = pd.span(); // a float vector's samples, a double one's
    const int end = numOs / step * step;
    if (end == 0)
        return 0;
    const DHalf dh;
    const DW2 d;

    alignas (64) double t1[Voice::maxOsSamples * L], t2[Voice::maxOsSamples * L], ts[Voice::maxOsSamples * L];
    Phases ph (c, st);
    const VD inc1Still = clampD (toDouble (at (w.inc1, 0)), 1e-7, 0.45);
    const VD inc2Still = clampD (toDouble (at (w.inc2, 0)), 1e-7, 0.45);
    for (int i = 0; i < end; ++i)
    {
        ph.step (still ? inc1Still : clampD (toDouble (at (w.inc1, i)), 1e-7, 0.45),
                 still ? inc2Still : clampD (toDouble (at (w.inc2, i)), 1e-7, 0.45));
        storeD (ph.p1, t1 + i * L);
        storeD (ph.p2, t2 + i * L);
        storeD (ph.ps, ts + i * L);
    }
    ph.keep (st);

    // Four lanes' values repeated over a double vector, packed.
    auto packed = [&] (const VD& four) {
        alignas (64) double x[2 * L];
        storeD (four, x);
        storeD (four, x + L);
        return pd.lanes (hn::Load (d, x));
    };
    auto packedOf = [&] (const float* four) { return packed (toDouble (hn::LoadU (DF(), four))); };
    auto on = [&] (const float* four) { return packedOf (four) > hn::Zero (d); };
    const Shape s1 { on (c.pulse1.f.x), on (c.tri1.f.x), c.shape1.hasPulse, c.shape1.hasStep, c.shape1.hasTri };
    const Shape s2 { on (c.pulse2.f.x), on (c.tri2.f.x), c.shape2.hasPulse, c.shape2.hasStep, c.shape2.hasTri };
    const bool noisy = c.osc2Noise.any;
    const MW noise = pf.mask (c.osc2Noise);
    const VW2 inc1Packed = packed (inc1Still), inc2Packed = packed (inc2Still);
    const VW2 pw1Still = packedOf (w.pw1), pw2Still = packedOf (w.pw2);
    const VW2 lo = hn::Set (d, 1e-7), hi = hn::Set (d, 0.45), wideHalf = hn::Set (d, 0.5);
    // the lower or upper half of a packed float vector, in doubles
    auto half = [&] (VW v, int h) {
        const hn::Half<DW> dhw;
        return hn::PromoteTo (d, h == 0 ? hn::LowerHalf (dhw, v) : hn::UpperHalf (dhw, v));
    };
    for (int i = 0; i < end; i += step)
    {
        VW incs1 {}, incs2 {}, widths1 {}, widths2 {};
        if (! still)
        {
            incs1 = pf.load (w.inc1, i);
            incs2 = pf.load (w.inc2, i);
        }
        if (! widthsStill)
        {
            if (s1.hasPulse)
                widths1 = pf.load (w.pw1, i);
            if (s2.hasPulse)
                widths2 = pf.load (w.pw2, i);
        }
        hn::Vec<DHalf> o1[2], o2[2], sub[2];
        for (int h = 0; h < 2; ++h)
        {
            const int at = i + h * halfStep;
            const VW2 inc1 = still ? inc1Packed : hn::Min (hn::Max (half (incs1, h), lo), hi);
            const VW2 inc2 = still ? inc2Packed : hn::Min (hn::Max (half (incs2, h), lo), hi);
            const VW2 w1 = ! s1.hasPulse ? hn::Zero (d) : widthsStill ? pw1Still : half (widths1, h);
            const VW2 w2 = ! s2.hasPulse ? hn::Zero (d) : widthsStill ? pw2Still : half (widths2, h);
            o1[h] = hn::DemoteTo (dh, shape (s1, pd.load (t1, at), inc1, w1));
            o2[h] = hn::DemoteTo (dh, shape (s2, pd.load (t2, at), inc2, w2));
            sub[h] = hn::DemoteTo (dh, subShape (pd.load (ts, at), inc1 * wideHalf));
        }
        pf.store (w.o1, i, hn::Combine (DW(), o1[1], o1[0]));
        const VW both2 = hn::Combine (DW(), o2[1], o2[0]);
        pf.store (w.o2, i, noisy ? hn::IfThenElse (noise, wide (1.6f) * pf.load (w.noise, i), both2) : both2);
        pf.store (w.sub, i, hn::Combine (DW(), sub[1], sub[0]));
    }
    return end;
}

template <bool still, bool widthsStill>
inline void runOscillatorsOver (const Consts& c, State& st, const Work& w, int numOs) noexcept
{
    int from = 0;
    if constexpr (hn::MaxLanes (osc::DW2()) >= 2 * L)
    {
        if (c.renderingLanes == 1)
            from = runOscillatorsPacked<still, widthsStill, 1> (c, st, w, numOs);
        else if (c.renderingLanes == 2)
            from = runOscillatorsPacked<still, widthsStill, 2> (c, st, w, numOs);
    }
    if (from < numOs)
        runOscillatorsAs<still, widthsStill> (c, st, w, from, numOs);
}

HWY_NOINLINE void runOscillators (const Consts& c, State& st, const Work& w, int numOs) noexcept
{
    if (st.incStill)
        st.pwStill ? runOscillatorsOver<true, true> (c, st, w, numOs) : runOscillatorsOver<true, false> (c, st, w, numOs);
    else
        st.pwStill ? runOscillatorsOver<false, true> (c, st, w, numOs) : runOscillatorsOver<false, false> (c, st, w, numOs);
}
} // namespace vesk::pelquen::HWY_NAMESPACE::quad
HWY_AFTER_NAMESPACE();
#endif // HWY_TARGET != HWY_SCALAR

#endif
