/*
 * Checks applyReset, which puts the ticked parts of the sound back to their start: parameter
 * groups, the selected pattern's tracks and the stored shores. Keys mix track names and part
 * names; without a track name the reset covers all four tracks. The expected result is worked out
 * from a table kept here, then compared with the processor's values, patterns, shores and undo
 * labels. A reset that changes something is one undo step and returns the keys that had an effect,
 * while one that changes nothing returns an empty list and leaves the history alone.
 */
#include "ProcessorFixture.h"

#include "model/UndoNames.h"

#include <set>

using namespace vesk::pelquen;
using vesk::pelquen::ui::undoLabelOf;

namespace
{
// The RESET panel's parts as a user reads them off the chips: which template entries and
// globals each names. Anything not listed is never reset.
struct PartEntries
{
    const char* part;
    // Offsets within one track, turned into parameter indexes by paramIndex; the globals below are
    // already full indexes. A part here has one kind or the other, not both.
    std::vector<int> entries; // template entries of every track
    std::vector<int> globals;
};

const std::vector<PartEntries>& resetParts()
{
    // The numbers are written out and not taken from the reset code, so a parameter that moves to
    // another index or part shows up as a failure until this table is updated.
    static const std::vector<PartEntries> parts {
        { "OSC", { 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 51, 52, 53 }, {} },
        { "FILTER", { 17, 18, 19, 20, 21, 22, 23, 24, 54, 55 }, {} },
        { "ENVELOPES", { 25, 26, 27, 28, 29, 30, 31, 32, 33 }, {} },
        { "LFO", { 34, 35, 36, 37, 38, 39, 40, 41, 42, 43 }, {} },
        { "BOTTOM", { 44, 45, 46 }, {} },
        { "TRACK", { 1, 2, 3, 47, 48, 49, 50 }, {} },
        { "ECHO", {}, { 209, 210, 211, 212, 213 } },
        { "SPACE", {}, { 214, 215, 216, 217, 218 } },
        { "MIXER", {}, { 219, 220, 221 } },
    };
    return parts;
}

// The indexes a reset with these keys must put back, by the table above.
std::set<int> expectedResets (const juce::StringArray& keys)
{
    std::array<bool, 4> tracks {};
    bool anyTrack = false;
    // The inner assignment stores each track's flag while the outer one gathers whether any was
    // ticked. For II and FILTER the flags become false, true, false, false and anyTrack is true.
    for (int t = 0; t < 4; ++t)
        anyTrack |= tracks[(size_t) t] = keys.contains (getTrackName (t));
    // Part names without a track name mean every track: FILTER alone gives 4 x 10 = 40 indexes, II
    // with FILTER gives 10.
    if (! anyTrack)
        tracks.fill (true);

    std::set<int> indexes;
    for (const auto& p : resetParts())
    {
        if (! keys.contains (p.part))
            continue;
        for (int t = 0; t < 4; ++t)
            if (tracks[(size_t) t])
                for (int e : p.entries)
                    indexes.insert (paramIndex (t, e));
        // Globals belong to no track, so they go in once whatever track keys are present: III with
        // MIXER still gives its three.
        indexes.insert (p.globals.begin(), p.globals.end());
    }
    return indexes;
}

// A value of the parameter's range away from its default.
float awayFromDefault (int index)
{
    const auto& s = getParamSpec (index);
    // The top of the range is used unless the default already sits there, in which case the bottom
    // is.
    return s.def == s.max ? s.min : s.max;
}

Track busyTrack (int seed)
{
    Track t;
    // The seed makes tracks tell apart by length and lock value. Seed 1 gives length 6 with trigs
    // on steps 0, 2 and 4, accents on 0 and 4, and cutoff locks of 901.
    t.length = 5 + seed;
    t.speed = 2;
    for (int s = 0; s < t.length; s += 2)
    {
        t.steps[(size_t) s].trig = true;
        t.steps[(size_t) s].accent = s % 4 == 0;
        t.steps[(size_t) s].micro = 3;
        t.steps[(size_t) s].setLock (kCutoff, 900.0f + (float) seed);
    }
    return t;
}

struct Reset : vesk::test::ProcessorFixture
{
    std::unique_ptr<VeskPelquenProcessor> p = make (true);

