/*
 * Drives binding::writeTrackValue on a live processor to check where a value lands: in the chosen
 * track's parameter when no step is held (held is -1), or as a lock on the held step of the
 * selected pattern. The fixture chooses track II, empties the undo history and collects messages
 * from both the say callback and the processor's onStatus. The tests then compare the result code,
 * parameter, locks, messages and undo label. Steps are read from the decoded bank, so an undo
 * shows up there once the timer callback has been run by hand.
 */
#include "editor/TrackWrite.h"

#include "model/UndoNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vesk::pelquen;
using binding::Written;

namespace
{
// Counts gesture starts and ends. The two value callbacks are pure virtual in JUCE's listener, so
// they need bodies even though nothing is recorded there.
struct Gestures : juce::AudioProcessorListener
{
    int begins = 0, ends = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
};

struct TrackWrite : ::testing::Test
{
    // Declared before the processor so that JUCE's message system exists while the processor is
    // built and is still there when it is destroyed, since members go in reverse order.
    juce::ScopedJuceInitialiser_GUI gui;
    VeskPelquenProcessor p;
    juce::StringArray said, statuses;
    std::function<void (const juce::String&)> say = [this] (const juce::String& s) { said.add (s); };

    TrackWrite()
    {
        p.onStatus = [this] (const juce::String& s) { statuses.add (s); };
        p.currentTrack = 1; // track II
        // Undo counts and labels checked later must come from a test's own writes.
        p.undoManager.clearUndoHistory();
    }

    float plain (int index) const { return p.rawValues[(size_t) index]->load(); }
    // Looks the pattern slot up on each call, so it follows a pattern change. The track index is
    // fixed at 1 and has to match currentTrack above.
    const Step& step (int s) const { return p.bank.patterns[(size_t) p.patternSlot()].tracks[1].steps[(size_t) s]; }
    // Undo reaches the pattern tree; the processor's tick decodes it again.
    void undo()
    {
        p.undoManager.undo();
        p.timerCallback();
    }

    juce::String lastUndoLabel() const { return ui::undoLabelOf (p.undoManager.getUndoDescription()); }

    Written write (int entry, int held, float value, bool dragging = false)
    {
        return binding::writeTrackValue (p, entry, held, value, dragging, say);
    }
};

int lockedEntries (const Step& s)
{
    int n = 0;
    for (const auto& l : s.locks)
        n += ! l.isEmpty();
    return n;
}
} // namespace

TEST_F (TrackWrite, WithoutAHeldStepTheChosenTracksParameterMoves)
{
    // Track I's value is kept to show that a write for track II does not spill over.
    const float trackI = plain (paramIndex (0, kCutoff));
    EXPECT_EQ (write (kCutoff, -1, 2500.0f), Written::parameter);
    EXPECT_NEAR (plain (paramIndex (1, kCutoff)), 2500.0f, 1.0f);
    EXPECT_EQ (plain (paramIndex (0, kCutoff)), trackI);
    EXPECT_EQ (lockedEntries (step (4)), 0);

    // Entries past 50 live in the second block of the value array.
    EXPECT_EQ (write (kFold2, -1, 0.5f), Written::parameter);
    // The index is summed by hand instead of through paramIndex, which pins the layout: the block
    // starts at 234 with five values per track, so track II's second one is 234 + 5 + 1 = 240.
    EXPECT_NEAR (plain (234 + 5 * 1 + 1), 0.5f, 1.0e-4f);
}

TEST_F (TrackWrite, AWriteOutsideADragIsItsOwnHostGesture)
{
    Gestures g;
    p.addListener (&g);
    write (kResonance, -1, 0.3f);
    EXPECT_EQ (g.begins, 1);
    EXPECT_EQ (g.ends, 1);
    write (kResonance, -1, 0.4f, true); // the drag's start and end hold the gesture
    EXPECT_EQ (g.begins, 1);
    EXPECT_EQ (g.ends, 1);
    // The listener is a local while the processor outlives the test body, so it must be detached
    // before it goes out of scope.
    p.removeListener (&g);
}

