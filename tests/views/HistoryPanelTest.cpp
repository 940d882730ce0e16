/*
 * Checks a panel that lists an undo manager's transactions, newest on top, and undoes or redoes
 * its way to a clicked row. A transaction's name carries a label and a time stamp, which the rows
 * show apart. The panel works from rows copied at its last reload, so edits made since then are
 * not in them until the timer, a click or a direct call reloads. The fixture's counter goes up
 * with a step and down with its undo, which shows where the history really stands.
 */
#include "views/HistoryPanel.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <ctime>

using namespace vesk::pelquen::ui;

namespace
{
// 2023-11-14 22:13:20 UTC and the seconds after it.
constexpr juce::int64 stamp0 = 1700000000000;

// Builds a name in the form HistoryPanel::name gives, label, character 31, milliseconds, but with
// a chosen stamp, so the times shown can be predicted.
juce::String named (const juce::String& label, juce::int64 stamp)
{
    return label + juce::String::charToString (31) + juce::String (stamp);
}

// One undoable step that counts where the history stands.
struct Count : juce::UndoableAction
{
    // Steps write through the reference, so the shared int equals the number of steps in effect.
    explicit Count (int& v) : value (v) {}
    bool perform() override { ++value; return true; }
    bool undo() override { --value; return true; }
    int& value;
};

struct History : ::testing::Test
{
    // Declared first so that JUCE is running before the other members are made and is shut down
    // after they are gone.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::UndoManager undo { 30000, 50 };
    int at = 0;
    juce::StringArray said;
    juce::String savedTz;
    bool hadTz = false;

    void SetUp() override
    {
        // Times show in local time; pin it.
        if (const char* tz = std::getenv ("TZ"))
        {
            // Copied, because the setenv below may invalidate the pointer getenv returned. hadTz
            // keeps an unset variable apart from an empty one, so that TearDown can restore
            // either.
            savedTz = tz;
            hadTz = true;
        }
        ::setenv ("TZ", "UTC", 1);
        ::tzset();
    }

    void TearDown() override
    {
        if (hadTz)
            ::setenv ("TZ", savedTz.toRawUTF8(), 1);
        else
            ::unsetenv ("TZ");
        ::tzset();
    }

    void step (const juce::String& name)
    {
        // Without a new transaction the actions would pile up in one, and a single undo would take
        // them all back. perform runs the action at once and the manager owns it from then on.
        undo.beginNewTransaction (name);
        undo.perform (new Count (at));
    }

    // Three stamped steps, a second apart.
    void threeSteps()
    {
        step (named ("I  STEP 1  TRIG", stamp0));
        step (named ("I CUTOFF", stamp0 + 1000));
        step (named ("PRESET  DEEP SUB", stamp0 + 2000));
    }

    // The panel refers to the fixture's undo manager and has read its rows by the time it is
    // returned, so set up the history first. Steps added later need a reload to show.
    std::unique_ptr<HistoryPanel> panel()
    {
        auto p = std::make_unique<HistoryPanel> (undo);
        p->onStatus = [this] (const juce::String& s) { said.add (s); };
        p->setSize (320, 400);
        return p;
    }

