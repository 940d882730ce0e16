/*
 * Sends raw MIDI bytes through a real processor's audio callback and checks what comes of them. A
 * linked controller moves its parameter inside processBlock, while actions, program changes and
 * learn results are checked after a call to runMidi. Status messages are collected through
 * onStatus, so a test can compare exact wording or demand silence. The processor exists once build
 * has run, and a later build replaces it, which gives table rows a fresh one. The controller map's
 * default file outlives the processor, and the last tests use that to check what start-up reads,
 * writes and leaves alone.
 */
#include "midimap/ControllerJobs.h"
#include "midimap/MidiFeedback.h"
#include "model/PelquenPresets.h"
#include "support/Allocations.h"
#include "ProcessorFixture.h"

#include <cmath>
#include <vector>

using namespace vesk::pelquen;
using vesk::MidiMap;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

struct MidiInput : vesk::test::ProcessorFixture
{
    std::unique_ptr<VeskPelquenProcessor> p;
    // Collects status messages and is not emptied by build, so a test that rebuilds in a loop has
    // to clear it before it compares.
    juce::StringArray said;
    juce::AudioBuffer<float> out { 2, block };

    // The new processor is constructed before the assignment destroys the old one, so both exist
    // for a moment. A test that edits a file between two builds resets p first. Messages sent
    // during construction are not collected, because onStatus is set afterwards.
    void build (bool standalone)
    {
        p = make (standalone);
        p->onStatus = [this] (const juce::String& s) { said.add (s); };
        p->prepareToPlay (rate, block);
    }

    // Runs one block with the messages at samples 0, 1, 2 and so on, which keeps their order. An
    // empty list still runs a block, and some tests need just that.
    void send (std::initializer_list<std::vector<juce::uint8>> messages)
    {
        juce::MidiBuffer midi;
        int at = 0;
        for (const auto& m : messages)
            midi.addEvent (m.data(), (int) m.size(), at++);
        p->processBlock (out, midi);
    }

    // Channels count from 1 here and from 0 in the status byte: channel 2 gives 0xB0 + 2 - 1 =
    // 0xB1.
    void cc (int number, int value, int channel = 1)
    {
        send ({ { (juce::uint8) (0xB0 + channel - 1), (juce::uint8) number, (juce::uint8) value } });
    }

    // Fires an action the way a controller button does: a linked CC pressed.
    void fire (int action)
    {
        // Adding actionBase keeps actions apart from parameter indexes, which are link targets
        // too.
        p->midiMap->linkUser (MidiMap::Source::cc, 1, 20, MidiMap::actionBase + action);
        // The 0 makes the following 127 a press from the released position, even when an earlier
        // fire left the control at 127.
        cc (20, 0);
        cc (20, 127);
        // Cleared between the audio block and runMidi, so the list ends up holding just what
        // carrying out the action reports.
        said.clear();
        p->runMidi();
    }
};

TEST_F (MidiInput, TransportActionsStartAndStopStandaloneAndOnlyExplainInAHost)
{
    // A null text in says means the action must stay silent.
    struct Case { bool standalone; int action; bool playingBefore; bool playingAfter; const char* says; };
    // Play on a running standalone keeps it running, whereas play/stop toggles. In a host each
    // action leaves the playing flag as it was and names the button to press in the DAW instead.
    const Case cases[] = {
        { true,  actionPlayStop, false, true,  nullptr },
        { true,  actionPlayStop, true,  false, nullptr },
        { true,  actionPlay,     false, true,  nullptr },
        { true,  actionPlay,     true,  true,  nullptr },
        { true,  actionStop,     true,  false, nullptr },
        { false, actionPlayStop, false, false, "MIDI  |  THE SONG PLAYS IT: PRESS PLAY IN THE DAW" },
        { false, actionPlayStop, true,  true,  "MIDI  |  THE SONG PLAYS IT: PRESS PLAY IN THE DAW" },
        { false, actionPlay,     false, false, "MIDI  |  THE SONG PLAYS IT: PRESS PLAY IN THE DAW" },
        { false, actionStop,     true,  true,  "MIDI  |  THE SONG PLAYS IT: PRESS STOP IN THE DAW" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.standalone ? "standalone " : "host ") + getMidiActionName (c.action)
                      + (c.playingBefore ? " while playing" : " while stopped"));
        build (c.standalone);
        p->playing.store (c.playingBefore);
        // Transport actions work on the playing flag alone. The Play parameter must keep its
        // value, whatever the action did.
        const float playKnob = plain (*p, kPlay);
        fire (c.action);
        EXPECT_EQ (p->playing.load(), c.playingAfter);
        EXPECT_EQ (plain (*p, kPlay), playKnob);
        if (c.says == nullptr)
        {
            EXPECT_TRUE (said.isEmpty()) << said.joinIntoString ("/");
        }
        else
        {
            EXPECT_EQ (said.joinIntoString ("/"), c.says);
        }
    }
}

