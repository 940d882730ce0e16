#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The controls of one voice, in the order they are bound: which template entry each one
// edits, how, and the words the user sees. One set serves all four tracks.
namespace vesk::pelquen::voice
{
enum class Kind
{
    knob,
    choice,
    toggle
};

struct Control
{
    int entry = 0;
    Kind kind = Kind::knob;
    juce::String text;    // a knob's caption, a toggle's button text; empty for choices
    juce::String tooltip;
    bool bipolar = false; // the value arc starts at mid-travel
};

// All 56, one per template entry.
const std::vector<Control>& controls();

// "TRACK I" .. "TRACK IV" and their tooltips (track clamped to 0..3).
juce::String trackKeyText (int track);
juce::String trackKeyTooltip (int track);
} // namespace vesk::pelquen::voice
