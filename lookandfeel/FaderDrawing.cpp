/*
 * Paints linear sliders in two forms: a vertical fader with track, fill and thumb, and a
 * horizontal line with a bar and a marker. The vertical form can show the "heard" value apart from
 * the thumb, while the horizontal one follows the position alone.
 */
#include "lookandfeel/Drawing.h"
#include "lookandfeel/LookAndFeel.h"

namespace vesk::pelquen
{
using namespace drawing;

void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float position, float, float, juce::Slider::SliderStyle style,
                                    juce::Slider& slider)
{
    const auto& p = palette();
    const float fx = (float) x, fy = (float) y, fw = (float) juce::jmax (0, width), fh = (float) juce::jmax (0, height);

    const bool vertical = style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical
                       || style == juce::Slider::TwoValueVertical || style == juce::Slider::ThreeValueVertical;

    if (vertical)
    {
        const float cx = fx + fw / 2;
        g.setColour (p.colour (3));
        g.fillRoundedRectangle (box (cx - 3, fy, 6, fh), 3.0f);

        // The fill shows what is heard; the thumb shows where the fader is.
        const auto heard = heardNumber (slider);
        // Heard runs from 0 to 1 upwards while y grows downwards: with fy 0 and fh 100, a heard
        // 0.25 puts the top at 75. Without it the fill ends at the thumb.
        const float top = heard ? fy + fh - juce::jlimit (0.0f, 1.0f, *heard) * fh : position;

        g.setColour (slider.isEnabled() ? p.colour (9, 0xbf) : p.colour (7, 0x66));
        g.fillRoundedRectangle (box (cx - 2, top, 4, fy + fh - top), 2.0f);

        if (heard)
        {
            // The line takes another colour when it would otherwise match the fill.
            g.setColour (p.colour (9) == p.colour (10) ? p.colour (8) : p.colour (10));
            g.fillRect (box (cx - 6, top - 1, 12, 2));
        }

        g.setColour (slider.isMouseOverOrDragging() ? p.colour (8) : p.colour (8, 0xd9));
        g.fillRoundedRectangle (box (cx - 9, position - 3, 18, 6), 2.0f);
        return;
    }

    const float cy = fy + fh / 2;
    g.setColour (p.colour (6));
    g.fillRect (box (fx, cy - 0.5f, fw, 1));

    // A range reaching below zero grows its bar from the middle: at width 100, position 30 fills
    // 30 to 50.
    const float origin = slider.getMinimum() < 0.0 ? fx + fw / 2 : fx;
    g.setColour (p.colour (8, 0xcc));
    g.fillRect (box (juce::jmin (position, origin), cy - 1.5f, std::abs (position - origin), 3));
    g.fillRect (box (position - 1, cy - 5.5f, 2, 11));
}
} // namespace vesk::pelquen