TEST_F (MidiInput, FillFlipsBothEnginesAndSaysSo)
{
    build (true);
    // The first press turns fill on and the second turns it off. Both engines have to follow each
    // time, or the fill would differ between them.
    for (const bool on : { true, false })
    {
        fire (actionFill);
        EXPECT_EQ (p->fillOn, on);
        EXPECT_EQ (p->engine.fill.load(), on);
        EXPECT_EQ (p->crossingEngine.fill.load(), on);
        EXPECT_EQ (said.joinIntoString ("/"), fillMessage (on));
    }
}

TEST_F (MidiInput, RandomRaisesTheEditorsRequestSilentlyAndRecArmsRecording)
{
    build (true);
    fire (actionRandom);
    // The action only raises a flag here and reports nothing itself.
    EXPECT_TRUE (p->midiRandomRequest);
    EXPECT_TRUE (said.isEmpty());

    // Compared with the starting state rather than a fixed one: one press must change it and a
    // second must restore it.
    const bool before = p->recording;
    fire (actionRec);
    EXPECT_NE (p->recording, before);
    fire (actionRec);
    EXPECT_EQ (p->recording, before);
}

TEST_F (MidiInput, PatternTideAndPresetStepsWrap)
{
    build (true);
    // Slots run from 0 to 7, shown as A to H. A step forward from 7 wraps to 0, and a step back
    // from 0 wraps to 7.
    setPlain (*p, kPattern, 7.0f);
    fire (actionNextPattern);
    EXPECT_EQ ((int) plain (*p, kPattern), 0);
    EXPECT_EQ (said.joinIntoString ("/"), "MIDI  |  PATTERN A");
    fire (actionPreviousPattern);
    EXPECT_EQ ((int) plain (*p, kPattern), 7);
    EXPECT_EQ (said.joinIntoString ("/"), "MIDI  |  PATTERN H");

    // Two presses must cancel out, so the check holds for whichever value the tide starts at.
    const float tide = plain (*p, kVivuriTide);
    fire (actionTide);
    fire (actionTide);
    EXPECT_EQ (plain (*p, kVivuriTide), tide);

    // Stepping back on a fresh processor wraps to the last preset, and stepping forward from there
    // returns to 0.
    const int last = (int) getFactoryPresets().size() - 1;
    fire (actionPreviousPreset);
    EXPECT_EQ (p->factoryIndex, last);
    EXPECT_EQ (said.joinIntoString ("/"), presetMessage (getFactoryPresets()[(size_t) last].name));
    fire (actionNextPreset);
    EXPECT_EQ (p->factoryIndex, 0);
}

