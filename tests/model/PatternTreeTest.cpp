/*
 * Tests the conversion between a Bank and its juce::ValueTree form, where patterns hold tracks and
 * a track holds child nodes only for steps that are not empty. Writers edit the tree, with or
 * without an UndoManager, and readers decode it into a Bank that is compared with the expected
 * one, directly or after a pass through XML text. The tests also pin how malformed, stray and
 * duplicate nodes decode, and which writes may register undo actions. A ValueTree is a handle to
 * shared data, so a track or step handle taken early sees later edits made to that same node.
 */
#include "model/PatternTree.h"
#include "model/PelquenParams.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk::pelquen;
namespace ids = vesk::pelquen::tree::ids;

namespace
{
// Sets the properties exactly as given, with no clamping or type conversion, so a test can store
// text, out-of-range or non-finite values that have to be dealt with on reading.
juce::ValueTree makeStep (std::initializer_list<std::pair<const char*, juce::var>> props)
{
    juce::ValueTree node (ids::step);
    for (const auto& p : props)
        node.setProperty (juce::Identifier (p.first), p.second, nullptr);
    return node;
}

// Expected locks are compared by position, so a table row has to list them in slot order.
struct LockExpect
{
    int entry;
    float value;
};

// Skips empty slots but keeps the slot order, so a hole between two locks does not show in the
// result.
std::vector<LockExpect> locksOf (const Step& s)
{
    std::vector<LockExpect> out;
    for (const auto& l : s.locks)
        if (! l.isEmpty())
            out.push_back ({ l.param, l.value });
    return out;
}

// Slide stays false on purpose of the checks below: a field at its default must not appear as a
// property. Other tests spell out this step's micro, cond and locks text, so changing a value here
// means changing them too.
Step sampleStep()
{
    Step s;
    s.trig = true;
    s.accent = true;
    s.cond = kCond2of4;
    s.micro = 3;
    s.setLock (kCutoff, 1200.0f);
    s.setLock (kResonance, 0.65f);
    return s;
}

// Puts a tree through its XML text form, as saved state and preset files do.
juce::ValueTree viaXml (const juce::ValueTree& tree)
{
    // The XML form keeps no number types, so a length stored as the int 12 comes back as the text
    // "12" and the readers and writers have to cope with both.
    auto xml = juce::parseXML (tree.toXmlString());
    return juce::ValueTree::fromXml (*xml);
}

juce::ValueTree bankTree (const Bank& bank)
{
    // Starts from the complete default structure, so each writeTrack call finds its pattern and
    // track in place. The null undo manager keeps this setup out of any undo history.
    auto tree = tree::make();
    for (int p = 0; p < kNumPatterns; ++p)
        for (int t = 0; t < kPatternTracks; ++t)
            tree::writeTrack (tree, p, t, bank.patterns[(size_t) p].tracks[(size_t) t], nullptr);
    return tree;
}

// Fills a bank with varied but repeatable content: the generator is created here with a fixed
// seed, so each call returns an equal bank. The order of the random calls is part of that result,
// and adding or moving one changes the steps that follow.
Bank busyBank()
{
    Bank bank;
    juce::Random rng (1234);
    for (auto& p : bank.patterns)
        for (auto& t : p.tracks)
        {
            // nextInt (n) returns 0 to n - 1, so lengths run from 1 to 64 and speeds from 0 to 6.
            // All values drawn here must be in range, or the reader would clamp them and the round
            // trip would no longer compare equal.
            t.length = 1 + rng.nextInt (64);
            t.speed = rng.nextInt (7);
            for (auto& s : t.steps)
            {
                // Roughly two steps in three stay empty, so a track mixes stored and absent step
                // nodes.
                if (rng.nextInt (3) != 0)
                    continue;
                s.trig = rng.nextBool();
                s.slide = rng.nextBool();
                s.accent = rng.nextBool();
                s.cond = (std::uint8_t) rng.nextInt (23);
                // 0..46 minus 23 gives -23..23, the full range the reader accepts.
                s.micro = (std::int8_t) (rng.nextInt (47) - 23);
                // Draws up to three locks. The same entry may be drawn twice, in which case
                // setLock replaces the first value and the step ends up with fewer.
                for (int k = rng.nextInt (4); --k >= 0;)
                {
                    const int e = 1 + rng.nextInt (55);
                    const auto& info = getTrackSpec (e);
                    // Four decimals survive the text form exactly.
                    const float v = info.min + (float) rng.nextInt (1000) / 1000.0f * (info.max - info.min);
                    // The value is rounded before it is stored because locksText writes four
                    // decimals. An unrounded 0.123456 would come back as 0.1235 and fail the
                    // equality checks.
                    s.setLock (e, juce::String (v, 4).getFloatValue());
                }
            }
        }
    return bank;
}
} // namespace

