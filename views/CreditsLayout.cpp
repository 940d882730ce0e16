/*
 * Turns the credits table into boxes in unscrolled page coordinates. A builder moves a cursor down
 * the page, placing single lines at once and holding names back until their row is full. fit()
 * repeats that build at smaller and smaller name sizes until the content fits, then centres it.
 * scrollLimit() and nameAt() answer scrolling and pointer questions from the results.
 */
#include "views/CreditsLayout.h"

namespace vesk::thanks
{
namespace
{
juce::String textOf (const char* utf8) { return utf8 == nullptr ? juce::String() : juce::String::fromUTF8 (utf8); }

// Puts lines and rows of names down the page from the top, one after the other.
class Builder
{
public:
    // Members are initialised in their declaration order, so column must stay ahead of left and k
    // ahead of gap. At width 1000 the column is 920 and left is 40; at 1280 they are 1100 and 90.
    // k scales the spacing, from 1 at size 17 to about 0.65 at 11.
    Builder (float width, float nameSize)
        : pageWidth (width),
          column (juce::jmin (1100.0f, width - 80.0f)),
          left ((width - column) / 2.0f),
          k (nameSize / 17.0f),
          gap (30.0f * k),
          rowHeight (1.75f * nameSize),
          nameSize (nameSize),
          nameFont (engraved (nameSize, 0.1f))
    {
    }

    // Waiting names are not placed first, so flush() has to come before this whenever a row may be
    // open; otherwise that row would land below the gap.
    void skip (float dy) { y += dy; }

    // Places one centred line at the cursor. It does not flush either, so a row still open would
    // end up after this line. A wanted width of 0, or one wider than the column, gives the full
    // column: 600 in a column of 500 becomes 500.
    void line (Style style, const juce::String& text, juce::Font font, float height, float wanted = 0.0f)
    {
        Item item;
        item.text = text;
        item.font = font;
        item.w = wanted > 0.0f && wanted <= column ? wanted : column;
        item.x = (pageWidth - item.w) / 2.0f;
        item.y = y;
        item.h = height;
        item.style = style;
        item.order = order++;
        out.items.push_back (std::move (item));
        y += height;
    }

    void name (const juce::String& text, const juce::String& sub)
    {
        const float t = nameFont.getStringWidthFloat (text);
        // With a column of 920, a row of 800 and a gap of 30, a name 100 wide needs 930 and starts
        // a new row; an exact fit stays. The check for an empty row lets a name wider than the
        // column have a row to itself.
        if (! row.empty() && column < rowWidth + gap + t)
            flush();
        rowWidth += row.empty() ? t : gap + t;
        row.push_back ({ text, sub, t });
    }

    // Places the waiting names as one centred row and moves the cursor below it. An empty row
    // takes no height, so extra calls do no harm.
    void flush()
    {
        if (row.empty())
            return;
        // A row of 800 in a column of 920 that starts at 40 begins at 100.
        float x = left + (column - rowWidth) / 2.0f;
        for (const auto& n : row)
        {
            Item item;
            item.text = n.text;
            item.font = nameFont;
            // The box reaches 2 pixels beyond the text on each side, while x advances by the bare
            // text width and the gap, so neighbouring boxes stay apart.
            item.x = x - 2.0f;
            item.y = y;
            item.w = n.width + 4.0f;
            item.h = rowHeight;
            item.style = kNameLine;
            // The order is given here, not in name(), and callers flush before adding a line, so
            // the fade runs down the page.
            item.order = order++;
            item.sub = n.sub;
            out.items.push_back (std::move (item));
            x += n.width + gap;
        }
        y += rowHeight;
        row.clear();
        rowWidth = 0.0f;
    }

    Layout finish()
    {
        flush();
        out.contentHeight = y + 24.0f * k;
        out.nameSize = nameSize;
        // out is a member and would be copied without the move; the builder is spent after this
        // call.
        return std::move (out);
    }

