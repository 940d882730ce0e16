// The eight-line network's fixed design (the lengths of its lines and diffusers, the
// characters' shapes) and the small kernels that the set-up, the input side and the network
// share. The same on every instruction set: SpaceReverb.cpp includes it once, outside its
// per-target passes, and nothing else does (hence the unnamed namespace).
#pragma once

#include "engine/Dsp.h"
#include "engine/SpaceReverb.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vesk
{
namespace
{
constexpr double twoPi = 6.283185307179586;

constexpr double lineMs[SpaceReverb::numLines] = { 29.7, 37.1, 41.1, 43.7, 53.3, 59.1, 67.9, 73.1 };
constexpr double diffuserMs[SpaceReverb::numDiffusers] = { 4.77, 3.59, 12.73, 9.31 };
constexpr double longestScale = 2.2;
// The network runs in pieces of up to this many samples; the lines' memory has as many more
// floats after the last line, for whole-vector reads near its end.
constexpr int piece = 32;

struct Shape
{
    double a, b;    // line-length scale = min(size * b + a, 2.2)
    float c;        // input diffuser coefficient
    float d;        // line modulation depth in samples
    float damp;     // scales the damping
    float maxDecay; // seconds
};

// SPRING's row is never read: it has a tank of its own.
constexpr Shape shapes[6] = {
    { 0.4, 1.8, 0.65f, 6.0f, 1.0f, 30.0f },    // HALL
    { 0.22, 0.55, 0.6f, 2.0f, 1.15f, 2.5f },   // ROOM
    { 0.35, 0.75, 0.78f, 3.0f, 0.35f, 30.0f }, // PLATE
    { 0.18, 0.3, 0.55f, 1.0f, 0.6f, 6.0f },    // SPRING
    { 0.6, 1.55, 0.7f, 8.0f, 0.7f, 30.0f },    // SHIMMER
    { 0.8, 1.4, 0.8f, 28.0f, 0.9f, 30.0f },    // CLOUD
};

inline float readLinear (const float* memory, int length, double position)
{
    const int i = static_cast<int> (position);
    const float f = static_cast<float> (position - i);
    const float a = memory[i];
    const float b = memory[i + 1 == length ? 0 : i + 1];
    return a + (b - a) * f;
}

// The modulation's two sines, sin (2 pi p) and sin (1.53 * 2 pi p + 1.1) of the phase p,
// turned on by rotation from sample to sample and taken afresh from the library at the
// start of every call and wherever the phase wraps.
struct ModulationSines
{
    double s1, c1, s2, c2;
    double rot1s, rot1c, rot2s, rot2c;

    // rotation: the sines and cosines of one step of each (NetworkBlock::rotation)
    ModulationSines (double phase, const double (&rotation)[4]) noexcept
        : rot1s (rotation[0]), rot1c (rotation[1]), rot2s (rotation[2]), rot2c (rotation[3])
    {
        takeAt (phase);
    }

    static void rotationFor (double step, double (&rotation)[4]) noexcept
    {
        rotation[0] = std::sin (twoPi * step);
        rotation[1] = std::cos (twoPi * step);
        rotation[2] = std::sin (1.53 * twoPi * step);
        rotation[3] = std::cos (1.53 * twoPi * step);
    }

    void takeAt (double phase) noexcept
    {
        s1 = std::sin (twoPi * phase);
        c1 = std::cos (twoPi * phase);
        s2 = std::sin (1.53 * twoPi * phase + 1.1);
        c2 = std::cos (1.53 * twoPi * phase + 1.1);
    }

    // After the phase moved on by one step; `wrapped` when it lost its whole part.
    void advance (double phase, bool wrapped) noexcept
    {
        if (wrapped)
        {
            takeAt (phase);
            return;
        }
        const double n1 = s1 * rot1c + c1 * rot1s, m1 = c1 * rot1c - s1 * rot1s;
        const double n2 = s2 * rot2c + c2 * rot2s, m2 = c2 * rot2c - s2 * rot2s;
        s1 = n1;
        c1 = m1;
        s2 = n2;
        c2 = m2;
    }
};

// 2^x, the fraction of x taken exactly in double before dsp::fastExp2's float kernel.
inline float exp2Split (double x) noexcept
{
    const double whole = std::floor (x + 0.5);
    const float f = static_cast<float> (x - whole);
    const float p = 1.0f + f * dsp::kernel::horner (f, dsp::kernel::exp2);
    const std::int32_t bits = (static_cast<std::int32_t> (whole) + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof scale);
    return p * scale;
}
} // namespace
} // namespace vesk
