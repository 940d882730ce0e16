/*
 * Sends MIDI notes into the engine and checks which voice sounds, at what pitch and until when.
 * The fixture's press and release put an event at the start of one sub-block and render it, so the
 * event has been handled when they return, and the tests then read the held-key stack, voices and
 * lanes straight from the engine. Later tests add a bank and a running clock, where keys share a
 * voice with sequenced trigs, transpose them, or are captured into the recorded ring. Step
 * positions assume 120 BPM at 48 kHz, where a step lasts 6000 samples.
 */
#include "support/EngineRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace vesk::pelquen;
using vesk::test::EngineRig;

namespace
{
constexpr int sub = Engine::subBlock;

juce::MidiMessage on (int note, int velocity = 100) { return juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (velocity)); }
juce::MidiMessage off (int note) { return juce::MidiMessage::noteOff (1, note); }

class Keys : public ::testing::Test
{
protected:
    // Also moves a running clock on by one sub-block, which tests that count samples to a step
    // have to allow for.
    void press (int note, int velocity = 100)
    {
        rig.addMidi (on (note, velocity), 0);
        rig.render (sub);
    }

    void release (int note)
    {
        rig.addMidi (off (note), 0);
        rig.render (sub);
    }

    // Copies the stack from the oldest key to the newest; the last entry is the one that sounds.
    // Slots from heldCount on are not part of it.
    std::vector<int> held() const
    {
        const auto& e = *rig.engine;
        return std::vector<int> (e.heldNotes, e.heldNotes + e.heldCount);
    }

    // The reference belongs to the current rig's engine. Some tests replace the rig, so call this
    // anew and do not keep the result.
    const Voice& voice (int t = 0) const { return rig.engine->voices[t]; }

    EngineRig rig;
};
} // namespace

//==============================================================================
TEST_F (Keys, ReleaseGlidesBackToTheLastHeldKeyWithoutRestarting)
{
    press (48);
    rig.render (4800);
    press (52);
    ASSERT_EQ (rig.hits.size(), 2u);
    EXPECT_FALSE (rig.hits[1].slid); // a press never slides, even over a held key
    EXPECT_EQ (voice().targetNote, 52.0f);
    rig.render (4800);

    release (52);
    // The return to the older key is logged as a hit of its own, marked as slid.
    ASSERT_EQ (rig.hits.size(), 3u);
    EXPECT_TRUE (rig.hits[2].slid);
    EXPECT_EQ (voice().targetNote, 48.0f);
    EXPECT_GE (voice().glide, 0.07f); // GLIDE is 0, the return still glides
    EXPECT_TRUE (voice().gate);
    EXPECT_GT (voice().pitch, 51.0f); // one sub-block in: barely moved

    // The glide's time constant is a third of its time: after 0.07 s, about 95 % of the way.
    rig.render (static_cast<long long> (0.07 * 48000) - sub);
    // The release already rendered one sub-block, hence the subtraction above. Of the 4 semitones,
    // 4 * exp (-3), about 0.2, are left, so the pitch is near 48.2.
    EXPECT_NEAR (voice().pitch, 48.0f + 4.0f * std::exp (-3.0f), 0.1f);
    rig.render (9600);
    EXPECT_NEAR (voice().pitch, 48.0f, 0.01f);

    release (48);
    EXPECT_FALSE (voice().gate);
    EXPECT_EQ (voice().ampStage, 4); // its release still sounds
    EXPECT_EQ (rig.engine->heldCount, 0);
}