TEST (PatternTree, MakeBuildsEightPatternsOfFourDefaultTracks)
{
    const auto tree = tree::make();
    EXPECT_TRUE (tree.hasType (ids::patterns));
    ASSERT_EQ (tree.getNumChildren(), 8);
    for (int p = 0; p < 8; ++p)
    {
        const auto pattern = tree.getChild (p);
        EXPECT_TRUE (pattern.hasType (ids::pattern));
        EXPECT_EQ ((int) pattern.getProperty (ids::index), p);
        ASSERT_EQ (pattern.getNumChildren(), 4);
        for (int t = 0; t < 4; ++t)
        {
            const auto track = pattern.getChild (t);
            EXPECT_TRUE (track.hasType (ids::track));
            EXPECT_EQ ((int) track.getProperty (ids::index), t);
            EXPECT_EQ ((int) track.getProperty (ids::length), 16);
            EXPECT_EQ ((int) track.getProperty (ids::speed), 4);
            // Default steps have no nodes, so a fresh track has no children.
            EXPECT_EQ (track.getNumChildren(), 0);
        }
    }
}

TEST (PatternTree, ReadStepDecodesAndClamps)
{
    struct Case
    {
        const char* what;
        juce::ValueTree node;
        bool trig;
        int cond, micro;
        std::vector<LockExpect> locks;
    };
    // Absent and non-finite numbers decode to the default, while huge finite ones clamp, so a cond
    // of 1e30 becomes 22. Fractions are cut toward zero: 3.7 gives 3 and "-2.9" gives -2. A lock
    // token without a readable number counts as 0 and is then clamped, which makes a bare "Cutoff"
    // its minimum of 20. With nine lock entries the first eight fill the slots and Osc2Wave is
    // dropped.
    const std::vector<Case> cases = {
        { "absent properties", makeStep ({ { "index", 3 } }), false, 0, 0, {} },
        { "xml texts", makeStep ({ { "trig", "1" }, { "cond", "5" }, { "micro", "-7" } }), true, 5, -7, {} },
        { "cond 40", makeStep ({ { "cond", 40 } }), false, 22, 0, {} },
        { "cond -3", makeStep ({ { "cond", -3 } }), false, 0, 0, {} },
        { "micro -99", makeStep ({ { "micro", -99 } }), false, 0, -23, {} },
        { "micro 99", makeStep ({ { "micro", 99 } }), false, 0, 23, {} },
        { "non-finite numbers", makeStep ({ { "cond", std::nan ("") }, { "micro", HUGE_VAL } }), false, 0, 0, {} },
        { "huge numbers", makeStep ({ { "cond", 1.0e30 }, { "micro", -1.0e30 } }), false, 22, -23, {} },
        { "fractions", makeStep ({ { "cond", 3.7 }, { "micro", "-2.9" } }), false, 3, -2, {} },
        { "two locks", makeStep ({ { "locks", "Cutoff=1200.0000 Resonance=0.6500" } }), false, 0, 0,
          { { kCutoff, 1200.0f }, { kResonance, 0.65f } } },
        { "above max", makeStep ({ { "locks", "Cutoff=99999" } }), false, 0, 0, { { kCutoff, 18000.0f } } },
        { "below min", makeStep ({ { "locks", "Osc1Tune=-99" } }), false, 0, 0, { { kOsc1Tune, -24.0f } } },
        { "mute and wrong case", makeStep ({ { "locks", "Mute=1 cutoff=500" } }), false, 0, 0, {} },
        { "unknown key", makeStep ({ { "locks", "Wobble=3 Note=40" } }), false, 0, 0, { { kNote, 40.0f } } },
        { "no equals", makeStep ({ { "locks", "Cutoff" } }), false, 0, 0, { { kCutoff, 20.0f } } },
        { "no number", makeStep ({ { "locks", "Resonance=abc" } }), false, 0, 0, { { kResonance, 0.0f } } },
        { "repeated entry", makeStep ({ { "locks", "Cutoff=500 Cutoff=600" } }), false, 0, 0, { { kCutoff, 600.0f } } },
        { "doubled spaces", makeStep ({ { "locks", "  Cutoff=500  Drive=0.5 " } }), false, 0, 0,
          { { kCutoff, 500.0f }, { kDrive, 0.5f } } },
        { "nine entries", makeStep ({ { "locks", "Note=40 Velocity=1 Length=2 Osc1Wave=1 Osc1Tune=3 Osc1Fine=4 "
                                                   "Osc1Pw=0.3 Osc1Level=0.2 Osc2Wave=3" } }),
          false, 0, 0,
          { { kNote, 40.0f }, { kVelocity, 1.0f }, { kLength, 2.0f }, { kOsc1Wave, 1.0f }, { kOsc1Tune, 3.0f },
            { kOsc1Fine, 4.0f }, { kOsc1Pw, 0.3f }, { kOsc1Level, 0.2f } } },
        // Non-finite numbers count as absent: the token is skipped, not clamped.
        { "nan", makeStep ({ { "locks", "Cutoff=nan Drive=0.5" } }), false, 0, 0, { { kDrive, 0.5f } } },
        { "inf", makeStep ({ { "locks", "Cutoff=inf" } }), false, 0, 0, {} },
        { "-inf", makeStep ({ { "locks", "Cutoff=-inf" } }), false, 0, 0, {} },
        { "overflow", makeStep ({ { "locks", "Cutoff=1e999" } }), false, 0, 0, {} },
        { "huge but finite", makeStep ({ { "locks", "Cutoff=1e300" } }), false, 0, 0, { { kCutoff, 18000.0f } } },
        { "NaN spelled", makeStep ({ { "locks", "Resonance=NaN Note=-nan" } }), false, 0, 0, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto s = tree::readStep (c.node);
        EXPECT_EQ (s.trig, c.trig);
        EXPECT_EQ ((int) s.cond, c.cond);
        EXPECT_EQ ((int) s.micro, c.micro);
        const auto got = locksOf (s);
        // Has to be an ASSERT, since the loop below indexes both vectors with the same counter.
        ASSERT_EQ (got.size(), c.locks.size());
        for (size_t k = 0; k < got.size(); ++k)
        {
            EXPECT_EQ (got[k].entry, c.locks[k].entry);
            EXPECT_FLOAT_EQ (got[k].value, c.locks[k].value);
        }
    }
}

TEST (PatternTree, LocksTextUsesFourDecimalsInSlotOrder)
{
    Step s;
    s.setLock (kCutoff, 1200.0f);
    s.setLock (kResonance, 0.5f);
    s.setLock (kEnvAmount, -0.25f);
    // Before this line the slots hold Cutoff, Resonance and EnvAmount. Clearing slot 1 lets the
    // next lock land in the middle, so the text shows slot order and not the order in which the
    // locks were set.
    s.locks[1] = Lock {};
    s.setLock (kOsc2Tune, -12.0f); // fills the hole in slot 1
    EXPECT_EQ (tree::locksText (s), "Cutoff=1200.0000 Osc2Tune=-12.0000 EnvAmount=-0.2500");
    EXPECT_EQ (tree::locksText (Step()), "");

    Step r;
    r.setLock (kVelocity, 0.123456f);
    EXPECT_EQ (tree::locksText (r), "Velocity=0.1235");
}

TEST (PatternTree, ReadBankClampsTracksAndIgnoresStrayNodes)
{
    auto tree = tree::make();
    auto t0 = tree::trackNode (tree, 0, 0);
    auto t1 = tree::trackNode (tree, 0, 1);
    auto t2 = tree::trackNode (tree, 0, 2);
    auto t3 = tree::trackNode (tree, 0, 3);
    // Each track gets a different kind of bad value: 0 is raised to length 1, 100 is cut to 64,
    // speed 9 to 6 and -2 raised to 0, while the removed properties fall back to 16 and 4.
    t0.setProperty (ids::length, 0, nullptr);
    t1.setProperty (ids::length, 100, nullptr);
    t1.setProperty (ids::speed, 9, nullptr);
    t2.removeProperty (ids::length, nullptr);
    t2.removeProperty (ids::speed, nullptr);
    t3.setProperty (ids::length, "12", nullptr); // as XML gives it back
    t3.setProperty (ids::speed, -2, nullptr);
    auto t13 = tree::trackNode (tree, 1, 3);
    // NaN has no place in the range and gives the default length of 16; 1e30 is finite, so it
    // clamps to the top speed of 6.
    t13.setProperty (ids::length, std::nan (""), nullptr);
    t13.setProperty (ids::speed, 1.0e30, nullptr);

    // Stray nodes: out-of-range indexes and foreign types.
    juce::ValueTree p8 (ids::pattern);
    p8.setProperty (ids::index, 8, nullptr);
    tree.appendChild (p8, nullptr);
    juce::ValueTree tr4 (ids::track);
    tr4.setProperty (ids::index, 4, nullptr);
    tree::patternNode (tree, 1).appendChild (tr4, nullptr);
    juce::ValueTree other ("OTHER");
    // Index 2 is in range, so only the node's type sets it apart from a real pattern.
    other.setProperty (ids::index, 2, nullptr);
    other.appendChild (juce::ValueTree (ids::track), nullptr);
    tree.appendChild (other, nullptr);
    // 64 and -1 lie just outside the 0..63 step range. Both nodes carry a trig, so applying either
    // one would raise the count at the end.
    for (int i : { 64, -1 })
        t0.appendChild (makeStep ({ { "index", i }, { "trig", true } }), nullptr);
    // A step child of any type counts.
    auto odd = makeStep ({ { "index", 9 }, { "trig", true } });
    juce::ValueTree weird ("NOTASTEP");
    weird.copyPropertiesFrom (odd, nullptr);
    t0.appendChild (weird, nullptr);

    Bank bank;
    bank.patterns[5].tracks[2].length = 3; // readBank starts from a fresh bank
    tree::readBank (tree, bank);

    struct Case { int track, length, speed; };
    for (const auto& c : { Case { 0, 1, 4 }, Case { 1, 64, 6 }, Case { 2, 16, 4 }, Case { 3, 12, 0 } })
    {
        SCOPED_TRACE (c.track);
        EXPECT_EQ (bank.patterns[0].tracks[(size_t) c.track].length, c.length);
        EXPECT_EQ (bank.patterns[0].tracks[(size_t) c.track].speed, c.speed);
    }
    EXPECT_EQ (bank.patterns[1].tracks[3].length, 16);
    EXPECT_EQ (bank.patterns[1].tracks[3].speed, 6);
    EXPECT_EQ (bank.patterns[5].tracks[2].length, 16);
    EXPECT_TRUE (bank.patterns[0].tracks[0].steps[9].trig);
    // A total of one shows that only the node with index 9 was decoded, and that no stray node
    // spilled into another step, track or pattern.
    int trigs = 0;
    for (const auto& p : bank.patterns)
        for (const auto& t : p.tracks)
            for (const auto& s : t.steps)
                trigs += s.trig ? 1 : 0;
    EXPECT_EQ (trigs, 1);

    Bank fromEmpty;
    fromEmpty.patterns[0].tracks[0].length = 7;
    // A root of an unrelated type with no children still resets the target, so the length of 7 set
    // above must not survive.
    tree::readBank (juce::ValueTree ("ANYTHING"), fromEmpty);
    EXPECT_EQ (fromEmpty, Bank());
}

TEST (PatternTree, BankSurvivesWriteAndXmlRoundTrip)
{
    const auto bank = busyBank();
    const auto tree = bankTree (bank);
    // Reading the tree both directly and through XML tells a fault in the writer or reader apart
    // from one that only shows once the values have become text.
    Bank direct, reloaded;
    tree::readBank (tree, direct);
    tree::readBank (viaXml (tree), reloaded);
    EXPECT_EQ (direct, bank);
    EXPECT_EQ (reloaded, bank);
}

TEST (PatternTree, WritesThatChangeNothingLeaveNoUndoAction)
{
    const auto bank = busyBank();
    struct Case
    {
        const char* what;
        void (*write) (juce::ValueTree&, const Bank&, juce::UndoManager*);
    };
    // Each write gets the bank decoded from the tree just before it, so the rows can write back
    // exactly what is stored.
    const Case cases[] = {
        { "empty step where none is stored",
          [] (juce::ValueTree& t, const Bank&, juce::UndoManager* um) {
              // Depends on busyBank leaving step 40 of this track empty. With another seed the
              // step may be stored, and this write would then remove its node and register an
              // action.
              auto track = tree::trackNode (t, 7, 3);
              tree::writeStep (track, 40, Step(), um);
          } },
        { "same step again",
          [] (juce::ValueTree& t, const Bank&, juce::UndoManager* um) {
              auto track = tree::trackNode (t, 2, 1);
              // Matches the step that the loop below stores at the same place before the undo
              // manager exists.
              tree::writeStep (track, 5, sampleStep(), um);
          } },
        { "same tracks again",
          [] (juce::ValueTree& t, const Bank& b, juce::UndoManager* um) {
              for (int p = 0; p < kNumPatterns; ++p)
                  for (int k = 0; k < kPatternTracks; ++k)
                      tree::writeTrack (t, p, k, b.patterns[(size_t) p].tracks[(size_t) k], um);
          } },
        { "structure lookups",
          [] (juce::ValueTree& t, const Bank&, juce::UndoManager*) {
              // The lookups take no undo manager, so for this row the unchanged XML text is the
              // check that matters: finding nodes that exist must not add or alter anything.
              tree::patternNode (t, 3);
              tree::trackNode (t, 6, 2);
          } },
    };

    // After XML the stored properties are text. A writer that treated "3" and 3 as different would
    // rewrite each one and register actions, which only the second pass can reveal.
    for (bool throughXml : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (throughXml ? " (after xml)" : ""));
            auto tree = bankTree (bank);
            auto track = tree::trackNode (tree, 2, 1);
            tree::writeStep (track, 5, sampleStep(), nullptr);
            if (throughXml)
                tree = viaXml (tree);
            // Read after the sample step and the XML pass are in place, so it describes the tree
            // exactly as the write will find it.
            Bank before;
            tree::readBank (tree, before);
            const auto text = tree.toXmlString();

            juce::UndoManager um;
            um.beginNewTransaction ("write");
            c.write (tree, before, &um);
            EXPECT_EQ (um.getNumActionsInCurrentTransaction(), 0);
            EXPECT_FALSE (um.canUndo());
            EXPECT_EQ (tree.toXmlString(), text);
        }
}

