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
const juce::String dot = juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  "));

bool isPopup (const juce::ModifierKeys& mods)
{
    return mods.isPopupMenu() || mods.isCtrlDown();
}
} // namespace

ScorpionView::ScorpionView (VeskPelquenProcessor& p) : processor (p)
{
    setOpaque (true);
    touch.fine = 0.25f;
    touch.wheelStep = 60.0f;

    addLegs();
    addZone ("tail", "SIDEWAYS: CUTOFF" + dot + "UP: RESONANCE  (THE TAIL)", kCutoff, kResonance, "THE TAIL",
             [this] (Point q) { return distanceToLine (q, shape().tail) < 13.0f; });
    addZone ("claws", "UP: DRIVE" + dot + "SIDEWAYS: ENV AMOUNT  (THE CLAWS)", kEnvAmount, kDrive, "THE CLAWS",
             [this] (Point q)
             {
                 const auto sh = shape();
                 return distanceToLine (q, sh.clawLeft) < 12.0f || distanceToLine (q, sh.clawRight) < 12.0f;
             });
    addZone ("body", "UP: WEIGHT" + dot + "SIDEWAYS: SUB  (THE BODY)", kSub, kWeight, "THE BODY",
             [this] (Point q)
             {
                 const auto b = shape().body;
                 return q.x >= b.getX() && q.x < b.getRight() && q.y >= b.getY() && q.y < b.getBottom();
             });

    touch.onName = [this] (const juce::String& name) { openStep (name); };
    touch.onMenu = [this] (juce::RangedAudioParameter* param, const juce::MouseEvent&)
    {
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
        legTrack = legHit (q);
        startUp = processor.rawValues[(size_t) indexOf (juce::jlimit (0, 3, legTrack), kLevel)]->load();
    };
    z.drag = [this] (const vesk::anima::Drag& d, vesk::anima::Touch& t)
    {
        if (legTrack < 0)
            return;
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
    z.press = [this, sidewaysEntry, upEntry] (Point)
    {
        const int t = chosenTrack();
        const int s = indexOf (t, sidewaysEntry), u = indexOf (t, upEntry);
        startSideways = toKnob (s, processor.rawValues[(size_t) s]->load());
        startUp = toKnob (u, processor.rawValues[(size_t) u]->load());
    };
    z.drag = [this, sidewaysEntry, upEntry] (const vesk::anima::Drag& d, vesk::anima::Touch& t)
    {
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

const vesk::anima::Zone* ScorpionView::zoneAt (Point p) const
{
    for (const auto& z : touch.zones)
        if (z.hit && z.hit (p))
            return &z;
    return nullptr;
}

//==============================================================================
// The parameter tree writes moves into the history on its own timer; flushing here puts
// them into the step they belong to before another one opens.
void ScorpionView::flushToHistory()
{
    processor.apvts.copyState();
}

void ScorpionView::openStep (const juce::String& name)
{
    flushToHistory();
    processor.undoManager.beginNewTransaction (name);
}

void ScorpionView::endTouch()
{
    for (auto* param : touch.touched)
        param->endChangeGesture();
    touch.touched.clear();
    touch.readout.clear();
    touch.started = false;
    flushToHistory();
}

void ScorpionView::showCursor (int kind)
{
    if (kind == cursorKind)
        return;
    cursorKind = kind;
    setMouseCursor (juce::MouseCursor ((juce::MouseCursor::StandardCursorType) kind));
}

//==============================================================================
void ScorpionView::mouseMove (const juce::MouseEvent& e)
{
    const int code = footHit (e.position);
    if (code != hoverStep)
    {
        hoverStep = code;
        hoverHelp = code >= 0 ? "CLICK: TRIG" + dot + "SHIFT-CLICK: HOLD THE STEP FOR LOCKS" : juce::String();
        showCursor (code >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        repaint();
    }
    if (code >= 0)
        return;

    const auto* z = zoneAt (e.position);
    showCursor (z != nullptr ? z->cursor : (int) juce::MouseCursor::NormalCursor);
    if (z != touch.hover)
    {
        touch.hover = z;
        repaint();
    }
}

void ScorpionView::mouseExit (const juce::MouseEvent&)
{
    hoverStep = -1;
    hoverHelp.clear();
    if (touch.active == nullptr && touch.hover != nullptr)
    {
        touch.hover = nullptr;
        repaint();
    }
}

void ScorpionView::mouseDown (const juce::MouseEvent& e)
{
    const bool popup = isPopup (e.mods);
    const int chosen = chosenTrack();
    const int code = footHit (e.position);

    if (code >= 0)
    {
        const int row = code / 64, step = code % 64;
        if (row != chosen && onTrack)
            onTrack (row);
        if (e.mods.isShiftDown())
        {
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

        const auto* z = zoneAt (e.position);
        if (popup)
        {
            if (z != nullptr && z == &touch.zones.front())
                legTrack = t;
            if (z != nullptr && z->param && touch.onMenu)
                touch.onMenu (z->param (1), e);
            pressed = false;
        }
        else
        {
            touch.active = touch.hover = z;
            touch.started = false;
            touch.current = {};
            touch.current.start = e.mouseDownPosition;
            pressed = z != nullptr;
            if (z != nullptr && z->press)
                z->press (e.mouseDownPosition);
        }
    }
    repaint();
}

void ScorpionView::mouseDrag (const juce::MouseEvent& e)
{
    const auto* z = touch.active;
    if (! pressed || z == nullptr || isPopup (e.mods))
        return;

    const float k = e.mods.isShiftDown() ? touch.fine : 1.0f;
    const auto raw = e.position - e.mouseDownPosition;
    const Point offset { (float) juce::roundToInt (raw.x) * k, (float) juce::roundToInt (raw.y) * k };

    if (touch.current.axis == 0)
    {
        touch.current.axis = decideAxis (offset, z->twoAxes);
        if (touch.current.axis == 0)
            return;
    }
    if (! touch.started)
    {
        touch.started = true;
        if (touch.onName && z->name)
            touch.onName (z->name (touch.current.axis));
    }

    touch.current.delta = offset;
    touch.current.now = touch.current.start + offset;
    touch.current.wheel = false;
    if (z->drag)
        z->drag (touch.current, touch);
    repaint();
}

void ScorpionView::mouseUp (const juce::MouseEvent& e)
{
    if (pressed)
    {
        endTouch();
        touch.active = nullptr;
        touch.hover = zoneAt (e.position);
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
    const bool mute = processor.rawValues[(size_t) index]->load() < 0.5f;
    openStep (undoName (getTrackName (t) + (mute ? "  MUTE" : "  UNMUTE")));
    auto* param = processor.params[(size_t) index];
    param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 (mute ? 1.0f : 0.0f));
    param->endChangeGesture();
    flushToHistory();
    repaint();
}

void ScorpionView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto* z = zoneAt (e.position);
    if (z == nullptr || ! z->drag)
        return;

    const float k = e.mods.isShiftDown() ? touch.fine : 1.0f;
    touch.current = {};
    touch.current.start = touch.current.now = e.position;
    touch.current.delta = { 0.0f, -wheel.deltaY * touch.wheelStep * k };
    touch.current.axis = 1;
    touch.current.wheel = true;

    if (z->press)
        z->press (e.position);
    if (touch.onName && z->name)
        touch.onName (z->name (1));
    z->drag (touch.current, touch);
    endTouch();
    repaint();
}
} // namespace vesk::pelquen::ui
