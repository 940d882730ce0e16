/*
 * Tests what the user is told after MIDI input: learned links, learn hints, and the texts for
 * targets and actions. applyMidi plays the audio side and leaves its results in the map;
 * collectFeedback, given the current time in milliseconds, takes each result once and saves a
 * newly learned link to the map file. Hints depend on the time since learnStartMs and on what has
 * arrived since arming, so the tests set that start by hand after startLearn. The message
 * functions turn plain values into text and need no map.
 */
#include "midimap/MidiFeedback.h"
#include "midimap/TestTargets.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using vesk::MidiMap;
using namespace vesk::pelquen;
using namespace vesk::test;

namespace
{
// home comes first so that it is built before the map and destroyed after it. Saving is left on
// here, because one test checks that the file appears.
struct FeedbackFixture : ::testing::Test
{
    TempHome home;
    TestTargets params;
    std::unique_ptr<MidiMap> map = std::make_unique<MidiMap> (params.pointers(), "VESK PELQUEN");
};

TEST_F (FeedbackFixture, ALearnedCcIsReportedOnceAndTheFileIsWritten)
{
    map->startLearn (tCutoff);
    map->applyMidi (cc (1, 74, 90));
    EXPECT_FALSE (map->defaultFile().exists()) << "the audio side writes no file";

    // This call does what the audio side leaves undone: it reports the link and writes the file.
    const auto f = map->collectFeedback (juce::Time::getMillisecondCounter());
    ASSERT_TRUE (f.learned);
    EXPECT_EQ (f.link.source, MidiMap::Source::cc);
    EXPECT_EQ (f.link.channel, 1);
    EXPECT_EQ (f.link.number, 74);
    EXPECT_EQ (f.link.target, tCutoff);
    EXPECT_EQ (learnedLinkMessage (f.link), "MIDI  |  I CUTOFF  <  CC 74  ch 1");
    EXPECT_TRUE (map->defaultFile().loadFileAsString().contains ("param=\"t1Cutoff\""));

    EXPECT_FALSE (map->collectFeedback (juce::Time::getMillisecondCounter()).learned);
}

TEST_F (FeedbackFixture, ALearnedNoteReadsItsTargetBackFromTheNoteTable)
{
    // Targets from 100000 up are actions, so this is action 3, FILL.
    map->startLearn (100003);
    map->applyMidi (noteOn (10, 60));
    const auto f = map->collectFeedback (0);
    ASSERT_TRUE (f.learned);
    EXPECT_EQ (f.link.source, MidiMap::Source::note);
    // Note 60 is shown as C3, so octaves are counted with middle C as C3.
    EXPECT_EQ (learnedLinkMessage (f.link), "MIDI  |  FILL  <  NOTE C3  ch 10");
}

TEST_F (FeedbackFixture, MailboxesAreTakenOnce)
{
    juce::MidiBuffer b;
    // A program change to program 0 on channel 3. Since 0 is a real program, an empty mailbox has
    // to read -1, as the second call shows.
    addBytes (b, { 0xC2, 0 });
    map->applyMidi (b);
    map->pendingAction = 4;
    auto f = map->collectFeedback (0);
    EXPECT_EQ (f.program, 0);
    EXPECT_EQ (f.action, 4);
    EXPECT_EQ (f.hint, 0);
    f = map->collectFeedback (0);
    EXPECT_EQ (f.program, -1);
    EXPECT_EQ (f.action, -1);
}

// A learn's hints over a run of ticks. Each tick: ms since arming, what arrived before it, the hint expected.
struct Tick
{
    juce::uint32 ms;
    int notes = 0;   // note-ons a continuous target cannot take
    int others = 0;  // blocks of other MIDI (pitch bend)
    // 0 is no hint, 1 the timeout with no MIDI at all, 2 a key played for a target that needs a
    // knob, 3 the timeout when some MIDI did arrive.
    int hint = 0;
};

struct HintCase
{
    const char* name;
    bool armed;
    // The counter value at arming; the tick times are added to it.
    juce::uint32 start;
    std::vector<Tick> ticks;
};

// A learn gives at most one key hint and one timeout hint, and one tick returns at most one of
// them. At 4500 ms with a key just played both are due: the key hint goes out first and the
// timeout follows at 4533, as 3 because the key counts as arrived MIDI. After a timeout hint of 1,
// a later key still brings hint 2, but the timeout is not repeated.
const HintCase hintCases[] = {
    { "a key says so once", true, 1000, { { 100, 1, 0, 2 }, { 200, 2, 0, 0 }, { 300, 0, 0, 0 } } },
    { "nothing arrives: one timeout hint at 4000 ms", true, 1000, { { 3999, 0, 0, 0 }, { 4000, 0, 0, 1 }, { 4033, 0, 0, 0 }, { 9000, 0, 0, 0 } } },
    { "MIDI arrives but nothing learnable", true, 1000, { { 2000, 0, 1, 0 }, { 4010, 0, 0, 3 } } },
    { "a key, then the timeout", true, 1000, { { 100, 1, 0, 2 }, { 4000, 0, 0, 3 } } },
    { "timeout, then a key", true, 1000, { { 4000, 0, 0, 1 }, { 5000, 1, 0, 2 }, { 6000, 1, 0, 0 } } },
    { "one hint per tick: the key first", true, 1000, { { 4500, 1, 0, 2 }, { 4533, 0, 0, 3 } } },
    { "the millisecond counter wraps", true, 0xFFFFF000u, { { 3999, 0, 0, 0 }, { 4000, 0, 0, 1 } } },
    { "no learn, no hint", false, 1000, { { 100, 1, 0, 0 }, { 9000, 0, 0, 0 } } },
};

class LearnHints : public FeedbackFixture, public ::testing::WithParamInterface<HintCase> {};

TEST_P (LearnHints, AppearOnceEachPerLearn)
{
    const auto& c = GetParam();
    // Resonance is a continuous parameter, so the notes below cannot complete the learn and it
    // stays armed through all ticks.
    if (c.armed)
        map->startLearn (tResonance);
    // Fixes the time of arming, so the ticks can jump ahead by seconds without any real waiting.
    map->learnStartMs = c.start;

    for (const auto& t : c.ticks)
    {
        SCOPED_TRACE (t.ms);
        for (int i = 0; i < t.notes; ++i)
            map->applyMidi (noteOn (1, 40 + i));
        for (int i = 0; i < t.others; ++i)
        {
            juce::MidiBuffer b;
            addBytes (b, { 0xE0, 0, 64 });
            map->applyMidi (b);
        }
        EXPECT_EQ (map->collectFeedback (c.start + t.ms).hint, t.hint);
    }
}

INSTANTIATE_TEST_SUITE_P (Feedback, LearnHints, ::testing::ValuesIn (hintCases),
                          [] (const auto& info)
                          {
                              // GoogleTest accepts only letters, digits and underscores in these
                              // names, so punctuation is dropped and spaces become underscores.
                              // Case names must still differ after that.
                              auto s = juce::String (info.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ");
                              return s.replaceCharacter (' ', '_').toStdString();
                          });

TEST_F (FeedbackFixture, ArmingAgainMakesBothHintsAvailableAgain)
{
    map->startLearn (tResonance);
    map->learnStartMs = 0;
    map->applyMidi (noteOn (1, 1));
    EXPECT_EQ (map->collectFeedback (10).hint, 2);
    EXPECT_EQ (map->collectFeedback (4000).hint, 3);

    // The first learn was not finished. Arming again clears the memory of hints given and of MIDI
    // that arrived, so the second learn runs the same course from its own start at 10000.
    map->startLearn (tCutoff);
    map->learnStartMs = 10000;
    map->applyMidi (noteOn (1, 1));
    EXPECT_EQ (map->collectFeedback (10010).hint, 2);
    EXPECT_EQ (map->collectFeedback (14000).hint, 3);
}

TEST (LearnHintTexts, FollowTheHintTheChannelAndTheHost)
{
    struct Case { int hint; int channel; HostKind host; const char* text; };
    // Channel 0 stands for listening on all channels. For hint 1 a chosen channel decides the text
    // whatever the host; only with channel 0 does the advice depend on the host.
    const Case cases[] = {
        { 0, 0, HostKind::standalone, "" },
        { 2, 0, HostKind::live, "MIDI LEARN  |  THAT WAS A KEY  |  MOVE A KNOB OR FADER  |  ESC LETS GO" },
        { 3, 5, HostKind::other, "MIDI LEARN  |  MIDI ARRIVES, NO KNOB YET  |  MOVE A KNOB, FADER OR BUTTON  |  ESC LETS GO" },
        { 1, 5, HostKind::live, "MIDI LEARN  |  NOTHING ON CHANNEL 5  |  MIDI SETTINGS > LISTENS ON > OMNI HEARS ALL" },
        { 1, 16, HostKind::standalone, "MIDI LEARN  |  NOTHING ON CHANNEL 16  |  MIDI SETTINGS > LISTENS ON > OMNI HEARS ALL" },
        { 1, 0, HostKind::standalone, "MIDI LEARN  |  NO MIDI REACHES HALVORINE  |  TURN YOUR CONTROLLER ON IN AUDIO / MIDI SETTINGS" },
        { 1, 0, HostKind::live, "MIDI LEARN  |  NO MIDI REACHES HALVORINE  |  LIVE: ARM THIS TRACK OR SET MONITOR TO IN" },
        { 1, 0, HostKind::other, "MIDI LEARN  |  NO MIDI REACHES HALVORINE  |  CHECK YOUR CONTROLLER SENDS TO THIS TRACK" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (learnHintMessage (c.hint, c.channel, c.host), juce::String (c.text));
    }
}

TEST (MidiTargets, DescribeParametersPadAxesAndActions)
{
    struct Case { int target; const char* text; };
    // Parameters and pad axes end at 257 and the actions run from 100000 to 100012. Numbers
    // between, below or above these give an empty text.
    const Case cases[] = {
        { 0, "I MUTE" }, { 17, "I CUTOFF" }, { 68, "II CUTOFF" }, { 221, "OUT" }, { 254, "WXYZ X" },
        { 255, "WXYZ Y" }, { 256, "WXYZ Z" }, { 257, "WXYZ W" }, { 258, "" }, { 99999, "" }, { -1, "" },
        { 100000, "RANDOM" }, { 100007, "PLAY / STOP" }, { 100009, "PLAY" }, { 100012, "REDO" }, { 100013, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        EXPECT_EQ (describeMidiTarget (c.target), juce::String (c.text));
    }
    // This function takes the bare action index from 0 to 12, without the 100000 added.
    EXPECT_EQ (getMidiActionName (-1), "");
    EXPECT_EQ (getMidiActionName (13), "");
}

TEST (ActionTexts, SayWhatTheActionDid)
{
    struct Case { juce::String got; const char* text; };
    // For undoMessage the first flag picks redo over undo, the second says whether there was
    // anything to step to, and the label is put in capitals with its inner spaces kept. Recording
    // has no transport text, so its message is empty.
    const Case cases[] = {
        { programChangeMessage (0, "Init"), "MIDI  |  PROGRAM 0  |  INIT" },
        { presetMessage ("Deep Cave"), "MIDI  |  DEEP CAVE" },
        { fillMessage (true), "MIDI  |  FILL ON" },
        { fillMessage (false), "MIDI  |  FILL OFF" },
        { tideMessage (true), "MIDI  |  TIDE ON" },
        { tideMessage (false), "MIDI  |  TIDE OFF" },
        { patternMessage (0), "MIDI  |  PATTERN A" },
        { patternMessage (7), "MIDI  |  PATTERN H" },
        { hostTransportMessage (actionPlayStop), "MIDI  |  THE SONG PLAYS IT: PRESS PLAY IN THE DAW" },
        { hostTransportMessage (actionPlay), "MIDI  |  THE SONG PLAYS IT: PRESS PLAY IN THE DAW" },
        { hostTransportMessage (actionStop), "MIDI  |  THE SONG PLAYS IT: PRESS STOP IN THE DAW" },
        { hostTransportMessage (actionRec), "" },
        { undoMessage (false, false, {}), "MIDI  |  NOTHING TO UNDO" },
        { undoMessage (true, false, {}), "MIDI  |  NOTHING TO REDO" },
        { undoMessage (false, true, "Preset  Init"), "MIDI  |  UNDO  |  PRESET  INIT" },
        { undoMessage (true, true, "I step 3  trig"), "MIDI  |  REDO  |  I STEP 3  TRIG" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.got, juce::String (c.text));
}

TEST (ActionSteps, PatternsAndPresetsWrap)
{
    struct Case { int got; int expected; };
    // The pattern value is limited to 0..7 and cut to a whole number before the step: 2.9 reads 2
    // and goes to 3, 12 reads 7 and wraps to 0, -3 reads 0 and wraps back to 7. NaN reads 0.
    // Presets wrap at the given count, so 33 of 34 is followed by 0.
    const Case cases[] = {
        { steppedPattern (7.0f, true), 0 },  { steppedPattern (0.0f, false), 7 }, { steppedPattern (2.9f, true), 3 },
        { steppedPattern (12.0f, true), 0 }, { steppedPattern (-3.0f, false), 7 }, { steppedPattern (NAN, true), 1 },
        { steppedPreset (33, 34, true), 0 }, { steppedPreset (0, 34, false), 33 }, { steppedPreset (5, 34, true), 6 },
        { steppedPreset (5, 34, false), 4 },
    };
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (cases[i].got, cases[i].expected);
    }
}
} // namespace
