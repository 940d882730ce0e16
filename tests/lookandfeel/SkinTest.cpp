/*
 * Pins the three skin palettes and the helpers that keep text readable on them. The palette tests
 * compare exact ARGB values and check the fallback for unknown skin numbers. The Legible tests
 * build on each other: luminance and contrast ratio first, then reach, which shifts a text
 * colour's lightness until it meets a target ratio, and last the secondary and faint text colours
 * of each skin. Since results are compared byte for byte, a small change to a palette or to the
 * stepping shows up here.
 */
#include "lookandfeel/Legible.h"
#include "lookandfeel/Skin.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::pelquen;

TEST (Skin, PalettesHoldTheirColoursAndFlags)
{
    struct Case
    {
        int skin;
        // The position is the number that drawing code passes to colour(), so swapping two entries
        // changes what gets painted.
        std::array<juce::uint32, 12> colours;
        bool syncopate, metal;
        const char* name;
    };
    const Case cases[] = {
        { 0, { 0xff1a1917, 0xff1f1e1b, 0xff35342f, 0xff131211, 0xff242320, 0xff504f49, 0xff2e2d29, 0xff77756b,
               0xffe4e2da, 0xff9fb8bf, 0xffd2b77a, 0xffc9a35a }, false, false, "VESK" },
        { 1, { 0xff0b0a10, 0xff111018, 0xff2a2840, 0xff07060b, 0xff1a1924, 0xff46445e, 0xff24222f, 0xff7c7a94,
               0xffe6e6f0, 0xff5ff0c8, 0xff9d8cff, 0xffd8a24a }, true, false, "LUZ NEGRA" },
        { 2, { 0xff27292c, 0xff313438, 0xffc9ccd0, 0xff0a0a0b, 0xff3b3e43, 0xff6a6e74, 0xff4a4e54, 0xffa9adb3,
               0xfff1f0ec, 0xffff3b26, 0xffffb02a, 0xffffb02a }, false, true, "ACERO" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.skin);
        const auto& p = getPalette (c.skin);
        for (int n = 0; n < 12; ++n)
            EXPECT_EQ (p.colour (n).getARGB(), c.colours[(size_t) n]) << "colour " << n;
        EXPECT_EQ (p.syncopateHeadings, c.syncopate);
        EXPECT_EQ (p.metal, c.metal);
        EXPECT_EQ (getSkinName (c.skin), juce::String (c.name));
    }
}

TEST (Skin, UnknownSkinsGetTheFamilyPaletteAndTheDefaultIsLuzNegra)
{
    // Addresses are compared, not values: an unknown number has to return the very same palette
    // object as kSkinVesk.
    for (int skin : { -1, 3, 7, 1000 })
        EXPECT_EQ (&getPalette (skin), &getPalette (kSkinVesk)) << skin;
    // currentSkin is a global, so this holds only while it still has its starting value when the
    // test runs.
    EXPECT_EQ (currentSkin, kSkinLuzNegra);
    EXPECT_EQ (&getPalette (1), &getPalette (kSkinLuzNegra)); // one constant, not a copy per call
}

TEST (Skin, ColourAtAlphaReplacesOnlyTheAlphaByte)
{
    const auto& p = getPalette (kSkinAcero);
    // The stored colour is 0xfff1f0ec. The alpha byte becomes 0xd9 and the other three stay, even
    // at alpha 0 in the next check.
    EXPECT_EQ (p.colour (8, 0xd9).getARGB(), 0xd9f1f0ecu);
    EXPECT_EQ (p.colour (9, 0x00).getARGB(), 0x00ff3b26u);
}

