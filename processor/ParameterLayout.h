#pragma once

#include "model/PelquenParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk::pelquen
{
// Skew of a real parameter's host range: the centre value sits at the middle of the
// normalised range, so a host's normalised value is the knob position. Linear when the
// centre does not lie strictly inside the range.
float hostSkew (const ParamSpec& spec);

// The text a host shows for a plain value of a real parameter, by its unit.
juce::String realValueText (const ParamSpec& spec, float value);

// The 254 table parameters in value-index order, then the pad axes X, Y, Z, W.
juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout();

constexpr int kNumHostParams = kNumParams + 4;
} // namespace vesk::pelquen
