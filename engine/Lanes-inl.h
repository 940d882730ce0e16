// Lane arithmetic for the units that run several things side by side (the voices of the
// four tracks, the four spring lines), over Highway so that one source builds for every
// instruction set and the widest one the machine has is picked at run time. Included once
// per target by a unit that includes hwy/foreach_target.h; the guard toggles with it.
//
// Three shapes: four floats (DF, one voice or line per lane), two floats (D2, a stereo
// pair) and the target's widest float vector (DW, consecutive samples of the four lanes,
// four floats per sample). Every kernel
// here does the same float operations in the same order as its scalar form in Dsp.h, so
// lanes and the scalar code give the same bits (the build turns off fused multiply-add
// contraction for that reason).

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

// The widest float vector: Lanes (DW ()) / 4 consecutive samples of four lanes.
using DW = hn::ScalableTag<float>;
using VW = hn::Vec<DW>;
using MW = hn::Mask<DW>;

inline VF all (float x) noexcept { return hn::Set (DF(), x); }
inline VF load (const float* p) noexcept { return hn::LoadU (DF(), p); }
inline void store (VF v, float* p) noexcept { hn::StoreU (v, DF(), p); }
template <class M, class V>
inline V select (M m, V a, V b) noexcept
{
    return hn::IfThenElse (m, a, b);
}
inline bool any (MF m) noexcept { return ! hn::AllFalse (DF(), m); }
inline bool every (MF m) noexcept { return hn::AllTrue (DF(), m); }

// Two floats, the left and right channel of one sample (the lower half of a vector).
using D2 = hn::FixedTag<float, 2>;
using V2 = hn::Vec<D2>;
using DU2 = hn::RebindToUnsigned<D2>;

inline V2 pair (float x) noexcept { return hn::Set (D2(), x); }

inline VW wide (float x) noexcept { return hn::Set (DW(), x); }
// Four per-lane values repeated over every sample of a wide vector.
inline VW wideLanes (const float* four) noexcept { return hn::LoadDup128 (DW(), four); }

template <class V>
inline V splat (V, float x) noexcept
{
    return hn::Set (hn::DFromV<V>(), x);
}

// dsp::clamp: a NaN comes out as lo (maxps and minps return their second operand on NaN).
template <class V>
inline V clamp (V x, V lo, V hi) noexcept
{
    return hn::Min (hn::Max (x, lo), hi);
}
template <class V>
inline V clamp (V x, float lo, float hi) noexcept
{
    return clamp (x, splat (x, lo), splat (x, hi));
}

// x - x is 0 for finite x and NaN for infinities and NaN.
template <class V>
inline auto finite (V x) noexcept
{
    return (x - x) == hn::Zero (hn::DFromV<V>());
}

template <class V, std::size_t N>
inline V horner (V q, const float (&c)[N]) noexcept
{
    V acc = splat (q, c[N - 1]);
    for (std::size_t k = N - 1; k-- > 0;)
        acc = splat (q, c[k]) + q * acc;
    return acc;
}

// dsp::saturate
template <class V>
inline V saturate (V y) noexcept
{
    y = clamp (y, -3.0f, 3.0f);
    const V q = y * y;
    return y * (q + splat (y, 27.0f)) / (splat (y, 9.0f) * q + splat (y, 27.0f));
}

// dsp::fastExp2. The nearest integer (halves to even, as the scalar form's conversion
// rounds) comes from adding 1.5 * 2^23, which leaves n in the sum's low mantissa bits: no
// conversions, and none of the overflow fix-ups a conversion needs, for |x| <= 126.
template <class V>
inline V exp2 (V x) noexcept
{
    const hn::DFromV<V> d;
    const hn::RebindToSigned<decltype (d)> di;
    x = clamp (x, -126.0f, 126.0f);
    const V magic = splat (x, 12582912.0f);
    const V t = x + magic;
    const V f = x - (t - magic);
    const V p = splat (x, 1.0f) + f * horner (f, dsp::kernel::exp2);
    // bits of t: those of 1.5 * 2^23 plus n, whose shift left by 23 leaves only (n + 127) << 23
    const auto bits = hn::ShiftLeft<23> (hn::BitCast (di, t) + hn::Set (di, 127));
    return p * hn::BitCast (d, bits);
}

// dsp::fastTan
template <class V>
inline V tan (V x) noexcept
{
    const V q = x * x;
    const V one = splat (x, 1.0f);
    const V s = x * (one + q * horner (q, dsp::kernel::tanSin));
    const V c = one + q * horner (q, dsp::kernel::tanCos);
    return s / c;
}

// dsp::sinQuarterTurns; beyond 1e9 quarter turns the scalar form gives +0, and so does this.
template <class V>
inline V sinQuarterTurns (V y) noexcept
{
    const hn::DFromV<V> d;
    const hn::RebindToSigned<decltype (d)> di;
    const auto k = hn::NearestInt (y * splat (y, 0.5f));
    const V r = y - splat (y, 2.0f) * hn::ConvertTo (d, k);
    const auto odd = hn::RebindMask (d, (k & hn::Set (di, 1)) == hn::Set (di, 1));
    const V x = r * splat (y, dsp::pi * 0.5f);
    const V q = x * x;
    const V s = x * (splat (y, 1.0f) + q * horner (q, dsp::kernel::sine));
    const V signedS = hn::IfThenElse (odd, hn::Neg (s), s);
    return hn::IfThenElseZero (hn::Abs (y) < splat (y, 1.0e9f), signedS);
}

// dsp::randomBipolar on a vector of generators (four lanes, or the eight of two quads), in
// two steps: the generators' next states, and the values they draw. A draw v / 8388607.5
// for a whole v below 2^24 is v 2^-23 (exact) times 1 / (1 - 2^-24): the factor lifts it by
// more than half and less than one and a half of its unit in the last place, so for v above
// 0 the quotient rounds to the float just above v 2^-23, which takes no division. (v = 0
// gives the least subnormal, which still draws -1.)
template <class VUx>
inline VUx xorshift (VUx x) noexcept
{
    x = hn::Xor (x, hn::ShiftLeft<13> (x));
    x = hn::Xor (x, hn::ShiftRight<17> (x));
    return hn::Xor (x, hn::ShiftLeft<5> (x));
}

template <class VUx>
inline auto bipolarOf (VUx x) noexcept
{
    const hn::DFromV<VUx> du;
    const hn::RebindToFloat<decltype (du)> df;
    const hn::RebindToSigned<decltype (du)> di;
    const auto v = hn::ConvertTo (df, hn::BitCast (di, hn::And (x, hn::Set (du, 0xFFFFFFu))));
    const auto above = hn::BitCast (du, v * hn::Set (df, 0x1p-23f)) + hn::Set (du, 1u);
    return hn::BitCast (df, above) - hn::Set (df, 1.0f);
}

// The generators in `step` step on; the values drawn there (the other lanes' values are
// meaningless).
template <class VUx, class M>
inline auto randomBipolar (VUx& state, M step) noexcept
{
    const VUx x = xorshift (state);
    state = hn::IfThenElse (hn::RebindMask (hn::DFromV<VUx>(), step), x, state);
    return bipolarOf (x);
}

// A power of two p with x * p in 0.5..1 for positive normal x: scaling by it is exact.
inline VF unitScale (VF x) noexcept
{
    const VU exponent = hn::And (hn::BitCast (DU(), x), hn::Set (DU(), 0x7F800000u));
    return hn::BitCast (DF(), hn::Sub (hn::Set (DU(), 0x7E800000u), exponent));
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
