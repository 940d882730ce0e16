/*
 * Groups what the user does with the mouse into undo steps and names them after the values that
 * changed. rememberTick keeps a recent copy of the values and the transaction name. mouseDown
 * compares with it and decides where a new step begins, mouseUp names the step, and nameAgain has
 * another try later. Naming flushes the parameters first, as their changes reach the undo manager
 * late. Popup clicks look for a MIDI menu or a module menu before they count as a gesture.
 */
#include "editor/Editor.h"

#include "model/UndoNames.h"
#include "views/MidiMenu.h"

using namespace vesk::pelquen;

namespace
{
bool isPopupClick (const juce::MouseEvent& e) { return e.mods.isRightButtonDown() || e.mods.isCtrlDown(); }

// What changed since start, in the parameters' own texts.
juce::String labelSince (const VeskPelquenProcessor& processor, const gesture::Values& start, const gesture::Values& now)
{
    return gesture::label (start, now, [&processor] (int index, float plain)
    {
        auto* p = processor.params[(size_t) index];
        return p->getText (p->convertTo0to1 (plain), 24).trim();
    });
}
} // namespace

void VeskPelquenEditor::listenToMouse()
{
    // The surface's listener sees every press inside it, after the pressed control's own
    // handling; presses on the margins reach the editor's own mouseDown.
    content.addMouseListener (this, true);
    setWantsKeyboardFocus (true);

    // Moves the parameter tree records only after the release are named once more, unless
    // a new press came meanwhile.
    nameAgain.call = [this]
    {
        if (gestureCount == releasedGesture)
            nameGesture();
    };
}

gesture::Values VeskPelquenEditor::plainValues() const
{
    gesture::Values v {};
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto* p = processorRef.params[(size_t) i];
        v[(size_t) i] = p->convertFrom0to1 (p->getValue());
    }
    return v;
}

void VeskPelquenEditor::flushParameters()
{
    // The returned copy is not needed. copyState first writes pending parameter changes into the
    // state tree, and that is what records them with the undo manager.
    processorRef.apvts.copyState();
}

bool VeskPelquenEditor::namesOwnEdits (const juce::Component* c)
{
    for (; c != nullptr; c = c->getParentComponent())
        if ((bool) c->getProperties().getWithDefault (namesOwnEditsProperty, false))
            return true;
    return false;
}

std::optional<int> VeskPelquenEditor::nearestMidiTarget (const juce::Component* c) const
{
    // The first property found ends the walk even if it is -1, so a child can mask a target set
    // further out.
    for (; c != nullptr && c != this; c = c->getParentComponent())
        if (const auto* v = c->getProperties().getVarPointer ("midiTarget"))
            return (int) *v;
    return std::nullopt;
}

//==============================================================================
void VeskPelquenEditor::mouseDown (const juce::MouseEvent& e)
{
    auto* hit = e.eventComponent;

    if (isPopupClick (e))
    {
        const auto target = nearestMidiTarget (hit);
        if (target.has_value() && *target >= 0)
        {
            juce::Component::SafePointer<VeskPelquenEditor> self (this);
            ui::showMidiMenu (processorRef, *target, hit, [self] (const juce::String& text)
            {
                if (self != nullptr)
                    self->say (text);
            });
            return;
        }
        if (hit == &content)
        {
            const auto zones = modules::zones();
            if (const auto* zone = modules::zoneAt (zones, e.getEventRelativeTo (&content).position.roundToInt()))
            {
                showModuleMenu (*zone);
                return;
            }
        }
    }

    // A gesture starts.
    gesture::Press press;
    press.namesOwnEdits = namesOwnEdits (hit);
    // Has to be read before the flush below, which can add actions to this transaction.
    press.pending = processorRef.undoManager.getNumActionsInCurrentTransaction() == 0;
    press.opened = gesture::openedByPress (press.pending, transactionBefore, processorRef.undoManager.getCurrentTransactionName());
    if (const auto target = nearestMidiTarget (hit); target.has_value() && *target < kNumParams)
        press.target = *target;

    const auto now = plainValues();
    const bool wrote = gesture::wroteTarget (press, tickValues, now);
    gestureStart = gesture::startOf (press, tickValues, now);
    // Counted also for controls that name their own edits, so a late nameAgain from an earlier
    // release does not interfere with this press.
    ++gestureCount;

    if (press.namesOwnEdits)
        return;
    auto& undo = processorRef.undoManager;
    // A flush records changes into whichever transaction is current. Opening a step first puts the
    // pending changes in the new one; opening it afterwards leaves them in the old one. The second
    // test needs the action count as it is after the flush.
    if (gesture::opensBeforeFlush (press, wrote))
        undo.beginNewTransaction();
    flushParameters();
    if (gesture::opensAfterFlush (press, wrote, undo.getNumActionsInCurrentTransaction()))
        undo.beginNewTransaction();
}

void VeskPelquenEditor::mouseMove (const juce::MouseEvent&)
{
    noteTransaction();
}

void VeskPelquenEditor::mouseEnter (const juce::MouseEvent&)
{
    noteTransaction();
}

void VeskPelquenEditor::rememberTick()
{
    // A press compares with these: its control may have written before the editor hears of it.
    tickValues = plainValues();
    noteTransaction();
}

void VeskPelquenEditor::noteTransaction()
{
    transactionBefore = processorRef.undoManager.getCurrentTransactionName();
}

void VeskPelquenEditor::mouseUp (const juce::MouseEvent&)
{
    nameGesture();
    // Say gesture 5 is released: if a new press raises the count to 6 before the delayed call
    // comes, the call sees the difference and leaves the name alone.
    releasedGesture = gestureCount;
    nameAgain.startTimer (300);
}

void VeskPelquenEditor::nameChoice (int index)
{
    // While a button is down the gesture names its own transaction at the release.
    if (juce::Desktop::getInstance().getMainMouseSource().isDragging())
        return;
    flushParameters();
    auto& undo = processorRef.undoManager;
    if (! gesture::wantsName (undo.getNumActionsInCurrentTransaction(), undo.getCurrentTransactionName()))
        return;
    const auto now = plainValues();
    // Start and now can differ in this one parameter only, so the label leaves out anything else
    // that moved since the last tick.
    auto start = now;
    start[(size_t) index] = tickValues[(size_t) index];
    undo.setCurrentTransactionName (ui::undoName (labelSince (processorRef, start, now)));
    noteTransaction();
}

void VeskPelquenEditor::nameGesture()
{
    flushParameters();
    auto& undo = processorRef.undoManager;
    if (! gesture::wantsName (undo.getNumActionsInCurrentTransaction(), undo.getCurrentTransactionName()))
        return;

    undo.setCurrentTransactionName (ui::undoName (labelSince (processorRef, gestureStart, plainValues())));
    // Noted at once, so the next press does not take this new name for a transaction its own
    // control opened.
    noteTransaction();
}
