#include "support/PrivateDisplay.h"

#include <cstdlib>
#include <random>
#include <string>

#if defined(__linux__)
 #include <csignal>
 #include <dlfcn.h>
 #include <fcntl.h>
 #include <sys/prctl.h>
 #include <sys/stat.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace vesk::test
{
namespace
{
// With DISPLAY unset the framework connects to ":0", which a server started by a script
// beside this program may hold for a moment; when that server goes, this program would die
// with it. "none" parses as no display at all; programs that need windows start their own.
const bool displayGuarded = []
{
    const char* given = std::getenv ("DISPLAY");
    if (given == nullptr || *given == '\0')
        ::setenv ("DISPLAY", "none", 1);
    return true;
}();

#if defined(__linux__)
bool taken (int number)
{
    struct stat s;
    const auto n = std::to_string (number);
    return ::stat (("/tmp/.X" + n + "-lock").c_str(), &s) == 0 || ::stat (("/tmp/.X11-unix/X" + n).c_str(), &s) == 0;
}

// The framework looks up a few window-manager atoms without creating them and sends a window
// property with a null atom when they are missing, which a bare server rejects. Atoms live as
// long as the server (started with -noreset, so the last client leaving does not reset it),
// so making them once is enough.
void internWindowManagerAtoms()
{
    auto* x11 = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (x11, nullptr) << "no libX11";
    using Open = void* (*) (const char*);
    using Intern = unsigned long (*) (void*, const char*, int);
    using Close = int (*) (void*);
    const auto open = reinterpret_cast<Open> (::dlsym (x11, "XOpenDisplay"));
    const auto intern = reinterpret_cast<Intern> (::dlsym (x11, "XInternAtom"));
    const auto close = reinterpret_cast<Close> (::dlsym (x11, "XCloseDisplay"));
    ASSERT_TRUE (open != nullptr && intern != nullptr && close != nullptr);
    void* connection = open (nullptr);
    ASSERT_NE (connection, nullptr) << "the private server takes no connection";
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        intern (connection, name, 0);
    close (connection);
    // The library stays loaded: Xlib keeps caches that would read as leaks once it is gone.
}
#endif
} // namespace

void PrivateDisplay::SetUp()
{
#if defined(__linux__)
    std::mt19937 random (std::random_device {}());
    std::uniform_int_distribution<int> numbers (200, 30199);
    for (int attempt = 0; attempt < 20 && server <= 0; ++attempt)
        if (const int n = numbers (random); ! taken (n))
            start (n);
    ASSERT_GT (server, 0) << "Xvfb did not start";
    internWindowManagerAtoms();
#endif
}

// Starts a server on display :number; it reports the number on a pipe once it takes
// connections, or exits when another server holds the number.
bool PrivateDisplay::start (int number)
{
#if defined(__linux__)
    const auto display = ":" + std::to_string (number);
    int fds[2];
    if (::pipe (fds) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0)
    {
        // The server dies with the test program, crash or not, and keeps none of its output.
        ::prctl (PR_SET_PDEATHSIG, SIGTERM);
        const int quiet = ::open ("/dev/null", O_RDWR);
        ::dup2 (quiet, 0);
        ::dup2 (quiet, 1);
        ::dup2 (quiet, 2);
        ::dup2 (fds[1], 3);
        ::execlp ("Xvfb", "Xvfb", display.c_str(), "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                  "-noreset", (char*) nullptr);
        ::_exit (127);
    }
    ::close (fds[1]);
    std::string reported;
    char c = 0;
    while (child > 0 && ::read (fds[0], &c, 1) == 1 && c != '\n')
        reported += c;
    ::close (fds[0]);
    if (child > 0 && reported == std::to_string (number))
    {
        server = child;
        ::setenv ("DISPLAY", display.c_str(), 1);
        return true;
    }
    if (child > 0)
    {
        ::kill (child, SIGTERM);
        ::waitpid (child, nullptr, 0);
    }
#else
    (void) number;
#endif
    return false;
}

void PrivateDisplay::TearDown()
{
#if defined(__linux__)
    if (server > 0)
    {
        ::kill (server, SIGTERM);
        ::waitpid (server, nullptr, 0);
        server = -1;
    }
#endif
}

void forgiveXErrors()
{
#if defined(__linux__)
    static const bool done = []
    {
        using Handler = int (*) (void*, void*);
        if (void* x11 = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
            if (auto set = reinterpret_cast<Handler (*) (Handler)> (::dlsym (x11, "XSetErrorHandler")))
                set ([] (void*, void*) { return 0; });
        return true;
    }();
    (void) done;
#endif
}
} // namespace vesk::test