TEST_F (MidiInput, UndoNamesTheStepsLabelWithoutItsStamp)
{
    build (true);
    // Firing an action also links a controller, so this message shows that linking leaves no undo
    // step behind.
    fire (actionUndo);
    EXPECT_EQ (said.joinIntoString ("/"), "MIDI  |  NOTHING TO UNDO");

    p->loadFactoryPreset (3);
    fire (actionUndo);
    EXPECT_EQ (said.joinIntoString ("/"), "MIDI  |  UNDO  |  PRESET  " + getFactoryPresets()[3].name.toUpperCase());
    fire (actionRedo);
    // Only the beginning is compared. If nothing was said, said[0] is an empty string and the
    // check fails without reading out of bounds.
    EXPECT_TRUE (said[0].startsWith ("MIDI  |  REDO  |  PRESET  ")) << said[0];
}

TEST_F (MidiInput, ProgramChangeLoadsAFactoryPresetBelowTheirCount)
{
    const int count = (int) getFactoryPresets().size();
    // Pins the count because the table is built around it: program 33 is the last one that loads
    // and 34 the first that is ignored.
    ASSERT_EQ (count, 34);
    struct Case { int program; bool loads; };
    for (const auto c : { Case { 0, true }, Case { 7, true }, Case { 33, true }, Case { 34, false }, Case { 40, false }, Case { 127, false } })
    {
        SCOPED_TRACE (c.program);
        build (true);
        // Starting from preset 2 makes both outcomes visible: loading program 0 is a real change,
        // and an ignored program leaves the index at 2.
        p->loadFactoryPreset (2);
        said.clear();
        send ({ { 0xC0, (juce::uint8) c.program } });
        p->runMidi();
        if (c.loads)
        {
            EXPECT_EQ (p->factoryIndex, c.program);
            EXPECT_EQ (said.joinIntoString ("/"), programChangeMessage (c.program, getFactoryPresets()[(size_t) c.program].name));
        }
        else
        {
            EXPECT_EQ (p->factoryIndex, 2);
            EXPECT_TRUE (said.isEmpty());
        }
    }
}

TEST_F (MidiInput, ALearnedControlIsReportedAndWrittenToTheMapFile)
{
    build (true);
    const auto file = p->midiMap->defaultFile();
    // Removed first, so that finding the file afterwards proves this learn wrote it.
    file.deleteFile();
    p->midiMap->startLearn (17);
    cc (74, 40);
    p->runMidi();
    EXPECT_EQ (said.joinIntoString ("/"), "MIDI  |  I CUTOFF  <  CC 74  ch 1");
    EXPECT_TRUE (file.existsAsFile());
    // A target of -1 means no learn is waiting. The finished one has let go, so the next
    // controller is not captured as well.
    EXPECT_EQ (p->midiMap->learnTarget.load(), -1);
}