    // The set-up's moves reach the parameter tree and leave the history.
    void settle()
    {
        // The flush has to come before the clear. The other way round, pending moves would enter
        // the history later and add a step the tests don't expect.
        p->apvts.copyState();
        p->undoManager.clearUndoHistory();
    }

    // Every parameter but PATTERN away from its default, as after a long session.
    void moveEverything()
    {
        for (int i = 0; i < kNumParams; ++i)
            if (i != kPattern)
                setPlain (*p, i, awayFromDefault (i));
        settle();
    }

    void fillPatterns (std::initializer_list<int> slots)
    {
        // setPatternTo writes to the selected slot, so the selection visits each slot in turn and
        // is put back afterwards. Track and slot numbers add up to the seed, which makes the slots
        // differ.
        const int was = (int) plain (*p, kPattern);
        for (int slot : slots)
        {
            setPlain (*p, kPattern, (float) slot);
            Pattern pattern;
            for (int t = 0; t < 4; ++t)
                pattern.tracks[(size_t) t] = busyTrack (t + slot);
            p->setPatternTo (pattern, ui::undoName ("FILL"));
        }
        setPlain (*p, kPattern, (float) was);
        settle();
    }

    void storeShores (std::initializer_list<int> slots)
    {
        // The set is copied, changed and put back whole, so shores already stored in other slots
        // stay. No settle follows, since the tests expect no undo entry from putShores.
        auto set = p->shores;
        for (int k : slots)
        {
            VeskPelquenProcessor::Shore shore { "S" + juce::String (k), valuesOf (*p) };
            set[(size_t) k] = shore;
        }
        p->putShores (set);
    }

    bool anyShore() const
    {
        for (const auto& s : p->shores)
            if (s.has_value())
                return true;
        return false;
    }

    juce::StringArray undoLabels() const
    {
        juce::StringArray labels;
        for (const auto& d : p->undoManager.getUndoDescriptions())
            labels.add (undoLabelOf (d));
        return labels;
    }

    void undo()
    {
        // A failed assertion here leaves the helper, skipping the tick, but the calling test goes
        // on.
        ASSERT_TRUE (p->undoManager.undo());
        p->timerCallback();
    }

    const Pattern& slot (int s) const { return p->bank.patterns[(size_t) s]; }
};
} // namespace

TEST_F (Reset, EachPartPutsBackItsParametersOnTheTickedTracksOnly)
{
    const juce::StringArray cases[] = {
        { "FILTER" },
        { "II", "FILTER" },
        { "MIXER" },
        { "I", "IV", "OSC", "ENVELOPES", "LFO", "BOTTOM", "TRACK" },
        { "III", "ECHO", "SPACE", "MIXER" }, // globals ignore the track keys
        { "IV", "TRACK" },
        { "OSC", "FILTER", "ENVELOPES", "LFO", "BOTTOM", "TRACK", "ECHO", "SPACE", "MIXER" },
    };
    moveEverything();
    const auto before = valuesOf (*p);

    for (const auto& keys : cases)
    {
        SCOPED_TRACE (keys.joinIntoString (" "));
        const auto result = p->applyReset (keys);
        // After moveEverything each ticked part has something to put back, so the returned keys
        // equal the given ones, track names included and in the same order.
        EXPECT_EQ (result, keys);
        EXPECT_EQ (undoLabels(), juce::StringArray ("RESET  " + keys.joinIntoString (" ")));

        const auto expected = expectedResets (keys);
        const auto now = valuesOf (*p);
        for (int i = 0; i < kNumParams; ++i)
        {
            // A parameter outside the expected set must keep its earlier value, so resetting too
            // much fails just as resetting too little does.
            const float want = expected.count (i) ? getParamSpec (i).def : before[(size_t) i];
            EXPECT_TRUE (near (now[(size_t) i], want, i)) << getParamSpec (i).id << ": " << now[(size_t) i];
        }

        // Besides testing the undo, this brings the moved values back for the next case, which
        // compares against the same before.
        undo();
        const auto back = valuesOf (*p);
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_TRUE (near (back[(size_t) i], before[(size_t) i], i)) << "undo " << getParamSpec (i).id;
        p->undoManager.clearUndoHistory();
    }
}

