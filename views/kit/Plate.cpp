/*
 * Draws one line of text on a translucent backing, sized from the font after its minimum height is
 * applied.
 */
#include "views/kit/Plate.h"

#include "lookandfeel/Legible.h"

namespace vesk::anima::plates
{
void plate (juce::Graphics& g, const juce::String& text, float x, float y, juce::Font font, const Ink& ink,
            bool rightAligned, bool dim, bool small)
{
    if (text.isEmpty())
        return;

    // Must precede the measuring below, or the box would fit the smaller font.
    const float floor = small ? 10.0f : 14.0f;
    if (font.getHeight() < floor)
        font = font.withHeight (floor);

    const float tw = font.getStringWidthFloat (text);
    const float th = font.getHeight();
    // With height 14 and y = 100 the box runs from 87 to 104.
    const juce::Rectangle<float> box ((rightAligned ? x - tw : x) - 4.0f, y - th + 1.0f, tw + 8.0f, th + 3.0f);

    g.setColour (ink.plate.withAlpha ((juce::uint8) 0xbf));
    g.fillRect (box);

    // Contrast is reckoned against the opaque colour, since what shows through the plate is
    // unknown here.
    const auto ground = ink.plate.withAlpha ((juce::uint8) 0xff);
    g.setColour (dim ? legible::faint (ink.text, ground) : legible::reach (ink.text, ground, 5.0f));
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (box.getX() + 4.0f, box.getY() - 1.0f, tw, th + 3.0f),
                rightAligned ? juce::Justification::centredRight : juce::Justification::centredLeft, false);
}
} // namespace vesk::anima::plates
