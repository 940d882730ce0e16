/*
 * Checks how text buttons are drawn, by calling the look and feel's background and text functions
 * directly and reading pixels back. Each case goes through setUp, which writes the style, toggle
 * state and "heard" value, then through background() or text(), which render only that layer. The
 * skin must be set first, since expected and drawn colours both come from the palette. Flat skins
 * and the metal skin Acero have separate tests because their bodies differ, but both rely on one
 * rule: "heard" decides whether a key looks on, and a mismatch with the toggle draws the pending
 * outline.
 */
#include "GuiRig.h"

using namespace vesk;
using namespace vesk::pelquen;
using test::Probe;

namespace
{
constexpr int kW = 60, kH = 24;

// Renders one layer of a key at a time, so that text never covers the body pixels being sampled
// and a body never colours the measured text.
class Keys : public test::LookRig
{
protected:
    Probe background (juce::TextButton& key, bool highlighted = false, bool down = false)
    {
        key.setSize (kW, kH);
        return Probe (kW, kH, 4.0f, [&] (juce::Graphics& g) {
            // Red is passed as the button's own colour, while the tests expect palette colours, so
            // a body that took it up would fail.
            lnf->drawButtonBackground (g, key, juce::Colours::red, highlighted, down);
        });
    }

    Probe text (juce::TextButton& key, bool highlighted = false)
    {
        key.setSize (kW, kH);
        // Only the text lands on a transparent image, so a pixel's alpha tells how far a letter
        // covers it.
        return Probe (kW, kH, 1.0f, [&] (juce::Graphics& g) { lnf->drawButtonText (g, key, highlighted, false); });
    }

    static void setUp (juce::TextButton& key, const char* style, bool toggle, std::optional<bool> heard)
    {
        // The key is reused from case to case, so old properties go first; otherwise a "heard"
        // left behind would override the next toggle state. The enabled flag and the text are not
        // touched.
        key.getProperties().clear();
        if (style != nullptr)
            key.getProperties().set ("style", style);
        key.setToggleState (toggle, juce::dontSendNotification);
        if (heard)
            key.getProperties().set ("heard", *heard);
    }

    // The colour of the text where it is most covered (rounding of dark colours keeps
    // even stems a little short of full cover).
    static juce::Colour inkColour (const Probe& p)
    {
        // Two passes: the first finds the highest alpha, the second averages the colour of the
        // pixels that have exactly that alpha. If the peak is 250, pixels at 249 are ignored,
        // which keeps blended edges out.
        int most = 0;
        for (int y = 0; y < p.image.getHeight(); ++y)
            for (int x = 0; x < p.image.getWidth(); ++x)
                most = std::max (most, (int) p.image.getPixelAt (x, y).getAlpha());
        int r = 0, g = 0, b = 0, n = 0;
        for (int y = 0; y < p.image.getHeight(); ++y)
            for (int x = 0; x < p.image.getWidth(); ++x)
                if (const auto c = p.image.getPixelAt (x, y); most > 0 && c.getAlpha() == most)
                {
                    r += c.getRed();
                    g += c.getGreen();
                    b += c.getBlue();
                    ++n;
                }
        // The average comes back opaque, whatever the peak alpha was. A blank image gives
        // transparent black, which cannot match an opaque expected colour.
        return n == 0 ? juce::Colour() : juce::Colour ((juce::uint8) (r / n), (juce::uint8) (g / n), (juce::uint8) (b / n));
    }

    static float inkCentreX (const Probe& p)
    {
        double sum = 0, weight = 0;
        for (int y = 0; y < p.image.getHeight(); ++y)
            for (int x = 0; x < p.image.getWidth(); ++x)
            {
                const auto a = p.image.getPixelAt (x, y).getAlpha();
                // Weighted by alpha and measured at pixel centres, so ink in column 29 alone gives
                // 29.5. A blank image gives -1, far from the expected centres.
                sum += (x + 0.5) * a;
                weight += a;
            }
        return weight > 0 ? (float) (sum / weight) : -1.0f;
    }

    juce::TextButton key;
};
} // namespace

