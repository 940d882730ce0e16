/*
 * Drives the sequencer controls through their own callbacks and reads the outcome from the
 * processor: the current pattern, the undo history and the transport and fill flags. The fixture
 * opens an editor and empties the history, so the undo labels a test reads come from its own
 * edits. Callbacks and synchronous notifications make edits visible at once, while the lit state
 * of keys follows later and is waited for. Many tests build on the state their earlier lines left,
 * so the order of the calls matters.
 */
#include "support/EditorRig.h"
#include "Printing.h"

#include "model/UndoNames.h"

using namespace vesk::pelquen;
using vesk::test::EditorRig;
using Slot = VeskPelquenEditor::Slot;

namespace
{
// The undo manager lists the newest step first, so expected lists in the tests read backwards in
// time.
juce::StringArray undoLabels (VeskPelquenProcessor& p)
{
    juce::StringArray labels;
    for (const auto& name : p.undoManager.getUndoDescriptions())
        labels.add (ui::undoLabelOf (name));
    return labels;
}
} // namespace

struct SequenceSection : EditorRig
{
    void SetUp() override
    {
        open();
        processor->undoManager.clearUndoHistory();
    }

    // A trig on track t, step s of the current pattern, outside the history.
    void trig (int t, int s)
    {
        // Starts from the step as it stands, so its other fields keep their values. The call
        // empties the whole history, so it belongs before the edits a test wants to count.
        auto step = stepOf (t, s);
        step.trig = true;
        processor->setStep (t, s, step, {}, false);
        processor->undoManager.clearUndoHistory();
    }

    // Looks up the slot on each call and returns a reference, so it follows pattern changes. Tests
    // that need a snapshot copy the result first.
    const Pattern& current() const { return processor->bank.patterns[(size_t) processor->patternSlot()]; }

    void choosePattern (int k) { editor->patternKeys[(size_t) k].onClick(); }

    // A direct onClick brings no mouse event with it, so SHIFT is set in JUCE's global modifier
    // state. It is cleared afterwards, or later clicks would count as shifted too.
    static void withShift (const std::function<void()>& f)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
        f();
        juce::ModifierKeys::currentModifiers = {};
    }
};

TEST_F (SequenceSection, ControlsCarryTheirLooksTargetsAndPlaces)
{
    auto& e = *editor;
    // A null style or side leaves that property unchecked for the row. A midiTarget of -1 is
    // stricter: the property must be absent.
    const struct
    {
        juce::Component& control;
        Slot slot;
        const char* style;
        const char* side;
        int midiTarget; // -1: none
        const char* tipStart;
    } cases[] {
        { e.seqKey, Slot::seq, "pill", nullptr, kSeqOn, "SEQ: the sequencer on / off" },
        { e.recKey, Slot::rec, "pill", nullptr, 100008, "REC: every note you play" },
        { e.playKey, Slot::play, "pill", nullptr, 100009, "PLAY: the app's clock" },
        { e.stopKey, Slot::stop, "pill", nullptr, 100010, "STOP: stops and goes back" },
        { e.patternKeys[2], Slot::patternC, "pill", nullptr, kPattern, "PATTERN C: while it plays" },
        { e.swingKnob, Slot::swing, nullptr, "roll", kSwing, "SWING: every second step" },
        { e.tempoKnob, Slot::tempo, nullptr, "roll", kTempo, "TEMPO: the app's own clock" },
        { e.stepsKnob, Slot::steps, nullptr, "roll", -1, "STEPS: the chosen track's length" },
        { e.keysBox, Slot::keys, nullptr, nullptr, kKeysMode, "KEYS: PLAY = your keys" },
        { e.speedBox, Slot::speed, nullptr, nullptr, -1, "SPEED: the chosen track's steps" },
        { e.fillKey, Slot::fill, "pill", nullptr, 100003, "FILL: hold it" },
        { e.copyKey, Slot::copy, "pill", nullptr, -1, "COPY the pattern" },
        { e.pasteKey, Slot::paste, "pill", nullptr, -1, "PASTE the copied pattern" },
        { e.clearKey, Slot::clear, "pill", nullptr, -1, "CLEAR the chosen track's steps" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tipStart);
        const auto& props = c.control.getProperties();
        EXPECT_EQ (e.placed (c.slot), &c.control);
        EXPECT_EQ (c.control.getParentComponent(), &e.content);
        EXPECT_TRUE (c.control.isVisible());
        // The expected place comes from the layout itself, so this checks that each control sits
        // in its slot and not at fixed coordinates.
        EXPECT_EQ (c.control.getBounds(), *layout::slotBounds (c.slot, 0, false));
        if (c.style != nullptr)
            EXPECT_EQ (props["style"].toString(), c.style);
        if (c.side != nullptr)
            EXPECT_EQ (props["side"].toString(), c.side);
        if (c.midiTarget >= 0)
            EXPECT_EQ ((int) props["midiTarget"], c.midiTarget);
        else
            EXPECT_FALSE (props.contains ("midiTarget"));
        // The controls are of different classes and share only this tooltip interface, which is
        // separate from Component, hence the cast.
        auto* tip = dynamic_cast<juce::SettableTooltipClient*> (&c.control);
        ASSERT_NE (tip, nullptr);
        EXPECT_TRUE (tip->getTooltip().startsWith (c.tipStart)) << tip->getTooltip();
    }

    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (e.patternKeys[(size_t) k].getButtonText(), juce::String::charToString ((juce::juce_wchar) ('A' + k)));
    EXPECT_EQ (e.speedBox.getNumItems(), 7);
    EXPECT_EQ (e.speedBox.getItemText (6), "2x");
    EXPECT_EQ (e.keysBox.getItemText (1), "TRANSPOSE");
    EXPECT_EQ (e.stepsKnob.getMinimum(), 1.0);
    EXPECT_EQ (e.stepsKnob.getMaximum(), 64.0);
    EXPECT_EQ (e.stepsKnob.getInterval(), 1.0);
    // These two are the standalone counterpart of the next test, where a host dims PLAY and
    // disables TEMPO.
    EXPECT_TRUE (e.tempoKnob.isEnabled());
    EXPECT_EQ (e.playKey.getAlpha(), 1.0f);
}

