/*
 * Drives a real page through opening, ticking, key presses, resizing and closing, and judges it by
 * its state and by the pixels it paints. The fixture calls the page's timer callback by hand, so
 * time moves in exact steps and no test waits. showOver starts each opening afresh, with the clock
 * and the scroll at 0, and has to come before runTo, because a closed page's clock does not
 * advance. Painted checks count pixels brighter than the dark sheet inside a line's box or the
 * hint strip.
 */
#include "CreditsRig.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::thanks;
using Key = juce::KeyPress;
using Mods = juce::ModifierKeys;

namespace
{
using CreditsPage = test::CreditsRig;

TEST_F (CreditsPage, ShowOverCoversTheParentOnceAndClosesByHidingUnlessTheOwnerSaysOtherwise)
{
    EXPECT_FALSE (page->isVisible());
    EXPECT_EQ (page->getTitle(), "VESK HALVORINE");
    EXPECT_EQ (page->getHover(), -1);
    show (1200, 1100);
    EXPECT_EQ (page->getParentComponent(), &parent);
    EXPECT_EQ (page->getBounds(), parent.getLocalBounds());
    EXPECT_TRUE (page->isVisible());
    EXPECT_TRUE (page->isTimerRunning());
    EXPECT_EQ (page->getTimerInterval(), 33);
    EXPECT_TRUE (page->getWantsKeyboardFocus());
    // The test has set no close action, yet there is one after showOver. Calling an empty function
    // below would throw, hence the assert.
    ASSERT_TRUE (page->onClose);

    page->onClose();
    EXPECT_FALSE (page->isVisible());
    EXPECT_FALSE (page->isTimerRunning());

    // Shown again: still the one child, over the parent's new size.
    parent.setSize (900, 700);
    page->showOver (parent);
    EXPECT_EQ (parent.getNumChildComponents(), 1);
    EXPECT_EQ (page->getBounds(), parent.getLocalBounds());
    EXPECT_TRUE (page->isVisible());

    // An owner's own close action is kept, and the page stops its timer before it.
    int closes = 0;
    bool timerStoppedFirst = false;
    page->onClose = [&]
    {
        ++closes;
        // Read inside the callback, because a check made after keyPressed returns could not tell
        // which of the two came first.
        timerStoppedFirst = ! page->isTimerRunning();
    };
    page->showOver (parent);
    EXPECT_TRUE (page->keyPressed (Key (Key::escapeKey)));
    EXPECT_EQ (closes, 1);
    EXPECT_TRUE (timerStoppedFirst);
    EXPECT_TRUE (page->isVisible()); // hiding was the owner's choice
}

// Each tick adds the current interval to the clock. At 0.033 s a tick, 88 ticks reach 2.904 and 91
// reach 3.003, the first value past three seconds, so that tick changes the interval to 66.
TEST_F (CreditsPage, ItsClockRunsAt33MsForThreeSecondsThenAt66)
{
    show (1200, 1100);
    runTo (2.9f);
    EXPECT_EQ (page->getTimerInterval(), 33);
    runTo (3.0f + 0.001f);
    EXPECT_EQ (page->getTimerInterval(), 66);
    const float before = page->getElapsed();
    page->timerCallback();
    EXPECT_NEAR (page->getElapsed() - before, 0.066f, 1e-5);
    EXPECT_EQ (page->getTimerInterval(), 66);

    // A closed page's clock stands still.
    page->onClose();
    const float stopped = page->getElapsed();
    page->timerCallback();
    EXPECT_EQ (page->getElapsed(), stopped);
    EXPECT_FALSE (page->isTimerRunning());

    // Opening again starts from nothing at the fast rate.
    page->showOver (parent);
    EXPECT_EQ (page->getElapsed(), 0.0f);
    EXPECT_EQ (page->getTimerInterval(), 33);
}

TEST_F (CreditsPage, TheHintIsAbsentBeforeOneAndAHalfSecondsAndThereAtTwoAndAHalf)
{
    show (1200, 1100);
    runTo (1.45f);
    EXPECT_EQ (lit (picture(), hintStrip()), 0);
    runTo (2.5f);
    const auto img = picture();
    EXPECT_GT (lit (img, hintStrip()), 20);
    // The content fits, so the hint does not mention scrolling.
    const float width = Page::engraved (10, 0).getStringWidthFloat ("CLICK OR ESC = CLOSE");
    EXPECT_NEAR ((float) litColumns (img, hintStrip()).getLength(), width, 4.0f);
    EXPECT_NEAR ((float) litColumns (img, hintStrip()).getStart(), (1200 - width) / 2, 3.0f);
}

TEST_F (CreditsPage, ATallPageSaysItScrollsAndStopsAtItsEnd)
{
    show (900, 420);
    const float limit = page->getContentHeight() - (420 - 30);
    ASSERT_GT (limit, 0.0f);
    // At 500 px a press, 40 presses ask for 20000 px, far past the end. The key still counts as
    // handled once the scroll has stopped at its limit.
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE (page->keyPressed (Key (Key::pageDownKey)));
    EXPECT_FLOAT_EQ (page->getScroll(), limit);
    runTo (2.5f);
    const auto img = picture();
    const float width = Page::engraved (10, 0).getStringWidthFloat ("SCROLL = MOVE   CLICK OR ESC = CLOSE");
    EXPECT_NEAR ((float) litColumns (img, hintStrip()).getLength(), width, 4.0f);
    // The last line ends above the strip, with the content's bottom margin below it.
    const auto& last = page->getItems().back();
    EXPECT_GT (lit (img, onScreen (last)), 20);
    EXPECT_LE (onScreen (last).getBottom(), 420 - 30);
}

// Down and Up move by 120 px and Page Down and Page Up by 500, held between 0 and the limit: three
// Downs give 360 and an Up then 240, while Page Up from 240 stops at 0. A key with a modifier is
// passed on and changes nothing.
TEST_F (CreditsPage, KeysCloseOrScrollOnlyWithoutModifiers)
{
    show (500, 240);
    const float limit = page->getContentHeight() - (240 - 30);
    // Page Down must be able to move its full 500 px, or the limit would cut the expected value
    // short.
    ASSERT_GT (limit, 500.0f);
    constexpr int toTheEnd = -1;
    struct Case
    {
        const char* what;
        int downsFirst; // Down presses that set the starting place
        Key key;
        bool consumed, closes;
        float scrollAfter;
    };
    const Case cases[] = {
        { "return", 0, Key (Key::returnKey), true, true, 0 },
        { "escape", 0, Key (Key::escapeKey), true, true, 0 },
        { "space", 0, Key (Key::spaceKey), true, true, 0 },
        { "shift space", 0, Key (Key::spaceKey, Mods (Mods::shiftModifier), ' '), false, false, 0 },
        { "ctrl return", 0, Key (Key::returnKey, Mods (Mods::ctrlModifier), 0), false, false, 0 },
        { "alt escape", 0, Key (Key::escapeKey, Mods (Mods::altModifier), 0), false, false, 0 },
        { "down", 0, Key (Key::downKey), true, false, 120 },
        { "up", 3, Key (Key::upKey), true, false, 240 },
        { "up at the top", 0, Key (Key::upKey), true, false, 0 },
        { "shift up", 3, Key (Key::upKey, Mods (Mods::shiftModifier), 0), false, false, 360 },
        { "page down", 0, Key (Key::pageDownKey), true, false, 500 },
        { "page up near the top", 2, Key (Key::pageUpKey), true, false, 0 },
        { "down at the end", toTheEnd, Key (Key::downKey), true, false, limit },
        { "a letter", 3, Key ('a'), false, false, 360 },
        { "tab", 3, Key (Key::tabKey), false, false, 360 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Puts the scroll back to 0 and restarts the timer that a closing case has stopped. The
        // action set next replaces the previous round's, whose counter no longer exists, before a
        // key is pressed.
        page->showOver (parent);
        int closes = 0;
        page->onClose = [&] { ++closes; };
        for (int i = 0; i < (c.downsFirst == toTheEnd ? 100 : c.downsFirst); ++i)
            page->keyPressed (Key (Key::downKey));

        EXPECT_EQ (page->keyPressed (c.key), c.consumed);
        EXPECT_EQ (closes, c.closes ? 1 : 0);
        EXPECT_EQ (page->isTimerRunning(), ! c.closes);
        EXPECT_FLOAT_EQ (page->getScroll(), c.scrollAfter);
    }
}

// Scroll keys count as handled even when there is nowhere to go. A resize lowers a scroll that is
// now too large, down to 0 once the content fits.
TEST_F (CreditsPage, ContentThatFitsDoesNotMoveAndAResizeKeepsTheScrollInReach)
{
    show (1200, 1100);
    EXPECT_TRUE (page->keyPressed (Key (Key::pageDownKey)));
    EXPECT_TRUE (page->keyPressed (Key (Key::downKey)));
    EXPECT_EQ (page->getScroll(), 0.0f);

    show (900, 420);
    for (int i = 0; i < 40; ++i)
        page->keyPressed (Key (Key::pageDownKey));
    ASSERT_GT (page->getScroll(), 0.0f);
    // A taller page (same width) needs less scrolling; the position follows.
    page->setSize (900, 520);
    EXPECT_FLOAT_EQ (page->getScroll(), page->getContentHeight() - (520 - 30));
    page->setSize (1200, 1100);
    EXPECT_EQ (page->getScroll(), 0.0f);
}

TEST_F (CreditsPage, LinesFadeInOneAfterTheOtherAndAgainOnTheNextOpening)
{
    show (1200, 1100);
    const auto& items = page->getItems();
    const auto& header = items.front();
    // The closing's title and sentence come last, so the last name is third from the end. With 89
    // items its order is 86: it starts to fade in at about 1.8 s and is full at about 2.4, between
    // the two moments painted below.
    const auto& lastName = items[items.size() - 3];
    ASSERT_EQ (lastName.style, kNameLine);

    EXPECT_EQ (lit (picture(), { 0, 0, 1200, 1100 - 30 }), 0);
    runTo (0.5f);
    auto img = picture();
    EXPECT_GT (lit (img, onScreen (header)), 200);
    EXPECT_EQ (lit (img, onScreen (lastName)), 0);
    runTo (2.6f);
    img = picture();
    EXPECT_GT (lit (img, onScreen (lastName)), 20);

    // Opened again while it shows: the fade-in starts over.
    page->showOver (parent);
    EXPECT_EQ (lit (picture(), { 0, 0, 1200, 1100 }), 0);
}
} // namespace
