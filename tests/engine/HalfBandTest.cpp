#include "engine/HalfBand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using vesk::pelquen::HalfBand;

namespace
{
constexpr int taps = HalfBand::numTaps;
constexpr int centre = taps / 2;
constexpr double pi = 3.14159265358979323846;

// |H(f)| of the tap table at a frequency in cycles per input sample.
double response (double cyclesPerSample)
{
    const float* c = HalfBand::coefficients();
    std::complex<double> sum = 0.0;
    for (int k = 0; k < taps; ++k)
        sum += (double) c[k] * std::polar (1.0, -2.0 * pi * cyclesPerSample * k);
    return std::abs (sum);
}

// Frequency after halving the rate once: above the new Nyquist it folds back.
double foldedAfterHalving (double hz, double inputRate)
{
    const double outRate = inputRate / 2.0;
    double f = std::fmod (hz, outRate);
    return f > outRate / 2.0 ? outRate - f : f;
}

// Runs a sine through both halvings, 192 kHz in, 48 kHz out; returns the steady output's
// amplitude relative to the input's.
double twoStageGain (double hz)
{
    constexpr double osRate = 192000.0;
    constexpr int outLength = 4800;
    std::vector<float> in ((size_t) outLength * 4);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (float) std::sin (2.0 * pi * hz * (double) i / osRate);

    HalfBand high, low;
    std::vector<float> mid ((size_t) outLength * 2), out ((size_t) outLength);
    high.process (in.data(), mid.data(), outLength * 2);
    low.process (mid.data(), out.data(), outLength);

    double sumSquares = 0.0;
    for (int i = 200; i < outLength; ++i) // past the filters' settling
        sumSquares += (double) out[(size_t) i] * out[(size_t) i];
    return std::sqrt (2.0 * sumSquares / (outLength - 200));
}
} // namespace

TEST (HalfBandTaps, CentreAndOddDistancesMatchTheDesign)
{
    const float* c = HalfBand::coefficients();
    struct Case { int distance; float tap; };
    const Case cases[] = { { 0, 0.5000046f }, { 1, 0.3126333f }, { 3, -0.0901069f }, { 5, 0.0401074f },
                           { 7, -0.0179170f }, { 9, 0.0071009f }, { 11, -0.0022303f }, { 13, 0.0004103f } };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.distance);
        EXPECT_NEAR (c[centre + tc.distance], tc.tap, 6e-8);
        EXPECT_NEAR (c[centre - tc.distance], tc.tap, 6e-8);

    }
}

TEST (HalfBandTaps, SymmetricEvenDistancesNearZeroAndUnitySum)
{
    const float* c = HalfBand::coefficients();
    double sum = 0.0;
    for (int k = 0; k < taps; ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_EQ (c[k], c[taps - 1 - k]);
        const int distance = std::abs (k - centre);
        if (distance != 0 && distance % 2 == 0)
        {
            EXPECT_LT (std::abs (c[k]), 1e-9f);
        }
        sum += c[k];
    }
    EXPECT_NEAR (sum, 1.0, 1e-6);
    EXPECT_LT (std::abs (c[0]), 1e-9f); // the window vanishes at the ends
}

TEST (HalfBandPush, ImpulseReadsOutTheTapsInReverse)
{
    const float* c = HalfBand::coefficients();
    struct Case { const char* name; bool asB; };
    for (const Case tc : { Case { "as a", false }, Case { "as b", true } })
    {
        SCOPED_TRACE (tc.name);
        HalfBand hb;
        for (int call = 1; call <= 20; ++call)
        {
            const bool first = call == 1;
            const float out = hb.push (first && ! tc.asB ? 1.0f : 0.0f, first && tc.asB ? 1.0f : 0.0f);
            // Fed as a the impulse sits one place older than fed as b.
            const int tap = (tc.asB ? taps : taps - 1) - 2 * (call - 1) - 1;
            const float expected = tap >= 0 ? c[tap] : 0.0f;
            EXPECT_EQ (out, expected) << "call " << call;
            EXPECT_GE (hb.writeIndex, 0);
            EXPECT_LE (hb.writeIndex, taps - 1);
        }
    }
}