TEST_F (SequenceSection, InAHostPlayAndStopAreDimmedAndDoNothing)
{
    // SetUp has already opened a standalone editor, so it is dropped before one is opened as if
    // inside a host.
    editor.reset();
    open (false);
    for (auto* key : { &editor->playKey, &editor->stopKey })
    {
        // JUCE keeps alpha in eight bits: 0.35 becomes 89/255, about 0.349, so an exact comparison
        // would fail.
        EXPECT_NEAR (key->getAlpha(), 0.35f, 0.005f);
        EXPECT_TRUE (key->isEnabled());
        EXPECT_EQ (key->getTooltip(), "the song plays it: press play in the DAW");
        // The key is dimmed but still enabled, so it is the callback itself that must leave the
        // transport alone.
        key->onClick();
        EXPECT_FALSE (processor->playing.load());
    }
    EXPECT_FALSE (editor->tempoKnob.isEnabled());

    // REC still arms inside a host.
    editor->recKey.onClick();
    EXPECT_TRUE (processor->recording);
    EXPECT_EQ (editor->statusText, "REC  |  ARMED  |  PRESS PLAY, THEN PLAY NOTES: EACH GOES INTO THE STEP NEAREST TO IT");
}

TEST_F (SequenceSection, PlayStopAndRecStandalone)
{
    editor->playKey.onClick();
    EXPECT_TRUE (processor->playing.load());
    editor->playKey.onClick(); // already playing: nothing
    EXPECT_TRUE (processor->playing.load());

    editor->recKey.onClick();
    EXPECT_TRUE (processor->recording);
    EXPECT_EQ (editor->statusText, "REC  |  I  |  EACH NOTE YOU PLAY GOES INTO THE STEP NEAREST TO IT");
    // The keys light up on a later refresh, so the test waits for both. The separate checks below
    // then tell which one stayed dark if the wait runs out.
    EXPECT_TRUE (waitFor ([&] { return editor->recKey.getToggleState() && editor->playKey.getToggleState(); }));
    EXPECT_TRUE (editor->recKey.getToggleState());
    EXPECT_TRUE (editor->playKey.getToggleState());

    editor->stopKey.onClick();
    EXPECT_FALSE (processor->playing.load());
    EXPECT_TRUE (processor->recording); // REC stays lit for the next PLAY
    EXPECT_TRUE (waitFor ([&] { return ! editor->playKey.getToggleState(); }));
    EXPECT_FALSE (editor->playKey.getToggleState());
    EXPECT_TRUE (editor->recKey.getToggleState());
}

