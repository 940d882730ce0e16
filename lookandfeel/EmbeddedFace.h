#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk::pelquen
{
// A typeface made from TrueType data held in memory. A character the font does
// not cover is taken from the system's sans-serif face instead of being drawn as
// the font's empty-box glyph, so every character drawn stays readable.
// Returns null when the data is not a usable font.
juce::Typeface::Ptr makeEmbeddedFace (const void* data, size_t size);

// The characters a TrueType font's character map covers (formats 4 and 12).
class CharacterMap
{
public:
    CharacterMap (const void* data, size_t size);

    bool covers (juce::juce_wchar c) const noexcept;
    bool isValid() const noexcept { return ranges.size() > 0; }

private:
    juce::Array<juce::Range<juce::uint32>> ranges; // half-open, sorted
};
} // namespace vesk::pelquen