TEST_F (TrackWrite, WithAHeldStepALockIsWrittenAndTheParameterStays)
{
    const float before = plain (paramIndex (1, kCutoff));
    EXPECT_EQ (write (kCutoff, 4, 900.0f), Written::lock);
    EXPECT_EQ (plain (paramIndex (1, kCutoff)), before);
    EXPECT_EQ (step (4).locks[0].param, kCutoff);
    EXPECT_FLOAT_EQ (step (4).locks[0].value, 900.0f);
    // Labels count from one while held counts from zero: held 4 reads STEP 5.
    EXPECT_EQ (lastUndoLabel(), "LOCK  II  STEP 5  CUTOFF");
    EXPECT_FLOAT_EQ (binding::shownTrackValue (p, kCutoff, 4), 900.0f);
    EXPECT_FLOAT_EQ (binding::shownTrackValue (p, kCutoff, 5), before); // another step has none

    // The same entry again reuses its slot, as its own undo step.
    EXPECT_EQ (write (kCutoff, 4, 1200.0f), Written::lock);
    EXPECT_EQ (lockedEntries (step (4)), 1);
    EXPECT_FLOAT_EQ (step (4).locks[0].value, 1200.0f);
    // Each write made its own undo step, so the first undo goes from 1200 back to 900 and the
    // second removes the lock.
    undo();
    EXPECT_FLOAT_EQ (step (4).locks[0].value, 900.0f);
    undo();
    EXPECT_EQ (lockedEntries (step (4)), 0);
}

