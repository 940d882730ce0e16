/*
 * Checks how pointer positions, modifiers, wheel turns and ticks act on the pad. Made-up mouse
 * events go straight to the panel's handlers, so positions are exact and no window is needed. The
 * pure mapping functions are tested first, then the full course of press, drag and release, which
 * starts a touch, moves the axes and ends it. Ticks are also stepped by hand: the rig's own tick
 * lets the engine take in axis moves, and tickPanel ages the trail and refreshes the keys.
 */
#include "PanelRig.h"
#include "pad/panel/PadGestures.h"
#include "pad/panel/PadLayout.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;
using Mods = juce::ModifierKeys;

namespace
{
// The inner square leaves 8 pixels on each side. Pixel Y grows downwards and pad Y upwards, so pad
// (0, 0) is at pixel (226, 280) and pad (1, 1) at (542, 50).
const juce::Rectangle<int> padAt700 { 218, 42, 332, 246 }; // inner square (226, 50, 316, 230)

// Mouse events aimed straight at the panel's handlers: for routing, not the real path.
struct Pointer
{
    juce::Component& target;

    // The same point is passed as the position and as the mouse-down position, so the event's own
    // drag offset is zero. Drags tested with these events work only because the panel itself
    // remembers where the press was.
    juce::MouseEvent at (juce::Point<float> p, Mods mods) const
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        return { source, p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, p, now, 1, false };
    }
};

TEST (PadPanelPointer, MapsToTheInnerSquare)
{
    struct Case
    {
        float px, py, x, y;
    };
    // For pixel (305, 107.5), X is (305 - 226) / 316 = 0.25 and Y is (280 - 107.5) / 230 = 0.75.
    const Case cases[] = {
        { 226, 280, 0, 0 },         { 542, 50, 1, 1 },       { 384, 165, 0.5f, 0.5f }, { 305, 107.5f, 0.25f, 0.75f },
        { 218, 42, 0, 1 },          { 549, 287, 1, 0 },      // the outer 8-pixel margin clamps
        { 230, 60, 4.0f / 316, 220.0f / 230 }, { 0, 500, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.px) + ", " + juce::String (c.py));
        const auto p = pad::pointerToPad (padAt700, { c.px, c.py });
        ASSERT_TRUE (p.has_value());
        EXPECT_NEAR (p->x, c.x, 1e-6);
        EXPECT_NEAR (p->y, c.y, 1e-6);
        // Only points strictly inside are mapped back. A clamped point has lost its distance from
        // the square, so it cannot return to the pixel it came from.
        if (c.x > 0 && c.x < 1 && c.y > 0 && c.y < 1)
        {
            const auto back = pad::padToPointer (padAt700, p->x, p->y);
            EXPECT_NEAR (back.x, c.px, 1e-3);
            EXPECT_NEAR (back.y, c.py, 1e-3);
        }
    }
}

// Without an inner square there is no mapping at all, rather than NaN or infinity.
TEST (PadPanelPointer, NoMappingWithoutAnInnerSquare)
{
    // A size of 16 is used up by the two 8-pixel margins, 10 by 6 would leave a negative size, and
    // the last area is empty.
    const juce::Rectangle<int> flat[] = { { 218, 42, 332, 16 }, { 218, 42, 16, 200 }, { 218, 42, 10, 6 }, {} };
    for (const auto& area : flat)
    {
        SCOPED_TRACE (area.toString());
        EXPECT_FALSE (pad::pointerToPad (area, { 220.0f, 44.0f }).has_value());
        // This direction returns a plain point with no way to say "none", so all that is required
        // of it is a finite result.
        const auto p = pad::padToPointer (area, 0.5f, 0.5f);
        EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y));
    }
    // One pixel up gives 0.2 + 1 / 1 = 1.2, which is clamped to 1. In the next check the height is
    // 0, where a plain division of 0 by 0 would give NaN.
    EXPECT_FLOAT_EQ (pad::verticalDragValue (0.2f, 40, 39, 1), 1.0f); // a pad under 2 high divides by 1
    EXPECT_FLOAT_EQ (pad::verticalDragValue (0.2f, 40, 40, 0), 0.2f);
}

