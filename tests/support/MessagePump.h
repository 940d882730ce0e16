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

// How long a wait may take before it gives up: generous, since a passing wait returns as
// soon as its condition holds, and a sanitised build on a busy machine can stall for seconds.
constexpr int kPatienceMs = 10000;

// Runs the message loop until the condition holds, at most `maxMs`; whether it came to hold.
// Loaded machines deliver window events late: wait on what a test needs, never a fixed time.
template <typename Condition>
bool waitFor (Condition&& condition, int maxMs = kPatienceMs)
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
inline bool waitForPosted (int maxMs = kPatienceMs)
{
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    return waitFor ([done] { return *done; }, maxMs);
}

// For fixtures: test bodies call pump and waitFor as their own.
struct MessageLoop
{
    static void pump (int ms) { test::pump (ms); }
    static bool waitForPosted (int maxMs = kPatienceMs) { return test::waitForPosted (maxMs); }

    template <typename Condition>
    static bool waitFor (Condition&& condition, int maxMs = kPatienceMs)
    {
        return test::waitFor (std::forward<Condition> (condition), maxMs);
    }
};
} // namespace vesk::test