TEST (PatternTree, WriteStepTouchesOnlyWhatChanged)
{
    auto tree = tree::make();
    auto track = tree::trackNode (tree, 0, 0);
    juce::UndoManager um;

    um.beginNewTransaction ("add");
    tree::writeStep (track, 4, sampleStep(), &um);
    // This handle stays on the same node through the edit and the undo below, so the checks on it
    // see the stored step change in place and not a replacement node.
    auto node = track.getChild (0);
    ASSERT_TRUE (node.isValid());
    EXPECT_EQ ((int) node.getProperty (ids::index), 4);
    EXPECT_EQ (node.getProperty (ids::locks).toString(), "Cutoff=1200.0000 Resonance=0.6500");
    // Slide is false in the sample step, and default values are left out of the node.
    EXPECT_FALSE (node.hasProperty (ids::slide));

    // micro 3 -> 0 removes the property and leaves the rest alone.
    auto s = sampleStep();
    s.micro = 0;
    um.beginNewTransaction ("micro");
    tree::writeStep (track, 4, s, &um);
    // A single action shows that only the changed property was written; rewriting the whole step
    // would register more.
    EXPECT_EQ (um.getNumActionsInCurrentTransaction(), 1);
    EXPECT_FALSE (node.hasProperty (ids::micro));
    EXPECT_EQ ((int) node.getProperty (ids::cond), (int) kCond2of4);
    EXPECT_TRUE ((bool) node.getProperty (ids::trig));

    // Undoing the micro edit brings it back; undoing the add removes the whole node.
    ASSERT_TRUE (um.undo());
    EXPECT_EQ ((int) node.getProperty (ids::micro), 3);
    // The second undo reverts the "add" transaction, which holds the node's creation together with
    // its properties.
    ASSERT_TRUE (um.undo());
    EXPECT_EQ (track.getNumChildren(), 0);

    // Writing an empty step over a stored one removes the node.
    tree::writeStep (track, 4, sampleStep(), nullptr);
    tree::writeStep (track, 4, Step(), nullptr);
    EXPECT_EQ (track.getNumChildren(), 0);
}

