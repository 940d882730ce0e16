/*
 * Checks how the pad's drive moves the dot: first the pure lookup and shape functions against
 * tables, then a live engine stepped by hand. Fixture tests call startDrive for the settings,
 * setTransport for tempo and song position, then tick, and read the axes or the phase. With a host
 * position, J is the position in beats over the beats in a cycle; without one it is the engine's
 * own phase, which grows with elapsed time. The drive takes its centre from the axes when switched
 * on, so the dot is placed before that.
 */
#include "PadRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;
using namespace vesk::pelquen;

namespace
{
// Indexes outside 0 to 5 take the nearest end: -4 reads as the first row and 9 as the last. Within
// the range the beats in a cycle double at each step, from 1 to 32.
TEST (PadDriveTables, NamesAndBeatsClampTheirIndex)
{
    struct Case { int index; int beats; const char* rate; const char* shape; };
    const Case cases[] = {
        { -4, 1, "1/4", "CIRCLE" },     { 0, 1, "1/4", "CIRCLE" },     { 1, 2, "1/2", "FIGURE 8" },
        { 2, 4, "1 BAR", "SWEEP" },     { 3, 8, "2 BARS", "BOUNCE" },  { 4, 16, "4 BARS", "SQUARE" },
        { 5, 32, "8 BARS", "DRIFT" },   { 9, 32, "8 BARS", "DRIFT" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (pad::driveBeats (c.index), c.beats);
        EXPECT_EQ (pad::driveRateName (c.index), c.rate);
        EXPECT_EQ (pad::driveShapeName (c.index), c.shape);
    }
}

TEST (PadDriveShapes, PointsAtKnownPhases)
{
    // The square eases to a new corner in the first fifth of each quarter cycle and then rests. J
    // = 0.26 is 0.04 of the way into quarter 1, so the move is 0.04 / 0.2 = 0.2 done, and the
    // cosine ease turns that into this x.
    const double e02 = 0.5 - 0.5 * std::cos (0.2 * juce::MathConstants<double>::pi); // about 0.0955
    struct Case { const char* what; int shape; double J; float size, cx, cy; float x, y; };
    // The circle is centre + size / 2 * (cos, sin) of 2 pi J, with y pointing up. Below zero the
    // quarters must wrap: J = -0.1 is quarter -1 and belongs to corner 3, where a plain % would
    // leave -1.
    const Case cases[] = {
        { "circle starts right", pad::kCircle, 0.0, 1.0f, 0.5f, 0.5f, 1.0f, 0.5f },
        { "circle turns up", pad::kCircle, 0.25, 1.0f, 0.5f, 0.5f, 0.5f, 1.0f },
        { "circle half", pad::kCircle, 0.5, 1.0f, 0.5f, 0.5f, 0.0f, 0.5f },
        { "circle whole cycles", pad::kCircle, 3.0, 0.7f, 0.5f, 0.5f, 0.85f, 0.5f },
        { "reach is size / 2", pad::kCircle, 0.0, 0.6f, 0.3f, 0.4f, 0.6f, 0.4f },
        { "clamped to the pad", pad::kCircle, 0.0, 1.0f, 0.9f, 0.5f, 1.0f, 0.5f },
        { "figure 8 centre", pad::kFigure8, 0.0, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f },
        { "figure 8 eighth", pad::kFigure8, 0.125, 1.0f, 0.5f, 0.5f, 0.5f + 0.5f * std::sqrt (0.5f), 0.75f },
        { "figure 8 crosses", pad::kFigure8, 0.5, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f },
        { "sweep right", pad::kSweep, 0.25, 1.0f, 0.5f, 0.5f, 1.0f, 0.5f },
        { "sweep left", pad::kSweep, 0.75, 1.0f, 0.5f, 0.5f, 0.0f, 0.5f },
        { "bounce start", pad::kBounce, 0.0, 1.0f, 0.5f, 0.5f, 0.0f, 0.5f },
        { "bounce half", pad::kBounce, 0.5, 1.0f, 0.5f, 0.5f, 1.0f, 0.0f },
        { "bounce quarter", pad::kBounce, 0.25, 1.0f, 0.5f, 0.5f, 0.5f, 0.75f },
        { "square resting", pad::kSquare, 0.30, 1.0f, 0.5f, 0.5f, 1.0f, 1.0f },
        { "square on its way", pad::kSquare, 0.26, 1.0f, 0.5f, 0.5f, (float) e02, 1.0f },
        { "square mid-move", pad::kSquare, 0.025, 1.0f, 0.5f, 0.5f, 0.0f, 0.5f },
        { "square arrived", pad::kSquare, 0.10, 1.0f, 0.5f, 0.5f, 0.0f, 1.0f },
        { "square last corner", pad::kSquare, 0.95, 1.0f, 0.5f, 0.5f, 0.0f, 0.0f },
        { "square before song start", pad::kSquare, -0.1, 1.0f, 0.5f, 0.5f, 0.0f, 0.0f },
        { "square far before", pad::kSquare, -7.7, 1.0f, 0.5f, 0.5f, 1.0f, 1.0f }, // quarter -31 is corner 1
        { "drift drawn as circle", pad::kDrift, 0.25, 1.0f, 0.5f, 0.5f, 0.5f, 1.0f },
        { "unknown shape", 9, 0.5, 1.0f, 0.5f, 0.5f, 0.0f, 0.5f },
        { "negative shape", -1, 0.0, 1.0f, 0.5f, 0.5f, 1.0f, 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto p = pad::drivePoint (c.shape, c.J, c.size, c.cx, c.cy);
        EXPECT_NEAR (p.x, c.x, 1e-5f);
        EXPECT_NEAR (p.y, c.y, 1e-5f);
    }
}

struct PadDrive : ::testing::Test
{
    test::PadRig rig;
    pad::Engine& pad = rig.make();

    PadDrive()
    {
        rig.tick(); // primes the clock: the first tick has no elapsed time
    }

    // At the default size the dot reaches 0.7 / 2 = 0.35 from the centre. Switching on a running
    // drive keeps its old centre, so a test that reuses the engine calls setDrive (false) first.
    void startDrive (int shape, int rate, float size = 0.7f)
    {
        pad.set ("shape", shape);
        pad.set ("rate", rate);
        pad.set ("size", size);
        pad.setDrive (true);
    }
};

TEST_F (PadDrive, FollowsTheHostPosition)
{
    struct Case { int shape; int rate; double ppq; float x, y; };
    const Case cases[] = {
        { pad::kCircle, 1, 6.0, 0.85f, 0.5f },  // J = 3: right of the centre
        { pad::kCircle, 2, 1.0, 0.5f, 0.85f },  // J = 0.25
        { pad::kSweep, 0, 0.75, 0.15f, 0.5f },  // J = 0.75
        { pad::kCircle, 9, 16.0, 0.15f, 0.5f }, // rate clamps to 32 beats: J = 0.5
        { pad::kSquare, 2, 1.2, 0.85f, 0.85f }, // J = 0.3
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.shape) + " rate " + juce::String (c.rate) + " at " + juce::String (c.ppq));
        // The last case left the dot away from the middle. With the drive off it can be put back,
        // and startDrive then takes 0.5, 0.5 as the centre.
        pad.setDrive (false);
        rig.moveAxis (0, 0.5f);
        rig.moveAxis (1, 0.5f);
        startDrive (c.shape, c.rate);
        pad.setTransport (130.0, c.ppq, true);
        rig.tick();
        EXPECT_NEAR (rig.axisValue (0), c.x, 1e-5f);
        EXPECT_NEAR (rig.axisValue (1), c.y, 1e-5f);
        EXPECT_EQ (pad.phase, 0.0); // the own clock stands still meanwhile
    }
}

TEST_F (PadDrive, OwnClockRunsAtTheTempo)
{
    // The phase grows by seconds * BPM / 60 / beats in a cycle: 0.5 s at 120 is 1 beat, a quarter
    // of a 4-beat cycle. It is not wrapped, so 2 s gives 1.0 and not 0.
    struct Case { int rate; double bpm; double seconds; double phase; };
    const Case cases[] = {
        { 2, 120.0, 0.5, 0.25 },      // "1 BAR" at 120: a cycle every 2 s
        { 2, 120.0, 2.0, 1.0 },
        { 0, 60.0, 0.25, 0.25 },      // "1/4" at 60: a cycle a second
        { 5, 240.0, 1.0, 1.0 / 8.0 }, // "8 BARS" at 240: 8 s a cycle
        { -3, 120.0, 0.25, 0.5 },     // clamps to "1/4"
        { 2, 0.0, 0.5, 0.25 },        // no usable tempo: 120
        { 2, std::nan (""), 0.5, 0.25 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " at " + juce::String (c.bpm));
        pad.setDrive (false);
        startDrive (pad::kCircle, c.rate);
        pad.setTransport (c.bpm, 0.0, false);
        const int ticks = juce::roundToInt (c.seconds / 0.01);
        for (int i = 0; i < ticks; ++i)
            rig.tick (10.0);
        EXPECT_NEAR (pad.phase, c.phase, 1e-9);
    }
}

// A late tick counts as 250 ms at most: 5000 ms gives 0.25 s * 2 beats a second = 0.5 cycles, as
// 250 ms does. A clock that steps back adds nothing.
TEST_F (PadDrive, OneTickAdvancesAtMostAQuarterSecond)
{
    struct Case { double elapsedMs; double step; };
    const Case cases[] = { { 5000.0, 0.5 }, { 250.0, 0.5 }, { 100.0, 0.2 }, { -40.0, 0.0 } };
    startDrive (pad::kCircle, 0); // one beat a cycle, 120 BPM
    pad.setTransport (120.0, 0.0, false);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.elapsedMs);
        const double before = pad.phase;
        rig.tick (c.elapsedMs);
        EXPECT_NEAR (pad.phase - before, c.step, 1e-9);
    }
}

