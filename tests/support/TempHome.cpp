#include "support/TempHome.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <gtest/gtest.h>

namespace vesk::test
{
TempHome::TempHome()
{
    if (const char* h = std::getenv ("HOME"))
    {
        previous = h;
        hadPrevious = true;
    }
    // User settings follow XDG_CONFIG_HOME when it is set; a test home must hide it.
    if (const char* x = std::getenv ("XDG_CONFIG_HOME"))
    {
        previousConfig = x;
        hadPreviousConfig = true;
    }
    ::unsetenv ("XDG_CONFIG_HOME");
    // mkdtemp, not a name that is merely free now: test programs run in parallel and
    // two of them must never share (and delete) one home.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("vesk-home-XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot make a temporary home folder");
    dir = juce::File (pattern);
    ::setenv ("HOME", dir.getFullPathName().toRawUTF8(), 1);
}

TempHome::~TempHome()
{
    if (hadPrevious)
        ::setenv ("HOME", previous.toRawUTF8(), 1);
    else
        ::unsetenv ("HOME");
    if (hadPreviousConfig)
        ::setenv ("XDG_CONFIG_HOME", previousConfig.toRawUTF8(), 1);
    dir.deleteRecursively();
}

namespace
{
// Every test program runs with HOME in a fresh folder, whether or not a test
// asks for its own TempHome.
class HomeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { home = std::make_unique<TempHome>(); }
    void TearDown() override { home.reset(); }

private:
    std::unique_ptr<TempHome> home;
};

[[maybe_unused]] auto* const homeEnvironment = ::testing::AddGlobalTestEnvironment (new HomeEnvironment);
} // namespace
} // namespace vesk::test
