/*
 * Paints small text plates into an image and measures the pixels, since a plate leaves nothing
 * else to inspect. The fixture draws on a black field, finds the rectangle that was touched and
 * counts exact colours. From these the tests derive the plate's edges around its text and the text
 * colour chosen for contrast. The last test asserts nothing: it writes pictures of corner plates
 * in three skins to the working directory.
 */
#include "views/kit/Plate.h"

#include "lookandfeel/GuiRig.h"
#include "lookandfeel/Legible.h"

#include <gtest/gtest.h>

namespace
{
using vesk::anima::Ink;
using vesk::anima::plates::plate;
using vesk::pelquen::LookAndFeel;

// Opaque black serves as "untouched": touched() takes each pixel of any other colour as drawn, so
// the inks used for measuring must not come out black.
const juce::Colour field (0xff000000);

struct Plate : vesk::test::LookRig
{
    // Draws one plate on black and returns the picture.
    juce::Image draw (const juce::String& text, float x, float y, juce::Font font, const Ink& ink, bool right,
                      bool dim, bool small, int w = 200, int h = 100)
    {
        return vesk::test::paintWith (w, h, [&] (juce::Graphics& g)
                                      {
                                          g.fillAll (field);
                                          plate (g, text, x, y, font, ink, right, dim, small);
                                      });
    }

    // The smallest rectangle holding every pixel that is not the field.
    static juce::Rectangle<int> touched (const juce::Image& img)
    {
        // Starts empty and stays so when nothing was drawn. The first foreign pixel replaces it
        // and later ones widen it, so the origin is not drawn into the union.
        juce::Rectangle<int> r;
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                if (img.getPixelAt (x, y) != field)
                    r = r.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : r.getUnion ({ x, y, 1, 1 });
        return r;
    }

