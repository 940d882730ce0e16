/*
 * Checks the random roll and the switch between the rolled sound and the one heard before it. A
 * roll goes through rollCallback, which changes parameters, the selected pattern or both as one
 * undo step and keeps a snapshot of the earlier sound in p->original. originalCallback then swaps
 * between that snapshot and the roll, with p->atOriginal telling which side is playing. The tests
 * compare values, patterns, preset identity and undo labels after each move, and call
 * timerCallback by hand after an undo before reading values or patterns.
 */
#include "ProcessorFixture.h"

#include "model/PelquenRandom.h"
#include "processor/RandomRoll.h"
#include "model/UndoNames.h"

#include <cmath>

using namespace vesk::pelquen;
using vesk::pelquen::ui::undoLabelOf;

namespace
{
struct RandomRoll : vesk::test::ProcessorFixture
{
    std::unique_ptr<VeskPelquenProcessor> p = make (true);

    // The member p is initialised before this body runs, so it can be used here. The fixed seed
    // makes a failing roll repeatable.
    RandomRoll() { p->random.setSeed (20261221); }

    VeskPelquenProcessor::Values current() const { return valuesOf (*p); }

    void expectValues (const VeskPelquenProcessor::Values& expected) const
    {
        const auto now = current();
        // The index goes to near along with the two values, so the comparison can depend on the
        // parameter; the id in the message tells which one differed.
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_TRUE (near (now[(size_t) i], expected[(size_t) i], i))
                << getParamSpec (i).id << ": " << now[(size_t) i] << " vs " << expected[(size_t) i];
    }

    const Pattern& slot (int s) const { return p->bank.patterns[(size_t) s]; }
    juce::StringArray undoLabels() const
    {
        juce::StringArray labels;
        for (const auto& d : p->undoManager.getUndoDescriptions())
            labels.add (undoLabelOf (d));
        return labels;
    }

    // Moves a few values away from the defaults, as a user would before rolling.
    void tweak()
    {
        setPlain (*p, paramIndex (0, kCutoff), 1234.0f);
        setPlain (*p, paramIndex (2, kMute), 1.0f);
        setPlain (*p, kTempo, 97.0f);
        setPlain (*p, kEchoLevel, 0.33f);
        setPlain (*p, kOutput, -6.0f);
        setPlain (*p, kVivuriPos, 0.7f);
        // Clearing comes last so that none of the moves above shows up in the undo labels a test
        // reads later.
        p->undoManager.clearUndoHistory();
    }
};
} // namespace

TEST_F (RandomRoll, OneRollIsOneUndoStepNamedAfterItsParts)
{
    const juce::StringArray cases[] = {
        { "FILTER" },
        { "II", "OSC", "PATTERN" },
        { "PATTERN" },
        { "I", "IV", "OSC", "FILTER", "ENVELOPES", "LFO", "BOTTOM", "TRACK", "ECHO", "SPACE", "MIXER" },
    };
    for (const auto& parts : cases)
    {
        SCOPED_TRACE (parts.joinIntoString (" "));
        const auto values = current();
        const auto pattern = slot (0);

        const auto result = rollCallback (*p, parts, 0.8f);
        EXPECT_EQ (undoLabels(), juce::StringArray ("RANDOM  " + parts.joinIntoString (" ")));
        EXPECT_EQ (result.status, "RANDOM  " + parts.joinIntoString (" ") + rollNote);
        EXPECT_TRUE (result.originalVisible);
        EXPECT_FALSE (result.originalBack);
        // Reads as an equivalence: the pattern must change when PATTERN is among the parts and
        // must stay identical when it is not.
        EXPECT_EQ (slot (0) != pattern, parts.contains ("PATTERN"));

        ASSERT_TRUE (p->undoManager.undo());
        // The undo alone is not taken as finished: the tick runs first, so that work left to the
        // timer is done before values and pattern are compared.
        p->timerCallback();
        expectValues (values);
        EXPECT_EQ (slot (0), pattern);
        // The undo has put the starting sound back, and clearing the history lets the next case
        // expect a single label again.
        p->undoManager.clearUndoHistory();
    }
}

