#pragma once

// Small numeric helpers shared by the DSP units. Header-only, no state.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vesk::dsp
{
constexpr float pi = 3.14159265358979323846f;
constexpr double piD = 3.14159265358979323846;

template <typename T>
constexpr T clamp (T x, T lo, T hi) noexcept
{
    // Written so that a NaN input comes out as lo rather than passing through.
    return x > lo ? (x < hi ? x : hi) : lo;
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

// 2^x for |x| below about 120, relative error near float rounding (~1e-7).
inline float fastExp2 (float x) noexcept
{
    x = clamp (x, -126.0f, 126.0f);
    const float n = std::floor (x + 0.5f);
    const float f = x - n; // -0.5..0.5
    // Taylor series of e^(f ln 2) to the 7th power; the remainder is below 6e-9.
    constexpr float c1 = 0.693147180559945f, c2 = 0.240226506959101f, c3 = 0.0555041086648216f,
                    c4 = 0.00961812910762848f, c5 = 0.00133335581464284f, c6 = 0.000154035303933816f,
                    c7 = 1.52527338040598e-05f;
    const float p = 1.0f + f * (c1 + f * (c2 + f * (c3 + f * (c4 + f * (c5 + f * (c6 + f * c7))))));
    const std::int32_t bits = ((std::int32_t) n + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof scale);
    return p * scale;
}

// tan(x) for |x| up to about 1.2 rad (sine and cosine series; relative error below 1e-7).
inline float fastTan (float x) noexcept
{
    const float q = x * x;
    const float s = x * (1.0f + q * (-1.0f / 6.0f + q * (1.0f / 120.0f + q * (-1.0f / 5040.0f + q * (1.0f / 362880.0f + q * (-1.0f / 39916800.0f))))));
    const float c = 1.0f + q * (-0.5f + q * (1.0f / 24.0f + q * (-1.0f / 720.0f + q * (1.0f / 40320.0f + q * (-1.0f / 3628800.0f + q * (1.0f / 479001600.0f))))));
    return s / c;
}

// sin(pi/2 * y) for any finite y: reduced to a quarter turn, then an odd series
// (absolute error below 1e-7).
inline float sinQuarterTurns (float y) noexcept
{
    // Reduce to -1..1 around the nearest multiple of 2, flipping the sign on odd multiples.
    const float k = std::floor (y * 0.5f + 0.5f); // nearest even multiple: 2k
    float r = y - 2.0f * k;                        // -1..1
    const bool odd = ((std::int64_t) k & 1) != 0;
    const float x = r * (pi * 0.5f);
    const float q = x * x;
    const float s = x * (1.0f + q * (-1.0f / 6.0f + q * (1.0f / 120.0f + q * (-1.0f / 5040.0f + q * (1.0f / 362880.0f + q * (-1.0f / 39916800.0f + q * (1.0f / 6227020800.0f)))))));
    return odd ? -s : s;
}

// sin(2 pi x) for x in 0..1 (one turn).
inline float sinTurns (float x) noexcept { return sinQuarterTurns (4.0f * x); }
} // namespace vesk::dsp

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace vesk::dsp
{
// Flushes denormal results to zero while alive (x86 flush-to-zero and denormals-are-zero).
class ScopedFlushDenormals
{
public:
#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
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