    // "kind label time" per row, as the panel draws them.
    static juce::StringArray describe (const HistoryRows& rows)
    {
        juce::StringArray out;
        for (int r = 0; r < rows.size(); ++r)
        {
            const auto row = rows.row (r);
            const char* kind = row.kind == HistoryRows::Kind::future  ? "redo"
                             : row.kind == HistoryRows::Kind::current ? "NOW"
                             : row.kind == HistoryRows::Kind::past    ? "past"
                                                                      : "start";
            out.add ((kind + (" " + row.label) + (row.time.isEmpty() ? "" : " " + row.time)));
        }
        return out;
    }
};

// The list has one row for each step plus OPENED, the state before the first step. Redo rows come
// first with the farthest on top, so two undone steps put NOW in row 2; with everything undone,
// OPENED itself is NOW.
TEST_F (History, RowsRunFromTheFarthestRedoThroughThePresentToOpened)
{
    struct Case { const char* what; std::function<void (History&)> script; juce::StringArray rows; };
    const Case cases[] = {
        { "an empty history", [] (History&) {}, { "NOW OPENED" } },
        { "three steps", [] (History& t) { t.threeSteps(); },
          { "NOW PRESET  DEEP SUB 22:13:22", "past I CUTOFF 22:13:21", "past I  STEP 1  TRIG 22:13:20", "start OPENED" } },
        { "three steps, two undone", [] (History& t) { t.threeSteps(); t.undo.undo(); t.undo.undo(); },
          { "redo PRESET  DEEP SUB 22:13:22", "redo I CUTOFF 22:13:21", "NOW I  STEP 1  TRIG 22:13:20", "start OPENED" } },
        { "everything undone", [] (History& t) { t.threeSteps(); for (int i = 0; i < 3; ++i) t.undo.undo(); },
          { "redo PRESET  DEEP SUB 22:13:22", "redo I CUTOFF 22:13:21", "redo I  STEP 1  TRIG 22:13:20", "NOW OPENED" } },
        // Plain names (the step menu's) show no time; an empty label reads CHANGE; labels draw in upper case.
        { "names without a time", [] (History& t) { t.step ("I  STEP 3  MICRO +6"); t.step (named ({}, stamp0)); t.step (named ("pad x", 0)); },
          { "NOW PAD X", "past CHANGE 22:13:20", "past I  STEP 3  MICRO +6", "start OPENED" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        undo.clearUndoHistory();
        c.script (*this);
        auto p = panel();
        EXPECT_EQ (describe (p->rows()).joinIntoString ("\n"), c.rows.joinIntoString ("\n"));
        EXPECT_EQ (p->getNumRows(), c.rows.size());
    }
}

// The distance is the clicked row less the present's row, which equals undoneBefore. With two
// undone, row 0 is two steps forward and row 3 one step back. With three steps, at ends up as 3 -
// row. A click on the present says nothing.
TEST_F (History, AClickGoesToItsRowAndSaysHowFar)
{
    struct Case { const char* what; int undoneBefore; int row; int atAfter; const char* says; };
    const Case cases[] = {
        { "OPENED after three steps", 0, 3, 0, "UNDO  |  BACK 3 STEPS" },
        { "one step back", 0, 1, 2, "UNDO  |  BACK 1 STEP" },
        { "the present", 0, 0, 3, nullptr },
        { "the farthest redo", 2, 0, 3, "REDO  |  FORWARD 2 STEPS" },
        { "the next redo", 2, 1, 2, "REDO  |  FORWARD 1 STEP" },
        { "below the present after undos", 2, 3, 0, "UNDO  |  BACK 1 STEP" },
        { "OPENED when everything is undone", 3, 3, 0, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        undo.clearUndoHistory();
        at = 0;
        said.clear();
        threeSteps();
        for (int i = 0; i < c.undoneBefore; ++i)
            undo.undo();
        auto p = panel();

        p->goTo (c.row);
        EXPECT_EQ (at, c.atAfter);
        EXPECT_EQ (said.joinIntoString ("/"), c.says == nullptr ? "" : c.says);
        EXPECT_EQ (p->rows(), HistoryRows::of (undo)); // reloaded at once
    }
}

// The panel still shows three steps while the manager holds four. Row 3 means three steps back
// from the present as last shown, so one step stays in effect and the list then reloads with the
// new step as the farthest redo.
TEST_F (History, AClickCountsFromTheLastReload)
{
    threeSteps();
    auto p = panel();
    step (named ("I RESONANCE", stamp0 + 3000)); // not reloaded yet

    p->goTo (3); // OPENED, as last shown: three steps back, of four
    EXPECT_EQ (at, 1);
    EXPECT_EQ (said, juce::StringArray ({ "UNDO  |  BACK 3 STEPS" }));
    EXPECT_EQ (describe (p->rows())[0], "redo I RESONANCE 22:13:23");
    EXPECT_EQ (describe (p->rows())[3], "NOW I  STEP 1  TRIG 22:13:20");
}

TEST_F (History, ReloadsEvery200MsAndSeesARenamedStepByItsStamp)
{
    threeSteps();
    auto p = panel();
    EXPECT_TRUE (p->isTimerRunning());
    EXPECT_EQ (p->getTimerInterval(), 200);

    // The editor names a gesture again when it ends: same label, a new stamp.
    undo.setCurrentTransactionName (named ("PRESET  DEEP SUB", stamp0 + 9000));
    p->timerCallback();
    EXPECT_EQ (describe (p->rows())[0], "NOW PRESET  DEEP SUB 22:13:29");

    // A new edit drops what could have been redone.
    undo.undo();
    p->timerCallback();
    EXPECT_EQ (p->rows().future.size(), 1);
    // PRESET  DEEP SUB is undone at this point; performing a new transaction discards it, so it
    // must be gone from the rows below.
    step (named ("II CUTOFF", stamp0 + 10000));
    p->timerCallback();
    EXPECT_EQ (describe (p->rows()).joinIntoString ("\n"),
               juce::StringArray ({ "NOW II CUTOFF 22:13:30", "past I CUTOFF 22:13:21", "past I  STEP 1  TRIG 22:13:20", "start OPENED" })
                   .joinIntoString ("\n"));
}

TEST_F (History, AnUnchangedHistoryLeavesTheScrollAloneAndAChangeShowsThePresent)
{
    // Thirty steps and OPENED make 31 rows, more than the list can show at once, so there is
    // something to scroll.
    for (int i = 0; i < 30; ++i)
        step (named ("STEP " + juce::String (i + 1), stamp0 + i));
    auto p = panel();
    auto* view = p->listBox().getViewport();
    ASSERT_NE (view, nullptr);
    ASSERT_EQ (view->getViewPositionY(), 0); // the present, the newest step, is on top

    view->setViewPosition (0, 24 * 20);
    // Read back instead of assumed, because the viewport may limit the position it was asked for.
    const int scrolled = view->getViewPositionY();
    ASSERT_GT (scrolled, 0);
    p->reload();
    EXPECT_EQ (view->getViewPositionY(), scrolled);

    step (named ("STEP 31", stamp0 + 31));
    p->reload();
    EXPECT_EQ (view->getViewPositionY(), 0);
}

// closes is a running total: the first case raises it to 1, and the later ones must leave it
// there.
TEST_F (History, EscClosesThroughOnCloseOnlyWithoutModifiers)
{
    auto p = panel();
    int closes = 0;
    p->onClose = [&closes] { ++closes; };

    struct Case { juce::KeyPress key; bool consumed; int closes; };
    const Case cases[] = {
        { juce::KeyPress (juce::KeyPress::escapeKey), true, 1 },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), false, 1 },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), false, 1 },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0), false, 1 },
        { juce::KeyPress (juce::KeyPress::returnKey), false, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        EXPECT_EQ (p->keyPressed (c.key), c.consumed);
        EXPECT_EQ (closes, c.closes);
    }

    // With no close action set, ESC still counts as handled and must not call the empty function,
    // which would throw.
    p->onClose = {};
    EXPECT_TRUE (p->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}

