// Four-lane arithmetic for the units that run four things side by side (the voices of the
// four tracks, the four spring lines), over Highway so that one source builds for every
// instruction set and the widest one the machine has is picked at run time. Included once
// per target by a unit that includes hwy/foreach_target.h; the guard toggles with it.
//
// Every kernel here does the same float operations in the same order as its scalar form
// in Dsp.h, so lanes and the scalar code give the same bits (the build turns off fused
// multiply-add contraction for that reason).

#if defined(VESK_ENGINE_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VESK_ENGINE_LANES_INL_H_
#undef VESK_ENGINE_LANES_INL_H_
#else
#define VESK_ENGINE_LANES_INL_H_
#endif

#include "engine/Dsp.h"

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

// Highway's one-lane fallback target has no four-lane vectors; a unit built on these lanes
// runs its plain scalar form there.
#if HWY_TARGET != HWY_SCALAR
HWY_BEFORE_NAMESPACE();
namespace vesk::lanes::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Four floats (every target has 128-bit vectors), their masks and the integers beside them.
using DF = hn::FixedTag<float, 4>;
using VF = hn::Vec<DF>;
using MF = hn::Mask<DF>;
using DI = hn::RebindToSigned<DF>;
using VI = hn::Vec<DI>;
using DU = hn::RebindToUnsigned<DF>;
using VU = hn::Vec<DU>;

inline VF all (float x) noexcept { return hn::Set (DF(), x); }
inline VF load (const float* p) noexcept { return hn::LoadU (DF(), p); }
inline void store (VF v, float* p) noexcept { hn::StoreU (v, DF(), p); }
inline VF select (MF m, VF a, VF b) noexcept { return hn::IfThenElse (m, a, b); }
inline bool any (MF m) noexcept { return ! hn::AllFalse (DF(), m); }
inline bool every (MF m) noexcept { return hn::AllTrue (DF(), m); }

// dsp::clamp: a NaN comes out as lo (maxps and minps return their second operand on NaN).
inline VF clamp (VF x, VF lo, VF hi) noexcept { return hn::Min (hn::Max (x, lo), hi); }
inline VF clamp (VF x, float lo, float hi) noexcept { return clamp (x, all (lo), all (hi)); }

// x - x is 0 for finite x and NaN for infinities and NaN.
inline MF finite (VF x) noexcept { return (x - x) == hn::Zero (DF()); }

template <std::size_t N>
inline VF horner (VF q, const float (&c)[N]) noexcept
{
    VF acc = all (c[N - 1]);
    for (std::size_t k = N - 1; k-- > 0;)
        acc = all (c[k]) + q * acc;
    return acc;
}

// dsp::saturate
inline VF saturate (VF y) noexcept
{
    y = clamp (y, -3.0f, 3.0f);
    const VF q = y * y;
    return y * (q + all (27.0f)) / (all (9.0f) * q + all (27.0f));
}

// dsp::fastExp2 (rounding to nearest even, as the scalar form's conversion does)
inline VF exp2 (VF x) noexcept
{
    x = clamp (x, -126.0f, 126.0f);
    const VI n = hn::NearestInt (x);
    const VF f = x - hn::ConvertTo (DF(), n);
    const VF p = all (1.0f) + f * horner (f, dsp::kernel::exp2);
    const VI bits = hn::ShiftLeft<23> (n + hn::Set (DI(), 127));
    return p * hn::BitCast (DF(), bits);
}

// dsp::fastTan
inline VF tan (VF x) noexcept
{
    const VF q = x * x;
    const VF s = x * (all (1.0f) + q * horner (q, dsp::kernel::tanSin));
    const VF c = all (1.0f) + q * horner (q, dsp::kernel::tanCos);
    return s / c;
}

// dsp::sinQuarterTurns; beyond 1e9 quarter turns the scalar form gives +0, and so does this.
inline VF sinQuarterTurns (VF y) noexcept
{
    const VI k = hn::NearestInt (y * all (0.5f));
    const VF r = y - all (2.0f) * hn::ConvertTo (DF(), k);
    const MF odd = hn::RebindMask (DF(), (k & hn::Set (DI(), 1)) == hn::Set (DI(), 1));
    const VF x = r * all (dsp::pi * 0.5f);
    const VF q = x * x;
    const VF s = x * (all (1.0f) + q * horner (q, dsp::kernel::sine));
    const VF signedS = select (odd, hn::Neg (s), s);
    return hn::IfThenElseZero (hn::Abs (y) < all (1.0e9f), signedS);
}

// dsp::randomBipolar on four generators: advances the lanes in `step` and returns the
// values drawn there (the other lanes' values are meaningless).
inline VF randomBipolar (VU& state, MF step) noexcept
{
    VU x = state;
    x = hn::Xor (x, hn::ShiftLeft<13> (x));
    x = hn::Xor (x, hn::ShiftRight<17> (x));
    x = hn::Xor (x, hn::ShiftLeft<5> (x));
    state = hn::IfThenElse (hn::RebindMask (DU(), step), x, state);
    const VF v = hn::ConvertTo (DF(), hn::BitCast (DI(), hn::And (x, hn::Set (DU(), 0xFFFFFFu))));
    return v / all (8388607.5f) - all (1.0f);
}

// ---- four doubles, in one vector where the target has 256 bits, else in two ----

using DD = hn::CappedTag<double, 4>;
using VDpart = hn::Vec<DD>;
using MDpart = hn::Mask<DD>;
constexpr std::size_t doubleParts = 4 / hn::MaxLanes (DD());
static_assert (doubleParts == 1 || doubleParts == 2, "four doubles in one or two vectors");

