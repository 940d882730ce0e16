/*
 * Tests pattern edits on the message side: how they reach the bank, the undo history and the two
 * engines. An edit writes at once, hands the new bank to both engines and calls onChange; an undo
 * or redo alters only the tree, and the next timerCallback brings bank and engines up to date. The
 * fixture follows this through a change counter, the newest undo label and each engine's
 * pendingVersion. The last test covers the timer's other job, turning a move of the play parameter
 * into a start or stop.
 */
#include "ProcessorFixture.h"

#include "model/PatternTree.h"
#include "model/PelquenPresets.h"
#include "model/UndoNames.h"

#include <thread>

using namespace vesk::pelquen;
using vesk::pelquen::ui::undoLabelOf;

namespace
{
struct PatternEdits : vesk::test::ProcessorFixture
{
    std::unique_ptr<VeskPelquenProcessor> p = make (true);
    int changes = 0;

    // Hooked up after the processor is built, so the counter starts at zero for the test's own
    // edits.
    void SetUp() override { p->onChange = [this] { ++changes; }; }

    // JUCE lists undo descriptions newest first, so index 0 is the step that the next undo would
    // take back.
    juce::String lastUndoLabel() const { return undoLabelOf (p->undoManager.getUndoDescriptions()[0]); }
    // Reads the bank, not the tree, so after an undo it shows the old step until the timer has
    // run. It returns a reference into the live bank; copy the result to keep a state from before
    // an edit.
    const Step& stored (int track, int step, int slot = 0) const
    {
        return p->bank.patterns[(size_t) slot].tracks[(size_t) track].steps[(size_t) step];
    }
    // The number goes up by one with each bank handed to the engine, so a difference counts the
    // handovers.
    static std::int32_t versionOf (const Engine& e) { return e.pendingVersion.load(); }
};

TEST_F (PatternEdits, ToggleTrigNamesTheStepAndReachesBothEnginesAtOnce)
{
    struct Case { int track, step; const char* label; };
    const Case cases[] = {
        { 0, 1, "I  STEP 2  TRIG" },
        { 2, 4, "III  STEP 5  TRIG" },
        { 3, 63, "IV  STEP 64  TRIG" },
        { 0, 0, "I  STEP 1  NO TRIG" },   // INIT's first step is on
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A copy, because toggleTrig overwrites the step that stored refers to.
        const auto before = stored (c.track, c.step);
        const auto mainVersion = versionOf (p->engine), crossVersion = versionOf (p->crossingEngine);
        const int changesBefore = changes;
        const int undoSteps = p->undoManager.getUndoDescriptions().size();

        p->toggleTrig (c.track, c.step);

        EXPECT_NE (stored (c.track, c.step).trig, before.trig);
        // Labels count from one and write the track as a Roman numeral: track 2, step 4 gives III
        // and STEP 5.
        EXPECT_EQ (lastUndoLabel(), juce::String (c.label));
        EXPECT_EQ (p->undoManager.getUndoDescriptions().size(), undoSteps + 1);
        // Exactly one more: a second handover for the same edit would fail as much as a missing
        // one.
        EXPECT_EQ (versionOf (p->engine), mainVersion + 1);
        EXPECT_EQ (versionOf (p->crossingEngine), crossVersion + 1);
        EXPECT_EQ (p->engine.pendingBank, p->bank);
        EXPECT_EQ (p->crossingEngine.pendingBank, p->bank);
        EXPECT_EQ (changes, changesBefore + 1);
    }
}

TEST_F (PatternEdits, TrigOffClearsTheStepsPlayDetailButKeepsItsLocks)
{
    Step step;
    step.trig = true;
    step.slide = true;
    step.accent = true;
    step.cond = 9;
    step.micro = -7;
    ASSERT_TRUE (step.setLock (kCutoff, 900.0f));
    p->setStep (1, 3, step, "SETUP", true);

    p->toggleTrig (1, 3);
    auto off = stored (1, 3);
    EXPECT_FALSE (off.trig);
    EXPECT_FALSE (off.slide);
    EXPECT_FALSE (off.accent);
    EXPECT_EQ (off.cond, 0);
    EXPECT_EQ (off.micro, 0);
    // Locks outlive the trig, so switching a step off and on again brings its locks back, but not
    // slide, accent, condition or micro timing.
    EXPECT_EQ (off.locks, step.locks);

    p->toggleTrig (1, 3);
    auto on = stored (1, 3);
    EXPECT_TRUE (on.trig);
    EXPECT_FALSE (on.slide);
    EXPECT_FALSE (on.accent);
    EXPECT_EQ (on.locks, step.locks);
}

TEST_F (PatternEdits, ClearLocksKeepsTheRestOfTheStep)
{
    Step step;
    step.trig = true;
    step.accent = true;
    step.micro = 4;
    step.setLock (kCutoff, 900.0f);
    step.setLock (kResonance, 0.4f);
    p->setStep (2, 11, step, "SETUP", true);

    p->clearLocks (2, 11);
    auto cleared = stored (2, 11);
    EXPECT_EQ (lastUndoLabel(), "CLEAR LOCKS  III  STEP 12");
    // Two locks were set, and the whole list is checked so that no slot keeps one.
    for (const auto& lock : cleared.locks)
        EXPECT_TRUE (lock.isEmpty());
    EXPECT_TRUE (cleared.trig);
    EXPECT_TRUE (cleared.accent);
    EXPECT_EQ (cleared.micro, 4);
}

TEST_F (PatternEdits, TrackAndStepIndexesAreClamped)
{
    // Writes go to the clamped place, track 3 and step 63. In the label the track is clamped to
    // IV, but the step is the raw index plus one, so 70 reads STEP 71.
    p->toggleTrig (9, 70);
    EXPECT_TRUE (stored (3, 63).trig);
    EXPECT_EQ (lastUndoLabel(), "IV  STEP 71  TRIG");

    p->toggleTrig (-3, -1);
    EXPECT_FALSE (stored (0, 0).trig);   // INIT's first step, switched off
    EXPECT_EQ (lastUndoLabel(), "I  STEP 0  NO TRIG");   // the name shows the number given

    Step locked;
    // Only a lock is set, no trig, so clearing the locks must leave a completely empty step.
    locked.setLock (kCutoff, 500.0f);
    p->setStep (3, 2, locked, "SETUP", true);
    p->clearLocks (12, 2);
    EXPECT_TRUE (stored (3, 2).isEmpty());
    EXPECT_EQ (lastUndoLabel(), "CLEAR LOCKS  IV  STEP 3");
}

TEST_F (PatternEdits, ThePatternParameterPicksTheSlot)
{
    struct Case { float pattern; int slot; };
    for (const auto& c : { Case { 7.0f, 7 }, Case { 3.0f, 3 }, Case { 0.0f, 0 } })
    {
        SCOPED_TRACE (c.slot);
        setPlain (*p, kPattern, c.pattern);
        const auto before = stored (1, 5, c.slot).trig;
        p->toggleTrig (1, 5);
        EXPECT_NE (stored (1, 5, c.slot).trig, before);
    }
    // A value the host can not set, straight into the atomic: truncated, then clamped.
    for (const auto& c : { Case { 7.9f, 7 }, Case { 9.0f, 7 }, Case { -0.5f, 0 }, Case { -4.0f, 0 } })
    {
        // Bypasses the parameter's own range. Truncation goes towards zero, so 7.9 gives 7 and
        // -0.5 gives 0; 9 and -4 are then clamped to 7 and 0.
        p->rawValues[kPattern]->store (c.pattern);
        EXPECT_EQ (p->patternSlot(), c.slot) << c.pattern;
    }
}

TEST_F (PatternEdits, WritingTheStoredStepChangesNothing)
{
    p->toggleTrig (0, 6);
    const auto undoCount = p->undoManager.getUndoDescriptions().size();
    const auto version = versionOf (p->engine);
    const int changesBefore = changes;

    // Both calls ask for a new transaction, and still no undo entry, engine handover or onChange
    // may result when the step already holds these values.
    p->setStep (0, 6, stored (0, 6), "SAME", true);
    p->setStep (0, 9, Step {}, "EMPTY ON EMPTY", true);

    EXPECT_EQ (p->undoManager.getUndoDescriptions().size(), undoCount);
    EXPECT_EQ (versionOf (p->engine), version);
    EXPECT_EQ (changes, changesBefore);
}

TEST_F (PatternEdits, AGestureJoinsTheOpenTransaction)
{
    Step step;
    step.trig = true;
    p->setStep (1, 0, step, "DRAW", true);
    step.accent = true;
    // With false as the last argument the write joins the transaction opened by DRAW, so a drag
    // over several steps is undone in one go.
    p->setStep (1, 0, step, {}, false);
    p->setStep (1, 1, step, {}, false);
    ASSERT_EQ (p->undoManager.getUndoDescriptions().size(), 1);

    p->undoManager.undo();
    // Undo has changed only the tree; this tick copies the result into the bank that stored reads.
    p->timerCallback();
    EXPECT_TRUE (stored (1, 0).isEmpty());
    EXPECT_TRUE (stored (1, 1).isEmpty());
}

TEST_F (PatternEdits, UndoAndRedoReachTheEnginesWithinOneTimerTick)
{
    p->toggleTrig (2, 2);
    ASSERT_TRUE (stored (2, 2).trig);
    const auto version = versionOf (p->engine);
    const auto crossVersion = versionOf (p->crossingEngine);
    const int changesBefore = changes;

    ASSERT_TRUE (p->undoManager.undo());
    EXPECT_TRUE (stored (2, 2).trig) << "the bank follows on the tick, not at once";
    // The engines must not be handed anything before the tick, or they would run ahead of the
    // bank.
    EXPECT_EQ (versionOf (p->engine), version);

    p->timerCallback();
    EXPECT_FALSE (stored (2, 2).trig);
    EXPECT_EQ (versionOf (p->engine), version + 1);
    EXPECT_EQ (versionOf (p->crossingEngine), crossVersion + 1);
    EXPECT_FALSE (p->engine.pendingBank.patterns[0].tracks[2].steps[2].trig);
    EXPECT_FALSE (p->crossingEngine.pendingBank.patterns[0].tracks[2].steps[2].trig);
    EXPECT_EQ (changes, changesBefore + 1);

    // A quiet tick hands nothing over.
    p->timerCallback();
    // The tick clears its pending work, so a second one without an edit must not send the bank
    // again.
    EXPECT_EQ (versionOf (p->engine), version + 1);

    ASSERT_TRUE (p->undoManager.redo());
    p->timerCallback();
    EXPECT_TRUE (stored (2, 2).trig);
}

TEST_F (PatternEdits, TheTimerDoesNothingOffTheMessageThread)
{
    p->toggleTrig (2, 2);
    p->undoManager.undo();
    const auto version = versionOf (p->engine);
    // An undo is still waiting to be carried over, so the callback has work it could do. Off the
    // message thread it must leave that work alone, and the join makes the checks afterwards free
    // of a race.
    std::thread other ([this] { p->timerCallback(); });
    other.join();
    EXPECT_EQ (versionOf (p->engine), version);
    EXPECT_TRUE (stored (2, 2).trig);
}

TEST_F (PatternEdits, SetPatternToWritesOneSlotAsOneStep)
{
    const auto& preset = getFactoryPresets()[5];
    // The target slot is the one picked by the pattern parameter, so it has to be set before the
    // write.
    setPlain (*p, kPattern, 2.0f);
    const auto others = p->bank;
    p->setPatternTo (preset.pattern, ui::undoName ("PASTE"));

    EXPECT_EQ (p->bank.patterns[2], preset.pattern);
    for (int s = 0; s < kNumPatterns; ++s)
        if (s != 2)
        {
            EXPECT_EQ (p->bank.patterns[(size_t) s], others.patterns[(size_t) s]) << s;
        }
    EXPECT_EQ (lastUndoLabel(), "PASTE");

    p->undoManager.undo();
    p->timerCallback();
    // A single undo restores the whole bank, which shows that all the steps of the preset were
    // written as one transaction.
    EXPECT_EQ (p->bank, others);
}

TEST_F (PatternEdits, PutPatternsTreeReplacesTheWholeTreeOutsideTheHistory)
{
    const auto freshPattern = Pattern {};

    // Not a pattern tree: eight empty patterns.
    for (const auto& bad : { juce::ValueTree(), juce::ValueTree ("MIDI_MAP") })
    {
        p->putPatternsTree (bad);
        for (const auto& pattern : p->bank.patterns)
            EXPECT_EQ (pattern, freshPattern);
        EXPECT_EQ (p->engine.pendingBank, p->bank);
        EXPECT_EQ (p->patterns.getNumChildren(), kNumPatterns);
    }

    // A tree with only pattern C holding a trig: the rest are added empty.
    juce::ValueTree partial (tree::ids::patterns);
    // Creates the nodes on the way down: pattern 2, track 1. The child count below confirms that
    // no other pattern was added.
    auto track = tree::trackNode (partial, 2, 1);
    Step step;
    step.trig = true;
    tree::writeStep (track, 7, step, nullptr);
    ASSERT_EQ (partial.getNumChildren(), 1);

    const int changesBefore = changes;
    p->putPatternsTree (partial);
    EXPECT_TRUE (stored (1, 7, 2).trig);
    for (int s = 0; s < kNumPatterns; ++s)
        EXPECT_TRUE (tree::patternNode (p->patterns, s).isValid());
    EXPECT_EQ (p->patterns.getNumChildren(), kNumPatterns);
    EXPECT_EQ (changes, changesBefore + 1);
    // The bank was already rebuilt by the call itself, so nothing is left over for the next tick.
    EXPECT_FALSE (p->patternsDirty);

    // The processor listens to the new tree: an undoable edit and its undo still arrive.
    p->toggleTrig (0, 0);
    p->undoManager.undo();
    p->timerCallback();
    EXPECT_FALSE (stored (0, 0).trig);
}

//==============================================================================
struct PlayEdge : vesk::test::ProcessorFixture {};

TEST_F (PlayEdge, StartsAndStopsOnlyTheStandaloneTransport)
{
    for (bool standalone : { true, false })
    {
        SCOPED_TRACE (standalone ? "standalone" : "host");
        auto p = make (standalone);
        setPlain (*p, kPlay, 1.0f);
        p->timerCallback();
        // Inside a host the play parameter must not start the own transport, which is why the
        // expected value is the mode itself.
        EXPECT_EQ (p->playing.load(), standalone);
        // The last seen state is kept in both modes, so a later tick compares against it and acts
        // only on a change.
        EXPECT_TRUE (p->lastPlay);

        setPlain (*p, kPlay, 0.0f);
        p->timerCallback();
        EXPECT_FALSE (p->playing.load());
        EXPECT_FALSE (p->lastPlay);
    }
}
} // namespace
