#include "GuiRig.h"

using namespace vesk;
using namespace vesk::pelquen;
using test::Probe;

namespace
{
const juce::Rectangle<float> kBox { 10, 10, 380, 80 };

Probe panel (const juce::String& title, bool lit)
{
    return Probe (400, 100, 2.0f, [&] (juce::Graphics& g) {
        g.fillAll (palette().colour (0));
        LookAndFeel::drawPanel (g, kBox, 0.0f, title, lit);
    });
}

// Pixels in a strip of columns (title rows) that stand apart from the panel body.
int inkIn (const Probe& p, float fromX, float toX, juce::Colour body)
{
    int n = 0;
    for (float y = kBox.getY() + 11; y < kBox.getY() + 22; y += 0.5f)
        for (float x = fromX; x < toX; x += 0.5f)
            n += test::distance (p.at (x, y), body) > 60 ? 1 : 0;
    return n;
}
} // namespace

using Panels = test::LookRig;

TEST_F (Panels, FlatTitleBadgeCases)
{
    struct Case
    {
        const char* title;
        bool badge;
        bool text;
        float textX; // where the title text starts
    };
    const Case cases[] = {
        { "10  THE MIXER", true, true, 38 },
        { "HISTORY", false, true, 12 },
        { "A1 MIXER", false, true, 12 },  // letters and digits: no badge, drawn whole
        { " HISTORY", false, true, 12 },  // a leading space: no badge
        { "07 ", true, false, 38 },       // digits and nothing after the space
        { "", false, false, 12 },
    };
    for (int skin : { kSkinVesk, kSkinLuzNegra })
        for (bool lit : { true, false })
            for (const auto& c : cases)
            {
                SCOPED_TRACE (juce::String ("\"") + c.title + "\" skin " + juce::String (skin) + (lit ? " lit" : " unlit"));
                useSkin (skin);
                const auto& pal = palette();
                const auto probe = panel (c.title, lit);
                const auto body = pal.colour (0).overlaidWith (pal.colour (1, 0xdb));

                // The badge chip at (x + 12, y + 10, 20, 13), probed at a corner clear of the digits.
                const auto chip = probe.at (kBox.getX() + 13.5f, kBox.getY() + 11.5f);
                const auto chipColour = body.overlaidWith (lit ? pal.colour (8, 0xd1) : pal.colour (7, 0x99));
                if (c.badge)
                    EXPECT_LE (test::distance (chip, chipColour), 3);
                else
                    EXPECT_LE (test::distance (chip, body), 3);

                // The title text lies right of its start and nothing is drawn in the gap before it.
                const float start = kBox.getX() + c.textX;
                EXPECT_EQ (inkIn (probe, start - 5, start - 0.5f, body), 0);
                if (c.text)
                    EXPECT_GT (inkIn (probe, start, start + 40, body), 10);
                else
                    EXPECT_EQ (inkIn (probe, start, start + 200, body), 0);
            }
}

TEST_F (Panels, FlatFrameOutlineDimsWhenUnlit)
{
    useSkin (kSkinVesk);
    const auto& pal = palette();
    const auto bg = pal.colour (0);
    const auto litEdge = panel ("", true).at (200, kBox.getY() + 0.5f);
    const auto unlitEdge = panel ("", false).at (200, kBox.getY() + 0.5f);
    EXPECT_LE (test::distance (litEdge, bg.overlaidWith (pal.colour (1, 0xdb)).overlaidWith (pal.colour (2))), 12);
    EXPECT_LT (test::distance (unlitEdge, bg), test::distance (litEdge, bg));
    // The body.
    EXPECT_LE (test::distance (panel ("", true).at (200, 50), bg.overlaidWith (pal.colour (1, 0xdb))), 2);
}

TEST_F (Panels, MetalPanelHasATabWithDarkTitle)
{
    useSkin (kSkinAcero);
    const auto& pal = palette();
    for (bool lit : { true, false })
    {
        SCOPED_TRACE (lit);
        const auto probe = panel ("  10  THE MIXER  ", lit);
        // The tab at (x + 10, y - 1, tw + 16, 16) in colour 8 (0x8c unlit), over the frame.
        const auto tab = probe.at (kBox.getX() + 11.5f, kBox.getY() + 13.5f);
        EXPECT_LE (test::distance (tab, pal.colour (0).overlaidWith (lit ? pal.colour (8) : pal.colour (8, 0x8c))), 6);
        // No badge on metal: the digits are part of the tab's text, in colour 0 darkened.
        int dark = 0;
        for (float x = kBox.getX() + 10; x < kBox.getX() + 60; x += 0.5f)
            for (float y = kBox.getY(); y < kBox.getY() + 14; y += 0.5f)
                dark += probe.at (x, y).getBrightness() < 0.25f ? 1 : 0;
        EXPECT_GT (dark, 20);
        // Inside, a black wash at 0x1f and no rounded flat body.
        EXPECT_LE (test::distance (probe.at (200, 50), pal.colour (0).overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 0x1f))), 2);
    }
}

TEST_F (Panels, FieldsFlatAndMetal)
{
    struct Case
    {
        int skin;
        bool highlighted;
        juce::Colour fill;
    };
    const auto& vesk = getPalette (kSkinVesk);
    const auto& acero = getPalette (kSkinAcero);
    for (auto c : { Case { kSkinVesk, false, vesk.colour (3) }, Case { kSkinVesk, true, vesk.colour (4).brighter (0.06f) },
                    Case { kSkinAcero, false, acero.colour (3) }, Case { kSkinAcero, true, acero.colour (3) } })
    {
        SCOPED_TRACE (juce::String (c.skin) + (c.highlighted ? " highlighted" : ""));
        useSkin (c.skin);
        const Probe probe (120, 40, 10.0f, [&] (juce::Graphics& g) { LookAndFeel::drawField (g, { 10, 10, 100, 20 }, c.highlighted); });
        EXPECT_LE (test::distance (probe.at (60, 20), c.fill), 1);
        if (palette().metal)
        {
            // A black rim, and a lip of light just under the field.
            EXPECT_LE (probe.at (60, 10.2f).getBrightness(), 0.05f);
            const auto lip = probe.at (60, 30.75f); // under the rim, inside the lip line
            EXPECT_EQ (lip.getRed(), 0xff);
            EXPECT_NEAR (lip.getAlpha(), c.highlighted ? 0x40 : 0x1a, 10);
        }
    }
}
