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
// where the phases need it).

// The band-limited step correction for phases t with increments dt, 1 - dt given.
inline VD blep (const VD& t, const VD& dt, const VD& oneMinusDt) noexcept
{
    const MD low = t < dt;
    const MD high = t > oneMinusDt;
    if (! any (low | high))
        return allD (0.0);
    const VD one = allD (1.0), two = allD (2.0);
    const VD y = select (low, t, t - one) / dt;
    const VD lowValue = two * y - y * y - one;
    const VD highValue = y * y + two * y + one;
    return select (low, lowValue, select (high, highValue, allD (0.0)));
}

// fracOf for x in -1..1
inline VD wrapUnit (const VD& x) noexcept { return select (x < allD (0.0), x + allD (1.0), x); }

inline VF oscillator (const OscShape& shape, const VD& t, const VD& dt, VF width) noexcept
{
    const VD one = allD (1.0), two = allD (2.0);
    VD out = allD (0.0);
    if (shape.hasStep)
    {
        const VD oneMinusDt = one - dt;
        const VD step = blep (t, dt, oneMinusDt);
        out = (two * t - one) - step; // SAW
        if (shape.hasPulse)
        {
            const VD w = toDouble (width);
            const VD naive = select (t < w, one, allD (-1.0));
            const VD pulse = naive + step - blep (wrapUnit (t - w), dt, oneMinusDt) - (two * w - one);
            out = select (shape.pulse, pulse, out);
        }
    }
    if (shape.hasTri)
        out = select (shape.tri, allD (4.0) * absD (t - allD (0.5)) - one, out);
    return toFloat (out);
}

// still: the increments are the same every sample (read once).
template <bool still>
inline void runOscillatorsAs (const Consts& c, State& st, const Work& w, int numOs) noexcept
{
    VD p1 = st.p1.v(), p2 = st.p2.v(), ps = st.ps.v();
    const MD sync = c.sync.d();
    const MF osc2Noise = c.osc2Noise.v();
    const VD one = allD (1.0), half = allD (0.5);
    const bool pulses = c.pulse1.any || c.pulse2.any;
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

        // 10.-13. oscillators and sub
        const VF w1 = pulses ? at (w.pw1, i) : hn::Zero (DF());
        const VF w2 = pulses ? at (w.pw2, i) : hn::Zero (DF());
        put (w.o1, i, oscillator (c.shape1, p1, inc1, w1));
        const VF o2 = oscillator (c.shape2, p2, inc2, w2);
        put (w.o2, i, c.osc2Noise.any ? select (osc2Noise, all (1.6f) * at (w.noise, i), o2) : o2);
        const VD dtSub = inc1 * half;
        const VD oneMinusDtSub = one - dtSub;
        const VD subWave = select (ps < half, one, allD (-1.0)) + blep (ps, dtSub, oneMinusDtSub)
                           - blep (wrapUnit (ps - half), dtSub, oneMinusDtSub);
        put (w.sub, i, toFloat (subWave));
    }
    storeD (p1, st.p1.x);
    storeD (p2, st.p2.x);
    storeD (ps, st.ps.x);
}

HWY_NOINLINE void runOscillators (const Consts& c, State& st, const Work& w, int numOs) noexcept
{
    if (st.incStill)
        runOscillatorsAs<true> (c, st, w, numOs);
    else
        runOscillatorsAs<false> (c, st, w, numOs);
}
} // namespace vesk::pelquen::HWY_NAMESPACE::quad
HWY_AFTER_NAMESPACE();
#endif // HWY_TARGET != HWY_SCALAR

#endif
