/*
 * Lays out the credits table and small hand-made tables, then compares the lines' positions, sizes
 * and texts with numbers worked out from the name size. fit searches for a size that suits the
 * page, while build takes the size as given, so the small tables go through build, where expected
 * lengths can be written in terms of s. Several lengths scale by size / 17. The later tests need
 * no layout: they check the plain functions behind hit testing, fading, light, timer rate and
 * header text.
 */
#include "views/CreditsLayout.h"
#include "views/CreditsLook.h"

#include "lookandfeel/GuiRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace vesk::thanks;

namespace
{
const juce::String product ("VESK HALVORINE");

// Measurements need the product's faces, so the look and feel is the default.
struct CreditsLayout : vesk::test::LookRig
{
    static Layout fitTable (float w, float h) { return fit (entries.data(), entries.size(), product, w, h); }

    template <size_t N>
    static Layout buildFixture (const std::array<Entry, N>& table, float w, float s)
    {
        return build (table.data(), table.size(), product, w, s);
    }

    // The pointers lead into l.items, so keep the layout in a named variable, unchanged, for as
    // long as they are used.
    static std::vector<const Item*> ofStyle (const Layout& l, Style style)
    {
        std::vector<const Item*> found;
        for (const auto& item : l.items)
            if (item.style == style)
                found.push_back (&item);
        return found;
    }
    static std::vector<const Item*> ofStyle (Layout&&, Style) = delete; // the pointers would dangle

