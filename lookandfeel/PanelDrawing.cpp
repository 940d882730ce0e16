/*
 * Paints the grounds that controls sit on, the field and the titled panel. Both routines ask
 * palette() on each call, so a changed skin shows at the next paint. Each has a metal branch that
 * draws everything it needs and returns, with the rounded look below it, so a change meant for
 * every skin has to be made in both branches.
 */
#include "lookandfeel/Drawing.h"
#include "lookandfeel/LookAndFeel.h"

namespace vesk::pelquen
{
using namespace drawing;

void LookAndFeel::drawField (juce::Graphics& g, juce::Rectangle<float> r, bool highlighted)
{
    const auto& p = palette();
    if (p.metal)
    {
        g.setColour (p.colour (3));
        g.fillRoundedRectangle (r, 2.0f);
        g.setColour (juce::Colours::black);
        g.drawRoundedRectangle (r, 2.0f, 1.2f);
        // A lip of light just under the field.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (highlighted ? 0x40 : 0x1a)));
        g.drawLine (r.getX() + 2, r.getBottom() + 0.5f, r.getRight() - 2, r.getBottom() + 0.5f, 0.8f);
        return;
    }

    g.setColour (highlighted ? p.colour (4).brighter (0.06f) : p.colour (3));
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (highlighted ? p.colour (8, 0x73) : p.colour (2));
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
}

// The unnamed float is not used. Drawing goes from back to front: ground, outline, title. An empty
// title ends the work after the outline.
void LookAndFeel::drawPanel (juce::Graphics& g, juce::Rectangle<float> r, float, const juce::String& title, bool lit)
{
    const auto& p = palette();
    if (p.metal)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1f));
        g.fillRect (r);
        g.setColour (p.colour (8, (juce::uint8) (lit ? 0x8c : 0x4c)));
        g.drawRect (r, 1.0f);

        const auto t = title.trim();
        if (t.isEmpty())
            return;
        const auto f = font (12.5f).boldened();
        // The tab is 16 wider than its text, 8 on each side once centred, and starts 1 above the
        // panel so that it covers the top outline.
        const auto tab = juce::Rectangle<float> (r.getX() + 10, r.getY() - 1, f.getStringWidthFloat (t) + 16, 16);
        g.setColour (lit ? p.colour (8) : p.colour (8, 0x8c));
        g.fillRect (tab);
        g.setColour (p.colour (0).darker (0.4f));
        g.setFont (f);
        g.drawText (t, tab, juce::Justification::centred, true);
        return;
    }

    g.setColour (p.colour (1, 0xdb));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (lit ? p.colour (2) : p.colour (2, 0x80));
    // Half a unit inward keeps the stroke inside r: with r at x 10 the line is centred on 10.5 and
    // covers 10 to 11.
    g.drawRoundedRectangle (box (r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1, r.getHeight() - 1), 4.0f, 1.0f);

    if (title.isEmpty())
        return;

    // "10  THE MIXER": a first word of digits is the panel's number, shown as a badge.
    const auto space = title.indexOfChar (' ');
    // In the example space is 2, first is "10" and the rest trims to "THE MIXER". Digits alone
    // give a badge and no text; a title that starts with a space has an empty first word and gets
    // no badge.
    const auto first = space < 0 ? title : title.substring (0, space);
    const bool badge = first.isNotEmpty() && first.containsOnly ("0123456789");
    const auto text = badge ? (space < 0 ? juce::String() : title.substring (space + 1).trim()) : title.trim();

    float textX = r.getX() + 12;
    if (badge)
    {
        const juce::Rectangle<float> chip (r.getX() + 12, r.getY() + 10, 20, 13);
        g.setColour (lit ? p.colour (8, 0xd1) : p.colour (7, 0x99));
        g.fillRoundedRectangle (chip, 2.0f);
        g.setColour (p.colour (3));
        g.setFont (data (10.0f));
        g.drawText (first, chip, juce::Justification::centred, false);
        // The chip ends at 32, which leaves a gap of 6 before the text.
        textX = r.getX() + 38;
    }

    if (text.isEmpty())
        return;
    g.setColour (lit ? p.colour (8, 0xd9) : secondaryText (p));
    g.setFont (heading (10.5f));
    g.drawText (text, juce::Rectangle<float> (textX, r.getY() + 9, 300, 15), juce::Justification::centredLeft, true);
}
} // namespace vesk::pelquen
