#pragma once

#include "processor/Processor.h"

#include <juce_core/juce_core.h>

// What the RANDOM dock does to the processor: ROLL, and the ORIGINAL / BACK TO RANDOM key.
// Message thread only. The dock shows `status` as its result line (empty: its hint) and
// passes `originalVisible` / `originalBack` to its setOriginal.
namespace vesk::pelquen
{
struct RollResult
{
    juce::String status;
    bool originalVisible = false;
    bool originalBack = false;
};

// Rolls the ticked parts as one undo step named "RANDOM  " and the keys. The first roll
// (or one made while the original is heard) keeps a snapshot of what was heard before.
RollResult rollCallback (VeskPelquenProcessor& processor, const juce::StringArray& parts, float amount);

// Flips between the snapshot from before the first roll and the last roll, as one undo
// step ("ORIGINAL" or "BACK TO RANDOM") that also takes the preset identity along.
// Does nothing while there is no snapshot.
RollResult originalCallback (VeskPelquenProcessor& processor);
} // namespace vesk::pelquen