TEST_F (Keys, FlatKeysShowOnOffAndThePendingOutline)
{
    struct Case
    {
        const char* what;
        const char* style;
        bool toggle;
        std::optional<bool> heard;
        int body;         // palette colour of the key's middle; -1: lit colour at 0xd9
        bool pending;     // the outline in colour 10
    };
    // The body follows "heard" where it is present and the toggle otherwise; the outline appears
    // only where the two disagree. Toggle on with heard off therefore gives an unlit body, colour
    // 3, and an outline.
    const Case cases[] = {
        { "pill off", "pill", false, {}, 3, false },
        { "pill on", "pill", true, {}, -1, false },
        { "no style draws as a pill", nullptr, true, {}, -1, false },
        { "unknown style draws as a pill", "tab", true, {}, -1, false },
        { "switched on, still heard off", "pill", true, false, 3, true },
        { "switched off, still heard on", "pill", false, true, -1, true },
        { "heard agrees", "pill", true, true, -1, false },
        { "roll on", "roll", true, {}, -1, false },
        { "roll pending", "roll", true, false, 3, true },
    };
    for (int skin : { kSkinVesk, kSkinLuzNegra })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + " / skin " + juce::String (skin));
            useSkin (skin);
            setUp (key, c.style, c.toggle, c.heard);
            const auto p = background (key);
            const auto& pal = palette();
            const bool roll = c.style != nullptr && juce::String (c.style) == "roll";
            // Roll keys light in colour 9, other flat styles in colour 8.
            const auto lit = pal.colour (roll ? 9 : 8);

            const auto middle = p.at (kW / 2.0f, kH / 2.0f);
            if (c.body < 0)
                EXPECT_LE (test::distance (middle, lit.withAlpha ((juce::uint8) 0xd9)), 2);
            else
                EXPECT_LE (test::distance (middle, pal.colour (c.body)), 2);

            // The limits leave a gap: at most 24 from colour 10 counts as an outline, more than 40
            // as none, and anything between fails either way.
            const auto edge = p.at (kW / 2.0f, 1.1f); // on the outline at (1, 1, w - 2, h - 2)
            if (c.pending)
                EXPECT_LE (test::distance (edge, pal.colour (10)), 24);
            else
                EXPECT_GT (test::distance (edge, pal.colour (10)), 40);

            if (roll)
            {
                // The status dot: colour 3 on a lit key.
                if (LookAndFeel::shownOn (key))
                {
                    EXPECT_LE (test::distance (p.at (4.5f, kH / 2.0f), pal.colour (3)), 4);
                }
            }
        }
}

