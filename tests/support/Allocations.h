#pragma once

#include <cstddef>

namespace vesk::test
{
// Counts heap allocations made on this thread while alive: operator new, and malloc,
// calloc and realloc (which JUCE's containers use). The test programs replace operator
// new and wrap the C allocator for this (Allocations.cpp).
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    std::size_t count() const;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    std::size_t start;
    bool wasCounting;
};
} // namespace vesk::test
