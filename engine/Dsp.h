#pragma once

// Small numeric helpers shared by the DSP units. Header-only, no state.

#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstring>

// The engine's one SSE guard: the control word (denormal flushing) and a rounding
// conversion. Lane arithmetic goes through Highway (Lanes-inl.h), never raw intrinsics.
#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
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
    // Below 2^22, adding and taking away 1.5 * 2^23 leaves the nearest integer (ties to even).
    if (std::abs (v) < 4194304.0f)
        return (int) ((v + 12582912.0f) - 12582912.0f);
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

// One-pole low-pass coefficient for a cutoff in Hz: x += (in - x) * coeff.
inline double onePoleFromHz (double hz, double rate) noexcept
{
    return 1.0 - std::exp (-2.0 * piD * hz / rate);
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

// Coefficients of the fast kernels below, shared with their four-lane forms (Lanes-inl.h)
// so both give the same bits.
namespace kernel
{
// e^(f ln 2) for f in -0.5..0.5, Taylor to the 7th power (remainder below 6e-9).
constexpr float exp2[] = { 0.693147180559945f, 0.240226506959101f, 0.0555041086648216f, 0.00961812910762848f,
                           0.00133335581464284f, 0.000154035303933816f, 1.52527338040598e-05f };
// sin and cos series for tan, after the leading 1.
constexpr float tanSin[] = { -1.0f / 6.0f, 1.0f / 120.0f, -1.0f / 5040.0f, 1.0f / 362880.0f, -1.0f / 39916800.0f };
constexpr float tanCos[] = { -0.5f, 1.0f / 24.0f, -1.0f / 720.0f, 1.0f / 40320.0f, -1.0f / 3628800.0f, 1.0f / 479001600.0f };
// sin series for the quarter-turn sine, after the leading 1.
constexpr float sine[] = { -1.0f / 6.0f, 1.0f / 120.0f, -1.0f / 5040.0f, 1.0f / 362880.0f, -1.0f / 39916800.0f,
                          1.0f / 6227020800.0f };

// c[0] + q (c[1] + q (c[2] + ...)), Horner from the highest term down.
template <typename T, std::size_t N>
constexpr T horner (T q, const float (&c)[N]) noexcept
{
    T acc = T (c[N - 1]);
    for (std::size_t k = N - 1; k-- > 0;)
        acc = T (c[k]) + q * acc;
    return acc;
}
} // namespace kernel

// 2^x for |x| below about 120, relative error near float rounding (~1e-7). NaN reads as -126.
inline float fastExp2 (float x) noexcept
{
    x = clamp (x, -126.0f, 126.0f);
    const std::int32_t n = roundToInt (x);
    const float f = x - (float) n; // -0.5..0.5
    const float p = 1.0f + f * kernel::horner (f, kernel::exp2);
    const std::int32_t bits = (n + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof scale);
    return p * scale;
}

// tan(x) for |x| up to about 1.2 rad (sine and cosine series; relative error below 1e-7).
inline float fastTan (float x) noexcept
{
    const float q = x * x;
    const float s = x * (1.0f + q * kernel::horner (q, kernel::tanSin));
    const float c = 1.0f + q * kernel::horner (q, kernel::tanCos);
    return s / c;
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
    const float s = x * (1.0f + q * kernel::horner (q, kernel::sine));
    return odd ? -s : s;
}

// A power of two p with x * p in 0.5..1, for x between 2^-126 and 2^125: scaling by it
// is exact, so a ratio kept as a numerator and a denominator can be rescaled freely.
inline float unitScale (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    bits = 0x7E800000u - (bits & 0x7F800000u);
    float p;
    std::memcpy (&p, &bits, sizeof p);
    return p;
}

// The bits of a float, for telling an exact zero (of either sign) from everything else:
// (bits (x) & 0x7FFFFFFF) is 0 only for +0 and -0.
inline std::uint32_t bitsOf (float x) noexcept
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

// Whether n samples are all zero (either sign); a null buffer counts as silence.
inline bool allZero (const float* x, int n) noexcept
{
    if (x == nullptr)
        return true;
    std::uint32_t any = 0;
    for (int i = 0; i < n; ++i)
        any |= bitsOf (x[i]);
    return (any & 0x7FFFFFFFu) == 0;
}

// A filter state this small (-600 dB) is gone for good: with denormals flushed, a one-pole
// whose step underflows would otherwise hold it for ever, and a tail would never reach
// the exact zeros that let silent stages be passed over.
inline float flushTiny (float x) noexcept { return std::abs (x) < 1.0e-30f ? 0.0f : x; }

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
