#include "lookandfeel/Lettering.h"
#include "lookandfeel/Skin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
namespace mark = vesk::mark;

const juce::Colour black (0xff000000);
const juce::Colour red (0xffff0000);
const juce::Colour green (0xff00ff00);
const juce::Colour blue (0xff0000ff);
const mark::Colours inkRedAccentGreen { red, green };
const mark::Hand blueHand { blue };

// Keeps the bytes as they are, even an ill-formed sequence.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text, (int) std::strlen (text));
}

// Draws into a black picture; the lettering's colours are pure red, green and blue, so
// each channel shows where one of them went.
juce::Image draw (int w, int h, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image img (juce::Image::ARGB, w, h, true);
    juce::Graphics g (img);
    g.fillAll (black);
    paint (g);
    return img;
}

// How much of a channel lies in a rectangle, in whole-pixel units (255 = one pixel).
float channelIn (const juce::Image& img, juce::Rectangle<int> area, int channel)
{
    float sum = 0.0f;
    area = area.getIntersection (img.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = img.getPixelAt (x, y);
            sum += (float) (channel == 0 ? c.getRed() : channel == 1 ? c.getGreen() : c.getBlue()) / 255.0f;
        }
    return sum;
}

float redIn (const juce::Image& img, juce::Rectangle<int> a) { return channelIn (img, a, 0); }
float greenIn (const juce::Image& img, juce::Rectangle<int> a) { return channelIn (img, a, 1); }
float blueIn (const juce::Image& img, juce::Rectangle<int> a) { return channelIn (img, a, 2); }

TEST (Lettering, WordWidthsInGridUnits)
{
    struct Case
    {
        const char* text;   // UTF-8
        float units;
    };
    const Case cases[] = {
        { "", 0.0f },
        { "I", 11.0f },
        { "II", 24.0f + 11.0f },
        { "VESK", 3 * 74.0f + 61.0f },
        { "ACERO", 4 * 74.0f + 61.0f },
        { "HALVORINE", 7 * 74.0f + 24.0f + 61.0f },
        { "ACERO ", 5 * 74.0f + 61.0f },                 // a trailing blank counts its width
        { " ", 61.0f },
        { "vesk", 3 * 74.0f + 61.0f },                   // lower case folds to capitals
        { "KELMORIA", 72.0f + 5 * 74.0f + 24.0f + 61.0f },
        { "FT", 72.0f + 63.0f },
        { "WQ", 76.0f + 63.0f },
        { "TW", 72.0f + 65.0f },
        { "A-1", 74.0f + 34.0f + 61.0f },                // digits and punctuation leave gaps
        { "\xc3\x8d", 11.0f },                           // Í is the narrow I
        { "\xc3\x8dI", 24.0f + 11.0f },
        { "EL ALACR\xc3\x81N", 74.0f + 74.0f + 34.0f + 5 * 74.0f + 74.0f + 61.0f },
        { "\xc3\x91\xc3\x98", 74.0f + 61.0f },           // ÑØ
        { "\xc3\x89XITO", 74.0f + 74.0f + 24.0f + 72.0f + 61.0f },
        { "\xc2\xb7", 61.0f },                           // U+00B7 has no glyph
        { "\xc3\xa1", 61.0f },                           // lower-case á is no capital here
        { "\xc1\x81I", 34.0f + 34.0f + 11.0f },          // an overlong 'A' is no A: two bad bytes
        { "\xe2\x82I", 34.0f + 11.0f },                  // a cut-off sequence, then I
        { "\xed\xa0\x80I", 34.0f + 34.0f + 34.0f + 11.0f }, // a surrogate's bytes, each its own gap
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_FLOAT_EQ (mark::wordUnits (utf8 (c.text)), c.units);
    }
}

TEST (Lettering, WordReturnsItsWidthInPixels)
{
    juce::Image img (juce::Image::ARGB, 400, 80, true);
    juce::Graphics g (img);
    EXPECT_FLOAT_EQ (mark::word (g, "VESK", 0, 60, 15.0f, inkRedAccentGreen, blueHand, false, {}, false),
                     283.0f * 15.0f / 48.0f);
    EXPECT_FLOAT_EQ (mark::word (g, "", 0, 60, 15.0f, inkRedAccentGreen, blueHand, true, {}, true), 0.0f);

    const float wordmark = std::ceil ((mark::wordUnits ("VESK") + mark::wordUnits ("HALVORINE")) * 15.0f / 48.0f + 16.5f);
    EXPECT_EQ (wordmark, 294.0f) << "the name spot's width at the top left";
}

