#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>

namespace vesk::pad
{
// X and Y (0..1, Y up) under a pointer position, clamped to the inner square; nothing
// when the inner square has no width or height.
std::optional<juce::Point<float>> pointerToPad (juce::Rectangle<int> padArea, juce::Point<float> pointer);

// Where a normalised point sits on the inner square.
juce::Point<float> padToPointer (juce::Rectangle<int> padArea, float x, float y);

// The axis a press drags: -1 X/Y, 2 Z (Option), 3 W (Shift). CORNERS mode always drags X/Y.
int dragAxisFor (bool corners, const juce::ModifierKeys& mods);

// A Z/W drag: one pad height up moves the axis from 0 to 1.
float verticalDragValue (float startValue, int startY, int pointerY, int padHeight);

// The axis a wheel turn moves (2 Z, 3 W with Shift), or -1: the wheel does nothing in CORNERS mode.
int wheelAxisFor (bool corners, const juce::ModifierKeys& mods);

// The vertical delta when it is the larger, otherwise the horizontal one.
float wheelDelta (const juce::MouseWheelDetails& wheel);

// The fading ring of recent dot positions.
struct TrailPoint
{
    float x = 0.0f;
    float y = 0.0f;
    float age = 1.0f; // 0 new .. 1 gone
};

constexpr int kTrailLength = 32;
constexpr float kTrailAgeing = 0.04f; // per 33 ms tick: gone after 25 ticks
using Trail = std::array<TrailPoint, kTrailLength>;

// One tick of the trail: a new point when the dot moved since lastDot, then every point ages.
void advanceTrail (Trail& trail, int& head, juce::Point<float>& lastDot, float x, float y);
} // namespace vesk::pad
