/*
 * Tests which controller map files a product accepts, what loading one changes, and how map files
 * are found on disk. JSON text goes through loadControllerMap, which fills the controller layer
 * and reports linked and skipped counts, a name and a message. Learned links sit in a separate
 * user layer that wins over it. Both layers store a target plus one, so 0 means no link. A refused
 * file leaves the state alone, whereas a file that fits the product replaces the controller layer
 * even when nothing in it links.
 */
#include "midimap/ControllerJobs.h"
#include "midimap/MidiMap.h"
#include "midimap/TestTargets.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <unistd.h>

using vesk::MidiMap;
using namespace vesk::test;

namespace
{
// Any JSON value; the framework's parser takes only objects and arrays at the top.
juce::var jsonValue (const juce::String& text)
{
    // The text is wrapped in an array and element 0 is taken back out, so a bare string such as
    // "ALL" parses, and [1, 2] comes back as the whole array rather than its first number.
    juce::var v;
    EXPECT_TRUE (juce::JSON::parse ("[" + text + "]", v).wasOk()) << text;
    return v[0];
}

// For whole map files, whose top level is already an object. A parse error is reported together
// with the text but does not stop the test.
juce::var json (const juce::String& text)
{
    juce::var v;
    const auto r = juce::JSON::parse (text, v);
    EXPECT_TRUE (r.wasOk()) << text;
    return v;
}

// Members are built in this order and destroyed in reverse, so home exists before the map and
// outlives it, and params is ready when the map takes its pointers.
struct MapsFixture : ::testing::Test
{
    TempHome home;
    TestTargets params;
    std::unique_ptr<MidiMap> map = std::make_unique<MidiMap> (params.pointers(), "VESK PELQUEN");

    // The job table is handed over separately from the constructor. The maps below name jobs such
    // as MAIN 1, so it has to be in place before a load.
    void SetUp() override { map->jobs = vesk::pelquen::makeControllerJobs(); }

    // Parent folders are created first, so a path such as sub/deeper/Desk 1.veskmap works in an
    // empty home.
    juce::File write (const juce::String& relativePath, const juce::String& text)
    {
        auto f = MidiMap::controllersFolder().getChildFile (relativePath);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
        return f;
    }