// The glyphs are strokes on the grid: at size 48 the I's stem is the line x = 6 from the cap
// line 6 to the baseline 54, 6.4 px wide with square ends; smaller sizes floor the width at 1 px.
TEST (Lettering, StrokesSitOnTheGridWithFlooredWidths)
{
    struct Case
    {
        float size;
        float width;   // the stem's width in pixels
    };
    for (const auto& c : { Case { 48.0f, 6.4f }, Case { 96.0f, 12.8f }, Case { 12.0f, 1.6f }, Case { 4.8f, 1.0f },
                           Case { 2.0f, 1.0f } })
    {
        SCOPED_TRACE (c.size);
        const float s = c.size / 48.0f;
        const float x = 20.0f, baseline = 120.0f;
        const auto img = draw (200, 160, [&] (juce::Graphics& g)
                               { mark::word (g, "I", x, baseline, c.size, inkRedAccentGreen, blueHand, false, {}, false); });

        // A row through the middle of the stem holds exactly the stroke's width of ink.
        const int mid = (int) (baseline - 30.0f * s);
        EXPECT_NEAR (redIn (img, { 0, mid, 200, 1 }), c.width, 0.03f);
        // Centred on grid x 6.
        float first = -1, last = -1;
        for (int px = 0; px < 200; ++px)
            if (img.getPixelAt (px, mid).getRed() > 0)
            {
                if (first < 0)
                    first = (float) px;
                last = (float) px + 1;
            }
        EXPECT_NEAR ((first + last) / 2.0f, x + 6.0f * s, 0.51f);

        // From the cap line to the baseline, plus half the width beyond each end (square ends).
        const float half = c.width / 2.0f;
        EXPECT_NEAR (redIn (img, img.getBounds()) / c.width, 48.0f * s + 2.0f * half, 0.15f);
        EXPECT_EQ (redIn (img, { 0, 0, 200, (int) std::floor (baseline - 54.0f * s + 6.0f * s - half) }), 0.0f);
        EXPECT_EQ (redIn (img, { 0, (int) std::ceil (baseline + half), 200, 40 }), 0.0f);
    }
}