TEST_F (SequenceSection, APatternKeyIsOneNamedStepAndEveryEditFollowsAtOnce)
{
    processor->playing = true; // the sound waits for the bar; the keys do not
    choosePattern (2);
    EXPECT_EQ (processor->patternSlot(), 2);
    EXPECT_EQ (undoLabels (*processor), juce::StringArray ("PATTERN C"));
    // All eight keys must be right in the same look: C lit and the other seven dark.
    EXPECT_TRUE (waitFor ([&] {
        for (int k = 0; k < 8; ++k)
            if (editor->patternKeys[(size_t) k].getToggleState() != (k == 2))
                return false;
        return true;
    }));
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (editor->patternKeys[(size_t) k].getToggleState(), k == 2);

    // The length goes into pattern C at once although the transport is running, and pattern A
    // keeps its 16.
    editor->stepsKnob.setValue (12.0, juce::sendNotificationSync);
    EXPECT_EQ (processor->bank.patterns[2].tracks[0].length, 12);
    EXPECT_EQ (processor->bank.patterns[0].tracks[0].length, 16);

    // The first undo takes back the length, the second the choice of pattern, which leads back to
    // slot 0.
    processor->undoManager.undo();
    processor->undoManager.undo();
    EXPECT_EQ (processor->patternSlot(), 0);
}

