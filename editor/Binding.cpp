/*
 * Ties the editor's widgets to the processor's parameters in two ways. Controls with one fixed
 * parameter get a JUCE attachment, which carries values both ways. Track controls share one widget
 * among all tracks, so they are listed in trackControls and look up the chosen track whenever they
 * are used: edits go out through writeTrack, and refreshTrackControls brings values back. While
 * heldStep is 0 or more, the same widgets edit that step's locks instead of the track's
 * parameters. The refreshing flag keeps values on their way in from being written out again.
 */
#include "editor/Editor.h"

#include "editor/TrackRange.h"
#include "editor/TrackWrite.h"
#include "model/UndoNames.h"

#include <cmath>

using namespace vesk::pelquen;
using Apvts = juce::AudioProcessorValueTreeState;

namespace
{
// ZUVUVI and TEMPO never get heard marks.
bool takesHeardMark (int index) { return index < kVivuriOn || index > kTempo; }

// The text box is off, so the value appears in a popup, both while dragging and while hovering.
void knobStyle (juce::Slider& k, const juce::String& tooltip, const juce::String& side)
{
    k.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    k.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    k.setPopupDisplayEnabled (true, true, nullptr, 2000);
    k.setTooltip (tooltip);
    k.getProperties().set ("side", side);
}
} // namespace

// The result goes straight into parameter indices, so a stored track outside the range is clamped
// here.
int VeskPelquenEditor::chosenTrack() const
{
    return juce::jlimit (0, kNumTracks - 1, processorRef.currentTrack.load());
}

//==============================================================================
void VeskPelquenEditor::knob (juce::Slider& k, int index, const juce::String& caption, const juce::String& tooltip,
                              const juce::String& side)
{
    knobStyle (k, tooltip, side);
    k.getProperties().set ("midiTarget", index);
    const auto& spec = getParamSpec (index);
    // Without a parameter of that id the knob still appears, but it is not attached to anything.
    if (processorRef.apvts.getParameter (spec.id) != nullptr)
        sliderAttachments.push_back (std::make_unique<Apvts::SliderAttachment> (processorRef.apvts, spec.id, k));
    // Must follow the attachment, which sets a return value of its own when it is made.
    k.setDoubleClickReturnValue (true, spec.def);
    if (takesHeardMark (index))
        heardKnobs.push_back ({ &k, index });
    if (caption.isNotEmpty())
        captions.push_back ({ &k, caption });
    content.addAndMakeVisible (k);
}

void VeskPelquenEditor::toggle (juce::Button& b, int index, const juce::String& tooltip, const juce::String& style)
{
    b.setClickingTogglesState (true);
    b.getProperties().set ("style", style);
    b.setTooltip (tooltip);
    const auto& spec = getParamSpec (index);
    // A caption given to the button beforehand wins over the parameter's name.
    if (b.getButtonText().isEmpty())
        b.setButtonText (spec.name);
    b.getProperties().set ("midiTarget", index);
    if (processorRef.apvts.getParameter (spec.id) != nullptr)
        buttonAttachments.push_back (std::make_unique<Apvts::ButtonAttachment> (processorRef.apvts, spec.id, b));
    if (takesHeardMark (index))
        heardToggles.push_back ({ &b, index });
    content.addAndMakeVisible (b);
}

void VeskPelquenEditor::choice (juce::ComboBox& box, int index, const juce::String& tooltip)
{
    const auto& spec = getParamSpec (index);
    // The items must be in place before the attachment is made, because it selects the current one
    // at once. Ids start at 1 since JUCE keeps 0 for no selection.
    box.addItemList (spec.choices, 1);
    box.setTooltip (tooltip);
    box.getProperties().set ("midiTarget", index);
    if (processorRef.apvts.getParameter (spec.id) != nullptr)
        comboAttachments.push_back (std::make_unique<Apvts::ComboBoxAttachment> (processorRef.apvts, spec.id, box));
    if (takesHeardMark (index))
        heardChoices.push_back ({ &box, index });
    content.addAndMakeVisible (box);
}