TEST_F (Keys, MetalKeysHaveABevelledBodyAndAnLed)
{
    useSkin (kSkinAcero);
    const auto& pal = palette();
    struct Case
    {
        const char* what;
        bool toggle;
        std::optional<bool> heard;
        juce::uint32 led;
        bool pending;
    };
    // The LED follows "heard" as the flat body does: dark when heard off, colour 9 when heard on,
    // whatever the toggle says.
    const Case cases[] = {
        { "off", false, {}, 0xff3a1612, false },
        { "on", true, {}, pal.colour (9).getARGB(), false },
        { "switched on, still heard off", true, false, 0xff3a1612, true },
        { "switched off, still heard on", false, true, pal.colour (9).getARGB(), true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setUp (key, "pill", c.toggle, c.heard);
        const auto p = background (key);
        EXPECT_LE (test::distance (p.at (8.0f, kH / 2.0f), juce::Colour (c.led)), 3);

        // Light from above: the body darkens toward the bottom.
        const auto top = p.at (kW / 2.0f, 3.0f), bottom = p.at (kW / 2.0f, kH - 3.0f);
        // The margin of 0.05 asks for a visible gradient, not just a rounding difference between
        // the two rows.
        EXPECT_GT (top.getBrightness(), bottom.getBrightness() + 0.05f);
        EXPECT_NEAR (top.getBrightness(), pal.colour (4).brighter (0.15f).getBrightness(), 0.04f);

        const auto edge = p.at (kW / 2.0f, 1.6f);
        if (c.pending)
            EXPECT_LE (test::distance (edge, pal.colour (10)), 24);
        else
            EXPECT_GT (test::distance (edge, pal.colour (10)), 40);
    }

    // Pressed, the body starts from colour 4 itself.
    setUp (key, "pill", false, {});
    // The same key is drawn again unpressed for comparison, and its upper edge must be the
    // brighter one.
    const auto pressed = background (key, false, true);
    EXPECT_LT (pressed.at (kW / 2.0f, 3.0f).getBrightness(), background (key).at (kW / 2.0f, 3.0f).getBrightness());
}

TEST_F (Keys, PresetAndIconStylesDrawNoBodyUnlessHovered)
{
    for (int skin : { kSkinVesk, kSkinAcero })
    {
        SCOPED_TRACE (skin);
        useSkin (skin);
        setUp (key, "preset", true, {});
        // Hovered, pressed and switched on at once, a preset key still gets no body; of the two
        // styles only the icon one gains a wash.
        EXPECT_TRUE (background (key, true, true).at (kW / 2.0f, kH / 2.0f).isTransparent());

        setUp (key, "icon", true, {});
        EXPECT_TRUE (background (key).at (kW / 2.0f, kH / 2.0f).isTransparent());
        // A faint wash: little alpha, so the colour reads back roughly.
        const auto wash = background (key, true).at (kW / 2.0f, kH / 2.0f);
        EXPECT_EQ (wash.getAlpha(), 0x14);
        // At alpha 0x14, or 20, one step of a premultiplied channel is worth 255 / 20, about 13
        // levels, once divided back. A limit of 12 stays just under one such step.
        EXPECT_LE (test::distance (wash, palette().colour (8, 0x14)), 12);
    }
}

TEST_F (Keys, TextColourFollowsStyleStateAndSkin)
{
    key.setButtonText ("REC");
    struct Case
    {
        const char* what;
        int skin;
        const char* style;
        bool toggle, highlighted, enabled;
        juce::Colour expected;
    };
    // Both palettes are fetched by skin, because the table is filled before the loop selects any
    // skin.
    const auto& vesk = getPalette (kSkinVesk);
    const auto& acero = getPalette (kSkinAcero);
    // Some cases set several states to show which wins: a disabled key is faint even when on, and
    // a hovered metal key takes colour 8 even when on.
    const Case cases[] = {
        { "flat off: secondary text", kSkinVesk, "pill", false, false, true, secondaryText (vesk) },
        { "flat off hovered: colour 8", kSkinVesk, "pill", false, true, true, vesk.colour (8) },
        { "flat on: colour 3 on the lit body", kSkinVesk, "pill", true, false, true, vesk.colour (3) },
        { "flat disabled: faint", kSkinVesk, "pill", true, false, false, faintText (vesk) },
        { "icon style: secondary text", kSkinVesk, "icon", false, false, true, secondaryText (vesk) },
        { "preset hovered", kSkinVesk, "preset", false, true, true, vesk.colour (8) },
        { "metal hovered: colour 8", kSkinAcero, "pill", true, true, true, acero.colour (8) },
        { "metal preset: colour 9", kSkinAcero, "preset", false, false, true, acero.colour (9) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        useSkin (c.skin);
        setUp (key, c.style, c.toggle, {});
        // Set for each case because setUp leaves the enabled flag as it was.
        key.setEnabled (c.enabled);
        EXPECT_LE (test::distance (inkColour (text (key, c.highlighted)), c.expected.withAlpha ((juce::uint8) 0xff)), 3);
    }
    key.setEnabled (true);
}

TEST_F (Keys, TextStaysClearOfTheLedAndTheDot)
{
    // A single narrow letter makes the centre of the ink a good measure of the centre of the text
    // area.
    key.setButtonText ("I");
    struct Case
    {
        int skin;
        const char* style;
        int inset;
    };
    for (auto c : { Case { kSkinVesk, "pill", 0 }, Case { kSkinVesk, "roll", 6 }, Case { kSkinAcero, "pill", 10 },
                    Case { kSkinAcero, "roll", 10 }, Case { kSkinAcero, "icon", 0 } })
    {
        SCOPED_TRACE (juce::String (c.skin) + c.style);
        useSkin (c.skin);
        setUp (key, c.style, false, {});
        // The text is centred between the inset and the right edge: with a width of 60, insets 0,
        // 6 and 10 put it at 30, 33 and 35. A roll key on Acero has the same inset of 10 as a
        // pill, not 10 plus 6.
        EXPECT_NEAR (inkCentreX (text (key)), (c.inset + kW) / 2.0f, 1.0f);
    }
}

TEST_F (Keys, ShownOnReadsHeardBeforeTheToggleState)
{
    // Three cases settle the order: without "heard" the toggle counts, and with it the property
    // wins in both directions.
    setUp (key, "pill", true, {});
    EXPECT_TRUE (LookAndFeel::shownOn (key));
    setUp (key, "pill", true, false);
    EXPECT_FALSE (LookAndFeel::shownOn (key));
    setUp (key, "pill", false, true);
    EXPECT_TRUE (LookAndFeel::shownOn (key));
}
