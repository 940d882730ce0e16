/*
 * Builds the controls for transport, patterns, track length, speed and fill, and turns their use
 * into edits. Length, speed and one-track clears are written to the pattern tree inside a named
 * undo transaction and followed by refreshIfDirty; whole patterns go through setPatternTo. In the
 * other direction refreshSequenceControls reads the bank and sets the controls without
 * notification, so showing a value does not become an edit. Both callbacks of the fill key meet in
 * applyFill, which acts only on what differs from the present state.
 */
#include "editor/Editor.h"

#include "editor/SurfaceText.h"
#include "model/PatternTree.h"
#include "model/UndoNames.h"

using namespace vesk::pelquen;

namespace
{

const char* const recTip = "REC: every note you play while the pattern runs goes into the step nearest to it, in the "
                           "pattern you hear (the chosen track; a hard hit is an ACCENT). Stopped, it waits for PLAY. "
                           "Each pass, REC to STOP, is one undo step. Esc turns it off";
const char* const hostTransportTip = "the song plays it: press play in the DAW";

void pill (juce::Component& c) { c.getProperties().set ("style", "pill"); }
} // namespace

void VeskPelquenEditor::buildSequenceSection()
{
    const bool standalone = processorRef.isStandalone();

    toggle (seqKey, kSeqOn, "SEQ: the sequencer on / off (OFF: only your keys play; every step stays)", "pill");
    place (Slot::seq, seqKey);

    // Each row refers to the member key itself, while tip and click are values that the loop hands
    // over to the key. The table may therefore end with this method.
    const struct
    {
        Key& key;
        Slot slot;
        int action;
        juce::String tip;
        std::function<void()> click;
    } transport[] {
        { recKey, Slot::rec, 100008, recTip, [this] { processorRef.toggleRecord(); } },
        { playKey, Slot::play, 100009,
          standalone ? "PLAY: the app's clock runs the patterns, from the top (SPACE: PLAY / STOP)" : hostTransportTip,
          [this]
          {
              // PLAY acts only in the standalone app and only while stopped; pressed again during
              // playback it changes nothing. In a host the click has no effect.
              if (processorRef.isStandalone() && ! processorRef.playing.load())
                  processorRef.playing.exchange (true);
          } },
        { stopKey, Slot::stop, 100010,
          standalone ? "STOP: stops and goes back to the top; a REC pass ends here (REC stays lit for the next PLAY)"
                     : hostTransportTip,
          [this] { processorRef.stopPlaying(); } },
    };
    for (const auto& t : transport)
    {
        pill (t.key);
        t.key.setTooltip (t.tip);
        t.key.onClick = t.click;
        t.key.getProperties().set ("midiTarget", t.action);
        // Inside a host the song's transport rules: dimmed, still there to explain it.
        if (! standalone && &t.key != &recKey)
            t.key.setAlpha (0.35f);
        content.addAndMakeVisible (t.key);
        place (t.slot, t.key);
    }

    for (int k = 0; k < 8; ++k)
    {
        auto& key = patternKeys[(size_t) k];
        const auto letter = surface::patternLetter (k);
        if (key.getButtonText() != letter)
            key.setButtonText (letter);
        pill (key);
        key.setTooltip ("PATTERN " + letter + ": while it plays the change waits for the bar. The keys and the sand show the pattern you pick");
        // k is captured by value, because the loop variable is gone by the time the key is
        // clicked.
        key.onClick = [this, k] { patternClicked (k); };
        // All eight keys carry the same target, the pattern parameter, rather than one target for
        // each letter.
        key.getProperties().set ("midiTarget", kPattern);
        content.addAndMakeVisible (key);
        place (layout::patternSlot (k), key);
    }

    knob (swingKnob, kSwing, "SWING", "SWING: every second step comes late (0 .. 60 % of a step)", "roll");
    place (Slot::swing, swingKnob);
    choice (keysBox, kKeysMode,
            "KEYS: PLAY = your keys play the chosen track; TRANSPOSE = with the sequencer running, a key moves every "
            "track (C3 = as written)");
    place (Slot::keys, keysBox);
    knob (tempoKnob, kTempo, "TEMPO", "TEMPO: the app's own clock (in a DAW, HALVORINE follows the song)", "roll");
    place (Slot::tempo, tempoKnob);

    // STEPS looks like a global knob but edits the chosen track's length in the pattern tree.
    stepsKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    stepsKnob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The knob has no text box, so its value appears in a popup inside content while it is dragged
    // or hovered over.
    stepsKnob.setPopupDisplayEnabled (true, true, &content, 2000);
    // The range comes before the value because a new slider runs from 0 to 10 and setValue clips
    // to the range in force. onValueChange is attached after both, so setting up writes nothing to
    // the tree.
    stepsKnob.setRange (kMinLength, kMaxLength, 1.0);
    stepsKnob.setValue (kDefaultLength, juce::dontSendNotification);
    stepsKnob.setTooltip ("STEPS: the chosen track's length in this pattern (1 .. 64). Odd lengths drift against the others and meet again");
    stepsKnob.getProperties().set ("side", "roll");
    stepsKnob.onValueChange = [this] { stepsChanged(); };
    captions.push_back ({ &stepsKnob, "STEPS" });
    content.addAndMakeVisible (stepsKnob);
    place (Slot::steps, stepsKnob);

    // Item ids start at 1 because ComboBox keeps 0 for no selection. speedChanged reads the
    // zero-based index instead, which is the number stored in the tree.
    for (int i = 0; i < kNumSpeeds; ++i)
        speedBox.addItem (speedNames[i], i + 1);
    speedBox.setTooltip ("SPEED: the chosen track's steps against the song (1x: sixteenths; 2x: thirty-seconds; 3/4x: dotted)");
    speedBox.onChange = [this] { speedChanged(); };
    content.addAndMakeVisible (speedBox);
    place (Slot::speed, speedBox);

    pill (fillKey);
    fillKey.setTooltip ("FILL: hold it (SHIFT-click latches it; click again or Esc lets go): FILL trigs play, NOT FILL trigs rest");
    // With a mouse, letting go changes the button's state before the click is reported, so
    // applyFill gets the release ahead of the click or shiftClick.
    fillKey.onStateChange = [this] { fillStateChanged(); };
    fillKey.onClick = [this] { fillClicked(); };
    fillKey.getProperties().set ("midiTarget", 100003);
    content.addAndMakeVisible (fillKey);
    place (Slot::fill, fillKey);

    const struct
    {
        Key& key;
        Slot slot;
        const char* tip;
        void (VeskPelquenEditor::*click)();
    } edits[] {
        { copyKey, Slot::copy, "COPY the pattern you are on", &VeskPelquenEditor::copyPattern },
        { pasteKey, Slot::paste, "PASTE the copied pattern into the pattern you are on (one undo step)", &VeskPelquenEditor::pastePattern },
        { clearKey, Slot::clear, "CLEAR the chosen track's steps in this pattern (SHIFT: every track). One undo step", &VeskPelquenEditor::clearPattern },
    };
    for (const auto& e : edits)
    {
        pill (e.key);
        e.key.setTooltip (e.tip);
        // The member pointer is copied into the callback, since the table no longer exists when
        // the key is clicked.
        e.key.onClick = [this, click = e.click] { (this->*click)(); };
        content.addAndMakeVisible (e.key);
        place (e.slot, e.key);
    }
}

