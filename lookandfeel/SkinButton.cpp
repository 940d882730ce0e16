/*
 * Draws a half-filled circle as a button face, taking its colours from the current skin at each
 * paint.
 */
#include "lookandfeel/SkinButton.h"

#include "lookandfeel/Skin.h"

namespace vesk::pelquen::ui
{
SkinButton::SkinButton (const juce::String& name) : juce::Button (name) {}

void SkinButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto& p = palette();
    const auto circle = juce::Rectangle<float> (14, 14).withCentre (getLocalBounds().toFloat().getCentre());

    g.setColour (highlighted ? p.colour (8) : p.colour (7));
    g.drawEllipse (circle, 1.3f);

    juce::Path half;
    // Angles run clockwise from the top, so 0 to pi is the right half; the last 0 leaves no hole
    // in the middle.
    half.addPieSegment (circle, 0.0f, juce::MathConstants<float>::pi, 0.0f);
    g.fillPath (half);
}
} // namespace vesk::pelquen::ui
