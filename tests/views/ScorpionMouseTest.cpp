// The scorpion view's controls through the real mouse path: the view sits on the
// desktop of a private X server and the events go in through its window's peer.

#include "ScorpionRig.h"

#include <cmath>
#include <vector>

using namespace vesk::pelquen;
using vesk::test::ScorpionRig;
using View = ui::ScorpionView;
using Point = View::Point;

namespace
{
// Adds the button to whatever keys are already in the modifiers, so a shift press stays a shift
// press.
juce::ModifierKeys withLeft (juce::ModifierKeys m = {}) { return m.withFlags (juce::ModifierKeys::leftButtonModifier); }
const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };
const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };

// Feeds synthetic mouse events to a view in a real window and records what its callbacks report.
// The view reads held and page back from the fixture, so a test sets them to play the editor's
// part.
struct MouseTest : ::testing::Test
{
    ScorpionRig rig { 692, 362 };
    View& view = *rig.view;
    juce::int64 time = juce::Time::currentTimeMillis();
    std::vector<int> tracks, holds;
    std::vector<std::pair<int, juce::Component*>> menus;
    int held = -1;
    int page = 0;

    void SetUp() override
    {
        // What the editor installs.
        view.onTrack = [this] (int t)
        {
            // Recording alone would not do: the tail, claws and body act on the processor's
            // current track, so a choice has to take effect as it does in the editor.
            tracks.push_back (t);
            rig.processor->currentTrack = t;
        };
        // This only records the request. A test that needs the step to be held afterwards sets
        // held itself.
        view.onHold = [this] (int s) { holds.push_back (s); };
        view.getHeldStep = [this] { return held; };
        view.getPage = [this] { return page; };
        view.onMidiMenu = [this] (int index, juce::Component* c) { menus.emplace_back (index, c); };
        // Without a title bar the framework strips decorations through a property a bare X server lacks.
        view.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        view.setVisible (true);
        pump();
        // Events are sent through the peer, so without one the tests would dereference null.
        ASSERT_NE (view.getPeer(), nullptr);
    }

    void TearDown() override
    {
        view.removeFromDesktop();
        // The current modifiers are global to the framework, and a key or button left set would
        // leak into the next test.
        juce::ModifierKeys::currentModifiers = {};
    }

    void pump (int ms = 10) { vesk::test::pumpMessages (ms); }

    void send (Point p, juce::ModifierKeys mods)
    {
        // Keys held come from the framework's current modifiers, as the window keeps them.
        juce::ModifierKeys::currentModifiers = mods;
        // Events carry a made-up clock, 30 ms apart, so click timing does not depend on how fast
        // the machine runs.
        time += 30;
        view.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                          juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    // Press, move through the offsets, release at the last one.
    void gesture (Point at, std::initializer_list<Point> offsets, juce::ModifierKeys mods = {})
    {
        // The pointer first arrives with no button down, then presses, as a real mouse would.
        send (at, mods.withoutMouseButtons());
        // A right-button gesture keeps its own button, and anything else gets the left one added.
        const auto button = mods.isPopupMenu() ? mods : withLeft (mods);
        send (at, button);
        Point last = at;
        // last follows the offsets, which are all measured from the press and not from one
        // another. With no offsets, as in click(), the release happens where the press was.
        for (const auto o : offsets)
            send (last = at + o, button);
        send (last, mods.withoutMouseButtons());
        time += 1000; // no double-click with the next gesture
        pump();
    }

    void click (Point at, juce::ModifierKeys mods = {}) { gesture (at, {}, mods); }

    void doubleClick (Point at)
    {
        // The two presses are 60 ms apart at one point, close enough for the framework to join
        // them into a double-click.
        send (at, {});
        send (at, withLeft());
        send (at, {});
        send (at, withLeft());
        send (at, {});
        time += 1000;
        pump();
    }

    void wheel (Point at, float deltaY, juce::ModifierKeys mods = {})
    {
        // The wheel call takes no modifiers, so this move sets them as well as placing the
        // pointer.
        send (at, mods);
        juce::MouseWheelDetails w;
        w.deltaX = 0.0f;
        w.deltaY = deltaY;
        w.isReversed = false;
        w.isSmooth = false;
        w.isInertial = false;
        time += 30;
        view.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, time, w);
        pump();
    }

