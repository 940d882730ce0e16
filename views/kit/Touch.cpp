/*
 * Turns mouse events into zone callbacks and host change gestures. A press picks the active zone,
 * drags wait for a threshold that fixes the axis, and then each one reaches the zone, which moves
 * parameters through set(). Release closes what set() opened. A wheel step runs the same sequence
 * in a single call, without making the zone active.
 */
#include "views/kit/Touch.h"

#include <algorithm>
#include <cmath>

namespace vesk::anima
{
namespace
{
// How far a drag must go before it decides its axis, and how much wider than tall a
// two-axis drag must be to count as SIDEWAYS.
constexpr float twoAxisThreshold = 5.0f;
constexpr float oneAxisThreshold = 2.0f;
constexpr float sidewaysRatio = 1.4f;
} // namespace

Touch::Touch()
{
    // A gesture moves a handful of parameters; keep set() from allocating mid-drag.
    touched.reserve (8);
}

const Zone* Touch::zoneAt (juce::Point<float> p) const
{
    for (const auto& z : zones)
        if (z.hit && z.hit (p))
            return &z;
    return nullptr;
}

void Touch::set (juce::RangedAudioParameter* parameter, float value)
{
    if (parameter == nullptr)
        return;
    // The list records which gestures are open, so begin is sent once per parameter and before its
    // first value.
    if (std::find (touched.begin(), touched.end(), parameter) == touched.end())
    {
        touched.push_back (parameter);
        parameter->beginChangeGesture();
    }
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

bool Touch::isPopup (const juce::ModifierKeys& mods)
{
    return mods.isRightButtonDown() || mods.isCtrlDown();
}

juce::MouseCursor::StandardCursorType Touch::cursor() const
{
    return hover != nullptr ? (juce::MouseCursor::StandardCursorType) hover->cursor
                            : juce::MouseCursor::NormalCursor;
}

bool Touch::hoverAt (juce::Point<float> p)
{
    const auto* z = zoneAt (p);
    const bool changed = z != hover;
    hover = z;
    return changed;
}

bool Touch::leave()
{
    // During a drag the hover stays, so the zone keeps its cursor when the pointer leaves the
    // view.
    if (active != nullptr || hover == nullptr)
        return false;
    hover = nullptr;
    return true;
}

bool Touch::pressAt (juce::Point<float> p)
{
    active = hover = zoneAt (p);
    started = false;
    // Clears the axis of the previous gesture, so the new drag has to decide again.
    current = {};
    current.start = p;
    if (active != nullptr && active->press)
        active->press (p);
    return active != nullptr;
}

void Touch::popupAt (const juce::MouseEvent& e)
{
    const auto* z = zoneAt (e.position);
    if (z != nullptr && z->param && onMenu)
        onMenu (z->param (Zone::up), e);
}

bool Touch::dragBy (juce::Point<float> offset, const juce::ModifierKeys& mods)
{
    if (active == nullptr || isPopup (mods))
        return false;

    // The offset is the total since the press, so changing shift mid-drag rescales all of it: 40
    // px becomes 10 at the default fine. A two-axis drag then needs 20 px of real movement to
    // start.
    const auto d = offset * (mods.isShiftDown() ? fine : 1.0f);
    if (current.axis == Zone::undecided)
    {
        const float m = d.getDistanceFromOrigin();
        if (active->twoAxes)
        {
            if (m < twoAxisThreshold)
                return false;
            // (8, 4) is sideways since 8 > 5.6; (6, 5) is up since 6 < 7. The choice then holds
            // until the gesture ends.
            current.axis = std::abs (d.x) > sidewaysRatio * std::abs (d.y) ? Zone::sideways : Zone::up;
        }
        else
        {
            if (m < oneAxisThreshold)
                return false;
            current.axis = Zone::up;
        }
        started = true;
        // Called before the first drag callback, so the undo step is open when the first value
        // changes.
        if (onName && active->name)
            onName (active->name (current.axis));
    }

    current.delta = d;
    current.now = current.start + d;
    current.wheel = false;
    if (active->drag)
        active->drag (current, *this);
    return true;
}

bool Touch::wheelAt (juce::Point<float> p, float deltaY, bool shift)
{
    const auto* z = zoneAt (p);
    if (z == nullptr || ! z->drag)
        return false;

    const float k = shift ? fine : 1.0f;
    current = {};
    current.start = current.now = p;
    // Screen y grows downward, so a positive wheel delta becomes upward movement: 0.1 gives -6 px
    // by default, or -1.5 with shift.
    current.delta = { 0.0f, -deltaY * wheelStep * k };
    current.axis = Zone::up;
    current.wheel = true;

    if (z->press)
        z->press (p);
    if (onName && z->name)
        onName (z->name (Zone::up));
    z->drag (current, *this);

    // Closes the gesture at once, so the next wheel step begins its own.
    endGesture();
    hover = zoneAt (p);
    return true;
}

void Touch::releaseAt (juce::Point<float> p)
{
    endGesture();
    hover = zoneAt (p);
}

void Touch::endGesture()
{
    for (auto* parameter : touched)
        parameter->endChangeGesture();
    // Emptied after the end calls, so the next set() of the same parameter begins a new gesture.
    touched.clear();
    readout.clear();
    started = false;
    active = nullptr;
}
} // namespace vesk::anima
