/*
 * Checks how the pad engine reads and writes its settings: ids resolved to target slots, templates
 * applied with or without undo, a replaced state taken in, and values turned into text. Tests
 * write through the engine or straight to the state tree, then read back through the engine, with
 * changeCount and the undo manager's action count showing the side effects. A slot is a place in
 * padTargetIndexes, not a parameter index, and -1 means no target. A replaced state is picked up
 * at the next tick, so that must come before the settings are read.
 */
#include "PadRig.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::pelquen;

namespace
{
struct PadEngine : ::testing::Test
{
    test::PadRig rig;
    pad::Engine& pad = rig.make();

    // Gives the list's size, not -1, for an index that is not in the list, so it suits known
    // targets only.
    int slotOf (int index) const
    {
        const auto& list = padTargetIndexes();
        return (int) (std::find (list.begin(), list.end(), index) - list.begin());
    }
    const pad::Template& builtIn (const char* name) const
    {
        for (const auto& t : pad.setup.builtIns)
            if (t.name == name)
                return t;
        throw std::runtime_error ("no such template");
    }
};

TEST_F (PadEngine, TargetLookupGoesThroughIds)
{
    auto node = rig.padNode();
    struct Case { const char* key; juce::String id; int expected; };
    const Case cases[] = {
        { "t1", getParamSpec (paramIndex (0, kMute)).id, -1 },   // a toggle is never a target
        { "t1", getParamSpec (paramIndex (0, kLength)).id, -1 }, // nor a choice
        { "t1", getParamSpec (paramIndex (0, kNote)).id, -1 },   // kept off the list
        { "t1", "noSuchParameter", -1 },
        { "t1", "T1CUTOFF", -1 },                                // ids are case-sensitive
        { "t1", "", -1 },
        { "t1", getParamSpec (kSwing).id, slotOf (kSwing) },
        { "c2", getParamSpec (kOutput).id, slotOf (kOutput) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key + juce::String (" = ") + c.id);
        node.setProperty (c.key, c.id, nullptr);
        // The key's last digit is the index and its first letter picks the lookup: "c2" asks
        // cornerTarget (2).
        const int index = juce::String (c.key).getTrailingIntValue();
        EXPECT_EQ (c.key[0] == 't' ? pad.axisTarget (index) : pad.cornerTarget (index), c.expected);
        EXPECT_EQ (node[c.key].toString(), c.id); // the text is kept as it was
    }
    // Indexes beyond 0..3 name properties that do not exist.
    EXPECT_EQ (pad.axisTarget (4), -1);
    EXPECT_EQ (pad.axisTarget (-1), -1);
    EXPECT_EQ (pad.cornerTarget (7), -1);
}

TEST_F (PadEngine, TargetFollowsTheMode)
{
    pad.applyTemplate (builtIn ("INTO THE CAVE"), false);
    // Set after the template, which clears t0 to t3. Corners mode reads c0 and the other mode t0;
    // both stay stored, so switching modes loses neither.
    pad.set ("t0", getParamSpec (kSwing).id);
    EXPECT_EQ (pad.target (0), slotOf (paramIndex (0, kCutoff)));
    pad.set ("corners", false);
    EXPECT_EQ (pad.target (0), slotOf (kSwing));
}

TEST_F (PadEngine, StoredNumbersComeBackUnclamped)
{
    // The getters return the raw number and the clamp comes later: 9 reads back as 9, while
    // driveBeats (9) gives 32.
    struct Case { const char* key; juce::var stored; int rate; int shape; };
    const Case cases[] = { { "rate", 9, 9, 0 }, { "rate", -3, -3, 0 }, { "shape", 7, 2, 7 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        pad.set ("rate", 2);
        pad.set ("shape", 0);
        pad.set (c.key, c.stored);
        EXPECT_EQ (pad.driveRate(), c.rate);
        EXPECT_EQ (pad.driveShape(), c.shape);
    }
}

TEST_F (PadEngine, SetJoinsTheOpenTransactionAndCounts)
{
    rig.undo.beginNewTransaction ("outer");
    const auto before = pad.changeCount;
    pad.setHold (true);
    EXPECT_TRUE (pad.isHold());
    EXPECT_GT (pad.changeCount, before);
    // set opens no transaction of its own: the change lands in "outer", and one undo takes it
    // back.
    EXPECT_EQ (rig.undo.getNumActionsInCurrentTransaction(), 1);
    rig.undo.undo();
    EXPECT_FALSE (pad.isHold());
}

TEST_F (PadEngine, ApplyingATemplateIsOneUndoableStep)
{
    const auto node = rig.padNode();
    // A detached copy, since node itself changes with the template.
    const auto tail = node.createCopy();

    rig.undo.beginNewTransaction ("cave");
    pad.applyTemplate (builtIn ("INTO THE CAVE"), true);
    // Of the 14 properties written, the 11 that change are recorded: "corners", t0..t3
    // (cleared), c0..c3, d0 and "template"; d1..d3 stay false.
    EXPECT_EQ (rig.undo.getNumActionsInCurrentTransaction(), 11);
    EXPECT_TRUE (pad.isCorners());
    EXPECT_TRUE (pad.cornerDown (0));
    EXPECT_EQ (pad.templateName(), "INTO THE CAVE");

    rig.undo.beginNewTransaction ("again");
    pad.applyTemplate (builtIn ("INTO THE CAVE"), true);
    // A property set to the value it already has records no action.
    EXPECT_EQ (rig.undo.getNumActionsInCurrentTransaction(), 0);

    // The empty "again" leaves nothing to undo, so this takes back all 11 changes of "cave".
    rig.undo.undo();
    EXPECT_TRUE (rig.padNode().isEquivalentTo (tail));
    EXPECT_EQ (pad.templateName(), "THE TAIL (I)");
}

TEST_F (PadEngine, ApplyingWithoutUndoRecordsNothing)
{
    rig.undo.beginNewTransaction ("x");
    pad.applyTemplate (builtIn ("FOUR LEVELS"), false);
    EXPECT_EQ (rig.undo.getNumActionsInCurrentTransaction(), 0);
    EXPECT_EQ (pad.templateName(), "FOUR LEVELS");
}

TEST_F (PadEngine, SettingsFollowAReplacedState)
{
    juce::ValueTree fresh ("VESK_PELQUEN");
    rig.apvts.replaceState (fresh);
    rig.tick();
    // The new tree had no pad section: the default set-up comes in, without undo.
    EXPECT_EQ (pad.templateName(), "THE TAIL (I)");
    EXPECT_FALSE (rig.undo.canUndo());
    EXPECT_TRUE (rig.apvts.state.getChildWithName ("PAD").isValid());

    // The engine must now write to the new tree's node; one still holding the old node would pass
    // the first check and fail the second.
    pad.set ("hold", true);
    EXPECT_TRUE (pad.isHold());
    EXPECT_TRUE ((bool) rig.apvts.state.getChildWithName ("PAD")["hold"]);
}

TEST_F (PadEngine, TreeChangesMoveTheChangeCount)
{
    auto before = pad.changeCount;
    rig.padNode().setProperty ("hold", true, nullptr); // e.g. an undo from elsewhere
    EXPECT_EQ (pad.changeCount, before + 1);

    // A property on the root, outside the pad's node, leaves the count alone.
    before = pad.changeCount;
    rig.apvts.state.setProperty ("unrelated", 1, nullptr);
    EXPECT_EQ (pad.changeCount, before);
}

TEST_F (PadEngine, SetDriveTwiceKeepsTheCentre)
{
    rig.moveAxis (0, 0.2f);
    rig.moveAxis (1, 0.3f);
    pad.setDrive (true);
    EXPECT_FLOAT_EQ (pad.centre[0], 0.2f);
    EXPECT_FLOAT_EQ (pad.centre[1], 0.3f);
    rig.moveAxis (0, 0.9f);
    // The drive is already on, so this call must not take 0.9 as a new centre.
    pad.setDrive (true);
    EXPECT_FLOAT_EQ (pad.centre[0], 0.2f);
    EXPECT_TRUE (pad.isDriveOn());
}

TEST_F (PadEngine, ValueText)
{
    const int cutoff = slotOf (paramIndex (0, kCutoff));
    const auto* p = pad.setup.targets[(size_t) cutoff];
    const auto own = p->getText (0.5f, 12).trim();

    EXPECT_EQ (pad.valueText (-1, 0.5f), "");
    EXPECT_EQ (pad.valueText ((int) pad.setup.targets.size(), 0.5f), "");
    EXPECT_EQ (pad.valueText (cutoff, 0.5f), own + " Hz");
}

// A parameter whose text may or may not already carry its unit.
TEST (PadValueText, UnitIsAddedOnlyWhenMissing)
{
    test::PadRig rig;
    auto setup = makePadSetup (rig.apvts);

    struct Case { const char* suffix; const char* label; const char* expected; };
    const Case cases[] = {
        { " Hz", "Hz", "440 Hz" },  // already there
        { " HZ", "hz", "440 HZ" },  // in another case
        { "", "Hz", "440 Hz" },     // added
        { "", "  ", "440" },        // a blank label adds nothing
    };
    std::vector<std::unique_ptr<juce::AudioParameterFloat>> owned;
    for (const auto& c : cases)
    {
        const juce::String suffix (c.suffix);
        // 0.44 of the range 0 to 1000 shows as " 440 Hz " in the first case; valueText must drop
        // the outer spaces.
        owned.push_back (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { "probe" + juce::String ((int) owned.size()), 1 }, "PROBE",
            juce::NormalisableRange<float> (0.0f, 1000.0f), 440.0f,
            juce::AudioParameterFloatAttributes().withLabel (c.label).withStringFromValueFunction (
                [suffix] (float v, int) { return " " + juce::String (juce::roundToInt (v)) + suffix + " "; })));
        setup.targets.push_back (owned.back().get());
    }
    // Worked out before setup is moved into the engine. The probes were added last, so they fill
    // the final slots from here on.
    const int first = (int) setup.targets.size() - (int) owned.size();
    auto& pad = rig.make (std::move (setup));
    for (int k = 0; k < (int) owned.size(); ++k)
    {
        SCOPED_TRACE (cases[k].expected);
        EXPECT_EQ (pad.valueText (first + k, 0.44f), cases[k].expected);
    }
    // The engine's setup holds plain pointers to the probes, and owned, declared after rig, is
    // destroyed before it, so the engine has to go first.
    rig.engine.reset();
}
} // namespace
