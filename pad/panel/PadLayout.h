#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk::pad
{
// Where every part of the pad panel goes, in panel pixels. Pieces that do not fit
// are squeezed to nothing, never to a negative size.
struct PanelLayout
{
    juce::Rectangle<int> close;
    juce::Rectangle<int> target[4];
    juce::Rectangle<int> corner[4]; // empty in AXES mode
    juce::Rectangle<int> on, mode, hold, reset;
    juce::Rectangle<int> templates, random; // random is empty without RANDOM
    juce::Rectangle<int> drive, shape, rate, size;
    juce::Rectangle<int> pad;
};

PanelLayout layoutPanel (juce::Rectangle<int> bounds, bool corners, bool showRandom);

// The square the dot moves in: the pad area less its 8-pixel margin.
juce::Rectangle<int> innerSquare (juce::Rectangle<int> padArea);
} // namespace vesk::pad
