#pragma once

#include "processor/Ferry.h"

#include <cstdint>

namespace vesk::vivuri
{
// The tracks of a crossing that the crossing engine takes from the main engine instead of
// rendering them. A voice is deterministic and the crossing starts from copies of the main
// engine's voices and lanes, so a track whose voice hears the same in both engines renders
// the same samples in both: the values of its track, the globals the sequencer, the keys
// and the voices read, the patterns with their conditions, the clock and the keys' state.
// Once any of that may differ, the track's crossing voice takes over from where the main
// one stands and renders for the rest of the crossing.
// Audio thread only; never allocates, locks or waits.
struct FollowingTracks
{
    static constexpr int numTracks = 4;

    bool enabled = true;              // false: the crossing engine renders every track itself
    bool following[numTracks] {};

    // The first block of a crossing, after startCrossing.
    void start() noexcept;

    // Each block of a crossing, before the main engine renders it: drops the tracks that may
    // now hear differently, hands the crossing engine its own voice state for them, and sets
    // up what the two engines keep and take in this block. Takes the engines' pending banks
    // (as their blocks would).
    void beforeBlock (const Values& values, const Values& crossingValues, vesk::pelquen::Engine& main,
                      vesk::pelquen::Engine& crossing) noexcept;

    // A block without the crossing engine.
    void stop (vesk::pelquen::Engine& main, vesk::pelquen::Engine& crossing) noexcept;

private:
    bool banksMatch (vesk::pelquen::Engine& main, vesk::pelquen::Engine& crossing) noexcept;

    // The bank comparison of the last versions seen.
    std::int32_t seenMainVersion = -2, seenCrossingVersion = -2;
    bool sameBanks = false;
};
} // namespace vesk::vivuri
