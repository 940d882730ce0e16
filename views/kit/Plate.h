#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk::anima
{
// The colours of a text plate: the plate behind the text, and the text's colour
// before it is made legible on that plate.
struct Ink
{
    juce::Colour plate;
    juce::Colour text;
};

namespace plates
{
// Writes a line of text on a translucent plate (the plate colour at alpha 0xbf) that
// hugs it with 4 px to each side. x is the text's left end, or its right end when
// rightAligned; y is its bottom. The font is raised to 14 px, or to 10 px when small.
// The text is made legible on the opaque plate colour: a contrast of 5, or the faint
// recipe (blended toward the plate, kept at 3 or more) when dim. Empty text: nothing.
void plate (juce::Graphics& g, const juce::String& text, float x, float y, juce::Font font, const Ink& ink,
            bool rightAligned, bool dim, bool small);
} // namespace plates
} // namespace vesk::anima
