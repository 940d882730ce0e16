#pragma once

#include "../lookandfeel/PrivateDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace juce
{
// JUCE's own step of the message loop (runDispatchLoopUntil needs modal loops, which stay off).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vesk::test
{
// Puts a component on the desktop of the test program's private X server, inside a host
// window with a margin round it (so points just outside the component reach it as they
// do inside the editor), and drives it through the window's peer, so events take a
// user's route: hit test, the component's own handlers, then its mouse listeners.
// Points are in the component's own coordinates. Timers run while the rig waits.
//
// The program runs on a private display: lookandfeel/GuiRig.h registers one, or register
// it once yourself:
//   static auto* const display = ::testing::AddGlobalTestEnvironment (new vesk::test::PrivateDisplay);
class DesktopRig
{
public:
    static inline const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
    static inline const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };

    // Keys held with the left button: DesktopRig::withLeft (juce::ModifierKeys::altModifier).
    static juce::ModifierKeys withLeft (int keys) { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | keys); }

    explicit DesktopRig (juce::Component& c, int marginAround = 20) : component (c), margin (marginAround)
    {
        host.addAndMakeVisible (component);
        fitHost();
        host.setTopLeftPosition (40, 40);
        host.addToDesktop (0);
        host.setVisible (true);
        wait (20);
    }

    ~DesktopRig()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModifierKeys::currentModifiers = {};
        host.removeFromDesktop();
        host.removeChildComponent (&component);
        wait (10);
    }

    DesktopRig (const DesktopRig&) = delete;
    DesktopRig& operator= (const DesktopRig&) = delete;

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

    // Runs the message loop: timers, async calls and repaints happen meanwhile.
    static void wait (int ms)
    {
        const auto end = juce::Time::currentTimeMillis() + ms;
        while (juce::Time::currentTimeMillis() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    // Runs the message loop until the condition holds, at most maxMs; whether it held.
    template <typename Condition>
    static bool waitFor (Condition&& condition, int maxMs)
    {
        const auto end = juce::Time::currentTimeMillis() + maxMs;
        while (! condition())
        {
            if (juce::Time::currentTimeMillis() >= end)
                return false;
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }
        return true;
    }

    // Closes the pop-up menus that are open; whether there were any.
    static bool closeMenus() { return juce::PopupMenu::dismissAllActiveMenus(); }

    juce::Component& component;

private:
    // The host follows the component's size, which a test may change.
    void fitHost()
    {
        component.setTopLeftPosition (margin, margin);
        host.setSize (component.getWidth() + 2 * margin, component.getHeight() + 2 * margin);
    }

    void send (juce::Point<float> p, juce::ModifierKeys mods)
    {
        if (host.getWidth() != component.getWidth() + 2 * margin || host.getHeight() != component.getHeight() + 2 * margin)
            fitHost();
        auto* peer = host.getPeer();
        ASSERT_NE (peer, nullptr) << "the host is not on the desktop";
        // Keys held come from the global state, as the window system's events set it.
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p + juce::Point<float> ((float) margin, (float) margin), mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }

    int margin;
    juce::Component host;
    juce::ModifierKeys held;
};
} // namespace vesk::test
