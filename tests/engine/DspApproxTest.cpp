// Error bounds of the fast math the voice's filters and oscillators rely on.

#include "engine/Dsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace vesk;

// Relative error of both exp2 forms against the library, across the octave range the
// cutoffs and note increments use, including exact halves (where the rounding differs).
TEST (DspApprox, Exp2FormsStayNearFloatRounding)
{
    for (float x = -40.0f; x <= 40.0f; x += 0.0625f / 3.0f)
    {
        SCOPED_TRACE (x);
        const double want = std::exp2 ((double) x);
        EXPECT_NEAR (dsp::fastExp2 (x) / want, 1.0, 4.0e-7);
        EXPECT_NEAR (dsp::fastExp2Branchless (x) / want, 1.0, 4.0e-7);
    }
    for (float half : { -2.5f, -0.5f, 0.5f, 1.5f, 10.5f })
        EXPECT_NEAR (dsp::fastExp2Branchless (half) / std::exp2 ((double) half), 1.0, 4.0e-7) << half;
    EXPECT_FLOAT_EQ (dsp::fastExp2Branchless (NAN), dsp::fastExp2 (-126.0f));
}

// The block coefficient equals the scalar chain and tan itself, for every block length
// (the tail past the last group of four takes the scalar path).
TEST (DspApprox, TanOfExp2BlockMatchesScalarAndTan)
{
    const float rate = 192000.0f, scale = dsp::pi / rate, hi = 20000.0f;
    for (int n : { 1, 3, 4, 7, 64 })
    {
        SCOPED_TRACE (n);
        std::vector<float> oct ((size_t) n), got ((size_t) n);
        for (int i = 0; i < n; ++i)
            oct[(size_t) i] = 2.0f + 13.0f * (float) i / 64.0f; // 4 Hz .. beyond the top clamp
        dsp::tanOfExp2Block (oct.data(), got.data(), n, 20.0f, hi, scale);
        for (int i = 0; i < n; ++i)
        {
            const float fc = dsp::clampSelect (dsp::fastExp2Branchless (oct[(size_t) i]), 20.0f, hi);
            EXPECT_EQ (got[(size_t) i], dsp::fastTan (scale * fc)) << i;
            const double want = std::tan ((double) scale * std::clamp (std::exp2 ((double) oct[(size_t) i]), 20.0, (double) hi));
            EXPECT_NEAR (got[(size_t) i] / want, 1.0, 1.0e-6) << i;
        }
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
