// Pass 3 of the voices side by side: the oscillators' phases and band-limited shapes.
// Included once per instruction set by VoiceQuad.cpp; the guard toggles with the target.

#if defined(VESK_ENGINE_VOICE_QUAD_OSCILLATORS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VESK_ENGINE_VOICE_QUAD_OSCILLATORS_INL_H_
#undef VESK_ENGINE_VOICE_QUAD_OSCILLATORS_INL_H_
#else
#define VESK_ENGINE_VOICE_QUAD_OSCILLATORS_INL_H_
#endif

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
// first, four lanes a sample; the shapes then run over the widest double vectors, several
// samples at a time.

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

    template <class Fn>
    explicit Pattern (Fn laneValue) noexcept
    {
        for (std::size_t e = 0; e < sizeof x / sizeof x[0]; ++e)
            x[e] = (double) laneValue ((int) e % L);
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

// One oscillator's lanes in a part: SAW, PULSE or TRI.
struct Shape
{
    MW2 pulse, tri;
    bool hasPulse, hasStep, hasTri;
};

HWY_INLINE VW2 shape (const Shape& s, VW2 t, VW2 dt, VW2 w) noexcept
{
    const DW2 d;
    const VW2 one = hn::Set (d, 1.0), two = hn::Set (d, 2.0);
    VW2 out = hn::Zero (d);
    if (s.hasStep)
    {
        const VW2 oneMinusDt = one - dt;
        const VW2 step = blep (t, dt, oneMinusDt);
        out = (two * t - one) - step; // SAW
        if (s.hasPulse)
        {
            const VW2 naive = hn::IfThenElse (t < w, one, hn::Set (d, -1.0));
            const VW2 pulse = naive + step - blep (wrapUnit (t - w), dt, oneMinusDt) - (two * w - one);
            out = hn::IfThenElse (s.pulse, pulse, out);
        }
    }
    if (s.hasTri)
        out = hn::IfThenElse (s.tri, hn::Set (d, 4.0) * hn::Abs (t - hn::Set (d, 0.5)) - one, out);
    return out;
}

// The doubles of the floats at p (as many as a vector holds).
HWY_INLINE VW2 widen (const float* p) noexcept { return hn::PromoteTo (DW2(), hn::LoadU (DHalf(), p)); }
HWY_INLINE VW2 clampInc (VW2 x) noexcept
{
    const DW2 d;
    return hn::Min (hn::Max (x, hn::Set (d, 1e-7)), hn::Set (d, 0.45));
}
} // namespace osc

// The phases after each sample, lane l of sample i at [i * L + l]; still: the increments
// are the same every sample (read once).
template <bool still>
inline void runPhases (const Consts& c, State& st, const Work& w, double* t1, double* t2, double* ts, int numOs) noexcept
{
    VD p1 = st.p1.v(), p2 = st.p2.v(), ps = st.ps.v();
    const MD sync = c.sync.d();
    const VD one = allD (1.0), half = allD (0.5);
    const VD inc1Still = clampD (toDouble (at (w.inc1, 0)), 1e-7, 0.45);
    const VD inc2Still = clampD (toDouble (at (w.inc2, 0)), 1e-7, 0.45);
    for (int i = 0; i < numOs; ++i)
    {
        const VD inc1 = still ? inc1Still : clampD (toDouble (at (w.inc1, i)), 1e-7, 0.45);
        const VD inc2 = still ? inc2Still : clampD (toDouble (at (w.inc2, i)), 1e-7, 0.45);

        // 8. phases; with SYNC oscillator 2 restarts at the exact point oscillator 1 wrapped
        p1 = p1 + inc1;
        const MD wrap1 = p1 >= one;
        p1 = select (wrap1, p1 - one, p1);
        VD next2 = p2 + inc2;
        if (c.sync.any)
        {
            const MD restart = wrap1 & sync;
            if (any (restart))
                next2 = select (restart, (p1 / maxD (inc1, 1e-9)) * inc2, next2);
        }
        p2 = select (next2 >= one, next2 - floorD (next2), next2);
        ps = ps + inc1 * half;
        ps = select (ps >= one, ps - one, ps);
        storeD (p1, t1 + i * L);
        storeD (p2, t2 + i * L);
        storeD (ps, ts + i * L);
    }
    storeD (p1, st.p1.x);
    storeD (p2, st.p2.x);
    storeD (ps, st.ps.x);
}

