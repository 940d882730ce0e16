/*
 * Drives a page, and the spot that can open it, with real mouse and key events, and checks clicks,
 * closing keys, scrolling and hover marks. SetUp puts the spot in a 600 by 360 desktop window;
 * mouse and keys then go through that window's peer, so hit testing and focus take part. Tests
 * show the page with open, or by clicking the spot, and wait for its focus before using it. Points
 * are in window coordinates, which equal the page's own while it sits at the window's origin.
 */
#include "CreditsRig.h"
#include "support/PeerMouse.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::thanks;
using Mods = juce::ModifierKeys;

namespace
{
// A window on the program's private X server holding the page and the name spot, driven
// by real mouse events through its peer.
struct CreditsDesktop : test::CreditsRig
{
    NameSpot spot;
    // Keeps a reference to parent, which exists by now because base class members are constructed
    // first.
    test::PeerMouse mouse { parent };
    int spotClicks = 0;

    void SetUp() override
    {
        CreditsRig::SetUp();
        parent.setBounds (0, 0, 600, 360);
        // Covers x from 20 up to 280 and y from 12 up to 44; the points in the tests rely on these
        // numbers.
        spot.setBounds (20, 12, 260, 32);
        spot.setTooltip ("THANK YOU: the people behind this");
        spot.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        spot.onClick = [this] { ++spotClicks; };
        parent.addAndMakeVisible (spot);
        // Gives the window its peer, without which every mouse event fails its assertion.
        parent.addToDesktop (0);
        parent.setVisible (true);
        pump (50);
    }

    void TearDown() override
    {
        // The current modifiers are global to the process, so a button left down by a test that
        // stopped early would reach the next one.
        test::PeerMouse::forgetButtons();
        parent.removeFromDesktop();
        CreditsRig::TearDown();
    }

    static void pump (int ms) { test::pump (ms); }

    void send (juce::Point<float> at, Mods mods) { mouse.send (at, mods); }

    void press (juce::Point<float> from, juce::Point<float> to, Mods held = {},
                Mods::Flags button = Mods::leftButtonModifier)
    {
        // Joins the button to the keys, so the release can drop the button and still carry the
        // keys.
        mouse.press (from, held.withFlags (button));
        mouse.drag (to);
        mouse.release (to);
    }

    void click (juce::Point<float> at, Mods held = {}, Mods::Flags button = Mods::leftButtonModifier)
    {
        press (at, at, held, button);
    }

    void move (juce::Point<float> at) { send (at, {}); }

    void wheel (juce::Point<float> at, float dy) { mouse.wheel (at, 0.0f, dy); }

    // The peer offers the key to the focused component; the result tells whether anything used it.
    bool key (const juce::KeyPress& k) { return parent.getPeer()->handleKeyPress (k); }

