#pragma once

#include "Printing.h"

#include "support/EditorOnDesktop.h"

namespace vesk::test
{
// The editor on the desktop at scale 1 (design pixels are window pixels); each event waits
// a little on the message loop unless told otherwise.
struct DesktopRig : EditorOnDesktop
{
    void openOnDesktop (bool standalone = true)
    {
        open (standalone);
        useDesignSize();
        putOnDesktop (0);
    }

    static juce::ModifierKeys left (int keys = 0) { return PeerMouse::withLeft (keys); }
    static juce::ModifierKeys right (int keys = 0) { return juce::ModifierKeys (keys | juce::ModifierKeys::rightButtonModifier); }

    void mouse (juce::Point<float> at, juce::ModifierKeys mods, int waitMs = 5)
    {
        pointer->send (at, mods);
        pump (waitMs);
    }

    // A click: down with the button (and keys), up with the keys only.
    void click (juce::Point<float> at, juce::ModifierKeys down, int waitMs = 5)
    {
        mouse (at, down, waitMs);
        mouse (at, down.withoutMouseButtons(), waitMs);
        PeerMouse::forgetButtons();
    }

    // waitMs 0: a flick, over before any timer runs (the parameter tree records nothing meanwhile).
    void drag (juce::Point<float> from, juce::Point<float> to, int steps = 12, int waitMs = 5)
    {
        mouse (from, left(), waitMs);
        for (int i = 1; i <= steps; ++i)
            mouse (from + (to - from) * ((float) i / (float) steps), left(), waitMs);
        mouse (to, {}, waitMs);
    }

    static juce::Point<float> centreOf (const juce::Component& c) { return c.getBounds().getCentre().toFloat(); }

    // The parameter's own text of a plain value, as the gesture naming writes it.
    juce::String textOf (int index, float plain) const
    {
        auto* p = processor->params[(size_t) index];
        return p->getText (p->convertTo0to1 (plain), 24).trim();
    }
};
} // namespace vesk::test