TEST_F (Keys, HeldStackKeepsPressOrderWithoutDuplicates)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<bool, int>> events; // press?, note
        std::vector<int> stack;
        float sounding;
        bool gate;
    };
    // Stacks are listed oldest first. In the last case the stack ends up empty but the sounding
    // note stays 43, because the voice fades out at the pitch it last had.
    const std::vector<Case> cases {
        { "pressTwiceKeepsOne", { { true, 40 }, { true, 40 } }, { 40 }, 40.0f, true },
        { "repressMovesToTop", { { true, 40 }, { true, 43 }, { true, 40 } }, { 43, 40 }, 40.0f, true },
        { "releaseOfAnOlderKeyKeepsTheTop", { { true, 40 }, { true, 43 }, { true, 47 }, { false, 43 } }, { 40, 47 }, 47.0f, true },
        { "thenTheTopReturnsToTheOldest", { { true, 40 }, { true, 43 }, { true, 47 }, { false, 43 }, { false, 47 } }, { 40 }, 40.0f, true },
        { "releaseOfAKeyNotHeldChangesNothing", { { true, 40 }, { false, 41 } }, { 40 }, 40.0f, true },
        { "lastReleaseEndsTheGate", { { true, 40 }, { true, 43 }, { false, 40 }, { false, 43 } }, {}, 43.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Keys still held from the case before would otherwise sit at the bottom of this one's
        // stack.
        rig = EngineRig {};
        for (const auto& [isPress, note] : c.events)
            isPress ? press (note) : release (note);
        EXPECT_EQ (held(), c.stack);
        EXPECT_EQ (voice().targetNote, c.sounding);
        EXPECT_EQ (voice().gate, c.gate);
    }
}

TEST_F (Keys, SeventeenthKeySoundsButIsNotRemembered)
{
    // Keys 30 to 45 fill the 16 places. Key 46 takes the voice but is not stored, and pushes no
    // other key out. All the events fall in one sub-block, in rising order of time.
    for (int k = 0; k < 17; ++k)
        rig.addMidi (on (30 + k), k / 2);
    rig.render (sub);
    EXPECT_EQ (rig.engine->heldCount, 16);
    EXPECT_EQ (voice().targetNote, 46.0f);
    EXPECT_EQ (rig.engine->heldNotes[15], 45);
}

TEST_F (Keys, VelocityIsTheByteOver127AndPlayedNotesCarryNoLocks)
{
    // Planted so that the empty lock mask below proves that a press clears what an earlier note
    // left on the voice.
    rig.engine->voices[0].setLock (kCutoff, 200.0f);
    press (40, 127);
    EXPECT_EQ (voice().velocity, 1.0f);
    EXPECT_EQ (voice().lockMask, 0u);
    EXPECT_EQ (voice().accent, 0.0f);
    press (41, 64);
    EXPECT_NEAR (voice().velocity, 0.5039f, 1e-4f);
}

// The selection changes while the key is down. If the release went to the newly selected track,
// the voice on track 2 would hang.
TEST_F (Keys, ReleasesActOnTheTrackThatWasPressed)
{
    rig.engine->selectedTrack.store (2);
    press (40);
    rig.engine->selectedTrack.store (1);
    ASSERT_TRUE (voice (2).gate);
    release (40);
    EXPECT_FALSE (voice (2).gate);
    EXPECT_FALSE (voice (1).gate);
    EXPECT_EQ (rig.hitsOf (1).size(), 0u);
}

// An event takes effect at the start of the sub-block that holds it.
TEST_F (Keys, NoteStartsAtTheSubBlockOfItsEvent)
{
    rig.values[paramIndex (0, kAAttack)] = 0.0f;
    rig.addMidi (on (45, 127), 40);
    // Rendered as one block of 256, so an onset near sample 32 can only come from the division
    // into sub-blocks, not from the block's own start.
    rig.render (256, 256);
    int onset = -1;
    for (size_t i = 0; i < rig.output.size() && onset < 0; ++i)
        if (std::abs (rig.output[i]) > 1e-5f)
            onset = static_cast<int> (i);
    EXPECT_GE (onset, 32);
    EXPECT_LT (onset, 48 + sub); // the decimators add a few samples of delay
}