TEST_F (SequenceSection, StepsMakesOneUndoStepPerValuePassed)
{
    editor->selectTrack (1);
    // The rows run in order, each from the length the last one left: 16, 18, 17, 17, 1. In the
    // first, 16.4 snaps to 16 and 17.2 to 17, values already held, so four calls make only two
    // steps.
    const struct
    {
        const char* what;
        std::vector<double> values;
        juce::StringArray labels; // newest first
        int length;
    } cases[] {
        { "a drag from 16 through 17 to 18", { 16.4, 17.0, 17.2, 18.0 }, { "II  LENGTH 18", "II  LENGTH 17" }, 18 },
        { "back where it was: one more step", { 17.0 }, { "II  LENGTH 17" }, 17 },
        { "the same value again: none", { 17.0 }, {}, 17 },
        { "the ends", { 64.0, 1.0 }, { "II  LENGTH 1", "II  LENGTH 64" }, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each row lists only its own steps, so those of the row before have to go.
        processor->undoManager.clearUndoHistory();
        for (double v : c.values)
            editor->stepsKnob.setValue (v, juce::sendNotificationSync);
        EXPECT_EQ (undoLabels (*processor), c.labels);
        EXPECT_EQ (current().tracks[1].length, c.length);
        EXPECT_EQ (current().tracks[0].length, 16);
    }

    // The refresh shows the length without making a step; undo takes one value back.
    processor->undoManager.clearUndoHistory();
    editor->stepsKnob.setValue (30.0, juce::sendNotificationSync);
    // Undo returns to 1, the length the last row left. The knob is brought into line by the
    // refresh, and the history must stay empty after it.
    undo();
    EXPECT_EQ (current().tracks[1].length, 1);
    editor->refreshTrackControls();
    EXPECT_EQ (editor->stepsKnob.getValue(), 1.0);
    EXPECT_EQ (processor->undoManager.getUndoDescriptions().size(), 0);
    editor->selectTrack (0);
    EXPECT_EQ (editor->stepsKnob.getValue(), 16.0);
}

TEST_F (SequenceSection, SpeedIsOneStepPerChoice)
{
    editor->speedBox.setSelectedItemIndex (6, juce::sendNotificationSync);
    EXPECT_EQ (current().tracks[0].speed, 6);
    // Choosing the same speed again must add nothing: three calls leave two labels, and one undo
    // goes from 3/4x back to 2x.
    editor->speedBox.setSelectedItemIndex (6, juce::sendNotificationSync);
    editor->speedBox.setSelectedItemIndex (3, juce::sendNotificationSync);
    EXPECT_EQ (undoLabels (*processor), juce::StringArray ("I  SPEED 3/4x", "I  SPEED 2x"));
    undo();
    editor->refreshTrackControls();
    EXPECT_EQ (editor->speedBox.getText(), "2x");
    EXPECT_EQ (processor->undoManager.getUndoDescriptions().size(), 1);
}

TEST_F (SequenceSection, PasteWithoutACopyDoesNothing)
{
    // The pattern needs some content, or a paste that wrote an empty pattern would go unnoticed.
    trig (0, 0);
    const auto before = current();
    editor->say ({});
    editor->pasteKey.onClick();
    EXPECT_EQ (current(), before);
    EXPECT_FALSE (processor->undoManager.canUndo());
    EXPECT_TRUE (editor->statusText.isEmpty());
    EXPECT_FALSE (processor->copiedPattern.has_value());
}

TEST_F (SequenceSection, CopyOnceThenPasteTwice)
{
    // The source differs from a fresh pattern in a trig and in a length, so the comparison shows
    // that both travel with the copy.
    trig (2, 5);
    editor->stepsKnob.setValue (12.0, juce::sendNotificationSync);
    processor->undoManager.clearUndoHistory();
    const auto a = current();

    editor->copyKey.onClick();
    EXPECT_EQ (editor->statusText, "PATTERN A COPIED  |  PICK ANOTHER PATTERN, THEN PASTE");
    EXPECT_FALSE (processor->undoManager.canUndo());

    choosePattern (2);
    editor->pasteKey.onClick();
    choosePattern (3);
    editor->pasteKey.onClick();
    EXPECT_EQ (processor->bank.patterns[2], a);
    EXPECT_EQ (processor->bank.patterns[3], a);
    // Choosing a pattern and pasting into it are separate undo steps, four in all, while copying
    // adds none.
    EXPECT_EQ (undoLabels (*processor),
               juce::StringArray ("PASTE  INTO PATTERN D", "PATTERN D", "PASTE  INTO PATTERN C", "PATTERN C"));
    EXPECT_TRUE (processor->copiedPattern.has_value()); // the copy stays
}

TEST_F (SequenceSection, ClearOneTrackOrEveryTrack)
{
    editor->selectTrack (1);
    trig (1, 3);
    trig (0, 7);
    // Length and speed are moved off their defaults to show that clearing one track removes its
    // trigs and keeps both.
    editor->stepsKnob.setValue (12.0, juce::sendNotificationSync);
    editor->speedBox.setSelectedItemIndex (6, juce::sendNotificationSync);
    processor->undoManager.clearUndoHistory();

    editor->clearKey.onClick();
    EXPECT_FALSE (stepOf (1, 3).trig);
    EXPECT_TRUE (stepOf (0, 7).trig); // the other tracks stay
    EXPECT_EQ (current().tracks[1].length, 12);
    EXPECT_EQ (current().tracks[1].speed, 6);
    EXPECT_EQ (undoLabels (*processor), juce::StringArray ("CLEAR  II  PATTERN A"));

    withShift ([this] { editor->clearKey.onClick(); });
    // With SHIFT the whole pattern returns to its default state, so the length of 12 and the speed
    // go as well.
    EXPECT_EQ (current(), Pattern {});
    EXPECT_EQ (undoLabels (*processor)[0], "CLEAR  PATTERN A");

    // One undo restores the whole pattern as it was before the shifted click. The earlier clear of
    // track II stays in force.
    undo();
    EXPECT_TRUE (stepOf (0, 7).trig);
    EXPECT_EQ (current().tracks[1].length, 12);
}

TEST_F (SequenceSection, FillKeyHeldOrLatchedKeepsItsThreePlacesTogether)
{
    auto& key = editor->fillKey;
    // The processor's flag and both engines have to agree after every change, so each step below
    // checks all three.
    const auto expectFill = [this] (bool on)
    {
        EXPECT_EQ (processor->fillOn, on);
        EXPECT_EQ (processor->engine.fill.load(), on);
        EXPECT_EQ (processor->crossingEngine.fill.load(), on);
    };
    key.setState (juce::Button::buttonDown);
    expectFill (true);
    key.setState (juce::Button::buttonOver);
    expectFill (false);
    // Plays out a shifted click in the order a button sees it: press, release, then the click. The
    // release alone would leave the fill off, so it is the click that latches it.
    key.setState (juce::Button::buttonDown);
    key.setState (juce::Button::buttonOver);
    withShift ([&key] { key.onClick(); });
    expectFill (true);
    EXPECT_TRUE (key.getToggleState());
    key.setState (juce::Button::buttonNormal); // hovering off changes nothing
    expectFill (true);
    // Closing the editor must let go of a latched fill, as its key is gone. The reference to the
    // key dangles from here on; the check reads only the processor, which lives on.
    editor.reset();
    expectFill (false);
}