TEST (PatternTree, WriteTrackCreatesStructureThatUndoKeeps)
{
    // A bare root without patterns, unlike the one tree::make returns, so writeTrack has to create
    // what it needs.
    juce::ValueTree tree (ids::patterns);
    Track value;
    value.length = 9;
    value.speed = 2;
    // The first and last steps are used, to catch an index that is off by one at either end.
    value.steps[0] = sampleStep();
    value.steps[63].slide = true;

    juce::UndoManager um;
    um.beginNewTransaction ("write");
    tree::writeTrack (tree, 3, 2, value, &um);
    Bank bank;
    tree::readBank (tree, bank);
    EXPECT_EQ (bank.patterns[3].tracks[2], value);

    const auto pattern = tree::patternNode (tree, 3);
    // Writing track 2 alone creates pattern 3 with all four of its tracks.
    ASSERT_EQ (pattern.getNumChildren(), 4);
    // Undo takes back the track's contents but not the pattern and track nodes made to hold them,
    // so handles to that structure stay attached to the tree. The tracks return to length 16,
    // speed 4 and no steps.
    ASSERT_TRUE (um.undo());
    ASSERT_EQ (tree.getNumChildren(), 1);
    ASSERT_EQ (pattern.getNumChildren(), 4);
    for (const auto& t : pattern)
    {
        EXPECT_EQ (t.getNumChildren(), 0);
        EXPECT_EQ ((int) t.getProperty (ids::length), 16);
        EXPECT_EQ ((int) t.getProperty (ids::speed), 4);
    }
}