TEST_F (TrackWrite, WriteTable)
{
    // Locks made on step 4 (STEP 5) before the write: the first `pre` of these.
    const int eight[] { kNote, kVelocity, kResonance, kDrive, kKey, kEnvAmount, kF2Freq, kF2Res };
    const float cutoffMax = getTrackSpec (kCutoff).max;

    // One write and all its expected effects. Each row starts from a freshly prepared step, so
    // rows do not depend on one another.
    struct Case
    {
        const char* what;
        int pre, entry, held;
        float value;
        Written result;
        int step, locksAfter;
        float lockValue;       // the entry's lock afterwards; NaN for none
        const char* message;   // said or reported; empty for none
        const char* undoLabel; // the new undo step; nullptr for none
    };
    // NaN cannot be confused with a real lock value, but it is not equal to itself either, so it
    // has to be tested with isnan below.
    const float none = std::numeric_limits<float>::quiet_NaN();
    // CUTOFF is not among the eight prepared entries, so with seven present it takes the last slot
    // and with eight it is refused. NOTE is among them, so it still changes when the step is full.
    // A held index of 70 lands on the last step, 63, shown as STEP 64.
    const Case cases[] {
        { "no hold", 0, kCutoff, -1, 2500.0f, Written::parameter, 4, 0, none, "", nullptr },
        { "hold", 0, kCutoff, 4, 700.0f, Written::lock, 4, 1, 700.0f, "", "LOCK  II  STEP 5  CUTOFF" },
        { "MUTE refused", 0, kMute, 4, 1.0f, Written::refusedMute, 4, 0, none,
          "MUTE IS NOT LOCKED  |  IT IS A PERFORMANCE, NOT A SOUND", nullptr },
        { "eighth lock", 7, kCutoff, 4, 700.0f, Written::lock, 4, 8, 700.0f, "", "LOCK  II  STEP 5  CUTOFF" },
        { "ninth lock refused", 8, kCutoff, 4, 700.0f, Written::refusedFull, 4, 8, none,
          "II  STEP 5  |  EIGHT LOCKS ALREADY  |  CLEAR ONE FIRST", nullptr },
        { "one of eight changed", 8, kNote, 4, 40.0f, Written::lock, 4, 8, 40.0f, "", "LOCK  II  STEP 5  NOTE" },
        { "clamped value", 0, kCutoff, 4, 1.0e9f, Written::lock, 4, 1, cutoffMax, "", "LOCK  II  STEP 5  CUTOFF" },
        { "held past the end", 0, kCutoff, 70, 700.0f, Written::lock, 63, 1, 700.0f, "", "LOCK  II  STEP 64  CUTOFF" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Step prepared;
        for (int i = 0; i < c.pre; ++i)
            ASSERT_TRUE (prepared.setLock (eight[i], getTrackSpec (eight[i]).def));
        p.setStep (1, 4, prepared, "PREPARE", true);
        p.setStep (1, 63, Step {}, "PREPARE", true);
        // Clearing after the preparation leaves the write under test as the sole possible source
        // of an undo step.
        p.undoManager.clearUndoHistory();
        said.clear();
        statuses.clear();
        const float parameterBefore = plain (paramIndex (1, c.entry));

        EXPECT_EQ (write (c.entry, c.held, c.value), c.result);

        const auto& s = step (c.step);
        EXPECT_EQ (lockedEntries (s), c.locksAfter);
        float lock = none;
        for (const auto& l : s.locks)
            if (l.param == c.entry)
                lock = l.value;
        if (std::isnan (c.lockValue))
        {
            EXPECT_TRUE (std::isnan (lock));
        }
        else
        {
            EXPECT_FLOAT_EQ (lock, c.lockValue);
        }

        // Only a write without a held step moves the parameter.
        if (c.result != Written::parameter)
        {
            EXPECT_EQ (plain (paramIndex (1, c.entry)), parameterBefore);
        }

        // Both channels are joined without a separator, so a message may arrive through either
        // one, but the same message sent through both would fail the comparison.
        const auto messages = said.joinIntoString ("/") + statuses.joinIntoString ("/");
        EXPECT_EQ (messages, c.message);

        if (c.undoLabel != nullptr)
        {
            EXPECT_EQ (p.undoManager.getUndoDescriptions().size(), 1);
            EXPECT_EQ (lastUndoLabel(), c.undoLabel);
        }
        else if (c.result != Written::parameter)
        {
            // A refused write must leave nothing to undo. Plain parameter writes are left out of
            // this check.
            EXPECT_FALSE (p.undoManager.canUndo());
        }
    }
}

TEST_F (TrackWrite, RefusedWritesKeepTheStepWhenNoStatusCallbackIsInstalled)
{
    // Calling an empty std::function throws, so the refusal has to get by without this callback.
    p.onStatus = nullptr;
    Step full;
    for (int e : { 1, 2, 5, 6, 7, 8, 10, 11 })
        ASSERT_TRUE (full.setLock (e, getTrackSpec (e).def));
    p.setStep (1, 4, full, "PREPARE", true);
    EXPECT_EQ (write (kCutoff, 4, 700.0f), Written::refusedFull);
    // Compares the whole step, so a lock that was replaced or dropped on refusal would also be
    // caught.
    EXPECT_EQ (step (4), full);
}

TEST_F (TrackWrite, ADragOfLocksIsOneUndoStepNamedAfterItsFirstLock)
{
    // The drag start opens an unnamed transaction; every write of the drag joins it.
    p.undoManager.beginNewTransaction();
    for (float v : { 500.0f, 650.0f, 800.0f })
        EXPECT_EQ (write (kCutoff, 4, v, true), Written::lock);
    EXPECT_EQ (p.undoManager.getUndoDescriptions().size(), 1);
    EXPECT_EQ (lastUndoLabel(), "LOCK  II  STEP 5  CUTOFF");
    // The last value of the drag stays in the single slot. Undo then removes the lock altogether
    // instead of stepping back to 650.
    EXPECT_FLOAT_EQ (step (4).locks[0].value, 800.0f);

    undo();
    EXPECT_EQ (lockedEntries (step (4)), 0);
}

TEST_F (TrackWrite, LocksGoIntoThePatternThatPatternSelects)
{
    auto* pattern = p.params[kPattern];
    // The host-facing setter takes a value from 0 to 1, so pattern index 2 is converted first.
    pattern->setValueNotifyingHost (pattern->convertTo0to1 (2.0f));
    ASSERT_EQ (p.patternSlot(), 2);
    EXPECT_EQ (write (kNote, 9, 48.0f), Written::lock);
    EXPECT_EQ (p.bank.patterns[2].tracks[1].steps[9].locks[0].param, kNote);
    EXPECT_EQ (lockedEntries (p.bank.patterns[0].tracks[1].steps[9]), 0);
}
