#pragma once

// Real windows for the tests that need them: a private Xvfb when no display is set, and a
// pad panel on the desktop driven through its peer, the way the windowing system drives it.

#include "PanelRig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace juce
{
// The message loop's single step, which runDispatchLoopUntil uses; that one is left out of
// builds without modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vesk::test
{
class XvfbEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const auto given = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
        if (given.isNotEmpty() && given != kNoDisplay)
            return;
        // Away from :0, which the framework falls back to when DISPLAY is unset: programs
        // without windows running beside this one would connect to it, and die with it.
        juce::Random random;
        for (int attempt = 0; attempt < 20 && server <= 0; ++attempt)
            start (":" + juce::String (400 + random.nextInt (500)));
        ASSERT_GT (server, 0) << "no Xvfb";
        internWindowManagerAtoms (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}));
    }

    void TearDown() override
    {
        if (server > 0)
        {
            kill (server, SIGTERM);
            waitpid (server, nullptr, 0);
            close (reader);
            server = -1;
        }
    }

private:
    // Starts a server on `display`; it reports on the pipe once it is ready, or exits when
    // the display is taken.
    void start (const juce::String& display)
    {
        int out[2];
        if (pipe (out) != 0)
            return;
        const pid_t child = fork();
        if (child == 0)
        {
            prctl (PR_SET_PDEATHSIG, SIGTERM); // the server goes when the test program does, however it ends
            dup2 (out[1], 1);
            close (out[0]);
            close (out[1]);
            const int quiet = open ("/dev/null", O_WRONLY);
            dup2 (quiet, 2);
            // -noreset: the atoms made below survive their connection.
            execlp ("Xvfb", "Xvfb", display.toRawUTF8(), "-displayfd", "1", "-noreset", "-screen", "0", "1280x1024x24",
                    "-nolisten", "tcp", (char*) nullptr);
            _exit (127);
        }
        close (out[1]);
        juce::String number;
        char c = 0;
        while (child > 0 && read (out[0], &c, 1) == 1 && c != '\n')
            number += c;
        if (child > 0 && number.trim() == display.substring (1))
        {
            server = child;
            reader = out[0];
            setenv ("DISPLAY", display.toRawUTF8(), 1);
            return;
        }
        close (out[0]);
        if (child > 0)
        {
            kill (child, SIGTERM);
            waitpid (child, nullptr, 0);
        }
    }

    // A bare server lacks the atoms a window manager session brings, and the framework sets
    // window properties named by them (0 when missing, which X refuses).
    static void internWindowManagerAtoms (const juce::String& display)
    {
        void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (x11, nullptr);
        using Open = void* (*) (const char*);
        using Intern = unsigned long (*) (void*, const char*, int);
        using Close = int (*) (void*);
        const auto openDisplay = reinterpret_cast<Open> (dlsym (x11, "XOpenDisplay"));
        const auto intern = reinterpret_cast<Intern> (dlsym (x11, "XInternAtom"));
        const auto closeDisplay = reinterpret_cast<Close> (dlsym (x11, "XCloseDisplay"));
        ASSERT_TRUE (openDisplay != nullptr && intern != nullptr && closeDisplay != nullptr);
        void* connection = openDisplay (display.toRawUTF8());
        ASSERT_NE (connection, nullptr);
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN" })
            intern (connection, name, 0);
        closeDisplay (connection);
        // The library stays loaded: Xlib keeps caches that would read as leaks once it is gone.
    }

    pid_t server = -1;
    int reader = -1;
};

// The panel on the desktop at the editor's size, its events sent through its peer.
struct DesktopPanel
{
    juce::Component& panel;
    juce::Component::SafePointer<juce::Component> alive { &panel }; // a test may delete the panel first

    explicit DesktopPanel (juce::Component& c) : panel (c)
    {
        panel.addToDesktop (0);
        panel.setVisible (true);
        pump (60);
    }
    ~DesktopPanel()
    {
        if (alive != nullptr && alive->isOnDesktop())
            alive->removeFromDesktop();
    }

    // Runs the message loop (timers, repaints, posted calls) for about `ms` milliseconds.
    static void pump (int ms)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    // Runs the loop until `done` holds, for at most `timeoutMs`; whether it came to hold.
    static bool waitFor (const std::function<bool()>& done, int timeoutMs = 3000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            pump (5);
        }
        return true;
    }

    // Windows on the desktop besides the panel: popup menus and dialogs.
    static int otherWindows() { return juce::Desktop::getInstance().getNumComponents() - 1; }

    void send (juce::Point<float> at, juce::ModifierKeys mods)
    {
        // The real pointer goes along: the framework sends moves of its own from where it
        // really is, which would otherwise drag a held press away.
        juce::Desktop::setMousePosition (panel.localPointToGlobal (at).roundToInt());
        // The peer takes the keyboard's modifiers from here, as the X events set them.
        juce::ModifierKeys::currentModifiers = mods;
        panel.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                           juce::MouseInputSource::defaultPressure,
                                           juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }
    void down (juce::Point<float> at, juce::ModifierKeys keys = {},
               juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
    {
        send (at, keys.withFlags (button));
        pump (5);
    }
    void drag (juce::Point<float> at, juce::ModifierKeys keys = {},
               juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
    {
        send (at, keys.withFlags (button));
        pump (5);
    }
    void up (juce::Point<float> at, juce::ModifierKeys keys = {})
    {
        send (at, keys.withoutMouseButtons());
        pump (5);
    }
    void click (juce::Point<float> at)
    {
        down (at);
        up (at);
    }
    void wheel (juce::Point<float> at, float dx, float dy, juce::ModifierKeys keys = {})
    {
        juce::MouseWheelDetails w {};
        w.deltaX = dx;
        w.deltaY = dy;
        juce::Desktop::setMousePosition (panel.localPointToGlobal (at).roundToInt());
        juce::ModifierKeys::currentModifiers = keys;
        panel.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, juce::Time::currentTimeMillis(), w);
        juce::ModifierKeys::currentModifiers = {};
        pump (5);
    }
};
} // namespace vesk::test
