#include "pad/PadEngine.h"

#include <cmath>

namespace vesk::pad
{
namespace
{
int clampIndex (int i) noexcept { return juce::jlimit (0, 5, i); }

// Triangle wave of period 1: -1 at 0, +1 at 0.5.
double tri (double u) noexcept
{
    const double f = u - std::floor (u);
    return f < 0.5 ? 4.0 * f - 1.0 : 3.0 - 4.0 * f;
}

// q mod 4 in 0..3 for any whole q, negative or huge, without an integer cast.
int wrap4 (double q) noexcept
{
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
            ny = tri (1.5 * J + 0.25);
            break;
        case kSquare:
        {
            // Top-left, top-right, bottom-right, bottom-left.
            static constexpr float xs[4] = { -1.0f, 1.0f, 1.0f, -1.0f };
            static constexpr float ys[4] = { 1.0f, 1.0f, -1.0f, -1.0f };
            const double q = std::floor (4.0 * J);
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

DrivePoint Engine::driftPoint (double J, float size)
{
    const double quarter = std::floor (4.0 * J);
    // -1 is kept for "restart from the centre", so quarters before the song start are
    // numbered from -2 down; otherwise quarter -1 would never draw a point.
    auto q = (juce::int32) juce::jlimit (-2147483646.0, 2147483647.0, quarter);
    if (q < 0)
        --q;
    if (q != driftQuarter)
    {
        // One new point per quarter, however far J jumped.
        const bool restart = driftQuarter == -1;
        driftFrom[0] = restart ? centre[0] : driftTo[0];
        driftFrom[1] = restart ? centre[1] : driftTo[1];
        const float r = size * 0.5f;
        const float rx = random.nextFloat();
        const float ry = random.nextFloat();
        driftTo[0] = juce::jlimit (0.0f, 1.0f, centre[0] + r * (2.0f * rx - 1.0f));
        driftTo[1] = juce::jlimit (0.0f, 1.0f, centre[1] + r * (2.0f * ry - 1.0f));
        driftQuarter = q;
    }
    const float e = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * (float) (4.0 * J - quarter));
    return { driftFrom[0] + e * (driftTo[0] - driftFrom[0]), driftFrom[1] + e * (driftTo[1] - driftFrom[1]) };
}

void Engine::driveStep (double dt)
{
    const int beats = driveBeats (driveRate());
    double J;
    if (hostPpqValid.load())
    {
        J = hostPpq.load() / beats;
    }
    else
    {
        double bpm = hostBpm.load();
        if (! std::isfinite (bpm) || bpm <= 1.0)
            bpm = 120.0;
        phase += dt * bpm / 60.0 / beats;
        J = phase;
    }
    if (! std::isfinite (J))
        J = 0.0; // a host position we cannot use leaves the dot at the cycle start

    const int shape = driveShape();
    const float size = driveSize();
    const auto p = shape == kDrift ? driftPoint (J, size) : drivePoint (shape, J, size, centre[0], centre[1]);
    writeAxis (0, p.x);
    writeAxis (1, p.y);
}
} // namespace vesk::pad