    // How many pixels have exactly this colour.
    static int exactly (const juce::Image& img, juce::Colour c)
    {
        // With a tolerance of 0, the blended pixels at the edges of a letter do not count.
        return vesk::test::countNear (img, img.getBounds(), c, 0);
    }
};

TEST_F (Plate, HugsTheTextAtItsBottomAndEnd)
{
    const Ink ink { juce::Colour (0xff304a68), juce::Colour (0xffe6e6f0) };
    struct Case
    {
        const char* what;
        float fontHeight;
        bool right, small;
        float th;   // the height the text is drawn at
    };
    // The rows cover the smallest heights: 14 for a normal plate and 10 for a small one. Below
    // that the text is raised, so 8 becomes 14 or 10; 12 is raised on a normal plate but kept on a
    // small one, and 20 is left alone.
    const Case cases[] = {
        { "left, raised to 14", 8.0f, false, false, 14.0f },
        { "right, raised to 14", 12.0f, true, false, 14.0f },
        { "small, raised to 10", 8.0f, false, true, 10.0f },
        { "small keeps 12", 12.0f, true, true, 12.0f },
        { "large stays large", 20.0f, false, false, 20.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto font = LookAndFeel::data (c.fontHeight).withHeight (c.fontHeight);
        // This anchor in a picture 320 wide leaves room on both sides, so neither the left nor the
        // right plate is cut off by the image.
        const float x = 100.0f, y = 60.0f;
        const auto img = draw ("PATTERN A", x, y, font, ink, c.right, false, c.small, 320);

        // Measured at the height the text is drawn at, not at the one passed in. For a raised font
        // the passed height would give too narrow a plate.
        const float tw = font.withHeight (c.th).getStringWidthFloat ("PATTERN A");
        const auto r = touched (img);
        // For text 14 high with y at 60 the first touched row is 60 - 14 + 1 = 47.
        EXPECT_EQ (r.getY(), (int) (y - c.th + 1.0f)) << "top: the text's height above y, less 1";
        // getBottom() is exclusive: 64 means that row 63 is the last one touched.
        EXPECT_EQ (r.getBottom(), (int) y + 4) << "bottom: 3 px below the text box";
        if (c.right)
        {
            EXPECT_EQ (r.getRight(), (int) x + 4) << "right edge 4 px past x";
            // The edge on the far side of the text depends on a fractional text width, so it may
            // be one pixel off. The edge next to x is exact.
            EXPECT_NEAR ((float) r.getX(), x - tw - 4.0f, 1.0f);
        }
        else
        {
            EXPECT_EQ (r.getX(), (int) x - 4) << "left edge 4 px before x";
            EXPECT_NEAR ((float) r.getRight(), x + tw + 4.0f, 1.0f);
        }
        // The plate itself is translucent: the field shows through a quarter.
        EXPECT_EQ (img.getPixelAt ((int) x, r.getY()), field.overlaidWith (ink.plate.withAlpha ((juce::uint8) 0xbf)));
    }
}

TEST_F (Plate, TextIsMadeLegibleOnThePlate)
{
    struct Case
    {
        const char* what;
        Ink ink;
        bool dim;
        juce::Colour expected;
    };
    const juce::Colour plateColour (0xff1a1924), grey (0xff46445e), translucentWhite (0x40ffffff);
    // The expected colours come from the same contrast helper the product has, so what is tested
    // here is its input: a target of 5 for normal text, and for dim text a blend of 35% toward the
    // plate followed by a target of 3. In each case the plate counts as opaque.
    const Case cases[] = {
        { "lifted to a contrast of 5", { plateColour, grey }, false,
          vesk::legible::reach (grey, plateColour, 5.0f) },
        { "already legible: kept, made opaque", { plateColour, translucentWhite }, false, juce::Colours::white },
        { "dim: blended toward the plate, kept at 3", { plateColour, grey }, true,
          vesk::legible::reach (grey.interpolatedWith (plateColour, 0.35f), plateColour, 3.0f) },
        { "dim on a light plate steps toward black", { juce::Colour (0xffc9ccd0), juce::Colour (0xffa9adb3) }, true,
          vesk::legible::reach (juce::Colour (0xffa9adb3).interpolatedWith (juce::Colour (0xffc9ccd0), 0.35f),
                                juce::Colour (0xffc9ccd0), 3.0f) },
        { "a translucent plate colour counts as opaque", { plateColour.withAlpha ((juce::uint8) 0x20), grey }, false,
          vesk::legible::reach (grey, plateColour, 5.0f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Checks the table itself before drawing. A row whose expected colour missed its own
        // contrast would make a matching picture worthless.
        ASSERT_GE (vesk::legible::ratio (c.expected, c.ink.plate.withAlpha ((juce::uint8) 0xff)), c.dim ? 3.0f : 5.0f);
        // A large font has stems wide enough to hold fully covered pixels.
        const auto img = draw ("IIII", 20, 70, LookAndFeel::font (40), c.ink, false, c.dim, false);
        EXPECT_GT (exactly (img, c.expected), 20);
    }
}

TEST_F (Plate, EmptyTextDrawsNothing)
{
    // Both inks are white, so a plate or a letter drawn by mistake would stand out on the black
    // field.
    const auto img = draw ({}, 50, 50, LookAndFeel::data (10), { juce::Colours::white, juce::Colours::white }, false,
                           false, true);
    EXPECT_TRUE (touched (img).isEmpty());
}

// Corner plates as a view shows them, written into the build folder to look at.
TEST_F (Plate, RendersCornerPlates)
{
    for (int skin : { 0, 1, 2 })
    {
        useSkin (skin);
        const auto& p = vesk::pelquen::palette();
        const Ink ink { p.colour (3), p.colour (8) };
        const auto img = vesk::test::paintWith (520, 160, [&] (juce::Graphics& g)
        {
            // The plates have the same colour as this surface. The faint glow laid over it,
            // strongest at the top centre and gone 160 px out, gives them something to stand out
            // from.
            g.fillAll (p.colour (3));
            g.setGradientFill (juce::ColourGradient (juce::Colour (0x1a9d8cff), 260, 0, p.colour (3).withAlpha (0.0f),
                                                     260, 160, true));
            g.fillAll();
            plate (g, "TRACK II   C2   CUTOFF 1.20 kHz   RES 0.42", 12, 18, LookAndFeel::data (10), ink, false, false, true);
            // The arrow is given as UTF-8 bytes, so the text needs fromUTF8. The blank after \xb8
            // also ends the escape; a C directly behind it would be read as another hex digit.
            plate (g, juce::String::fromUTF8 ("PATTERN A  \xe2\x96\xb8 C   120.0 BPM"), 508, 18, LookAndFeel::data (10), ink,
                   true, false, true);
            plate (g, "00:12:07", 12, 142, LookAndFeel::data (10), ink, false, true, true);
            plate (g, "II  CUTOFF  1.20 kHz", 508, 142, LookAndFeel::font (12), ink, true, false, false);
        });
        vesk::test::writePng (img, juce::File::getCurrentWorkingDirectory().getChildFile (
                                       "plates-" + vesk::pelquen::getSkinName (skin).replaceCharacter (' ', '-') + ".png"));
    }
}
} // namespace
