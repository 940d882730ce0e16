/*
 * Checks that a live counter sees the heap use of a JUCE string and array on its own thread, and
 * leaves out another thread's.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include "support/Allocations.h"

TEST (Support, CountsAllocationsOnThisThreadOnly)
{
    vesk::test::AllocationCounter counter;
    juce::String s ("a string long enough to need the heap for sure");
    EXPECT_GE (counter.count(), 1u);

    const auto before = counter.count();
    std::thread ([] { juce::String other ("another long string on another thread"); }).join();
    EXPECT_LE (counter.count() - before, 1u); // the thread object itself, at most
}

TEST (Support, CountsTheCAllocatorThatJuceContainersUse)
{
    // Built before the counter, so only the growth caused by add is counted.
    juce::Array<int> numbers;
    vesk::test::AllocationCounter counter;
    for (int i = 0; i < 1000; ++i)
        numbers.add (i);
    EXPECT_GE (counter.count(), 1u);
}
