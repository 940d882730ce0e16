/*
 * Turns plain parameter values into knob positions and back through one table of ranges, built
 * from the parameter specs on the first conversion and never changed afterwards. Both directions
 * clamp the index, then the input, and use the same skewed range, so they invert each other up to
 * float rounding.
 */
#include "model/KnobMapping.h"

#include "model/PelquenParams.h"

#include <cmath>
#include <vector>

namespace vesk::pelquen
{
namespace
{
std::vector<juce::NormalisableRange<float>> buildRanges()
{
    std::vector<juce::NormalisableRange<float>> r;
    r.reserve ((size_t) kNumParams);
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& info = getParamSpec (i);
        juce::NormalisableRange<float> range (info.min, info.max);
        range.interval = 0.0f;
        range.symmetricSkew = false;
        // Glide runs 0..2 with centre 0.25: ratio 0.125, skew 0.3333, and 0.125 to that power is
        // 0.5. A centre equal to the minimum leaves the knob linear, and also avoids the logarithm
        // of 0.
        if (info.kind == kReal && info.centre > info.min && info.centre < info.max)
        {
            // Puts the centre value at mid-knob; a centre in the exact middle gives 1.
            const float ratio = (info.centre - info.min) / (info.max - info.min);
            range.skew = -0.6931472f / std::log (ratio);
        }
        else
        {
            range.skew = 1.0f;
        }
        r.push_back (range);
    }
    return r;
}

const std::vector<juce::NormalisableRange<float>>& ranges()
{
    static const std::vector<juce::NormalisableRange<float>> r = buildRanges();
    return r;
}
} // namespace

float toKnob (int index, float value)
{
    const auto& range = ranges()[(size_t) juce::jlimit (0, kNumParams - 1, index)];
    if (! std::isfinite (value))
        value = std::isinf (value) && value > 0.0f ? range.end : range.start; // jlimit lets NaN through
    const float v = value < range.start ? range.start : (value > range.end ? range.end : value);
    return range.convertTo0to1 (v);
}

float fromKnob (int index, float knob)
{
    const auto& range = ranges()[(size_t) juce::jlimit (0, kNumParams - 1, index)];
    // NaN fails both comparisons and would pass through the clamp, so it is caught first.
    const float k = std::isnan (knob) ? 0.0f : (knob < 0.0f ? 0.0f : (knob > 1.0f ? 1.0f : knob));
    return range.convertFrom0to1 (k);
}
} // namespace vesk::pelquen