// Where two nodes share an index the decoder applies the later one; the writers
// must edit that same node, or an edit would change nothing audible.
TEST (PatternTree, DuplicateNodesAreEditedWhereTheyAreDecoded)
{
    struct Case
    {
        const char* what;
        void (*duplicate) (juce::ValueTree&);
    };
    const Case cases[] = {
        { "duplicate STEP",
          [] (juce::ValueTree& t) {
              auto track = tree::trackNode (t, 0, 1);
              // Appended after the sample step already stored at index 5, so this is the node that
              // decides what step 5 decodes to.
              track.appendChild (makeStep ({ { "index", 5 }, { "trig", true }, { "micro", 4 } }), nullptr);
          } },
        { "duplicate TRACK",
          [] (juce::ValueTree& t) {
              auto pattern = tree::patternNode (t, 0);
              juce::ValueTree track (ids::track);
              track.setProperty (ids::index, 1, nullptr);
              track.setProperty (ids::length, 12, nullptr);
              // This later track has a step 9 but no step 5, while the earlier track keeps its
              // step 5. Clearing step 5 must not let that earlier one show through.
              track.appendChild (makeStep ({ { "index", 9 }, { "accent", true } }), nullptr);
              pattern.appendChild (track, nullptr);
          } },
        { "duplicate PATTERN",
          [] (juce::ValueTree& t) {
              // The copy is taken before micro becomes -9, so the two patterns differ: the
              // appended copy still has 3, and an edit or a tidy-up that picked the wrong one
              // changes the decoded bank.
              auto copy = tree::patternNode (t, 0).createCopy();
              tree::trackNode (t, 0, 1).getChild (0).setProperty (ids::micro, -9, nullptr);
              t.appendChild (copy, nullptr);
          } },
    };

    // The writers have to work on a tree that still has its duplicates as well as on one that
    // dropDuplicates has reduced.
    for (bool tidied : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (tidied ? " (tidied)" : ""));
            auto tree = tree::make();
            auto track = tree::trackNode (tree, 0, 1);
            tree::writeStep (track, 5, sampleStep(), nullptr);
            c.duplicate (tree);

            Bank before;
            // Records what the duplicated tree decodes to, as the baseline both for the tidying
            // check and for the edit.
            tree::readBank (tree, before);
            if (tidied)
            {
                tree::dropDuplicates (tree);
                Bank after;
                tree::readBank (tree, after);
                EXPECT_EQ (after, before) << "tidying must not change what plays";
            }

            // An edit through the writers lands in what is decoded.
            auto edited = before.patterns[0].tracks[1];
            // Replaces step 5 and clears step 9. Only the duplicate TRACK row stores a step 9, so
            // there the write also has to remove a node.
            edited.steps[5] = Step();
            edited.steps[5].slide = true;
            edited.steps[9] = Step();
            edited.length = 33;
            tree::writeTrack (tree, 0, 1, edited, nullptr);
            Bank after;
            tree::readBank (tree, after);
            EXPECT_EQ (after.patterns[0].tracks[1], edited);

            // And clearing a step clears it, even where an earlier duplicate held one.
            auto t1 = tree::trackNode (tree, 0, 1);
            // The track is looked up again because the handle taken before the duplication may
            // belong to a node that is no longer the decoded one, or that tidying has removed.
            tree::writeStep (t1, 5, Step(), nullptr);
            tree::readBank (tree, after);
            EXPECT_TRUE (after.patterns[0].tracks[1].steps[5].isEmpty());
        }
}

