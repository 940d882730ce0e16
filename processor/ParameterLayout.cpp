/*
 * Builds the plugin's host-facing parameter list by walking the parameter table once and turning
 * each spec into the JUCE parameter class that fits its kind. Real values get a skewed range and a
 * text function that picks its format from the unit and size of the value. Four pad axes that have
 * no table entry are appended after the loop.
 */
#include "processor/ParameterLayout.h"

#include <cmath>

namespace vesk::pelquen
{
namespace
{
// Nearest integer, ties to even (the default rounding mode).
juce::String rounded (float v)
{
    return juce::String ((long long) std::nearbyint ((double) v));
}

juce::String fixed (float v, int decimals)
{
    return juce::String ((double) v, decimals);
}

juce::String plusWhenPositive (float v)
{
    // A negative number brings its own minus sign and zero stays unsigned.
    return v > 0.0f ? "+" : "";
}

bool isTrackNote (int index)
{
    return entryOfIndex (index) == kNote;
}
} // namespace

float hostSkew (const ParamSpec& spec)
{
    // The centre must lie strictly inside the range: at min the logarithm below would be of 0, and
    // at max it would be 0 and used as a divisor. Otherwise the range stays linear.
    if (! (spec.centre > spec.min && spec.centre < spec.max))
        return 1.0f;
    // Solves proportion^skew = 0.5 for the centre, the constant being ln 0.5. With min 0, max 10
    // and centre 2.5, the proportion is 0.25 and the skew 0.5, so 2.5 sits at half travel.
    return -0.6931472f / std::log ((spec.centre - spec.min) / (spec.max - spec.min));
}

juce::String realValueText (const ParamSpec& spec, float v)
{
    const auto& unit = spec.unit;

    if (unit == "BPM")
        return fixed (v, 1) + " BPM";

    if (unit == "ms")
    {
        if (v < 10.0f)    return fixed (v, 1) + " ms";
        if (v < 1000.0f)  return rounded (v) + " ms";
        return fixed (v / 1000.0f, 2) + " s";
    }

    if (unit == "s")
        return fixed (v, v < 10.0f ? 2 : 1) + " s";

    if (unit == "Hz")
    {
        // Precision follows size: 440 gives "440 Hz", 2500 gives "2.50 kHz" and 12500 gives "12.5
        // kHz".
        if (v < 10.0f)     return fixed (v, 2) + " Hz";
        if (v < 1000.0f)   return rounded (v) + " Hz";
        if (v < 10000.0f)  return fixed (v / 1000.0f, 2) + " kHz";
        return fixed (v / 1000.0f, 1) + " kHz";
    }

    if (unit == "ct")
        return plusWhenPositive (v) + rounded (v) + " ct";

    if (unit == "dB")
        return plusWhenPositive (v) + fixed (v, 1) + " dB";

    // Chosen by the range, not the current value, so the format never switches while the knob
    // moves: 0.5 reads "50%".
    if (spec.max <= 2.0f)
        return rounded (v * 100.0f) + "%";

    return fixed (v, 2);
}

juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int i = 0; i < kNumParams; ++i)
    {
        // The table outlives every processor, so the text functions may hold on to it.
        const ParamSpec& spec = getParamSpec (i);
        // Hosts and saved state find a parameter by this ID, so changing one breaks existing
        // sessions; the 1 is JUCE's version hint.
        const juce::ParameterID pid { spec.id, 1 };

        switch (spec.kind)
        {
            case kReal:
            {
                // Interval 0 means no snapping to steps.
                juce::NormalisableRange<float> range (spec.min, spec.max, 0.0f, hostSkew (spec));
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    pid, spec.name, range, spec.def,
                    juce::AudioParameterFloatAttributes()
                        .withLabel (spec.unit)
                        .withStringFromValueFunction ([&spec] (float v, int) { return realValueText (spec, v); })));
                break;
            }
            case kInteger:
            {
                auto attributes = juce::AudioParameterIntAttributes().withLabel (spec.unit);
                if (isTrackNote (i))
                    attributes = attributes.withStringFromValueFunction ([] (int v, int) { return noteName (v); });
                layout.add (std::make_unique<juce::AudioParameterInt> (
                    pid, spec.name, (int) spec.min, (int) spec.max, (int) spec.def, attributes));
                break;
            }
            case kToggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (pid, spec.name, spec.def >= 0.5f));
                break;
            case kChoice:
                // The default is an index into the choices.
                layout.add (std::make_unique<juce::AudioParameterChoice> (pid, spec.name, spec.choices, (int) spec.def));
                break;
            default:
                break;
        }
    }

    struct Axis { const char* id; const char* name; float def; };
    static constexpr Axis axes[] = { { "padX", "WXYZ X", 0.5f }, { "padY", "WXYZ Y", 0.5f },
                                     { "padZ", "WXYZ Z", 0.0f }, { "padW", "WXYZ W", 0.0f } };
    for (const auto& axis : axes)
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { axis.id, 1 }, axis.name,
                                                                 juce::NormalisableRange<float> (0.0f, 1.0f), axis.def));
    return layout;
}
} // namespace vesk::pelquen