TEST_F (PadDrive, OwnPhaseResumesWhenTheHostStops)
{
    startDrive (pad::kCircle, 2);
    pad.setTransport (120.0, 0.0, false);
    for (int i = 0; i < 10; ++i)
        rig.tick (20.0); // 0.2 s: 0.1 cycles
    pad.setTransport (120.0, 3.0, true);
    rig.tick (20.0);
    EXPECT_NEAR (rig.axisValue (1), 0.15f, 1e-5f); // host J = 3 / 4: the bottom of the circle
    pad.setTransport (120.0, 0.0, false);
    rig.tick (20.0);
    // 0.1 from before plus 0.02 s * 2 / 4 = 0.01. The tick under the host added nothing, yet it
    // moved the clock's last time on; otherwise this tick would count 40 ms and end at 0.12.
    EXPECT_NEAR (pad.phase, 0.11, 1e-9);
}

TEST_F (PadDrive, TargetsFollowTheDotOneTickLater)
{
    startDrive (pad::kSweep, 0);
    pad.setTransport (120.0, 0.125, true); // J = 0.125: sin = 0.7071
    rig.tick();
    const float x = rig.axisValue (0);
    EXPECT_NEAR (x, 0.5f + 0.35f * std::sqrt (0.5f), 1e-5f);
    // This tick takes in the axis move and writes the target. The song position stays put, so x
    // still holds.
    rig.tick();
    EXPECT_FLOAT_EQ (rig.value (paramIndex (0, kCutoff)), x);
    EXPECT_TRUE (pad.touching);

    // The drive keeps its touch open past the timeout; switching it off closes it.
    for (int i = 0; i < 40; ++i)
        rig.tick();
    // 40 ticks of 16 ms make 640 ms, more than the 400 ms that end a quiet touch.
    EXPECT_TRUE (pad.touching);
    pad.setDrive (false);
    EXPECT_FALSE (pad.touching);
    EXPECT_EQ (rig.gestures.openTotal(), 0);
}

