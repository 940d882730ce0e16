#pragma once

#include "support/EditorOnDesktop.h"

namespace vesk::test
{
// The editor on the desktop at the size it opens at, driven at points of the components
// inside it (which go through the surface's scaling on the way in).
struct EditorDesktop : EditorOnDesktop
{
    static inline const juce::ModifierKeys left = PeerMouse::left;
    static inline const juce::ModifierKeys right = PeerMouse::right;
    static juce::ModifierKeys withLeft (int keys) { return PeerMouse::withLeft (keys); }

    void showEditor (bool standalone = true) { show (standalone); }
};
} // namespace vesk::test
