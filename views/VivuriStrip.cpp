/*
 * Turns mouse input on the strip into parameter moves and shore changes. A press goes through
 * strip::hitTest, which leads to a drag, a status message or the shore menu. A drag opens an undo
 * transaction and a host gesture on the press, writes values as the mouse moves and closes the
 * gesture on release; the two dragging flags carry that state between the mouse calls. A menu
 * choice comes back later through shoreMenuHandler, and answerShoreMenu has the new shore set
 * worked out before handing it to the processor.
 */
#include "views/VivuriStrip.h"

#include "model/UndoNames.h"
#include "processor/Processor.h"

#include <cmath>

namespace vesk::pelquen::ui
{
const char* const VivuriStrip::tooltipText =
    "THE SHORES. A is always the knobs. Click B .. H to take a preset (or the knobs as they are now) as a shore. "
    "Drag along the line to send the ferry between them: the sound crosses, the knobs never move. "
    "Shores live in the song, not in presets";

VivuriStrip::VivuriStrip (VeskPelquenProcessor& processorToShow) : processor (processorToShow)
{
    setTooltip (tooltipText);
}

VivuriStrip::~VivuriStrip()
{
    onSay = nullptr;
    setTooltip ({});
}

//==============================================================================
float VivuriStrip::raw (int index) const
{
    // A value that is not finite reads as 0, so the switches then count as off and the route as
    // its shortest, two shores.
    const float v = processor.rawValues[(size_t) index]->load();
    return std::isfinite (v) ? v : 0.0f;
}

bool VivuriStrip::padMode() const { return raw (kVivuriPad) > 0.5f; }
bool VivuriStrip::crossingOn() const { return raw (kVivuriOn) > 0.5f; }

void VivuriStrip::say (const juce::String& message)
{
    // Calling an empty std::function throws, and nobody has to be listening.
    if (onSay)
        onSay (message);
}

// The parameter tree records moves into the undo manager only when it flushes: flushing
// before a gesture keeps earlier moves out of its transaction, flushing after each move
// keeps the move in it.
void VivuriStrip::flushParameters()
{
    // Called for its side effect: copyState flushes pending parameter values into the tree before
    // copying it. The copy itself is dropped.
    processor.apvts.copyState();
}

void VivuriStrip::set (int index, float value)
{
    auto* param = processor.params[(size_t) index];
    // Callers pass real units, but the host interface takes 0..1, hence the conversion.
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void VivuriStrip::movePuck (juce::Point<float> position)
{
    // With no square to map onto, the puck stays where it was. The gesture is still closed by
    // mouseUp.
    const auto point = strip::padPointAt (position, strip::padSide ((float) getHeight()));
    if (! point)
        return;
    set (kVivuriPadX, point->x);
    set (kVivuriPadY, point->y);
    flushParameters();
}

void VivuriStrip::moveFerry (float x)
{
    // The route is read afresh on each move, since the same x means another position when the
    // number of shores changes.
    const int shores = strip::shoresOnRoute (raw (kVivuriRoute));
    set (kVivuriPos, strip::ferryPositionAt (x, (float) getWidth(), shores));
    flushParameters();
}

//==============================================================================
void VivuriStrip::mouseDown (const juce::MouseEvent& e)
{
    // Returning before the hit test leaves both dragging flags false, so the drag and release that
    // follow move nothing.
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown())
        return;

    using Kind = strip::Hit::Kind;
    const auto hit = strip::hitTest (e.position, (float) getWidth(), (float) getHeight(), padMode());
    switch (hit.kind)
    {
        case Kind::puck:
            draggingPuck = true;
            // The order matters: flush earlier moves into the old transaction, open the new one,
            // begin the gestures, then move. Flushing after beginNewTransaction would put those
            // earlier moves into this undo step.
            flushParameters();
            processor.undoManager.beginNewTransaction (undoName ("ZUVUVI  THE PUCK"));
            processor.params[(size_t) kVivuriPadX]->beginChangeGesture();
            processor.params[(size_t) kVivuriPadY]->beginChangeGesture();
            // The press already moves the puck, so a click without a drag makes it jump there.
            movePuck (e.position);
            repaint();
            break;

        case Kind::ferry:
            draggingFerry = true;
            flushParameters();
            processor.undoManager.beginNewTransaction (undoName ("ZUVUVI  THE FERRY"));
            processor.params[(size_t) kVivuriPos]->beginChangeGesture();
            moveFerry (e.position.x);
            repaint();
            break;

        case Kind::cornerW:
            say ("CORNER W  |  ALWAYS THE KNOBS  |  TURN A KNOB AND W CHANGES");
            break;

        case Kind::cellA:
            say ("SHORE A  |  ALWAYS THE KNOBS  |  TURN A KNOB AND SHORE A CHANGES");
            break;

        case Kind::shore:
            showShoreMenu (hit.shore);
            break;

        case Kind::none:
            break;
    }
}

void VivuriStrip::mouseDrag (const juce::MouseEvent& e)
{
    // At most one flag is set, as a press starts one kind of drag. The mouse may leave the strip
    // meanwhile; the position helpers clamp to 0..1.
    if (draggingPuck)
        movePuck (e.position);
    else if (draggingFerry)
        moveFerry (e.position.x);
    repaint();
}

void VivuriStrip::mouseUp (const juce::MouseEvent&)
{
    if (draggingPuck)
    {
        draggingPuck = false;
        // Each beginChangeGesture from mouseDown needs its matching end here, or the host would go
        // on treating the parameter as being held.
        processor.params[(size_t) kVivuriPadX]->endChangeGesture();
        processor.params[(size_t) kVivuriPadY]->endChangeGesture();
        if (! crossingOn())
            say ("ZUVUVI IS OFF  |  TURN IT ON TO HEAR THE PAD");
    }
    else if (draggingFerry)
    {
        draggingFerry = false;
        processor.params[(size_t) kVivuriPos]->endChangeGesture();
        if (! crossingOn())
            say ("ZUVUVI IS OFF  |  TURN IT ON TO HEAR THE CROSSING");
    }
}

//==============================================================================
strip::ShoreMenu VivuriStrip::shoreMenu (int shore, const juce::Array<juce::File>& files) const
{
    return strip::makeShoreMenu (processor.shores, shore, padMode(), processor.presetName, files);
}

std::function<void (int)> VivuriStrip::shoreMenuHandler (int shore, juce::Array<juce::File> files)
{
    // The menu is asynchronous, so the strip may be deleted before the answer comes; the
    // SafePointer then reads null and the choice is dropped. The files are captured by value,
    // because a file id is an index into exactly this list.
    return [self = juce::Component::SafePointer<VivuriStrip> (this), shore, files] (int id)
    {
        if (self != nullptr)
            self->answerShoreMenu (shore, id, files);
    };
}

void VivuriStrip::showShoreMenu (int shore)
{
    // The folder is read once and the same list goes to the menu and its handler. Listing it again
    // for the answer could shift the indices if a file had come or gone.
    const auto files = strip::userPresetFiles (VeskPelquenProcessor::getUserPresetFolder());
    const auto area = localAreaToGlobal (strip::cellBox (shore, (float) getWidth()).getSmallestIntegerContainer());
    shoreMenu (shore, files).toPopupMenu().showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (area), shoreMenuHandler (shore, files));
}

void VivuriStrip::answerShoreMenu (int shore, int id, const juce::Array<juce::File>& files)
{
    if (id <= 0)
        return;

    // Takes the knobs in real units, not 0..1, at the moment of the answer rather than when the
    // menu opened. The parameter list must be at least as long as vivuri::Values and in the same
    // order.
    vivuri::Values knobs {};
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i] = processor.params[i]->convertFrom0to1 (processor.params[i]->getValue());

    // File values go through the processor's reader, which skips what is not a finite
    // number and clamps the rest into range.
    const auto change = strip::answerShoreMenu (processor.shores, shore, id, processor.presetName, knobs, files,
                                                [this] (const juce::File& f) { return processor.filePresetValues (f); });
    // No new set means the choice changes nothing, so no undo step is made. Otherwise pending knob
    // moves are flushed first, to keep them out of the shore's step.
    if (change.next)
    {
        flushParameters();
        processor.changeShores (*change.next, change.name);
    }

    // Read after the change, so the message names what the shore holds now.
    say (strip::shoreReport (processor.shores, shore));
    repaint();
}
} // namespace vesk::pelquen::ui
