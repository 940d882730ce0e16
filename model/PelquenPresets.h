#pragma once

#include "model/PelquenParams.h"
#include "model/PelquenPattern.h"

#include <array>
#include <vector>

namespace vesk::pelquen
{
struct Preset
{
    juce::String name;
    juce::String category; // "INIT", "BOTTOM", "GROOVE", "STING", "CAVE" or "NIGHT"
    std::array<float, kNumParams> values {}; // plain values in value-index order
    Pattern pattern; // the four tracks a load writes into the selected pattern slot
};

// The 34 factory presets, "INIT" first; built once on first call, never changed.
const std::vector<Preset>& getFactoryPresets();
} // namespace vesk::pelquen
