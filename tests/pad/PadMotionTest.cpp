#include "PadRig.h"
#include "support/Allocations.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::pelquen;

namespace
{
const int cutoff = paramIndex (0, kCutoff);
const int resonance = paramIndex (0, kResonance);
const int drive = paramIndex (0, kDrive);
const int envAmount = paramIndex (0, kEnvAmount);

const pad::Template& builtIn (const pad::Engine& pad, const char* name)
{
    for (const auto& t : pad.setup.builtIns)
        if (t.name == name)
            return t;
    throw std::runtime_error ("no such template");
}

struct PadMotion : ::testing::Test
{
    test::PadRig rig;
    pad::Engine& pad = rig.make(); // "THE TAIL (I)": X cutoff, Y resonance, Z drive, W env amount

    void setStarts (std::initializer_list<std::pair<int, float>> values)
    {
        for (const auto& [index, v] : values)
            rig.setValue (index, v);
    }
};

TEST_F (PadMotion, EachAxisMovesOnlyItsTarget)
{
    const int targets[4] = { cutoff, resonance, drive, envAmount };
    const float moves[4] = { 0.81f, 0.12f, 0.33f, 0.97f };
    for (int a = 0; a < 4; ++a)
    {
        SCOPED_TRACE (a);
        setStarts ({ { cutoff, 0.4f }, { resonance, 0.4f }, { drive, 0.4f }, { envAmount, 0.4f } });
        rig.moveAxis (a, moves[a]);
        rig.tick();
        for (int t = 0; t < 4; ++t)
            EXPECT_FLOAT_EQ (rig.value (targets[t]), t == a ? moves[a] : 0.4f) << "target " << t;
        EXPECT_FLOAT_EQ (rig.axisValue (a), moves[a]);
    }
}

TEST_F (PadMotion, MovesBelowTheThresholdAreIgnored)
{
    rig.setValue (drive, 0.4f);
    const auto before = pad.changeCount;
    rig.moveAxis (2, 0.0000005f);
    rig.tick();
    EXPECT_FLOAT_EQ (rig.value (drive), 0.4f);
    EXPECT_EQ (pad.changeCount, before);
    EXPECT_FALSE (pad.touching);

    rig.moveAxis (2, 0.00001f);
    rig.tick();
    EXPECT_FLOAT_EQ (rig.value (drive), 0.00001f);
    EXPECT_TRUE (pad.touching);
}

// "INTO THE STING": every corner pushes its target up, blended by the dot's position.
TEST_F (PadMotion, CornerBlendOverDotPositions)
{
    pad.applyTemplate (builtIn (pad, "INTO THE STING"), false);
    const int targets[4] = { cutoff, resonance, drive, kOverdrive };
    const float starts[4] = { 0.2f, 0.4f, 0.6f, 0.1f };

    struct Case { float x, y; float w[4]; };
    const Case cases[] = {
        { 0.0f, 1.0f, { 1, 0, 0, 0 } },              // corner 0, top left
        { 1.0f, 1.0f, { 0, 1, 0, 0 } },
        { 0.0f, 0.0f, { 0, 0, 1, 0 } },
        { 1.0f, 0.0f, { 0, 0, 0, 1 } },
        { 0.5f, 0.5f, { 0.25f, 0.25f, 0.25f, 0.25f } }, // centre
        { 0.5f, 1.0f, { 0.5f, 0.5f, 0, 0 } },       // top edge
        { 0.0f, 0.5f, { 0.5f, 0, 0.5f, 0 } },       // left edge
        { 1.0f, 0.5f, { 0, 0.5f, 0, 0.5f } },
        { 0.5f, 0.0f, { 0, 0, 0.5f, 0.5f } },
        { 0.25f, 0.75f, { 0.5625f, 0.1875f, 0.1875f, 0.0625f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        pad.endTouch();
        for (int k = 0; k < 4; ++k)
            rig.setValue (targets[k], starts[k]);
        // Wander first, so the result cannot depend on where the dot came from.
        rig.moveAxis (0, 0.9f);
        rig.moveAxis (1, 0.1f);
        rig.tick();
        rig.moveAxis (0, c.x);
        rig.moveAxis (1, c.y);
        rig.tick();
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR (rig.value (targets[k]), starts[k] + c.w[k] * (1.0f - starts[k]), 1e-5f) << "corner " << k;
    }
}

TEST_F (PadMotion, ADownCornerPullsToZero)
{
    pad.applyTemplate (builtIn (pad, "INTO THE CAVE"), false); // corner 0: cutoff, down
    rig.setValue (cutoff, 0.6f);
    rig.moveAxis (0, 0.0f);
    rig.moveAxis (1, 1.0f);
    rig.tick();
    EXPECT_NEAR (rig.value (cutoff), 0.0f, 1e-6f);
    rig.moveAxis (0, 1.0f);
    rig.moveAxis (1, 0.0f);
    rig.tick();
    EXPECT_NEAR (rig.value (cutoff), 0.6f, 1e-6f); // the opposite corner keeps the start value
}

TEST_F (PadMotion, CornersNamingOneTargetAddTheirPulls)
{
    pad.applyTemplate (builtIn (pad, "INTO THE STING"), false);
    pad.set ("c1", getParamSpec (cutoff).id);
    pad.set ("d0", true);
    const float v = 0.6f;
    rig.setValue (cutoff, v);
    rig.moveAxis (0, 0.2f);
    rig.tick();
    rig.moveAxis (0, 0.5f);
    rig.moveAxis (1, 0.5f);
    rig.tick();
    EXPECT_NEAR (rig.value (cutoff), 0.5f * v + 0.25f, 1e-5f);
}

TEST_F (PadMotion, ZAndWMoveNothingInCornersMode)
{
    pad.applyTemplate (builtIn (pad, "INTO THE STING"), false);
    setStarts ({ { cutoff, 0.2f }, { resonance, 0.4f }, { drive, 0.6f }, { kOverdrive, 0.1f } });
    rig.moveAxis (2, 0.7f);
    rig.moveAxis (3, 0.9f);
    rig.tick();
    EXPECT_TRUE (pad.touching);
    EXPECT_FLOAT_EQ (rig.value (cutoff), 0.2f);
    EXPECT_FLOAT_EQ (rig.value (resonance), 0.4f);
    EXPECT_FLOAT_EQ (rig.value (drive), 0.6f);
    EXPECT_FLOAT_EQ (rig.value (kOverdrive), 0.1f);
}

TEST_F (PadMotion, PadOffMovesNoTargetButCounts)
{
    pad.set ("on", false);
    rig.setValue (cutoff, 0.4f);
    const auto before = pad.changeCount;
    rig.moveAxis (0, 0.9f);
    rig.tick();
    EXPECT_FLOAT_EQ (rig.value (cutoff), 0.4f);
    EXPECT_GT (pad.changeCount, before);
    EXPECT_FALSE (pad.touching);

    pad.set ("on", true);
    rig.moveAxis (0, 0.7f);
    rig.tick();
    EXPECT_TRUE (pad.touching);
    EXPECT_FLOAT_EQ (rig.value (cutoff), 0.7f);
}

TEST_F (PadMotion, QuietAxisWritesAreNotTakenIn)
{
    rig.setValue (cutoff, 0.4f);
    const auto before = pad.changeCount;
    pad.quiet = true;
    rig.moveAxis (0, 0.9f);
    pad.quiet = false;
    rig.tick();
    EXPECT_FLOAT_EQ (rig.value (cutoff), 0.4f);
    EXPECT_EQ (pad.changeCount, before);
    EXPECT_FALSE (pad.touching);
}

// A drag: press, move all four axes, release. HOLD decides what the release does.
TEST_F (PadMotion, ReleaseSpringsBackOrHolds)
{
    for (const bool hold : { false, true })
    {
        SCOPED_TRACE (hold ? "HOLD" : "spring back");
        pad.setHold (hold);
        for (int a = 0; a < 4; ++a)
            rig.moveAxis (a, 0.1f * (float) a + 0.2f);
        rig.tick();
        pad.endTouch(); // the pre-positioning touch; the drag starts its own
        // Targets away from the axes, so a dot return that leaked into them would show.
        setStarts ({ { cutoff, 0.65f }, { resonance, 0.15f }, { drive, 0.35f }, { envAmount, 0.45f } });
        const float startX = rig.axisValue (0), startY = rig.axisValue (1);

        pad.press();
        const float dragged[4] = { 0.9f, 0.8f, 0.7f, 0.6f };
        for (int a = 0; a < 4; ++a)
            rig.moveAxis (a, dragged[a]);
        rig.tick();
        pad.release();
        rig.tick(); // the dot's return must not move the targets again

        EXPECT_FALSE (pad.touching);
        EXPECT_FALSE (pad.held);
        EXPECT_EQ (rig.gestures.openTotal(), 0);
        const float targetsHeld[4] = { 0.9f, 0.8f, 0.7f, 0.6f };
        const float targetsBack[4] = { 0.65f, 0.15f, 0.35f, 0.45f }; // values at the press
        const int targets[4] = { cutoff, resonance, drive, envAmount };
        for (int t = 0; t < 4; ++t)
            EXPECT_NEAR (rig.value (targets[t]), hold ? targetsHeld[t] : targetsBack[t], 1e-6f) << "target " << t;
        EXPECT_NEAR (rig.axisValue (0), hold ? 0.9f : startX, 1e-6f);
        EXPECT_NEAR (rig.axisValue (1), hold ? 0.8f : startY, 1e-6f);
        EXPECT_NEAR (rig.axisValue (2), 0.7f, 1e-6f); // Z and W keep the dragged values
        EXPECT_NEAR (rig.axisValue (3), 0.6f, 1e-6f);
    }
}

TEST_F (PadMotion, GesturesOpenForATouchAndCloseOnce)
{
    pad.press();
    EXPECT_TRUE (pad.held);
    EXPECT_TRUE (pad.touching);
    for (int a = 0; a < 4; ++a)
        EXPECT_EQ (rig.gestures.open[rig.axis (a)->getParameterIndex()], 1) << "axis " << a;
    for (const int t : { cutoff, resonance, drive, envAmount })
        EXPECT_EQ (rig.gestures.open[rig.gestureIndex (t)], 1);

    rig.moveAxis (0, 0.8f);
    rig.tick(); // the touch is already running: no second gesture
    EXPECT_EQ (rig.gestures.begun[rig.gestureIndex (cutoff)], 1);

    // While held, a long pause does not end the touch.
    rig.tick (5000.0);
    EXPECT_TRUE (pad.touching);

    pad.release();
    pad.release(); // a second release does nothing
    EXPECT_EQ (rig.gestures.openTotal(), 0);
}

TEST_F (PadMotion, DuplicateTargetsOpenOneGesture)
{
    pad.set ("t1", getParamSpec (cutoff).id);
    pad.beginTouch();
    EXPECT_EQ (pad.touched.size(), 3u);
    EXPECT_EQ (rig.gestures.open[rig.gestureIndex (cutoff)], 1);
    pad.endTouch();
    EXPECT_EQ (rig.gestures.openTotal(), 0);
}

// An automation move opens a touch; it ends after more than 400 ms without moves,
// on the unsigned difference of the 32-bit counter.
TEST_F (PadMotion, QuietTouchTimesOut)
{
    struct Case { juce::uint32 moveAt; juce::uint32 wait; bool stillOpen; };
    const Case cases[] = {
        { 5000u, 400u, true },
        { 5000u, 401u, false },
        { 0xFFFFFF00u, 400u, true },  // the counter wraps during the wait
        { 0xFFFFFF00u, 401u, false },
    };
    float x = 0.1f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.moveAt) + " + " + juce::String (c.wait));
        rig.setValue (cutoff, 0.5f);
        x += 0.1f;
        rig.moveAxis (0, x);
        pad.tick (rig.nowMs += 16, c.moveAt);
        ASSERT_TRUE (pad.touching);
        pad.tick (rig.nowMs += 16, c.moveAt + c.wait);
        EXPECT_EQ (pad.touching, c.stillOpen);
        EXPECT_EQ (rig.gestures.open[rig.gestureIndex (cutoff)], c.stillOpen ? 1 : 0);
        EXPECT_FLOAT_EQ (rig.value (cutoff), x); // ending a touch moves nothing
        pad.endTouch();
    }
}

