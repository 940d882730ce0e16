/*
 * Pins how named sets of parameter values, one per slot, are stored, handed to the audio side,
 * undone and turned into text. The fixture holds the three pieces these functions share: the
 * record, the ferry and the undo history. A change has to show up in both record and ferry, so the
 * tests compare the two after a put, a change, an undo, a redo and a reset. The record keeps plain
 * values while the ferry carries knob positions. The text tests need no fixture: they write
 * id=value tokens and read them back.
 */
#include "processor/Shores.h"

#include "model/KnobMapping.h"

#include <gtest/gtest.h>

using namespace vesk::pelquen;
using namespace vesk::vivuri;

namespace
{
constexpr int kCutoff1 = 17;

Values defaults()
{
    Values v {};
    for (int i = 0; i < kNumParams; ++i)
        v[(size_t) i] = getParamSpec (i).def;
    return v;
}

Shore shoreWith (const juce::String& name, float cutoff)
{
    Shore s { name, defaults() };
    s.values[kCutoff1] = cutoff;
    return s;
}

// The processor's side of the shores: the record, the ferry and the undo history.
struct ShoreKeeper : ::testing::Test
{
    ShoreSet shores;
    Ferry ferry;
    // At least 50 transactions are kept, so the five changes made below can be undone right back
    // to the empty start.
    juce::UndoManager undo { 30000, 50 };

    // What the audio thread would hold for slot k after its next hand-off, or nothing.
    std::optional<float> heardCutoffKnob (int k)
    {
        // The hand-off has to succeed even with nothing new waiting, because expectHeard comes
        // through here once per slot after a single put. EXPECT is used since ASSERT needs a
        // function that returns void.
        EXPECT_TRUE (ferry.takeShores());
        if (! ferry.activePresent[(size_t) k])
            return std::nullopt;
        return ferry.active[(size_t) k][kCutoff1];
    }

    // Slot 0 is left out since it does not go through the ferry. The expected value passes through
    // toKnob because the record holds Hz and the ferry a position.
    void expectHeard (const ShoreSet& set)
    {
        for (int k = 1; k < kNumShores; ++k)
        {
            SCOPED_TRACE (k);
            const auto heard = heardCutoffKnob (k);
            // Stops here on a mismatch, as the comparison below dereferences the slot in the set.
            ASSERT_EQ (heard.has_value(), set[(size_t) k].has_value());
            if (heard)
            {
                EXPECT_FLOAT_EQ (*heard, toKnob (kCutoff1, set[(size_t) k]->values[kCutoff1]));
            }
        }
    }

