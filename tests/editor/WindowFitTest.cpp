/*
 * Checks the window geometry as pure arithmetic, with no real window or display. The editor
 * surface is 1200 x 1100, and the functions scale and centre it, choose a starting size, pick a
 * display and keep a window below the title strip. Expected numbers are written out in tables,
 * including the degenerate input of empty areas, zero sizes and an empty display list.
 */
#include "editor/WindowFit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk::fit;
using R = juce::Rectangle<int>;

TEST (WindowFit, SurfaceTransformScalesThenCentresByFlooredOffsets)
{
    struct Case { int w, h; float s, dx, dy; };
    // The scale is the smaller of w / 1200 and h / 1100, capped at 1, and half of the leftover
    // space is floored. For 1600 x 900 the scale is 0.818, the surface 981.8 wide, and (1600 -
    // 981.8) / 2 = 309.1 gives 309. With a zero side the scale stays 1, so the offsets turn
    // negative.
    const Case cases[] {
        { 1200, 1100, 1.0f, 0.0f, 0.0f },
        { 1600, 900, 900.0f / 1100.0f, 309.0f, 0.0f },  // letterboxed left and right
        { 1200, 1500, 1.0f, 0.0f, 200.0f },             // letterboxed above and below
        { 600, 550, 0.5f, 0.0f, 0.0f },
        { 700, 600, 600.0f / 1100.0f, 22.0f, 0.0f },
        { 1001, 1100, 1001.0f / 1200.0f, 0.0f, 91.0f },
        { 2400, 1100, 1.0f, 600.0f, 0.0f },
        { 0, 500, 1.0f, -600.0f, -300.0f },             // no width: unscaled
        { 800, 0, 1.0f, -200.0f, -550.0f },
        { 0, 0, 1.0f, -600.0f, -550.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        const auto t = surfaceTransform (c.w, c.h);
        EXPECT_FLOAT_EQ (t.mat00, c.s);
        EXPECT_FLOAT_EQ (t.mat11, c.s);
        EXPECT_EQ (t.mat01, 0.0f);
        EXPECT_EQ (t.mat10, 0.0f);
        EXPECT_EQ (t.mat02, c.dx);
        EXPECT_EQ (t.mat12, c.dy);
    }
}

TEST (WindowFit, TheScaledSurfaceNeverLeavesTheEditor)
{
    // Float rounding of w / 1200 * 1200 must not push an offset to -1 or the far edge out.
    for (int w = 600; w <= 2200; w += 7)
        for (int h = 550; h <= 2000; h += 13)
        {
            const auto t = surfaceTransform (w, h);
            const auto r = juce::Rectangle<float> (0, 0, 1200, 1100).transformedBy (t);
            ASSERT_GE (r.getX(), 0.0f) << w << " x " << h;
            ASSERT_GE (r.getY(), 0.0f) << w << " x " << h;
            // The far edges get a hundredth of a pixel for float rounding, while the near edges
            // above get none.
            ASSERT_LE (r.getRight(), (float) w + 0.01f) << w << " x " << h;
            ASSERT_LE (r.getBottom(), (float) h + 0.01f) << w << " x " << h;
        }
}

TEST (WindowFit, InitialSizeClampsThenFitsTheFreeArea)
{
    struct Case { float scale; R free; int w, h; };
    // The scale is first limited to 0.5 .. 1.75, then to what the area leaves after 16 in width
    // and 64 in height. For 3.0 in 1920 x 1080, 1016 / 1100 = 0.9236 gives 1108 x 1016. The 0.5
    // floor wins over a small area, so the window may then be larger than the screen.
    const Case cases[] {
        { 3.0f, { 0, 0, 1440, 900 }, 912, 836 },  // min (1.75, 836 / 1100, 1424 / 1200)
        { 0.85f, { 0, 0, 1920, 1080 }, 1020, 935 },
        { 3.0f, { 0, 0, 1920, 1080 }, 1108, 1016 },
        { 0.3f, { 0, 0, 1920, 1080 }, 600, 550 },
        { 0.3f, { 0, 0, 400, 300 }, 600, 550 },   // never below the smallest size
        { 1.0f, { 0, 0, 400, 300 }, 600, 550 },
        { 3.0f, {}, 2100, 1925 },                 // no display: clamped only
        { 1.15f, {}, 1380, 1265 },
        { 1.0f, { 100, 50, 1216, 1164 }, 1200, 1100 }, // exactly room for 1.0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.scale) + " in " + c.free.toString());
        const auto size = initialSize (c.scale, c.free);
        EXPECT_EQ (size.x, c.w);
        EXPECT_EQ (size.y, c.h);
    }
}

TEST (WindowFit, ChoosesTheDisplayByOverlapThenMouseThenNearestCentre)
{
    const std::vector<DisplayArea> two {
        { { 0, 0, 1920, 1080 }, { 0, 25, 1920, 1055 } },
        { { 1920, 0, 1280, 1024 }, { 1920, 0, 1280, 984 } },
    };
    const std::vector<DisplayArea> side {
        { { 0, 0, 100, 100 }, {} },
        { { 200, 0, 100, 100 }, {} },
    };
    const std::vector<DisplayArea> mirrored {
        { { 0, 0, 100, 100 }, {} },
        { { 0, 0, 100, 100 }, {} },
    };
    struct Case { const char* what; const std::vector<DisplayArea>* displays; std::optional<R> component; juce::Point<int> mouse; int expected; };
    // A given component decides alone, and the mouse counts when there is none. At x 1800 and 800
    // wide, 120 columns lie on the first display and 680 on the second. In the equal case each
    // display holds 100 x 100. The right edge is exclusive, so x 1920 already belongs to the
    // second display.
    const Case cases[] {
        { "inside the first", &two, R { 100, 100, 800, 600 }, { 3000, 10 }, 0 },
        { "mostly on the second", &two, R { 1800, 100, 800, 600 }, { 10, 10 }, 1 },
        { "equal overlap: the later", &two, R { 1820, 0, 200, 100 }, { 10, 10 }, 1 },
        { "on no display: the last", &two, R { 5000, 5000, 10, 10 }, { 10, 10 }, 1 },
        { "mouse on the first", &two, std::nullopt, { 1919, 500 }, 0 },
        { "mouse on the second's left edge", &two, std::nullopt, { 1920, 500 }, 1 },
        { "mouse left of everything", &two, std::nullopt, { -500, 500 }, 0 },
        { "mouse far right", &two, std::nullopt, { 5000, 0 }, 1 },
        { "equally near: the later", &side, std::nullopt, { 150, 500 }, 1 },
        { "on two displays: the first", &mirrored, std::nullopt, { 10, 10 }, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (chooseDisplay (*c.displays, c.component, c.mouse), c.expected);
    }
    // With no displays the result is -1, which a caller must check before using it as an index.
    EXPECT_EQ (chooseDisplay ({}, R { 0, 0, 10, 10 }, { 0, 0 }), -1);
}

TEST (WindowFit, WindowFitsBelowTheTitleStrip)
{
    const R free { 0, 0, 1440, 900 };
    struct Case { R window, free, expected; };
    // The top 32 rows are kept free, which leaves 900 - 32 = 868 for the height. A window is
    // shrunk first, then moved inside: 1440 - 800 = 640 and 900 - 600 = 300 in the third case. An
    // area only 32 high has nothing left below the strip, so the window is returned unchanged.
    const Case cases[] {
        { { 100, 100, 1020, 935 }, free, { 100, 32, 1020, 868 } }, // too tall: shrunk, moved up
        { { -50, 0, 800, 600 }, free, { 0, 32, 800, 600 } },
        { { 1000, 500, 800, 600 }, free, { 640, 300, 800, 600 } },
        { { 10, 40, 2000, 1000 }, free, { 0, 32, 1440, 868 } },
        { { 10, 40, 800, 600 }, {}, { 10, 40, 800, 600 } },         // no free area
        { { 10, 40, 800, 600 }, { 0, 0, 1440, 32 }, { 10, 40, 800, 600 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (fitBelowTitle (c.window, c.free), c.expected) << c.window.toString();
}

TEST (WindowFit, FitReportSaysWhetherTheEditorLiesInsideTheWindow)
{
    // Inside means that the far edges fit too: 10 + 1200 = 1210 is within 1220, and 25 + 1100 =
    // 1125 is within 1135.
    EXPECT_EQ (fitReport ({ 0, 0, 1220, 1135 }, { 10, 25, 1200, 1100 }),
               "VESK FIT  window 0 0 1220 1135  editor 10 25 1200 1100  inside yes");
    EXPECT_EQ (fitReport ({ 0, 0, 1200, 1000 }, { 0, 0, 1200, 1100 }),
               "VESK FIT  window 0 0 1200 1000  editor 0 0 1200 1100  inside NO");
}