//==============================================================================
void VeskPelquenEditor::patternClicked (int k)
{
    const int slot = juce::jlimit (0, kNumPatterns - 1, k);
    // The transaction is opened before the parameter moves, so the pattern change gets an undo
    // step of its own instead of joining the one before.
    processorRef.undoManager.beginNewTransaction (ui::undoName ("PATTERN " + surface::patternLetter (slot)));
    auto* param = processorRef.params[kPattern];
    // The begin and end calls mark the change as one gesture for the host's automation. The
    // parameter takes values from 0 to 1, hence the conversion of the slot number.
    param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 ((float) slot));
    param->endChangeGesture();
    flushParameters();
}

void VeskPelquenEditor::stepsChanged()
{
    // A change made while the editor is refreshing its controls comes from the model and must not
    // be written back as an edit.
    if (refreshing)
        return;
    const int n = juce::jlimit (kMinLength, kMaxLength, (int) stepsKnob.getValue());
    const int t = chosenTrack();
    auto node = tree::trackNode (processorRef.patterns, processorRef.patternSlot(), t);
    // Leaving before the transaction begins matters: an unchanged length would otherwise open a
    // named transaction with nothing in it, and the next recorded change could end up under that
    // name.
    if ((int) node[tree::ids::length] == n)
        return;
    processorRef.undoManager.beginNewTransaction (ui::undoName (getTrackName (t) + "  LENGTH " + juce::String (n)));
    node.setProperty (tree::ids::length, n, &processorRef.undoManager);
    processorRef.refreshIfDirty();
}

