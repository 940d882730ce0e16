/*
 * Checks step recording from the message-thread side. Notes are pushed straight into the engine's
 * recorded queue, and recordTick, called directly or through timerCallback, drains them into the
 * bank's steps. Notes written while the clock runs are gathered into one open pass, which is one
 * undo step. The pass ends when the clock stops or recording is switched off, and another undoable
 * change splits it. Shared state is the queue, the playing and running flags, passOpen and the
 * undo history.
 */
#include "ProcessorFixture.h"

#include "model/UndoNames.h"

using namespace vesk::pelquen;
using vesk::pelquen::ui::undoLabelOf;

namespace
{
struct Recording : vesk::test::ProcessorFixture
{
    std::unique_ptr<VeskPelquenProcessor> p = make (true);
    juce::StringArray messages;

    void SetUp() override
    {
        p->onStatus = [this] (const juce::String& m) { messages.add (m); };
        // A blank slate: INIT's pattern off the first track.
        p->putPatternsTree ({});
        // Emptying the bank must not count as a step of its own, or the label lists compared below
        // would hold an extra entry.
        p->undoManager.clearUndoHistory();
    }

    void note (int step, int noteNumber, float velocity = 0.5f, int track = 0, int pattern = 0)
    {
        // The braces follow the record's field order: pattern, track, step, note, velocity. A full
        // queue fails the assertion, which leaves this helper but not the calling test.
        ASSERT_TRUE (p->engine.recorded.push ({ pattern, track, step, noteNumber, velocity }));
    }

    void armWhilePlaying()
    {
        // The clock flag is set first, because toggleRecord reports ARMED when it finds the clock
        // stopped.
        p->playing = true;
        p->toggleRecord();
    }

    const Step& stored (int step, int track = 0, int pattern = 0) const
    {
        return p->bank.patterns[(size_t) pattern].tracks[(size_t) track].steps[(size_t) step];
    }

    static const Lock* lockOf (const Step& s, int entry)
    {
        // The result points into the step that was passed in, so that step has to outlive it; null
        // means the entry has no lock.
        for (const auto& lock : s.locks)
            if (lock.param == entry)
                return &lock;
        return nullptr;
    }

