/*
 * Picks the panel's font, testing font first because calling an empty std::function throws.
 */
#include "pad/panel/PadStyle.h"

namespace vesk::pad
{
juce::Font Style::makeFont (float height) const
{
    return font ? font (height) : juce::Font (height, juce::Font::plain);
}
} // namespace vesk::pad
