// The editor's tick: its duties in order, and what each brings up to date.
#include "support/EditorRig.h"

#include "midimap/MidiMap.h"

using namespace vesk::pelquen;
using Slot = VeskPelquenEditor::Slot;

namespace
{
// Runs a tick by hand, so a test decides when the editor catches up instead of waiting for its
// timer. Each duty is a member function pointer called on the editor in list order, so open() has
// to come first.
struct EditorTick : vesk::test::EditorRig
{
    void tick()
    {
        for (const auto& duty : VeskPelquenEditor::tickDuties())
            (editor.get()->*duty.run)();
    }
};
} // namespace

TEST_F (EditorTick, DutiesRunInTheirOrder)
{
    // Every duty of a tick, in order; the ones other parts of the window bring (the pad
    // key's light, the RANDOM dock, the scorpion) slot in where they stand here.
    const juce::StringArray order { "window",     "focus",       "wxyz key",    "preset key",  "random dock",     "midi key",
                                    "snapshot",   "scorpion",    "step keys",   "chosen track",    "zuvuvi layout",
                                    "title",      "rec and play", "fill",       "pattern keys",    "pattern display",
                                    "hint",       "heard marks", "shown states", "status expiry", "remember" };
    // These three may be left out of the duty list. If one is in it, it still has to stand at its
    // place in the order.
    const juce::StringArray others { "wxyz key", "random dock", "scorpion" };

    int at = -1;
    juce::StringArray seen;
    for (const auto& duty : VeskPelquenEditor::tickDuties())
    {
        const int i = order.indexOf (duty.name);
        ASSERT_GE (i, 0) << duty.name << " is not a duty of the tick";
        // Comparing with the last index found catches a swap and a duplicate alike: focus (1)
        // after wxyz key (2) fails, and so does focus after focus.
        EXPECT_GT (i, at) << duty.name << " runs out of order";
        at = i;
        seen.add (duty.name);
    }
    for (const auto& name : order)
        EXPECT_TRUE (seen.contains (name) || others.contains (name)) << name << " is missing";
}

TEST_F (EditorTick, TheStepKeysGetThisTicksSnapshot)
{
    open();
    // A reference, so the writes below go to the engine's own display and the tick has to carry
    // them to the editor and the step keys.
    auto& shown = processor->engine.display;
    shown.running = true;
    shown.currentStep[1] = 13;
    shown.trigFlash[1] = 0.8f;
    shown.playingPattern = 3;
    shown.bpm = 97.0;
    tick();
    EXPECT_TRUE (editor->stepKeys.display.running);
    EXPECT_EQ (editor->stepKeys.display.currentStep[1], 13);
    EXPECT_EQ (editor->stepKeys.display.trigFlash[1], 0.8f);
    EXPECT_EQ (editor->stepKeys.display.playingPattern, 3);
    EXPECT_EQ (editor->display.bpm, 97.0);
}

TEST_F (EditorTick, TrackChosenElsewhereIsFollowedAndLetsGoOfTheHeldStep)
{
    open();
    // The first tick settles the shown track, so the second sees track 2 as a change and drops the
    // held step to -1, which means none. Tracks count from 0, hence TRACK III.
    tick();
    editor->holdStep (5);
    processor->engine.triggerCount.store (1); // past the first steps of playing
    processor->currentTrack.store (2);        // the MIDI map or the state chose another track
    setPlain (paramIndex (2, kMute), 1.0f);
    tick();
    EXPECT_EQ (editor->shownTrack, 2);
    EXPECT_EQ (editor->heldStep, -1);
    EXPECT_TRUE (editor->trackKeys[2].getToggleState());
    EXPECT_EQ (editor->hintText, "TRACK III IS MUTED");
}

TEST_F (EditorTick, KeysLightFromTheProcessor)
{
    // The sequencer's keys as built, and the top bar's keys as their section places them.
    juce::TextButton midi, preset;
    open();
    editor->place (Slot::midi, midi);
    editor->place (Slot::preset, preset);
    auto& e = *editor;

    // Set straight on the processor, past the keys, so it is the tick that has to light them.
    // learnTarget lights the MIDI key at 3 and leaves it dark at -1.
    processor->recording = true;
    processor->playing = true;
    processor->fillOn = true;
    processor->presetName = "NIGHT";
    processor->midiMap->learnTarget.store (3);
    setPlain (kPattern, 5.0f);
    tick();
    EXPECT_TRUE (e.recKey.getToggleState());
    EXPECT_TRUE (e.playKey.getToggleState()) << "standalone: the app's transport";
    EXPECT_TRUE (e.fillKey.getToggleState());
    EXPECT_TRUE (midi.getToggleState());
    EXPECT_EQ (preset.getButtonText(), "NIGHT");
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (e.patternKeys[(size_t) k].getToggleState(), k == 5) << k;

    processor->fillOn = false;
    processor->recording = false;
    processor->midiMap->learnTarget.store (-1);
    // Halfway between two patterns, 0.5 lights key 0 rather than key 1.
    setPlain (kPattern, 0.5f);
    tick();
    EXPECT_FALSE (e.fillKey.getToggleState());
    EXPECT_FALSE (e.recKey.getToggleState());
    EXPECT_FALSE (midi.getToggleState());
    EXPECT_TRUE (e.patternKeys[0].getToggleState());

    editor.reset(); // before the keys it points at
}

TEST_F (EditorTick, PlayInAHostFollowsTheEngine)
{
    open (false);
    // In a host, playing alone doesn't light the key as it does in the standalone app; the
    // engine's running flag does.
    processor->playing = true;
    tick();
    EXPECT_FALSE (editor->playKey.getToggleState());
    processor->engine.running.store (true);
    tick();
    EXPECT_TRUE (editor->playKey.getToggleState());
    editor.reset();
}

TEST_F (EditorTick, PadLayoutFollowsAutomationWithinATick)
{
    open();
    // A tick with PAD off comes first, so the change starts from a settled layout. One tick each
    // way has to be enough.
    tick();
    EXPECT_FALSE (editor->padShown);
    setPlain (kVivuriPad, 1.0f);
    tick();
    EXPECT_TRUE (editor->padShown);
    setPlain (kVivuriPad, 0.0f);
    tick();
    EXPECT_FALSE (editor->padShown);
}

TEST_F (EditorTick, TheHintFollowsEachTick)
{
    open();
    setPlain (kSeqOn, 0.0f);
    tick();
    EXPECT_EQ (editor->hintText, "SEQ IS OFF  |  ONLY YOUR KEYS PLAY");

    // After the first note the later rules speak, though SEQ stays off.
    processor->engine.triggerCount.store (1);
    tick();
    EXPECT_NE (editor->hintText, "SEQ IS OFF  |  ONLY YOUR KEYS PLAY");
    // triggerCount is 1 by now, so the SEQ hint no longer stands in front of the one for OUT at
    // -24.
    setPlain (kOutput, -24.0f);
    tick();
    EXPECT_EQ (editor->hintText, "OUT IS ALL THE WAY DOWN");
}

TEST_F (EditorTick, ShownStatesFollowTheProcessor)
{
    open();
    tick();
    // A copy, to hold the states from before the change. ECHO is flipped from whatever it showed,
    // so the test doesn't lean on its default.
    const auto before = editor->shownStates;
    setPlain (kEchoOn, before[0] ? 0.0f : 1.0f);
    editor->holdStep (2);
    tick();
    EXPECT_NE (editor->shownStates[0], before[0]);
    EXPECT_TRUE (editor->shownStates[6]) << "a step held";
}
