/*
 * Paints the background and the text of buttons, both steered by the key's "style" property, which
 * defaults to "pill". Preset and icon keys get little or no background, and the others are drawn
 * as a metal cap with an LED or as a flat field, depending on the palette. Both passes use
 * shownOn, so that the lit state and the text colour agree on what is heard rather than on what
 * was clicked.
 */
#include "lookandfeel/Drawing.h"
#include "lookandfeel/LookAndFeel.h"

namespace vesk::pelquen
{
using namespace drawing;

bool LookAndFeel::shownOn (const juce::Button& key)
{
    // The property's presence decides, not its value: a heard of false shows the key off even
    // while it is toggled on.
    if (const auto* heard = key.getProperties().getVarPointer ("heard"))
        return static_cast<bool> (*heard);
    return key.getToggleState();
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& key, const juce::Colour&,
                                        bool highlighted, bool down)
{
    const auto& p = palette();
    const auto style = textProperty (key, "style", "pill");
    const float w = (float) key.getWidth(), h = (float) key.getHeight();
    const auto r = inner (key.getWidth(), key.getHeight());

    if (style == "preset")
        return;

    if (style == "icon")
    {
        if (highlighted || down)
        {
            g.setColour (p.colour (8, 0x14));
            g.fillRect (r);
        }
        return;
    }

    const bool roll = style == "roll";
    const auto lit = p.colour (roll ? 9 : 8);
    const bool on = shownOn (key);
    // The outline that says "switched, but the engine still plays the other state".
    const auto pending = lit == p.colour (10) ? p.colour (8) : p.colour (10);
    // With the toggle on and heard false, this is true and the outline appears. Without the
    // property both sides come from the toggle, so they agree.
    const bool differs = key.getToggleState() != on;

    if (p.metal)
    {
        const auto body = box (1.0f, 1.0f, w - 2, h - 2);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
        // The shadow sits 1.2 lower than the body and is drawn first, so that only its lower edge
        // shows.
        g.fillRoundedRectangle (box (1.0f, 2.2f, w - 2, h - 2), 3.0f);

        // A pressed key loses the lighter top of its gradient, which makes it look pushed in.
        const auto top = down ? p.colour (4) : p.colour (4).brighter (0.15f);
        g.setGradientFill (juce::ColourGradient (top, 0.0f, 1.0f, p.colour (4).darker (0.35f), 0.0f, h - 1, false));
        g.fillRoundedRectangle (body, 3.0f);

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (highlighted ? 0x33 : 0x14)));
        g.drawRoundedRectangle (body, 3.0f, 0.8f);

        const juce::Point<float> led { 8.0f, h / 2 };
        if (on)
        {
            // The wide translucent halo goes under the LED, which is then drawn over its middle.
            g.setColour (p.colour (9, 0x59));
            disc (g, led, 11.0f);
        }
        g.setColour (on ? p.colour (9) : juce::Colour (0xff3a1612));
        disc (g, led, 5.0f);

        if (differs)
        {
            // Drawn last, so the body and its rim do not cover the outline.
            g.setColour (pending);
            g.drawRoundedRectangle (box (1.5f, 1.5f, w - 3, h - 3), 3.0f, 1.2f);
        }
        return;
    }

    if (on)
    {
        g.setColour (lit.withAlpha ((juce::uint8) 0xd9));
        g.fillRoundedRectangle (r, 3.0f);
    }
    else
    {
        drawField (g, r, highlighted);
    }

    if (roll)
    {
        // On a lit key the dot changes colour, since in the lit colour it would vanish into the
        // fill.
        g.setColour (on ? p.colour (3) : lit.withAlpha ((juce::uint8) 0x73));
        disc (g, { 4.5f, r.getCentreY() }, 4.0f);
    }

    if (differs)
    {
        g.setColour (pending);
        g.drawRoundedRectangle (box (1.0f, 1.0f, w - 2, h - 2), 3.0f, 1.4f);
    }
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& key, bool highlighted, bool)
{
    const auto& p = palette();
    const auto style = textProperty (key, "style", "pill");
    const bool ordinary = style != "icon" && style != "preset";

    juce::Colour colour;
    if (style == "icon")
        colour = highlighted ? p.colour (8) : secondaryText (p);
    else if (style == "preset")
        colour = p.metal ? p.colour (9) : (highlighted ? p.colour (8) : p.colour (8, 0xe6));
    else if (p.metal)
        colour = highlighted ? p.colour (8) : p.colour (8, 0xe0);
    else
        colour = shownOn (key) ? p.colour (3) : (highlighted ? p.colour (8) : secondaryText (p));

    // Comes after the style choices because a disabled key looks faint in each of them.
    if (! key.isEnabled())
        colour = faintText (p);

    juce::Font f = style == "preset" ? (p.metal ? data (16.0f).boldened() : font (15.5f))
                 : style == "icon"   ? font (16.0f)
                                     : font (12.0f);

    // Keep the text clear of the LED (every metal key drawn as a pill has one) or the dot.
    int inset = 0;
    if (p.metal && ordinary)
        inset = 10;
    else if (! p.metal && style == "roll")
        inset = 6;

    auto area = key.getLocalBounds();
    // The text is centred in what remains: on an 80 wide key an inset of 10 moves its centre from
    // 40 to 45.
    area.removeFromLeft (juce::jmin (inset, area.getWidth()));

    g.setColour (colour);
    g.setFont (f);
    // One line only: long text is squeezed to three quarters of its width before it is cut short.
    g.drawFittedText (key.getButtonText(), area, juce::Justification::centred, 1, 0.75f);
}
} // namespace vesk::pelquen