TEST (PatternTree, DropDuplicatesKeepsTheLastOfEachIndex)
{
    auto tree = tree::make();
    auto track = tree::trackNode (tree, 4, 0);
    track.appendChild (makeStep ({ { "index", 2 }, { "trig", true } }), nullptr);
    track.appendChild (makeStep ({ { "index", 2 }, { "accent", true } }), nullptr);
    tree.appendChild (tree::patternNode (tree, 6).createCopy(), nullptr);
    // Eight patterns from make plus the appended copy of pattern 6.
    ASSERT_EQ (tree.getNumChildren(), 9);

    // The lookup returns the later of the two nodes with index 2, the one that carries the accent.
    // For an index with no node it returns an invalid tree and does not create one.
    EXPECT_TRUE ((bool) tree::stepNode (track, 2).getProperty (ids::accent));
    EXPECT_FALSE (tree::stepNode (track, 3).isValid());

    tree::dropDuplicates (tree);
    EXPECT_EQ (tree.getNumChildren(), 8);
    auto kept = tree::trackNode (tree, 4, 0);
    ASSERT_EQ (kept.getNumChildren(), 1);
    EXPECT_TRUE ((bool) kept.getChild (0).getProperty (ids::accent));
    // Duplicates are dropped whole and not merged, so the trig of the earlier node does not carry
    // over to the one that stays.
    EXPECT_FALSE (kept.getChild (0).hasProperty (ids::trig));
}
