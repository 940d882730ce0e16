#pragma once

// Shared by the scorpion view's tests: a processor and its view inside a running
// message manager, and a private X server for the tests that need a real window.

#include "model/KnobMapping.h"
#include "model/PelquenParams.h"
#include "model/UndoNames.h"
#include "processor/Processor.h"
#include "views/ScorpionView.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <dlfcn.h>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <memory>
#include <signal.h>
#ifdef __linux__
 #include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

namespace juce
{
// The framework's own message pump on Linux (the modal dispatch loop is compiled out).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vesk::test
{
// Runs the message loop for a while: window events, timers, async calls.
inline void pumpMessages (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    do
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

// Starts Xvfb on a free display for the life of the test program, unless a display
// is already given. Must exist before the framework opens the display.
class PrivateDisplay
{
public:
    PrivateDisplay()
    {
        forgiveXErrors();
        if (std::getenv ("DISPLAY") != nullptr && *std::getenv ("DISPLAY") != 0)
            return;
        int fds[2];
        if (::pipe (fds) != 0)
            return;
        server = ::fork();
        if (server == 0)
        {
           #ifdef __linux__
            ::prctl (PR_SET_PDEATHSIG, SIGTERM); // a crashed test takes its server with it
           #endif
            ::close (fds[0]);
            const auto fd = std::to_string (fds[1]);
            const int devnull = ::open ("/dev/null", O_WRONLY);
            ::dup2 (devnull, 2);
            ::execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                      (char*) nullptr);
            ::_exit (127);
        }
        ::close (fds[1]);
        char number[32] {};
        const auto got = ::read (fds[0], number, sizeof (number) - 1);
        ::close (fds[0]);
        if (got > 0)
        {
            const auto name = ":" + std::to_string (std::atoi (number));
            ::setenv ("DISPLAY", name.c_str(), 1);
        }
    }

    ~PrivateDisplay()
    {
        if (server > 0)
        {
            ::kill (server, SIGTERM);
            ::waitpid (server, nullptr, 0);
        }
    }

private:
    // A bare X server has no window manager and none of its atoms; the framework asks for
    // some anyway, and outside an application Xlib's default answer is to exit. Its own
    // forgiving handler is installed only inside an application, so install one here.
    static void forgiveXErrors()
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);
        if (auto* x11 = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
            if (auto set = reinterpret_cast<SetHandler> (::dlsym (x11, "XSetErrorHandler")))
                set ([] (void*, void*) { return 0; });
    }

    pid_t server = -1;
};

// Every program of the view's tests gets its own X server: the product's look and feel,
// made the default for its fonts, opens the display, and a shared one (or another
// program's) may go away in the middle of a test.
inline PrivateDisplay privateDisplay;

using View = pelquen::ui::ScorpionView;

struct ScorpionRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<VeskPelquenProcessor> processor;
    std::unique_ptr<View> view;

    explicit ScorpionRig (int width = 692, int height = 362)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<VeskPelquenProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        view = std::make_unique<View> (*processor);
        view->setSize (width, height);
    }

    ~ScorpionRig()
    {
        view.reset();
        processor.reset();
    }

    float plain (int index) const { return processor->rawValues[(size_t) index]->load(); }
    float knob (int index) const { return pelquen::toKnob (index, plain (index)); }

    void setPlain (int index, float value)
    {
        auto* p = processor->params[(size_t) index];
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        p->endChangeGesture();
    }

    void setKnob (int index, float knobPosition) { setPlain (index, pelquen::fromKnob (index, knobPosition)); }

    // The undo history's labels, newest first, after the parameter tree has written
    // every pending move into it.
    juce::StringArray history()
    {
        processor->apvts.copyState();
        juce::StringArray labels;
        for (const auto& d : processor->undoManager.getUndoDescriptions())
            labels.add (pelquen::ui::undoLabelOf (d));
        return labels;
    }
};
} // namespace vesk::test