TEST (Lettering, MarkedLettersAndAccentsTakeTheAccentColour)
{
    // Size 48 at x 0: letter i spans about 74 i .. 74 i + 61 (the pens of these letters).
    auto box = [] (float pen) { return juce::Rectangle<int> ((int) pen, 0, 62, 120); };
    struct Case
    {
        const char* what;
        const char* text;
        bool markLast;
        std::set<int> marked;
        std::vector<bool> accentLetters;   // per letter: drawn in the accent colour
        std::vector<float> pens;
    };
    const Case cases[] = {
        { "mark last", "ACERO", true, {}, { false, false, false, false, true }, { 0, 74, 148, 222, 296 } },
        { "chosen and last", "ACERO", true, { 0 }, { true, false, false, false, true }, { 0, 74, 148, 222, 296 } },
        { "chosen only", "ACERO", false, { 3 }, { false, false, false, true, false }, { 0, 74, 148, 222, 296 } },
        { "an index past the end marks nothing", "VESK", false, { 9 }, { false, false, false, false },
          { 0, 74, 148, 222 } },
        { "an accented word is not marked", "A\xc3\x91O", true, {}, { false, false, false }, { 0, 74, 148 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto text = utf8 (c.text);
        const auto img = draw (420, 140, [&] (juce::Graphics& g)
                               { mark::word (g, text, 0, 110, 48.0f, inkRedAccentGreen, blueHand, c.markLast, c.marked, false); });
        for (size_t i = 0; i < c.pens.size(); ++i)
        {
            SCOPED_TRACE ((int) i);
            // The letter body: below the cap line less the stroke (accents live above it).
            const auto body = box (c.pens[i]).withTop (110 - 54 + 6 - 4).withBottom (110 + 4);
            if (c.accentLetters[i])
            {
                EXPECT_GT (greenIn (img, body), 100.0f);
                EXPECT_LT (redIn (img, body), 1.0f);
            }
            else
            {
                EXPECT_GT (redIn (img, body), 100.0f);
                EXPECT_LT (greenIn (img, body), 1.0f);
            }
        }
    }
}

TEST (Lettering, AccentsAreDrawnAboveTheirBaseLetter)
{
    struct Case
    {
        const char* text;
        juce::Rectangle<int> accentArea;   // grid units of the letter at size 48, origin at the baseline - 54
    };
    // Each accent's stroke lies in its own band: above the cap line, or through the letter for Ø.
    const Case cases[] = {
        { "\xc3\x81", { 22, -16, 22, 18 } },   // Á: acute over the centre
        { "\xc3\x89", { 22, -16, 22, 18 } },
        { "\xc3\x93", { 22, -16, 22, 18 } },
        { "\xc3\x9a", { 22, -16, 22, 18 } },
        { "\xc3\x8d", { -2, -16, 20, 18 } },   // Í: over the narrow I
        { "\xc3\x91", { 8, -18, 46, 22 } },    // Ñ: tilde
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const float x = 20.0f, top = 40.0f;  // grid y 0 lands on pixel row top
        const auto img = draw (120, 120, [&] (juce::Graphics& g)
                               { mark::word (g, utf8 (c.text), x, top + 54.0f, 48.0f, inkRedAccentGreen, blueHand, true, {}, false); });
        const auto accent = c.accentArea.translated ((int) x, (int) top);
        const float inside = greenIn (img, accent);
        EXPECT_GT (inside, 20.0f);
        EXPECT_NEAR (greenIn (img, img.getBounds()), inside, 0.5f) << "no accent colour elsewhere";
        EXPECT_EQ (redIn (img, { 0, 0, 120, (int) top + 2 }), 0.0f) << "the letter stays below the cap line";
        EXPECT_GT (redIn (img, img.getBounds()), 100.0f) << "the base letter is drawn in ink";
    }

    // Ø: a thin slash through the O, from below the baseline to above the cap line.
    const auto img = draw (120, 120, [&] (juce::Graphics& g)
                           { mark::word (g, utf8 ("\xc3\x98"), 20, 94, 48.0f, inkRedAccentGreen, blueHand, false, {}, false); });
    EXPECT_GT (greenIn (img, { 20 + 20, 40 + 24, 22, 12 }), 10.0f) << "crosses the middle of the letter";
    EXPECT_GT (greenIn (img, { 20, 40 + 54, 20, 8 }), 0.5f) << "reaches below the baseline";
    // Its width (3.4 px) is measured across a row in the letter's hollow.
    EXPECT_NEAR (greenIn (img, { 20 + 10, 40 + 24, 40, 1 }) * std::sin (std::atan2 (58.0f, 52.0f)), 3.4f, 0.3f);
}

TEST (Lettering, TheFlourishGoesOnTheFirstCapitalEOnly)
{
    struct Case
    {
        const char* text;
        bool flourish;
        float expectedPen;   // grid x of the E that carries it; < 0 for none
    };
    const Case cases[] = {
        { "VESK", true, 74.0f },
        { "EVE", true, 0.0f },
        { "VESK", false, -1.0f },
        { "VASK", true, -1.0f },
        { "vesk", true, -1.0f },               // only a capital E of the text as written
        { "\xc3\x89VE", true, 148.0f },       // É is not a capital E
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text) + (c.flourish ? " flourish" : ""));
        const float x = 40.0f, baseline = 80.0f;
        const auto img = draw (300, 120, [&] (juce::Graphics& g)
                               { mark::word (g, utf8 (c.text), x, baseline, 48.0f, inkRedAccentGreen, blueHand, false, {}, c.flourish); });
        const float hand = blueIn (img, img.getBounds());
        if (c.expectedPen < 0.0f)
        {
            EXPECT_EQ (hand, 0.0f);
            continue;
        }
        // The stem carried 14 units below the baseline and the bar 10 units out to the left,
        // both 0.7 px wide at alpha 0xd9: about (14 + 10) x 0.7 x 0.85 of blue.
        EXPECT_NEAR (hand, 24.0f * 0.7f * (float) 0xd9 / 255.0f, 2.0f);
        const int stemX = (int) (x + c.expectedPen + 6.0f);
        EXPECT_GT (blueIn (img, { stemX - 2, (int) baseline + 5, 4, 9 }), 4.0f) << "under the E's stem";
        EXPECT_GT (blueIn (img, { stemX - 12, (int) baseline - 25, 8, 2 }), 2.5f) << "left of its middle bar";
    }
}

