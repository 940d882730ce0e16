/*
 * Checks that an undo name carries a label and a millisecond time in one string, split by
 * character 31, and that both can be read back. Names are built with undoName and also by hand, to
 * cover malformed ones.
 */
#include "model/UndoNames.h"

#include <gtest/gtest.h>

using namespace vesk::pelquen::ui;

namespace
{
const juce::String sep = juce::String::charToString (31);

TEST (UndoName, IsTheLabelTheSeparatorAndTheWallClockInMilliseconds)
{
    for (const juce::String label : { "I  STEP 1  TRIG", "", "PRESET  DEEP CAVE" })
    {
        SCOPED_TRACE (label);
        // The two clock readings bracket the stamp, which holds as long as the system clock is not
        // set back in between.
        const auto before = juce::Time::currentTimeMillis();
        const auto name = undoName (label);
        const auto after = juce::Time::currentTimeMillis();

        ASSERT_TRUE (name.startsWith (label + sep));
        const auto stamp = name.fromFirstOccurrenceOf (sep, false, false);
        EXPECT_TRUE (stamp.containsOnly ("0123456789"));
        EXPECT_GE (stamp.getLargeIntValue(), before);
        EXPECT_LE (stamp.getLargeIntValue(), after);
        EXPECT_EQ (undoLabelOf (name), label.isEmpty() ? juce::String ("CHANGE") : label);
        EXPECT_GT (undoStampOf (name), 0);
    }
}

TEST (UndoName, ASeparatorInsideTheLabelBecomesASpace)
{
    const auto name = undoName ("PRESET  A" + sep + "B.pelquen");
    EXPECT_EQ (undoLabelOf (name), "PRESET  A B.pelquen");
    // First and last position agree, so exactly one separator is left and the stamp stays
    // readable.
    EXPECT_EQ (name.indexOfChar (31), name.lastIndexOfChar (31));
    EXPECT_GT (undoStampOf (name), 0);
}

TEST (UndoLabel, ReadsTheTextBeforeTheFirstSeparator)
{
    struct Case { juce::String name; const char* label; juce::int64 stamp; };
    // An empty label reads as CHANGE, and a stamp without leading digits reads as 0.
    const Case cases[] = {
        { "NO SEPARATOR", "NO SEPARATOR", 0 },
        { sep + "1700000000000", "CHANGE", 1700000000000 },
        { "", "CHANGE", 0 },
        { "A" + sep + "B" + sep + "123", "A", 0 },     // the stamp reads from "B..."
        { "A" + sep + "42" + sep + "9", "A", 42 },
        { "A" + sep + "1234abc", "A", 1234 },          // trailing non-digits are ignored
        { "A" + sep + "  -5", "A", -5 },                // a time before 1970 shows none
        { "A" + sep, "A", 0 },
    };
    for (const auto& c : cases)
    {
        // Character 31 does not print, so the trace shows a bar instead.
        SCOPED_TRACE (c.name.replaceCharacter (31, '|'));
        EXPECT_EQ (undoLabelOf (c.name), juce::String (c.label));
        EXPECT_EQ (undoStampOf (c.name), c.stamp);
    }
}
} // namespace
