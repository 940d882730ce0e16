/*
 * Drives a Touch directly with points, offsets and modifiers, and checks which zone answers and
 * what reaches the parameters. A press picks the first zone that hits, a drag past a threshold
 * fixes the axis and names the gesture, and the zone's drag then sets parameters through the
 * Touch, which opens a host gesture on first contact. Release, or the end of a wheel step, closes
 * those gestures and clears the state. The Rig records names, gesture calls and values in one log,
 * so the tests can check their order.
 */
#include "views/kit/Touch.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using vesk::anima::Drag;
using vesk::anima::Touch;
using vesk::anima::Zone;
using P = juce::Point<float>;

// A drag comes with its button held, so the left button is part of the shifted set too.
const juce::ModifierKeys shiftMods (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys leftMods (juce::ModifierKeys::leftButtonModifier);

// A touch with two overlapping zones: "box" (two axes, 0..100 square) listed before "all"
// (one axis, everywhere). Drags move the box's parameters: UP sets a, SIDEWAYS sets b.
struct Rig : juce::AudioProcessorParameter::Listener
{
    Touch touch;
    // Both parameters write here without saying which one they are, so a test that needs to know
    // adds listeners of its own.
    juce::StringArray log;
    std::vector<Drag> drags;
    std::vector<P> presses;
    std::unique_ptr<juce::AudioParameterFloat> a, b;

    Rig()
    {
        a = makeParam ("a");
        b = makeParam ("b");

        Zone box;
        box.id = "box";
        box.help = "BOX";
        box.twoAxes = true;
        box.cursor = juce::MouseCursor::UpDownLeftRightResizeCursor;
        // Half open: 0 is inside and 100 is not.
        box.hit = [] (P p) { return p.x >= 0 && p.x < 100 && p.y >= 0 && p.y < 100; };
        box.press = [this] (P p) { presses.push_back (p); };
        box.drag = [this] (const Drag& d, Touch& t)
        {
            drags.push_back (d);
            // Sets the same 5.0 whatever the offset. On the range of 0 to 10 each call logs "value
            // 0.50", which shows how often the parameter was set.
            t.set (d.axis == Zone::sideways ? b.get() : a.get(), 5.0f);
            t.readout = "MOVED";
        };
        box.name = [] (int axis) { return juce::String ("BOX ") + juce::String (axis); };
        box.param = [this] (int axis) { return axis == Zone::sideways ? b.get() : a.get(); };

        Zone all;
        all.id = "all";
        // This zone has no press, name, parameter or cursor, so it also stands for a zone that
        // leaves those out.
        all.hit = [] (P) { return true; };
        all.drag = [this] (const Drag& d, Touch&) { drags.push_back (d); };

        // The zones are copied in, so tests must change touch.zones and not the locals. Order is
        // priority: with "all" first, the box would never be found.
        touch.zones = { box, all };
        touch.onName = [this] (const juce::String& n) { log.add ("name " + n); };
    }

    ~Rig() override
    {
        // The Rig is its parameters' listener, so it detaches before its members are destroyed.
        a->removeListener (this);
        b->removeListener (this);
    }

    std::unique_ptr<juce::AudioParameterFloat> makeParam (const juce::String& id)
    {
        auto p = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id,
                                                             juce::NormalisableRange<float> (0.0f, 10.0f), 0.0f);
        p->addListener (this);
        return p;
    }

    // JUCE reports the normalised value, so 10 on this range is logged as 1.00.
    void parameterValueChanged (int, float v) override { log.add ("value " + juce::String (v, 2)); }
    void parameterGestureChanged (int, bool starting) override { log.add (starting ? "begin" : "end"); }

    const Zone& box() const { return touch.zones[0]; }
    const Zone& all() const { return touch.zones[1]; }
};

TEST (Touch, TheFirstZoneThatHitsWins)
{
    Rig rig;
    EXPECT_EQ (rig.touch.zoneAt ({ 50, 50 }), &rig.box());
    EXPECT_EQ (rig.touch.zoneAt ({ 150, 50 }), &rig.all());

    // Removing the last zone leaves the box where it is in the vector, so pointers to it stay
    // valid.
    rig.touch.zones.erase (rig.touch.zones.begin() + 1);
    EXPECT_EQ (rig.touch.zoneAt ({ 150, 50 }), nullptr);
}