TEST (Lettering, HandAndAccentStrokesKeepTheirFloors)
{
    // At size 4.8 (s = 0.1) the letters are 1 px wide, the accents 0.8 and the hand stroke 0.6.
    // Scaling the picture up by 10 makes those widths measurable.
    auto at = [] (const char* text, bool flourish)
    {
        return draw (400, 400, [&] (juce::Graphics& g)
                     {
                         g.addTransform (juce::AffineTransform::scale (10.0f));
                         mark::word (g, utf8 (text), 2.0f, 20.0f, 4.8f, inkRedAccentGreen, blueHand, false, {}, flourish);
                     });
    };
    const auto e = at ("E", true);
    // A row through the hand's stem below the baseline: 0.6 px x 10, at alpha 0xd9.
    EXPECT_NEAR (blueIn (e, { 0, 200 + 10, 400, 1 }), 6.0f * (float) 0xd9 / 255.0f, 0.2f);
    // A row through the E's stem: 1 px x 10.
    EXPECT_NEAR (redIn (e, { 0, 200 - 15, 400, 1 }), 10.0f, 0.2f);

    const auto slash = at ("\xc3\x98", false);
    // The Ø slash (0.8 px x 10), crossing a row inside the O's hollow.
    EXPECT_NEAR (greenIn (slash, { 20 + 15, 200 - 24, 30, 1 }) * std::sin (std::atan2 (58.0f, 52.0f)), 8.0f, 0.5f);
}

TEST (Lettering, LowerCaseDrawsAsCapitalsAndGapsKeepTheirPlace)
{
    auto picture = [] (const char* text)
    {
        return draw (400, 100, [&] (juce::Graphics& g)
                     { mark::word (g, utf8 (text), 10, 80, 24.0f, inkRedAccentGreen, blueHand, false, {}, false); });
    };
    const auto upper = picture ("VESK 7");
    const auto lower = picture ("vesk 7");
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x)
            ASSERT_EQ (upper.getPixelAt (x, y), lower.getPixelAt (x, y)) << x << ", " << y;

    // "A-A": the second A starts 74 + 34 units on, the gap itself is empty.
    const auto gap = picture ("A-A");
    const float s = 0.5f;
    EXPECT_EQ (redIn (gap, { (int) (10 + 64 * s), 0, (int) (40 * s), 100 }), 0.0f);
    EXPECT_GT (redIn (gap, { (int) (10 + 108 * s), 0, (int) (62 * s), 100 }), 50.0f);
}

TEST (Lettering, TheEmblemFillsTheMiddleSquareOfItsArea)
{
    const mark::Colours colours { red, green };
    const auto img = draw (240, 120, [&] (juce::Graphics& g) { mark::symbol (g, { 20, 10, 200, 100 }, colours, blueHand, true); });
    // A 100 x 100 square centred in the area: x 70..170.
    EXPECT_EQ (redIn (img, { 0, 0, 68, 120 }) + redIn (img, { 172, 0, 68, 120 }), 0.0f);
    EXPECT_GT (redIn (img, { 70, 10, 100, 100 }), 200.0f);
    EXPECT_GT (greenIn (img, { 70, 10, 100, 100 }), 20.0f) << "lit: the inner arc and the sun";

    const auto unlit = draw (240, 120, [&] (juce::Graphics& g) { mark::symbol (g, { 20, 10, 200, 100 }, colours, blueHand, false); });
    EXPECT_EQ (greenIn (unlit, unlit.getBounds()), 0.0f);

    const auto empty = draw (40, 40, [&] (juce::Graphics& g) { mark::symbol (g, { 10, 10, 0, 20 }, colours, blueHand, true); });
    EXPECT_EQ (redIn (empty, empty.getBounds()), 0.0f);
}
} // namespace