    const float pageWidth, column, left, k, gap, rowHeight, nameSize;
    const juce::Font nameFont;

private:
    struct Pending
    {
        juce::String text, sub;
        float width;
    };
    std::vector<Pending> row;
    float rowWidth = 0.0f;
    float y = 0.0f;
    float order = 0.0f;
    Layout out;
};
} // namespace

juce::Font engraved (float size, float kerning)
{
    return juce::Font (size, juce::Font::plain).withExtraKerningFactor (kerning);
}

// Lays out the whole page for one size. The spaces between blocks, the wordmark and the names
// scale with that size, while label and sentence fonts stay fixed. The number of items depends on
// the table alone, so an item keeps its index when the page is resized.
Layout build (const Entry* table, size_t count, const juce::String& title, float width, float nameSize)
{
    Builder b (width, nameSize);
    const float s = nameSize, k = b.k;
    b.skip (34.0f * k);
    b.line (kWordmark, {}, engraved (12.0f, 0.0f), 76.0f * k, 620.0f * k);
    b.skip (18.0f * k);
    b.line (kLabelLine, "THANK YOU", engraved (12.0f, 0.5f), 18.0f);
    b.line (kSentenceLine, title + " exists because of these people.", engraved (11.5f, 0.05f), 18.0f);
    b.skip (22.0f * k);

    for (size_t i = 0; i < count; ++i)
    {
        const auto& e = table[i];
        const auto text = textOf (e.text), sub = textOf (e.sub);
        // A name merely joins the open row. The other cases flush first, so the last row of a
        // section is placed before what follows it.
        switch (e.kind)
        {
            case kName:
                b.name (text.toUpperCase(), sub);
                break;
            case kHeading:
                b.flush();
                b.skip (18.0f * k);
                b.line (kLabelLine, text, engraved (10.5f, 0.6f), 20.0f);
                b.skip (8.0f * k);
                break;
            case kDedication:
                b.flush();
                b.line (kTitleLine, text.toUpperCase(), engraved (2.1f * s, 0.22f), 2.6f * s);
                // A long sentence gets room for a second line.
                b.line (kSentenceLine, sub, engraved (13.0f, 0.0f), sub.length() < 91 ? 20.0f : 38.0f, 600.0f);
                break;
            default:
                b.flush();
                b.skip (34.0f * k);
                b.line (kTitleLine, text.toUpperCase(), engraved (1.15f * s, 0.16f), 1.9f * s);
                b.line (kSentenceLine, sub, engraved (13.0f, 0.0f), 20.0f, 600.0f);
                break;
        }
    }
    return b.finish();
}

Layout fit (const Entry* table, size_t count, const juce::String& title, float width, float height)
{
    if (width <= 0.0f || height <= 0.0f)
        return {};
    const float available = height - kHintStrip;
    Layout layout;
    // Half steps counted in whole numbers, so the last try is exactly 11.
    for (int halves = 34; halves >= 22; --halves)
    {
        layout = build (table, count, title, width, (float) halves * 0.5f);
        if (layout.contentHeight <= available)
            break;
    }
    // On a page 600 high, 570 is available, so content of 500 moves down by 35. contentHeight
    // keeps the unshifted 500, which still gives a scroll limit of 0.
    if (layout.contentHeight < available)
    {
        const float down = (available - layout.contentHeight) / 2.0f;
        for (auto& item : layout.items)
            item.y += down;
    }
    return layout;
}

float scrollLimit (float contentHeight, float height) noexcept
{
    // Content of 900 on a page 600 high can scroll by 330.
    return juce::jmax (0.0f, contentHeight - (height - kHintStrip));
}

int nameAt (const std::vector<Item>& items, float scroll, juce::Point<float> point) noexcept
{
    int found = -1;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].style == kNameLine && items[i].box().translated (0.0f, -scroll).contains (point))
            found = (int) i;
    return found;
}
} // namespace vesk::thanks