TEST_F (MidiInput, AWaitingLearnHintsByChannelAndWrapper)
{
    // All three are on channel 1. The bend is centred: low byte 0 and high byte 64 make 64 * 128 =
    // 8192.
    const std::vector<juce::uint8> cc1 { 0xB0, 74, 10 }, bend { 0xE0, 0, 64 }, key { 0x90, 60, 100 };
    struct Case
    {
        const char* name;
        bool standalone;
        // 0 listens to all channels, and 1 to 16 to that one alone.
        int channel;
        std::vector<std::vector<juce::uint8>> messages;
        bool timedOut;
        const char* says;
    };
    // The reason is chosen by what arrived: messages on another channel, nothing at all (worded by
    // wrapper), or messages that cannot serve a knob. A key is answered at once, while the other
    // hints wait for the time-out.
    const Case cases[] = {
        { "one channel, other channel sends", true, 5, { cc1 }, true,
          "MIDI LEARN  |  NOTHING ON CHANNEL 5  |  MIDI SETTINGS > LISTENS ON > OMNI HEARS ALL" },
        { "omni standalone, silence", true, 0, {}, true,
          "MIDI LEARN  |  NO MIDI REACHES HALVORINE  |  TURN YOUR CONTROLLER ON IN AUDIO / MIDI SETTINGS" },
        { "omni host, silence", false, 0, {}, true,
          "MIDI LEARN  |  NO MIDI REACHES HALVORINE  |  CHECK YOUR CONTROLLER SENDS TO THIS TRACK" },
        { "pitch bend only", true, 0, { bend }, true,
          "MIDI LEARN  |  MIDI ARRIVES, NO KNOB YET  |  MOVE A KNOB, FADER OR BUTTON  |  ESC LETS GO" },
        { "a key on a knob", true, 0, { key }, false,
          "MIDI LEARN  |  THAT WAS A KEY  |  MOVE A KNOB OR FADER  |  ESC LETS GO" },
        { "nothing yet", true, 0, {}, false, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        build (c.standalone);
        p->midiChannel.store (c.channel);
        p->midiMap->startLearn (17);
        juce::MidiBuffer midi;
        for (const auto& m : c.messages)
            midi.addEvent (m.data(), (int) m.size(), 0);
        p->processBlock (out, midi);
        // Moves the start of the learn 4.1 seconds into the past, so the time-out is reached
        // without the test having to sleep.
        if (c.timedOut)
            p->midiMap->learnStartMs = juce::Time::getMillisecondCounter() - 4100;
        p->runMidi();
        EXPECT_EQ (said.joinIntoString ("/"), c.says);

        // Each hint once per learn.
        said.clear();
        // The first processBlock emptied the buffer, so this block brings no new messages and
        // runMidi looks at the same waiting learn again.
        p->processBlock (out, midi);
        p->runMidi();
        if (*c.says != 0)
        {
            EXPECT_FALSE (said.contains (c.says)) << said.joinIntoString ("/");
        }
        // A hint does not end the learn: the target is still waiting for a usable control.
        EXPECT_EQ (p->midiMap->learnTarget.load(), 17);
    }
}

TEST_F (MidiInput, AMappedControllerMovesItsParameterThroughTheAudioCallback)
{
    build (true);
    p->midiMap->linkUser (MidiMap::Source::cc, 2, 74, 17);
    struct Case { int channel; int value; float expected; };
    // The order of the rows matters. The last one sends on channel 3, which is not linked, so the
    // parameter must still hold the 64 / 127 of the row before it.
    const Case cases[] = { { 2, 127, 1.0f }, { 2, 0, 0.0f }, { 2, 64, 64.0f / 127.0f }, { 3, 127, 64.0f / 127.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channel) + " " + juce::String (c.value));
        cc (74, c.value, c.channel);
        EXPECT_NEAR (p->params[17]->getValue(), c.expected, 1.0e-6f);
    }
    // The engines hear the move from the next block on.
    send ({});
    // lastBlockValues holds plain units, so the normalised 64 / 127 is converted through the
    // parameter's own range before comparing.
    EXPECT_NEAR (p->lastBlockValues[17].load(), p->params[17]->convertFrom0to1 (64.0f / 127.0f), 1.0e-3f);
}

