#pragma once

// Small numeric helpers shared by the DSP units. Header-only, no state.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#define VESK_DSP_HAS_SSE 1
#endif

namespace vesk::dsp
{
constexpr float pi = 3.14159265358979323846f;
constexpr double piD = 3.14159265358979323846;

template <typename T>
constexpr T clamp (T x, T lo, T hi) noexcept
{
    // Written so that a NaN input comes out as lo rather than passing through. Two plain
    // selects (for lo <= hi the same as the nested form) so floats compile to max and min
    // without branches.
    x = x > lo ? x : lo;
    return x < hi ? x : hi;
}

inline float lerp (float a, float b, float t) noexcept { return a + (b - a) * t; }

// Nearest integer, halves to even; non-finite values read as 0.
inline int roundHalfEven (float v) noexcept
{
    if (! std::isfinite (v))
        return 0;
    const double x = clamp ((double) v, -1.0e9, 1.0e9);
    double r = std::floor (x + 0.5);
    if (r - x == 0.5 && std::fmod (r, 2.0) != 0.0)
        r -= 1.0;
    return (int) r;
}

// xorshift32 with shifts 13, 17, 5 (logical shifts on unsigned 32 bits).
inline std::uint32_t xorshift32 (std::uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// Advances the state one step and returns a value in -1..1.
inline float randomBipolar (std::uint32_t& state) noexcept
{
    state = xorshift32 (state);
    return (float) (state & 0xFFFFFFu) / 8388607.5f - 1.0f;
}

// The cubic-over-quadratic soft clipper y (y^2 + 27) / (9 y^2 + 27) on y clamped to -3..3:
// slope 1 at 0 and exactly +-1 at the clamp points.
inline float saturate (float y) noexcept
{
    y = clamp (y, -3.0f, 3.0f);
    const float q = y * y;
    return y * (q + 27.0f) / (9.0f * q + 27.0f);
}

// One-pole coefficient for a time constant in seconds: x += (target - x) * coeff.
inline double onePoleCoeff (double seconds, double rate) noexcept
{
    return 1.0 - std::exp (-1.0 / (seconds * rate));
}

// Nearest integer (halves to even) for |x| below 2^31, in one instruction where the
// hardware has it: std::floor costs a dozen instructions without SSE4.1.
inline std::int32_t roundToInt (float x) noexcept
{
#ifdef VESK_DSP_HAS_SSE
    return _mm_cvt_ss2si (_mm_set_ss (x)); // rounds by MXCSR, nearest-even unless changed
#else
    return (std::int32_t) std::lrint (x);
#endif
}

// 2^x for |x| below about 120, relative error near float rounding (~1e-7).
inline float fastExp2 (float x) noexcept
{
    x = clamp (x, -126.0f, 126.0f);
    const std::int32_t n = roundToInt (x);
    const float f = x - (float) n; // -0.5..0.5
    // Taylor series of e^(f ln 2) to the 7th power; the remainder is below 6e-9.
    constexpr float c1 = 0.693147180559945f, c2 = 0.240226506959101f, c3 = 0.0555041086648216f,
                    c4 = 0.00961812910762848f, c5 = 0.00133335581464284f, c6 = 0.000154035303933816f,
                    c7 = 1.52527338040598e-05f;
    const float p = 1.0f + f * (c1 + f * (c2 + f * (c3 + f * (c4 + f * (c5 + f * (c6 + f * c7))))));
    const std::int32_t bits = (n + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof scale);
    return p * scale;
}

// fastExp2 with the rounding done by adding and removing 1.5 * 2^23, so that a loop over a
// block of values vectorises; results equal fastExp2's except where x sits exactly on a half.
inline float fastExp2Branchless (float x) noexcept
{
    x = x > -126.0f ? x : -126.0f; // two plain selects (NaN reads as -126), no nested branch
    x = x < 126.0f ? x : 126.0f;
    constexpr float magic = 12582912.0f; // 1.5 * 2^23: the sum's low mantissa bits hold round(x)
    const float shifted = x + magic;
    const float n = shifted - magic;
    const float f = x - n;
    constexpr float c1 = 0.693147180559945f, c2 = 0.240226506959101f, c3 = 0.0555041086648216f,
                    c4 = 0.00961812910762848f, c5 = 0.00133335581464284f, c6 = 0.000154035303933816f,
                    c7 = 1.52527338040598e-05f;
    const float p = 1.0f + f * (c1 + f * (c2 + f * (c3 + f * (c4 + f * (c5 + f * (c6 + f * c7))))));
    std::int32_t shiftedBits, magicBits;
    std::memcpy (&shiftedBits, &shifted, sizeof shiftedBits);
    const float m = magic;
    std::memcpy (&magicBits, &m, sizeof magicBits);
    const std::int32_t bits = (shiftedBits - magicBits + 127) * (1 << 23);
    float scale;
    std::memcpy (&scale, &bits, sizeof scale);
    return p * scale;
}

// clamp as two selects that each compile to a compare and a blend, for loops that should
// vectorise; NaN comes out as lo, like clamp.
inline float clampSelect (float x, float lo, float hi) noexcept
{
    x = x > lo ? x : lo;
    return x < hi ? x : hi;
}

// tan(x) for |x| up to about 1.2 rad (sine and cosine series; relative error below 1e-7).
inline float fastTan (float x) noexcept
{
    const float q = x * x;
    const float s = x * (1.0f + q * (-1.0f / 6.0f + q * (1.0f / 120.0f + q * (-1.0f / 5040.0f + q * (1.0f / 362880.0f + q * (-1.0f / 39916800.0f))))));
    const float c = 1.0f + q * (-0.5f + q * (1.0f / 24.0f + q * (-1.0f / 720.0f + q * (1.0f / 40320.0f + q * (-1.0f / 3628800.0f + q * (1.0f / 479001600.0f))))));
    return s / c;
}

// out[i] = fastTan (scale * clampSelect (fastExp2Branchless (log2In[i]), lo, hi)) for a block:
// a filter's coefficient from its cutoff in octaves. Four at a time where SSE2 is there
// (the compiler leaves the scalar form unvectorised under strict floating-point traps),
// with the same operations in the same order, so both forms give the same values.
inline void tanOfExp2Block (const float* log2In, float* out, int n, float lo, float hi, float scale) noexcept
{
    int i = 0;
#ifdef VESK_DSP_HAS_SSE
    const __m128 magic = _mm_set1_ps (12582912.0f);
    const __m128i magicBits = _mm_castps_si128 (magic);
    const __m128i bias = _mm_set1_epi32 (127);
    auto poly = [] (__m128 v, std::initializer_list<float> cs) noexcept {
        // Horner from the highest coefficient down: ((cN v + cN-1) v + ...) + c0
        const float* c = cs.end();
        __m128 acc = _mm_set1_ps (*--c);
        while (c != cs.begin())
            acc = _mm_add_ps (_mm_set1_ps (*--c), _mm_mul_ps (v, acc));
        return acc;
    };
    for (; i + 4 <= n; i += 4)
    {
        __m128 x = _mm_loadu_ps (log2In + i);
        x = _mm_max_ps (x, _mm_set1_ps (-126.0f)); // maxps returns its second operand on NaN
        x = _mm_min_ps (x, _mm_set1_ps (126.0f));
        const __m128 shifted = _mm_add_ps (x, magic);
        const __m128 f = _mm_sub_ps (x, _mm_sub_ps (shifted, magic));
        const __m128 p = _mm_add_ps (_mm_set1_ps (1.0f),
                                     _mm_mul_ps (f, poly (f, { 0.693147180559945f, 0.240226506959101f, 0.0555041086648216f,
                                                               0.00961812910762848f, 0.00133335581464284f,
                                                               0.000154035303933816f, 1.52527338040598e-05f })));
        const __m128i e = _mm_slli_epi32 (_mm_add_epi32 (_mm_sub_epi32 (_mm_castps_si128 (shifted), magicBits), bias), 23);
        __m128 fr = _mm_mul_ps (p, _mm_castsi128_ps (e));
        fr = _mm_max_ps (fr, _mm_set1_ps (lo));
        fr = _mm_min_ps (fr, _mm_set1_ps (hi));
        const __m128 a = _mm_mul_ps (_mm_set1_ps (scale), fr);
        const __m128 q = _mm_mul_ps (a, a);
        const __m128 sn = _mm_mul_ps (a, _mm_add_ps (_mm_set1_ps (1.0f),
                                                     _mm_mul_ps (q, poly (q, { -1.0f / 6.0f, 1.0f / 120.0f, -1.0f / 5040.0f,
                                                                               1.0f / 362880.0f, -1.0f / 39916800.0f }))));
        const __m128 cs = _mm_add_ps (_mm_set1_ps (1.0f),
                                      _mm_mul_ps (q, poly (q, { -0.5f, 1.0f / 24.0f, -1.0f / 720.0f, 1.0f / 40320.0f,
                                                                -1.0f / 3628800.0f, 1.0f / 479001600.0f })));
        _mm_storeu_ps (out + i, _mm_div_ps (sn, cs));
    }
#endif
    for (; i < n; ++i)
        out[i] = fastTan (scale * clampSelect (fastExp2Branchless (log2In[i]), lo, hi));
}

// sin(pi/2 * y) for any finite y: reduced to a quarter turn, then an odd series
// (absolute error below 1e-7).
inline float sinQuarterTurns (float y) noexcept
{
    // Reduce to -1..1 around the nearest multiple of 2, flipping the sign on odd multiples.
    std::int64_t k;
    if (std::abs (y) < 1.0e9f)
        k = roundToInt (y * 0.5f);                             // halves either way give r = +-1
    else
        k = (std::int64_t) std::floor (y * 0.5f + 0.5f);
    const float r = y - 2.0f * (float) k;                      // -1..1
    const bool odd = (k & 1) != 0;
    const float x = r * (pi * 0.5f);
    const float q = x * x;
    const float s = x * (1.0f + q * (-1.0f / 6.0f + q * (1.0f / 120.0f + q * (-1.0f / 5040.0f + q * (1.0f / 362880.0f + q * (-1.0f / 39916800.0f + q * (1.0f / 6227020800.0f)))))));
    return odd ? -s : s;
}

// sin(2 pi x) for x in 0..1 (one turn).
inline float sinTurns (float x) noexcept { return sinQuarterTurns (4.0f * x); }
} // namespace vesk::dsp

namespace vesk::dsp
{
// Flushes denormal results to zero while alive (x86 flush-to-zero and denormals-are-zero).
class ScopedFlushDenormals
{
public:
#ifdef VESK_DSP_HAS_SSE
    ScopedFlushDenormals() noexcept : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040u); }
    ~ScopedFlushDenormals() { _mm_setcsr (saved); }

private:
    unsigned int saved;
#else
    ScopedFlushDenormals() noexcept {}
#endif
    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;
};
} // namespace vesk::dsp
