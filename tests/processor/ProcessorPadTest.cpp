/*
 * Checks how the processor and its pad work together: what the pad holds after construction, what
 * each audio block tells it about tempo and position, and how a controller reaches a sound
 * parameter through an axis. That last path has two steps, since the audio callback moves the axis
 * and the pad's tick then moves the axis's target. The tests call both by hand, so the state
 * between them can be checked.
 */
#include "ProcessorFixture.h"

#include "pad/PelquenPadSetup.h"

#include <cmath>
#include <limits>

using namespace vesk::pelquen;
using vesk::MidiMap;
using vesk::test::FakePlayHead;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

struct ProcessorPad : vesk::test::ProcessorFixture
{
};

// A negative slot means the axis has no target. It becomes an empty id, so a comparison fails
// readably instead of indexing the list with -1.
juce::String targetId (const vesk::pad::Engine& pad, int axis)
{
    const int slot = pad.axisTarget (axis);
    return slot < 0 ? juce::String() : pad.setup.targets[(size_t) slot]->paramID;
}

TEST_F (ProcessorPad, TheProcessorBuildsThePadWithTheFirstTemplateAndNoUndoStep)
{
    auto p = make (true);
    ASSERT_NE (p->pad, nullptr);
    EXPECT_TRUE (p->apvts.state.getChildWithName ("PAD").isValid());
    EXPECT_EQ (p->pad->templateName(), padBuiltInTemplates().front().name);
    EXPECT_FALSE (p->pad->isCorners());
    const char* expected[] = { "t1Cutoff", "t1Resonance", "t1Drive", "t1EnvAmount" };
    for (int axis = 0; axis < 4; ++axis)
    {
        SCOPED_TRACE (axis);
        EXPECT_EQ (targetId (*p->pad, axis), expected[axis]);
        ASSERT_NE (p->pad->axes[axis], nullptr);
        // The controller map and the pad must share the same parameter objects, or a linked
        // controller would move something the pad never reads.
        EXPECT_EQ (p->midiMap->targets[(size_t) (kNumParams + axis)], p->pad->axes[axis]);
    }
    // Applying the template during construction must not be recorded, or the user's first undo
    // would take the pad's set-up apart.
    EXPECT_FALSE (p->undoManager.canUndo());
    EXPECT_FALSE (p->undoManager.canRedo());
}

TEST_F (ProcessorPad, EveryBlockHandsThePadTheTempoAndTheHostPosition)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        bool standalone;
        bool hasHead, hasBpm, hasPpq, isPlaying;
        double bpm, ppq;
        double expectBpm, expectPpq;
        bool expectValid;
    };
    // Standalone takes the tempo parameter's 100 over the play head's 90. In a host, a tempo that
    // is missing, 0 or NaN falls back to 120. The position counts as valid only in a host that is
    // playing and reports one.
    const Case cases[] = {
        { "standalone follows TEMPO", true, true, true, true, true, 90.0, 16.0, 100.0, 16.0, false },
        { "host playing", false, true, true, true, true, 140.0, 8.5, 140.0, 8.5, true },
        { "host stopped", false, true, true, true, false, 140.0, 8.5, 140.0, 8.5, false },
        { "host without a position", false, true, true, false, true, 140.0, 0.0, 140.0, 0.0, false },
        { "host tempo 0", false, true, true, true, true, 0.0, 4.0, 120.0, 4.0, true },
        { "host without a tempo", false, true, false, true, true, 0.0, 4.0, 120.0, 4.0, true },
        { "host tempo NaN", false, true, true, true, true, nan, 4.0, 120.0, 4.0, true },
        { "no play head", false, false, false, false, false, 0.0, 0.0, 120.0, 0.0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = make (c.standalone);
        setPlain (*p, kTempo, 100.0f);
        FakePlayHead head;
        juce::AudioPlayHead::PositionInfo info;
        // A field that is not set stays absent in the position info, which is a different case
        // from a tempo or position of 0.
        if (c.hasBpm)
            info.setBpm (c.bpm);
        if (c.hasPpq)
            info.setPpqPosition (c.ppq);
        info.setIsPlaying (c.isPlaying);
        head.position = info;
        p->setPlayHead (c.hasHead ? &head : nullptr);
        // Validity is set to the opposite of the expected result, and 33 and 99 match no row, so a
        // block that skipped the hand-over would fail on all three values.
        p->pad->setTransport (33.0, 99.0, ! c.expectValid); // something every block must overwrite
        p->prepareToPlay (rate, block);
        juce::AudioBuffer<float> out (2, block);
        juce::MidiBuffer midi;
        p->processBlock (out, midi);

        // The tempo gets a tolerance because the standalone value passes through a normalised
        // parameter. The position is handed on unchanged and must match exactly.
        EXPECT_NEAR (p->pad->hostBpm.load(), c.expectBpm, 1.0e-3);
        EXPECT_EQ (p->pad->hostPpq.load(), c.expectPpq);
        EXPECT_EQ (p->pad->hostPpqValid.load(), c.expectValid);
        // The head is declared after the processor and so destroyed first. Detaching it keeps the
        // processor from holding a dangling pointer.
        p->setPlayHead (nullptr);
    }
}

TEST_F (ProcessorPad, AnAxisMovedByAMappedControllerMovesItsTargetOnTheNextPadTick)
{
    auto p = make (true);
    p->prepareToPlay (rate, block);
    juce::AudioBuffer<float> out (2, block);

    struct Case { int axis; int cc; int value; };
    // Axis n is linked to CC 21 + n. Axis 0 comes twice, so its target has to go up to 1.0 and
    // later back down to 30 / 127 = 0.236.
    const Case cases[] = { { 0, 21, 127 }, { 1, 22, 0 }, { 3, 24, 100 }, { 0, 21, 30 } };
    for (int axis = 0; axis < 4; ++axis)
        p->midiMap->linkUser (MidiMap::Source::cc, 1, 21 + axis, kNumParams + axis);

    // A made-up clock shared by the rows. It moves on by one tick length before each tick, so time
    // never stands still or runs backwards.
    double nowMs = 1000.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.axis) + " <- " + juce::String (c.value));
        const int slot = p->pad->axisTarget (c.axis);
        ASSERT_GE (slot, 0);
        auto* target = p->pad->setup.targets[(size_t) slot];
        const float before = target->getValue();
        const float expected = (float) c.value / 127.0f;

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, c.cc, c.value), 0);
        p->processBlock (out, midi);
        EXPECT_NEAR (p->pad->axes[c.axis]->getValue(), expected, 1.0e-6f);
        // The audio block may move only the axis. The target still has its old value until tick
        // passes the move on.
        EXPECT_EQ (target->getValue(), before); // not until the pad's tick

        nowMs += vesk::pad::Engine::kTickMs;
        p->pad->tick (nowMs, (juce::uint32) nowMs);
        EXPECT_NEAR (target->getValue(), expected, 1.0e-6f);
    }
}
} // namespace
