/*
 * Finds text colours that can be read on a given background. luminance feeds ratio, and reach
 * searches lightness until that ratio meets a target. secondary and faint bring their own targets,
 * and the palette functions at the end supply skin colours to them. Alpha plays no part in the
 * ratio.
 */
#include "lookandfeel/Legible.h"

#include <cmath>

namespace vesk::legible
{
namespace
{
double linear (juce::uint8 channel) noexcept
{
    // Undoes the sRGB gamma. The straight piece serves only the darkest channels: 10 / 255 is
    // 0.0392 and takes it, while 11 / 255 is 0.0431 and takes the power curve.
    const auto v = channel / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
}
} // namespace

float luminance (juce::Colour c) noexcept
{
    return (float) (0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue()));
}

float ratio (juce::Colour a, juce::Colour b) noexcept
{
    const auto la = luminance (a);
    const auto lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05f) / (juce::jmin (la, lb) + 0.05f);
}

juce::Colour reach (juce::Colour text, juce::Colour background, float target) noexcept
{
    if (ratio (text, background) >= target)
        return text.withAlpha ((juce::uint8) 0xff);

    const int hi = juce::jmax (text.getRed(), text.getGreen(), text.getBlue());
    const int lo = juce::jmin (text.getRed(), text.getGreen(), text.getBlue());
    const float hue = text.getHue();
    const float saturation = hi == 0 ? 0.0f : (float) (hi - lo) / (float) hi;
    const float lightness = (float) (hi + lo) / 510.0f;
    // At 0.18 white and black contrast about equally: 1.05 / 0.23 is 4.57 and 0.23 / 0.05 is 4.6.
    // A ground this close to the middle cannot give a contrast of 5, so there the search ends at
    // plain white or black.
    const bool dark = luminance (background) < 0.18f;

    for (int i = 1; i <= 100; ++i)
    {
        const float step = (float) i / 100.0f;
        const float l = dark ? lightness + (1.0f - lightness) * step : lightness * (1.0f - step);
        const auto candidate = juce::Colour::fromHSL (hue, saturation, l, 1.0f);

        if (ratio (candidate, background) >= target)
            return candidate;
    }

    return dark ? juce::Colours::white : juce::Colours::black;
}

juce::Colour secondary (juce::Colour text, juce::Colour background) noexcept
{
    return reach (text, background, 5.0f);
}

juce::Colour faint (juce::Colour text, juce::Colour background) noexcept
{
    const auto c = text.withAlpha ((juce::uint8) 0xff).interpolatedWith (background, 0.35f);
    return ratio (c, background) < 3.0f ? reach (c, background, 3.0f) : c;
}
} // namespace vesk::legible

namespace vesk::pelquen
{
juce::Colour secondaryText (const Palette& p) noexcept
{
    return legible::secondary (p.colour (7), p.colour (1));
}

juce::Colour faintText (const Palette& p) noexcept
{
    return faintText (p, p.colour (1));
}

juce::Colour faintText (const Palette& p, juce::Colour background) noexcept
{
    return legible::faint (p.colour (7), background);
}
} // namespace vesk::pelquen
