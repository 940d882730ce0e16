#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace vesk::pad
{
// The look the owner hands the pad panel; the panel keeps its own copy, so a new look
// needs a new panel.
struct Style
{
    juce::String title { "PAD" };
    juce::Colour background { 0xff1b1c1a }; // panel background
    juce::Colour fill { 0xff111210 };       // pad surface
    juce::Colour text { 0xffe8e4d8 };       // title, labels, rings, dot
    juce::Colour dim { 0xff8a877d };        // hint line, axis labels, off notice
    juce::Colour accent { 0xffd9a441 };     // trail, drive path, corner pulls, held dot
    juce::Colour line { 0xff3a3a36 };       // outlines and grid
    std::function<juce::Font (float)> font; // every text the panel draws
    std::function<void (juce::Graphics&, juce::Rectangle<float>, const juce::String&)> frame; // frame and title

    // font (height) when set, otherwise a plain font of that height.
    juce::Font makeFont (float height) const;
};
} // namespace vesk::pad