    juce::String zoneAt (Point p) const
    {
        // Zones can overlap and the first hit wins, so their order decides which part a point
        // belongs to.
        for (const auto& z : view.touch.zones)
            if (z.hit (p))
                return z.id;
        return {};
    }

    // A point on the named part that no earlier zone takes.
    Point pointOn (const juce::String& zone) const
    {
        const auto s = view.shape();
        std::vector<Point> candidates;
        if (zone == "tail")
            for (int j = 1; j < 7; ++j)
                candidates.push_back ((s.tail[(size_t) j - 1] + s.tail[(size_t) j]) / 2.0f);
        else if (zone == "claws")
            for (int j = 1; j < 7; ++j)
                candidates.push_back ((s.clawLeft[(size_t) j - 1] + s.clawLeft[(size_t) j]) / 2.0f);
        else if (zone == "body")
            candidates = { s.body.getCentre(), s.body.getCentre() + Point (0.15f * s.scale, 0.0f) };
        // The middle of a segment may be covered by an earlier zone, so each candidate is checked
        // and the first clear one is used. If none is clear the test is marked as failed but runs
        // on with the point (0, 0).
        for (const auto p : candidates)
            if (zoneAt (p) == zone)
                return p;
        ADD_FAILURE() << "no clear point on " << zone;
        return {};
    }

    // A point on the upper leg of the track's pair, past its root.
    Point legOf (int track) const
    {
        const auto s = view.shape();
        // Each track has two neighbouring legs, starting at index 2 * track. The point is halfway
        // between joints 2 and 3 of the first of them.
        return (s.legs[(size_t) (2 * track)][2] + s.legs[(size_t) (2 * track)][3]) / 2.0f;
    }
};
} // namespace

TEST_F (MouseTest, ASidewaysDragOnTheTailIsOneNamedUndoStep)
{
    const int cutoff = paramIndex (0, kCutoff), res = paramIndex (0, kResonance);
    const float startKnob = rig.knob (cutoff), startRes = rig.plain (res);
    const auto before = rig.history().size();

    gesture (pointOn ("tail"), { { 3.0f, 0.0f }, { 20.0f, 1.0f }, { 60.0f, 2.0f } });

    const auto history = rig.history();
    ASSERT_EQ (history.size(), before + 1);
    EXPECT_EQ (history[0], "I  CUTOFF  (THE TAIL)");
    // The drag moves the knob by its full distance from the press, 60 / 484.4 = 0.124, including
    // the first 3 px in which no axis had been chosen yet.
    EXPECT_NEAR (rig.knob (cutoff), startKnob + 60.0f / (0.7f * 692.0f), 2.0e-3f);
    EXPECT_EQ (rig.plain (res), startRes);
    // Releasing must also clear the readout and the list of touched parameters, or the part would
    // look as if it were still held.
    EXPECT_TRUE (view.touch.readout.isEmpty());
    EXPECT_TRUE (view.touch.touched.empty());
    EXPECT_TRUE (menus.empty());
}

TEST_F (MouseTest, APressThatMovesTooLittleLeavesNoUndoStep)
{
    struct Case { const char* zone; Point move; };
    // 3 px on a two-axis part, 1 px on the legs.
    const Case cases[] { { "tail", { 3.0f, 0.0f } }, { "claws", { 0.0f, -4.0f } }, { "body", { 3.0f, 3.0f } } };
    // The longest of these moves is the body's diagonal, about 4.2 px, still too short to choose
    // an axis. All parameters are compared, so a change on another part or track would be caught
    // too.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.zone);
        const auto values = rig.history().size();
        std::array<float, kNumParams> plain {};
        for (int i = 0; i < kNumParams; ++i)
            plain[(size_t) i] = rig.plain (i);
        gesture (pointOn (c.zone), { c.move });
        EXPECT_EQ (rig.history().size(), values);
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_EQ (rig.plain (i), plain[(size_t) i]) << i;
    }

    // The legs: a 1 px press changes no value but still picks the track.
    const auto before = rig.history().size();
    gesture (legOf (2), { { 0.0f, -1.0f } });
    EXPECT_EQ (rig.history().size(), before);
    // The track is chosen by the press itself, so it is reported even though the level did not
    // move.
    EXPECT_EQ (tracks, std::vector<int> { 2 });
}