// The shared engine and panel persist through all rows of a test, so rows have to put back what
// they change. release passes no modifiers, which means that ending a drag does not depend on the
// keys still being held.
struct PadPanelGestures : ::testing::Test
{
    test::PanelRig r;
    pad::Engine& e = r.engine;
    pad::Panel& panel = r.open();
    Pointer pointer { panel };

    void press (float x, float y, Mods mods = {}) { panel.mouseDown (pointer.at ({ x, y }, mods)); }
    void drag (float x, float y, Mods mods = {}) { panel.mouseDrag (pointer.at ({ x, y }, mods)); }
    void release (float x, float y) { panel.mouseUp (pointer.at ({ x, y }, {})); }
    float axis (int i) { return r.rig.axisValue (i); }
};

TEST_F (PadPanelGestures, EdgePixelsOfThePad)
{
    // The pixel numbers in these tests hold only for this layout, so a changed layout fails here
    // first, with a clear message.
    ASSERT_EQ (panel.getPadArea(), padAt700);
    struct Case
    {
        int x, y;
        bool inside;
    };
    // The right and bottom edges are exclusive: 218 + 332 = 550 and 42 + 246 = 288 are already
    // outside, while 549 and 287 are the last pixels inside.
    const Case cases[] = { { 218, 42, true },  { 549, 287, true },  { 217, 100, false }, { 100, 41, false },
                           { 550, 100, false }, { 300, 288, false }, { 550, 288, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        press ((float) c.x, (float) c.y);
        EXPECT_EQ (e.held, c.inside);
        // Also runs after presses that missed the pad, so a release without a running touch has to
        // be harmless.
        release ((float) c.x, (float) c.y);
        EXPECT_FALSE (e.held);
    }
}

TEST_F (PadPanelGestures, ModifierPicksTheDrag)
{
    struct Case
    {
        const char* what;
        bool corners;
        Mods mods;
        int dragAxis; // -1 X/Y
    };
    // Option wins when both keys are down. In CORNERS the modifiers are ignored and every drag
    // moves the dot.
    const Case cases[] = {
        { "plain", false, {}, -1 },
        { "option", false, Mods (Mods::altModifier), 2 },
        { "shift", false, Mods (Mods::shiftModifier), 3 },
        { "option and shift", false, Mods (Mods::altModifier | Mods::shiftModifier), 2 },
        { "option in CORNERS", true, Mods (Mods::altModifier), -1 },
        { "shift in CORNERS", true, Mods (Mods::shiftModifier), -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        e.set ("corners", c.corners);
        e.set ("hold", true); // so the release leaves everything where the drag put it
        // The rows share one rig and HOLD keeps their results, so every axis is set again. The dot
        // and Z / W get different values, and 0.25 leaves room to move both up and down.
        for (int i = 0; i < 4; ++i)
            r.rig.moveAxis (i, i < 2 ? 0.5f : 0.25f);
        EXPECT_EQ (pad::dragAxisFor (c.corners, c.mods), c.dragAxis);

        // Press at X 0.25 (an X/Y drag jumps there), then drag up by half the pad.
        press (305.0f, 108.0f, c.mods);
        EXPECT_TRUE (e.held);
        // The axis is chosen at the press, before any movement.
        EXPECT_EQ (panel.getDragAxis(), c.dragAxis);
        if (c.dragAxis < 0)
        {
            EXPECT_NEAR (axis (0), 0.25f, 1e-6);
            // (280 - 108) / 230 is about 0.748; the press alone has already moved the dot there.
            EXPECT_NEAR (axis (1), 172.0f / 230.0f, 1e-6);
        }
        // 123 is half of the pad's height of 246. A Z or W drag therefore ends at 0.25 + 123 / 246
        // = 0.75, while an X/Y drag lands above the pad.
        drag (305.0f, 108.0f - 123.0f, c.mods);
        if (c.dragAxis < 0)
        {
            EXPECT_NEAR (axis (0), 0.25f, 1e-6);
            EXPECT_NEAR (axis (1), 1.0f, 1e-6); // clamped at the top
            EXPECT_NEAR (axis (2), 0.25f, 1e-6);
            EXPECT_NEAR (axis (3), 0.25f, 1e-6);
        }
        else
        {
            EXPECT_NEAR (axis (0), 0.5f, 1e-6);
            EXPECT_NEAR (axis (1), 0.5f, 1e-6);
            EXPECT_NEAR (axis (c.dragAxis), 0.75f, 1e-6); // half a pad height up: + 0.5
            // 5 minus the axis gives the other one of 2 and 3, which must not have moved.
            EXPECT_NEAR (axis (5 - c.dragAxis), 0.25f, 1e-6);
            // 0.25 - 400 / 246 is far below 0, so the value stops at the lower end.
            drag (305.0f, 108.0f + 400.0f, c.mods);
            EXPECT_FLOAT_EQ (axis (c.dragAxis), 0.0f);
        }
        release (305.0f, 107.5f);
        // -1 also stands for an X/Y drag, so this value alone does not show that the drag is over;
        // held and the stray drag below do.
        EXPECT_EQ (panel.getDragAxis(), -1);
        EXPECT_FALSE (e.held);

        // A drag after the release moves nothing.
        const float x = axis (0), z = axis (2);
        drag (500.0f, 60.0f, c.mods);
        EXPECT_EQ (axis (0), x);
        EXPECT_EQ (axis (2), z);
    }
}

TEST_F (PadPanelGestures, ReleaseSpringsBackWithoutHold)
{
    press (305.0f, 107.5f);
    // X is (463 - 226) / 316 = 0.75 and Y is (280 - 222.5) / 230 = 0.25, both away from the
    // middle, so the return to 0.5 can be seen.
    drag (463.0f, 222.5f);
    EXPECT_NEAR (axis (0), 0.75f, 1e-6);
    EXPECT_NEAR (axis (1), 0.25f, 1e-6);
    release (463.0f, 222.5f);
    EXPECT_FLOAT_EQ (axis (0), 0.5f);
    EXPECT_FLOAT_EQ (axis (1), 0.5f);
    EXPECT_EQ (r.rig.gestures.openTotal(), 0);
}

TEST_F (PadPanelGestures, PopupClicksAndAnOffPad)
{
    // Both forms count as a popup click on macOS: the right button, and Control with the left
    // button.
    for (const auto mods : { Mods (Mods::rightButtonModifier), Mods (Mods::ctrlModifier | Mods::leftButtonModifier) })
    {
        r.midiCalls.clear();
        press (300.0f, 100.0f, mods);
        ASSERT_EQ (r.midiCalls.size(), 1u);
        EXPECT_EQ (r.midiCalls[0].slots, (std::vector<int> { 0, 1, 2, 3 }));
        EXPECT_EQ (r.midiCalls[0].title, "THE PAD");
        EXPECT_EQ (r.midiCalls[0].anchor, &panel);
        EXPECT_FALSE (e.held); // nothing else happens
        EXPECT_FLOAT_EQ (axis (0), 0.5f);
    }
    r.midiCalls.clear();
    // The popup menu belongs to the pad area only; elsewhere on the panel the same click asks for
    // nothing.
    press (100.0f, 250.0f, Mods (Mods::rightButtonModifier)); // outside the pad
    EXPECT_TRUE (r.midiCalls.empty());

    panel.toggleOn();
    press (300.0f, 100.0f);
    EXPECT_EQ (r.said.joinIntoString ("\n"), "PAD IS OFF  |  PRESS ON");
    EXPECT_FALSE (e.held);
    // A refused press must not begin a touch, or it would open parameter gestures for a drag that
    // moves nothing.
    EXPECT_FALSE (e.touching);
    EXPECT_FLOAT_EQ (axis (0), 0.5f);
}

TEST_F (PadPanelGestures, WheelRules)
{
    struct Case
    {
        const char* what;
        bool corners;
        Mods mods;
        float dx, dy;
        juce::Point<float> at;
        float z, w; // after, from Z 0.5 and W 0.5
    };
    // The larger delta counts, and half of it is added: -0.3 takes Z from 0.5 to 0.35. If both are
    // equally large the sideways one wins, so -0.2 gives 0.4 although the vertical delta is
    // positive. A delta of 2 would give 1.5 and stops at 1.
    const Case cases[] = {
        { "up", false, {}, 0.0f, 0.2f, { 300, 100 }, 0.6f, 0.5f },
        { "down", false, {}, 0.05f, -0.3f, { 300, 100 }, 0.35f, 0.5f },
        { "shift moves W", false, Mods (Mods::shiftModifier), 0.0f, 0.2f, { 300, 100 }, 0.5f, 0.6f },
        { "mostly sideways", false, {}, -0.4f, 0.1f, { 300, 100 }, 0.3f, 0.5f },
        { "a tie is sideways", false, {}, -0.2f, 0.2f, { 300, 100 }, 0.4f, 0.5f },
        { "2 clamps", false, {}, 2.0f, 0.0f, { 300, 100 }, 1.0f, 0.5f },
        { "CORNERS", true, {}, 0.0f, 0.2f, { 300, 100 }, 0.5f, 0.5f },
        { "outside", false, {}, 0.0f, 0.2f, { 550, 100 }, 0.5f, 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        e.set ("corners", c.corners);
        // Every row starts again at 0.5, since the row before may have moved Z or W.
        r.rig.moveAxis (2, 0.5f);
        r.rig.moveAxis (3, 0.5f);
        // The braces clear the fields not set below, which would otherwise hold random values.
        juce::MouseWheelDetails wheel {};
        wheel.deltaX = c.dx;
        wheel.deltaY = c.dy;
        panel.mouseWheelMove (pointer.at (c.at, c.mods), wheel);
        EXPECT_NEAR (axis (2), c.z, 1e-6);
        EXPECT_NEAR (axis (3), c.w, 1e-6);
        EXPECT_FALSE (e.held); // the engine's timer makes the touch
    }
}

// A pad squeezed below its margins: presses and drags reach no axis, and nothing turns NaN.
TEST (PadPanelSqueezed, PointerMathsDoesNothing)
{
    // One panel is too low and the other too narrow. The assertions below make sure that the pad
    // itself still has an area while its inner square has none, so the press does hit the pad.
    for (const auto& size : { juce::Point<int> (700, 60), juce::Point<int> (378, 300) })
    {
        SCOPED_TRACE (size.toString());
        test::PanelRig r;
        auto& panel = r.open ({}, size.x, size.y);
        const auto pad = panel.getPadArea();
        ASSERT_FALSE (pad.isEmpty());
        ASSERT_TRUE (pad::innerSquare (pad).isEmpty());

        Pointer pointer { panel };
        const auto inside = pad.getCentre().toFloat();
        panel.mouseDown (pointer.at (inside, {}));
        panel.mouseDrag (pointer.at (inside + juce::Point<float> (3, -2), {}));
        // X and Y must still hold their resting value exactly, not merely stay finite.
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_TRUE (std::isfinite (r.rig.axisValue (i)));
            EXPECT_FLOAT_EQ (r.rig.axisValue (i), 0.5f);
        }
        panel.mouseUp (pointer.at (inside, {}));

        // Painting into an image exercises the drawing code without putting the panel on the
        // desktop.
        juce::Image image (juce::Image::ARGB, size.x, size.y, true);
        juce::Graphics g (image);
        panel.paintEntireComponent (g, false); // paints without the mapping too
    }
}

TEST_F (PadPanelGestures, EscapeAsksToClose)
{
    using K = juce::KeyPress;
    struct Case
    {
        K key;
        bool closes;
    };
    const Case cases[] = {
        { K (K::escapeKey), true },
        { K (K::escapeKey, Mods (Mods::shiftModifier), 0), false },
        { K (K::escapeKey, Mods (Mods::ctrlModifier), 0), false },
        { K (K::escapeKey, Mods (Mods::altModifier), 0), false },
        { K (K::returnKey), false },
        { K ('x'), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        r.closes = 0;
        // True means the key was used up. For every other key the panel returns false, so that
        // JUCE can offer it to the parent components.
        EXPECT_EQ (panel.keyPressed (c.key), c.closes);
        EXPECT_EQ (r.closes, c.closes ? 1 : 0);
    }
    panel.onClose = nullptr;
    EXPECT_FALSE (panel.keyPressed (K (K::escapeKey))); // passed on
    // Calling an empty std::function throws, so the key has to check the callback before using it.
    r.key ("close").onClick();                           // and skipped quietly
}

TEST_F (PadPanelGestures, CloseKeyAsksToClose)
{
    r.key ("close").onClick();
    EXPECT_EQ (r.closes, 1);
}

TEST_F (PadPanelGestures, TrailAgesAndWraps)
{
    // A reference to the panel's own ring, so the checks below see each tick's changes without
    // fetching it again.
    const auto& trail = panel.getTrail();
    for (const auto& p : trail)
        EXPECT_EQ (p.age, 1.0f); // invisible at start

    // The first tick always adds the dot, since nothing was seen before.
    r.tickPanel();
    // The new point is added first and then aged in the same tick, so it already stands at 0.04,
    // one twenty-fifth of its life.
    EXPECT_NEAR (trail[0].age, 0.04f, 1e-6);
    EXPECT_FLOAT_EQ (trail[0].x, 0.5f);
    EXPECT_EQ (trail[1].age, 1.0f);

    // A still dot adds nothing; the point fades over 25 ticks.
    for (int t = 1; t < 24; ++t)
        r.tickPanel();
    // One tick added the point and 23 more followed: 24 * 0.04 = 0.96.
    EXPECT_NEAR (trail[0].age, 0.96f, 1e-5);
    EXPECT_LT (trail[0].age, 1.0f);
    // Rounding in the repeated additions may leave the age just under 1 after tick 25. One more
    // tick brings it to exactly 1, where it is clamped.
    r.tickPanel();
    r.tickPanel();
    EXPECT_EQ (trail[0].age, 1.0f);
    EXPECT_EQ (trail[1].age, 1.0f);

    // Moving Y adds a point per tick; after 32 the ring overwrites the oldest.
    for (int k = 1; k <= 33; ++k)
    {
        // Slot 0 holds the first dot, so k = 1 goes to slot 1, k = 31 to slot 31, k = 32 wraps to
        // slot 0 and k = 33 overwrites slot 1.
        r.rig.moveAxis (1, (float) k / 40.0f);
        r.tickPanel();
    }
    EXPECT_FLOAT_EQ (trail[1].y, 33.0f / 40.0f); // head was at 1 after the first point
    EXPECT_NEAR (trail[1].age, 0.04f, 1e-6);
    EXPECT_FLOAT_EQ (trail[2].y, 2.0f / 40.0f);
    // Slot 2 was written at k = 2 and has aged for 32 ticks, longer than the 25 it takes to fade.
    EXPECT_NEAR (trail[2].age, 1.0f, 1e-5);

    // The same rules on a bare ring: head is the slot to be written next. A still dot leaves it at
    // 31, while a moved one is written to slot 31 and then wraps head to 0.
    pad::Trail ring {};
    int head = 31;
    juce::Point<float> last { 0.5f, 0.5f };
    pad::advanceTrail (ring, head, last, 0.5f, 0.5f);
    EXPECT_EQ (head, 31);
    pad::advanceTrail (ring, head, last, 0.5f, 0.6f);
    EXPECT_EQ (head, 0);
    EXPECT_FLOAT_EQ (ring[31].y, 0.6f);
}

// A tick refreshes the keys only when the engine's change counter moved.
TEST_F (PadPanelGestures, TickRefreshesOnlyOnAChange)
{
    r.tickPanel(); // the first tick always refreshes
    auto& on = r.key ("on");
    // A planted text that only a refresh would replace, so it shows whether one has run.
    on.setButtonText ("STALE");
    r.rig.moveAxis (0, 0.8f); // an axis move alone counts nothing until the engine takes it in
    r.tickPanel();
    EXPECT_EQ (on.getButtonText(), "STALE");

    r.rig.tick(); // the engine takes in the move and counts a change
    r.tickPanel();
    EXPECT_EQ (on.getButtonText(), "ON");

    // An undo reaches the keys the same way.
    r.rig.undo.beginNewTransaction ("HOLD");
    // Runs inside the transaction just opened, so one undo takes back exactly this change.
    e.setHold (true);
    r.tickPanel();
    EXPECT_TRUE (on.getToggleState());
    EXPECT_TRUE (r.key ("hold").getToggleState());
    r.rig.undo.undo();
    // The undo has already changed the tree, but the key keeps its old light until the next tick
    // sees the new change count.
    EXPECT_TRUE (r.key ("hold").getToggleState());
    r.tickPanel();
    EXPECT_FALSE (r.key ("hold").getToggleState());
}
} // namespace