TEST_F (Reset, NeverTouchesMuteTransportZuvuviTempoOrThePresetIdentity)
{
    moveEverything();
    p->presetName = "MY SOUND";
    p->factoryIndex = 7;
    const auto before = valuesOf (*p);

    const juce::StringArray everything { "I", "II", "III", "IV", "OSC", "FILTER", "ENVELOPES", "LFO", "BOTTOM",
                                         "TRACK", "PATTERN", "ECHO", "SPACE", "MIXER", "SHORES" };
    // With every key ticked, whatever still holds its moved value afterwards is out of the reset's
    // reach. Mutes stay although their tracks are ticked, and the preset name and index stay
    // although the sound has changed.
    p->applyReset (everything);

    const std::vector<int> kept { paramIndex (0, kMute), paramIndex (1, kMute), paramIndex (2, kMute),
                                  paramIndex (3, kMute), kSeqOn, kPlay, kPattern, kSwing, kKeysMode, kMixLock,
                                  kVivuriOn, kVivuriPos, kVivuriRoute, kVivuriTide, kVivuriTideRate,
                                  kVivuriTideShape, kVivuriCrossing, kVivuriPad, kVivuriPadX, kVivuriPadY, kTempo };
    for (int i : kept)
        EXPECT_TRUE (near (plain (*p, i), before[(size_t) i], i)) << getParamSpec (i).id;
    EXPECT_EQ (p->presetName, "MY SOUND");
    EXPECT_EQ (p->factoryIndex, 7);
}

TEST_F (Reset, PatternEmptiesTheTickedTracksOfThePatternThatPlays)
{
    fillPatterns ({ 0, 3 });
    setPlain (*p, kPattern, 3.0f);
    settle();
    // auto drops the reference that slot returns, so these are copies; references would follow the
    // bank and compare it with itself.
    const auto slot0 = slot (0), slot3 = slot (3);

    struct Case
    {
        juce::StringArray keys;
        std::array<bool, 4> emptied;
    };
    const Case cases[] = {
        { { "I", "PATTERN" }, { true, false, false, false } },
        { { "II", "IV", "PATTERN" }, { false, true, false, true } },
        { { "PATTERN" }, { true, true, true, true } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keys.joinIntoString (" "));
        EXPECT_EQ (p->applyReset (c.keys), c.keys);
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ (slot (3).tracks[(size_t) t], c.emptied[(size_t) t] ? Track {} : slot3.tracks[(size_t) t])
                << "track " << t;
        // Spells out an empty track as length 16 and speed 4. Slot 3's first track was filled with
        // seed 3, so until it is emptied it has length 8 and speed 2.
        EXPECT_EQ (slot (3).tracks[0].length == 16 && slot (3).tracks[0].speed == 4, c.emptied[0]);
        // Slot 0 is filled but not selected, so it must survive each of the resets.
        EXPECT_EQ (slot (0), slot0);
        EXPECT_EQ (undoLabels(), juce::StringArray ("RESET  " + c.keys.joinIntoString (" ")));

        undo();
        EXPECT_EQ (slot (3), slot3);
        p->undoManager.clearUndoHistory();
    }
}

TEST_F (Reset, ShoresEmptyAllEightAndComeBackWithOneUndo)
{
    storeShores ({ 1, 4, 7 });
    const auto stored = p->shores;

    EXPECT_EQ (p->applyReset ({ "SHORES" }), juce::StringArray ("SHORES"));
    EXPECT_FALSE (anyShore());
    EXPECT_EQ (undoLabels(), juce::StringArray ("RESET  SHORES"));

    undo();
    for (int k = 0; k < 8; ++k)
    {
        // Asserted before the names are read, as dereferencing an empty optional below would be
        // undefined.
        ASSERT_EQ (p->shores[(size_t) k].has_value(), stored[(size_t) k].has_value()) << k;
        if (stored[(size_t) k])
        {
            EXPECT_EQ (p->shores[(size_t) k]->name, stored[(size_t) k]->name);
        }
    }
}