TEST_F (MouseTest, EachPartMovesItsTwoParametersOnTheChosenTrack)
{
    rig.processor->currentTrack = 2;
    struct Case { const char* zone; Point move; int entry; const char* name; float knobDelta; };
    // A full knob range is 70 % of the width, 484.4 px, and 80 % of the drawing height without the
    // strip, 233.6 px. Moving up raises a value, so the 20 px downward drag lowers WEIGHT by 20 /
    // 233.6 = 0.086.
    const float w = 0.7f * 692.0f, h = 0.8f * (362.0f - 70.0f);
    const Case cases[] {
        { "tail", { 40.0f, 0.0f }, kCutoff, "III  CUTOFF  (THE TAIL)", 40.0f / w },
        { "tail", { 7.0f, -5.0f }, kResonance, "III  RESONANCE  (THE TAIL)", 5.0f / h }, // exactly 1.4: UP
        { "claws", { 0.0f, -30.0f }, kDrive, "III  DRIVE  (THE CLAWS)", 30.0f / h },
        { "claws", { -50.0f, 4.0f }, kEnvAmount, "III  ENV AMOUNT  (THE CLAWS)", -50.0f / w },
        { "body", { 0.0f, 20.0f }, kWeight, "III  WEIGHT  (THE BODY)", -20.0f / h },
        { "body", { 30.0f, 0.0f }, kSub, "III  SUB  (THE BODY)", 30.0f / w },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int index = paramIndex (2, c.entry);
        // Starting in the middle leaves room in both directions, so no case runs into the end of
        // the range.
        rig.setKnob (index, 0.5f);
        const float start = rig.knob (index);
        // The half-way point must not add to the result: the value follows the total offset from
        // the press, not the sum of the moves.
        gesture (pointOn (c.zone), { c.move * 0.5f, c.move });
        EXPECT_EQ (rig.history()[0], c.name);
        EXPECT_NEAR (rig.knob (index), start + c.knobDelta, 2.0e-3f);
    }
    // Dragging these parts changes the current track's sound but does not choose a track.
    EXPECT_TRUE (tracks.empty());
}

TEST_F (MouseTest, ShiftDecidesAfterTwentyPixelsAndMovesAtAQuarter)
{
    const int cutoff = paramIndex (0, kCutoff);
    rig.setKnob (cutoff, 0.5f);
    const float start = rig.knob (cutoff);
    const auto before = rig.history().size();
    const auto at = pointOn ("tail");

    gesture (at, { { 16.0f, 0.0f } }, shift); // 4 px scaled: undecided
    EXPECT_EQ (rig.history().size(), before);
    EXPECT_EQ (rig.knob (cutoff), start);

    // 40 px at a quarter is 10 px, enough to decide, and the knob moves by 10 / 484.4 = 0.021.
    gesture (at, { { 16.0f, 0.0f }, { 40.0f, 0.0f } }, shift);
    EXPECT_EQ (rig.history().size(), before + 1);
    EXPECT_NEAR (rig.knob (cutoff), start + 10.0f / (0.7f * 692.0f), 2.0e-3f);
}

