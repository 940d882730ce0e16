#pragma once

#include <cstdint>

namespace vesk::pelquen
{
// Per-track sequencer state.
struct Lane
{
    double noteOffAt = -1.0;        // beats from the pattern start; -1 none
    bool pre = true;                // result of the last condition that stores it
    std::int32_t currentStep = 0;
    float trigFlash = 0.0f;
    float accentFlash = 0.0f;
    bool sequenced = false;         // the voice was last started by the sequencer
    std::int64_t skipStep = -1;     // step number to pass over once (live capture); -1 none

    void reset() noexcept { *this = Lane {}; }
};

// The clock as one block sees it, worked out once at the block start.
struct BlockClock
{
    double tempo = 120.0;
    double beatsPerBar = 4.0;
    double beatsPerSample = 0.0;
    double position = 0.0;          // beats where the block's first new sub-block starts
    double window = 0.0;            // beats of one sub-block
    bool hostRunning = false;
};

} // namespace vesk::pelquen