namespace
{
// The product name as the editor's top bar draws it: "VESK" in colour 7, "HALVORINE" 16.5 px
// on in colour 8 with its last letter in colour 9, both at size 15 on the line y = 35.5;
// flash 0..1 moves the second word toward teal. Returns the right end of the wordmark.
float topBarWordmark (juce::Graphics& g, const vesk::pelquen::Palette& p, float flash)
{
    const float w1 = mark::word (g, "VESK", 24.0f, 35.5f, 15.0f, { p.colour (7), p.colour (7) }, { p.colour (7) },
                                 false, {}, false);
    const auto ink = p.colour (8).interpolatedWith (juce::Colour (0xff5ff0c8), 0.45f * flash);
    const float x2 = 24.0f + w1 + 16.5f;
    return x2 + mark::word (g, "HALVORINE", x2, 35.5f, 15.0f, { ink, p.colour (9) }, { p.colour (7) }, true, {}, false);
}

void topBarGround (juce::Graphics& g, const vesk::pelquen::Palette& p, juce::Rectangle<float> area)
{
    const auto c0 = p.colour (0);
    const bool metal = p.metal;
    g.setGradientFill (juce::ColourGradient (c0.brighter (metal ? 0.12f : 0.06f), 0, 0,
                                             c0.darker (metal ? 0.3f : 0.25f), 0, 1100, false));
    g.fillRect (area);
}

TEST (Lettering, TheWordmarkFitsItsNameSpot)
{
    for (int skin : { 0, 1, 2 })
    {
        SCOPED_TRACE (skin);
        const auto& p = vesk::pelquen::getPalette (skin);
        float right = 0.0f;
        const auto img = draw (400, 60, [&] (juce::Graphics& g) { right = topBarWordmark (g, p, 0.0f); });
        const float spot = std::ceil ((mark::wordUnits ("VESK") + mark::wordUnits ("HALVORINE")) * 15.0f / 48.0f + 16.5f);
        EXPECT_NEAR (right, 24.0f + spot, 1.0f);

        // Everything drawn lies within the name spot (20, 12, spot + 8, 32).
        juce::Rectangle<int> drawn;
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                if (img.getPixelAt (x, y) != black)
                    drawn = drawn.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : drawn.getUnion ({ x, y, 1, 1 });
        EXPECT_TRUE (juce::Rectangle<int> (20, 12, (int) spot + 8, 32).contains (drawn)) << drawn.toString();
        EXPECT_LE (drawn.getY(), 22) << "capitals 15 px tall above the line y = 35.5";
    }
}

// The wordmark in each skin at the top bar's size, at rest and flashing, then three times
// larger, and a credits-style header with the emblem: written into the build folder to look at.
TEST (Lettering, RendersTheWordmark)
{
    const int rowH = 60, w = 1200;
    juce::Image sheet (juce::Image::ARGB, w, 3 * (2 * rowH + 3 * rowH) + 400, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff101010));
    float top = 0.0f;
    for (int skin : { 0, 1, 2 })
    {
        const auto& p = vesk::pelquen::getPalette (skin);
        for (float flash : { 0.0f, 1.0f })
        {
            juce::Graphics::ScopedSaveState s (g);
            g.setOrigin ({ 0, (int) top });
            topBarGround (g, p, { 0, 0, (float) w / 3.0f, (float) rowH });
            topBarWordmark (g, p, flash);
            top += rowH;
        }
        juce::Graphics::ScopedSaveState s (g);
        g.setOrigin ({ 0, (int) top });
        g.addTransform (juce::AffineTransform::scale (3.0f));
        topBarGround (g, p, { 0, 0, (float) w / 3.0f, (float) rowH });
        topBarWordmark (g, p, 0.0f);
        top += 3 * rowH;
    }

    // The credits header at u = 0.85: emblem, name with its last letter marked, the maker word.
    const float u = 0.85f, cx = 600.0f, cy = top + 100.0f;
    const float units = mark::wordUnits ("VESK HALVORINE");
    const float left = cx - (units + 144.0f) * u / 2.0f;
    const mark::Colours ink { juce::Colour (0xffdcd8cc), juce::Colour (0xff3fd8f0) };
    const mark::Hand hand { juce::Colour (0xff8a877e) };
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff161615), 0, top, juce::Colour (0xff0c0c0b), 0, top + 200, false));
    g.fillRect (0.0f, top, (float) w, 400.0f);
    mark::symbol (g, { left, cy - 55.0f * u, 110.0f * u, 110.0f * u }, ink, hand, true);
    mark::word (g, "VESK HALVORINE", left + 134.0f * u, cy + 4.0f * u, 48.0f * u, ink, hand, true, {}, false);
    const float makerSize = 80.0f * u / 11.0f;
    const float makerWidth = mark::wordUnits ("KELMORIA") * makerSize / 48.0f;
    mark::word (g, "KELMORIA", left + 134.0f * u + units * u - makerWidth, cy + 25.0f * u + makerSize * 13.0f / 12.0f,
                makerSize, { hand.colour, hand.colour }, hand, false, {}, false);
    // The family word alone: its fourth letter marked and the flourish on its E.
    const float u2 = 1.6f, left2 = cx - (mark::wordUnits ("VESK") + 144.0f) * u2 / 2.0f, cy2 = top + 300.0f;
    mark::symbol (g, { left2, cy2 - 55.0f * u2, 110.0f * u2, 110.0f * u2 }, ink, hand, false);
    mark::word (g, "VESK", left2 + 134.0f * u2, cy2 + 4.0f * u2, 48.0f * u2, ink, hand, false, { 3 }, true);

    auto file = juce::File::getCurrentWorkingDirectory().getChildFile ("lettering-wordmark.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
}
} // namespace
