/*
 * Checks the conversion between a parameter's value and its 0..1 knob position in both directions.
 * The value's linear place in its range, p, is raised to a skew exponent chosen so that the
 * parameter's centre value sits at knob 0.5. The tests go from known points to the exponent of
 * each family, then to round trips over the whole table, bad input and allocation.
 */
#include "model/KnobMapping.h"
#include "model/PelquenParams.h"
#include "support/Allocations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vesk::pelquen;

namespace
{
struct PointCase
{
    const char* what;
    int index;
    float value;
    float knob;
    // In knob units, and 0 demands an exact match; the reverse check derives its own, wider
    // tolerance from it.
    float tolerance;
};

// Values that must sit at known knob positions, checked both ways.
const PointCase points[] = {
    { "cutoff centre", 17, 800.0f, 0.5f, 1e-5f },
    { "cutoff min", 17, 20.0f, 0.0f, 0.0f },
    { "cutoff max", 17, 18000.0f, 1.0f, 1e-6f },
    { "cutoff default", 17, 700.0f, 0.4851f, 1e-4f },
    { "cutoff quarter", 17, 53.84f, 0.25f, 1e-4f },
    { "cutoff three quarters", 17, 4909.0f, 0.75f, 1e-4f },
    { "OUT 0 dB", kOutput, 0.0f, 0.5f, 1e-5f },
    { "OUT min", kOutput, -24.0f, 0.0f, 0.0f },
    { "OUT max", kOutput, 12.0f, 1.0f, 1e-6f },
    { "TEMPO centre", kTempo, 124.0f, 0.5f, 1e-5f },
    { "PAN linear", 48, -0.25f, 0.375f, 1e-6f },
    { "III PAN linear", 150, 0.5f, 0.75f, 1e-6f },
    { "FILTER 2 centre", paramIndex (1, kF2Freq), 600.0f, 0.5f, 1e-5f },
    { "A DECAY centre", paramIndex (3, kADecay), 300.0f, 0.5f, 1e-5f },
    { "LFO 2 RATE centre", paramIndex (2, kLfo2Rate), 4.0f, 0.5f, 1e-5f },
    { "GLIDE centre", paramIndex (0, kGlide), 0.25f, 0.5f, 1e-5f },
    { "SPACE DECAY centre", kSpaceDecay, 3.0f, 0.5f, 1e-5f },
    { "PATTERN no rounding", kPattern, 3.0f, 3.0f / 7.0f, 1e-6f },
};

struct SkewCase
{
    const char* what;
    // A template entry when perTrack is true, otherwise a direct index into the parameter table.
    int entryOrIndex;
    bool perTrack;
    // Equals log(0.5) / log(p) with p the centre's linear place. For OUT, 0 dB in -24..12 is p =
    // 24 / 36, giving 1.7095. For SWING a centre of 0 is the range's minimum, so it stays linear
    // at 1.
    float skew;
};

// Each skewed family, and the linear reals whose centre is the middle of the range.
const SkewCase skews[] = {
    { "CUTOFF", kCutoff, true, 0.2209078f },
    { "FILTER 2", kF2Freq, true, 0.2018491f },
    { "F ATTACK", kFAttack, true, 0.1975805f },
    { "F DECAY", kFDecay, true, 0.1975805f },
    { "F RELEASE", kFRelease, true, 0.1975805f },
    { "A ATTACK", kAAttack, true, 0.1975805f },
    { "A DECAY", kADecay, true, 0.1975805f },
    { "A RELEASE", kARelease, true, 0.1975805f },
    { "LFO 1 RATE", kLfo1Rate, true, 0.1671223f },
    { "LFO 2 RATE", kLfo2Rate, true, 0.1671223f },
    { "GLIDE", kGlide, true, 0.3333333f },
    { "SPACE DECAY", kSpaceDecay, false, 0.2930993f },
    { "OUT", kOutput, false, 1.7095115f },
    { "TEMPO", kTempo, false, 0.7990164f },
    { "OSC 1 FINE", kOsc1Fine, true, 1.0f },
    { "OSC 2 FINE", kOsc2Fine, true, 1.0f },
    { "ENV AMOUNT", kEnvAmount, true, 1.0f },
    { "LFO 1 DEPTH", kLfo1Depth, true, 1.0f },
    { "LFO 2 DEPTH", kLfo2Depth, true, 1.0f },
    { "PAN", kPan, true, 1.0f },
    { "NOTE (integer)", kNote, true, 1.0f },
    { "LENGTH (choice)", kLength, true, 1.0f },
    { "SWING (no centre)", kSwing, false, 1.0f },
};
} // namespace

