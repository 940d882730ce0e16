/*
 * Sizes, places and paints tooltips. getTooltipBounds lays the text out with a width of 300 and
 * adds a margin; drawTooltip takes the margin off again and repeats the layout, so the 22 and 16
 * must stay equal in both or the text may wrap differently from the box made for it.
 */
#include "lookandfeel/LookAndFeel.h"

#include <cmath>

namespace vesk::pelquen
{
juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& text, juce::Point<int> mouse,
                                                    juce::Rectangle<int> area)
{
    const auto layout = tooltipLayout (text, 300.0f);
    const int lw = (int) std::ceil (layout.getWidth());
    const int lh = (int) std::ceil (layout.getHeight());
    const int w = juce::jmin (lw + 22, area.getWidth());
    const int h = juce::jmin (lh + 16, area.getHeight());

    // Open away from the nearer edges: right and below in the top-left quarter.
    const bool leftHalf = (float) mouse.x <= (float) area.getX() + (float) area.getWidth() / 2;
    const bool topHalf = (float) mouse.y <= (float) area.getY() + (float) area.getHeight() / 2;
    // The box is lw + 22 wide, so mouse.x - 34 - lw puts its right edge 12 left of the mouse; in
    // the same way its bottom edge ends 8 above.
    int x = leftHalf ? mouse.x + 16 : mouse.x - 34 - lw;
    int y = topHalf ? mouse.y + 20 : mouse.y - 24 - lh;

    // A box that would cross the edge of the area is pushed back in, even if it then covers the
    // mouse.
    x = juce::jlimit (area.getX(), area.getX() + juce::jmax (0, area.getWidth() - w), x);
    y = juce::jlimit (area.getY(), area.getY() + juce::jmax (0, area.getHeight() - h), y);
    return { x, y, w, h };
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto& p = palette();
    g.fillAll (p.colour (3));
    g.setColour (p.colour (8, 0x66));
    g.drawRect (0, 0, width, height, 1);
    g.fillRect (0, 0, 3, height);

    const float w = (float) juce::jmax (0, width - 22), h = (float) juce::jmax (0, height - 16);
    tooltipLayout (text, w).draw (g, { 11.0f, 8.0f, w, h });
}
} // namespace vesk::pelquen
