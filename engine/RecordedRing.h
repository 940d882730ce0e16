#pragma once

#include <atomic>
#include <cstdint>

namespace vesk::pelquen
{
// One note captured from the keys while recording.
struct Recorded
{
    std::int32_t pattern = 0;
    std::int32_t track = 0;
    std::int32_t step = 0;
    std::int32_t note = 60;
    float velocity = 0.8f;
};

// Single producer (audio thread), single consumer (the processor's timer).
// One slot always stays free so that equal indices mean empty.
struct RecordedRing
{
    static constexpr std::int32_t slotCount = 64;

    std::int32_t capacity = slotCount;
    std::atomic<std::int32_t> readIndex { 0 };
    std::atomic<std::int32_t> writeIndex { 0 };
    Recorded slots[slotCount] {};

    // Producer side. Returns false and drops the note when the ring is full.
    bool push (const Recorded& entry) noexcept
    {
        const auto w = writeIndex.load (std::memory_order_relaxed);
        const auto r = readIndex.load (std::memory_order_acquire);
        auto free = r - w;
        if (free <= 0)
            free += capacity;
        if (free < 2 || w < 0 || w >= capacity)
            return false;
        slots[w] = entry;
        const auto next = w + 1;
        writeIndex.store (next >= capacity ? 0 : next, std::memory_order_release);
        return true;
    }

    // Consumer side. Returns false when nothing waits.
    bool pop (Recorded& out) noexcept
    {
        const auto r = readIndex.load (std::memory_order_relaxed);
        const auto w = writeIndex.load (std::memory_order_acquire);
        if (r == w || r < 0 || r >= capacity)
            return false;
        out = slots[r];
        const auto next = r + 1;
        readIndex.store (next >= capacity ? 0 : next, std::memory_order_release);
        return true;
    }

    // Entries waiting for the consumer; non-negative even after the indices wrapped.
    std::int32_t size() const noexcept
    {
        const auto d = writeIndex.load (std::memory_order_acquire) - readIndex.load (std::memory_order_acquire);
        return ((d % capacity) + capacity) % capacity;
    }
};
} // namespace vesk::pelquen
