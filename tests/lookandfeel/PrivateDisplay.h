#pragma once

#include <gtest/gtest.h>

#if defined(__linux__)
 #include <csignal>
 #include <dlfcn.h>
 #include <cstdlib>
 #include <fcntl.h>
 #include <sys/prctl.h>
 #include <string>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace vesk::test
{
// Runs the test program on a private X server, so tests that paint or drive real
// mouse events need no display of their own and never touch the user's or another
// program's. Register it once per test program, before anything opens a display
// (GuiRig.h does).
class PrivateDisplay : public ::testing::Environment
{
public:
    void SetUp() override
    {
#if defined(__linux__)
        int fds[2];
        if (pipe (fds) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            // The server dies with the test program, crash or not, and keeps none of its output.
            prctl (PR_SET_PDEATHSIG, SIGTERM);
            const int quiet = open ("/dev/null", O_RDWR);
            dup2 (quiet, 0);
            dup2 (quiet, 1);
            dup2 (quiet, 2);
            dup2 (fds[1], 3);
            execlp ("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x900x24", "-nolisten", "tcp", "-noreset",
                    (char*) nullptr);
            _exit (127);
        }
        close (fds[1]);
        std::string number;
        char c;
        while (read (fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close (fds[0]);
        if (number.empty())
        {
            ADD_FAILURE() << "Xvfb did not start";
            return;
        }
        setenv ("DISPLAY", (":" + number).c_str(), 1);
        createWindowManagerAtoms();
#endif
    }

    void TearDown() override
    {
#if defined(__linux__)
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }
#endif
    }

private:
#if defined(__linux__)
    // The framework looks up a few window-manager atoms without creating them and
    // sends a window property with a null atom when they are missing, which a bare
    // server rejects. Atoms live as long as the server (started with -noreset, so the
    // last client leaving does not reset it), so making them once is enough.
    static void createWindowManagerAtoms()
    {
        auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return;
        using Open = void* (*) (const char*);
        using Intern = unsigned long (*) (void*, const char*, int);
        using Close = int (*) (void*);
        auto open = (Open) dlsym (x11, "XOpenDisplay");
        auto intern = (Intern) dlsym (x11, "XInternAtom");
        auto close = (Close) dlsym (x11, "XCloseDisplay");
        if (open != nullptr && intern != nullptr && close != nullptr)
            if (auto* d = open (nullptr))
            {
                for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                    "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE" })
                    intern (d, name, 0);
                close (d);
            }
        // Left loaded: the library keeps a little state of its own for the process.
    }
#endif

    int pid = -1;
};
} // namespace vesk::test
