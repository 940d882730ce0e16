/*
 * Computes the fade, light and timer speed of the page from the time shown, and draws its header.
 * The timing functions keep no state, so a frame depends only on the values passed in.
 * headerText() picks the words and their variant once, and drawHeader() scales them to whatever
 * box it gets.
 */
#include "views/CreditsLook.h"

#include "lookandfeel/Lettering.h"

#include <cmath>

namespace vesk::thanks
{
float fade (float t, float order) noexcept
{
    // The line of order 100 starts at 2.05 s, is half up at 2.35 s and full at 2.65 s.
    return juce::jlimit (0.0f, 1.0f, (t - 0.25f - 0.018f * order) / 0.6f);
}

float hintAlpha (float t) noexcept { return juce::jlimit (0.0f, 0.8f, t - 1.5f); }

// The band starts in the middle, and a full sweep there and back takes about 90 s.
float lightBand (float t) noexcept { return 0.5f + 0.42f * std::sin (0.07f * t); }

float lineBrightness (bool hovered, float centreX, float bandX, float pageWidth) noexcept
{
    if (hovered)
        return 1.25f;
    // A quarter of the page width from the band gives 0.5 and a factor of 0.96. A page without
    // width counts as far away, which avoids dividing by zero.
    const float away = pageWidth > 0.0f ? std::abs (centreX - bandX) / (0.5f * pageWidth) : 1.0f;
    return 0.86f + 0.2f * (1.0f - juce::jlimit (0.0f, 1.0f, away));
}

int nextTimerPeriod (float elapsed, int period) noexcept
{
    // The bound of 59 lets 33 through but not 66, so once slowed the period stays put and the
    // timer is not restarted again.
    return elapsed > 3.0f && period <= 59 ? 66 : period;
}

juce::String hintText (bool scrolls)
{
    return scrolls ? "SCROLL = MOVE   CLICK OR ESC = CLOSE" : "CLICK OR ESC = CLOSE";
}

HeaderText headerText (const juce::String& title)
{
    if (title.startsWithIgnoreCase ("VESK "))
    {
        const auto rest = title.substring (5);
        // A title such as "vesk abc" becomes "VESK abc": the first word is normalised and the rest
        // keeps its case.
        if (rest.trim().isNotEmpty() && rest.trim() != "VESK")
            return { "VESK " + rest, false };
    }
    return { "VESK", true };
}

void drawHeader (juce::Graphics& g, juce::Rectangle<float> box, const HeaderText& header, float fade)
{
    const float units = mark::wordUnits (header.text);
    // The header is designed 110 units high and 144 units wider than its text; u is the largest
    // scale at which both fit the box.
    const float u = juce::jmin (box.getHeight() / 110.0f, box.getWidth() / (units + 144.0f));
    // Written as a negation so that a NaN scale also returns.
    if (! (u > 0.0f) || fade <= 0.0f)
        return;
    const auto block = juce::Rectangle<float> ((units + 144.0f) * u, 110.0f * u).withCentre (box.getCentre());
    const float cy = block.getCentreY();

    // The lettering sets its own alpha on the hand strokes, so the whole header fades
    // as one layer while it comes up.
    juce::Graphics::ScopedSaveState saved (g);
    const bool fading = fade < 1.0f;
    if (fading)
    {
        // Clipping first keeps the transparency layer to the header's own area, with a small
        // margin for strokes that reach past the block.
        g.reduceClipRegion (block.expanded (4.0f * u + 2.0f).getSmallestIntegerContainer());
        g.beginTransparencyLayer (fade);
    }

    const mark::Colours colours { juce::Colour (0xffdcd8cc), juce::Colour (0xff3fd8f0) };
    const juce::Colour quiet (0xff8a877e);
    const mark::Hand hand { quiet };

    mark::symbol (g, block.withWidth (134.0f * u), colours, hand, true);

    const float textX = block.getX() + 134.0f * u;
    if (header.familyOnly)
        mark::word (g, header.text, textX, cy + 4.0f * u, 48.0f * u, colours, hand, false, { 3 }, true);
    else
        mark::word (g, header.text, textX, cy + 4.0f * u, 48.0f * u, colours, hand, true, {}, false);

    // The maker's word, small, ending where the text ends.
    const float makerSize = 80.0f * u / 11.0f;
    // Word units are widths at size 48, so they are scaled by size / 48 to place the right end.
    const float makerWidth = mark::wordUnits ("KELMORIA") * makerSize / 48.0f;
    mark::word (g, "KELMORIA", textX + units * u - makerWidth, cy + 25.0f * u + makerSize * 13.0f / 12.0f, makerSize,
                { quiet, quiet }, hand, false, {}, false);

    // The layer has to end before saved restores the graphics state on leaving.
    if (fading)
        g.endTransparencyLayer();
}
} // namespace vesk::thanks