    // The table holds the target plus one, so an empty slot, stored as 0, comes back as -1.
    // Channels count from 1.
    int ccTarget (int channel, int number) const { return map->controllerLayer.ccTarget[(size_t) MidiMap::slotOf (channel, number)].load() - 1; }
};

TEST (ControllerMapProducts, MatchLevels)
{
    TestTargets params;
    MidiMap map (params.pointers(), "VESK PELQUEN");
    struct Case { const char* product; int level; };
    // Level 2 names this product, 1 means all products and 0 no match. Case and outer spaces are
    // ignored, but an inner difference such as a missing space is not. A list gives its best
    // entry, not its first: ["VESK ALL", "PELQUEN"] is 2. An empty string reads as all products,
    // while an empty list matches nothing.
    const Case cases[] = {
        { R"("*")", 1 }, { R"("")", 1 }, { R"("ALL")", 1 }, { R"(" vesk all ")", 1 },
        { R"("VESK PELQUEN")", 2 }, { R"("  vesk pelquen ")", 2 }, { R"("PELQUEN")", 2 }, { R"("pelquen")", 2 },
        { R"("VESK ORBANE")", 0 }, { R"("VESKPELQUEN")", 0 }, { R"("VESK PELQUEN 2")", 0 },
        { R"(["VESK ALL", "PELQUEN"])", 2 }, { R"(["VESK ORBANE", "*"])", 1 }, { R"([])", 0 }, { R"(["OTHER"])", 0 },
        { R"([["PELQUEN"]])", 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.product);
        EXPECT_EQ (map.matchesProduct (jsonValue (c.product)), c.level);
    }
    EXPECT_EQ (map.matchesProduct (juce::var()), 1) << "no product text reads as every product";
}

TEST (ControllerMapProducts, AProductNameWithoutTheFamilyPrefixMatchesOnlyItself)
{
    TestTargets params;
    // The prefix is optional on either side: this product has none, yet a map that says "VESK
    // ORBANE" still reaches level 2.
    MidiMap map (params.pointers(), "Orbane");
    EXPECT_EQ (map.matchesProduct ("ORBANE"), 2);
    EXPECT_EQ (map.matchesProduct ("VESK ORBANE"), 2);
    EXPECT_EQ (map.matchesProduct ("VESK PELQUEN"), 0);
}

TEST (ControllerMapProducts, WhatFits)
{
    TestTargets params;
    MidiMap map (params.pointers(), "VESK PELQUEN");
    struct Case { const char* text; bool fits; };
    // A file fits when its version is at least 1 and one of its templates matches; a template
    // without a product counts as matching. Version 2 fits here although loadControllerMap refuses
    // it, so a newer file can still be listed and then explain itself when loaded.
    const Case cases[] = {
        { R"({"veskmap": 1, "templates": [{}]})", true },
        { R"({"veskmap": 2, "templates": [{"product": "PELQUEN"}]})", true },
        { R"({"veskmap": 1, "templates": [{"product": "OTHER"}, {"product": "ALL"}]})", true },
        { R"({"veskmap": 1, "templates": [{"product": "OTHER"}]})", false },
        { R"({"veskmap": 1, "templates": []})", false },
        { R"({"veskmap": 1, "templates": {}})", false },
        { R"({"veskmap": 0, "templates": [{}]})", false },
        { R"({"templates": [{}]})", false },
        { R"([{"veskmap": 1, "templates": [{}]}])", false },
        { R"("veskmap")", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (map.fitsProduct (jsonValue (c.text)), c.fits);
    }
}

TEST_F (MapsFixture, RefusedFilesChangeNothingAndSayWhy)
{
    map->linkUser (MidiMap::Source::cc, 1, 1, tCutoff);
    // Index 9 is CC 9 on channel 1. The added one keeps target 0 apart from an empty slot.
    map->controllerLayer.ccTarget[9] = tResonance + 1;
    map->controllerMapName = "Old";
    // Taken after the setup, so a change seen at the end can come only from the refused loads.
    const int generation = map->generation.load();

    struct Case { const char* text; const char* message; };
    const Case cases[] = {
        { R"([1, 2])", "NOT A VESK MAP" },
        { R"({"templates": [{}]})", "NOT A VESK MAP" },
        { R"({"veskmap": -1, "templates": [{}]})", "NOT A VESK MAP" },
        { R"({"veskmap": 2, "templates": [{}]})", "MADE FOR A NEWER VESK: UPDATE THIS PRODUCT" },
        { R"({"veskmap": 1, "templates": [{"product": "VESK ORBANE"}]})", "NOTHING IN THIS MAP FOR VESK PELQUEN" },
        { R"({"veskmap": 1})", "NOTHING IN THIS MAP FOR VESK PELQUEN" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto r = map->loadControllerMap (jsonValue (c.text), "file");
        EXPECT_FALSE (r.ok);
        EXPECT_EQ (r.linked, 0);
        EXPECT_EQ (r.skipped, 0);
        EXPECT_TRUE (r.name.isEmpty());
        EXPECT_EQ (r.message, juce::String (c.message));
    }
    EXPECT_EQ (map->controllerMapName, "Old");
    EXPECT_EQ (ccTarget (1, 9), tResonance);
    EXPECT_EQ (map->generation.load(), generation);
    // A refusal comes before the old map is set aside and before anything is saved. The linkUser
    // call above has written no file either.
    EXPECT_FALSE (map->previousTree.isValid());
    EXPECT_FALSE (map->defaultFile().exists());
}

TEST_F (MapsFixture, ALoadedMapReportsItsControlsAndWhatItSkipped)
{
    // 12 controls assigned, 3 assignments that find no control or no target.
    juce::String controls, assigns;
    // Builds k0 to k11 on CC 20 to 31 and assigns them MAIN 1 to MAIN 12, so k11 is CC 31 and MAIN
    // 12.
    for (int i = 0; i < 12; ++i)
    {
        controls << (i > 0 ? "," : "") << R"({"id": "k)" << i << R"(", "cc": )" << (20 + i) << "}";
        assigns << (i > 0 ? "," : "") << R"({"control": "k)" << i << R"(", "job": "MAIN )" << (i + 1) << R"("})";
    }
    // One unknown control, one unknown job and one unknown parameter. The controls k0 and k1 exist
    // and are already linked, which shows that skips are counted per assignment: 15 assignments
    // give 12 linked and 3 skipped.
    assigns << R"(, {"control": "nope", "job": "MAIN 1"}, {"control": "k0", "job": "MAIN 99"}, {"control": "k1", "param": "t9Cutoff"})";
    const auto text = R"({"veskmap": 1, "name": "Desk", "controller": {"controls": [)" + controls
                    + R"(]}, "templates": [{"product": "PELQUEN", "assign": [)" + assigns + "]}]}";

    map->linkUser (MidiMap::Source::note, 1, 1, tMute);
    const int generation = map->generation.load();
    const auto r = map->loadControllerMap (json (text), "desk-file");

    EXPECT_TRUE (r.ok);
    EXPECT_EQ (r.linked, 12);
    EXPECT_EQ (r.skipped, 3);
    EXPECT_EQ (r.name, "Desk");
    EXPECT_EQ (r.message, "DESK  |  12 CONTROLS  (3 NOT IN VESK PELQUEN)");
    EXPECT_EQ (map->controllerMapName, "Desk");
    // One step for the whole load, not one per link.
    EXPECT_EQ (map->generation.load(), generation + 1);
    EXPECT_TRUE (map->previousTree.isValid());
    EXPECT_EQ (map->previousTree.getNumChildren(), 1) << "the map from before: the learned note";
    // CC 20 belongs to k0, whose job is MAIN 1, here target 17.
    EXPECT_EQ (ccTarget (1, 20), 17);
    EXPECT_EQ (ccTarget (1, 31), 174) << "MAIN 12 is IV ENV AMOUNT";
    EXPECT_TRUE (map->defaultFile().loadFileAsString().contains ("<CONTROLLER_MAP name=\"Desk\">"));
    EXPECT_EQ (map->userLayer.noteTarget[1].load(), tMute + 1) << "the user layer stays";

    const auto clean = map->loadControllerMap (json (R"({"veskmap": 1, "controller": {"controls": [{"id": "a", "cc": 1}]},
                                                      "templates": [{"assign": [{"control": "a", "param": "t1Cutoff"}]}]})"), "Small");
    // With nothing skipped the bracketed part is left out of the message. The word CONTROLS stays
    // plural for one.
    EXPECT_EQ (clean.message, "SMALL  |  1 CONTROLS");
    EXPECT_EQ (ccTarget (1, 20), -1) << "a second map replaces the first entirely";
}

TEST_F (MapsFixture, ControlsAndAssignmentsReadTheirOwnRules)
{
    // Job names are trimmed and matched without case, while control ids and parameter ids must
    // match exactly. A control without its own channel takes the controller's channel 3. Ids may
    // repeat, and the last one counts.
    const auto r = map->loadControllerMap (json (R"({
        "veskmap": 1,
        "controller": {
            "channel": 3,
            "controls": [
                {"id": "both", "note": 36, "cc": 10},
                {"id": "wide", "nrpn": 9000, "channel": 40},
                {"id": "bad", "cc": 130},
                {"id": "none"},
                {"id": "", "cc": 1},
                {"id": "enc", "cc": 11, "mode": "relative"},
                {"id": "enc", "cc": 12, "mode": "signed"},
                {"id": "Fader", "cc": 13}
            ]
        },
        "templates": [
            {"product": "*", "assign": [
                {"control": "both", "param": "t1Mute"},
                {"control": "wide", "job": "  vivuri "},
                {"control": "bad", "job": "MAIN 1"},
                {"control": "none", "job": "MAIN 1"},
                {"control": "enc", "job": " main 1 ", "min": -3, "max": 0.5, "invert": true},
                {"control": "fader", "job": "MAIN 2"},
                {"control": "Fader", "param": " t1Cutoff"},
                {"control": "Fader", "param": "T1CUTOFF"}
            ]},
            {"product": "VESK ORBANE", "assign": [{"control": "Fader", "job": "MAIN 3"}]},
            {"product": ["VESK ALL", "PELQUEN"], "assign": [
                {"control": "Fader", "action": "play"},
                {"control": "enc", "job": "ZUVUVI", "mode": "14bit", "pickup": true}
            ]}
        ]})"), "x");

    // The five are "bad" (CC 130 is out of range), "none" (no message number), "fader" (wrong
    // case), " t1Cutoff" (leading space) and "T1CUTOFF". The template for VESK ORBANE is passed
    // over whole and adds nothing to the count.
    EXPECT_EQ (r.skipped, 5);
    // Counts controls rather than assignments: both, wide, enc and Fader. The entry enc is
    // assigned in two templates but counts once.
    EXPECT_EQ (r.linked, 4);
    EXPECT_EQ (r.name, "x") << "no name in the file: the file name";

    const int noteSlot = MidiMap::slotOf (3, 36);
    EXPECT_EQ (map->controllerLayer.noteTarget[(size_t) noteSlot].load(), tMute + 1) << "note wins over cc";
    EXPECT_EQ (ccTarget (3, 10), -1);

    // The later "enc" (CC 12, signbit) replaced the earlier; the product's own template overrides it.
    EXPECT_EQ (ccTarget (3, 11), -1);
    EXPECT_EQ (ccTarget (3, 12), vesk::pelquen::kVivuriPos);
    // The override replaces the earlier assignment whole: its invert is gone, not merged in. The
    // mode given in the assignment also beats the "signed" mode of the control.
    const auto f = MidiMap::decodeFlags (map->controllerLayer.ccFlags[(size_t) MidiMap::slotOf (3, 12)].load());
    EXPECT_EQ (f.mode, MidiMap::fourteenBit);
    EXPECT_TRUE (f.pickup);
    EXPECT_FALSE (f.invert);

    EXPECT_EQ (ccTarget (3, 13), 100007) << "\"play\" is the job PLAY, the action PLAY / STOP";

    const auto& nrpn = map->controllerLayer.nrpn[0];
    // The control asked for channel 40, which is limited to 16, the highest MIDI channel.
    EXPECT_EQ (nrpn.key.load(), MidiMap::nrpnKey (16, 9000));
    EXPECT_EQ (nrpn.target.load() - 1, vesk::pelquen::kVivuriPos);
    EXPECT_EQ (map->nrpnLinkCount.load(), 1);
}

TEST_F (MapsFixture, AssignmentRangesAndModesReachTheFlagsWord)
{
    // Control a takes its mode from the controls list, while b gets its mode from the assignment.
    map->loadControllerMap (json (R"({"veskmap": 1, "controller": {"controls": [
            {"id": "a", "cc": 1, "mode": "offset"}, {"id": "b", "cc": 2}]},
        "templates": [{"assign": [
            {"control": "a", "param": "t1Resonance", "min": -3, "max": 0.5, "invert": true},
            {"control": "b", "param": "t1Resonance", "min": 0.75, "max": 0.25, "mode": "fine", "pickup": 1}]}]})"), "m");

    const auto a = MidiMap::decodeFlags (map->controllerLayer.ccFlags[1].load());
    EXPECT_EQ (a.mode, MidiMap::relativeOffset);
    // A minimum of -3 is limited to 0 before it is packed into the flags word.
    EXPECT_EQ (MidiMap::encodeRangeEnd (a.min), 0);
    EXPECT_EQ (MidiMap::encodeRangeEnd (a.max), 2048);
    EXPECT_TRUE (a.invert);
    const auto b = MidiMap::decodeFlags (map->controllerLayer.ccFlags[2].load());
    EXPECT_EQ (b.mode, MidiMap::fourteenBit);
    // The ends are kept in the order given, not sorted, because a minimum above the maximum is how
    // a map reverses a control.
    EXPECT_GT (b.min, b.max);
    EXPECT_TRUE (b.pickup);
    EXPECT_EQ (ccTarget (1, 1), tResonance);
    EXPECT_EQ (ccTarget (1, 2), tResonance) << "several controls may drive one target";
}

TEST_F (MapsFixture, AFittingMapThatLinksNothingEmptiesTheControllerLayer)
{
    map->loadControllerMap (json (R"({"veskmap": 1, "name": "First", "controller": {"controls": [{"id": "a", "cc": 1}]},
                                      "templates": [{"assign": [{"control": "a", "param": "t1Cutoff"}]}]})"), "first");
    ASSERT_EQ (map->controllerMapName, "First");

    // This file fits, as its template names the product, but it declares no controls, so both
    // assignments are skipped. Unlike a refused file it still clears the old map, while the
    // message is the same as for a file made for another product.
    const auto r = map->loadControllerMap (json (R"({"veskmap": 1, "name": "Empty", "templates": [{"product": "PELQUEN", "assign": [
                                                     {"control": "a", "param": "t1Cutoff"}, {"control": "b", "job": "LEVEL"}]}]})"), "e");
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.linked, 0);
    EXPECT_EQ (r.skipped, 2);
    EXPECT_EQ (r.name, "Empty");
    EXPECT_EQ (r.message, "NOTHING IN THIS MAP FOR VESK PELQUEN");
    EXPECT_TRUE (map->controllerMapName.isEmpty());
    EXPECT_EQ (ccTarget (1, 1), -1);
    // The replaced map is kept here, so its name survives although the controller layer is now
    // empty.
    EXPECT_EQ (map->previousTree.getChildWithName ("CONTROLLER_MAP")["name"].toString(), "First");
}

