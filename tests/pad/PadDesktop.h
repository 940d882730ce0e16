#pragma once

// A pad panel on the desktop of the program's private X server, at the editor's size, driven
// by real mouse events through its window.

#include "PanelRig.h"

#include "support/DesktopRig.h"

namespace vesk::test
{
struct DesktopPanel : DesktopRig
{
    juce::Component& panel;

    explicit DesktopPanel (juce::Component& c) : DesktopRig (c, 0), panel (c)
    {
        settleAfterEvents (5);
        pump (40);
    }

    void down (juce::Point<float> at, juce::ModifierKeys keys = {},
               juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
    {
        send (at, keys.withFlags (button));
    }
    void drag (juce::Point<float> at, juce::ModifierKeys keys = {},
               juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
    {
        send (at, keys.withFlags (button));
    }
    void up (juce::Point<float> at, juce::ModifierKeys keys = {})
    {
        send (at, keys.withoutMouseButtons());
        PeerMouse::forgetButtons();
    }
    void click (juce::Point<float> at)
    {
        down (at);
        up (at);
    }
};
} // namespace vesk::test