TEST (HalfBandPush, ConstantInputPassesAtUnityGain)
{
    for (const float level : { 1.0f, -0.37f, 1000.0f })
    {
        SCOPED_TRACE (level);
        HalfBand hb;
        float out = 0.0f;
        for (int i = 0; i < 40; ++i)
            out = hb.push (level, level);
        EXPECT_NEAR (out, level, std::abs (level) * 2e-6f);
    }
}

TEST (HalfBandProcess, BlockMatchesPushExactlyAndMayRunInPlace)
{
    // Block lengths around the internal chunk size, and a long run to wrap the history often.
    for (const int numOut : { 1, 2, 15, 16, 31, 32, 33, 100 })
    {
        SCOPED_TRACE (numOut);
        std::vector<float> in ((size_t) numOut * 2);
        std::uint32_t x = 12345u;
        for (auto& v : in)
        {
            x = x * 1664525u + 1013904223u;
            v = (float) (x >> 8) / 8388608.0f - 1.0f;
        }

        HalfBand byPush, byBlock, inPlace;
        // Start all three from the same non-trivial history.
        for (int i = 0; i < 7; ++i)
        {
            byPush.push ((float) i, (float) -i);
            byBlock.push ((float) i, (float) -i);
            inPlace.push ((float) i, (float) -i);
        }

        std::vector<float> expected ((size_t) numOut), got ((size_t) numOut);
        for (int j = 0; j < numOut; ++j)
            expected[(size_t) j] = byPush.push (in[(size_t) (2 * j)], in[(size_t) (2 * j + 1)]);
        byBlock.process (in.data(), got.data(), numOut);
        std::vector<float> buffer = in;
        inPlace.process (buffer.data(), buffer.data(), numOut);

        for (int j = 0; j < numOut; ++j)
        {
            EXPECT_EQ (got[(size_t) j], expected[(size_t) j]) << j;
            EXPECT_EQ (buffer[(size_t) j], expected[(size_t) j]) << j;
        }
        EXPECT_EQ (byBlock.writeIndex, byPush.writeIndex);
        EXPECT_EQ (inPlace.writeIndex, byPush.writeIndex);
        for (int k = 0; k < 2 * taps; ++k)
            EXPECT_EQ (byBlock.history[k], byPush.history[k]) << k;
    }
}

TEST (HalfBandProcess, ResetClearsHistory)
{
    HalfBand hb;
    for (int i = 0; i < 9; ++i)
        hb.push (1.0f, 1.0f);
    hb.reset();
    EXPECT_EQ (hb.writeIndex, 0);
    for (const float h : hb.history)
        EXPECT_EQ (h, 0.0f);
    EXPECT_EQ (hb.push (0.0f, 0.0f), 0.0f);
}

// Two halvings from 192 kHz to 48 kHz: the pass band keeps its level, and tones above
// the output's Nyquist that would alias are suppressed as far as the taps' response says.
TEST (HalfBandDecimation, PassBandAndAliasRejection)
{
    constexpr double osRate = 192000.0;
    struct Case { double hz; double minDb; double maxDb; };
    const Case cases[] = {
        { 1000.0, -0.01, 0.01 },
        { 10000.0, -0.1, 0.1 },
        { 36000.0, -300.0, -60.0 }, // would fold onto 12 kHz
        { 40000.0, -300.0, -60.0 },
        { 60000.0, -300.0, -60.0 },
        { 90000.0, -300.0, -60.0 },
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.hz);
        const double expected = response (tc.hz / osRate)
                                * response (foldedAfterHalving (tc.hz, osRate) / (osRate / 2.0));
        const double measured = twoStageGain (tc.hz);
        const double db = 20.0 * std::log10 (std::max (measured, 1e-15));
        EXPECT_GE (db, tc.minDb);
        EXPECT_LE (db, tc.maxDb);
        // The measurement follows the taps' own response (float rounding floors it near -130 dB).
        EXPECT_NEAR (measured, expected, std::max (expected * 0.02, 3e-7));
    }
}