    // Names and values are compared exactly: undo has to bring back what was stored, not values
    // worked out again from knob positions.
    static void expectSame (const ShoreSet& a, const ShoreSet& b)
    {
        for (size_t k = 0; k < a.size(); ++k)
        {
            SCOPED_TRACE (k);
            ASSERT_EQ (a[k].has_value(), b[k].has_value());
            if (a[k])
            {
                EXPECT_EQ (a[k]->name, b[k]->name);
                EXPECT_EQ (a[k]->values, b[k]->values);
            }
        }
    }
};

TEST_F (ShoreKeeper, PutHandsKnobPositionsOverAndNeverShoreA)
{
    ShoreSet next;
    next[0] = shoreWith ("A", 100.0f);
    next[2] = shoreWith ("C", 800.0f);
    next[7] = shoreWith ("H", 99999.0f); // out of range: clamped by the conversion
    const auto before = ferry.generation;
    putShores (shores, next, ferry);

    // The record keeps 99999 as given; the clamp applies to the ferry's copy alone.
    expectSame (shores, next);
    // Three slots are set, yet the count rises by seven, which matches slots 1 to 7 whether filled
    // or empty.
    EXPECT_EQ (ferry.generation, before + 7);
    EXPECT_FALSE (ferry.pendingPresent[0]);
    ferry.takeShores();
    EXPECT_FALSE (ferry.activePresent[1]);
    EXPECT_FLOAT_EQ (ferry.active[2][kCutoff1], 0.5f); // 800 Hz sits at mid-knob
    EXPECT_FLOAT_EQ (ferry.active[7][kCutoff1], 1.0f);

    // Emptying a slot reaches the ferry too.
    next[2].reset();
    putShores (shores, next, ferry);
    expectHeard (next);
}

TEST_F (ShoreKeeper, EveryChangeUndoesAndRedoes)
{
    ShoreSet one;
    one[1] = shoreWith ("BRIGHT", 9000.0f);
    ShoreSet two = one;
    two[3] = shoreWith ("DARK", 90.0f);
    // Replaces the name and a value in a slot that is already filled, where the steps before
    // filled empty ones.
    ShoreSet renamed = two;
    renamed[1]->name = "BRIGHTER";
    renamed[1]->values[kCutoff1] = 12000.0f;
    ShoreSet cleared = renamed;
    cleared[1].reset();

    const ShoreSet steps[] = { one, two, renamed, cleared, ShoreSet {} };
    ShoreSet previous;
    for (size_t s = 0; s < std::size (steps); ++s)
    {
        SCOPED_TRACE (s);
        changeShores (shores, ferry, undo, steps[s], "SHORE " + juce::String ((int) s));
        expectSame (shores, steps[s]);
        expectHeard (steps[s]);

        // The ferry must be filled again on undo and on redo, not just on the first change, so
        // both are checked after each step.
        ASSERT_TRUE (undo.undo());
        expectSame (shores, previous);
        expectHeard (previous);

        ASSERT_TRUE (undo.redo());
        expectSame (shores, steps[s]);
        expectHeard (steps[s]);
        previous = steps[s];
    }

    // Each change is a transaction of its own, with its name.
    EXPECT_EQ (undo.getUndoDescription(), "SHORE 4");
    // Five undos, with s running from 4 to 0, must end at the empty start; a change split into two
    // transactions would leave something to undo.
    for (size_t s = std::size (steps); s-- > 0;)
        ASSERT_TRUE (undo.undo());
    expectSame (shores, ShoreSet {});
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (ShoreKeeper, ResetEmptiesTheShoresInsideTheResetTransaction)
{
    ShoreSet set;
    set[1] = shoreWith ("B", 300.0f);
    set[4] = shoreWith ("E", 3000.0f);
    changeShores (shores, ferry, undo, set, "STORE");

    // The reset opens its transaction and moves a value first.
    juce::ValueTree state ("STATE");
    undo.beginNewTransaction ("RESET  SHORES");
    state.setProperty ("value", 1, &undo);
    // Must not open a transaction itself: its action joins the property change, which makes the
    // two counted below and lets one undo take back both.
    ASSERT_TRUE (resetShores (shores, ferry, undo));
    expectSame (shores, ShoreSet {});
    expectHeard (ShoreSet {});
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 2);

    ASSERT_TRUE (undo.undo()); // one undo takes the whole reset back
    expectSame (shores, set);
    expectHeard (set);
    EXPECT_FALSE (state.hasProperty ("value"));
    EXPECT_EQ (undo.getUndoDescription(), "STORE");

    ASSERT_TRUE (undo.redo());
    expectSame (shores, ShoreSet {});
    EXPECT_TRUE (state.hasProperty ("value"));
}

TEST_F (ShoreKeeper, ResetWithNothingStoredAddsNoAction)
{
    juce::ValueTree state ("STATE");
    undo.beginNewTransaction ("RESET  SHORES");
    state.setProperty ("value", 1, &undo);
    EXPECT_FALSE (resetShores (shores, ferry, undo));
    // The one action is the property change made above.
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 1);

    // Shore A alone counts as set: it is a stored entry, even though it never sounds.
    shores[0] = shoreWith ("A", 500.0f);
    EXPECT_TRUE (resetShores (shores, ferry, undo));
    EXPECT_FALSE (shores[0].has_value());
}