TEST_F (MapsFixture, ABlankNameFallsBackToTheFileName)
{
    // The braces are added in the loop, so that a name entry, or none, can be put in front.
    const char* body = R"("veskmap": 1, "controller": {"controls": [{"id": "a", "cc": 1}]},
                          "templates": [{"assign": [{"control": "a", "param": "t1Cutoff"}]}])";
    struct Case { juce::String name; juce::String fallback; juce::String expected; };
    // A name of spaces counts as missing. The file name comes next, and the fixed text CONTROLLER
    // MAP is used when that is empty too.
    const Case cases[] = { { R"("name": "   ",)", "My Desk", "My Desk" },
                           { R"("name": "",)", "My Desk", "My Desk" },
                           { "", "My Desk", "My Desk" },
                           { R"("name": " ",)", "", "CONTROLLER MAP" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name + c.fallback);
        const auto r = map->loadControllerMap (json ("{" + c.name + body + "}"), c.fallback);
        EXPECT_EQ (r.name, c.expected);
        EXPECT_EQ (map->controllerMapName, c.expected);
        EXPECT_TRUE (r.message.startsWith (c.expected.toUpperCase() + "  |  1 CONTROLS"));

        // A second map reads the saved file back, which shows that the link was written to disk
        // and not just held in memory.
        MidiMap reread (params.pointers(), "VESK PELQUEN");
        ASSERT_TRUE (reread.loadDefault());
        EXPECT_EQ (reread.getLinks().size(), 1u) << "the links reach the MIDI map file";
    }
}