TEST_F (MidiInput, MalformedMidiNeitherCrashesNorAllocates)
{
    std::vector<juce::uint8> sysex { 0xF0, 0x7E, 0x7F, 0x06, 0x01 }; // no end byte
    std::vector<juce::uint8> longSysex (600, 0x11);
    longSysex.front() = 0xF0;
    longSysex.back() = 0xF7;
    // copies repeats the whole message list within one block, and channel sets the listening
    // filter, with 0 for omni.
    struct Case { const char* name; std::vector<std::vector<juce::uint8>> messages; int copies; int channel; };
    // The bad data bytes are aimed at linked controls: 0xCA is 74 and 0xBC is 60 with the top bit
    // set. Code that masked or indexed with them carelessly would hit a link or run past a table
    // of 128.
    const Case cases[] = {
        { "data bytes with the top bit", { { 0xB0, 0xCA, 0xFF }, { 0x90, 0xBC, 0x80 }, { 0xC0, 0x99 }, { 0xB0, 0x4A, 0x80 } }, 1, 0 },
        { "truncated", { { 0xB0 }, { 0xB0, 74 }, { 0x90 }, { 0x90, 60 }, { 0xC0 }, { 0xE0, 0x10 } }, 1, 0 },
        { "sysex", { sysex, longSysex, { 0xF7 } }, 1, 0 },
        { "stray system bytes", { { 0xF1 }, { 0xF2, 0x01 }, { 0xF4 }, { 0xFD }, { 0xFF } }, 1, 1 },
        { "clock flood", { { 0xF8 } }, 4000, 0 },
        { "clock flood filtered", { { 0xF8 }, { 0xB3, 74, 10 } }, 400, 1 },
        { "clock flood past the filter's reserve", { { 0xF8 } }, 4000, 1 },
        { "nrpn without data", { { 0xB0, 99, 0x7F }, { 0xB0, 98, 0x7F }, { 0xB0, 6, 0x7F }, { 0xB0, 38, 0x7F } }, 1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        build (true);
        p->midiChannel.store (c.channel);
        // Links for CC 74, note 60 and CC 6 take the messages beyond parsing into the mapping
        // code. CC 6 is also the data entry message in the NRPN row.
        p->midiMap->linkUser (MidiMap::Source::cc, 1, 74, 17);
        p->midiMap->linkUser (MidiMap::Source::note, 1, 60, 0);
        p->midiMap->linkUser (MidiMap::Source::cc, 1, 6, 18);
        send ({}); // the first block resets the pickup state

        juce::MidiBuffer midi;
        midi.ensureSize (65536);
        // The offset is wrapped to stay inside the block: copy 37 gives 259 % 256 = 3. The buffer
        // keeps its events sorted by time, so later copies are interleaved with earlier ones.
        for (int copy = 0; copy < c.copies; ++copy)
            for (const auto& m : c.messages)
                midi.addEvent (m.data(), (int) m.size(), (copy * 7) % block);
        {
            // The counter lives in its own scope round the callback alone, since building the
            // buffer, the checks and runMidi may allocate.
            vesk::test::AllocationCounter allocations;
            p->processBlock (out, midi);
            EXPECT_EQ (allocations.count(), 0u);
        }
        // The callback has to consume its input, so none of these bytes are passed on as MIDI
        // output.
        EXPECT_TRUE (midi.isEmpty());
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));
        p->runMidi();
    }
}

TEST_F (MidiInput, StartUpReadsTheMapFileWithoutRewritingIt)
{
    build (true);
    p->midiMap->linkUser (MidiMap::Source::cc, 1, 74, 17);
    p->midiMap->saveDefault();
    const auto file = p->midiMap->defaultFile();
    // The old processor is gone before the file is edited, so nothing it does on destruction can
    // overwrite the edit.
    p.reset();

    // Spacing the writer would not produce, and an old date: a rewrite would show.
    const auto text = file.loadFileAsString().replace ("><", ">\n\n  <") + "\n<!-- kept -->\n";
    ASSERT_TRUE (file.replaceWithText (text));
    // Read back instead of reusing text, because writing may convert the line ends.
    const auto written = file.loadFileAsString();
    // Months count from 0 in juce::Time, so this is 1 January 2001.
    const juce::Time old (2001, 0, 1, 0, 0);
    ASSERT_TRUE (file.setLastModificationTime (old));

    build (true);
    EXPECT_EQ (file.loadFileAsString(), written);
    // Compared in whole seconds, since a file system may not store finer times.
    EXPECT_EQ (file.getLastModificationTime().toMilliseconds() / 1000, old.toMilliseconds() / 1000);
    // Shows that the file was really read: the link saved by the first processor works in the
    // second.
    cc (74, 127);
    EXPECT_NEAR (p->params[17]->getValue(), 1.0f, 1.0e-6f);
}