// The SafePointer turns null when the component is deleted, so it shows that the close key just
// calls onClose and leaves the panel to its owner.
TEST_F (History, TheCloseKeyAsksItsCreatorAndThePanelStays)
{
    std::unique_ptr<HistoryPanel> owned = panel();
    juce::Component::SafePointer<HistoryPanel> alive (owned.get());
    int closes = 0;
    owned->onClose = [&] { ++closes; };

    auto& key = owned->closeKey();
    EXPECT_EQ (key.getButtonText(), "CLOSE");
    EXPECT_EQ (key.getTooltip(), "Close HISTORY (ESC)");
    EXPECT_EQ (key.getProperties()["style"].toString(), "pill");
    // In the 320 by 400 panel the key ends 16 px from the right (228 + 76 = 304) and 12 from the
    // bottom (364 + 24 = 388). The list ends at 356, 8 px above it.
    EXPECT_EQ (key.getBounds(), juce::Rectangle<int> (228, 364, 76, 24));
    EXPECT_EQ (owned->listBox().getBounds(), juce::Rectangle<int> (12, 40, 296, 316));

    key.onClick();
    EXPECT_EQ (closes, 1);
    EXPECT_NE (alive.getComponent(), nullptr);
}

// The stamp is the current time, so it is checked against clock readings taken before and after.
// The separator sits at 8, the length of "I CUTOFF". An empty label reads back as CHANGE, and a
// name without a separator comes back whole.
TEST (HistoryNames, AStampedNameReadsBackAsItsLabel)
{
    const auto before = juce::Time::currentTimeMillis();
    const auto name = HistoryPanel::name ("I CUTOFF");
    const auto cut = name.indexOfChar (31);
    ASSERT_EQ (cut, 8);
    const auto stamp = name.substring (cut + 1).getLargeIntValue();
    EXPECT_GE (stamp, before);
    EXPECT_LE (stamp, juce::Time::currentTimeMillis());
    EXPECT_EQ (HistoryPanel::labelOf (name), "I CUTOFF");
    EXPECT_EQ (HistoryPanel::labelOf (HistoryPanel::name ({})), "CHANGE");
    EXPECT_EQ (HistoryPanel::labelOf ("NO STAMP"), "NO STAMP");
}
} // namespace
