/*
 * Replaces global operator new and delete and supplies the C allocator wrappers, so that heap
 * requests pass through a counting step before the real allocator serves them. A thread-local flag
 * turns counting on and a thread-local total records it. AllocationCounter only sets the flag and
 * reads the total, so other threads' allocations never show up in its count.
 */
#include "support/Allocations.h"

#include <cstdlib>
#include <new>

// The test programs link with --wrap for malloc, calloc and realloc, so JUCE's own
// containers (which allocate through malloc, not operator new) are counted too.
extern "C" void* __real_malloc (std::size_t);
extern "C" void* __real_calloc (std::size_t, std::size_t);
extern "C" void* __real_realloc (void*, std::size_t);

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

void* allocate (std::size_t size)
{
    if (counting)
        ++allocations;
    // malloc (0) may return null, which would be taken for exhaustion below; operator new must
    // return a real pointer even for zero bytes.
    if (size == 0)
        size = 1;
    // Goes to the real allocator, as the wrapped malloc would count the same request twice.
    if (void* p = __real_malloc (size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t align)
{
    if (counting)
        ++allocations;
    const auto a = static_cast<std::size_t> (align);
    // Rounds up to a multiple of the alignment for aligned_alloc: 20 bytes at 16 become 35 / 16 *
    // 16 = 32.
    size = (size + a - 1) / a * a;
    if (size == 0)
        size = a;
    if (void* p = std::aligned_alloc (a, size))
        return p;
    throw std::bad_alloc();
}
} // namespace

extern "C" void* __wrap_malloc (std::size_t size)
{
    if (counting)
        ++allocations;
    return __real_malloc (size);
}

extern "C" void* __wrap_calloc (std::size_t n, std::size_t size)
{
    if (counting)
        ++allocations;
    return __real_calloc (n, size);
}

extern "C" void* __wrap_realloc (void* p, std::size_t size)
{
    // Counts calls, so a block that grows in place still adds one.
    if (counting)
        ++allocations;
    return __real_realloc (p, size);
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace vesk::test
{
// The total is never reset, so counters can nest: if an inner one starts at 3 and two allocations
// follow, it reports 2 and an outer one begun at 0 reports 5.
AllocationCounter::AllocationCounter() : start (allocations), wasCounting (counting) { counting = true; }
AllocationCounter::~AllocationCounter() { counting = wasCounting; }
std::size_t AllocationCounter::count() const { return allocations - start; }
} // namespace vesk::test
