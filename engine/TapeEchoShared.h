// What the echo's set-up, its plain form and its lanes share: where frames sit in the
// memory, REVERSE's heads, the wow and flutter sines. The same on every instruction set:
// TapeEcho.cpp includes it once, outside its per-target passes, and nothing else does
// (hence the unnamed namespace).
#pragma once

#include "engine/Dsp.h"
#include "engine/TapeEcho.h"

#include <cmath>
#include <cstdint>

namespace vesk
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// Where frame f of the memory starts (see TapeEcho::State).
inline int frameAt (int f) noexcept { return 2 * (f + 1); }

// The read position i - d, brought into the memory (d is at most the length).
inline double wrapRead (double position, int h) noexcept { return position < 0.0 ? position + h : position; }

// The two heads of REVERSE at the current phase: their offsets and weights.
struct ReverseHeads
{
    double offA, offB;
    float wA, wB;

    ReverseHeads (double phase, double window, int m) noexcept
    {
        // the phase stays in 0..1, so its fraction is itself
        const double a = phase;
        double b = phase + 0.5;
        if (b >= 1.0)
            b -= 1.0;
        offA = dsp::clamp (2.0 * a * window + 1.0, 1.0, static_cast<double> (m));
        offB = dsp::clamp (2.0 * b * window + 1.0, 1.0, static_cast<double> (m));
        wA = static_cast<float> (1.0 - std::abs (2.0 * a - 1.0));
        wB = static_cast<float> (1.0 - std::abs (2.0 * b - 1.0));
    }
};

// The wow and flutter sines, turned on by rotation from sample to sample; both are taken
// afresh from the library at every call, so the rotation never runs far.
struct Wobble
{
    double wowSin = 0.0, wowCos = 1.0, flutterSin = 0.0, flutterCos = 1.0;

    Wobble (const TapeEcho::State& s, const TapeEcho::Block& b) noexcept
    {
        if (b.modulated && b.type != TapeEcho::reverse)
        {
            wowSin = std::sin (twoPi * s.wowPhase);
            wowCos = std::cos (twoPi * s.wowPhase);
            flutterSin = std::sin (twoPi * s.flutterPhase);
            flutterCos = std::cos (twoPi * s.flutterPhase);
        }
    }

    // The swing of this sample, then one step on.
    double next (const TapeEcho::Block& b) noexcept
    {
        const double swing = b.wowSwing * wowSin + b.flutterSwing * flutterSin;
        const double ws = wowSin * b.rotation[1] + wowCos * b.rotation[0];
        wowCos = wowCos * b.rotation[1] - wowSin * b.rotation[0];
        wowSin = ws;
        const double fs = flutterSin * b.rotation[3] + flutterCos * b.rotation[2];
        flutterCos = flutterCos * b.rotation[3] - flutterSin * b.rotation[2];
        flutterSin = fs;
        return swing;
    }
};

// The phases stay in 0..1 and step by far less than a turn, so taking off their whole part
// is taking off 1 once they reach it.
inline void advancePhases (TapeEcho::State& s, const TapeEcho::Block& b) noexcept
{
    s.wowPhase += b.wowStep;
    if (s.wowPhase >= 1.0)
        s.wowPhase -= 1.0;
    s.flutterPhase += b.flutterStep;
    if (s.flutterPhase >= 1.0)
        s.flutterPhase -= 1.0;
}

// Writes frame i, and its copy in the guard where it has one.
inline void writeFrame (float* mem, int h, int i, float left, float right) noexcept
{
    const int at = frameAt (i);
    mem[at] = left;
    mem[at + 1] = right;
    if (i == h - 1)
    {
        mem[0] = left;
        mem[1] = right;
    }
    else if (i < 3)
    {
        mem[frameAt (h + i)] = left;
        mem[frameAt (h + i) + 1] = right;
    }
}
} // namespace
} // namespace vesk