TEST (KeysBeyondTheBlock, EventsPastTheRenderedLengthAreNotHandled)
{
    EngineRig rig (48000.0, 64);
    // Sample 100 is inside the buffer of 128 but beyond the 64 samples that the engine was
    // prepared for, so the note must not start or be held.
    rig.addMidi (on (40), 100);
    rig.renderBlock (128);
    EXPECT_FALSE (rig.engine->voices[0].gate);
    EXPECT_EQ (rig.engine->heldCount, 0);
}

//==============================================================================
// With KEYS on TRANSPOSE and the clock running, a key shifts the sequenced notes.
TEST_F (Keys, TransposeShiftsSequencedNotesWhileRunning)
{
    Bank bank;
    bank.patterns[0].tracks[0].steps[4].trig = true; // NOTE 36 by default
    rig.setBank (bank);
    rig.values[kKeysMode] = 1.0f;
    rig.play (120.0);
    rig.render (sub);

    // The shift is the key minus 60, limited to 36 either way: 67 gives 7, while 100 would give 40
    // and is cut to 36. The row with 67 has to stay last, as its shift is the one that the
    // sequenced note below is checked with.
    const std::vector<std::pair<int, int>> table { { 20, -36 }, { 100, 36 }, { 60, 0 }, { 24, -36 }, { 96, 36 }, { 67, 7 } };
    for (const auto& [key, shift] : table)
    {
        SCOPED_TRACE ("key " + std::to_string (key));
        press (key);
        EXPECT_EQ (rig.engine->transpose, shift);
        EXPECT_FALSE (voice().gate); // nothing sounds
    }
    EXPECT_EQ (rig.engine->heldCount, 0);

    // Step 4 lies at sample 24000, and the sub-blocks rendered above put the clock slightly ahead,
    // so this passes it once. Its note 36 plus 7 gives 43.
    rig.render (4 * 6000);
    const auto hits = rig.hitsOf (0);
    ASSERT_EQ (hits.size(), 1u);
    EXPECT_EQ (hits[0].note, 43.0f);

    rig.stop();
    // The shift is dropped when a block is processed with the clock stopped, so stopping alone is
    // not enough to see it.
    rig.render (sub);
    EXPECT_EQ (rig.engine->transpose, 0);
}

TEST_F (Keys, TransposeModeWithTheClockStoppedPlays)
{
    rig.values[kKeysMode] = 1.0f;
    press (67);
    EXPECT_EQ (rig.engine->transpose, 0);
    EXPECT_TRUE (voice().gate);
    EXPECT_EQ (voice().targetNote, 67.0f);
}

TEST_F (Keys, SequencedTrigTakesTheVoiceBackFromTheKeys)
{
    Bank bank;
    bank.patterns[0].tracks[0].steps[1].trig = true;
    // With an endless note nothing but the key's release could close the gate, which is what the
    // test looks for.
    bank.patterns[0].tracks[0].steps[1].setLock (kLength, 12.0f); // INF
    rig.setBank (bank);
    rig.play (120.0);
    press (50);
    // The flag says who owns the voice. The press clears it and the trig at sample 6000 sets it
    // again, and from then on the key's release no longer applies.
    EXPECT_FALSE (rig.engine->lanes[0].sequenced);
    rig.render (6000);
    ASSERT_TRUE (rig.engine->lanes[0].sequenced);
    release (50);
    EXPECT_TRUE (voice().gate); // the sequencer's note is left alone
    EXPECT_EQ (voice().targetNote, 36.0f);
}

