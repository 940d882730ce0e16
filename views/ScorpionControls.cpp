/*
 * Turns mouse input on the animal into parameter moves, track choices, trigs and undo steps. The
 * constructor fills `touch` with zones whose callbacks do the work: press stores the starting knob
 * positions in startUp and startSideways, and drag works out each new value from those starts plus
 * the whole distance moved. The mouse handlers first ask whether the pointer is on the step strip,
 * then on a leg, and leave the rest to `touch`. The legs zone has to stay first in the list,
 * because mouseDown recognises it by that place.
 */
#include "views/ScorpionView.h"

#include "model/KnobMapping.h"
#include "model/PelquenParams.h"
#include "model/UndoNames.h"
#include "processor/Processor.h"

#include <cmath>

namespace vesk::pelquen::ui
{
namespace
{
// A middle dot with two blanks on each side, written as UTF-8 bytes so the text doesn't depend on
// the encoding of the source.
const juce::String dot = juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  "));
} // namespace

ScorpionView::ScorpionView (VeskPelquenProcessor& p) : processor (p)
{
    setOpaque (true);
    touch.fine = 0.25f;
    touch.wheelStep = 60.0f;

    // Legs go in before the other zones: mouseDown compares the zone under a popup click with
    // touch.zones.front().
    addLegs();
    addZone ("tail", "SIDEWAYS: CUTOFF" + dot + "UP: RESONANCE  (THE TAIL)", kCutoff, kResonance, "THE TAIL",
             [this] (Point q) { return distanceToLine (q, shape().tail) < 13.0f; });
    // The sideways entry is passed before the up entry, whatever order the help text uses. Here
    // ENV AMOUNT is sideways and DRIVE is up.
    addZone ("claws", "UP: DRIVE" + dot + "SIDEWAYS: ENV AMOUNT  (THE CLAWS)", kEnvAmount, kDrive, "THE CLAWS",
             [this] (Point q)
             {
                 const auto sh = shape();
                 return distanceToLine (q, sh.clawLeft) < 12.0f || distanceToLine (q, sh.clawRight) < 12.0f;
             });
    addZone ("body", "UP: WEIGHT" + dot + "SIDEWAYS: SUB  (THE BODY)", kSub, kWeight, "THE BODY",
             [this] (Point q)
             {
                 // The left and top edges belong to the body, the right and bottom ones don't, so
                 // a rectangle without width or height is never hit.
                 const auto b = shape().body;
                 return q.x >= b.getX() && q.x < b.getRight() && q.y >= b.getY() && q.y < b.getBottom();
             });

    touch.onName = [this] (const juce::String& name) { openStep (name); };
    touch.onMenu = [this] (juce::RangedAudioParameter* param, const juce::MouseEvent&)
    {
        // The menu callback wants an index, so the parameter is looked up by pointer. A null
        // parameter, or one that isn't in the list, opens no menu.
        const auto found = std::find (processor.params.begin(), processor.params.end(), param);
        if (param != nullptr && found != processor.params.end() && onMidiMenu)
            onMidiMenu ((int) (found - processor.params.begin()), this);
    };
}

void ScorpionView::addLegs()
{
    vesk::anima::Zone z;
    z.id = "legs";
    z.help = "CLICK: THIS TRACK" + dot + "UP: ITS LEVEL" + dot + "DOUBLE-CLICK: MUTE";
    z.twoAxes = false;
    z.cursor = (int) juce::MouseCursor::UpDownResizeCursor;
    z.hit = [this] (Point q) { return legHit (q) >= 0; };
    z.press = [this] (Point q)
    {
        // The leg is fixed at the press: the drag, its undo name and its parameter keep using
        // legTrack even when the pointer leaves the leg. The clamp below keeps the index valid if
        // no leg was hit.
        legTrack = legHit (q);
        startUp = processor.rawValues[(size_t) indexOf (juce::jlimit (0, 3, legTrack), kLevel)]->load();
    };
    z.drag = [this] (const vesk::anima::Drag& d, vesk::anima::Touch& t)
    {
        if (legTrack < 0)
            return;
        // LEVEL's raw value serves as its knob position, without the toKnob and fromKnob steps the
        // other zones use. No result means there is no height to scale by, and the level stays
        // put.
        const auto knob = upKnob (startUp, d.delta.y, (float) getHeight());
        if (! knob)
            return;
        auto* param = processor.params[(size_t) indexOf (legTrack, kLevel)];
        t.set (param, *knob);
        t.readout = getTrackName (legTrack) + "  LEVEL  " + param->getCurrentValueAsText();
    };
    z.name = [this] (int) { return undoName (getTrackName (juce::jlimit (0, 3, legTrack)) + "  LEVEL  (THE LEGS)"); };
    z.param = [this] (int) -> juce::RangedAudioParameter*
    { return processor.params[(size_t) indexOf (juce::jlimit (0, 3, legTrack), kLevel)]; };
    touch.zones.push_back (std::move (z));
}

void ScorpionView::addZone (const juce::String& id, const juce::String& help, int sidewaysEntry, int upEntry,
                            const juce::String& title, std::function<bool (Point)> hit)
{
    vesk::anima::Zone z;
    z.id = id;
    z.help = help;
    z.twoAxes = true;
    z.cursor = (int) juce::MouseCursor::UpDownLeftRightResizeCursor;
    z.hit = std::move (hit);
    // Both starts are stored because the axis isn't known until the drag moves. The entries are
    // captured by value, since these callbacks outlive the call to addZone.
    z.press = [this, sidewaysEntry, upEntry] (Point)
    {
        const int t = chosenTrack();
        const int s = indexOf (t, sidewaysEntry), u = indexOf (t, upEntry);
        startSideways = toKnob (s, processor.rawValues[(size_t) s]->load());
        startUp = toKnob (u, processor.rawValues[(size_t) u]->load());
    };
    z.drag = [this, sidewaysEntry, upEntry] (const vesk::anima::Drag& d, vesk::anima::Touch& t)
    {
        // Axis 2 is sideways and any other value counts as up; name and param below choose by the
        // same test, so the undo text and the parameter match what the drag moves.
        const bool sideways = d.axis == 2;
        const int entry = sideways ? sidewaysEntry : upEntry;
        const int index = indexOf (chosenTrack(), entry);
        // A view without width (or without drawing height) has no scale: nothing moves.
        const auto knob = sideways ? sidewaysKnob (startSideways, d.delta.x, (float) getWidth())
                                   : upKnob (startUp, d.delta.y, (float) getHeight());
        if (! knob)
            return;
        auto* param = processor.params[(size_t) index];
        t.set (param, fromKnob (index, *knob));
        t.readout = getTrackSpec (entry).name + "  " + param->getCurrentValueAsText();
    };
    z.name = [this, sidewaysEntry, upEntry, title] (int axis)
    {
        const int entry = axis == 2 ? sidewaysEntry : upEntry;
        return undoName (getTrackName (chosenTrack()) + "  " + getTrackSpec (entry).name + "  (" + title + ")");
    };
    z.param = [this, sidewaysEntry, upEntry] (int axis) -> juce::RangedAudioParameter*
    { return processor.params[(size_t) indexOf (chosenTrack(), axis == 2 ? sidewaysEntry : upEntry)]; };
    touch.zones.push_back (std::move (z));
}

//==============================================================================
// The parameter tree writes moves into the history on its own timer; flushing here puts
// them into the step they belong to before another one opens.
void ScorpionView::flushToHistory()
{
    // The returned copy is dropped. The call is made because copyState first writes waiting
    // parameter values into the tree, where the undo manager records them.
    processor.apvts.copyState();
}

void ScorpionView::openStep (const juce::String& name)
{
    flushToHistory();
    processor.undoManager.beginNewTransaction (name);
}

void ScorpionView::showCursor (int kind)
{
    // Called on every mouse move, so an unchanged kind returns before a new cursor is built and
    // set.
    if (kind == cursorKind)
        return;
    cursorKind = kind;
    setMouseCursor (juce::MouseCursor ((juce::MouseCursor::StandardCursorType) kind));
}

//==============================================================================
void ScorpionView::mouseMove (const juce::MouseEvent& e)
{
    // A foot's code is row * 64 + step, and negative off the strip: 130 is row 2, step 2.
    const int code = footHit (e.position);
    if (code != hoverStep)
    {
        hoverStep = code;
        hoverHelp = code >= 0 ? "CLICK: TRIG" + dot + "SHIFT-CLICK: HOLD THE STEP FOR LOCKS" : juce::String();
        showCursor (code >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        repaint();
    }
    if (code >= 0)
        return; // the strip leaves the zone hover alone

    const bool changed = touch.hoverAt (e.position);
    // Set on every move, not only when the hover changes: leaving the strip has just put back the
    // normal cursor, while the zone hover may be the same as before.
    showCursor (touch.cursor());
    if (changed)
        repaint();
}

void ScorpionView::mouseExit (const juce::MouseEvent&)
{
    hoverStep = -1;
    hoverHelp.clear();
    if (touch.leave())
        repaint();
}

void ScorpionView::mouseDown (const juce::MouseEvent& e)
{
    const bool popup = vesk::anima::Touch::isPopup (e.mods);
    const int chosen = chosenTrack();
    const int code = footHit (e.position);

    if (code >= 0)
    {
        const int row = code / 64, step = code % 64;
        if (row != chosen && onTrack)
            onTrack (row);
        if (e.mods.isShiftDown())
        {
            // Shift-clicking the held step sends -1, which lets it go; another step's number
            // replaces it. Shift is tested before popup, so a shifted popup click still holds.
            if (onHold)
                onHold (getHeldStep && getHeldStep() == step ? -1 : step);
        }
        else if (! popup)
        {
            processor.toggleTrig (row, step);
        }
    }
    else
    {
        const int t = legHit (e.position);
        if (t >= 0 && ! popup && t != chosen && onTrack)
            onTrack (t);

        if (popup)
        {
            const auto* z = touch.zoneAt (e.position);
            // A popup click runs no press, so the leg is stored here. Otherwise the legs zone
            // would offer the LEVEL of the leg pressed last.
            if (z != nullptr && z == &touch.zones.front())
                legTrack = t;
            touch.popupAt (e);
            pressed = false;
        }
        else
        {
            pressed = touch.pressAt (e.position);
        }
    }
    repaint();
}

void ScorpionView::mouseDrag (const juce::MouseEvent& e)
{
    // Presses on the strip and popup clicks leave this false, so dragging after them moves no
    // parameter.
    if (! pressed)
        return;
    // Whole pixels from the press, so a drag decides its axis on what the hand did.
    const auto raw = e.position - e.mouseDownPosition;
    if (touch.dragBy ({ (float) juce::roundToInt (raw.x), (float) juce::roundToInt (raw.y) }, e.mods))
        repaint();
}

void ScorpionView::mouseUp (const juce::MouseEvent& e)
{
    if (pressed)
    {
        // Release first, then flush, so that the last values of the drag land in its own step
        // before another one opens.
        touch.releaseAt (e.position);
        flushToHistory();
    }
    pressed = false;
    repaint();
}

void ScorpionView::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int t = legHit (e.position);
    if (t < 0)
        return;
    const int index = indexOf (t, kMute);
    // A raw value under 0.5 means the track sounds now, so the double-click mutes it; otherwise it
    // unmutes.
    const bool mute = processor.rawValues[(size_t) index]->load() < 0.5f;
    openStep (undoName (getTrackName (t) + (mute ? "  MUTE" : "  UNMUTE")));
    auto* param = processor.params[(size_t) index];
    // The gesture brackets the change so a host can record it as one touch. setValueNotifyingHost
    // takes 0..1, hence the conversion.
    param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 (mute ? 1.0f : 0.0f));
    param->endChangeGesture();
    flushToHistory();
    repaint();
}

// Every wheel event is a whole gesture, and so its own undo step.
void ScorpionView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! touch.wheelAt (e.position, wheel.deltaY, e.mods.isShiftDown()))
        return;
    flushToHistory();
    repaint();
}
} // namespace vesk::pelquen::ui
