#include "editor/Keep.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk::pelquen;
using keep::Values;

namespace
{
// Three parameters are enough to see every mode: 0 never crosses, 1 blends, 2 jumps.
constexpr size_t kept = 0, blended = 1, discrete = 2;
const std::vector<int> modes { 0, 1, 2 };

Values filled (float v)
{
    Values x {};
    x.fill (v);
    return x;
}

// The knobs at 0.1 everywhere; shore k (B = 1 ..) at 0.2 + 0.1 k where it is stored.
keep::Shores shoresAt (std::initializer_list<int> stored)
{
    keep::Shores s;
    for (int k : stored)
        s[(size_t) k] = filled (0.2f + 0.1f * (float) k);
    return s;
}

struct Case
{
    const char* what;
    std::initializer_list<int> stored;
    keep::Where where;
    float blend, jump; // what the blended and the discrete parameter become
};
} // namespace

TEST (Keep, BlendOnTheLineAndOnThePad)
{
    const float a = 0.1f, b = 0.3f, c = 0.4f, d = 0.5f, h = 0.9f;
    const Case cases[] {
        // line: route d + 2 shores, v = (d + 1) position, neighbours floor(v) and the next
        { "2 shores, B stored, halfway", { 1 }, { false, 0, 0.5f }, (a + b) / 2, b }, // f = 0.5 takes the later
        { "2 shores, just before halfway", { 1 }, { false, 0, 0.49f }, a + (b - a) * 0.49f, a },
        { "2 shores, at A", { 1 }, { false, 0, 0.0f }, a, a },
        { "2 shores, at B", { 1 }, { false, 0, 1.0f }, b, b },
        { "3 shores, between B and C", { 1, 2 }, { false, 1, 0.75f }, b + (c - b) * 0.5f, c },
        { "8 shores, only B: C..H are the knobs", { 1 }, { false, 6, 2.5f / 7.0f }, a, a },
        { "8 shores, only B: B to C", { 1 }, { false, 6, 1.25f / 7.0f }, b + (a - b) * 0.25f, b },
        { "8 shores, at the last shore H", { 1, 7 }, { false, 6, 1.0f }, h, h },
        { "no shores at all", {}, { false, 3, 0.6f }, a, a },
        { "route past 8 shores counts as 8", { 7 }, { false, 40, 1.0f }, h, h },
        { "position past the end is the end", { 1 }, { false, 0, 3.0f }, b, b },
        { "position below A is A", { 1 }, { false, 0, -2.0f }, a, a },
        { "a route that is no number is 2 shores", { 1 }, { false, NAN, 0.5f }, (a + b) / 2, b },
        // pad: W (A), X (B), Y (C), Z (D) by bilinear weights; a tie keeps the earlier corner
        { "pad middle: four equal weights, W wins the tie", { 1, 2, 3 }, { true, 0, 0, 0.5f, 0.5f }, (a + b + c + d) / 4, a },
        { "pad at X", { 1, 2, 3 }, { true, 0, 0, 1.0f, 0.0f }, b, b },
        { "pad at Z", { 1, 2, 3 }, { true, 0, 0, 1.0f, 1.0f }, d, d },
        { "pad between X and Z: X wins the tie", { 1, 2, 3 }, { true, 0, 0, 1.0f, 0.5f }, (b + d) / 2, b },
        { "pad toward Y", { 1, 2, 3 }, { true, 0, 0, 0.2f, 0.7f }, 0.24f * a + 0.06f * b + 0.56f * c + 0.14f * d, c },
        { "pad corners without shores are the knobs", { 1 }, { true, 0, 0, 0.5f, 0.5f }, (3 * a + b) / 4, a },
        { "pad point outside the square is clamped", { 1, 2, 3 }, { true, 0, 0, 5.0f, -5.0f }, b, b },
        { "pad ignores the line position", { 1 }, { true, 0, 1.0f, 0.0f, 0.0f }, a, a },
    };

    const auto knobs = filled (a);
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        const auto out = keep::blend (knobs, shoresAt (k.stored), modes, k.where);
        EXPECT_FLOAT_EQ (out[kept], a) << "never crossed: the knob stays";
        EXPECT_NEAR (out[blended], k.blend, 1.0e-6f);
        EXPECT_FLOAT_EQ (out[discrete], k.jump);
        EXPECT_FLOAT_EQ (out[kNumParams - 1], a) << "past the mode table: never crossed";
    }
}

// Shore A stands for the knobs even where a value is kept in its slot.
TEST (Keep, ShoreAIsAlwaysTheKnobs)
{
    auto shores = shoresAt ({ 1 });
    shores[0] = filled (0.8f);
    const auto out = keep::blend (filled (0.1f), shores, modes, { false, 0, 0.25f });
    EXPECT_NEAR (out[blended], 0.1f + 0.2f * 0.25f, 1.0e-6f);
    EXPECT_FLOAT_EQ (out[discrete], 0.1f);
}

TEST (Keep, TheCrossingStopsAtShoreA)
{
    auto plain = filled (0.7f);
    keep::restAtShoreA (plain);
    for (int i = 0; i < kNumParams; ++i)
    {
        const bool rests = i == kVivuriOn || i == kVivuriPos || i == kVivuriTide || i == kVivuriPadX || i == kVivuriPadY;
        EXPECT_FLOAT_EQ (plain[(size_t) i], rests ? 0.0f : 0.7f) << i;
    }
}
