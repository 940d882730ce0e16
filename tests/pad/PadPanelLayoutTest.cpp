/*
 * Pins the pad panel's geometry to exact pixels, both on a live panel and through the plain
 * function pad::layoutPanel. A table holds the expected bounds per child id for the two modes; the
 * first test walks it on an opened panel while switching modes, and later tests call the function
 * directly and compare its rectangles with the same numbers. The last test leaves the 700 x 300
 * size and requires that cramped panels shrink pieces to zero, not below.
 */
#include "PanelRig.h"
#include "pad/panel/PadLayout.h"

#include <gtest/gtest.h>

using namespace vesk;
using R = juce::Rectangle<int>;

namespace
{
// Expected bounds of one child, looked up by id. An empty rectangle, as the corner keys have in
// AXES, stands for a hidden child, whose bounds are not compared.
struct Placed
{
    const char* id;
    R axes;
    R corners;
};

// The editor's 700 x 300 panel, AXES and CORNERS.
const Placed placed[] = {
    { "close", { 624, 13, 64, 22 }, { 624, 13, 64, 22 } },
    { "target0", { 12, 44, 196, 24 }, { 12, 44, 168, 24 } },
    { "target1", { 12, 72, 196, 24 }, { 12, 72, 168, 24 } },
    { "target2", { 12, 100, 196, 24 }, { 12, 100, 168, 24 } },
    { "target3", { 12, 128, 196, 24 }, { 12, 128, 168, 24 } },
    { "corner0", {}, { 183, 44, 25, 24 } },
    { "corner1", {}, { 183, 72, 25, 24 } },
    { "corner2", {}, { 183, 100, 25, 24 } },
    { "corner3", {}, { 183, 128, 25, 24 } },
    { "on", { 13, 164, 47, 22 }, { 13, 164, 47, 22 } },
    { "mode", { 62, 164, 47, 22 }, { 62, 164, 47, 22 } },
    { "hold", { 111, 164, 47, 22 }, { 111, 164, 47, 22 } },
    { "reset", { 160, 164, 47, 22 }, { 160, 164, 47, 22 } },
    { "templates", { 13, 190, 96, 22 }, { 13, 190, 96, 22 } },
    { "random", { 111, 190, 96, 22 }, { 111, 190, 96, 22 } },
    { "drive", { 560, 42, 128, 30 }, { 560, 42, 128, 30 } },
    { "shape", { 560, 78, 128, 24 }, { 560, 78, 128, 24 } },
    { "rate", { 560, 106, 128, 24 }, { 560, 106, 128, 24 } },
    { "size", { 560, 152, 128, 22 }, { 560, 152, 128, 22 } },
};
// Shared by both modes: the controls end at 208 and the pad starts 10 further on; it ends at 550,
// again 10 short of the drive column at 560.
const R padAt700 { 218, 42, 332, 246 };

TEST (PadPanelLayout, EditorSizeInBothModes)
{
    test::PanelRig r;
    auto& panel = r.open();
    for (const bool corners : { false, true })
    {
        SCOPED_TRACE (corners ? "CORNERS" : "AXES");
        // toggleMode flips the current mode, so it is called just when the engine disagrees with
        // the wanted one. The loop ends in CORNERS, which the toggle after it relies on.
        if (r.engine.isCorners() != corners)
            panel.toggleMode();
        for (const auto& p : placed)
        {
            SCOPED_TRACE (p.id);
            auto& c = r.child (p.id);
            const bool isCorner = juce::String (p.id).startsWith ("corner");
            EXPECT_EQ (c.isVisible(), ! isCorner || corners);
            if (c.isVisible())
            {
                EXPECT_EQ (c.getBounds(), corners ? p.corners : p.axes);
            }
        }
        EXPECT_EQ (panel.getPadArea(), padAt700);
    }
    // And back: the target keys take the whole row again.
    panel.toggleMode();
    EXPECT_EQ (r.child ("target2").getBounds(), (R { 12, 100, 196, 24 }));
    EXPECT_FALSE (r.child ("corner2").isVisible());
}

TEST (PadPanelLayout, PlainFunctionMatchesThePanel)
{
    // The second argument selects CORNERS, the third gives the random key a place.
    const auto l = pad::layoutPanel ({ 0, 0, 700, 300 }, true, true);
    EXPECT_EQ (l.pad, padAt700);
    EXPECT_EQ (l.corner[3], (R { 183, 128, 25, 24 }));
    // innerSquare takes 8 pixels off each side: 332 - 16 = 316 wide, 246 - 16 = 230 high.
    EXPECT_EQ (pad::innerSquare (l.pad), (R { 226, 50, 316, 230 }));
    EXPECT_TRUE (pad::layoutPanel ({ 0, 0, 700, 300 }, false, true).corner[0].isEmpty());
}

TEST (PadPanelLayout, WithoutRandomTemplatesTakesTheRow)
{
    test::PanelRig r ([] (pad::Engine::Setup& s) { s.showRandom = false; });
    r.open();
    const auto l = pad::layoutPanel ({ 0, 0, 700, 300 }, false, false);
    // Both keys and their gap merge into one: 96 + 2 + 96 = 194.
    EXPECT_EQ (l.templates, (R { 13, 190, 194, 22 }));
    EXPECT_TRUE (l.random.isEmpty());
    EXPECT_FALSE (r.child ("random").isVisible());
    EXPECT_EQ (r.child ("templates").getBounds(), l.templates);
}

// A small panel squeezes the last pieces to nothing; no size ever goes negative.
TEST (PadPanelLayout, SmallPanelsSqueeze)
{
    const R sizes[] = { { 0, 0, 0, 0 }, { 0, 0, 20, 20 }, { 0, 0, 120, 90 }, { 0, 0, 230, 60 }, { 0, 0, 400, 160 } };
    for (const auto& b : sizes)
    {
        for (const bool corners : { false, true })
        {
            SCOPED_TRACE (b.toString() + (corners ? " corners" : " axes"));
            const auto l = pad::layoutPanel (b, corners, true);
            const R all[] = { l.close, l.target[0], l.target[3], l.corner[0], l.on, l.mode, l.hold, l.reset,
                              l.templates, l.random, l.drive, l.shape, l.rate, l.size, l.pad, pad::innerSquare (l.pad) };
            for (const auto& part : all)
            {
                EXPECT_GE (part.getWidth(), 0);
                EXPECT_GE (part.getHeight(), 0);
            }
        }
    }
    // 230 wide: the controls column takes all of the 206 left, so pad and drive have no width.
    const auto l = pad::layoutPanel ({ 0, 0, 230, 300 }, false, true);
    // The target key keeps its full width from the large panel, so the pad is what gives way.
    EXPECT_EQ (l.target[0].getWidth(), 196);
    EXPECT_EQ (l.drive.getWidth(), 10);
    EXPECT_EQ (l.pad.getWidth(), 0);
}
} // namespace
