#include <cstdlib>

namespace
{
// With DISPLAY unset the framework connects to ":0", which an X server started by
// another test (the standalone smoke test, a desktop rig) may hold for a moment; when
// that server goes, this program would die with it. Programs that need windows start
// their own server and set DISPLAY themselves.
const bool displayGuarded = []
{
    const char* given = std::getenv ("DISPLAY");
    if (given == nullptr || *given == '\0')
        ::setenv ("DISPLAY", "none", 1);
    return true;
}();
} // namespace