TEST_F (PadMotion, AReplacedStateEndsTheRunningTouch)
{
    pad.press();
    rig.moveAxis (0, 0.8f);
    rig.tick();
    ASSERT_TRUE (pad.touching);

    // The new state's pad moves track II's cutoff with X.
    auto fresh = rig.apvts.copyState();
    auto node = fresh.getOrCreateChildWithName ("PAD", nullptr);
    node.setProperty ("t0", getParamSpec (paramIndex (1, kCutoff)).id, nullptr);
    rig.apvts.replaceState (fresh);
    rig.tick();

    EXPECT_FALSE (pad.touching);
    EXPECT_TRUE (pad.held);
    for (const int t : { cutoff, resonance, drive, envAmount })
        EXPECT_EQ (rig.gestures.open[rig.gestureIndex (t)], 0);

    rig.setValue (cutoff, 0.3f);
    rig.moveAxis (0, 0.25f);
    rig.tick();
    EXPECT_FLOAT_EQ (rig.value (paramIndex (1, kCutoff)), 0.25f);
    EXPECT_FLOAT_EQ (rig.value (cutoff), 0.3f);

    pad.release();
    EXPECT_FALSE (pad.held);
    EXPECT_EQ (rig.gestures.openTotal(), 0);
}
// What the audio thread calls: a mapped controller moving an axis, and the
// per-block transport copy. Neither may allocate.
TEST_F (PadMotion, AudioThreadCallsDoNotAllocate)
{
    rig.moveAxis (0, 0.1f); // first call warms whatever JUCE sets up lazily
    std::size_t allocations = 0;
    {
        test::AllocationCounter counter;
        for (int i = 0; i < 100; ++i)
        {
            rig.moveAxis (i % 4, (float) i / 100.0f);
            pad.setTransport (120.0 + i, i * 0.5, (i & 1) != 0);
        }
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0u);
    for (int a = 0; a < 4; ++a)
        EXPECT_TRUE (pad.dirty[a].load());
    EXPECT_EQ (pad.hostBpm.load(), 219.0);
    EXPECT_EQ (pad.hostPpq.load(), 49.5);
    EXPECT_TRUE (pad.hostPpqValid.load());
}
} // namespace