TEST (Touch, HoverFollowsThePointerAndStaysWhileAZoneIsActive)
{
    Rig rig;
    auto& t = rig.touch;
    EXPECT_EQ (t.cursor(), juce::MouseCursor::NormalCursor);

    // The result says whether the zone under the pointer changed, and so whether a repaint is
    // needed.
    EXPECT_TRUE (t.hoverAt ({ 10, 10 }));
    EXPECT_EQ (t.hover, &rig.box());
    EXPECT_EQ (t.cursor(), juce::MouseCursor::UpDownLeftRightResizeCursor);
    EXPECT_FALSE (t.hoverAt ({ 20, 20 })) << "same zone: no repaint";
    EXPECT_TRUE (t.hoverAt ({ 200, 20 }));
    EXPECT_EQ (t.hover, &rig.all());

    EXPECT_TRUE (t.leave());
    EXPECT_EQ (t.hover, nullptr);
    EXPECT_FALSE (t.leave());

    ASSERT_TRUE (t.pressAt ({ 10, 10 }));
    EXPECT_FALSE (t.leave()) << "leaving while dragging keeps the zone";
    EXPECT_EQ (t.hover, &rig.box());
    EXPECT_EQ (t.active, &rig.box());
}

TEST (Touch, PressStartsAGestureOnlyOnAZone)
{
    Rig rig;
    auto& t = rig.touch;
    // Leftovers of an earlier gesture, planted to show that a press clears them.
    t.current.axis = Zone::up;
    t.started = true;

    EXPECT_TRUE (t.pressAt ({ 30, 40 }));
    EXPECT_EQ (t.active, &rig.box());
    EXPECT_EQ (t.hover, &rig.box());
    EXPECT_FALSE (t.started);
    EXPECT_EQ (t.current.axis, Zone::undecided);
    EXPECT_EQ (t.current.start, P (30, 40));
    ASSERT_EQ (rig.presses.size(), 1u);
    EXPECT_EQ (rig.presses[0], P (30, 40));

    t.zones.pop_back();
    // There was no release since the press on the box, so the miss itself has to clear both the
    // active zone and the hover.
    EXPECT_FALSE (t.pressAt ({ 300, 40 }));
    EXPECT_EQ (t.active, nullptr);
    EXPECT_EQ (t.hover, nullptr);
    EXPECT_FALSE (t.dragBy ({ 50, 0 }, leftMods)) << "a drag after a press on nothing does nothing";
    EXPECT_TRUE (rig.drags.empty());
}

// The drag's axis is decided from the scaled offset: 5 px for a two-axis zone (SIDEWAYS when
// clearly wider than tall), 2 px for a one-axis zone (always UP).
TEST (Touch, DragDecidesItsAxisPastTheThreshold)
{
    struct Case
    {
        const char* what;
        bool twoAxes;
        P offset;
        bool shift;
        // The numbers are those of the Zone constants, where up is 1 and sideways is 2, as the
        // logged names show.
        int axis;   // 0: not decided yet, nothing happens
    };
    // The length is tested first, then the shape. The offset 4.5 by 3 is 5.4 long, and 4.5 exceeds
    // 1.4 x 3 = 4.2, so it goes sideways. At 4 by 3 the length just reaches 5, but 4 is below 4.2,
    // so it goes up.
    const Case cases[] = {
        { "4 px, two axes: not yet", true, { 4, 0 }, false, 0 },
        { "4.5 > 1.4 x 3: sideways", true, { 4.5f, 3 }, false, Zone::sideways },
        { "leftward and upward alike", true, { -4.5f, -3 }, false, Zone::sideways },
        { "4 by 3 is length 5: up", true, { 4, 3 }, false, Zone::up },
        { "exactly 1.4 times as wide: up", true, { 7, 5 }, false, Zone::up },
        { "straight down: up", true, { 0, 6 }, false, Zone::up },
        { "one axis, 1.9 px: not yet", false, { 1.9f, 0 }, false, 0 },
        { "one axis, 2 px sideways: up", false, { 2, 0 }, false, Zone::up },
        { "shift: 16 px of hand is 4", true, { 16, 0 }, true, 0 },
        { "shift: 20 px of hand is 5", true, { 20, 0 }, true, Zone::sideways },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig;
        auto& t = rig.touch;
        t.zones[0].twoAxes = c.twoAxes;
        ASSERT_TRUE (t.pressAt ({ 50, 50 }));

        const bool moved = t.dragBy (c.offset, c.shift ? shiftMods : leftMods);
        EXPECT_EQ (moved, c.axis != 0);
        EXPECT_EQ (t.current.axis, c.axis);
        EXPECT_EQ (t.started, c.axis != 0);
        if (c.axis == 0)
        {
            EXPECT_TRUE (rig.drags.empty());
            EXPECT_TRUE (rig.log.isEmpty()) << "no undo step, no gesture";
            continue;
        }
        ASSERT_EQ (rig.drags.size(), 1u);
        const auto k = c.shift ? 0.25f : 1.0f;
        EXPECT_EQ (rig.drags[0].delta, c.offset * k);
        // The zone sees the scaled position and not the real pointer: 20 px with shift gives a
        // delta of 5 and a position of 55, 50.
        EXPECT_EQ (rig.drags[0].now, P (50, 50) + c.offset * k);
        EXPECT_EQ (rig.drags[0].start, P (50, 50));
        EXPECT_FALSE (rig.drags[0].wheel);
        // The name comes before the first begin, so the undo step is labelled before a parameter
        // moves.
        EXPECT_EQ (rig.log[0], "name BOX " + juce::String (c.axis));
    }
}

