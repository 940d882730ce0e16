/*
 * Checks how an undo step gets its name from what a press and the moves after it changed. Two
 * value snapshots are compared to build the label, and a few rules decide whether a press opens a
 * new transaction before or after pending changes are flushed. The functions under test work on
 * plain arguments, so no editor or processor is needed here.
 */
#include "Printing.h"
#include "editor/GestureNaming.h"

#include <gtest/gtest.h>

using namespace vesk::pelquen;
using namespace vesk::pelquen::gesture;

namespace
{
Values startValues()
{
    Values v {};
    for (int i = 0; i < kNumParams; ++i)
        v[(size_t) i] = getParamSpec (i).def;
    return v;
}

// Puts index and value into the text, so a label reveals which parameter and number it was given:
// index 3 at 2 gives <3:2.0>.
juce::String text (int index, float plain) { return "<" + juce::String (index) + ":" + juce::String (plain, 1) + ">"; }
} // namespace

TEST (GestureNaming, NamesWhatMoved)
{
    const int cutoff = paramIndex (0, kCutoff);
    const struct
    {
        const char* what;
        std::vector<std::pair<int, float>> moves;
        juce::String expected;
    } cases[] {
        { "nothing moved", {}, "CHANGE" },
        { "a move of 1e-6 or less is none", { { cutoff, 1.0e-7f } }, "CHANGE" },
        { "one parameter: its name, text before and after", { { cutoff, 500.0f } },
          getParamSpec (cutoff).name.toUpperCase() + "  " + text (cutoff, getParamSpec (cutoff).def) + " > "
              + text (cutoff, getParamSpec (cutoff).def + 500.0f) },
        { "three: the lowest index and how many more", { { kSwing, 0.1f }, { cutoff, 500.0f }, { kTempo, 3.0f } },
          getParamSpec (cutoff).name.toUpperCase() + " + 2 MORE" },
        { "two globals", { { kTempo, 3.0f }, { kSwing, 0.1f } }, "SWING + 1 MORE" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto start = startValues();
        auto now = start;
        // Moves are offsets from the defaults, and their order doesn't matter: swing, cutoff,
        // tempo still names the cutoff, which has the lowest index, and counts the other two.
        for (const auto& [index, delta] : c.moves)
            now[(size_t) index] += delta;
        EXPECT_EQ (label (start, now, text), c.expected);
    }
    EXPECT_EQ (changed (startValues(), startValues()), std::vector<int> {});
}

TEST (GestureNaming, OnlyAnUnnamedTransactionWithActionsGetsAName)
{
    EXPECT_TRUE (wantsName (1, {}));
    EXPECT_FALSE (wantsName (0, {}));                 // nothing recorded since the press
    EXPECT_FALSE (wantsName (3, "I  STEP 3  TRIG")); // a self-named edit keeps its name
}

TEST (GestureNaming, PressPlan)
{
    // What the editor's listener does after the pressed control's own mouseDown.
    const struct
    {
        const char* what;
        // In order: pressed inside a view that names its own edits, a transaction opened by the
        // press itself, a lock written in it, and the index of the pressed parameter, -1 for none.
        Press press;
        bool wrote;
        int actionsAfterFlush;
        // before opens a transaction ahead of the flush, so a reset already written lands in it;
        // after opens one for the moves still to come. No row asks for both.
        bool before, after;
    } cases[] {
        { "plain press: flush what came before, then open", { false, false, false, -1 }, false, 5, false, true },
        { "a knob's drag start opened one: the flush filled nothing", { false, true, false, -1 }, false, 0, false, true },
        { "OPTION-click on a global knob: its transaction got the reset", { false, true, false, -1 }, true, 1, false, false },
        { "OPTION-click on a track knob: no transaction of its own", { false, false, false, -1 }, true, 3, true, false },
        { "a lock written in the press: kept", { false, false, true, -1 }, false, 1, false, false },
        { "inside a self-naming view: nothing", { true, false, false, -1 }, true, 0, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (opensBeforeFlush (c.press, c.wrote), c.before);
        EXPECT_EQ (opensAfterFlush (c.press, c.wrote, c.actionsAfterFlush), c.after);
    }
}

TEST (GestureNaming, PressOpenedItsOwnTransaction)
{
    // The literals are split because a hex escape takes in every hex digit that follows: written
    // in one piece, the 1 would become part of the escape.
    EXPECT_TRUE (openedByPress (false, "PATTERN A\x1f" "1", "LOCK  I  STEP 1  CUTOFF\x1f" "2"));
    EXPECT_FALSE (openedByPress (false, "PATTERN A\x1f" "1", "PATTERN A\x1f" "1")); // the same one
    EXPECT_FALSE (openedByPress (true, "PATTERN A\x1f" "1", "X"));                   // still empty: pending
    EXPECT_FALSE (openedByPress (false, "PATTERN A\x1f" "1", {}));                   // unnamed
}

TEST (GestureNaming, SnapshotOfAPress)
{
    auto tick = startValues();
    auto now = tick;
    now[kSwing] += 0.2f; // the pressed knob's reset
    now[kTempo] += 1.0f; // automation since the tick

    const Press onSwing { false, true, false, kSwing };
    EXPECT_TRUE (wroteTarget (onSwing, tick, now));
    // startOf takes the present values and puts only the pressed parameter back to its value at
    // the tick, so a label built from here names the swing reset and leaves out the tempo.
    const auto start = startOf (onSwing, tick, now);
    EXPECT_EQ (start[kSwing], tick[kSwing]); // the reset is named
    EXPECT_EQ (start[kTempo], now[kTempo]);  // the automation is not

    const Press inView { true, false, false, -1 };
    EXPECT_EQ (startOf (inView, tick, now), tick);
    const Press noTarget { false, false, false, -1 };
    // Without a target nothing counts as written, and the snapshot is simply the present values.
    EXPECT_FALSE (wroteTarget (noTarget, tick, now));
    EXPECT_EQ (startOf (noTarget, tick, now), now);
}
