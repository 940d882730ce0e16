/*
 * Edits the step being held: its condition, micro timing, accent, slide and locks. The first four
 * go through writeHeldStep, which changes a copy, compares it with the stored step and hands it to
 * setStep with an undo name. refreshStepDetail goes the other way and shows the row only while
 * heldStep is 0 or more, with refreshing set so that its updates are not taken for edits. A MICRO
 * drag opens its transaction at the start, and the writes that follow join it.
 */
#include "editor/Editor.h"

#include "editor/TrackWrite.h"
#include "model/UndoNames.h"

using namespace vesk::pelquen;

namespace
{
void pill (juce::Button& key, const juce::String& tooltip)
{
    key.getProperties().set ("style", "pill");
    key.setTooltip (tooltip);
    // Lit by the step, never by the click itself.
    key.setClickingTogglesState (false);
}
} // namespace

void VeskPelquenEditor::buildStepDetail()
{
    for (int c = 0; c < kNumConditions; ++c)
        conditionBox.addItem (conditionNames[c], c + 1);
    conditionBox.setTooltip ("CONDITION: when the held step's trig plays (1:2 the first of every two times round, FILL, PRE, NEI, 1ST, a chance ...)");
    conditionBox.onChange = [this]
    {
        if (refreshing)
            return;
        // No selection reports -1, which becomes condition 0.
        const int c = juce::jmax (0, conditionBox.getSelectedItemIndex());
        writeHeldStep ([c] (Step& s)
                       {
                           s.cond = (std::uint8_t) c;
                           // Choosing a condition other than 0 also places the trig if the step
                           // had none. Going back to 0 leaves the trig as it is.
                           if (c != 0)
                               s.trig = true;
                       },
                       conditionNames[juce::jlimit (0, kNumConditions - 1, c)]);
    };

    microSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    microSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    microSlider.setRange (-23.0, 23.0, 1.0);
    microSlider.setPopupDisplayEnabled (true, true, &content, 2000);
    microSlider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    microSlider.setTooltip ("MICRO: the held trig a little early or late (-23 .. +23 / 48 of a step)");
    microSlider.onDragStart = [this]
    {
        if (heldStep < 0)
            return;
        // Every value of the drag joins this one step.
        processorRef.apvts.copyState();
        // copyState has just flushed waiting parameter values into the state tree, so they stay
        // out of the transaction that begins here.
        processorRef.undoManager.beginNewTransaction (ui::undoName ("MICRO"));
    };
    microSlider.onValueChange = [this]
    {
        if (refreshing)
            return;
        const int m = juce::roundToInt (microSlider.getValue());
        writeHeldStep ([m] (Step& s) { s.micro = (std::int8_t) juce::jlimit (-23, 23, m); }, "MICRO");
    };

    pill (accentKey, "ACCENT: the held trig harder and brighter (the sting strikes)");
    accentKey.onClick = [this]
    {
        // The new value is the opposite of the stored step's accent, not of the key's look, so the
        // key cannot drift from the data.
        const bool on = ! binding::heldStepRecord (processorRef, heldStep).accent;
        writeHeldStep ([on] (Step& s)
                       {
                           s.accent = on;
                           // Switching accent on places a missing trig; switching it off keeps the
                           // trig.
                           s.trig = s.trig || on;
                       },
                       on ? "ACCENT" : "NO ACCENT");
    };

    pill (slideKey, "SLIDE: the held trig glides in from the last note, the envelopes go on");
    slideKey.onClick = [this]
    {
        const bool on = ! binding::heldStepRecord (processorRef, heldStep).slide;
        writeHeldStep ([on] (Step& s)
                       {
                           s.slide = on;
                           s.trig = s.trig || on;
                       },
                       on ? "SLIDE" : "NO SLIDE");
    };

    clearLocksKey.getProperties().set ("style", "pill");
    clearLocksKey.setTooltip ("CLEAR LOCKS: the held step's knobs back to the track's own");
    clearLocksKey.onClick = [this]
    {
        // With no step held there are no locks to clear, and -1 must not reach clearLocks as a
        // step number.
        if (heldStep < 0)
            return;
        processorRef.apvts.copyState();
        processorRef.clearLocks (chosenTrack(), heldStep);
    };

    letGoKey.getProperties().set ("style", "pill");
    letGoKey.setTooltip ("LET GO of the held step (Esc): the knobs are the track's again");
    letGoKey.onClick = [this] { holdStep (-1); };

    const std::pair<Slot, juce::Component*> row[] { { Slot::condition, &conditionBox }, { Slot::micro, &microSlider },
                                                    { Slot::accent, &accentKey },       { Slot::slide, &slideKey },
                                                    { Slot::clearLocks, &clearLocksKey }, { Slot::letGo, &letGoKey } };
    for (auto [slot, control] : row)
    {
        // The row names its writes after the step's field.
        control->getProperties().set (namesOwnEditsProperty, true);
        // addChildComponent leaves the control hidden; refreshStepDetail shows it once a step is
        // held.
        content.addChildComponent (*control);
        place (slot, *control);
    }
}

void VeskPelquenEditor::writeHeldStep (const std::function<void (Step&)>& change, const juce::String& label)
{
    if (heldStep < 0)
        return;
    const int t = chosenTrack();
    const auto& current = binding::heldStepRecord (processorRef, heldStep);
    // The change is made on a copy, so the stored step stays untouched for the comparison below.
    auto next = current;
    change (next);
    // An unchanged step records nothing; a named transaction begun for it would take in
    // whatever is recorded next.
    if (next == current)
        return;

    // A MICRO drag writes into the transaction its drag start began.
    const bool joinDrag = microSlider.isMouseButtonDown() && label == "MICRO";
    // Waiting parameter values are flushed before the step is written, so they do not become part
    // of its undo step. For a drag this was done at its start, and flushing again would put them
    // into the drag's transaction.
    if (! joinDrag)
        processorRef.apvts.copyState();
    // Steps count from 0 inside and from 1 in the undo name: heldStep 4 reads STEP 5.
    const auto name = ui::undoName (getTrackName (t) + "  STEP " + juce::String (heldStep + 1) + "  " + label);
    // The last argument is false during a drag, the one case where the transaction is already
    // open.
    processorRef.setStep (t, heldStep, next, name, ! joinDrag);
}

void VeskPelquenEditor::refreshStepDetail()
{
    const bool held = heldStep >= 0;
    for (auto* c : std::initializer_list<juce::Component*> { &conditionBox, &microSlider, &accentKey, &slideKey,
                                                             &clearLocksKey, &letGoKey })
        c->setVisible (held);
    if (! held)
        return;

    const auto step = binding::heldStepRecord (processorRef, heldStep);
    {
        // The guard puts refreshing back to its former value when the block ends, so edits made
        // afterwards count again.
        const juce::ScopedValueSetter<bool> guard (refreshing, true);
        conditionBox.setSelectedId (juce::jlimit (0, kNumConditions - 1, (int) step.cond) + 1, juce::dontSendNotification);
        // The value under a dragging mouse stays where the mouse put it.
        if (! microSlider.isMouseButtonDown())
            microSlider.setValue (step.micro, juce::dontSendNotification);
        accentKey.setToggleState (step.accent, juce::dontSendNotification);
        slideKey.setToggleState (step.slide, juce::dontSendNotification);
        // One lock that is not empty is enough to enable the key.
        bool locks = false;
        for (const auto& lock : step.locks)
            locks = locks || ! lock.isEmpty();
        clearLocksKey.setEnabled (locks);
    }
    content.repaint (trigsArea);
}
