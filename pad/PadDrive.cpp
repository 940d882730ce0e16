/*
 * Pure functions without state: small tables turn a stored rate or shape index into beats or a
 * label, and closed-form curves turn a cycle position into a dot position. Each curve is worked
 * out in -1..1 around zero, then scaled by half the size and moved to the centre.
 */
#include "pad/PadDrive.h"

#include <cmath>

namespace vesk::pad
{
namespace
{
// The tables below have six entries each, so an index of 9 reads the last one and -3 the first.
int clampIndex (int i) noexcept { return juce::jlimit (0, 5, i); }

// Triangle wave of period 1: -1 at 0, +1 at 0.5.
double tri (double u) noexcept
{
    // Floor, unlike truncation, keeps negative positions in 0..1: u = -0.25 gives f = 0.75 and a
    // result of 0.
    const double f = u - std::floor (u);
    return f < 0.5 ? 4.0 * f - 1.0 : 3.0 - 4.0 * f;
}

// q mod 4 in 0..3 for any whole q, negative or huge, without an integer cast.
int wrap4 (double q) noexcept
{
    // fmod keeps the sign of q, so -1 stays -1 here and becomes 3 below.
    const double m = std::fmod (q, 4.0);
    return (int) (m < 0.0 ? m + 4.0 : m);
}

constexpr float kSquareMoveFraction = 0.2f; // of each quarter cycle; the rest is a rest
} // namespace

int driveBeats (int rate) noexcept
{
    static constexpr int beats[6] = { 1, 2, 4, 8, 16, 32 };
    return beats[clampIndex (rate)];
}

juce::String driveRateName (int rate)
{
    static const char* const names[6] = { "1/4", "1/2", "1 BAR", "2 BARS", "4 BARS", "8 BARS" };
    return names[clampIndex (rate)];
}

juce::String driveShapeName (int shape)
{
    static const char* const names[6] = { "CIRCLE", "FIGURE 8", "SWEEP", "BOUNCE", "SQUARE", "DRIFT" };
    return names[clampIndex (shape)];
}

DrivePoint drivePoint (int shape, double J, float size, float centreX, float centreY) noexcept
{
    const double a = juce::MathConstants<double>::twoPi * J;
    double nx = 0.0, ny = 0.0;
    switch (shape)
    {
        case kFigure8:
            nx = std::sin (a);
            ny = 0.5 * std::sin (2.0 * a);
            break;
        case kSweep:
            nx = std::sin (a);
            break;
        case kBounce:
            nx = tri (J);
            // Height runs 1.5 times as fast as width, so the path closes only after two cycles.
            ny = tri (1.5 * J + 0.25);
            break;
        case kSquare:
        {
            // Top-left, top-right, bottom-right, bottom-left.
            static constexpr float xs[4] = { -1.0f, 1.0f, 1.0f, -1.0f };
            static constexpr float ys[4] = { 1.0f, 1.0f, -1.0f, -1.0f };
            const double q = std::floor (4.0 * J);
            // The clamp makes the rest: at J = 0.025, t is 0.5 and the dot is halfway from
            // bottom-left to top-left; from J = 0.05 it waits there until 0.25.
            const double t = juce::jlimit (0.0, 1.0, (4.0 * J - q) / kSquareMoveFraction);
            const double e = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * t);
            const int from = wrap4 (q - 1.0), to = wrap4 (q);
            nx = xs[from] + e * (xs[to] - xs[from]);
            ny = ys[from] + e * (ys[to] - ys[from]);
            break;
        }
        default: // CIRCLE, and DRIFT drawn without its memory
            nx = std::cos (a);
            ny = std::sin (a);
            break;
    }
    const double reach = size * 0.5;
    return { juce::jlimit (0.0f, 1.0f, (float) (centreX + reach * nx)),
             juce::jlimit (0.0f, 1.0f, (float) (centreY + reach * ny)) };
}
} // namespace vesk::pad