//==============================================================================
void VeskPelquenEditor::trackKnob (juce::Slider& k, int entry, const juce::String& caption, const juce::String& tooltip,
                                   const juce::String& side)
{
    knobStyle (k, tooltip, side);
    k.setNormalisableRange (binding::trackKnobRange (entry));

    // Callbacks find their element by position: the vector grows while later controls bind.
    const auto at = trackControls.size();
    trackControls.push_back ({ &k, juce::jlimit (0, kNumTrackEntries - 1, entry) });

    // Asks for the chosen track at the time of the call, so the text follows a change of track
    // without binding again. The knob works in plain values, hence the conversion to 0..1 for
    // getText.
    k.textFromValueFunction = [this, at] (double v)
    {
        auto* param = processorRef.params[(size_t) paramIndex (chosenTrack(), trackControls[at].entry)];
        auto text = param->getText (param->convertTo0to1 ((float) v), 32);
        if (heldStep >= 0)
            text << "  (LOCK)";
        return text;
    };
    // Sets dragging, which makes refreshTrackControls leave this knob alone. Without a held step
    // the drag is one host gesture, and its parameter index is kept because the chosen track may
    // change before the drag ends. With a held step no gesture is opened, since the edit is a lock
    // and not a parameter change.
    k.onDragStart = [this, at]
    {
        auto& c = trackControls[at];
        c.dragging = true;
        if (heldStep < 0)
        {
            c.gestureIndex = paramIndex (chosenTrack(), c.entry);
            processorRef.params[(size_t) c.gestureIndex]->beginChangeGesture();
        }
        else
        {
            // The drag's first lock names this transaction.
            processorRef.undoManager.beginNewTransaction();
        }
    };
    k.onDragEnd = [this, at]
    {
        auto& c = trackControls[at];
        c.dragging = false;
        // The gesture the drag began ends, whichever track is chosen by now.
        if (c.gestureIndex >= 0)
            processorRef.params[(size_t) c.gestureIndex]->endChangeGesture();
        // -1 means no gesture is open. A drag that began on a held step leaves it at -1, so its
        // end closes nothing, even if the step was let go in the meantime.
        c.gestureIndex = -1;
    };
    k.onValueChange = [this, at, &k]
    {
        if (! refreshing)
            writeTrack (trackControls[at], (float) k.getValue());
    };

    if (caption.isNotEmpty())
        captions.push_back ({ &k, caption });
    content.addAndMakeVisible (k);
}

void VeskPelquenEditor::trackToggle (juce::Button& b, int entry, const juce::String& tooltip)
{
    b.setClickingTogglesState (true);
    b.getProperties().set ("style", "pill");
    b.setTooltip (tooltip);

    const auto at = trackControls.size();
    trackControls.push_back ({ &b, juce::jlimit (0, kNumTrackEntries - 1, entry) });

    b.onClick = [this, at, &b]
    {
        if (refreshing)
            return;
        auto& c = trackControls[at];
        // The button has already flipped when onClick runs, so this is the new state, and the undo
        // name says what the click did.
        const bool on = b.getToggleState();
        processorRef.undoManager.beginNewTransaction (
            ui::undoName (getTrackName (chosenTrack()) + "  " + getTrackSpec (c.entry).name + (on ? "  ON" : "  OFF")));
        writeTrack (c, on ? 1.0f : 0.0f);
    };
    content.addAndMakeVisible (b);
}

void VeskPelquenEditor::trackChoice (juce::ComboBox& box, int entry, const juce::String& tooltip)
{
    const auto& spec = getTrackSpec (entry);
    box.addItemList (spec.choices, 1);
    box.setTooltip (tooltip);

    const auto at = trackControls.size();
    trackControls.push_back ({ &box, juce::jlimit (0, kNumTrackEntries - 1, entry) });

    box.onChange = [this, at, &box]
    {
        // -1 when nothing is selected, which must not be written as a value.
        const int item = box.getSelectedItemIndex();
        if (refreshing || item < 0)
            return;
        auto& c = trackControls[at];
        // Names the undo step for a parameter change here. With a step held, no transaction is
        // begun at this point.
        if (heldStep < 0)
            processorRef.undoManager.beginNewTransaction (ui::undoName (
                getTrackName (chosenTrack()) + "  " + getTrackSpec (c.entry).name + "  " + box.getItemText (item)));
        // Writes the position counted from 0, not the item's id, which is one higher.
        writeTrack (c, (float) item);
    };
    content.addAndMakeVisible (box);
}

//==============================================================================
void VeskPelquenEditor::writeTrack (TrackControl& c, float value)
{
    // All track widgets end up here. The held step decides where the value goes, and the dragging
    // flag tells a running drag from a single edit.
    binding::writeTrackValue (processorRef, c.entry, heldStep, value, c.dragging,
                              [this] (const juce::String& text) { say (text); });
    repaintSlot (Slot::stepKeys);
}

