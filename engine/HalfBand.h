#pragma once

#include <cstdint>

namespace vesk::pelquen
{
// One halving of the sample rate: a 31-tap linear-phase low-pass (Blackman-windowed
// sinc at a quarter of the input rate) that takes two input samples per output sample.
// A voice owns two: 4x to 2x, then 2x to 1x.
class HalfBand
{
public:
    static constexpr int numTaps = 31;

    // The shared taps, built once in the process (thread-safe), summing to 1.
    static const float* coefficients() noexcept;

    void prepare() noexcept { reset(); }
    void reset() noexcept;

    // Feeds a then b (a is the older sample) and returns one output sample.
    float push (float a, float b) noexcept;

    // numOut output samples from 2 * numOut input samples; out may equal in
    // (every write lands on a position already read).
    void process (const float* in, float* out, int numOut) noexcept;

    // The last 31 inputs, oldest first from writeIndex, each stored at p and p + 31 so the
    // sum reads one contiguous run. The voices' side-by-side decimation leaves writeIndex at
    // 0 and writes only the first copy: from there push and process write both copies of a
    // position before any sum reads its second.
    float history[2 * numTaps] {};
    std::int32_t writeIndex = 0; // 0..30, where the next input goes
};
} // namespace vesk::pelquen