    juce::StringArray undoLabels() const
    {
        juce::StringArray labels;
        for (const auto& name : p->undoManager.getUndoDescriptions())
            labels.add (undoLabelOf (name));
        return labels;
    }
};

TEST_F (Recording, StatusTextsTellArmedRunningAndOff)
{
    p->toggleRecord();                       // clock stopped
    p->toggleRecord();                       // off with nothing written
    p->currentTrack = 1;
    armWhilePlaying();
    note (0, 40);
    p->recordTick();
    p->toggleRecord();                       // off with a pass open
    // There are four tracks, so 7 is out of range and must be shown as the last one, IV.
    p->currentTrack = 7;
    p->toggleRecord();
    p->stopPlaying();                        // closes nothing: no pass yet
    p->toggleRecord();

    // Six messages for six toggles: neither recordTick nor stopPlaying reports anything here.
    const juce::StringArray expected {
        "REC  |  ARMED  |  PRESS PLAY, THEN PLAY NOTES: EACH GOES INTO THE STEP NEAREST TO IT",
        "REC  |  OFF",
        "REC  |  II  |  EACH NOTE YOU PLAY GOES INTO THE STEP NEAREST TO IT",
        "REC  |  OFF  |  WRITTEN, UNDO TAKES THE PASS BACK",
        "REC  |  IV  |  EACH NOTE YOU PLAY GOES INTO THE STEP NEAREST TO IT",
        "REC  |  OFF",
    };
    EXPECT_EQ (messages, expected);
    EXPECT_FALSE (p->engine.recording.load());
}

TEST_F (Recording, InAHostTheClockIsTheEnginesRunningFlag)
{
    // make (false) gives the processor as it runs inside a host, where engine.running decides
    // between ARMED and running. The fixture's own p, from make (true), goes by playing.
    auto host = make (false);
    juce::String last;
    host->onStatus = [&] (const juce::String& m) { last = m; };
    host->playing = true;                     // ignored inside a host
    host->toggleRecord();
    EXPECT_TRUE (last.contains ("ARMED"));
    host->toggleRecord();
    host->engine.running = true;
    host->toggleRecord();
    EXPECT_TRUE (last.contains ("I  |  EACH NOTE"));
    EXPECT_TRUE (host->engine.recording.load());
}

TEST_F (Recording, OnePassIsOneUndoNamedAfterItsPattern)
{
    armWhilePlaying();
    note (0, 36, 0.9f);
    note (4, 43);
    p->recordTick();
    // A different track and a later tick, yet still the same pass, so the single undo below must
    // take back all three notes.
    note (8, 48, 0.3f, 2);
    p->timerCallback();

    EXPECT_TRUE (stored (0).trig);
    EXPECT_TRUE (stored (4).trig);
    EXPECT_TRUE (stored (8, 2).trig);
    EXPECT_EQ (undoLabels(), juce::StringArray { "REC  PATTERN A" });

    p->undoManager.undo();
    p->timerCallback();
    for (int s : { 0, 4 })
        EXPECT_TRUE (stored (s).isEmpty()) << s;
    EXPECT_TRUE (stored (8, 2).isEmpty());
}

TEST_F (Recording, ThePassIsNamedAfterTheRecordsPattern)
{
    armWhilePlaying();
    // The record carries pattern 5, which is F counting from A as 0. The label and the written
    // step must follow the record, not the pattern selected now.
    note (3, 40, 0.5f, 1, 5);
    p->recordTick();
    EXPECT_EQ (undoLabels(), juce::StringArray { "REC  PATTERN F" });
    EXPECT_TRUE (stored (3, 1, 5).trig);

    // Pattern 8 is one past the last slot and -1 is below the first. Both records are consumed
    // without a write, so no new undo step appears.
    note (2, 40, 0.5f, 1, 8);                // no such pattern: skipped
    note (2, 40, 0.5f, 1, -1);
    p->recordTick();
    EXPECT_EQ (undoLabels().size(), 1);
}

TEST_F (Recording, NotesWriteTrigAccentAndNoteLock)
{
    // Track I's NOTE is 36.
    struct Case { const char* what; Step start; int note; float velocity; bool accent; int lockedNote; bool locksUnchanged; };
    Step accented;
    accented.accent = true;
    Step locked;
    locked.setLock (kNote, 50.0f);
    locked.setLock (kCutoff, 400.0f);
    Step full;
    // Eight locks fill a step, and none of these entries is kNote, so a note lock would need a
    // ninth place.
    for (int e : { 17, 18, 19, 20, 21, 23, 24, 25 })
        ASSERT_TRUE (full.setLock (e, getTrackSpec (e).min));

    // The accent threshold lies at 0.8: that velocity sets it and 0.79 does not. A softer note
    // never clears an accent that is already there. Note 36 equals the track's own NOTE, so it
    // needs no lock and removes the old one, while 55 replaces it.
    const Case cases[] = {
        { "loud note sets accent", {}, 40, 0.8f, true, 40, false },
        { "soft note leaves accent off", {}, 40, 0.79f, false, 40, false },
        { "soft note keeps an accent", accented, 40, 0.2f, true, 40, false },
        { "the track's own note drops the lock", locked, 36, 0.5f, false, -1, false },
        { "another note replaces the lock", locked, 55, 0.5f, false, 55, false },
        { "eight locks leave no room", full, 41, 0.9f, true, -1, true },
    };

    armWhilePlaying();
    int step = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The starting step is written before the note arrives, so recording has to merge into
        // existing contents and not start from an empty step.
        p->setStep (0, step, c.start, "SETUP", true);
        note (step, c.note, c.velocity);
        p->recordTick();

        const auto& s = stored (step);
        EXPECT_TRUE (s.trig);
        EXPECT_EQ (s.accent, c.accent);
        const auto* lock = lockOf (s, kNote);
        if (c.lockedNote < 0)
        {
            EXPECT_EQ (lock, nullptr);
        }
        else
        {
            ASSERT_NE (lock, nullptr);
            EXPECT_FLOAT_EQ (lock->value, (float) c.lockedNote);
        }
        // Applies to starting steps that hold a kCutoff lock: changing the note lock must leave it
        // with the same value.
        if (lockOf (c.start, kCutoff) != nullptr)
        {
            ASSERT_NE (lockOf (s, kCutoff), nullptr) << "other locks stay";
            EXPECT_EQ (*lockOf (s, kCutoff), *lockOf (c.start, kCutoff));
        }
        if (c.locksUnchanged)
        {
            EXPECT_EQ (s.locks, c.start.locks);
        }
        ++step;
    }
}