TEST_F (MapsFixture, LearnedLinksKeepWinningOverALoadedMap)
{
    map->linkUser (MidiMap::Source::cc, 1, 1, tResonance);
    map->loadControllerMap (json (R"({"veskmap": 1, "controller": {"controls": [{"id": "a", "cc": 1}]},
                                      "templates": [{"assign": [{"control": "a", "param": "t1Cutoff"}]}]})"), "m");
    // Set to the middle so that a wrong use of the loaded link would show: CC 1 at value 0 would
    // pull the cutoff down to 0.
    params[tCutoff].setValueNotifyingHost (0.5f);
    map->persist = false;
    map->applyMidi (cc (1, 1, 0));
    EXPECT_EQ (params[tResonance].getValue(), 0.0f);
    EXPECT_EQ (params[tCutoff].getValue(), 0.5f);
}

//==============================================================================
const char* fitting = R"({"veskmap": 1, "templates": [{"product": "PELQUEN"}]})";

TEST_F (MapsFixture, FindsFittingMapsInNaturalOrder)
{
    write ("Desk 10.veskmap", fitting);
    write ("desk 2.veskmap", fitting);
    write ("sub/Alpha.veskmap", fitting);
    // A map of a newer version is listed too; the refusal comes when it is loaded.
    write ("sub/deeper/Desk 1.veskmap", R"({"veskmap": 2, "templates": [{}]})");
    write ("Other.veskmap", R"({"veskmap": 1, "templates": [{"product": "VESK ORBANE"}]})");
    write ("Broken.veskmap", "{ not json");
    write ("Desk 3.json", fitting);
    // A folder whose name ends in .veskmap must not be taken for a map file.
    MidiMap::controllersFolder().getChildFile ("Folder.veskmap").createDirectory();

    juce::StringArray names;
    for (const auto& f : map->findControllerMaps())
        names.add (f.getFileNameWithoutExtension());
    // Sorted by file name without regard to case or subfolder, with digits compared as numbers: 2
    // comes before 10, where plain text order would put 10 first.
    EXPECT_EQ (names.joinIntoString ("|"), "Alpha|Desk 1|desk 2|Desk 10");
}

