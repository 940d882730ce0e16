// How the engine drives the dot: DRIFT's points, which need memory, and each step of the cycle.
#include "pad/PadEngine.h"

#include <cmath>

namespace vesk::pad
{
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
