#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own step of the message loop (runDispatchLoopUntil needs modal loops, which stay off).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vesk::test
{
// Runs the message loop for about `ms` milliseconds: window events, timers, async calls and
// repaints happen meanwhile. 0 runs nothing (a gesture over before any timer runs).
inline void pump (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, ms);
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// Runs the message loop until the condition holds, at most `maxMs`; whether it came to hold.
// Loaded machines deliver window events late: wait on what a test needs, never a fixed time.
template <typename Condition>
bool waitFor (Condition&& condition, int maxMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) maxMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        pump (1);
    }
    return true;
}

// Runs the loop until every message posted before this call has been handled (a posted
// call after them comes last); whether that happened within `maxMs`.
inline bool waitForPosted (int maxMs = 3000)
{
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    return waitFor ([done] { return *done; }, maxMs);
}

// For fixtures: test bodies call pump and waitFor as their own.
struct MessageLoop
{
    static void pump (int ms) { test::pump (ms); }
    static bool waitForPosted (int maxMs = 3000) { return test::waitForPosted (maxMs); }

    template <typename Condition>
    static bool waitFor (Condition&& condition, int maxMs = 3000)
    {
        return test::waitFor (std::forward<Condition> (condition), maxMs);
    }
};
} // namespace vesk::test
