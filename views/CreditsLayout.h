#pragma once

#include "views/CreditsEntries.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace vesk::thanks
{
// How a laid-out line is drawn.
enum Style : int
{
    kTitleLine = 1,    // the big upper-case line of a dedication or closing
    kSentenceLine = 2, // a sentence
    kLabelLine = 3,    // a label between two short rules
    kNameLine = 4,     // one name of a row
    kWordmark = 5      // the wordmark header
};

// One laid-out line or name, in page coordinates before scrolling.
struct Item
{
    juce::String text;
    juce::Font font;
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    Style style = kSentenceLine;
    float order = 0.0f; // place in build order; staggers the fade-in
    juce::String sub;   // a name's note; empty otherwise

    juce::Rectangle<float> box() const noexcept { return { x, y, w, h }; }
};

struct Layout
{
    std::vector<Item> items;
    float contentHeight = 0.0f;
    float nameSize = 0.0f;
};

// The bottom strip of the page that holds the hint; content scrolls above it.
constexpr float kHintStrip = 30.0f;

// Every line of the page is set in this: the default face at the height, plain, with
// the extra kerning factor.
juce::Font engraved (float size, float kerning);

// The items for one name size on a page of the width. Rows of names are filled left
// to right and a name that does not fit after the row so far starts the next row.
Layout build (const Entry* table, size_t count, const juce::String& title, float width, float nameSize);

// The largest name size from 17 down to 11 in half steps whose content fits above the
// hint strip (11 whatever the height), with the content centred vertically when it is
// shorter than that. Nothing for a page without area.
Layout fit (const Entry* table, size_t count, const juce::String& title, float width, float height);

// How far the content can scroll: until its end reaches the hint strip, 0 when it fits.
float scrollLimit (float contentHeight, float height) noexcept;

// The index of the last name whose box, shifted up by the scroll, holds the point
// (left and top edges inside, right and bottom outside); -1 for none.
int nameAt (const std::vector<Item>& items, float scroll, juce::Point<float> point) noexcept;
} // namespace vesk::thanks
