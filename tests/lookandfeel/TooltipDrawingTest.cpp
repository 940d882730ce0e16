/*
 * Checks where a tooltip opens, how its text wraps and how it is painted. tooltipLayout wraps the
 * text to a width, getTooltipBounds adds a margin of 22 by 16 and places the box near the mouse,
 * and drawTooltip paints into the size it is given. The placement test derives its numbers from
 * the same layout, so it does not depend on the font's exact metrics.
 */
#include "GuiRig.h"

#include <cmath>

using namespace vesk;
using namespace vesk::pelquen;
using test::Probe;

using Tooltips = test::LookRig;

TEST_F (Tooltips, OpensAwayFromTheNearerEdgesAndStaysInsideTheArea)
{
    useSkin (kSkinLuzNegra);
    const juce::String tip ("CUTOFF: where the filter closes");
    const auto layout = LookAndFeel::tooltipLayout (tip, 300);
    // Rounded up, since the bounds are whole pixels and must not cut off a fraction of the text.
    const int lw = (int) std::ceil (layout.getWidth()), lh = (int) std::ceil (layout.getHeight());
    const juce::Rectangle<int> area (100, 50, 800, 600); // centre (500, 350)

    struct Case
    {
        const char* what;
        juce::Point<int> mouse;
        int x, y; // expected top-left
    };
    // Right and below means mouse + (16, 20): (120, 60) gives (136, 80). On the left, 34 is the
    // margin of 22 plus a gap of 12, so the box ends at 880 - 12 = 868. Above, 24 is 16 plus a gap
    // of 8.
    const Case cases[] = {
        { "top left: right of and below the mouse", { 120, 60 }, 136, 80 },
        { "on the centre counts as the first half", { 500, 350 }, 516, 370 },
        { "top right: left of the mouse", { 880, 60 }, 880 - 34 - lw, 80 },
        { "bottom left: above the mouse", { 120, 640 }, 136, 640 - 24 - lh },
        { "bottom right: left and above", { 890, 640 }, 890 - 34 - lw, 640 - 24 - lh },
        { "right edge just past the centre", { 501, 351 }, 501 - 34 - lw, 351 - 24 - lh },
        { "left of the area: clamped in", { 20, 60 }, 100, 80 },
        { "below the area: clamped in", { 120, 900 }, 136, 650 - (lh + 16) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto b = lnf->getTooltipBounds (tip, c.mouse, area);
        EXPECT_EQ (b.getWidth(), lw + 22);
        EXPECT_EQ (b.getHeight(), lh + 16);
        // The same clamp is applied to the expected position. A mouse at x 20 would give 36, which
        // is raised to the area's left edge at 100.
        EXPECT_EQ (b.getX(), juce::jlimit (area.getX(), area.getRight() - b.getWidth(), c.x));
        EXPECT_EQ (b.getY(), juce::jlimit (area.getY(), area.getBottom() - b.getHeight(), c.y));
        EXPECT_TRUE (area.contains (b));
    }
}

TEST_F (Tooltips, NeverLargerThanTheArea)
{
    const juce::String tip ("A LONG TOOLTIP THAT WRAPS OVER SEVERAL LINES OF TEXT IN THE BODY FONT, MORE THAN THE AREA HOLDS");
    const juce::Rectangle<int> area (10, 10, 60, 30);
    const auto b = lnf->getTooltipBounds (tip, { 30, 20 }, area);
    // Once the size is cut down to the area's, only one position is left inside it.
    EXPECT_EQ (b, area);
}

TEST_F (Tooltips, WrapsAtThreeHundred)
{
    const auto layout = LookAndFeel::tooltipLayout (
        "RANDOM (R): rolls new values for the ticked parts; ORIGINAL takes you back to what you had before you rolled", 300);
    EXPECT_GT (layout.getNumLines(), 1);
    EXPECT_LE (layout.getWidth(), 300.0f);
}

TEST_F (Tooltips, DrawnWithABarAndAFrame)
{
    for (int skin : { kSkinVesk, kSkinAcero })
    {
        SCOPED_TRACE (skin);
        useSkin (skin);
        const auto& p = palette();
        const Probe probe (200, 40, 2.0f, [&] (juce::Graphics& g) { lnf->drawTooltip (g, "HISTORY (H)", 200, 40); });
        const auto accent = p.colour (3).overlaidWith (p.colour (8, 0x66));
        EXPECT_LE (test::distance (probe.at (1.5f, 20), accent), 2);   // the bar
        EXPECT_LE (test::distance (probe.at (100, 0.5f), accent), 2);  // the frame
        EXPECT_LE (test::distance (probe.at (190, 30), p.colour (3)), 1); // the body
        // The text in colour 8 from (11, 8).
        int ink = 0;
        // Half-pixel steps give 98 by 32 samples. Asking for just over 10 near the text colour
        // keeps the check independent of glyph shapes.
        for (float x = 11; x < 60; x += 0.5f)
            for (float y = 8; y < 24; y += 0.5f)
                ink += test::distance (probe.at (x, y), p.colour (8)) < 30 ? 1 : 0;
        EXPECT_GT (ink, 10);
        int before = 0;
        // The column at x 8 lies between the bar and the text and has to be plain fill. The top
        // and bottom 2 pixels are left out because of the frame.
        for (float y = 2; y < 38; y += 0.5f)
            before += test::distance (probe.at (8, y), p.colour (3)) > 2 ? 1 : 0;
        EXPECT_EQ (before, 0);
    }
}
