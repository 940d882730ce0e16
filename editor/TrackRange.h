#pragma once

#include "model/PelquenParams.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vesk::pelquen::binding
{
// A track knob's range: the template entry's min..max, whole steps for all but real
// entries, and a real entry whose centre lies strictly inside its range skewed so the
// centre sits at mid-travel (JUCE's skew for a centre, not symmetric).
inline juce::NormalisableRange<double> trackKnobRange (int entry)
{
    const auto& spec = getTrackSpec (entry);
    juce::NormalisableRange<double> r (spec.min, spec.max, spec.kind == kReal ? 0.0 : 1.0);
    if (spec.kind == kReal && spec.centre > spec.min && spec.centre < spec.max)
        r.setSkewForCentre (spec.centre);
    return r;
}
} // namespace vesk::pelquen::binding