TEST (KnobMapping, KnownPointsBothWays)
{
    for (const auto& c : points)
    {
        SCOPED_TRACE (c.what);
        EXPECT_NEAR (toKnob (c.index, c.value), c.knob, c.tolerance);
        const auto& info = getParamSpec (c.index);
        // Knob positions in the table are rounded to about four digits, and a small knob error is
        // a large step in value. For cutoff this allows 2e-4 * 17980 * 10, about 36 Hz, which is
        // why the checks after the loop repeat its key points more tightly.
        const float valueTolerance = std::max (c.tolerance, 2e-4f) * (info.max - info.min) * 10.0f;
        EXPECT_NEAR (fromKnob (c.index, c.knob), c.value, valueTolerance);
    }
    EXPECT_FLOAT_EQ (fromKnob (17, 0.5f), 800.0f);
    EXPECT_NEAR (fromKnob (17, 0.25f), 53.84f, 0.01f);
    EXPECT_NEAR (fromKnob (17, 0.75f), 4909.0f, 1.0f);
    EXPECT_FLOAT_EQ (fromKnob (kOutput, 0.5f), 0.0f);
}

TEST (KnobMapping, EachFamilyUsesItsSkewOnEveryTrack)
{
    for (const auto& c : skews)
    {
        SCOPED_TRACE (c.what);
        const int tracks = c.perTrack ? kNumTracks : 1;
        for (int t = 0; t < tracks; ++t)
        {
            const int index = c.perTrack ? paramIndex (t, c.entryOrIndex) : c.entryOrIndex;
            const auto& info = getParamSpec (index);
            for (float p : { 0.1f, 0.37f, 0.8f })
            {
                // For cutoff, p = 0.1 gives 20 + 0.1 * 17980 = 1818 Hz, which must land at 0.1 ^
                // 0.2209 = 0.601 on the knob.
                const float v = info.min + p * (info.max - info.min);
                EXPECT_NEAR (toKnob (index, v), std::pow (p, c.skew), 2e-6f) << "index " << index << " p " << p;
            }
        }
    }
}

TEST (KnobMapping, RoundTripsAndEndsForEveryParameter)
{
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& info = getParamSpec (i);
        SCOPED_TRACE (info.id.toStdString());
        // The minimum must come back bit for bit, while the maximum may differ by float rounding.
        EXPECT_EQ (fromKnob (i, -1.0f), info.min);
        EXPECT_FLOAT_EQ (fromKnob (i, 2.0f), info.max);
        EXPECT_EQ (toKnob (i, info.min - 1000.0f), 0.0f);
        EXPECT_FLOAT_EQ (toKnob (i, info.max + 1000.0f), 1.0f);
        for (int k = 1; k < 20; ++k)
        {
            const float knob = (float) k / 20.0f;
            EXPECT_NEAR (toKnob (i, fromKnob (i, knob)), knob, 2e-5f);
        }
        const float d = toKnob (i, info.def);
        // The tolerance grows with the default (0.07 Hz for a cutoff of 700) but never drops below
        // 1e-4, so defaults of 0 aren't held to an exact match.
        EXPECT_NEAR (fromKnob (i, d), info.def, 1e-4f * std::max (1.0f, std::abs (info.def)));
    }
}

TEST (KnobMapping, NoRoundingAndClampedIndexes)
{
    // Choices and integers are left between steps, so a caller that needs a whole step has to
    // round the result itself.
    EXPECT_FLOAT_EQ (fromKnob (kPattern, 0.5f), 3.5f);
    EXPECT_FLOAT_EQ (fromKnob (1, 0.5f), 63.5f);
    // Outside 0..253 the nearest end's range is used: MUTE 0..1, RES BASS 0..1 linear.
    EXPECT_FLOAT_EQ (toKnob (-1, 0.3f), 0.3f);
    EXPECT_FLOAT_EQ (toKnob (300, 0.7f), 0.7f);
    EXPECT_FLOAT_EQ (fromKnob (-5, 0.25f), 0.25f);
    EXPECT_FLOAT_EQ (toKnob (1000, 5.0f), 1.0f);
}

TEST (KnobMapping, NonFiniteInputsStayInRange)
{
    // NaN needs its own handling, as it fails every ordered comparison and would slip through a
    // plain clamp. It goes to the minimum, while each infinity goes to the end on its own side.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { const char* what; float in; float knob; };
    for (const auto& c : { Case { "nan", nan, 0.0f }, Case { "-inf", -inf, 0.0f }, Case { "+inf", inf, 1.0f } })
    {
        SCOPED_TRACE (c.what);
        EXPECT_FLOAT_EQ (toKnob (17, c.in), c.knob);
        EXPECT_FLOAT_EQ (fromKnob (17, c.in), c.knob == 0.0f ? 20.0f : 18000.0f);
    }
}

// The engine may clamp and map values on the audio thread.
TEST (KnobMapping, LookupsAllocateNothingAfterFirstUse)
{
    (void) toKnob (0, 0.0f);
    (void) getTrackSpec (0);
    float sink = 0.0f;
    // Must start after the two warm-up calls above, because the first use of the tables is allowed
    // to allocate.
    vesk::test::AllocationCounter counter;
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& p = getParamSpec (i);
        sink += toKnob (i, p.def) + fromKnob (i, 0.3f) + getTrackSpec (i % kNumTrackEntries).max;
    }
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (std::isfinite (sink));
}
