/*
 * Does the arithmetic between mouse input and the pad's 0..1 values, and ages the trail behind the
 * dot. These are free functions that keep no state of their own; the trail's state belongs to the
 * caller.
 */
#include "pad/panel/PadGestures.h"

#include "pad/panel/PadLayout.h"

#include <cmath>

namespace vesk::pad
{
std::optional<juce::Point<float>> pointerToPad (juce::Rectangle<int> padArea, juce::Point<float> pointer)
{
    const auto inner = innerSquare (padArea).toFloat();
    // A pad squeezed below its margins has no mapping: dividing by 0 would hand NaN to the axes.
    if (inner.getWidth() <= 0.0f || inner.getHeight() <= 0.0f)
        return std::nullopt;
    // With an inner square from 8 to 208 on both sides, a pointer at (58, 58) gives x 50 / 200 =
    // 0.25 and y 150 / 200 = 0.75.
    const float x = (pointer.x - inner.getX()) / inner.getWidth();
    const float y = (inner.getBottom() - pointer.y) / inner.getHeight();
    return juce::Point<float> (juce::jlimit (0.0f, 1.0f, x), juce::jlimit (0.0f, 1.0f, y));
}

juce::Point<float> padToPointer (juce::Rectangle<int> padArea, float x, float y)
{
    const auto inner = innerSquare (padArea).toFloat();
    return { inner.getX() + x * inner.getWidth(), inner.getBottom() - y * inner.getHeight() };
}

int dragAxisFor (bool corners, const juce::ModifierKeys& mods)
{
    if (corners)
        return -1;
    // Option is tested first, so Option and Shift together drag Z.
    if (mods.isAltDown())
        return 2;
    if (mods.isShiftDown())
        return 3;
    return -1;
}

float verticalDragValue (float startValue, int startY, int pointerY, int padHeight)
{
    // Measured from the press, not the last event, so nothing accumulates. From 0.2, 50 pixels up
    // on a 200-pixel pad gives 0.45.
    const float d = padHeight < 2 ? 1.0f : (float) padHeight;
    return juce::jlimit (0.0f, 1.0f, startValue + (float) (startY - pointerY) / d);
}

int wheelAxisFor (bool corners, const juce::ModifierKeys& mods)
{
    if (corners)
        return -1;
    return mods.isShiftDown() ? 3 : 2;
}

float wheelDelta (const juce::MouseWheelDetails& wheel)
{
    // Some systems report Shift+scroll as a horizontal turn, and this keeps it usable for W.
    return std::abs (wheel.deltaY) > std::abs (wheel.deltaX) ? wheel.deltaY : wheel.deltaX;
}

void advanceTrail (Trail& trail, int& head, juce::Point<float>& lastDot, float x, float y)
{
    if (x != lastDot.x || y != lastDot.y)
    {
        lastDot = { x, y };
        trail[(size_t) head] = { x, y, 0.0f };
        // At most one slot is used per call, so a slot comes round again after 32 calls at the
        // earliest, when its point has long faded.
        head = (head + 1) % kTrailLength;
    }
    for (auto& p : trail)
        p.age = juce::jmin (1.0f, p.age + kTrailAgeing);
}
} // namespace vesk::pad
