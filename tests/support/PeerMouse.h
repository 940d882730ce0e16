#pragma once

#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <initializer_list>

namespace vesk::test
{
// Real mouse events for a window on the test program's display, sent through its peer as the
// window system sends them: hit test, the component's own handlers, then its mouse listeners.
// Points are in the window component's own coordinates.
//
// The keys held come from the framework's current modifiers, as the X events set them. The
// real pointer goes along: the framework sends moves of its own from where it really is,
// which would otherwise drag a held press away. Event times run ahead of the clock where
// needed so that a new press never makes a double click by accident.
class PeerMouse
{
public:
    static inline const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
    static inline const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };

    // Keys held with the left button: withLeft (juce::ModifierKeys::altModifier).
    static juce::ModifierKeys withLeft (int keys) { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | keys); }

    explicit PeerMouse (juce::Component& windowOnDesktop) : window (windowOnDesktop) {}

    // The message loop runs this long after every event (0: events only).
    int settleMs = 0;

    // One event with these buttons and keys.
    void send (juce::Point<float> p, juce::ModifierKeys mods)
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr) << "the window is not on the desktop";
        const bool pressed = mods.isAnyMouseButtonDown();
        const auto time = stamp (pressed && ! buttonDown);
        buttonDown = pressed;
        juce::Desktop::setMousePosition (window.localPointToGlobal (p).roundToInt());
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time);
        settle();
    }

    // Pointer movement without a button.
    void move (juce::Point<float> p, juce::ModifierKeys keys = {}) { send (p, keys.withoutMouseButtons()); }

    // Button down at a point (the pointer moves there first), drags with the button held,
    // and the release, which keeps the keys but lets go of the buttons.
    void press (juce::Point<float> p, juce::ModifierKeys mods = left)
    {
        held = mods;
        move (p, mods);
        send (p, mods);
    }
    void drag (juce::Point<float> p) { send (p, held); }
    void release (juce::Point<float> p)
    {
        send (p, held.withoutMouseButtons());
        held = {};
        juce::ModifierKeys::currentModifiers = {};
    }

    void click (juce::Point<float> p, juce::ModifierKeys mods = left)
    {
        press (p, mods);
        release (p);
    }

    // A press, drags through the offsets from it, and the release at the last point.
    void gesture (juce::Point<float> at, std::initializer_list<juce::Point<float>> offsets, juce::ModifierKeys mods = left)
    {
        press (at, mods);
        auto last = at;
        for (auto d : offsets)
            drag (last = at + d);
        release (last);
    }

    // Two clicks close enough in time and place to make one double click.
    void doubleClick (juce::Point<float> p, juce::ModifierKeys mods = left)
    {
        click (p, mods);
        joinNextPress = true;
        click (p, mods);
    }

    void wheel (juce::Point<float> p, float dx, float dy, juce::ModifierKeys keys = {})
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr) << "the window is not on the desktop";
        juce::MouseWheelDetails w {};
        w.deltaX = dx;
        w.deltaY = dy;
        juce::Desktop::setMousePosition (window.localPointToGlobal (p).roundToInt());
        juce::ModifierKeys::currentModifiers = keys.withoutMouseButtons();
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, p, stamp (false), w);
        juce::ModifierKeys::currentModifiers = {};
        settle();
    }

    // Lets go of whatever is held, as the destructors of rigs do.
    static void forgetButtons() { juce::ModifierKeys::currentModifiers = {}; }

    juce::ModifierKeys held;

private:
    // Event times: at least the clock, 20 ms after the last event, and a new press a second
    // after the last one (so two presses never make a double click unless asked for). The
    // lead taken stays, so that a press held for a while lasts that long in event times too.
    juce::int64 stamp (bool newPress)
    {
        auto t = juce::jmax (juce::Time::currentTimeMillis() + lead, last + 20);
        if (newPress && ! joinNextPress && t < lastPress + 1000)
        {
            lead += lastPress + 1000 - t;
            t = lastPress + 1000;
        }
        if (newPress)
        {
            lastPress = t;
            joinNextPress = false;
        }
        return last = t;
    }

    void settle()
    {
        if (settleMs > 0)
            pump (settleMs);
    }

    juce::Component& window;
    juce::int64 lead = 0, last = 0, lastPress = 0;
    bool buttonDown = false, joinNextPress = false;
};
} // namespace vesk::test
