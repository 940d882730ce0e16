#pragma once

#include <juce_core/juce_core.h>

namespace vesk::pad
{
// One pad set-up: either four axis targets or four corner targets, by parameter id.
// Corner k sits at (0, 1), (1, 1), (0, 0), (1, 0) for k = 0..3 (Y grows upward).
struct Template
{
    juce::String name;
    bool corners = false; // false: AXES mode
    juce::String t[4];    // ids moved by X, Y, Z, W (empty: none)
    juce::String c[4];    // ids of corners 0..3 (empty: none)
    bool d[4] { false, false, false, false }; // corner k pulls down to 0 instead of up to 1
};
} // namespace vesk::pad
