// Error bounds of the fast math the voice's filters and oscillators rely on.

#include "engine/Dsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace vesk;

// Relative error of exp2 against the library, across the octave range the cutoffs and
// note increments use, including exact halves (where the rounding picks a side).
TEST (DspApprox, Exp2StaysNearFloatRounding)
{
    for (float x = -40.0f; x <= 40.0f; x += 0.0625f / 3.0f)
    {
        SCOPED_TRACE (x);
        EXPECT_NEAR (dsp::fastExp2 (x) / std::exp2 ((double) x), 1.0, 4.0e-7);
    }
    for (float half : { -2.5f, -0.5f, 0.5f, 1.5f, 10.5f })
        EXPECT_NEAR (dsp::fastExp2 (half) / std::exp2 ((double) half), 1.0, 4.0e-7) << half;
    EXPECT_FLOAT_EQ (dsp::fastExp2 (NAN), dsp::fastExp2 (-126.0f));
}

// A filter's coefficient from its cutoff in octaves, as the voice computes it, stays near
// tan itself from below the bottom clamp to beyond the top one.
TEST (DspApprox, FilterCoefficientChainMatchesTan)
{
    const float rate = 192000.0f, scale = dsp::pi / rate, hi = 20000.0f;
    for (int i = 0; i < 64; ++i)
    {
        const float oct = 2.0f + 13.0f * (float) i / 64.0f; // 4 Hz .. beyond the top clamp
        const float got = dsp::fastTan (scale * dsp::clamp (dsp::fastExp2 (oct), 20.0f, hi));
        const double want = std::tan ((double) scale * std::clamp (std::exp2 ((double) oct), 20.0, (double) hi));
        EXPECT_NEAR (got / want, 1.0, 1.0e-6) << i;
    }
}

// The quarter-turn sine keeps its bound when the turn count is rounded without floor,
// on both sides of every half turn and far out.
TEST (DspApprox, SinQuarterTurnsBounded)
{
    for (float y = -9.0f; y <= 9.0f; y += 1.0f / 64.0f)
        EXPECT_NEAR (dsp::sinQuarterTurns (y), std::sin (dsp::piD * 0.5 * (double) y), 2.0e-7) << y;
    for (float y : { 1.0f, -1.0f, 3.0f, 1.0e8f + 1.0f, 3.0e9f })
        EXPECT_NEAR (dsp::sinQuarterTurns (y), std::sin (dsp::piD * 0.5 * std::fmod ((double) y, 4.0)), 2.0e-7) << y;
}
} // namespace