TEST_F (MidiInput, AMissingOrBrokenMapFileGivesAnEmptyMapSilently)
{
    build (true);
    const auto file = p->midiMap->defaultFile();
    p.reset();
    for (const char* content : { (const char*) nullptr, "not xml at all <", "<OTHER/>" })
    {
        SCOPED_TRACE (content == nullptr ? "missing" : content);
        file.deleteFile();
        if (content != nullptr)
        {
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText (content));
        }
        build (true);
        EXPECT_TRUE (p->midiMap->getLinks().empty());
        // A missing file is not created by start-up, and a broken one is neither deleted nor, as
        // checked below, replaced.
        EXPECT_EQ (file.existsAsFile(), content != nullptr);
        if (content != nullptr)
        {
            EXPECT_EQ (file.loadFileAsString(), content);
        }
    }
}

TEST_F (MidiInput, TheProductDescriptionIsWrittenOnceAndLeftAloneAfter)
{
    build (true);
    const auto file = productDescriptionFile (*p->midiMap);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.loadFileAsString(), productDescriptionText (*p->midiMap));
    EXPECT_EQ (p->midiMap->jobs.size(), 52u);
    EXPECT_EQ (p->midiMap->targets.size(), (size_t) MidiMap::numTargets);
    // The pad's axes are targets in the same list as the parameters, with padX at 254 and padW at
    // 257.
    EXPECT_EQ (p->midiMap->targets[254]->paramID, "padX");
    EXPECT_EQ (p->midiMap->targets[257]->paramID, "padW");

    // With matching content the second processor must leave even the date alone. Once the content
    // differs, as with the {} below, the next one writes the full text again.
    const juce::Time old (2001, 0, 1, 0, 0);
    ASSERT_TRUE (file.setLastModificationTime (old));
    build (true);
    EXPECT_EQ (file.getLastModificationTime().toMilliseconds() / 1000, old.toMilliseconds() / 1000);

    ASSERT_TRUE (file.replaceWithText ("{}"));
    build (true);
    EXPECT_EQ (file.loadFileAsString(), productDescriptionText (*p->midiMap));
}

TEST_F (MidiInput, AfterAWholeNewSetOfValuesAPickupLinkWaitsForItsParameterAgain)
{
    build (true);
    auto& map = *p->midiMap;
    const int slot = MidiMap::slotOf (1, 74);
    // The flags are written straight into the slot to get a pickup link. Links made with linkUser
    // in the tests above move their parameter at once.
    map.userLayer.ccFlags[(size_t) slot].store (MidiMap::makeFlags (MidiMap::absolute, 0.0f, 1.0f, false, true));
    // A slot stores its target plus one, so parameter 17 is kept as 18.
    map.userLayer.ccTarget[(size_t) slot].store (17 + 1);
    // The first block resets the pickup state, so it is run before the controller starts to move.
    send ({});

    auto& cutoff = *p->params[17];
    // Set to 0.5 so that CC value 64, which is 64 / 127 = 0.504, is close enough to catch it.
    cutoff.setValueNotifyingHost (0.5f);
    cc (74, 64);  // meets the knob: caught
    cc (74, 127);
    ASSERT_NEAR (cutoff.getValue(), 1.0f, 1.0e-6f);

    VeskPelquenProcessor::Values next {};
    for (size_t i = 0; i < next.size(); ++i)
        next[i] = p->rawValues[i]->load();
    next[17] = cutoff.convertFrom0to1 (0.2f);
    // A whole new set of values releases the link. Otherwise the next controller message would
    // pull the parameter straight away from 0.2.
    p->setValues (next, "TEST");

    // 120 / 127 = 0.945, and the previous position was 1.0. Both lie above 0.2, so the link keeps
    // waiting.
    cc (74, 120); // far from the new value and not crossing it
    EXPECT_NEAR (cutoff.getValue(), 0.2f, 1.0e-3f);
    // 20 / 127 = 0.157 lies below 0.2, so the move from 0.945 passes the parameter's value and
    // catches it.
    cc (74, 20);  // crosses it: caught again
    EXPECT_NEAR (cutoff.getValue(), 20.0f / 127.0f, 1.0e-6f);
}
} // namespace