struct VD
{
    VDpart p[doubleParts];
};
struct MD
{
    MDpart p[doubleParts];
};

template <typename Fn>
inline VD eachD (Fn fn) noexcept
{
    VD r;
    for (std::size_t i = 0; i < doubleParts; ++i)
        r.p[i] = fn (i);
    return r;
}
template <typename Fn>
inline MD eachM (Fn fn) noexcept
{
    MD r;
    for (std::size_t i = 0; i < doubleParts; ++i)
        r.p[i] = fn (i);
    return r;
}

inline VD allD (double x) noexcept { return eachD ([x] (std::size_t) { return hn::Set (DD(), x); }); }
inline VD loadD (const double* p) noexcept
{
    return eachD ([p] (std::size_t i) { return hn::LoadU (DD(), p + i * hn::MaxLanes (DD())); });
}
inline void storeD (const VD& v, double* p) noexcept
{
    for (std::size_t i = 0; i < doubleParts; ++i)
        hn::StoreU (v.p[i], DD(), p + i * hn::MaxLanes (DD()));
}
inline VD operator+ (const VD& a, const VD& b) noexcept { return eachD ([&] (std::size_t i) { return a.p[i] + b.p[i]; }); }
inline VD operator- (const VD& a, const VD& b) noexcept { return eachD ([&] (std::size_t i) { return a.p[i] - b.p[i]; }); }
inline VD operator* (const VD& a, const VD& b) noexcept { return eachD ([&] (std::size_t i) { return a.p[i] * b.p[i]; }); }
inline VD operator/ (const VD& a, const VD& b) noexcept { return eachD ([&] (std::size_t i) { return a.p[i] / b.p[i]; }); }
inline VD floorD (const VD& a) noexcept { return eachD ([&] (std::size_t i) { return hn::Floor (a.p[i]); }); }
inline VD absD (const VD& a) noexcept { return eachD ([&] (std::size_t i) { return hn::Abs (a.p[i]); }); }
inline VD clampD (const VD& x, double lo, double hi) noexcept
{
    return eachD ([&] (std::size_t i) { return hn::Min (hn::Max (x.p[i], hn::Set (DD(), lo)), hn::Set (DD(), hi)); });
}
inline VD maxD (const VD& a, double b) noexcept { return eachD ([&] (std::size_t i) { return hn::Max (a.p[i], hn::Set (DD(), b)); }); }
inline MD operator< (const VD& a, const VD& b) noexcept { return eachM ([&] (std::size_t i) { return a.p[i] < b.p[i]; }); }
inline MD operator> (const VD& a, const VD& b) noexcept { return eachM ([&] (std::size_t i) { return a.p[i] > b.p[i]; }); }
inline MD operator>= (const VD& a, const VD& b) noexcept { return eachM ([&] (std::size_t i) { return a.p[i] >= b.p[i]; }); }
inline MD operator!= (const VD& a, const VD& b) noexcept { return eachM ([&] (std::size_t i) { return a.p[i] != b.p[i]; }); }
inline MD operator& (const MD& a, const MD& b) noexcept { return eachM ([&] (std::size_t i) { return hn::And (a.p[i], b.p[i]); }); }
inline MD operator| (const MD& a, const MD& b) noexcept { return eachM ([&] (std::size_t i) { return hn::Or (a.p[i], b.p[i]); }); }
// m is false, n true
inline MD andNot (const MD& m, const MD& n) noexcept { return eachM ([&] (std::size_t i) { return hn::AndNot (m.p[i], n.p[i]); }); }
inline VD select (const MD& m, const VD& a, const VD& b) noexcept
{
    return eachD ([&] (std::size_t i) { return hn::IfThenElse (m.p[i], a.p[i], b.p[i]); });
}
inline bool any (const MD& m) noexcept
{
    for (std::size_t i = 0; i < doubleParts; ++i)
        if (! hn::AllFalse (DD(), m.p[i]))
            return true;
    return false;
}

// Float lanes to doubles and back (the conversions round like the scalar casts). Templates
// so that only the branch of this target's width is compiled.
template <class D = DD>
inline VD toDouble (VF v) noexcept
{
    const D dd;
    VD r;
    if constexpr (hn::MaxLanes (D()) == 4)
    {
        r.p[0] = hn::PromoteTo (dd, v);
    }
    else
    {
        const hn::Half<DF> dh;
        r.p[0] = hn::PromoteTo (dd, hn::LowerHalf (dh, v));
        r.p[doubleParts - 1] = hn::PromoteTo (dd, hn::UpperHalf (dh, v));
    }
    return r;
}
template <class D = DD>
inline VF toFloat (const VD& v) noexcept
{
    const hn::Rebind<float, D> df;
    if constexpr (hn::MaxLanes (D()) == 4)
        return hn::DemoteTo (df, v.p[0]);
    else
        return hn::Combine (DF(), hn::DemoteTo (df, v.p[doubleParts - 1]), hn::DemoteTo (df, v.p[0]));
}
inline MD toDoubleMask (MF m) noexcept
{
    const VD ones = toDouble (hn::IfThenElseZero (m, all (1.0f)));
    return ones > allD (0.0);
}
inline MF toFloatMask (const MD& m) noexcept
{
    const VD ones = eachD ([&] (std::size_t i) { return hn::IfThenElseZero (m.p[i], hn::Set (DD(), 1.0)); });
    return toFloat (ones) > hn::Zero (DF());
}
} // namespace vesk::lanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif // HWY_TARGET != HWY_SCALAR

#endif