TEST (ShoreText, GeneralNotationWithSixDigits)
{
    auto v = defaults();
    struct Case { int index; float value; const char* token; };
    // Six significant digits without trailing zeros: 12345.678 becomes 12345.7, one third becomes
    // 0.333333, and 1e-05 stays in exponent form.
    const Case cases[] = {
        { kCutoff1, 700.0f, "=700" },
        { 2, 0.8f, "=0.8" },          // VELOCITY
        { 18, 1.0f / 3.0f, "=0.333333" },
        { 15, 1e-05f, "=1e-05" },     // NOISE
        { kCutoff1 + 51, 12345.678f, "=12345.7" },
        { 6, -12.5f, "=-12.5" },      // OSC 1 FINE
        { 16, 0.0f, "=0" },
    };
    for (const auto& c : cases)
        v[(size_t) c.index] = c.value;
    const auto text = shoreValuesText (v);
    const auto tokens = juce::StringArray::fromTokens (text, " ", {});

    EXPECT_FALSE (text.contains ("  "));
    EXPECT_FALSE (text.startsWith (" ") || text.endsWith (" "));
    // One token per parameter, less the run from kMixLock to kTempo with both ends, hence the + 1.
    EXPECT_EQ (tokens.size(), kNumParams - (kTempo - kMixLock + 1));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        // Matches a whole token, so "=700" cannot pass on "=7000".
        EXPECT_TRUE (tokens.contains (getParamSpec (c.index).id + c.token));
    }
    for (int i = kMixLock; i <= kTempo; ++i)
        EXPECT_FALSE (text.contains (getParamSpec (i).id + "=")) << getParamSpec (i).id;
    EXPECT_EQ (tokens[0], getParamSpec (0).id + "=0");
}

TEST (ShoreText, ReadsBackWhatItWrote)
{
    auto v = defaults();
    juce::Random random (7);
    // The unsaved parameters keep their default here, which is also what reading must give back
    // for them.
    for (int i = 0; i < kNumParams; ++i)
        if (! isUnsavedShoreIndex (i))
            v[(size_t) i] = fromKnob (i, random.nextFloat());
    const auto back = readShoreValues (shoreValuesText (v));
    for (int i = 0; i < kNumParams; ++i)
    {
        SCOPED_TRACE (getParamSpec (i).id);
        const float expected = isUnsavedShoreIndex (i) ? getParamSpec (i).def : v[(size_t) i];
        // Rounding to six digits is off by at most 5e-6 of the value, half of what is allowed; the
        // 1e-9 covers expected values of zero.
        EXPECT_NEAR (back[(size_t) i], expected, std::abs (expected) * 1e-5f + 1e-9f);
    }
}

TEST (ShoreText, ReadingClampsAndSkipsWhatItCannotUse)
{
    const auto cutoff = getParamSpec (kCutoff1).id;
    const auto def = getParamSpec (kCutoff1).def;
    struct Case { juce::String text; float cutoff; };
    // Finite numbers are clamped, 1e300 included although it is beyond a float, while nan and the
    // infinities leave the default. In the "nonsense" row the id runs on into "100" without an '='
    // and "=5" has no id, so neither counts. Of two tokens with the same id the later wins.
    const Case cases[] = {
        { cutoff + "=99999", 18000.0f },
        { cutoff + "=-5", 20.0f },
        { cutoff + "=1e300", 18000.0f },
        { cutoff + "=nan", def },
        { cutoff + "=inf", def },
        { cutoff + "=-inf", def },
        { cutoff.toUpperCase() + "=100", def }, // ids match exactly
        { "nonsense " + cutoff + "100 =5", def },
        { cutoff + "=100 " + cutoff + "=200", 200.0f },
        { cutoff + "=300=4", 300.0f },          // the first '=' splits
        { {}, def },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto values = readShoreValues (c.text);
        EXPECT_FLOAT_EQ (values[kCutoff1], c.cutoff);
        // A parameter the text does not name stays at its default.
        EXPECT_EQ (values[2], getParamSpec (2).def);
    }
}
} // namespace