void VeskPelquenEditor::speedChanged()
{
    if (refreshing)
        return;
    // An empty selection reports index -1, which the limit turns into speed 0.
    const int i = juce::jlimit (0, kNumSpeeds - 1, speedBox.getSelectedItemIndex());
    const int t = chosenTrack();
    auto node = tree::trackNode (processorRef.patterns, processorRef.patternSlot(), t);
    if ((int) node[tree::ids::speed] == i)
        return;
    processorRef.undoManager.beginNewTransaction (ui::undoName (getTrackName (t) + "  SPEED " + speedNames[i]));
    node.setProperty (tree::ids::speed, i, &processorRef.undoManager);
    processorRef.refreshIfDirty();
}

void VeskPelquenEditor::refreshSequenceControls()
{
    const auto& track = processorRef.bank.patterns[(size_t) processorRef.patternSlot()].tracks[(size_t) chosenTrack()];
    const int length = juce::jlimit (kMinLength, kMaxLength, (int) track.length);
    // While the mouse holds the knob, the drag decides its value; setting the stored length here
    // would pull against the hand.
    if (! stepsKnob.isMouseButtonDown() && (int) stepsKnob.getValue() != length)
        stepsKnob.setValue (length, juce::dontSendNotification);
    const int speed = juce::jlimit (0, kNumSpeeds - 1, (int) track.speed);
    if (speedBox.getSelectedItemIndex() != speed)
        speedBox.setSelectedItemIndex (speed, juce::dontSendNotification);
}

//==============================================================================
void VeskPelquenEditor::applyFill (fill::Input in)
{
    // The key's toggle state serves as the latch, while fillOn in the processor says whether fill
    // is active. The two can differ: holding the key may turn fill on without latching it.
    const fill::State now { processorRef.fillOn, fillKey.getToggleState() };
    const auto next = fill::next (now, in);
    // The toggle is set without notification, so a latch change does not return as another click.
    if (next.latched != now.latched)
        fillKey.setToggleState (next.latched, juce::dontSendNotification);
    if (next.on != now.on)
        fill::write (processorRef, next.on);
}

void VeskPelquenEditor::fillStateChanged()
{
    // Only the key going down or coming up counts; hovering changes nothing.
    const bool down = fillKey.getState() == juce::Button::buttonDown;
    if (down == fillKeyDown)
        return;
    // The new state is stored before applyFill runs, so a further callback for the same press
    // finds no change and stops above.
    fillKeyDown = down;
    applyFill (down ? fill::Input::press : fill::Input::release);
}

void VeskPelquenEditor::fillClicked()
{
    applyFill (juce::ModifierKeys::currentModifiers.isShiftDown() ? fill::Input::shiftClick : fill::Input::click);
}

//==============================================================================
void VeskPelquenEditor::copyPattern()
{
    const int p = processorRef.patternSlot();
    // The copied pattern is kept in the processor, so it is still there after the editor window
    // has been closed and opened again.
    processorRef.copiedPattern = processorRef.bank.patterns[(size_t) p];
    if (processorRef.onStatus)
        processorRef.onStatus ("PATTERN " + surface::patternLetter (p) + " COPIED  |  PICK ANOTHER PATTERN, THEN PASTE");
}

void VeskPelquenEditor::pastePattern()
{
    if (! processorRef.copiedPattern.has_value())
        return;
    // The local copy keeps the source unchanged while setPatternTo works on the processor that
    // also holds copiedPattern.
    const auto copy = *processorRef.copiedPattern;
    processorRef.setPatternTo (copy, ui::undoName ("PASTE  INTO PATTERN " + surface::patternLetter (processorRef.patternSlot())));
}

void VeskPelquenEditor::clearPattern()
{
    const bool everyTrack = juce::ModifierKeys::currentModifiers.isShiftDown();
    const int p = processorRef.patternSlot();
    const auto letter = surface::patternLetter (p);
    if (everyTrack)
    {
        // This path puts a default pattern in place, so every track's length and speed are reset
        // along with the steps. The one-track path below keeps both.
        processorRef.setPatternTo (Pattern {}, ui::undoName ("CLEAR  PATTERN " + letter));
        return;
    }

    const int t = chosenTrack();
    processorRef.undoManager.beginNewTransaction (ui::undoName ("CLEAR  " + getTrackName (t) + "  PATTERN " + letter));
    const auto& old = processorRef.bank.patterns[(size_t) p].tracks[(size_t) t];
    // A fresh track has default steps; only length and speed are carried over from the bank. They
    // are read before the write because old is a reference into the bank, not a copy.
    Track fresh;
    fresh.length = old.length;
    fresh.speed = old.speed;
    tree::writeTrack (processorRef.patterns, p, t, fresh, &processorRef.undoManager);
    processorRef.refreshIfDirty();
}