TEST (Touch, AGestureNamesItselfOnceAndKeepsItsAxis)
{
    Rig rig;
    auto& t = rig.touch;
    ASSERT_TRUE (t.pressAt ({ 50, 50 }));
    EXPECT_FALSE (t.dragBy ({ 1, 1 }, leftMods));
    EXPECT_TRUE (t.dragBy ({ 8, 0 }, leftMods));
    // Judged afresh, 8 by 40 would be up. The axis fixed by the first deciding drag holds until
    // the release.
    EXPECT_TRUE (t.dragBy ({ 8, 40 }, leftMods)) << "now mostly vertical";
    EXPECT_TRUE (t.dragBy ({ 9, 41 }, leftMods));

    ASSERT_EQ (rig.drags.size(), 3u);
    for (const auto& d : rig.drags)
        EXPECT_EQ (d.axis, Zone::sideways);
    EXPECT_EQ (rig.log.joinIntoString (", "), "name BOX 2, begin, value 0.50, value 0.50, value 0.50")
        << "one name, one begin, however often it is set";
    EXPECT_EQ (t.readout, "MOVED");

    t.releaseAt ({ 500, 500 });
    EXPECT_EQ (rig.log[rig.log.size() - 1], "end");
    // One name, one begin, three values and one end. The release sets nothing itself.
    EXPECT_EQ (rig.log.size(), 6);
    EXPECT_TRUE (t.touched.empty());
    EXPECT_TRUE (t.readout.isEmpty());
    EXPECT_FALSE (t.started);
    EXPECT_EQ (t.active, nullptr);
    EXPECT_EQ (t.hover, &rig.all()) << "hover is the zone under the release point";
}