// 10.-13. oscillators and sub from the phases, a group of samples at a time.
template <bool still>
inline void runShapes (const Consts& c, const Work& w, const double* t1, const double* t2, const double* ts,
                       int numOs) noexcept
{
    using namespace osc;
    const DW2 d;
    const DHalf dh;
    const VW2 one = hn::Set (d, 1.0), half = hn::Set (d, 0.5);
    const Pattern pulse1 ([&] (int l) { return c.pulse1.f.x[l]; }), tri1 ([&] (int l) { return c.tri1.f.x[l]; });
    const Pattern pulse2 ([&] (int l) { return c.pulse2.f.x[l]; }), tri2 ([&] (int l) { return c.tri2.f.x[l]; });
    const Pattern noise2 ([&] (int l) { return c.osc2Noise.f.x[l]; });
    const Pattern inc1Still ([&] (int l) { return w.inc1[l]; }), inc2Still ([&] (int l) { return w.inc2[l]; });
    Shape s1[parts], s2[parts];
    hn::Mask<DHalf> noise[parts];
    VW2 still1[parts], still2[parts];
    for (int p = 0; p < parts; ++p)
    {
        s1[p] = { pulse1.mask (p), tri1.mask (p), c.shape1.hasPulse, c.shape1.hasStep, c.shape1.hasTri };
        s2[p] = { pulse2.mask (p), tri2.mask (p), c.shape2.hasPulse, c.shape2.hasStep, c.shape2.hasTri };
        noise[p] = hn::DemoteTo (dh, noise2.part (p)) > hn::Zero (dh);
        still1[p] = clampInc (inc1Still.part (p));
        still2[p] = clampInc (inc2Still.part (p));
    }
    const bool noisy = c.osc2Noise.any;
    for (int g = 0; g < numOs * L; g += groupDoubles)
    {
        for (int p = 0; p < parts; ++p)
        {
            const int e = g + p * width;
            const VW2 inc1 = still ? still1[p] : clampInc (widen (w.inc1 + e));
            const VW2 inc2 = still ? still2[p] : clampInc (widen (w.inc2 + e));
            const VW2 w1 = s1[p].hasPulse ? widen (w.pw1 + e) : hn::Zero (d);
            const VW2 w2 = s2[p].hasPulse ? widen (w.pw2 + e) : hn::Zero (d);
            hn::StoreU (hn::DemoteTo (dh, shape (s1[p], hn::Load (d, t1 + e), inc1, w1)), dh, w.o1 + e);
            const auto o2 = hn::DemoteTo (dh, shape (s2[p], hn::Load (d, t2 + e), inc2, w2));
            hn::StoreU (noisy ? hn::IfThenElse (noise[p], hn::Set (dh, 1.6f) * hn::LoadU (dh, w.noise + e), o2) : o2, dh,
                        w.o2 + e);
            const VW2 t = hn::Load (d, ts + e);
            const VW2 dtSub = inc1 * half;
            const VW2 oneMinusDtSub = one - dtSub;
            const VW2 subWave = hn::IfThenElse (t < half, one, hn::Set (d, -1.0)) + blep (t, dtSub, oneMinusDtSub)
                                - blep (wrapUnit (t - half), dtSub, oneMinusDtSub);
            hn::StoreU (hn::DemoteTo (dh, subWave), dh, w.sub + e);
        }
    }
}

HWY_NOINLINE void runOscillators (const Consts& c, State& st, const Work& w, int numOs) noexcept
{
    // Room for the last group past numOs, which is zeros (its results are never read).
    constexpr int room = (Voice::maxOsSamples + osc::groupSamples) * L;
    alignas (64) double t1[room], t2[room], ts[room];
    const int end = (numOs + osc::groupSamples - 1) / osc::groupSamples * osc::groupSamples;
    for (int i = numOs; i < end; ++i)
    {
        storeD (allD (0.0), t1 + i * L);
        storeD (allD (0.0), t2 + i * L);
        storeD (allD (0.0), ts + i * L);
    }
    if (st.incStill)
    {
        runPhases<true> (c, st, w, t1, t2, ts, numOs);
        runShapes<true> (c, w, t1, t2, ts, numOs);
    }
    else
    {
        runPhases<false> (c, st, w, t1, t2, ts, numOs);
        runShapes<false> (c, w, t1, t2, ts, numOs);
    }
}
} // namespace vesk::pelquen::HWY_NAMESPACE::quad
HWY_AFTER_NAMESPACE();
#endif // HWY_TARGET != HWY_SCALAR

#endif