// Controllers 120 and 123 end every note, the sequencer's too.
TEST_F (Keys, AllNotesOffEndsKeysAndSequencedNotes)
{
    for (const int controller : { 120, 123 })
    {
        SCOPED_TRACE ("controller " + std::to_string (controller));
        rig = EngineRig {};
        Bank bank;
        bank.patterns[0].tracks[1].steps[0].trig = true;
        // Keeps the sequenced note on track 1 sounding while the keys are pressed on track 0, so
        // both kinds are active when the controller arrives.
        bank.patterns[0].tracks[1].steps[0].setLock (kLength, 8.0f);
        rig.setBank (bank);
        rig.play (120.0);
        press (40);
        press (44);
        ASSERT_TRUE (voice (1).gate);
        // Sent on channel 9 although the keys came in on channel 1: the message ends all notes
        // whatever its channel.
        rig.addMidi (juce::MidiMessage::controllerEvent (9, controller, 0), 3);
        rig.render (sub);
        EXPECT_EQ (rig.engine->heldCount, 0);
        for (int t = 0; t < 4; ++t)
        {
            EXPECT_FALSE (voice (t).gate);
            // -1 means that no note-off is scheduled; one left behind could cut a later note
            // short.
            EXPECT_EQ (rig.engine->lanes[t].noteOffAt, -1.0);
        }
    }
}

//==============================================================================
// Live capture: a note goes to the nearest step of the plain grid.
struct CaptureCase
{
    const char* name;
    long long at;      // sample of the key, a sub-block start
    int step;
    // -1 when the key came on or after its step. When it came before, this is the step that the
    // sequencer has to leave out.
    long long skip;    // the skip mark left on the lane
};

class Capture : public ::testing::TestWithParam<CaptureCase> {};

// Sample 27600 is 4.6 steps in, so the note goes to step 5, which has not played yet and is marked
// to be skipped. Sample 24592 is about 4.1 steps in and goes to step 4, with nothing to skip.
TEST_P (Capture, RecordsTheNearestStepAndSkipsItWhenEarly)
{
    const auto& c = GetParam();
    EngineRig rig;
    Bank bank;
    bank.patterns[2].tracks[1].speed = 4;
    bank.patterns[2].tracks[1].steps[5].trig = true;
    rig.setBank (bank);
    // Chosen before the clock starts, since a change made while running would wait for the next
    // bar.
    rig.values[kPattern] = 2.0f;
    rig.engine->selectedTrack.store (1);
    rig.engine->recording.store (true);
    rig.play (120.0);
    rig.render (c.at);
    rig.addMidi (on (50, 127), 0);
    rig.render (sub);

    EXPECT_EQ (rig.engine->lanes[1].skipStep, c.skip);
    Recorded r;
    ASSERT_TRUE (rig.engine->recorded.pop (r));
    EXPECT_EQ (r.pattern, 2);
    EXPECT_EQ (r.track, 1);
    EXPECT_EQ (r.step, c.step);
    EXPECT_EQ (r.note, 50);
    EXPECT_EQ (r.velocity, 1.0f);
    EXPECT_FALSE (rig.engine->recorded.pop (r));

    // The step the key stood in for does not play on top of it.
    rig.render (6 * 6000);
    const auto hits = rig.hitsOf (1);
    // The key itself counts as one hit. The trig on step 5 adds a second unless the key was
    // captured onto that step.
    ASSERT_EQ (hits.size(), c.skip == 5 ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P (Grid, Capture,
                          ::testing::Values (CaptureCase { "justAfterStep4", 4 * 6000 + 592, 4, -1 },
                                             CaptureCase { "beforeStep5", 4 * 6000 + 3600, 5, 5 },
                                             CaptureCase { "onStep0", 0, 0, -1 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (CaptureOff, NothingIsCapturedWhenNotRecordingOrStopped)
{
    for (const bool recordingOn : { false, true })
    {
        SCOPED_TRACE (recordingOn ? "stopped" : "not armed");
        EngineRig rig;
        rig.engine->recording.store (recordingOn);
        // Each pass leaves out just one condition: first the clock runs without recording armed,
        // then recording is armed with the clock stopped.
        if (! recordingOn)
            rig.play (120.0);
        rig.addMidi (on (50), 0);
        rig.render (sub);
        EXPECT_TRUE (rig.engine->voices[0].gate); // it still sounds
        EXPECT_EQ (rig.engine->recorded.size(), 0);
    }
}
