#pragma once

#include <cstdint>
#include <cstring>

namespace vesk::dsp
{
// A phase in 0..1 after n steps of `step` (0 <= step < 1), with the bits the sample loops
// give it: n rounded adds one after another, taking off 1 once it reaches 1. What the
// silent paths of the effects use to move their modulation on without rendering.
//
// n adds in a row wait on one another. Most of the time they need not: between two powers
// of two every double is a multiple of the same unit u, so adding `step` to any of them
// rounds to the same move q (a multiple of u) unless step's part below u is exactly u / 2,
// the one case where the rounding goes by the parity of what it is added to. While the
// phase stays below the next power of two, n adds then move it by n q, exactly.
inline double stepPhase (double phase, double step, int n) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &phase, sizeof bits);
    // with the sign bit: 54..1022 is a positive phase below 1, half its unit a normal number
    const auto exponent = bits >> 52;
    if (exponent - 54 <= 1022 - 54 && step >= 0.0 && n > 0)
    {
        auto power = [] (std::uint64_t e) {
            const std::uint64_t b = e << 52;
            double x;
            std::memcpy (&x, &b, sizeof x);
            return x;
        };
        const double top = power (exponent + 1); // the power of two above the phase, at most 1
        const double unit = power (exponent - 52);
        const double next = phase + step;
        // exact: both lie between the same powers of two
        const double q = next - phase;
        // exact, q being within u / 2 of step (or 0 with step below u / 2)
        const double below = step - q;
        // exact while below top: a multiple of u, n q having fewer than 53 bits of them
        const double end = phase + static_cast<double> (n) * q;
        // (next below top also keeps step below 1, and a NaN step out)
        if (next < top && end < top && below != 0.5 * unit && below != -0.5 * unit)
            return end;
    }
    for (int i = 0; i < n; ++i)
    {
        phase += step;
        if (phase >= 1.0)
            phase -= 1.0;
    }
    return phase;
}
} // namespace vesk::dsp