TEST_F (Recording, AnotherUndoableChangeSplitsThePass)
{
    armWhilePlaying();
    note (0, 40);
    p->recordTick();
    // Track 3 and step 3 count from zero and appear as IV and STEP 4 in the label.
    p->toggleTrig (3, 3);
    note (2, 40);
    p->recordTick();

    // A parameter move that reached the history splits it as well.
    setPlain (*p, paramIndex (0, kCutoff), 999.0f);
    // copyState flushes pending parameter values into the tree and so into the undo history.
    // Without it the move would not have reached the history when the next note is recorded.
    p->apvts.copyState();
    note (6, 40);
    p->recordTick();

    // Newest first.
    const juce::StringArray expected { "REC  PATTERN A", "REC  PATTERN A", "IV  STEP 4  TRIG", "REC  PATTERN A" };
    // The cutoff move has no label of its own, but it still forces the note on step 6 into a new
    // pass.
    EXPECT_EQ (undoLabels(), expected);

    p->undoManager.undo();
    p->timerCallback();
    EXPECT_TRUE (stored (2).trig);
    EXPECT_FALSE (stored (6).trig);
}

TEST_F (Recording, EachRunOfTheClockIsItsOwnPass)
{
    armWhilePlaying();
    note (0, 40);
    p->recordTick();
    // Stopping closes the pass but leaves recording armed, so the next start writes again and
    // opens a second undo step.
    p->stopPlaying();
    EXPECT_FALSE (p->playing.load());
    EXPECT_FALSE (p->passOpen);
    EXPECT_TRUE (p->recording);

    p->playing = true;
    note (4, 40);
    p->recordTick();
    EXPECT_EQ (undoLabels(), (juce::StringArray { "REC  PATTERN A", "REC  PATTERN A" }));

    p->undoManager.undo();
    p->timerCallback();
    EXPECT_TRUE (stored (0).trig);
    EXPECT_FALSE (stored (4).trig);
}

TEST_F (Recording, TheEnginesClockStoppingClosesThePass)
{
    armWhilePlaying();
    p->engine.running = true;
    // This tick lets the processor see the engine running; the later tick can then notice the
    // change from running to stopped. The playing flag stays true throughout, so the engine's flag
    // alone closes the pass.
    p->recordTick();
    note (0, 40);
    p->recordTick();
    EXPECT_TRUE (p->passOpen);
    p->engine.running = false;
    p->recordTick();
    EXPECT_FALSE (p->passOpen);
}

TEST_F (Recording, APlayParameterFallIntheStandaloneClosesThePass)
{
    setPlain (*p, kPlay, 1.0f);
    p->timerCallback();
    ASSERT_TRUE (p->playing.load());
    p->toggleRecord();
    note (1, 40);
    p->timerCallback();
    ASSERT_TRUE (p->passOpen);

    // The note is still queued when PLAY falls. The same timer tick has to drain the queue before
    // it closes the pass, or this note would be lost.
    note (5, 40);                             // written before the pass closes
    setPlain (*p, kPlay, 0.0f);
    p->timerCallback();
    EXPECT_FALSE (p->playing.load());
    EXPECT_FALSE (p->passOpen);
    EXPECT_TRUE (stored (5).trig);
}

TEST_F (Recording, AtMostThirtyTwoNotesPerTick)
{
    armWhilePlaying();
    for (int i = 0; i < 40; ++i)
        note (i, 40);
    // One tick takes 32 of the 40 notes, steps 0 to 31, and leaves 8 queued. The next tick writes
    // the rest into the same pass, so there is still one undo step.
    p->recordTick();
    EXPECT_TRUE (stored (31).trig);
    EXPECT_FALSE (stored (32).trig);
    EXPECT_EQ (p->engine.recorded.size(), 8);
    p->recordTick();
    EXPECT_TRUE (stored (39).trig);
    EXPECT_EQ (p->engine.recorded.size(), 0);
    EXPECT_EQ (undoLabels().size(), 1);
}

TEST_F (Recording, NotesCapturedWhileOffAreDropped)
{
    p->playing = true;
    note (0, 40);
    note (1, 40);
    // With recording off the queue must still be emptied. Otherwise the old notes would be written
    // as soon as recording is switched on, which the second half checks.
    p->recordTick();
    EXPECT_EQ (p->engine.recorded.size(), 0);
    EXPECT_TRUE (stored (0).isEmpty());
    EXPECT_FALSE (p->undoManager.canUndo());

    p->toggleRecord();
    p->recordTick();
    EXPECT_TRUE (stored (1).isEmpty());
}
} // namespace
