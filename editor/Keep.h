#pragma once

#include "model/PelquenParams.h"

#include <array>
#include <optional>
#include <vector>

// KEEP: the ZUVUVI blend being heard, worked out on knob positions so it can become the
// knobs. Pure: the caller reads the processor and converts between plain values and knobs.
namespace vesk::pelquen::keep
{
using Values = std::array<float, kNumParams>;

// Shores A..H as knob positions; A (index 0) is the knobs themselves and never read from here.
using Shores = std::array<std::optional<Values>, 8>;

// Where the audio last carried the ferry.
struct Where
{
    bool pad = false;     // PAD on: the corners W, X, Y, Z are shores A, B, C, D
    float route = 0.0f;   // ROUTE's choice index: 0 = 2 shores .. 6 = 8 shores
    float position = 0.0f; // the ferry on the line, 0..1
    float padX = 0.0f, padY = 0.0f;
};

// How a parameter crosses (the ferry's table): 0 never, 1 blended, 2 one shore or the other.
// Indexes past the end of `modes` never cross.
//
// Per parameter: mode 0 keeps the knob; on the line the two shores either side of the
// position blend (mode 1) or the nearer one wins, the later at the midpoint (mode 2); on
// the pad the corners blend by their bilinear weights (mode 1) or the heaviest corner wins,
// the earlier of a tie (mode 2). A shore that is not stored stands for the knobs; the
// route and the positions are clamped.
Values blend (const Values& knobs, const Shores& shores, const std::vector<int>& modes, const Where& where);

// After KEEP the crossing stops and the ferry and the puck rest at shore A: ZUVUVI, FERRY,
// TIDE, PAD X and PAD Y become 0 (plain values).
void restAtShoreA (Values& plain);
} // namespace vesk::pelquen::keep
