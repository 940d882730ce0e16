/*
 * Checks how links are stored, listed, forgotten and described. Links sit in two layers of CC,
 * note and NRPN cells, which the tests mostly write directly and read back through getLinks. A
 * link's mode, range and switches share one packed flags word, so the first two tests pin down
 * that packing before the later ones lean on it. The rest drive forget, readLink, describeControl
 * and the learn state.
 */
#include "midimap/MidiMap.h"
#include "midimap/TestTargets.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>

using vesk::MidiMap;
using namespace vesk::test;

namespace
{
TEST (MidiMapFlags, RangeEndsEncodeAsCountsOf4095ths)
{
    struct Case { float v; int count; };
    // Ends round to the nearest count: 0.5 * 4095 = 2047.5 gives 2048, and 0.25 * 4095 = 1023.75
    // gives 1024. Finite values outside 0..1 are clamped, but +infinity is treated like NaN and
    // gives 0, not 4095.
    const Case cases[] = { { 0.0f, 0 }, { 1.0f, 4095 }, { 0.5f, 2048 }, { 0.25f, 1024 }, { -1.0f, 0 },
                           { 2.0f, 4095 }, { NAN, 0 }, { INFINITY, 0 }, { 1.0f / 4095.0f, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.v);
        EXPECT_EQ (MidiMap::encodeRangeEnd (c.v), c.count);
    }
}

TEST (MidiMapFlags, WordsDecodeBackToTheirFields)
{
    struct Case { std::uint32_t word; int mode; bool invert; bool pickup; int minCount; int maxCount; };
    // The all-zero word is a special case that reads as the full range; 0x5 has an empty maximum
    // too, yet reads as 0..0. Modes above 4 come back as 4, whether from a stored word or through
    // makeFlags. A minimum above the maximum (2048 and 1024) is kept as given, not swapped.
    const Case cases[] = {
        { 0u, 0, false, false, 0, 4095 },            // an emptied slot reads absolute 0..1
        { MidiMap::learnedFlags, 0, false, false, 0, 4095 },
        { MidiMap::makeFlags (3, 0.5f, 0.25f, true, true), 3, true, true, 2048, 1024 },
        { 0x00000005u, 4, false, false, 0, 0 },      // mode 5 reads as 14-bit
        { 0x00000017u, 4, false, true, 0, 0 },
        { MidiMap::makeFlags (9, 0, 1, false, false), 4, false, false, 0, 4095 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((int) c.word));
        const auto f = MidiMap::decodeFlags (c.word);
        EXPECT_EQ (f.mode, c.mode);
        EXPECT_EQ (f.invert, c.invert);
        EXPECT_EQ (f.pickup, c.pickup);
        EXPECT_FLOAT_EQ (f.min, (float) c.minCount / 4095.0f);
        EXPECT_FLOAT_EQ (f.max, (float) c.maxCount / 4095.0f);
    }
    EXPECT_EQ (MidiMap::makeFlags (0, 0, 1, false, false), MidiMap::learnedFlags);
}

// Member order matters: map is given raw pointers into params, so params must be built before it
// and destroyed after it.
struct LinksFixture : ::testing::Test
{
    TempHome home;
    TestTargets params;
    MidiMap map { params.pointers(), "VESK PELQUEN" };
};

TEST_F (LinksFixture, AnEmptyMapHasNoLinks)
{
    EXPECT_TRUE (map.getLinks().empty());
    EXPECT_EQ (map.targets.size(), (size_t) MidiMap::numTargets);
    // -1 stands for "none" because 0 is itself a valid target (tMute).
    EXPECT_EQ (map.learnTarget.load(), -1);
    EXPECT_EQ (map.pendingAction.load(), -1);
    EXPECT_EQ (map.programChange.load(), -1);
}

TEST_F (LinksFixture, LinksAreListedUserLayerFirstThenCcsNotesAndNrpns)
{
    // Target cells hold the index plus one, so this 3 is listed as target 2 and 100001 below as
    // 100000. The controller layer is filled first and the CCs out of order, so the expected order
    // can't come from the order of writing.
    map.controllerLayer.ccTarget[(size_t) MidiMap::slotOf (1, 1)] = 3;
    map.userLayer.nrpn[5].target = 100001;
    map.userLayer.nrpn[5].flags = MidiMap::makeFlags (0, 0.25f, 1, true, false);
    // Channel 16 and number 16383 (the largest 14-bit value) are both at their top, and the
    // listing has to recover both from the one key.
    map.userLayer.nrpn[5].key = MidiMap::nrpnKey (16, 16383);
    map.userLayer.noteTarget[(size_t) MidiMap::slotOf (1, 2)] = 8;
    map.userLayer.ccTarget[(size_t) MidiMap::slotOf (2, 0)] = 6;
    map.userLayer.ccFlags[(size_t) MidiMap::slotOf (2, 0)] = MidiMap::makeFlags (2, 0, 0.5f, false, true);
    map.userLayer.ccTarget[(size_t) MidiMap::slotOf (1, 127)] = 5;

    const auto links = map.getLinks();
    // Must be an ASSERT: the loop below runs to links.size() and would read past the end of
    // expected if more came back.
    ASSERT_EQ (links.size(), 5u);

    struct Expected { int channel, number, target; MidiMap::Source source; int mode; bool pickup; bool fromMap; };
    const Expected expected[] = {
        { 1, 127, 4, MidiMap::Source::cc, 0, false, false },
        { 2, 0, 5, MidiMap::Source::cc, 2, true, false },
        { 1, 2, 7, MidiMap::Source::note, 0, false, false },
        { 16, 16383, 100000, MidiMap::Source::nrpn, 0, false, false },
        { 1, 1, 2, MidiMap::Source::cc, 0, false, true },
    };
    for (size_t i = 0; i < links.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (links[i].channel, expected[i].channel);
        EXPECT_EQ (links[i].number, expected[i].number);
        EXPECT_EQ (links[i].target, expected[i].target);
        EXPECT_EQ (links[i].source, expected[i].source);
        EXPECT_EQ (links[i].mode, expected[i].mode);
        EXPECT_EQ (links[i].pickup, expected[i].pickup);
        EXPECT_EQ (links[i].fromControllerMap, expected[i].fromMap);
    }
    EXPECT_FLOAT_EQ (links[1].max, 2048.0f / 4095.0f);
    EXPECT_TRUE (links[3].invert);
    EXPECT_FLOAT_EQ (links[3].min, 1024.0f / 4095.0f);
}

TEST_F (LinksFixture, ForgetDropsEveryLinkOfATargetKeepsASnapshotAndWritesTheFile)
{
    map.userLayer.ccTarget[(size_t) MidiMap::slotOf (1, 7)] = tCutoff + 1;
    map.userLayer.ccFlags[(size_t) MidiMap::slotOf (1, 7)] = MidiMap::learnedFlags;
    map.controllerLayer.noteTarget[(size_t) MidiMap::slotOf (1, 8)] = tCutoff + 1;
    map.controllerLayer.nrpn[3].target = tCutoff + 1;
    map.controllerLayer.nrpn[3].key = MidiMap::nrpnKey (1, 9);
    map.userLayer.ccTarget[(size_t) MidiMap::slotOf (1, 9)] = tResonance + 1;
    // Writing cells directly leaves this count untouched, so it is set by hand to match the one
    // NRPN link.
    map.nrpnLinkCount = 1;
    const int generation = map.generation.load();

    map.forget (tCutoff);

    const auto links = map.getLinks();
    ASSERT_EQ (links.size(), 1u);
    EXPECT_EQ (links[0].target, tResonance);
    EXPECT_EQ (map.userLayer.ccFlags[(size_t) MidiMap::slotOf (1, 7)].load(), 0u);
    // The target cell still names the forgotten parameter although getLinks no longer lists it, so
    // a non-zero target alone doesn't prove that an NRPN slot is in use.
    EXPECT_EQ (map.controllerLayer.nrpn[3].target.load(), tCutoff + 1) << "a freed NRPN slot keeps its cells";
    EXPECT_EQ (map.nrpnLinkCount.load(), 0);
    EXPECT_EQ (map.generation.load(), generation);
    // Two children show that the snapshot is taken before the links are dropped; afterwards only
    // the resonance CC is left.
    EXPECT_EQ (map.previousTree.getNumChildren(), 2) << "the map as it was: two CCs at the root";
    EXPECT_TRUE (map.defaultFile().existsAsFile());
}

TEST_F (LinksFixture, ForgettingATargetWithoutLinksStillSnapshotsAndWrites)
{
    // There is no early exit when nothing matches: the previous snapshot is replaced and the file
    // written all the same.
    map.forget (tResonance);
    EXPECT_TRUE (map.previousTree.isValid());
    EXPECT_TRUE (map.defaultFile().existsAsFile());
}

TEST_F (LinksFixture, TheNrpnTableHoldsAtMost128LinksPerLayer)
{
    const auto nrpnLink = [] (int number, const char* param)
    {
        juce::ValueTree t ("LINK");
        t.setProperty ("channel", 1, nullptr).setProperty ("cc", number, nullptr).setProperty ("param", param, nullptr);
        return t;
    };
    for (int n = 0; n < MidiMap::numNrpnSlots; ++n)
        map.readLink (nrpnLink (n, "t1Cutoff"), map.userLayer, MidiMap::Source::nrpn);

    // With slots filled by numbers 0..127, a new key (500) finds no room and is dropped, while a
    // known key (7) must still be accepted. The table therefore has to be searched for the key
    // before being judged full.
    map.readLink (nrpnLink (500, "t1Cutoff"), map.userLayer, MidiMap::Source::nrpn);
    map.readLink (nrpnLink (7, "t1Resonance"), map.userLayer, MidiMap::Source::nrpn);

    const auto links = map.getLinks();
    ASSERT_EQ (links.size(), (size_t) MidiMap::numNrpnSlots);
    for (const auto& l : links)
        EXPECT_NE (l.number, 500);
    EXPECT_EQ (links[7].target, tResonance) << "a key already present replaces its slot";
    EXPECT_EQ (map.controllerLayer.nrpn[0].key.load(), 0) << "the other layer is apart";
}

TEST (MidiMapControls, DescribeNamesTheControlAndItsChannel)
{
    struct Case { MidiMap::Source source; int channel, number, mode; const char* text; };
    // Modes 1 to 3 share the ENDLESS suffix, and 14-BIT appears for a CC but not for an NRPN in
    // the same mode 4. Notes count octaves from C-2, so 60 is C3 (60 / 12 - 2 = 3), one octave
    // label below what the parameter table's noteName gives.
    const Case cases[] = {
        { MidiMap::Source::cc, 1, 74, 0, "CC 74  ch 1" },
        { MidiMap::Source::cc, 16, 7, 1, "CC 7  ch 16  ENDLESS" },
        { MidiMap::Source::cc, 2, 7, 2, "CC 7  ch 2  ENDLESS" },
        { MidiMap::Source::cc, 2, 7, 3, "CC 7  ch 2  ENDLESS" },
        { MidiMap::Source::cc, 3, 7, 4, "CC 7  ch 3  14-BIT" },
        { MidiMap::Source::note, 10, 60, 0, "NOTE C3  ch 10" },
        { MidiMap::Source::note, 1, 0, 0, "NOTE C-2  ch 1" },
        { MidiMap::Source::note, 1, 127, 0, "NOTE G8  ch 1" },
        { MidiMap::Source::note, 1, 61, 0, "NOTE C#3  ch 1" },
        { MidiMap::Source::nrpn, 2, 130, 4, "NRPN 130  ch 2" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        MidiMap::Link link;
        link.source = c.source;
        link.channel = c.channel;
        link.number = c.number;
        link.mode = c.mode;
        EXPECT_EQ (MidiMap::describeControl (link), juce::String (c.text));
    }
}

TEST_F (LinksFixture, StartLearnRecordsTheCountersAndClearsTheHints)
{
    map.arrivals = 7;
    map.notesDuringLearn = 3;
    map.timeoutShown = map.keyHintShown = true;
    // 100000 lies far beyond the 258 parameter targets and must be stored unchanged, not clamped
    // to them.
    map.startLearn (100000);
    EXPECT_EQ (map.arrivalsAtLearnStart, 7);
    EXPECT_EQ (map.notesAtLearnStart, 3);
    EXPECT_FALSE (map.timeoutShown);
    EXPECT_FALSE (map.keyHintShown);
    EXPECT_EQ (map.learnTarget.load(), 100000);
    map.cancelLearn();
    EXPECT_EQ (map.learnTarget.load(), -1);
}
} // namespace