TEST (Touch, DragsWithThePopupModifiersAreIgnored)
{
    Rig rig;
    auto& t = rig.touch;
    ASSERT_TRUE (t.pressAt ({ 50, 50 }));
    // 30 px is far past the threshold, so only the modifiers can stop this drag.
    EXPECT_FALSE (t.dragBy ({ 30, 0 }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_FALSE (t.dragBy ({ 30, 0 }, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier
                                                           | juce::ModifierKeys::leftButtonModifier)));
    EXPECT_TRUE (rig.drags.empty());
    EXPECT_EQ (t.current.axis, Zone::undecided);
}

TEST (Touch, EveryTouchedParameterGetsOneBeginAndOneEndInTouchOrder)
{
    Rig rig;
    auto& t = rig.touch;
    std::vector<juce::String> ends;
    // The Rig's log can't tell the parameters apart, so these listeners note whose gesture ended.
    struct Ender : juce::AudioProcessorParameter::Listener
    {
        std::vector<juce::String>& out;
        juce::String id;
        Ender (std::vector<juce::String>& o, juce::String i) : out (o), id (std::move (i)) {}
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override
        {
            if (! starting)
                out.push_back (id);
        }
    } endA (ends, "a"), endB (ends, "b");
    rig.a->addListener (&endA);
    rig.b->addListener (&endB);

    t.set (rig.b.get(), 2.0f);
    t.set (rig.a.get(), 10.0f);
    // b already has an open gesture, so this adds a value but no second begin.
    t.set (rig.b.get(), 4.0f);
    // A null parameter is skipped: it leaves no entry in the log or in the touched list.
    t.set (nullptr, 3.0f);
    EXPECT_EQ (rig.b->get(), 4.0f) << "values are in the parameter's own units";
    EXPECT_EQ (rig.a->get(), 10.0f);
    EXPECT_EQ (t.touched.size(), 2u);
    EXPECT_EQ (rig.log.joinIntoString (", "), "begin, value 0.20, begin, value 1.00, value 0.40");

    t.endGesture();
    EXPECT_EQ (ends, (std::vector<juce::String> { "b", "a" }));
    EXPECT_TRUE (t.touched.empty());

    // Detached while they still exist: these locals are destroyed before the Rig and its
    // parameters.
    rig.a->removeListener (&endA);
    rig.b->removeListener (&endB);
}

TEST (Touch, AWheelStepIsAWholeUpwardGesture)
{
    struct Case
    {
        float deltaY;
        bool shift;
        float expectedDy;
    };
    // A full step counts as 60 px of drag, and shift cuts it to a quarter, 15. Turning up gives a
    // negative offset because screen y grows downward, so -0.5 becomes 30.
    for (const auto& c : { Case { 1.0f, false, -60.0f }, Case { 1.0f, true, -15.0f }, Case { -0.5f, false, 30.0f } })
    {
        SCOPED_TRACE (juce::String (c.deltaY) + (c.shift ? " shift" : ""));
        Rig rig;
        auto& t = rig.touch;
        ASSERT_TRUE (t.wheelAt ({ 20, 30 }, c.deltaY, c.shift));

        ASSERT_EQ (rig.drags.size(), 1u);
        const auto& d = rig.drags[0];
        EXPECT_EQ (d.start, P (20, 30));
        EXPECT_EQ (d.now, P (20, 30));
        EXPECT_EQ (d.delta, P (0, c.expectedDy));
        EXPECT_EQ (d.axis, Zone::up);
        EXPECT_TRUE (d.wheel);
        EXPECT_EQ (rig.presses.size(), 1u) << "the zone's press runs first";
        // The end is already logged when the call returns, so a wheel step leaves no gesture open
        // for a later release.
        EXPECT_EQ (rig.log.joinIntoString (", "), "name BOX 1, begin, value 0.50, end");
        EXPECT_TRUE (t.touched.empty());
        EXPECT_TRUE (t.readout.isEmpty());
        EXPECT_FALSE (t.started);
        EXPECT_EQ (t.hover, &rig.box());
    }
}

TEST (Touch, WheelOnAZoneWithoutDragDoesNothing)
{
    Rig rig;
    auto& t = rig.touch;
    t.zones[0].drag = nullptr;
    EXPECT_FALSE (t.wheelAt ({ 20, 30 }, 1.0f, false)) << "the first zone there has no drag; the next is not asked";
    EXPECT_TRUE (rig.drags.empty());
    // The missing drag is noticed before the press is called, so a refused wheel step has no side
    // effects.
    EXPECT_TRUE (rig.presses.empty());
    EXPECT_TRUE (rig.log.isEmpty());

    t.zones.pop_back();
    EXPECT_FALSE (t.wheelAt ({ 200, 30 }, 1.0f, false));
}

TEST (Touch, ZoneFunctionsThatAreMissingAreSkipped)
{
    Rig rig;
    auto& t = rig.touch;
    t.onName = nullptr;
    t.zones[0].press = nullptr;
    t.zones[0].name = nullptr;
    ASSERT_TRUE (t.pressAt ({ 10, 10 }));
    EXPECT_TRUE (t.dragBy ({ 0, 10 }, leftMods));
    EXPECT_TRUE (t.started);
    EXPECT_EQ (rig.log.joinIntoString (", "), "begin, value 0.50");

    t.zones[0].drag = nullptr;
    // The zone lost its drag in mid gesture, so nothing is set, but the call still counts as
    // handled.
    EXPECT_TRUE (t.dragBy ({ 0, 12 }, leftMods)) << "still repaints";
    t.releaseAt ({ 10, 10 });
    // The end comes from the list of touched parameters and not from the zone, so it arrives
    // although the drag function is gone.
    EXPECT_EQ (rig.log.joinIntoString (", "), "begin, value 0.50, end");
}

TEST (Touch, PopupClickHandsTheUpParameterToTheMenu)
{
    // Sets up JUCE's GUI side, which the Desktop and Component below need. Declared first so that
    // it is torn down last.
    juce::ScopedJuceInitialiser_GUI gui;
    Rig rig;
    auto& t = rig.touch;
    juce::Component view;
    juce::RangedAudioParameter* asked = nullptr;
    int menus = 0;
    t.onMenu = [&] (juce::RangedAudioParameter* p, const juce::MouseEvent&) { asked = p; ++menus; };

    auto event = [&] (P at)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                 juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &view, &view, now, at, now, 1, false);
    };

    t.popupAt (event ({ 10, 10 }));
    EXPECT_EQ (menus, 1);
    // No axis has been decided at a popup click, so the menu gets the parameter for up, which is
    // a, and b is not offered.
    EXPECT_EQ (asked, rig.a.get());
    EXPECT_EQ (t.active, nullptr);
    EXPECT_TRUE (rig.log.isEmpty()) << "nothing moves";
    EXPECT_TRUE (rig.presses.empty());

    t.popupAt (event ({ 200, 10 }));
    EXPECT_EQ (menus, 1) << "the zone there has no parameter";

    // Without a menu callback the click is simply dropped.
    t.onMenu = nullptr;
    t.popupAt (event ({ 10, 10 }));
    EXPECT_EQ (menus, 1);
}

} // namespace