TEST_F (Reset, ValuesPatternAndShoresMakeOneUndoStep)
{
    moveEverything();
    fillPatterns ({ 0 });
    storeShores ({ 2 });
    const auto values = valuesOf (*p);
    const auto pattern = slot (0);

    const juce::StringArray keys { "II", "FILTER", "PATTERN", "SHORES" };
    EXPECT_EQ (p->applyReset (keys), keys);
    // The current transaction must still hold the reset's actions here. Values, pattern and shores
    // share it, which is what lets the one undo below restore all three.
    EXPECT_EQ (p->undoManager.getNumActionsInCurrentTransaction() > 0, true);
    EXPECT_EQ (undoLabels(), juce::StringArray ("RESET  II FILTER PATTERN SHORES"));

    undo();
    EXPECT_TRUE (anyShore());
    EXPECT_EQ (slot (0), pattern);
    const auto now = valuesOf (*p);
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_TRUE (near (now[(size_t) i], values[(size_t) i], i)) << getParamSpec (i).id;
    // The set-up was settled, so one undo must use up the history; a second step would mean the
    // reset had been split.
    EXPECT_FALSE (p->undoManager.canUndo());
}

// What a reset reports when some of what is ticked had nothing to put back.
TEST_F (Reset, NothingToResetOpensNoUndoStep)
{
    struct Case
    {
        const char* what;
        juce::StringArray keys;
        // Takes the fixture and not a processor, because p is replaced for each case before this
        // runs. It may be null when a case needs no preparation.
        std::function<void (Reset&)> before;
        juce::StringArray result;
    };
    // Covers keys that name no part, parts already at their start and a ticked track that is empty
    // while another is not. In the last case FILTER alone is returned: a ticked part without
    // effect is left out of the result.
    const Case cases[] = {
        { "a track key alone names nothing", { "I" }, [] (Reset& r) { r.moveEverything(); }, {} },
        { "every part already at its start", { "OSC", "FILTER", "TRACK", "PATTERN", "ECHO", "SHORES" },
          [] (Reset& r) { r.p->applyReset ({ "OSC", "FILTER", "TRACK", "PATTERN", "ECHO" }); }, {} },
        { "shores ticked, none stored", { "SHORES" }, nullptr, {} },
        { "the ticked track is already empty", { "III", "PATTERN" },
          [] (Reset& r)
          {
              Pattern pattern;
              pattern.tracks[0] = busyTrack (1);
              r.p->setPatternTo (pattern, ui::undoName ("FILL"));
          },
          {} },
        { "no shore stored, but a filter moved", { "FILTER", "SHORES" },
          [] (Reset& r) { setPlain (*r.p, paramIndex (1, kCutoff), 200.0f); }, { "FILTER" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        p = make (true);
        if (c.before)
            c.before (*this);
        // Clears whatever the preparation put in the history, including the first reset of the
        // second case, so the count below is due to the tested call alone.
        settle();

        EXPECT_EQ (p->applyReset (c.keys), c.result);
        EXPECT_EQ (p->undoManager.getUndoDescriptions().size(), c.result.isEmpty() ? 0 : 1);
    }
}

TEST_F (Reset, ASecondResetFindsNothingLeft)
{
    moveEverything();
    fillPatterns ({ 0 });
    storeShores ({ 1 });
    const juce::StringArray everything { "OSC", "FILTER", "ENVELOPES", "LFO", "BOTTOM", "TRACK", "PATTERN",
                                         "ECHO", "SPACE", "MIXER", "SHORES" };
    EXPECT_EQ (p->applyReset (everything), everything);
    p->timerCallback();
    // The first reset left each part at its start, so the same keys now give an empty result and
    // the history still holds the one step.
    EXPECT_TRUE (p->applyReset (everything).isEmpty());
    EXPECT_EQ (p->undoManager.getUndoDescriptions().size(), 1);
}

// The undo manager keeps a transaction's name until its first action: had the reset
// opened one and left it empty, the next move from elsewhere would carry its name.
TEST_F (Reset, ANothingResetLendsNoNameToTheNextMove)
{
    settle();
    EXPECT_TRUE (p->applyReset ({ "FILTER" }).isEmpty());

    setPlain (*p, kTempo, 133.0f); // automation, or a pad DRIVE
    // Flushes the tempo move into the undo history now, where it takes whatever transaction name
    // is waiting. That name is what the last check reads.
    p->apvts.copyState();
    // Asserted and not just expected, since the next line reads the first entry.
    ASSERT_EQ (p->undoManager.getUndoDescriptions().size(), 1);
    EXPECT_FALSE (undoLabelOf (p->undoManager.getUndoDescriptions()[0]).startsWith ("RESET"));
}
