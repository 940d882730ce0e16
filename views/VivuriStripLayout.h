#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>

// Geometry of the ZUVUVI strip in its two layouts, and what a press at a point hits.
// Pure: the strip hands in its size and the values it read.
namespace vesk::pelquen::ui::strip
{
// Shores on the route: ROUTE's value truncated, plus 2, within 2..8.
int shoresOnRoute (float routeValue) noexcept;

//==============================================================================
// Line mode: eight cells in a row, the ferry line below them.
inline float cellWidth (float width) noexcept { return width / 8.0f; }
juce::Rectangle<float> cellBox (int k, float width) noexcept; // (k cell + 2, 0, cell - 4, 30)
constexpr float kLineY = 43.0f;
constexpr float kFerryTop = 32.0f; // a press at or below it grabs the ferry

// The route position 0..1 under x, with S shores on the route.
float ferryPositionAt (float x, float width, int shores) noexcept;
// Where position p (0..1) lies on the line.
float ferryX (float position, float width, int shores) noexcept;

//==============================================================================
// Pad mode: a square of side Q at the top left, y growing upward, and the list of the
// four corners to its right.
inline float padSide (float height) noexcept { return juce::jmin (height - 1.0f, 131.0f); }

// The pad point (0..1 each) under a position, clamped to the square; none when the
// square has no extent, so nothing divides by zero.
std::optional<juce::Point<float>> padPointAt (juce::Point<float> position, float side) noexcept;
// Where a pad point (0..1 each) is drawn.
juce::Point<float> padToScreen (juce::Point<float> point, float side) noexcept;

// Corner weights W (0, 0), X (1, 0), Y (0, 1), Z (1, 1) of a point.
std::array<float, 4> cornerWeights (juce::Point<float> point) noexcept;

constexpr float kCornerListX = 160.0f;
juce::Rectangle<float> cornerRow (int i, float width) noexcept; // (160, 21 i, width - 160, 19)

// A point of the tide path at phase f (0..1) around the pad knobs, in pad units; shape
// 0 SINE, 1 RAMP, 2 STEP, 3 HOLD.
juce::Point<float> tidePoint (int shape, float phase, juce::Point<float> knobs) noexcept;

//==============================================================================
struct Hit
{
    enum class Kind
    {
        none,
        puck,   // pad mode: the square with a margin
        cornerW,// pad mode: the W row of the corner list
        ferry,  // line mode: below the cells
        cellA,  // line mode: cell A
        shore   // a cell B..H or a corner row X..Z: the shore menu of `shore`
    };

    Kind kind = Kind::none;
    int shore = 0; // 1..7 for Kind::shore

    bool operator== (const Hit& o) const noexcept { return kind == o.kind && shore == o.shore; }
};

Hit hitTest (juce::Point<float> position, float width, float height, bool padMode) noexcept;
} // namespace vesk::pelquen::ui::strip
