#pragma once

#include "support/MessagePump.h"
#include "support/OpenMenus.h"
#include "support/PeerMouse.h"
#include "support/PrivateDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk::test
{
// Puts a component on the desktop of the test program's private X server, inside a host
// window with a margin round it (so points just outside the component reach it as they
// do inside the editor), and drives it with real mouse events through the window's peer.
// Points are in the component's own coordinates. Timers run while the rig waits.
class DesktopRig : public MessageLoop
{
public:
    static inline const juce::ModifierKeys left = PeerMouse::left;
    static inline const juce::ModifierKeys right = PeerMouse::right;
    static juce::ModifierKeys withLeft (int keys) { return PeerMouse::withLeft (keys); }

    explicit DesktopRig (juce::Component& c, int marginAround = 20) : component (c), margin (marginAround)
    {
        host.addAndMakeVisible (component);
        fitHost();
        host.setTopLeftPosition (40, 40);
        host.addToDesktop (0);
        host.setVisible (true);
        pump (20);
    }

    ~DesktopRig()
    {
        closeMenus();
        PeerMouse::forgetButtons();
        host.removeFromDesktop();
        host.removeChildComponent (&component);
        pump (10);
    }

    DesktopRig (const DesktopRig&) = delete;
    DesktopRig& operator= (const DesktopRig&) = delete;

    void move (juce::Point<float> p, juce::ModifierKeys keys = {}) { mouse.move (toHost (p), keys); }
    void press (juce::Point<float> p, juce::ModifierKeys mods = left) { mouse.press (toHost (p), mods); }
    void drag (juce::Point<float> p) { mouse.drag (toHost (p)); }
    void release (juce::Point<float> p) { mouse.release (toHost (p)); }
    void click (juce::Point<float> p, juce::ModifierKeys mods = left) { mouse.click (toHost (p), mods); }
    void wheel (juce::Point<float> p, float dx, float dy, juce::ModifierKeys keys = {}) { mouse.wheel (toHost (p), dx, dy, keys); }

    // One event with exactly these buttons and keys.
    void send (juce::Point<float> p, juce::ModifierKeys mods) { mouse.send (toHost (p), mods); }

    // The message loop runs this long after every event (0: events only).
    void settleAfterEvents (int ms) { mouse.settleMs = ms; }

    // Runs the message loop for a while.
    static void wait (int ms) { pump (ms); }

    static bool closeMenus() { return test::closeMenus(); }
    static juce::Component* openMenu() { return test::openMenu(); }

    // Windows on the desktop besides the host: pop-up menus and dialogs.
    static int otherWindows() { return juce::Desktop::getInstance().getNumComponents() - 1; }

    juce::Component& component;

private:
    // The host follows the component's size, which a test may change.
    void fitHost()
    {
        component.setTopLeftPosition (margin, margin);
        host.setSize (component.getWidth() + 2 * margin, component.getHeight() + 2 * margin);
    }

    juce::Point<float> toHost (juce::Point<float> p)
    {
        if (host.getWidth() != component.getWidth() + 2 * margin || host.getHeight() != component.getHeight() + 2 * margin)
            fitHost();
        return p + juce::Point<float> ((float) margin, (float) margin);
    }

    int margin;
    juce::Component host;
    PeerMouse mouse { host };
};
} // namespace vesk::test