TEST_F (RandomRoll, NeverChangesMutesOrTheProtectedGlobals)
{
    tweak();
    setPlain (*p, kPattern, 3.0f);
    std::vector<int> kept { kSeqOn, kPlay, kPattern, kSwing, kKeysMode, kEchoOn, kEchoLevel, kSpaceOn,
                            kSpaceLevel, kOutput, kMixLock, kTempo };
    // This relies on the parameters from kVivuriOn to kVivuriPadY being contiguous in the enum;
    // one added between them is covered without touching the test.
    for (int i = kVivuriOn; i <= kVivuriPadY; ++i)
        kept.push_back (i);
    for (int t = 0; t < kNumTracks; ++t)
        kept.push_back (paramIndex (t, kMute));

    const auto before = current();
    const juce::StringArray everything { "OSC", "FILTER", "ENVELOPES", "LFO", "BOTTOM", "TRACK",
                                         "ECHO", "SPACE", "MIXER", "PATTERN" };
    // Both ends of the amount are tried, five rolls each, so the kept parameters must come through
    // ten rolls in a row unchanged.
    for (float amount : { 0.0f, 1.0f })
        for (int roll = 0; roll < 5; ++roll)
            rollCallback (*p, everything, amount);

    const auto after = current();
    // Compared exactly and not through near, since a parameter the roll leaves alone has no reason
    // to pick up rounding.
    for (int i : kept)
        EXPECT_EQ (after[(size_t) i], before[(size_t) i]) << getParamSpec (i).id;
    // Echo feedback and space decay may be rolled, but even at full amount they must stay at or
    // below these ceilings.
    EXPECT_LE (after[kEchoFeedback], 0.8f);
    EXPECT_LE (after[kSpaceDecay], 12.0f);
}

TEST_F (RandomRoll, PatternAloneRegeneratesTheSelectedSlotOnly)
{
    // PATTERN counts from zero, so 2 selects the slot that slot (2) reads; the loop further down
    // checks that the other slots keep their contents.
    setPlain (*p, kPattern, 2.0f);
    Pattern busy;
    for (auto& t : busy.tracks)
    {
        // An unusual speed is planted in each track so that the check after the roll proves the
        // pattern was built afresh and not merely given new steps.
        t.speed = 1;
        t.length = 40;
    }
    p->setPatternTo (busy, {});
    p->undoManager.clearUndoHistory();
    const auto values = current();
    const auto bankBefore = p->bank;

    rollCallback (*p, { "PATTERN" }, 0.5f);

    expectValues (values);
    EXPECT_EQ (undoLabels(), juce::StringArray ("RANDOM  PATTERN"));
    for (int s = 0; s < kNumPatterns; ++s)
        if (s != 2)
        {
            EXPECT_EQ (slot (s), bankBefore.patterns[(size_t) s]) << s;
        }
    for (int t = 0; t < kPatternTracks; ++t)
        EXPECT_EQ (slot (2).tracks[(size_t) t].speed, kDefaultSpeed) << t;
    // The processor also remembers the pattern as rolled, and that copy must match what was
    // written to the slot.
    EXPECT_EQ (p->rolled.pattern, slot (2));
}

TEST_F (RandomRoll, PatternFollowsTheRolledNotes)
{
    // The roll's new NOTE of track IV is the root of its note locks.
    for (int roll = 0; roll < 20; ++roll)
    {
        // With TRACK and PATTERN in one roll, the parameters have to be rolled before the pattern
        // is generated. In the other order the locks would be centred on the old note.
        rollCallback (*p, { "IV", "TRACK", "PATTERN" }, 1.0f);
        const int root = (int) std::lround (p->rawValues[(size_t) paramIndex (3, kNote)]->load());
        for (const auto& s : slot (0).tracks[3].steps)
            for (const auto& l : s.locks)
                if (l.param == kNote)
                {
                    // Locks may lie up to an octave either side of the root: with a root of 40,
                    // values from 28 to 52 pass.
                    EXPECT_LE (std::abs ((int) l.value - root), 12) << l.value << " root " << root;
                }
    }
}

TEST_F (RandomRoll, TwoRollsThenOriginalBringsBackWhatWasHeardBefore)
{
    tweak();
    p->presetName = "HELD";
    p->factoryIndex = 7;
    const auto values = current();
    const auto pattern = slot (0);

    rollCallback (*p, { "OSC", "FILTER", "PATTERN" }, 1.0f);
    // The second roll must not replace the snapshot taken by the first, which is why the values
    // expected below are those from before both rolls.
    const auto second = rollCallback (*p, { "TRACK", "LFO", "PATTERN" }, 1.0f);
    EXPECT_TRUE (second.originalVisible);
    const auto rolledValues = current();
    const auto rolledPattern = slot (0);
    // From here the history holds just the switches, so the labels can be compared as a complete
    // list, newest first.
    p->undoManager.clearUndoHistory();

    const auto back = originalCallback (*p);
    EXPECT_EQ (back.status, "ORIGINAL: WHAT YOU HAD BEFORE YOU ROLLED");
    EXPECT_TRUE (back.originalVisible);
    EXPECT_TRUE (back.originalBack);
    EXPECT_TRUE (p->atOriginal);
    expectValues (values);
    EXPECT_EQ (slot (0), pattern);
    EXPECT_EQ (p->presetName, "HELD");
    EXPECT_EQ (p->factoryIndex, 7);
    EXPECT_EQ (undoLabels(), juce::StringArray ("ORIGINAL"));

    const auto again = originalCallback (*p);
    EXPECT_EQ (again.status, "BACK TO THE ROLL");
    EXPECT_TRUE (again.originalVisible);
    EXPECT_FALSE (again.originalBack);
    EXPECT_FALSE (p->atOriginal);
    expectValues (rolledValues);
    EXPECT_EQ (slot (0), rolledPattern);
    EXPECT_EQ (undoLabels(), juce::StringArray ({ "BACK TO RANDOM", "ORIGINAL" }));

    // One undo takes BACK TO RANDOM back: the original is heard again.
    ASSERT_TRUE (p->undoManager.undo());
    p->timerCallback();
    expectValues (values);
    EXPECT_EQ (slot (0), pattern);
}

