#pragma once

#include <gtest/gtest.h>

namespace vesk::test
{
// Runs the test program on an X server of its own, so tests that open windows or drive real
// mouse events need no display from the caller and never touch the user's or another
// program's. The number is drawn from a high range: a program run without DISPLAY looks for a
// server on :0, and must never find ours there (programs without windows are pointed away from
// :0 as they start, see PrivateDisplay.cpp). Every program that includes this header gets one.
class PrivateDisplay : public ::testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;

private:
    bool start (int number);

    int server = -1;
};

inline auto* const privateDisplay = ::testing::AddGlobalTestEnvironment (new PrivateDisplay);

// Outside a JUCE application the X library's default error handler ends the process on the
// first refused request (a window property the bare server lacks, say); JUCE's app installs a
// forgiving one, and tests that build the editor do too.
void forgiveXErrors();
} // namespace vesk::test
