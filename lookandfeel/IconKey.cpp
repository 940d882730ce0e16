/*
 * Paints a toggleable key whose face is a small vector icon. paintButton draws the cap when the
 * key is on or pressed, picks the icon colour from the key's state and hands over to drawIcon.
 * That function is static and sets no colour itself, so a caller must set one before using it.
 */
#include "lookandfeel/IconKey.h"

#include "lookandfeel/Drawing.h"
#include "lookandfeel/Skin.h"

namespace vesk::pelquen::ui
{
using namespace drawing;

IconKey::IconKey (const juce::String& text, int iconType)
    : juce::Button (text), type (iconType)
{
    setTooltip (text);
}

void IconKey::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = palette();
    const bool on = getToggleState();
    const float w = (float) getWidth(), h = (float) getHeight();

    if (on || down)
    {
        g.setColour (p.colour (9, (juce::uint8) (p.syncopateHeadings ? 0x24 : 0x33)));
        // A radius of h / 2 gives the cap fully round ends.
        g.fillRoundedRectangle (box (1, 1, w - 2, h - 2), p.syncopateHeadings ? 3.0f : h / 2);
    }

    // The first match wins: disabled beats on, and on beats highlighted.
    g.setColour (! isEnabled() ? p.colour (7, 0x59) : on ? p.colour (9) : highlighted ? p.colour (8) : p.colour (7));
    // Centres the 14 x 14 icon box: a 30 x 20 key puts its corner at (8, 3).
    drawIcon (g, type, { (w - 14) / 2, (h - 14) / 2 });
}

void IconKey::drawIcon (juce::Graphics& g, int iconType, juce::Point<float> o)
{
    const juce::Point<float> c = o + juce::Point<float> (7, 7);
    const auto at = [o] (float x, float y) { return o + juce::Point<float> (x, y); };

    // The UNDO and REDO arcs, and their arrow heads at the arc's end (mirrored for REDO).
    const auto arcKey = [&] (float from, float to, float mirror)
    {
        juce::Path arc;
        arc.addCentredArc (o.x + 7, o.y + 8.5f, 5.5f, 5.0f, 0.0f, from, to, true);
        g.strokePath (arc, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        // Finds the arc's end by the same clockwise-from-twelve rule as the arc, so the head sits
        // on it. For UNDO, -1.9 gives about (1.8, 10.1) in the box.
        const auto e = at (7 + 5.5f * std::sin (to), 8.5f - 5.0f * std::cos (to));
        juce::Path head;
        // Mirror changes the sign of the x offsets only, so one triangle serves both directions.
        head.addTriangle (e.x - mirror * 3.2f, e.y - 2.6f, e.x + mirror * 1.2f, e.y + 1.4f, e.x - mirror * 3.4f, e.y + 2.4f);
        g.fillPath (head);
    };

    switch (iconType)
    {
        case kRandom:
            g.drawRoundedRectangle (o.x, o.y, 14, 14, 2.5f, 1.3f);
            for (auto d : { at (3.92f, 3.92f), at (10.08f, 3.92f), at (7, 7), at (3.92f, 10.08f), at (10.08f, 10.08f) })
                disc (g, d, 2.4f);
            break;

        case kUndo:
            arcKey (1.2f, -1.9f, 1.0f);
            break;

        case kRedo:
            arcKey (-1.2f, 1.9f, -1.0f);
            break;

        case kHistory:
            g.drawEllipse (o.x, o.y, 14, 14, 1.3f);
            g.drawLine (c.x, c.y, c.x, o.y + 3, 1.3f);
            g.drawLine (c.x, c.y, c.x + 3.5f, c.y + 1.5f, 1.3f);
            break;

        case kReset:
            g.drawEllipse (c.x - 5, c.y - 5, 10, 10, 1.3f);
            g.drawLine (c.x, c.y, c.x - 2.7018526f, c.y + 2.9495752f, 1.4f);
            // The dot lies on the hand's own ray, about 7.4 from the centre, outside the circle of
            // radius 5.
            disc (g, c + juce::Point<float> (-4.998427f, 5.456714f), 2.2f);
            break;

        case kMidi:
            g.drawEllipse (o.x, o.y, 14, 14, 1.3f);
            // Angle pi points straight down. Steps of 1.1 radians to each side leave a gap at the
            // top, where the notch is drawn.
            for (int k = -2; k <= 2; ++k)
                disc (g, polar (c, juce::MathConstants<float>::pi + (float) k * 1.1f, 4.0f), 2.2f);
            g.fillRect (c.x - 1.3f, o.y + 0.6f, 2.6f, 2.0f);
            break;

        // The braces keep puck local, as the jump to default may not skip its initialisation.
        case kPad:
        {
            g.drawRoundedRectangle (o.x + 0.5f, o.y + 0.5f, 13, 13, 2.0f, 1.3f);
            const auto puck = at (9.24f, 5.04f);
            g.drawLine (o.x + 2, puck.y, o.x + 12, puck.y, 0.7f);
            g.drawLine (puck.x, o.y + 2, puck.x, o.y + 12, 0.7f);
            disc (g, puck, 4.0f);
            break;
        }

        default:
            break;
    }
}
} // namespace vesk::pelquen::ui