TEST_F (RandomRoll, BackToRandomKeepsEditsMadeAfterTheRoll)
{
    rollCallback (*p, { "FILTER" }, 0.7f);
    setPlain (*p, paramIndex (1, kResonance), 0.91f);
    const auto edited = current();

    originalCallback (*p);
    // The edit belongs to the roll's side, so it disappears while the original plays. Getting it
    // back below requires the switch to capture the live values on leaving, not to reuse what the
    // roll first produced.
    EXPECT_NE (p->rawValues[(size_t) paramIndex (1, kResonance)]->load(), 0.91f);
    originalCallback (*p);
    expectValues (edited);
}

TEST_F (RandomRoll, OriginalUndoTakesThePresetIdentityBack)
{
    p->presetName = "BEFORE";
    p->factoryIndex = 3;
    rollCallback (*p, { "OSC" }, 1.0f);
    // The identity is changed after the roll so that the two sides of the switch differ. The undo
    // step must carry name and index too, and both are read without a timer tick.
    p->presetName = "AFTER";
    p->factoryIndex = 9;

    originalCallback (*p);
    EXPECT_EQ (p->presetName, "BEFORE");
    ASSERT_TRUE (p->undoManager.undo());
    EXPECT_EQ (p->presetName, "AFTER");
    EXPECT_EQ (p->factoryIndex, 9);
}

TEST_F (RandomRoll, SnapshotIsKeptAcrossRollsAndRetakenWhileTheOriginalPlays)
{
    const auto first = current();
    rollCallback (*p, { "OSC" }, 1.0f);
    rollCallback (*p, { "OSC" }, 1.0f);
    ASSERT_TRUE (p->original.values.has_value());
    // Two rolls in a row, and the snapshot still equals the sound before the first one, compared
    // exactly.
    EXPECT_EQ (*p->original.values, first);

    // Heard the original, then rolled from it: that sound becomes the new snapshot.
    originalCallback (*p);
    // An edit on top of the original makes it a sound of its own. The next roll must store it with
    // the edit included and leave the original side, so atOriginal goes back to false.
    setPlain (*p, paramIndex (0, kDrive), 0.66f);
    const auto fresh = current();
    rollCallback (*p, { "FILTER" }, 1.0f);
    EXPECT_FALSE (p->atOriginal);
    ASSERT_TRUE (p->original.values.has_value());
    EXPECT_EQ (*p->original.values, fresh);
}

TEST_F (RandomRoll, OriginalWithoutSnapshotDoesNothing)
{
    const auto values = current();
    // With no roll made there is nothing to switch to, so the call reports an empty status, hides
    // the control and opens no undo step.
    const auto result = originalCallback (*p);
    EXPECT_FALSE (result.originalVisible);
    EXPECT_FALSE (result.originalBack);
    EXPECT_TRUE (result.status.isEmpty());
    EXPECT_FALSE (p->undoManager.canUndo());
    EXPECT_FALSE (p->atOriginal);
    expectValues (values);
}

TEST_F (RandomRoll, SwitchingToTheOriginalLeavesTheTransportAlone)
{
    rollCallback (*p, { "OSC" }, 1.0f);
    // PLAY is switched on after the snapshot was taken and off again after the roll's side was
    // left with PLAY at 1. In both directions the current transport must win over the stored
    // value.
    setPlain (*p, kPlay, 1.0f);
    originalCallback (*p);
    EXPECT_EQ (p->rawValues[kPlay]->load(), 1.0f);
    setPlain (*p, kPlay, 0.0f);
    originalCallback (*p);
    EXPECT_EQ (p->rawValues[kPlay]->load(), 0.0f);
}