TEST_F (MapsFixture, SearchingFollowsLinkedFoldersWithoutLoopingAndSkipsHugeFiles)
{
    const auto folder = MidiMap::controllersFolder();
    write ("Own.veskmap", fitting);
    // This folder lies outside the controllers folder, so its map can be found only through the
    // link.
    auto elsewhere = home.folder().getChildFile ("Shared maps");
    elsewhere.createDirectory();
    elsewhere.getChildFile ("Linked.veskmap").replaceWithText (fitting);
    ASSERT_EQ (symlink (elsewhere.getFullPathName().toRawUTF8(), folder.getChildFile ("shared").getFullPathName().toRawUTF8()), 0);
    // Points back at the folder being searched. A search that did not notice this would go round
    // again and list Own more than once.
    ASSERT_EQ (symlink (folder.getFullPathName().toRawUTF8(), folder.getChildFile ("loop").getFullPathName().toRawUTF8()), 0);

    // Over 1 MB: never read, even when it would fit.
    juce::String padding;
    padding.preallocateBytes (1100000);
    // Adds 110000 pieces of ten spaces, 1100000 bytes in all, which is above the limit of 1048576.
    for (int i = 0; i < 1100000 / 10; ++i)
        padding << "          ";
    // The padding sits inside a string value, so the file stays valid and matches the product. Its
    // size is the one reason to leave it out.
    write ("Huge.veskmap", juce::String (R"({"veskmap": 1, "templates": [{"product": "PELQUEN"}], "pad": ")") + padding + "\"}");
    ASSERT_GT (folder.getChildFile ("Huge.veskmap").getSize(), 1024 * 1024);

    juce::StringArray names;
    for (const auto& f : map->findControllerMaps())
        names.add (f.getFileNameWithoutExtension());
    EXPECT_EQ (names.joinIntoString ("|"), "Linked|Own");
}

TEST_F (MapsFixture, NoControllersFolderFindsNothing)
{
    // The folder does not exist yet in a fresh home. The search has to return an empty list rather
    // than fail.
    EXPECT_TRUE (map->findControllerMaps().empty());
    EXPECT_EQ (MidiMap::controllersFolder(), home.musicFolder().getChildFile ("Kelmoria/Controllers"));
}
} // namespace
