/*
 * Checks the fonts the look and feel hands out: face, height and kerning of the body, heading and
 * data fonts, and that special characters render as real glyphs. The rig makes the look and feel
 * the default first, because the embedded faces are resolved through it. Headings also depend on
 * the current skin, so tests that use them call useSkin before asking for the font. The last test
 * manages its own look and feel objects to check how the default passes between them.
 */
#include "GuiRig.h"
#include "support/Pictures.h"

using namespace vesk;
using namespace vesk::pelquen;
using Fonts = vesk::test::LookRig;

TEST_F (Fonts, BodyFontIsTheEmbeddedFaceNeverBelow14WithItsKerning)
{
    struct Case
    {
        float asked, height;
    };
    // Sizes under 14 are raised to 14 and larger ones pass unchanged, so 13.5 gives 14 and 20
    // stays 20.
    for (auto c : { Case { 12.0f, 14.0f }, Case { 12.5f, 14.0f }, Case { 13.5f, 14.0f }, Case { 14.0f, 14.0f },
                    Case { 20.0f, 20.0f } })
    {
        SCOPED_TRACE (c.asked);
        const auto f = LookAndFeel::font (c.asked);
        EXPECT_FLOAT_EQ (f.getHeight(), c.height);
        EXPECT_FLOAT_EQ (f.getExtraKerningFactor(), 0.06f);
        EXPECT_FALSE (f.isBold());
        EXPECT_EQ (f.getTypefacePtr()->getName(), juce::String ("Saira Condensed"));
    }
    // Bold asks (menu section headers, metal panel tabs) stay on the embedded face.
    EXPECT_EQ (LookAndFeel::font (15).boldened().getTypefacePtr()->getName(), juce::String ("Saira Condensed"));
}

TEST_F (Fonts, HeadingSwitchesToSyncopateOnLuzNegraOnly)
{
    struct Case
    {
        int skin;
        float asked, height, kerning;
        const char* face;
    };
    // On Luz Negra the height is 0.72 of what is asked, so 14 gives 10.08, but 10.5 would give
    // 7.56 and is held at 10 / 1.155. On the other skins small sizes grow by 1.3, so 12 gives
    // 15.6, with 14 as the least; 16 and 20 come back as asked.
    const Case cases[] = {
        { kSkinLuzNegra, 10.5f, 10.0f / 1.155f, 0.2f, "Syncopate" }, // the floor, 8.658
        { kSkinLuzNegra, 14.0f, 10.08f, 0.2f, "Syncopate" },
        { kSkinLuzNegra, 30.0f, 21.6f, 0.2f, "Syncopate" },
        { kSkinVesk, 10.5f, 14.0f, 0.06f, "Saira Condensed" }, // 13.65 raised to 14
        { kSkinVesk, 12.0f, 15.6f, 0.06f, "Saira Condensed" },
        { kSkinVesk, 16.0f, 16.0f, 0.06f, "Saira Condensed" },
        { kSkinVesk, 20.0f, 20.0f, 0.06f, "Saira Condensed" },
        { kSkinAcero, 14.0f, 18.2f, 0.06f, "Saira Condensed" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.skin) + " " + juce::String (c.asked));
        useSkin (c.skin);
        const auto f = LookAndFeel::heading (c.asked);
        EXPECT_NEAR (f.getHeight(), c.height, 1e-4);
        EXPECT_FLOAT_EQ (f.getExtraKerningFactor(), c.kerning);
        EXPECT_EQ (f.getTypefacePtr()->getName(), juce::String (c.face));
    }
    useSkin (kSkinLuzNegra);
    EXPECT_NEAR (LookAndFeel::heading (10.5f).getHeight(), 8.658f, 1e-3);
}

