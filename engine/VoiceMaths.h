#pragma once

// Small sums that more than one of the voice's files use: its note handling, its
// per-sub-block setup and its sample loop. Internal to the engine.

#include "engine/Dsp.h"
#include "engine/Voice.h"

#include <algorithm>
#include <cmath>

namespace vesk::pelquen::voice
{
// A track entry read once per sub-block; non-finite values read as 0.
inline float finiteOr0 (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

// The second filter's coefficient g = tan (pi f / F) for its frequency in octaves.
inline float filter2G (const Voice::Block& b, float log2Freq) noexcept
{
    const float fr = dsp::clamp (dsp::fastExp2 (log2Freq), 20.0f, std::min (b.maxCutoff, b.maxFilter2));
    return dsp::fastTan (b.piOverF * fr);
}

inline float filter2Gain (const float* smoothed) noexcept
{
    const float d = smoothed[smDrive];
    return (1.0f + 0.9f * smoothed[smResonance] * (1.0f - smoothed[smResBass]))
           / (0.55f + 0.45f * std::sqrt (1.0f + 6.0f * d * d));
}
} // namespace vesk::pelquen::voice