TEST (Legible, LuminanceAndRatioFollowWcag)
{
    EXPECT_FLOAT_EQ (legible::luminance (juce::Colours::white), 1.0f);
    EXPECT_FLOAT_EQ (legible::luminance (juce::Colours::black), 0.0f);
    // The ratio is (lighter + 0.05) / (darker + 0.05), so white and black give 1.05 / 0.05 = 21 in
    // either argument order.
    EXPECT_FLOAT_EQ (legible::ratio (juce::Colours::white, juce::Colours::black), 21.0f);
    EXPECT_FLOAT_EQ (legible::ratio (juce::Colours::black, juce::Colours::white), 21.0f);
    // Alpha plays no part.
    EXPECT_FLOAT_EQ (legible::luminance (juce::Colour (0x00ffffff)), 1.0f);
    // The linear piece below 0.03928: channel 10 gives 10 / 255 / 12.92.
    EXPECT_NEAR (legible::luminance (juce::Colour (0xff0a0a0a)), 10.0 / 255.0 / 12.92, 1e-7);
    // Pure red: 0.2126.
    EXPECT_NEAR (legible::luminance (juce::Colour (0xffff0000)), 0.2126, 1e-6);
}

// Expected colours worked out from the recipe with the framework's HSL conversion
// (float arithmetic, bytes rounded to nearest) and its byte-wise blend.
TEST (Legible, ReachCases)
{
    struct Case
    {
        const char* what;
        juce::uint32 text, background;
        float target;
        juce::uint32 expected;
    };
    // In the black on black case the result, grey 0x7d, has a luminance of about 0.205. That gives
    // 0.255 / 0.05, or about 5.1, just past the target of 5.
    const Case cases[] = {
        { "already legible stays, made opaque", 0x80e6e6f0, 0xff111018, 5.0f, 0xffe6e6f0 },
        { "dark ground steps toward white", 0xff7c7a94, 0xff111018, 5.0f, 0xff8380a6 },
        { "light ground steps toward black", 0xff7c7a94, 0xfff1f0ec, 5.0f, 0xff65628c },
        { "black on black walks up from lightness 0", 0xff000000, 0xff000000, 5.0f, 0xff7d7d7d },
        { "out of reach on dark: white", 0xff808080, 0xff000000, 25.0f, 0xffffffff },
        { "out of reach on light: black", 0xff808080, 0xffffffff, 25.0f, 0xff000000 },
        { "ACERO outline grey on its light grey", 0xffa9adb3, 0xffc9ccd0, 5.0f, 0xff4c4f55 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto got = legible::reach (juce::Colour (c.text), juce::Colour (c.background), c.target);
        EXPECT_EQ (got.getARGB(), c.expected) << std::hex << got.getARGB();
        // No two colours exceed a ratio of 21, so the cases asking for 25 cannot meet their
        // target. They end at plain white or black and are checked by colour alone.
        if (c.target <= 21.0f)
        {
            EXPECT_GE (legible::ratio (got, juce::Colour (c.background)), c.target);
        }
    }
}

TEST (Legible, TextRecipesPerSkin)
{
    struct Case
    {
        int skin;
        juce::uint32 secondary, faint;
    };
    // VESK and LUZ NEGRA need lifting for secondary text; ACERO's colour 7 already
    // stands out. The 35 % blend toward colour 1 falls below 3 on the two dark skins
    // and is lifted; on ACERO it stays as blended.
    const Case cases[] = {
        { 0, 0xff928e7a, 0xff6d6959 },
        { 1, 0xff8380a6, 0xff5e5c85 },
        { 2, 0xffa9adb3, 0xff7f8288 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.skin);
        const auto& p = getPalette (c.skin);
        // LUZ NEGRA's value equals the "dark ground" case of ReachCases: its colour 7 lifted to a
        // ratio of 5 against its colour 1.
        EXPECT_EQ (secondaryText (p).getARGB(), c.secondary) << std::hex << secondaryText (p).getARGB();
        // The blend traced on ACERO's red byte: 0xa9 is 169 and colour 1 has 49, so 169 - 0.35 *
        // 120 = 127, which is 0x7f.
        EXPECT_EQ (faintText (p).getARGB(), c.faint) << std::hex << faintText (p).getARGB();
        EXPECT_GE (legible::ratio (faintText (p), p.colour (1)), 3.0f);
    }
}
