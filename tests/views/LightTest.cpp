/*
 * Tests a pixel buffer of four floats per pixel into which lines are added as light. The tests
 * size a Light with resize, draw with line, then look at pixel values and at the row range from
 * dirtyTop to dirtyBottom. That range also steers reset, which starts a new frame by darkening
 * just those rows. Per-column row limits go into horizon after a reset or resize and before
 * drawing, because both calls empty it. The last test turns the buffer into an image and saves it
 * as a PNG.
 */
#include "views/kit/Light.h"

#include "support/Allocations.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace
{
using vesk::anima::Light;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Alpha sums of every lit pixel, by (column, row).
std::map<std::pair<int, int>, float> litPixels (const Light& light)
{
    // A pixel whose alpha is exactly zero gets no entry, so a neighbour that received a zero share
    // is left out and the size of the map can be compared with the expected count.
    std::map<std::pair<int, int>, float> lit;
    for (std::uint32_t y = 0; y < light.height; ++y)
        for (std::uint32_t x = 0; x < light.width; ++x)
            if (light.pixel (x, y)[3] != 0.0f)
                lit[{ (int) x, (int) y }] = light.pixel (x, y)[3];
    return lit;
}

// One line drawn in white at alpha 1 on a 10 by 10 buffer, so an expected alpha is the pure share
// of light. Dirty rows of 10 and -1 are the state after resize and mean that nothing was written.
struct LineCase
{
    const char* what;
    float x0, y0, x1, y1;
    std::map<std::pair<int, int>, float> lit;   // (column, row) -> alpha; every other pixel stays dark
    int top, bottom;                            // the dirty rows afterwards
};

TEST (Light, LinesLightThePixelsBetweenTheirEnds)
{
    // Light goes by length: one column along a diagonal is sqrt 2 long, so three columns carry 3 *
    // 1.414 = 4.24, the length of the line from (0, 0) to (3, 3).
    const float d = std::sqrt (2.0f);
    // A column is lit from the smaller end up to but not including the larger: 0.5 to 3.5 lights
    // 1, 2 and 3. The row's fraction splits the light, so 2.25 gives 0.75 to row 2 and 0.25 to row
    // 3. Steep lines swap rows and columns. For flatter lines the dirty range takes in the second
    // row even at a zero share, so a line along row 5 reports 5 to 6, unless that row is outside
    // the buffer.
    const LineCase cases[] = {
        { "three quarters in row 2, a quarter in row 3", 0.5f, 2.25f, 3.5f, 2.25f,
          { { { 1, 2 }, 0.75f }, { { 2, 2 }, 0.75f }, { { 3, 2 }, 0.75f },
            { { 1, 3 }, 0.25f }, { { 2, 3 }, 0.25f }, { { 3, 3 }, 0.25f } }, 2, 3 },
        { "drawn backwards, the same", 3.5f, 2.25f, 0.5f, 2.25f,
          { { { 1, 2 }, 0.75f }, { { 2, 2 }, 0.75f }, { { 3, 2 }, 0.75f },
            { { 1, 3 }, 0.25f }, { { 2, 3 }, 0.25f }, { { 3, 3 }, 0.25f } }, 2, 3 },
        { "mostly vertical: columns share the light", 2.25f, 0.5f, 2.25f, 3.5f,
          { { { 2, 1 }, 0.75f }, { { 2, 2 }, 0.75f }, { { 2, 3 }, 0.75f },
            { { 3, 1 }, 0.25f }, { { 3, 2 }, 0.25f }, { { 3, 3 }, 0.25f } }, 1, 3 },
        { "a diagonal carries sqrt 2 per step", 0.0f, 0.0f, 3.0f, 3.0f,
          { { { 0, 0 }, d }, { { 1, 1 }, d }, { { 2, 2 }, d } }, 0, 3 },
        { "a single point draws nothing", 4.5f, 4.5f, 4.5f, 4.5f, {}, 10, -1 },
        { "whole columns: the end column is not covered", 2.0f, 5.0f, 4.0f, 5.0f,
          { { { 2, 5 }, 1.0f }, { { 3, 5 }, 1.0f } }, 5, 6 },
        { "columns left and right of the buffer are skipped", -5.0f, 8.5f, 14.0f, 8.5f,
          { { { 0, 8 }, 0.5f }, { { 1, 8 }, 0.5f }, { { 2, 8 }, 0.5f }, { { 3, 8 }, 0.5f }, { { 4, 8 }, 0.5f },
            { { 5, 8 }, 0.5f }, { { 6, 8 }, 0.5f }, { { 7, 8 }, 0.5f }, { { 8, 8 }, 0.5f }, { { 9, 8 }, 0.5f },
            { { 0, 9 }, 0.5f }, { { 1, 9 }, 0.5f }, { { 2, 9 }, 0.5f }, { { 3, 9 }, 0.5f }, { { 4, 9 }, 0.5f },
            { { 5, 9 }, 0.5f }, { { 6, 9 }, 0.5f }, { { 7, 9 }, 0.5f }, { { 8, 9 }, 0.5f }, { { 9, 9 }, 0.5f } },
          8, 9 },
        { "the row below the last is skipped", 0.0f, 9.5f, 2.0f, 9.5f,
          { { { 0, 9 }, 0.5f }, { { 1, 9 }, 0.5f } }, 9, 9 },
        { "the row above the first is skipped", 0.0f, -0.5f, 2.0f, -0.5f,
          { { { 0, 0 }, 0.5f }, { { 1, 0 }, 0.5f } }, 0, 0 },
        { "a column left of the buffer is skipped", -0.5f, 0.0f, -0.5f, 2.0f,
          { { { 0, 0 }, 0.5f }, { { 0, 1 }, 0.5f } }, 0, 1 },
        { "a column right of the buffer is skipped", 9.5f, 0.0f, 9.5f, 2.0f,
          { { { 9, 0 }, 0.5f }, { { 9, 1 }, 0.5f } }, 0, 1 },
        { "wholly above the buffer", 0.0f, -3.0f, 9.0f, -3.0f, {}, 10, -1 },
        { "wholly right of the buffer", 12.0f, 0.0f, 12.0f, 9.0f, {}, 10, -1 },
        { "far beyond int range on both sides", -1.0e30f, 3.0f, 1.0e30f, 3.0f,
          { { { 0, 3 }, 1.0f }, { { 1, 3 }, 1.0f }, { { 2, 3 }, 1.0f }, { { 3, 3 }, 1.0f }, { { 4, 3 }, 1.0f },
            { { 5, 3 }, 1.0f }, { { 6, 3 }, 1.0f }, { { 7, 3 }, 1.0f }, { { 8, 3 }, 1.0f }, { { 9, 3 }, 1.0f } },
          3, 4 },
        { "a steep line far to the right", 1.0e30f, -1.0e38f, 1.0e30f, 1.0e38f, {}, 10, -1 },
        { "NaN start", nan, 2.0f, 5.0f, 2.0f, {}, 10, -1 },
        { "NaN end row", 0.0f, 2.0f, 5.0f, nan, {}, 10, -1 },
        { "infinite end", 0.0f, 2.0f, inf, 2.0f, {}, 10, -1 },
        { "minus infinite start row", 1.0f, -inf, 1.0f, 5.0f, {}, 10, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Light light;
        light.resize (10, 10);
        light.line (c.x0, c.y0, c.x1, c.y1, 1.0f, 1.0f, 1.0f, 1.0f);

        const auto lit = litPixels (light);
        // Equal sizes, together with each expected pixel being found below, prove that no other
        // pixel is lit.
        ASSERT_EQ (lit.size(), c.lit.size());
        for (const auto& [at, alpha] : c.lit)
        {
            // This has to be an assertion that stops the test, because at() throws for a missing
            // key.
            ASSERT_EQ (lit.count (at), 1u) << "column " << at.first << " row " << at.second;
            EXPECT_NEAR (lit.at (at), alpha, 1e-5f) << "column " << at.first << " row " << at.second;
        }
        EXPECT_EQ (light.dirtyTop, c.top);
        EXPECT_EQ (light.dirtyBottom, c.bottom);
    }
}

// Lines whose arithmetic overflows or loses all precision: whatever they light, it is inside.
TEST (Light, ExtremeLinesStayInsideTheBuffer)
{
    const float big = std::numeric_limits<float>::max();
    // The distance from -max to max overflows to infinity, at 1e20 a float has no fraction left to
    // split between rows, and 5 + 1e-30 rounds back to 5, which leaves a single point.
    const float lines[][4] = {
        { -big, -big, big, big }, { big, -big, -big, big }, { -big, 3.0f, big, 4.0f },
        { 2.0f, -big, 3.0f, big }, { -1.0e20f, -1.0e19f, 1.0e20f, 1.0e19f }, { 0.0f, 0.0f, 1.0e-30f, 5.0f },
        { 5.0f, 5.0f, 5.0f + 1.0e-30f, 5.0f },
    };
    for (const auto& l : lines)
    {
        Light light;
        light.resize (10, 10);
        light.line (l[0], l[1], l[2], l[3], 1.0f, 1.0f, 1.0f, 1.0f);
        ASSERT_EQ (light.pixels.size(), 400u);
        // A line may light nothing here, so only the bounds are checked: 400 floats are 10 * 10
        // pixels of 4 channels, and a write must not widen the range past rows 0 to 9.
        if (light.dirty())
        {
            EXPECT_GE (light.dirtyTop, 0);
            EXPECT_LT (light.dirtyBottom, 10);
        }
    }
}

TEST (Light, LightAddsUpPerChannel)
{
    Light light;
    light.resize (4, 4);
    // On the whole row 1 the share is 1, so two passes give twice each argument. Colour is not
    // scaled by alpha: red reaches 2.0, where a scaled one would stop at 1.6.
    light.line (0.0f, 1.0f, 4.0f, 1.0f, 1.0f, 0.5f, 0.25f, 0.8f);
    light.line (0.0f, 1.0f, 4.0f, 1.0f, 1.0f, 0.5f, 0.25f, 0.8f);
    const float* p = light.pixel (2, 1);
    EXPECT_FLOAT_EQ (p[0], 2.0f) << "no upper limit";
    EXPECT_FLOAT_EQ (p[1], 1.0f);
    EXPECT_FLOAT_EQ (p[2], 0.5f);
    EXPECT_FLOAT_EQ (p[3], 1.6f);
}

TEST (Light, AHorizonKeepsLightAboveIt)
{
    Light light;
    light.resize (10, 10);
    // One limit per column: with 5.0, rows 0 to 4 can be lit and row 5 and below stay dark.
    light.horizon.assign (10, 5.0f);
    light.line (2.0f, 0.0f, 2.0f, 10.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    // Row 4.5 splits evenly between rows 4 and 5, and the horizon drops the half in row 5. Pixel
    // (2, 4) therefore holds 1.0 from the vertical line plus 0.5 from this one.
    light.line (0.0f, 4.5f, 10.0f, 4.5f, 1.0f, 1.0f, 1.0f, 1.0f);

    for (const auto& [at, alpha] : litPixels (light))
        EXPECT_LT (at.second, 5) << "column " << at.first;
    EXPECT_EQ (light.dirtyTop, 0);
    EXPECT_EQ (light.dirtyBottom, 4);
    EXPECT_FLOAT_EQ (light.pixel (2, 4)[3], 1.5f) << "the vertical line and half the horizontal";
    EXPECT_FLOAT_EQ (light.pixel (7, 4)[3], 0.5f);

    // A horizon that falls to the right: each column keeps its own.
    light.resize (10, 10);
    // Appending works only because resize emptied the horizon; otherwise the ten old limits of 5.0
    // would still come first.
    for (int x = 0; x < 10; ++x)
        light.horizon.push_back ((float) x);
    light.line (0.0f, 4.0f, 10.0f, 4.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    // A row equal to the limit is already cut: column 4 has limit 4 and loses row 4, while column
    // 5 keeps it.
    for (std::uint32_t x = 0; x < 10; ++x)
        EXPECT_EQ (light.pixel (x, 4)[3] != 0.0f, x > 4) << "column " << x;
}

TEST (Light, AFrameResetDarkensOnlyTheWrittenRowsAndDropsTheHorizon)
{
    Light light;
    light.resize (8, 8);
    // This marks rows 3 and 4 as dirty. The direct write through pixel below does not widen that
    // range, which is how the test can tell a partial reset from a full one.
    light.line (0.0f, 3.0f, 8.0f, 3.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    light.pixel (0, 7)[3] = 9.0f; // outside the dirty range: a reset must not touch it
    light.horizon.assign (8, 1.0f);

    light.reset();
    EXPECT_FALSE (light.dirty());
    EXPECT_EQ (light.dirtyTop, 8);
    EXPECT_EQ (light.dirtyBottom, -1);
    EXPECT_TRUE (light.horizon.empty());
    EXPECT_EQ (light.pixel (3, 3)[3], 0.0f);
    EXPECT_EQ (light.pixel (0, 7)[3], 9.0f);

    light.resize (8, 8);
    EXPECT_EQ (light.pixel (0, 7)[3], 0.0f) << "resizing makes everything dark";
    light.resize (3, 5);
    EXPECT_EQ (light.pixels.size(), 3u * 5u * 4u);
    EXPECT_EQ (light.dirtyTop, 5);
}

TEST (Light, FramesAfterSizingDoNotAllocate)
{
    Light light;
    light.resize (320, 240);
    // Reserved up front so that the assign in each frame fits the existing capacity.
    light.horizon.reserve (320);

    // Created after the sizing, whose allocations are allowed; the 30 frames of 200 lines that
    // follow must make none.
    vesk::test::AllocationCounter counter;
    for (int frame = 0; frame < 30; ++frame)
    {
        light.reset();
        light.horizon.assign (320, 200.0f);
        for (int i = 0; i < 200; ++i)
        {
            const float t = (float) i * 0.05f + (float) frame;
            light.line (160.0f + 150.0f * std::cos (t), 120.0f + 110.0f * std::sin (t),
                        160.0f - 90.0f * std::cos (1.3f * t), 120.0f - 80.0f * std::sin (0.7f * t),
                        0.4f, 0.9f, 0.8f, 0.5f);
        }
    }
    EXPECT_EQ (counter.count(), 0u);
}

// Composites some lit lines as added light over a dark field and writes them into the
// build folder to look at.
TEST (Light, RendersGlowingLinesToAPicture)
{
    const int w = 480, h = 270;
    Light light;
    light.resize (w, h);

    for (int k = 0; k < 5; ++k)
    {
        // Five strokes at offsets -1.4, -0.7, 0, 0.7 and 1.4, with the middle one at full
        // strength, add up to a bright core with softer edges.
        const float o = 0.7f * (float) k - 1.4f;   // doubled strokes, slightly apart
        const float f = k == 2 ? 1.0f : 0.45f;
        for (int i = 0; i < 48; ++i)
        {
            const float a0 = juce::MathConstants<float>::twoPi * (float) i / 48.0f;
            const float a1 = juce::MathConstants<float>::twoPi * (float) (i + 1) / 48.0f;
            light.line (150.0f + 90.0f * std::cos (a0) + o, 135.0f + 60.0f * std::sin (a0) + 0.5f * o,
                        150.0f + 90.0f * std::cos (a1) + o, 135.0f + 60.0f * std::sin (a1) + 0.5f * o,
                        0.37f * f, 0.94f * f, 0.78f * f, f);
        }
        light.line (280.0f + o, 220.0f, 440.0f + o, 40.0f, 1.0f * f, 0.69f * f, 0.16f * f, f);
    }
    for (int i = 0; i < 12; ++i)
        light.line (260.0f, 240.0f - 8.0f * (float) i, 470.0f, 236.0f - 8.0f * (float) i, 0.9f, 0.9f, 0.94f, 0.3f);

    juce::Image picture (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (picture);
        g.fillAll (juce::Colour (0xff07060b));
    }
    const juce::Colour field (0xff07060b);
    // The last row is included. An untouched buffer would have its top above its bottom, so the
    // loop would not run and the picture would keep the plain field.
    for (int y = light.dirtyTop; y <= light.dirtyBottom; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float* p = light.pixel ((std::uint32_t) x, (std::uint32_t) y);
            // Light is capped at 1 and added to the field: base 6 with light 0.5 gives 133.5,
            // rounded to 134, and with light 1 it gives 261, held at 255. The cap comes first
            // because summed light has no upper limit.
            auto mix = [&] (float light01, juce::uint8 base)
            { return (juce::uint8) juce::jlimit (0, 255, (int) std::lround (base + 255.0f * std::min (light01, 1.0f))); };
            picture.setPixelAt (x, y, juce::Colour (mix (p[0], field.getRed()), mix (p[1], field.getGreen()),
                                                    mix (p[2], field.getBlue())));
        }

    EXPECT_GT (picture.getPixelAt (150 + 90, 135).getGreen(), 200) << "the ellipse is lit at its right end";
    EXPECT_EQ (picture.getPixelAt (150, 135), field) << "and dark inside";

    auto file = juce::File::getCurrentWorkingDirectory().getChildFile ("light-lines.png");
    // A juce::FileOutputStream appends to an existing file, so an earlier picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
}
} // namespace
