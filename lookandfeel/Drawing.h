#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <optional>

// Small helpers the painters of the look and feel share.
namespace vesk::pelquen::drawing
{
// A point at an angle (radians, clockwise from twelve o'clock) and a radius.
inline juce::Point<float> polar (juce::Point<float> centre, float angle, float radius) noexcept
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

// A line along a ray from the centre, between two radii.
inline void spoke (juce::Graphics& g, juce::Point<float> centre, float angle, float from, float to, float thickness)
{
    const auto a = polar (centre, angle, from);
    const auto b = polar (centre, angle, to);
    g.drawLine (a.x, a.y, b.x, b.y, thickness);
}

inline void disc (juce::Graphics& g, juce::Point<float> centre, float diameter)
{
    if (diameter > 0.0f)
        g.fillEllipse (centre.x - diameter / 2, centre.y - diameter / 2, diameter, diameter);
}

// The control's bounds shrunk by half a pixel on every side, never negative.
inline juce::Rectangle<float> inner (int width, int height) noexcept
{
    return { 0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1) };
}

// A rectangle whose size is clamped at zero.
inline juce::Rectangle<float> box (float x, float y, float w, float h) noexcept
{
    return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
}

// The "heard" property as a finite number, when it is one.
inline std::optional<float> heardNumber (const juce::Component& c)
{
    const auto* v = c.getProperties().getVarPointer ("heard");
    if (v == nullptr || ! (v->isDouble() || v->isInt() || v->isInt64()))
        return std::nullopt;
    const auto x = (float) static_cast<double> (*v);
    if (! std::isfinite (x))
        return std::nullopt;
    return x;
}

inline juce::String textProperty (const juce::Component& c, const char* name, const char* fallback)
{
    const auto* v = c.getProperties().getVarPointer (name);
    return v == nullptr ? juce::String (fallback) : v->toString();
}
} // namespace vesk::pelquen::drawing
