#pragma once

#include <cstddef>

namespace vesk::test
{
// Counts calls of the global operator new made on this thread while alive.
// The test programs replace operator new for this (Allocations.cpp).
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