    // Gives the bare width of the text, without the 2 px a name's box adds on each side. Pass
    // upper-case text, because that is how names are laid out.
    static float nameWidth (const juce::String& text, float s) { return engraved (s, 0.1f).getStringWidthFloat (text); }
};

// The total is one dedication, four headings, 78 names (32 + 22 + 3 + 21) and one closing, 84 in
// all. Adding a name changes both the total and its section's count.
TEST (CreditsEntries, HoldTheDedicationFourSectionsAndTheClosing)
{
    ASSERT_EQ (entries.size(), 84u);
    EXPECT_EQ (entries.front().kind, kDedication);
    EXPECT_LT (juce::String (entries.front().text).length(), 20);
    EXPECT_GT (juce::String::fromUTF8 (entries.front().sub).length(), 90);
    EXPECT_EQ (entries.back().kind, kClosing);
    EXPECT_TRUE (juce::String (entries.back().text).isNotEmpty());
    EXPECT_TRUE (juce::String (entries.back().sub).isNotEmpty());

    std::vector<std::pair<juce::String, int>> sections;
    std::set<juce::String> names;
    for (size_t i = 1; i + 1 < entries.size(); ++i)
    {
        const auto& e = entries[i];
        if (e.kind == kHeading)
            sections.push_back ({ e.text, 0 });
        else
        {
            ASSERT_EQ (e.kind, kName) << i;
            ASSERT_FALSE (sections.empty()) << "a name before the first heading";
            ++sections.back().second;
            EXPECT_TRUE (juce::String (e.text).isNotEmpty()) << i;
            EXPECT_TRUE (juce::String (e.sub).isEmpty()) << e.text;
            // insert gives false for a name already in the set. Names are compared upper-cased, as
            // they are drawn, so spellings that differ only in case count as a repeat.
            EXPECT_TRUE (names.insert (juce::String (e.text).toUpperCase()).second) << "twice: " << e.text;
        }
    }
    const std::vector<std::pair<juce::String, int>> expected {
        { "FAMILY", 32 }, { "FRIENDS", 22 }, { "COMMUNITY", 3 }, { "INSPIRATION", 21 }
    };
    EXPECT_EQ (sections, expected);
}

TEST_F (CreditsLayout, TheWindowFitsAtTheLargestSizeCentredAboveTheHint)
{
    const auto l = fitTable (1200, 1100);
    EXPECT_FLOAT_EQ (l.nameSize, 17.0f);
    ASSERT_FALSE (l.items.empty());
    const float available = 1100 - kHintStrip;
    ASSERT_LT (l.contentHeight, available);
    // The header opens the page 34 px below the content's top; the content is centred.
    const auto& head = l.items.front();
    EXPECT_EQ (head.style, kWordmark);
    // Half the spare height goes above the content. If 1070 px were available and the content took
    // 1000, the header would land at 35 + 34 = 69.
    EXPECT_NEAR (head.y - 34.0f, (available - l.contentHeight) / 2.0f, 1e-3);
    EXPECT_FLOAT_EQ (head.w, 620.0f);
    EXPECT_FLOAT_EQ (head.x, 290.0f);
    EXPECT_EQ (scrollLimit (l.contentHeight, 1100), 0.0f);

    EXPECT_EQ (l.items[1].text, "THANK YOU");
    EXPECT_EQ (l.items[1].style, kLabelLine);
    EXPECT_EQ (l.items[2].text, "VESK HALVORINE exists because of these people.");
    EXPECT_FLOAT_EQ (l.items[2].y, l.items[1].y + 18.0f);

    // Every name once, in table order, upper-cased, on rows of 1.75 times the size.
    std::vector<juce::String> expected;
    for (const auto& e : entries)
        if (e.kind == kName)
            expected.push_back (juce::String (e.text).toUpperCase());
    std::vector<juce::String> laid;
    for (const auto* item : ofStyle (l, kNameLine))
    {
        laid.push_back (item->text);
        EXPECT_FLOAT_EQ (item->h, 1.75f * 17.0f);
        EXPECT_FLOAT_EQ (item->font.getHeight(), 17.0f);
        // The column is centred, so on a 1200 page it runs from 50 to 1150. The 2 px allow for the
        // padding a name's box has around its text.
        EXPECT_GE (item->x, 50.0f - 2.0f) << item->text; // inside the 1100 column
        EXPECT_LE (item->x + item->w, 1150.0f + 2.0f) << item->text;
    }
    EXPECT_EQ (laid, expected);

    // fade takes order as its delay, so the numbers must follow the items from 0 without gaps for
    // the lines to appear in turn.
    for (size_t i = 0; i < l.items.size(); ++i)
        EXPECT_FLOAT_EQ (l.items[i].order, (float) i);
}

TEST_F (CreditsLayout, AShortPageTakesTheFirstSmallerSizeThatFits)
{
    for (const float h : { 900.0f, 800.0f, 700.0f })
    {
        SCOPED_TRACE (h);
        const auto l = fitTable (1200, h);
        // Both ends of the range are ruled out: 17 has no larger size to compare with below, and
        // 11 is also what a page gets when nothing fits.
        ASSERT_LT (l.nameSize, 17.0f);
        ASSERT_GT (l.nameSize, 11.0f);
        EXPECT_LE (l.contentHeight, h - kHintStrip);
        const auto larger = build (entries.data(), entries.size(), product, 1200, l.nameSize + 0.5f);
        EXPECT_GT (larger.contentHeight, h - kHintStrip);
        // Doubling a half step gives a whole number: 14.5 becomes 29 and leaves 0, while 14.3
        // would leave 0.6.
        EXPECT_FLOAT_EQ (std::fmod (l.nameSize * 2.0f, 1.0f), 0.0f); // half steps
    }
}

// The search ends at 11. Content that is still too tall starts at the top, and what sticks out
// past the hint strip becomes the scroll limit.
TEST_F (CreditsLayout, APageTooShortEvenAtElevenScrollsToTheContentsEnd)
{
    const float h = 420;
    const auto l = fitTable (900, h);
    EXPECT_FLOAT_EQ (l.nameSize, 11.0f);
    ASSERT_GT (l.contentHeight, h - kHintStrip);
    // Not moved down: the header is at the top.
    EXPECT_FLOAT_EQ (l.items.front().y, 34.0f * 11.0f / 17.0f);
    const float limit = scrollLimit (l.contentHeight, h);
    EXPECT_FLOAT_EQ (limit, l.contentHeight - (h - kHintStrip));
    // Scrolled to the end, 24 k below the last line lands on the hint strip.
    const auto& last = l.items.back();
    EXPECT_NEAR (last.y + last.h + 24.0f * 11.0f / 17.0f - limit, h - kHintStrip, 1e-3);
}

// Rows fill in table order and a row that has been left is not filled up later. The "i" would fit
// beside the first name, yet it follows "mmmmm" to the second row, which keeps the reading order.
TEST_F (CreditsLayout, ANameThatDoesNotFitStartsTheNextRowEvenWhenALaterOneWould)
{
    const std::array<Entry, 4> table { { { kHeading, "X", nullptr },
                                         { kName, "mmmmmm", nullptr },
                                         { kName, "mmmmm", nullptr },
                                         { kName, "i", nullptr } } };
    const float s = 17, gap = 30;
    const float wide = nameWidth ("MMMMMM", s), middle = nameWidth ("MMMMM", s), narrow = nameWidth ("I", s);
    // A column with room for the first name and the narrow one, not for the first two.
    const float column = wide + gap + narrow + 4.0f;
    // Checks the fixture, not the layout: the widths come from the font, and if the first two
    // names fitted together, no row would break.
    ASSERT_LT (column, wide + gap + middle);
    const float width = column + 80.0f, left = 40.0f;
    const auto layout = buildFixture (table, width, s);
    const auto names = ofStyle (layout, kNameLine);
    ASSERT_EQ (names.size(), 3u);

    EXPECT_EQ (names[0]->text, "MMMMMM");
    EXPECT_LT (names[0]->y, names[1]->y);
    // A box starts 2 px to the left of its text and is 4 px wider, so adding 2 gives the place
    // where the text begins.
    EXPECT_NEAR (names[0]->x + 2.0f, left + (column - wide) / 2.0f, 1e-3);
    EXPECT_NEAR (names[0]->w, wide + 4.0f, 1e-3);

    // The next two share the second row, centred as one, a gap apart.
    EXPECT_FLOAT_EQ (names[1]->y, names[2]->y);
    EXPECT_FLOAT_EQ (names[1]->y, names[0]->y + 1.75f * s);
    EXPECT_NEAR (names[1]->x + 2.0f, left + (column - (middle + gap + narrow)) / 2.0f, 1e-3);
    EXPECT_NEAR (names[2]->x, names[1]->x + middle + gap, 1e-3);
}

// The title's height, its font and the gap above scale with s, but the sentence's 20 or 38 px do
// not. A kind the layout does not know, such as 7, gets the closing's measures.
TEST_F (CreditsLayout, DedicationAndClosingBoxes)
{
    const juce::String ninety = juce::String::repeatedString ("abcdefghi ", 9);
    ASSERT_EQ (ninety.length(), 90);
    // One character more than 90 makes a dedication's sentence box 18 px taller, 38 instead of 20.
    // The closing stays at 20 with the same 91 characters.
    const auto ninetyOne = ninety + "j";
    struct Case
    {
        const char* what;
        int kind;
        juce::String sub;
        float width, titleHeight, titleFont, sentenceHeight, sentenceWidth, gapAbove;
    };
    const float s = 16;
    const Case cases[] = {
        { "short dedication", kDedication, ninety, 1200, 2.6f * s, 2.1f * s, 20, 600, 0 },
        { "long dedication", kDedication, ninetyOne, 1200, 2.6f * s, 2.1f * s, 38, 600, 0 },
        { "narrow page", kDedication, ninety, 600, 2.6f * s, 2.1f * s, 20, 520, 0 },
        { "closing", kClosing, ninetyOne, 1200, 1.9f * s, 1.15f * s, 20, 600, 34 * s / 17 },
        { "unknown kind", 7, ninety, 1200, 1.9f * s, 1.15f * s, 20, 600, 34 * s / 17 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The entry holds just a pointer to these characters, so the string must live until build
        // has read the table.
        const auto sub = c.sub.toStdString();
        const std::array<Entry, 2> table { { { kHeading, "H", nullptr }, { c.kind, "for them", sub.c_str() } } };
        const auto l = buildFixture (table, c.width, s);
        ASSERT_EQ (l.items.size(), 6u); // header, thanks, sentence, heading, two lines
        const auto& heading = l.items[3];
        const auto& line = l.items[4];
        const auto& sentence = l.items[5];
        EXPECT_EQ (line.style, kTitleLine);
        EXPECT_EQ (line.text, "FOR THEM");
        EXPECT_FLOAT_EQ (line.y, heading.y + heading.h + 8 * s / 17 + c.gapAbove);
        EXPECT_FLOAT_EQ (line.h, c.titleHeight);
        EXPECT_FLOAT_EQ (line.font.getHeight(), c.titleFont);
        EXPECT_EQ (sentence.style, kSentenceLine);
        EXPECT_EQ (sentence.text, c.sub);
        EXPECT_FLOAT_EQ (sentence.h, c.sentenceHeight);
        EXPECT_FLOAT_EQ (sentence.w, c.sentenceWidth);
        EXPECT_FLOAT_EQ (sentence.x, (c.width - c.sentenceWidth) / 2.0f);
        EXPECT_FLOAT_EQ (l.contentHeight, sentence.y + sentence.h + 24 * s / 17);
    }
}

// The header is as wide as the smaller of 620 * s / 17 and the column: about 437.6 at size 12, and
// 600 - 80 = 520 on the narrow page. A page with no width or a negative height gets no items.
TEST_F (CreditsLayout, TheHeaderTakesTheColumnOnANarrowPage)
{
    const std::array<Entry, 1> none { { { kHeading, "H", nullptr } } };
    EXPECT_FLOAT_EQ (buildFixture (none, 1200, 17).items.front().w, 620.0f);
    EXPECT_FLOAT_EQ (buildFixture (none, 1200, 12).items.front().w, 620.0f * 12 / 17);
    EXPECT_FLOAT_EQ (buildFixture (none, 600, 17).items.front().w, 520.0f);
    EXPECT_TRUE (fitTable (0, 800).items.empty());
    EXPECT_TRUE (fitTable (800, -1).items.empty());
}

// nameAt returns an index into the whole item list, so the first name here is 1, and -1 means no
// name was hit. The scroll is added to the pointer's y: 60 + 40 = 100 touches the top edge of a
// name at 100, while 110 + 40 = 150 is below it.
TEST (CreditsPointer, TheLastNameUnderThePointerWithItsEdges)
{
    auto item = [] (Style style, float x, float y) {
        Item i;
        i.style = style;
        i.x = x;
        i.y = y;
        i.w = 100;
        i.h = 20;
        return i;
    };
    // Two names overlap at x 150..200; a title line covers the first.
    const std::vector<Item> items { item (kTitleLine, 0, 100), item (kNameLine, 100, 100), item (kNameLine, 150, 100) };
    struct Case
    {
        float x, y, scroll;
        int expected;
    };
    const Case cases[] = {
        { 50, 105, 0, -1 },   // only the title line
        { 100, 100, 0, 1 },   // left and top edges are inside
        { 120, 119.9f, 0, 1 },
        { 120, 120, 0, -1 },  // the bottom edge is outside
        { 249.9f, 110, 0, 2 },
        { 250, 110, 0, -1 },  // the right edge is outside
        { 170, 110, 0, 2 },   // the later name wins where both hold it
        { 120, 60, 40, 1 },   // shifted up by the scroll
        { 120, 110, 40, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y) + " scroll " + juce::String (c.scroll));
        EXPECT_EQ (nameAt (items, c.scroll, { c.x, c.y }), c.expected);
    }
}

TEST (CreditsLook, FadesAndTheHint)
{
    struct Case
    {
        float t, order, expected;
    };
    // A line starts to appear at 0.25 + 0.018 * order seconds and takes 0.6 s. Order 10 starts at
    // 0.43 and is halfway at 0.73; order 90 starts at 1.87 and is full at 2.47.
    const Case fades[] = { { 0, 0, 0 },          { 0.25f, 0, 0 },     { 0.55f, 0, 0.5f },
                           { 0.85f, 0, 1 },      { 9, 0, 1 },         { 0.43f, 10, 0 },
                           { 0.73f, 10, 0.5f },  { 1.87f, 90, 0 },    { 2.47f, 90, 1 } };
    for (const auto& c : fades)
        EXPECT_NEAR (fade (c.t, c.order), c.expected, 1e-5) << c.t << " " << c.order;

    // The hint starts at 1.5 s and gains 0.4 in each 0.4 s until it is held at 0.8.
    const std::pair<float, float> hint[] = { { 0, 0 }, { 1.4f, 0 }, { 1.5f, 0 }, { 1.9f, 0.4f }, { 2.3f, 0.8f }, { 60, 0.8f } };
    for (const auto& [t, alpha] : hint)
        EXPECT_NEAR (hintAlpha (t), alpha, 1e-5) << t;

    EXPECT_EQ (hintText (false), "CLICK OR ESC = CLOSE");
    EXPECT_EQ (hintText (true), "SCROLL = MOVE   CLICK OR ESC = CLOSE");
}

TEST (CreditsLook, TheBandOfLightAndTheLinesItBrightens)
{
    EXPECT_FLOAT_EQ (lightBand (0), 0.5f);
    // The band moves as 0.5 + 0.42 * sin (0.07 t), so a quarter turn takes about 22.4 s and the
    // extremes are 0.92 and 0.08.
    const float quarterTurn = juce::MathConstants<float>::halfPi / 0.07f;
    EXPECT_NEAR (lightBand (quarterTurn), 0.92f, 1e-5);
    EXPECT_NEAR (lightBand (3 * quarterTurn), 0.08f, 1e-5);
    EXPECT_NEAR (lightBand (1.0f), 0.5f + 0.42f * std::sin (0.07f), 1e-6); // slow: a few pixels a second

    // With true the result is 1.25 even 600 px from the light. Otherwise it is 1.06 at the light,
    // 0.1 less at 300 px and 0.2 less at 600, and 1100 px away is no darker than that.
    EXPECT_FLOAT_EQ (lineBrightness (true, 0, 600, 1200), 1.25f);
    EXPECT_FLOAT_EQ (lineBrightness (false, 600, 600, 1200), 1.06f);
    EXPECT_FLOAT_EQ (lineBrightness (false, 300, 600, 1200), 0.96f);
    EXPECT_FLOAT_EQ (lineBrightness (false, 0, 600, 1200), 0.86f);
    EXPECT_FLOAT_EQ (lineBrightness (false, 1200, 100, 1200), 0.86f);
}

// The switch needs more than three seconds: 3.0 keeps 33 and 3.003 gives 66. After that a period
// of 60 is left alone, while 59 is raised to 66.
TEST (CreditsLook, TheTimerSlowsOnceThePageHasShownForThreeSeconds)
{
    struct Case
    {
        float elapsed;
        int period, expected;
    };
    const Case cases[] = { { 0.033f, 33, 33 }, { 2.97f, 33, 33 }, { 3.0f, 33, 33 }, { 3.003f, 33, 66 },
                           { 8, 66, 66 },      { 8, 59, 66 },     { 8, 60, 60 } };
    for (const auto& c : cases)
        EXPECT_EQ (nextTimerPeriod (c.elapsed, c.period), c.expected) << c.elapsed << " " << c.period;
}

// The title is kept when VESK, in either case, is followed by a space and a different word; the
// rest then stays as typed, double spaces included. Blanks alone, a second VESK, a missing space
// or another first word all give the bare VESK.
TEST (CreditsLook, TheHeaderNamesTheProductOrTheFamilyAlone)
{
    struct Case
    {
        const char* title;
        const char* text;
        bool familyOnly;
    };
    const Case cases[] = {
        { "VESK HALVORINE", "VESK HALVORINE", false },
        { "vesk halvorine", "VESK halvorine", false },
        { "VESK  DUO", "VESK  DUO", false },
        { "VESK", "VESK", true },
        { "VESK ", "VESK", true },
        { "VESK    ", "VESK", true },
        { "VESK VESK", "VESK", true },
        { "VESKHALVORINE", "VESK", true },
        { "HALVORINE", "VESK", true },
        { "", "VESK", true },
    };
    for (const auto& c : cases)
    {
        const auto h = headerText (c.title);
        EXPECT_EQ (h.text, c.text) << c.title;
        EXPECT_EQ (h.familyOnly, c.familyOnly) << c.title;
    }
}
} // namespace
