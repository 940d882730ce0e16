/*
 * Paints a gradient ground with streaks or dust, and a wooden rail with its grain. The textures
 * come from seeded generators, so the number and order of the random calls are part of the
 * picture: adding, dropping or swapping one changes everything drawn after it.
 */
#include "editor/SurfaceArt.h"

namespace vesk::pelquen::art
{
void paintBackground (juce::Graphics& g, int width, int height, const Palette& p)
{
    const float w = (float) width, h = (float) height;
    const auto ground = p.colour (0);
    const float up = p.metal ? 0.12f : 0.06f;
    const float down = p.metal ? 0.3f : 0.25f;
    g.setGradientFill (juce::ColourGradient (ground.brighter (up), 0.0f, 0.0f, ground.darker (down), 0.0f, h, false));
    g.fillRect (0.0f, 0.0f, w, h);

    if (p.metal)
    {
        // Brushed steel: faint light and dark streaks.
        juce::Random r (1977);
        for (int i = 0; i < 2600; ++i)
        {
            const float y = r.nextFloat() * h;
            const float x = r.nextFloat() * w;
            // Streaks are 40 to 300 px long; one that starts near the right edge runs past it and
            // is clipped.
            const float length = 40.0f + 260.0f * r.nextFloat();
            const bool light = r.nextBool();
            const float alpha = 0.018f + 0.03f * r.nextFloat();
            g.setColour ((light ? juce::Colours::white : juce::Colours::black).withAlpha (alpha));
            g.fillRect (juce::Rectangle<float> (x, y, length, 0.7f));
        }
        return;
    }

    // Dust.
    juce::Random r (2026);
    const auto dust = p.colour (8);
    for (int i = 0; i < 140; ++i)
    {
        // Each random value has its own statement because C++ does not fix the order in which
        // arguments are evaluated.
        const float x = r.nextFloat() * w;
        const float y = r.nextFloat() * h;
        const float d = 0.6f + 1.3f * r.nextFloat();
        const float alpha = 0.03f + 0.05f * r.nextFloat();
        g.setColour (dust.withAlpha (alpha));
        g.fillEllipse (x, y, d, d);
    }
}

void paintRail (juce::Graphics& g, float x0, int height, int seed, float shadowX)
{
    const float h = (float) height;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5a3520), x0, 0.0f, juce::Colour (0xff2e1a0e), x0 + 16.0f, 0.0f, false));
    g.fillRect (x0, 0.0f, 16.0f, h);

    juce::Random r (seed);
    for (int i = 0; i < 26; ++i)
    {
        float x = x0 + 1.0f + 14.0f * r.nextFloat();
        juce::Path strand;
        strand.startNewSubPath (x, 0.0f);
        for (float y = 0.0f; y < h;)
        {
            // A strand moves at most 1.1 px sideways per segment, and the limit keeps its points
            // half a pixel inside the rail.
            x = juce::jlimit (x0 + 0.5f, x0 + 15.5f, x + 2.2f * (r.nextFloat() - 0.5f));
            // y grows before the point is added, so the strand reaches the bottom edge or passes
            // it: for height 100 the points lie at 40, 80 and 120.
            y += 40.0f;
            strand.lineTo (x, y);
        }
        const bool dark = r.nextBool();
        const float alpha = 0.25f + 0.3f * r.nextFloat();
        const float thickness = 0.5f + r.nextFloat();
        g.setColour (juce::Colour (dark ? 0xff1c0f07 : 0xff7a4a2c).withAlpha (alpha));
        g.strokePath (strand, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // The cast selects the overload that takes alpha from 0 to 255; 0x8c is 140, about 55 %
    // opaque.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
    g.fillRect (shadowX, 0.0f, 2.0f, h);
}
} // namespace vesk::pelquen::art