TEST_F (MouseTest, ARightClickOpensTheMidiMenuOfThePartsUpParameter)
{
    const auto before = rig.history().size();
    click (pointOn ("tail"), right);
    ASSERT_EQ (menus.size(), 1u);
    // The tail's sideways parameter is CUTOFF and its upward one is RESONANCE; the menu belongs to
    // the second.
    EXPECT_EQ (menus[0].first, paramIndex (0, kResonance));
    EXPECT_EQ (menus[0].second, &view);

    click (legOf (2), right); // the leg pair's LEVEL, without choosing its track
    // Ctrl with a press opens the menu like the right button does.
    click (pointOn ("body"), juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    ASSERT_EQ (menus.size(), 3u);
    EXPECT_EQ (menus[1].first, paramIndex (2, kLevel));
    EXPECT_EQ (menus[2].first, paramIndex (0, kWeight));
    EXPECT_TRUE (tracks.empty());
    EXPECT_EQ (rig.history().size(), before);
    // The menu press must not leave the view waiting for a drag.
    EXPECT_FALSE (view.pressed);
}

TEST_F (MouseTest, LegsPickTheirTrackAndRaiseItsLevel)
{
    const int level = paramIndex (1, kLevel);
    rig.setPlain (level, 0.5f);
    // The level follows the last offset, 24 / 233.6 = 0.103 above the start. The track is reported
    // once, although the drag has several moves.
    gesture (legOf (1), { { 1.0f, -2.0f }, { 0.0f, -24.0f } });
    EXPECT_EQ (tracks, std::vector<int> { 1 });
    EXPECT_EQ (rig.history()[0], "II  LEVEL  (THE LEGS)");
    EXPECT_NEAR (rig.plain (level), 0.5f + 24.0f / (0.8f * 292.0f), 2.0e-3f);
}

TEST_F (MouseTest, TheWheelIsOneWholeGestureEachTurn)
{
    // At a height of 370 the drawing area is 300 px high, so a full range is 0.8 * 300 = 240 px.
    rig.view->setSize (692, 370);
    pump();
    const int weight = paramIndex (0, kWeight);
    rig.setKnob (weight, 0.5f);
    const auto before = rig.history().size();
    const auto at = pointOn ("body");

    wheel (at, 0.1f);
    // A wheel turn of 0.1 counts as 6 px, and 6 / 240 = 0.025. The second turn reaches 0.55, and
    // the shifted one takes off a quarter of that step, 0.00625, which leaves 0.54375.
    EXPECT_NEAR (rig.knob (weight), 0.525f, 1.0e-3f);
    wheel (at, 0.1f);
    wheel (at, -0.1f, shift); // a quarter as far
    EXPECT_NEAR (rig.knob (weight), 0.54375f, 1.0e-3f);

    const auto history = rig.history();
    // Each turn opens and closes its own gesture, so three quick turns on one knob are three undo
    // steps and are not merged.
    ASSERT_EQ (history.size(), before + 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (history[i], "I  WEIGHT  (THE BODY)");
    EXPECT_TRUE (view.touch.touched.empty());
    EXPECT_TRUE (view.touch.readout.isEmpty());

    // The legs take the pair under the pointer without choosing its track.
    const int level = paramIndex (3, kLevel);
    rig.setPlain (level, 0.5f);
    wheel (legOf (3), 0.5f);
    // A turn of 0.5 counts as 30 px, so the level rises by 30 / 240 = 0.125.
    EXPECT_NEAR (rig.plain (level), 0.5f + 30.0f / (0.8f * 300.0f), 1.0e-3f);
    EXPECT_TRUE (tracks.empty());
}

TEST_F (MouseTest, ADoubleClickOnALegPairMutesAndUnmutes)
{
    const int mute = paramIndex (2, kMute);
    doubleClick (legOf (2));
    EXPECT_EQ (rig.plain (mute), 1.0f);
    EXPECT_EQ (rig.history()[0], "III  MUTE");
    doubleClick (legOf (2));
    EXPECT_EQ (rig.plain (mute), 0.0f);
    const auto history = rig.history();
    EXPECT_EQ (history[0], "III  UNMUTE");
    EXPECT_EQ (history[1], "III  MUTE");
    // The first press of a double-click is still an ordinary press on the legs, so the track is
    // chosen as well as muted.
    EXPECT_EQ (tracks.front(), 2);

    const auto before = history.size();
    doubleClick ({ 600.0f, 20.0f }); // no leg there
    EXPECT_EQ (rig.history().size(), before);
}

TEST_F (MouseTest, StripDotsToggleTrigsAndHoldSteps)
{
    const auto strip = View::stripOf (692.0f, 362.0f);
    auto dot = [&strip] (int row, int column) { return Point (strip.columnX (column), strip.rowY (row)); };
    // The explicit return type keeps this a reference, so each call sees the pattern as it is
    // after the latest click.
    const auto& steps = [this] (int track) -> const Track& { return rig.processor->bank.patterns[0].tracks[(size_t) track]; };

    // A plain click toggles, even past the track's length; the page chooses the steps.
    page = 1;
    // Page 1 starts at step 16, so column 2 is step index 18, which the history counts from one as
    // STEP 19.
    click (dot (0, 2));
    EXPECT_TRUE (steps (0).steps[18].trig);
    EXPECT_EQ (rig.history()[0], "I  STEP 19  TRIG");
    EXPECT_GE (18, steps (0).length);
    click (dot (0, 2));
    EXPECT_FALSE (steps (0).steps[18].trig);

    // Shift-click on row II holds the step and picks the track; again lets go.
    click (dot (1, 3), shift);
    EXPECT_EQ (tracks, std::vector<int> { 1 });
    EXPECT_EQ (holds, std::vector<int> { 19 });
    // The view asks the fixture which step is held, so the first click's request has to be applied
    // here. Only then does the second click find its own step held and report -1.
    held = 19;
    click (dot (1, 3), shift);
    EXPECT_EQ (holds, (std::vector<int> { 19, -1 }));
    // A shift-click must not switch the trig as a plain click would.
    EXPECT_FALSE (steps (1).steps[19].trig);

    // A right-click on another track's dot only picks that track.
    const auto before = rig.history().size();
    click (dot (3, 0), right);
    EXPECT_EQ (tracks.back(), 3);
    EXPECT_FALSE (steps (3).steps[16].trig);
    EXPECT_EQ (rig.history().size(), before);
    EXPECT_TRUE (menus.empty());
}

TEST_F (MouseTest, HoverFollowsThePointerButNotOverTheStripOrOutDuringADrag)
{
    const auto tail = pointOn ("tail");
    send (tail, {});
    pump();
    ASSERT_NE (view.touch.hover, nullptr);
    EXPECT_EQ (view.touch.hover->id, "tail");

    const auto strip = View::stripOf (692.0f, 362.0f);
    send ({ strip.columnX (5), strip.rowY (2) }, {});
    pump();
    // The number packs the row and the step as row * 64 + step, so row 2, step 5 is 133.
    EXPECT_EQ (view.hoverStep, 2 * 64 + 5);
    EXPECT_TRUE (view.hoverHelp.startsWith ("CLICK: TRIG"));
    // Moving onto the strip leaves the last part's hover in place, so this still names the tail.
    EXPECT_EQ (view.touch.hover->id, "tail");

    send (tail, {});
    send (tail, withLeft());
    send (tail + Point (30.0f, 0.0f), withLeft());
    // x = 900 lies outside the 692 px width. While the button is down the part stays active and
    // hovered, and its readout stays visible.
    send ({ 900.0f, 100.0f }, withLeft()); // out of the view, still dragging
    pump();
    ASSERT_NE (view.touch.active, nullptr);
    EXPECT_EQ (view.touch.hover->id, "tail");
    EXPECT_TRUE (view.touch.readout.startsWith ("CUTOFF  "));
    // The release arrives outside the view and must still end the drag; no step is hovered there
    // either.
    send ({ 900.0f, 100.0f }, {});
    pump();
    EXPECT_EQ (view.touch.active, nullptr);
    EXPECT_EQ (view.hoverStep, -1);
}

// A view with no drawing height has no scale for UP: drags and wheels there change
// nothing, instead of dividing by zero.
TEST_F (MouseTest, NoDrawingHeightMeansUpMovesNothing)
{
    // The strip takes all 70 px, so the divisor for upward moves, 0.8 * 0, is zero.
    view.setSize (692, 70);
    pump();
    std::array<float, kNumParams> plain {};
    for (int i = 0; i < kNumParams; ++i)
        plain[(size_t) i] = rig.plain (i);
    const auto before = rig.history().size();
    // The animal has collapsed to one point, where every part meets.
    const auto at = view.shape().tail[0];
    // If the point hit no part, the gestures below would do nothing and the test would pass
    // without checking anything.
    ASSERT_TRUE (zoneAt (at).isNotEmpty());

    // The moves are purely vertical, so the sideways scale, which is still valid here, does not
    // come into play.
    gesture (at, { { 0.0f, -10.0f }, { 0.0f, -40.0f } });
    wheel (at, 1.0f);
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ (rig.plain (i), plain[(size_t) i]) << i;
    EXPECT_EQ (rig.history().size(), before);
}