void VeskPelquenEditor::refreshTrackControls()
{
    // Puts the earlier value back on every way out, so the flag cannot stay set and block later
    // edits.
    const juce::ScopedValueSetter<bool> guard (refreshing, true);

    const int t = chosenTrack();
    const auto sinceBlock = juce::Time::getMillisecondCounter() - processorRef.lastBlockMs.load (std::memory_order_relaxed);
    // With no block for 400 ms or more the last used values count as stale, and the heard marks
    // are taken away below.
    const bool audioRuns = sinceBlock <= 399;

    for (auto& c : trackControls)
    {
        // The hand has priority: a refresh during a drag would pull the knob back to the stored
        // value.
        if (c.dragging)
            continue;
        const int i = paramIndex (t, c.entry);
        const float u = binding::shownTrackValue (processorRef, c.entry, heldStep);

        if (auto* k = dynamic_cast<juce::Slider*> (c.widget))
        {
            // The tolerance skips values that are already shown. The mouse check also protects a
            // knob that is pressed but not marked as dragging.
            if (std::abs (k->getValue() - u) > 1.0e-6 && ! k->isMouseButtonDown())
                k->setValue (u, juce::dontSendNotification);

            // What the last audio block used, while it differs from the knob.
            juce::var mark;
            if (heldStep < 0 && audioRuns)
            {
                auto* param = processorRef.params[(size_t) i];
                const float used = param->convertTo0to1 (processorRef.lastBlockValues[(size_t) i].load (std::memory_order_relaxed));
                // Both sides are in 0..1. With the knob at 0.500, a used value of 0.503 shows no
                // mark and 0.510 does.
                if (std::abs (used - param->getValue()) > 0.004f)
                    mark = (double) used;
            }
            auto& props = k->getProperties();
            const auto* old = props.getVarPointer ("heard");
            // Compares with the mark already shown, to avoid repainting for tiny moves: 0.510 to
            // 0.511 keeps the old mark, 0.510 to 0.512 replaces it. A mark that appears or
            // disappears always counts as a change.
            const bool same = (old == nullptr && mark.isVoid())
                           || (old != nullptr && ! mark.isVoid() && std::abs ((double) *old - (double) mark) <= 0.0015);
            if (! same)
            {
                if (mark.isVoid())
                    props.remove ("heard");
                else
                    props.set ("heard", mark);
                k->repaint();
            }
        }
        else if (auto* box = dynamic_cast<juce::ComboBox*> (c.widget))
        {
            // Choice values count from 0 and ids from 1, so a value of 2 selects id 3.
            const int id = juce::roundToInt (u) + 1;
            if (box->getSelectedId() != id)
                box->setSelectedId (id, juce::dontSendNotification);
        }
        else if (auto* b = dynamic_cast<juce::Button*> (c.widget))
        {
            const bool on = u >= 0.5f;
            if (b->getToggleState() != on)
                b->setToggleState (on, juce::dontSendNotification);
        }
    }
}

// Points the shared track widgets at another track. The order matters: the new track is stored
// first, because refreshTrackControls reads it back through chosenTrack.
void VeskPelquenEditor::selectTrack (int track)
{
    const int k = juce::jlimit (0, kNumTracks - 1, track);
    processorRef.currentTrack.store (k);
    processorRef.engine.selectedTrack.store (k);
    // The timer follows only choices made elsewhere; its own catching up would let go
    // of a step held right after this choice.
    shownTrack = k;

    for (auto& c : trackControls)
    {
        const int i = paramIndex (k, c.entry);
        // The property names one exact parameter, so it has to move to the new track's copy of the
        // entry.
        c.widget->getProperties().set ("midiTarget", i);
        // Per-track defaults (NOTE, PAN) come with the track.
        if (auto* s = dynamic_cast<juce::Slider*> (c.widget))
            s->setDoubleClickReturnValue (true, getParamSpec (i).def);
    }
    for (int i = 0; i < kNumTracks; ++i)
        trackKeys[(size_t) i].setToggleState (i == k, juce::dontSendNotification);

    // A held step does not carry over to another track. It is let go before the refresh, which
    // would otherwise still show values for that step.
    if (heldStep >= 0)
        holdStep (-1);
    refreshTrackControls();

    repaintSlot (Slot::stepKeys);
    repaintSlot (Slot::scorpionView);
    content.repaint();
}

// A plain click chooses the track. With the modifier down it flips that track's mute and leaves
// the choice, and any held step, as they are.
void VeskPelquenEditor::trackKeyClicked (int track)
{
    const int k = juce::jlimit (0, kNumTracks - 1, track);
    if (! juce::ModifierKeys::currentModifiers.isAltDown())
    {
        selectTrack (k);
        return;
    }

    // OPTION-click: that track's MUTE, whichever track is chosen.
    const int index = paramIndex (k, kMute);
    const bool muted = processorRef.rawValues[(size_t) index]->load() >= 0.5f;
    // Named after the result: a muted track gives UNMUTE. The transaction must begin before the
    // value changes, or the change would join the previous undo step.
    processorRef.undoManager.beginNewTransaction (ui::undoName (getTrackName (k) + (muted ? "  UNMUTE" : "  MUTE")));
    auto* param = processorRef.params[(size_t) index];
    // The gesture around the single write lets a host record the click as one complete edit.
    param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 (muted ? 0.0f : 1.0f));
    param->endChangeGesture();
    processorRef.apvts.copyState(); // into this transaction, not the next one
}
