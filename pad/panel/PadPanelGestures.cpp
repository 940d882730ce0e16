/*
 * Turns pointer, wheel, key and timer events into axis values of the engine, sent through
 * setValueNotifyingHost so that the host hears of them. A press decides what the whole gesture
 * moves: dragAxis of 0 or more means one axis by vertical travel, -1 means the dot itself.
 * mouseDrag relies on what mouseDown stored, and mouseUp clears it. All of them measure against
 * padArea, which resized sets. The timer ages the trail and chooses between a full refresh and a
 * repaint of the pad.
 */
#include "pad/panel/PadLayout.h"
#include "pad/panel/PadPanel.h"

namespace vesk::pad
{
float Panel::axisValue (int axis) const
{
    return engine.axes[axis] != nullptr ? engine.axes[axis]->getValue() : 0.0f;
}

void Panel::moveDotTo (juce::Point<float> pointer)
{
    // Without a pad position for the pointer neither axis is touched, so X and Y are skipped
    // together.
    const auto point = pointerToPad (padArea, pointer);
    if (! point)
        return;
    if (auto* x = engine.axes[0])
        x->setValueNotifyingHost (point->x);
    if (auto* y = engine.axes[1])
        y->setValueNotifyingHost (point->y);
}

void Panel::mouseDown (const juce::MouseEvent& e)
{
    if (! padArea.contains (e.getPosition()))
        return;
    // Tested before isOn() and press(), so MIDI learn can be reached while the pad is off and
    // opening it starts no touch.
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown())
    {
        if (midiMenu)
            midiMenu ({ 0, 1, 2, 3 }, "THE PAD", this);
        return;
    }
    if (! engine.isOn())
    {
        if (say)
            say ("PAD IS OFF  |  PRESS ON");
        return;
    }

    engine.press();
    dragAxis = dragAxisFor (engine.isCorners(), e.mods);
    if (dragAxis >= 0)
    {
        // The value and height at the press are kept, so each drag event is worked out from the
        // start and no rounding adds up.
        dragStartValue = axisValue (dragAxis);
        dragStartY = e.getPosition().y;
    }
    else
    {
        moveDotTo (e.position);
    }
}

void Panel::mouseDrag (const juce::MouseEvent& e)
{
    // mouseDown returns before press() when the press falls outside the pad, opens the menu or
    // finds the pad off.
    if (! engine.held)
        return;
    if (dragAxis < 0)
    {
        moveDotTo (e.position);
        return;
    }
    if (auto* axis = engine.axes[dragAxis])
        axis->setValueNotifyingHost (verticalDragValue (dragStartValue, dragStartY, e.getPosition().y, padArea.getHeight()));
}

void Panel::mouseUp (const juce::MouseEvent&)
{
    dragAxis = -1;
    engine.release();
}

void Panel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! padArea.contains (e.getPosition()))
        return;
    const int axisIndex = wheelAxisFor (engine.isCorners(), e.mods);
    if (axisIndex < 0)
        return;
    // The wheel moves relative to the current value and stops at the ends: from 0.98, a delta of
    // 0.1 gives 1.03, sent as 1.0.
    if (auto* axis = engine.axes[axisIndex])
        axis->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, axis->getValue() + 0.5f * wheelDelta (wheel)));
}

bool Panel::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::escapeKey) && ! key.getModifiers().isAnyModifierKeyDown() && onClose)
    {
        // No member is used after this call, as the owner may delete the panel in it.
        onClose();
        return true;
    }
    return false;
}

void Panel::resized()
{
    const auto l = layoutPanel (getLocalBounds(), laidOutCorners, engine.setup.showRandom);
    closeKey.setBounds (l.close);
    for (int i = 0; i < 4; ++i)
    {
        targetKeys[i].setBounds (l.target[i]);
        cornerKeys[i].setBounds (l.corner[i]);
    }
    onKey.setBounds (l.on);
    modeKey.setBounds (l.mode);
    holdKey.setBounds (l.hold);
    resetKey.setBounds (l.reset);
    templatesKey.setBounds (l.templates);
    randomKey.setBounds (l.random);
    driveKey.setBounds (l.drive);
    shapeKey.setBounds (l.shape);
    rateKey.setBounds (l.rate);
    sizeSlider.setBounds (l.size);
    padArea = l.pad;
}

void Panel::timerCallback()
{
    advanceTrail (trail, trailHead, lastDot, axisValue (0), axisValue (1));

    if (engine.changeCount != seenChangeCount)
    {
        // Stored before the refresh, so a change made during it is noticed at the next tick.
        seenChangeCount = engine.changeCount;
        refresh();
        return;
    }
    // Only the dot, its trail and its read-outs move between engine changes.
    const auto region = padArea.expanded (4).getIntersection (getLocalBounds());
    if (! region.isEmpty())
        repaint (region);
}
} // namespace vesk::pad
