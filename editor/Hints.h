#pragma once

#include "model/PelquenParams.h"
#include "model/PelquenPattern.h"

#include <array>
#include <cstdint>

class VeskPelquenProcessor;

// The hint line's advice: the first rule that holds gives the text. Pure rules over a
// plain record, so tests reach every case without a window or an engine.
namespace vesk::pelquen::hints
{
struct State
{
    std::array<float, kNumParams> values {}; // plain parameter values
    std::uint64_t triggers = 0;              // the main engine's trigger count
    bool patternEmpty = false;               // no trig on any track of the current pattern
    bool standalone = false;
    bool playing = false;                    // the standalone transport runs
    int track = 0;                           // the chosen track
    bool anyShore = false;                   // one of the shores B..H is taken
};

// The hint for a state; empty when no rule holds.
juce::String hintFor (const State& state);

bool patternEmpty (const Pattern& pattern);

// The state as the processor holds it now (message thread).
State read (const VeskPelquenProcessor& processor);
} // namespace vesk::pelquen::hints