    // Shows the page and waits for the window system to hand it the focus.
    void open()
    {
        page->showOver (parent);
        test::waitFor ([this] { return page->hasKeyboardFocus (false); });
    }
};

TEST_F (CreditsDesktop, TheNameSpotTakesOnlyAPlainLeftClickReleasedInside)
{
    const juce::Point<float> inside (60, 28), outside (400, 200);
    struct Case
    {
        const char* what;
        juce::Point<float> from, to;
        Mods held;
        Mods::Flags button;
        int clicks;
    };
    const Case cases[] = {
        { "left click", inside, inside, {}, Mods::leftButtonModifier, 1 },
        { "released at the spot's edge", inside, { 279.5f, 43.5f }, {}, Mods::leftButtonModifier, 1 },
        { "right click", inside, inside, {}, Mods::rightButtonModifier, 0 },
        { "ctrl click", inside, inside, Mods (Mods::ctrlModifier), Mods::leftButtonModifier, 0 },
        { "middle click", inside, inside, {}, Mods::middleButtonModifier, 0 },
        { "released outside", inside, outside, {}, Mods::leftButtonModifier, 0 },
        { "pressed outside", outside, inside, {}, Mods::leftButtonModifier, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        spotClicks = 0;
        press (c.from, c.to, c.held, c.button);
        EXPECT_EQ (spotClicks, c.clicks);
    }
    EXPECT_EQ (spot.getTooltip(), "THANK YOU: the people behind this");
}

TEST_F (CreditsDesktop, TheSpotOpensThePageAndSpaceReturnOrEscCloseIt)
{
    // Replaces the counting handler from SetUp, so spotClicks stays at 0 in this test.
    spot.onClick = [this] { page->showOver (parent); };
    for (const int code : { juce::KeyPress::spaceKey, juce::KeyPress::returnKey, juce::KeyPress::escapeKey })
    {
        SCOPED_TRACE (code);
        // From the second round on, this click reaches the spot only if the last key really took
        // the page away.
        click ({ 60, 28 });
        test::waitFor ([this] { return page->hasKeyboardFocus (false); });
        ASSERT_TRUE (page->isShowing());
        EXPECT_EQ (page->getBounds(), parent.getLocalBounds());
        EXPECT_TRUE (page->hasKeyboardFocus (false));
        EXPECT_TRUE (page->isTimerRunning());

        // Shifted, the key is not the page's and it stays.
        key (juce::KeyPress (code, Mods (Mods::shiftModifier), 0));
        EXPECT_TRUE (page->isShowing());

        EXPECT_TRUE (key (juce::KeyPress (code)));
        EXPECT_FALSE (page->isVisible());
        EXPECT_FALSE (page->isTimerRunning());
    }
    // Hidden, the page no longer stands in the spot's way.
    EXPECT_EQ (parent.getComponentAt (60, 28), &spot);
}

TEST_F (CreditsDesktop, AnyClickOnThePageClosesIt)
{
    for (const auto button : { Mods::leftButtonModifier, Mods::rightButtonModifier, Mods::middleButtonModifier })
    {
        SCOPED_TRACE (button);
        open();
        ASSERT_TRUE (page->isShowing());
        click ({ 300, 200 }, {}, button);
        EXPECT_FALSE (page->isVisible());
        EXPECT_FALSE (page->isTimerRunning());
    }
    // Over the name spot too: the page covers it.
    open();
    spotClicks = 0;
    click ({ 60, 28 });
    EXPECT_FALSE (page->isVisible());
    EXPECT_EQ (spotClicks, 0);
}

TEST_F (CreditsDesktop, TheWheelScrollsWithinTheContent)
{
    open();
    // The farthest scroll is the content height less 330, which is the window's 360 minus 30.
    const float limit = page->getContentHeight() - (360 - 30);
    // Room for two full wheel steps of 160, so the next two checks cannot run into the limit.
    ASSERT_GT (limit, 320.0f);
    wheel ({ 300, 200 }, -1.0f);
    EXPECT_FLOAT_EQ (page->getScroll(), 160.0f);
    wheel ({ 300, 200 }, 0.5f);
    EXPECT_FLOAT_EQ (page->getScroll(), 80.0f);
    // From 80, two steps up would give 80 - 320 = -240; the scroll stops at 0.
    wheel ({ 300, 200 }, 2.0f);
    EXPECT_FLOAT_EQ (page->getScroll(), 0.0f);
    // Thirty steps ask for 4800 in all, and the scroll must stop at the limit.
    for (int i = 0; i < 30; ++i)
        wheel ({ 300, 200 }, -1.0f);
    EXPECT_FLOAT_EQ (page->getScroll(), limit);
    EXPECT_TRUE (page->isVisible());
}

TEST_F (CreditsDesktop, ThePointerMarksTheNameUnderIt)
{
    open();
    const auto& items = page->getItems();
    int first = -1;
    for (size_t i = 0; i < items.size() && first < 0; ++i)
        if (items[i].style == kNameLine)
            first = (int) i;
    // Stops here when no item is a name line, before first is used as an index.
    ASSERT_GE (first, 0);
    const auto centre = items[(size_t) first].box().getCentre();
    move (centre);
    EXPECT_EQ (page->getHover(), first);
    move ({ 5, 5 });
    EXPECT_EQ (page->getHover(), -1);

    // After scrolling, the same place holds another line.
    move (centre);
    // A quarter step scrolls 0.25 * 160 = 40, so the first name now lies 40 higher, where the last
    // move of this part finds it.
    wheel (centre, -0.25f);
    move (centre.translated (0, 1));
    EXPECT_NE (page->getHover(), first);
    move (centre.translated (0, -40.0f));
    EXPECT_EQ (page->getHover(), first);

    // Leaving the page lets go of it.
    page->setBounds (0, 0, 600, 250);
    const int name = page->getHover() >= 0 ? page->getHover() : first;
    // Item boxes are in content coordinates; taking off the scroll gives the place on the page.
    const auto onName = page->getItems()[(size_t) name].box().translated (0, -page->getScroll()).getCentre();
    move (onName);
    ASSERT_EQ (page->getHover(), name);
    move ({ 300, 320 });
    EXPECT_EQ (page->getHover(), -1);
}
} // namespace