TEST_F (PadDrive, RestsWhileHeldOrOff)
{
    startDrive (pad::kCircle, 0);
    pad.setTransport (120.0, 0.0, false);
    pad.press();
    rig.tick (100.0);
    EXPECT_EQ (pad.phase, 0.0);
    pad.release();

    // This switches the pad off and leaves the drive on, so the dot resumes without another
    // setDrive.
    pad.set ("on", false);
    const float x = rig.axisValue (0);
    rig.tick (100.0);
    EXPECT_FLOAT_EQ (rig.axisValue (0), x);
    pad.set ("on", true);
    rig.tick (100.0);
    EXPECT_GT (pad.phase, 0.0);
}

TEST_F (PadDrive, ReleaseRestartsAroundTheReleasePoint)
{
    startDrive (pad::kCircle, 2);
    pad.setTransport (120.0, 0.0, false);
    for (int i = 0; i < 20; ++i)
        rig.tick (20.0);
    // The phase is now 0.4 s * 2 / 4 = 0.2, so the reset to 0 below can be told apart.
    pad.press();
    rig.moveAxis (0, 0.2f);
    rig.moveAxis (1, 0.3f);
    rig.tick();
    pad.release();
    EXPECT_FLOAT_EQ (pad.centre[0], 0.2f);
    EXPECT_FLOAT_EQ (pad.centre[1], 0.3f);
    EXPECT_EQ (pad.phase, 0.0);
    EXPECT_FALSE (pad.touching);
    EXPECT_EQ (rig.gestures.openTotal(), 0);

    rig.tick (0.001); // hardly any time: the dot sits right of the new centre
    EXPECT_NEAR (rig.axisValue (0), 0.2f + 0.35f, 1e-4f);
    EXPECT_NEAR (rig.axisValue (1), 0.3f, 1e-3f);
}

// DRIFT eases between random points within size / 2 of the centre, never jumping,
// on the own clock and over a host position that starts before the song.
TEST_F (PadDrive, DriftStaysInReachAndNeverJumps)
{
    for (const bool host : { false, true })
    {
        SCOPED_TRACE (host ? "host from -4 beats" : "own clock");
        pad.setDrive (false);
        rig.moveAxis (0, 0.5f);
        rig.moveAxis (1, 0.5f);
        startDrive (pad::kDrift, 2); // a 4-beat cycle
        pad.random.setSeed (12345);

        float px = 0.5f, py = 0.5f;
        double ppq = -4.0;
        for (int i = 0; i < 2000; ++i)
        {
            // 16 ms at 120 BPM is 0.032 beats; the ease moves at most 2 pi x 0.008 x 0.99 a tick.
            ppq += 0.032;
            // In the first round ppq is passed but not valid, so the own phase runs; in the
            // second, 2000 ticks carry J from about -1 to 15, across zero.
            pad.setTransport (120.0, ppq, host);
            rig.tick();
            const float x = rig.axisValue (0), y = rig.axisValue (1);
            ASSERT_GE (x, 0.15f - 1e-6f);
            ASSERT_LE (x, 0.85f + 1e-6f);
            ASSERT_GE (y, 0.15f - 1e-6f);
            ASSERT_LE (y, 0.85f + 1e-6f);
            ASSERT_LT (std::hypot (x - px, y - py), 0.055f) << "tick " << i;
            px = x;
            py = y;
        }
    }
}
} // namespace