TEST_F (Fonts, DataFontIsTheDefaultMonospacedFamily)
{
    const auto f = LookAndFeel::data (8.0f);
    // The floor here is 10, lower than the body font's 14.
    EXPECT_FLOAT_EQ (f.getHeight(), 10.0f);
    EXPECT_FLOAT_EQ (LookAndFeel::data (16.0f).getHeight(), 16.0f);
    EXPECT_FLOAT_EQ (f.getExtraKerningFactor(), 0.04f);
    // This compares the family name the font was asked for, not the face the system finds for it.
    EXPECT_EQ (f.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    EXPECT_EQ (f.getTypefaceStyle(), juce::String ("Regular"));
    // Monospaced: digits and letters take the same advance.
    EXPECT_FLOAT_EQ (f.getStringWidthFloat ("0000"), f.getStringWidthFloat ("WiIl"));
}

namespace
{
juce::Image drawGlyph (const juce::Font& f, juce::juce_wchar c)
{
    return vesk::test::paintWith (48, 48, [&] (juce::Graphics& g) {
        g.setColour (juce::Colours::white);
        // One height for all fonts keeps the ink counts comparable and the glyph inside the 48 x
        // 48 image.
        g.setFont (f.withHeight (32.0f));
        g.drawSingleLineText (juce::String::charToString (c), 8, 36);
    });
}

int ink (const juce::Image& img)
{
    int n = 0;
    // Counts only pixels more than about half covered, so faint smoothing at the edges does not
    // pass for a glyph.
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            n += img.getPixelAt (x, y).getAlpha() > 0x80 ? 1 : 0;
    return n;
}

} // namespace

// Every non-ASCII character the product draws has a real glyph in the font it is
// drawn in, or one from the fallback: never nothing, never the missing-glyph box.
TEST_F (Fonts, EveryDrawnCharacterRendersAVisibleGlyph)
{
    const juce::String accented = juce::String::fromUTF8 ("ÁÉÍÓÚÑØ·");
    const juce::juce_wchar missing = 0x10fffd; // a private-use code no face draws
    const auto arrow = (juce::juce_wchar) 0x25b8;

    struct Case
    {
        const char* what;
        juce::Font font;
        juce::String characters;
    };
    // Has to precede the table, whose heading entry is created at once and is Syncopate only on
    // this skin.
    useSkin (kSkinLuzNegra);
    const Case cases[] = {
        { "body", LookAndFeel::font (20), accented + juce::String::charToString (arrow) },
        { "Syncopate heading", LookAndFeel::heading (28), accented + juce::String::charToString (arrow) },
        { "data", LookAndFeel::data (20), accented + juce::String::charToString (arrow) },
    };
    for (const auto& c : cases)
    {
        // Drawn anew for each font, as the missing-glyph box can differ between faces.
        const auto box = drawGlyph (c.font, missing);
        for (auto ch : c.characters)
        {
            SCOPED_TRACE (juce::String (c.what) + " U+" + juce::String::toHexString ((int) ch));
            const auto img = drawGlyph (c.font, ch);
            // The middle dot, U+00B7, is tiny, so more than 4 inked pixels will do; other
            // characters need more than 20. This catches a blank, and the comparison after it
            // catches the box.
            EXPECT_GT (ink (img), ch == 0xb7 ? 4 : 20);
            EXPECT_FALSE (vesk::test::samePixels (img, box));
        }
    }
}

TEST_F (Fonts, TooltipLayoutWrapsInTheBodyFontAndColour8)
{
    useSkin (kSkinAcero);
    const auto layout = LookAndFeel::tooltipLayout ("ONE TWO THREE FOUR FIVE SIX SEVEN EIGHT NINE TEN", 120.0f);
    // Stops the test here on failure, before the first line's run is dereferenced.
    ASSERT_GT (layout.getNumLines(), 1);
    EXPECT_LE (layout.getWidth(), 120.0f);
    const auto& run = *layout.getLine (0).runs.getFirst();
    EXPECT_FLOAT_EQ (run.font.getHeight(), 14.0f);
    EXPECT_EQ (run.colour.getARGB(), 0xfff1f0ecu);
}

// Two editors open at once: closing one leaves the other's fonts on the embedded face.
TEST (FontsWithTwoEditors, ClosingOneHandsTheDefaultToTheOther)
{
    // Declared first so that it is destroyed last, after both look and feel objects.
    juce::ScopedJuceInitialiser_GUI gui;
    auto first = std::make_unique<LookAndFeel>();
    first->makeDefault();
    {
        // Going out of scope at the end of this block is the act under test: the default must
        // return to the first object.
        LookAndFeel second;
        second.makeDefault();
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &second);
    }
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), first.get());
    EXPECT_EQ (LookAndFeel::font (14).getTypefacePtr()->getName(), juce::String ("Saira Condensed"));

    // With the last one gone, the default must be some other look and feel, so the cast yields
    // null.
    first.reset();
    EXPECT_EQ (dynamic_cast<LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}
