#pragma once

#include <juce_graphics/juce_graphics.h>

#include <set>

namespace vesk::mark
{
// The product's own capital lettering: each letter is a set of strokes on a
// 60-unit grid (x right, y down, cap line 6, baseline 54), never a font glyph.
// At size 48 one grid unit is one pixel.

struct Glyph
{
    juce::Path path;        // the letter's strokes in grid units
    float advance = 74.0f;  // to the next letter's origin
    float width = 61.0f;    // the letter's own extent; counts instead of the advance at a word's end
};

// Colours of a word: unmarked letters in ink; marked letters and every accent stroke in accent.
struct Colours
{
    juce::Colour ink;
    juce::Colour accent;
};

// The colour of the extra hand stroke (the flourish); drawn at alpha 0xd9.
struct Hand
{
    juce::Colour colour;
};

// The strokes and metrics of an upper-case base letter A..Z; any other character has
// no strokes, advance 34 and width 61.
Glyph glyph (wchar_t c);

// The accent stroke of Á É Í Ó Ú Ñ Ø; empty for every other character.
juce::Path markOf (wchar_t c);

// The width of a word in grid units: the advances of all characters but the last,
// plus the last character's width. 0 for an empty text. Characters are read from the
// text's UTF-8 (an invalid sequence counts as U+FFFD); Á É Í Ó Ø Ú Ñ fold to their base
// letter and everything else goes through the C library's upper-casing.
float wordUnits (const juce::String& text);

// Draws a word with the left end of its baseline at (x, y) at the given size and
// returns its width in pixels, wordUnits (text) * size / 48.
// marked: indexes of characters drawn in the accent colour. markLast adds the last
// character, unless the word carries an accent (the accent already shows the colour).
// flourishE: the first capital E gets the hand stroke (its stem and middle bar carried on).
float word (juce::Graphics& g, const juce::String& text, float x, float y, float size,
            Colours colours, Hand hand, bool markLast, std::set<int> marked, bool flourishE);

// The family emblem, fitted and centred into the area on a 100 x 100 grid: a framed
// dome of arcs over a horizon and its falling bars. lit draws the inner arc and the
// sun in the accent colour; otherwise everything but the hand stroke is in ink.
void symbol (juce::Graphics& g, juce::Rectangle<float> area, Colours colours, Hand hand, bool lit);

// One of the emblem's arcs: a half circle of radius rho about (50, 53), through the top,
// mapped by the emblem's grid transform (u pixels per unit) and drawn in the current colour.
// Dashed: dashes of 0.8 u and gaps of 2.2 u at the base line width; solid: max (0.6, k u) wide.
void arc (juce::Graphics& g, const juce::AffineTransform& grid, float u, float rho, float k, bool dashed);
} // namespace vesk::mark
