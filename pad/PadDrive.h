#pragma once

#include <juce_core/juce_core.h>

namespace vesk::pad
{
// DRIVE shapes by index; any value outside 0..5 moves like CIRCLE.
enum DriveShape : int
{
    kCircle = 0,
    kFigure8 = 1,
    kSweep = 2,
    kBounce = 3,
    kSquare = 4,
    kDrift = 5
};

constexpr int kNumDriveRates = 6;
constexpr int kNumDriveShapes = 6;

// Quarter-note beats per DRIVE cycle for rate 0..5 (clamped): 1, 2, 4, 8, 16, 32.
int driveBeats (int rate) noexcept;

// "1/4" .. "8 BARS"; index clamped to 0..5.
juce::String driveRateName (int rate);

// "CIRCLE" .. "DRIFT"; index clamped to 0..5.
juce::String driveShapeName (int shape);

struct DrivePoint
{
    float x = 0.5f;
    float y = 0.5f;
};

// Where a memoryless shape puts the dot at cycle position J: centre + size/2 * N(J),
// each coordinate clamped to 0..1. DRIFT, which needs memory, and unknown shapes give CIRCLE.
DrivePoint drivePoint (int shape, double J, float size, float centreX, float centreY) noexcept;
} // namespace vesk::pad
