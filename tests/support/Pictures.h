#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk::test
{
// Two pictures of the same size with the same pixel everywhere in `area` (the whole
// picture when empty).
inline bool samePixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area = {})
{
    if (area.isEmpty())
    {
        if (a.getBounds() != b.getBounds())
            return false;
        area = a.getBounds();
    }
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace vesk::test
