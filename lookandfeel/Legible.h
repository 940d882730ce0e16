#pragma once

#include "lookandfeel/Skin.h"

#include <juce_graphics/juce_graphics.h>

namespace vesk::legible
{
// WCAG 2 relative luminance of the colour's red, green and blue (alpha ignored).
float luminance (juce::Colour c) noexcept;

// WCAG 2 contrast ratio, 1..21, the same either way round.
float ratio (juce::Colour a, juce::Colour b) noexcept;

// A text colour whose contrast against the background reaches the target: the text
// itself (made opaque) when it already does, otherwise its hue and saturation with
// the lightness stepped 1 % at a time toward white on a dark background or toward
// black on a light one; opaque white or black when no step reaches it. Always opaque.
// Costs up to 100 conversions, so guards test ratio() first.
juce::Colour reach (juce::Colour text, juce::Colour background, float target) noexcept;

// Secondary text: the text colour raised to a contrast of 5.
juce::Colour secondary (juce::Colour text, juce::Colour background) noexcept;

// Faint text: the opaque text colour blended 35 % toward the background, raised to a
// contrast of 3 only when the blend falls below it.
juce::Colour faint (juce::Colour text, juce::Colour background) noexcept;
} // namespace vesk::legible

namespace vesk::pelquen
{
// The shared text recipes on the palette's own ground (colour 1).
juce::Colour secondaryText (const Palette& p) noexcept; // colour 7 on colour 1, contrast 5
juce::Colour faintText (const Palette& p) noexcept;     // colour 7 on colour 1, faded
juce::Colour faintText (const Palette& p, juce::Colour background) noexcept;
} // namespace vesk::pelquen
