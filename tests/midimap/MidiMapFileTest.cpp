/*
 * Links travel here between a MidiMap's two layers, a ValueTree and an XML file in a temporary
 * music folder. toTree and saveDefault take them out, fromTree, readLink and loadDefault bring
 * them in, and getLinks gives the decoded list that most checks compare. Range ends are kept as
 * whole counts from 0 to 4095, so a fraction can change slightly on its first read but not on
 * later ones. Where a test needs to prove what reached the disk or the tree, it builds a second,
 * empty map with makeMap and reads into that.
 */
#include "midimap/MidiMap.h"
#include "midimap/TestTargets.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using vesk::MidiMap;
using namespace vesk::test;

namespace
{
struct FileFixture : ::testing::Test
{
    // Declared first so that the temporary home is in place before the map is built and is
    // destroyed after it.
    TempHome home;
    TestTargets params;
    std::unique_ptr<MidiMap> map = makeMap();

    // Also the initialiser of map, so params must be declared above it. Further maps share the
    // same parameters but start without links.
    std::unique_ptr<MidiMap> makeMap() { return std::make_unique<MidiMap> (params.pointers(), "VESK PELQUEN"); }

    static juce::ValueTree link (std::initializer_list<std::pair<const char*, juce::var>> attributes)
    {
        juce::ValueTree t ("LINK");
        for (auto& [k, v] : attributes)
            t.setProperty (k, v, nullptr);
        return t;
    }

    static juce::ValueTree parse (const juce::String& xml)
    {
        // ValueTree::fromXml keeps attributes as text, so numbers and flags reach the map
        // unparsed, just as they do from a file. Malformed XML gives a null element, which becomes
        // an invalid tree.
        auto e = juce::parseXML (xml);
        return e != nullptr ? juce::ValueTree::fromXml (*e) : juce::ValueTree();
    }

    juce::String fileText() const { return map->defaultFile().loadFileAsString(); }
};

TEST_F (FileFixture, TheFileLivesInTheUsersMusicFolder)
{
    EXPECT_EQ (map->defaultFile(), home.musicFolder().getChildFile ("Kelmoria/VESK PELQUEN/MIDI Map.xml"));
}

TEST_F (FileFixture, AnEmptyMapWritesOnlyTheVersion)
{
    map->saveDefault();
    // The text is compared byte for byte, including the CRLF line ends that JUCE's XML writer uses
    // by default.
    EXPECT_EQ (fileText(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MIDI_MAP version=\"2\"/>\r\n");
}

TEST_F (FileFixture, NothingIsWrittenWhileTheMapDoesNotPersist)
{
    map->persist = false;
    map->saveDefault();
    map->forget (3);
    EXPECT_FALSE (map->defaultFile().exists());
}

TEST_F (FileFixture, LinksWriteOnlyTheAttributesThatDifferFromTheirDefaults)
{
    map->linkUser (MidiMap::Source::cc, 1, 74, tCutoff);
    map->linkUser (MidiMap::Source::note, 2, 36, 100003);
    const int slot = MidiMap::slotOf (3, 20);
    // Each range end is rounded to a count out of 4095: 0.25 gives 1023.75, stored as 1024 and
    // written back as 1024 / 4095 = 0.25006. In the same way 0.5 becomes 2048 and is written as
    // 0.50012, which is why the expected text has such long fractions.
    map->userLayer.ccFlags[(size_t) slot] = MidiMap::makeFlags (1, 0.25f, 0.5f, true, true);
    map->userLayer.ccTarget[(size_t) slot] = tPadX + 1;
    map->userLayer.ccTarget[(size_t) MidiMap::slotOf (3, 21)] = 9999 + 1; // no such target: written without one
    map->saveDefault();

    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<MIDI_MAP version=\"2\">\r\n"
        "  <LINK channel=\"1\" cc=\"74\" param=\"t1Cutoff\"/>\r\n"
        "  <LINK channel=\"3\" cc=\"20\" param=\"padX\" mode=\"relative-twos\" min=\"0.2500610500610501\"\r\n"
        "        max=\"0.5001221001221001\" invert=\"1\" pickup=\"1\"/>\r\n"
        "  <LINK channel=\"3\" cc=\"21\"/>\r\n"
        "  <NOTES>\r\n"
        "    <LINK channel=\"2\" cc=\"36\" action=\"3\"/>\r\n"
        "  </NOTES>\r\n"
        "</MIDI_MAP>\r\n";
    // Links come out in slot order, channel 1 before channel 3. A note's number is written as "cc"
    // as well; the NOTES element around it is what marks it as a note. Target 100003 is written as
    // action 3, and the line break inside the second link is JUCE wrapping a long row of
    // attributes.
    EXPECT_EQ (fileText(), expected);
}

// Learned notes are grouped in an element of their own, so they need no source. The links of a
// controller map share one flat element, where a note or NRPN has to name its source and a CC,
// being the default, does not.
TEST_F (FileFixture, ControllerMapLinksCarryTheirSource)
{
    map->controllerMapName = "Desk";
    map->controllerLayer.ccTarget[(size_t) MidiMap::slotOf (1, 1)] = tResonance + 1;
    map->controllerLayer.noteTarget[(size_t) MidiMap::slotOf (1, 36)] = tMute + 1;
    map->controllerLayer.nrpn[0].target = 100012 + 1;
    map->controllerLayer.nrpn[0].key = MidiMap::nrpnKey (2, 300);
    // The same note is linked in both layers, and both links have to be written.
    map->userLayer.noteTarget[(size_t) MidiMap::slotOf (1, 36)] = tMute + 1;

    const auto tree = map->toTree();
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "NOTES");
    EXPECT_FALSE (tree.getChild (0).getChild (0).hasProperty ("source")) << "a learned note needs no source";

    const auto controller = tree.getChild (1);
    EXPECT_EQ (controller.getType().toString(), "CONTROLLER_MAP");
    EXPECT_EQ (controller["name"].toString(), "Desk");
    ASSERT_EQ (controller.getNumChildren(), 3);
    EXPECT_FALSE (controller.getChild (0).hasProperty ("source"));
    EXPECT_EQ (controller.getChild (1)["source"].toString(), "note");
    EXPECT_EQ (controller.getChild (2)["source"].toString(), "nrpn");
    EXPECT_EQ ((int) controller.getChild (2)["cc"], 300);
    EXPECT_EQ ((int) controller.getChild (2)["action"], 12);
}

// The first read rounds the range ends, so the copy is compared with the map and not with the XML
// text. Exact equality then holds: 0.1 * 4095 = 409.5 is stored as 410, and 410 / 4095 encodes to
// 410 again. Channel 1 CC 7 appears in both layers and both links are kept, because reading does
// not hide the controller map's link as learning does.
TEST_F (FileFixture, EveryKindOfLinkSurvivesARoundTrip)
{
    const auto* xml = R"(<MIDI_MAP version="2">
        <LINK channel="1" cc="7" param="t1Resonance" mode="14bit" min="0.1" max="0.9" invert="1" pickup="1"/>
        <LINK channel="16" cc="127" action="12"/>
        <LINK channel="2" cc="10" param="padW" mode="relative-signbit"/>
        <NOTES><LINK channel="3" cc="0" param="t1Mute"/></NOTES>
        <NRPNS><LINK channel="4" cc="16383" param="tempo" max="0.5"/></NRPNS>
        <CONTROLLER_MAP name="Desk">
          <LINK channel="1" cc="7" param="t2Cutoff" mode="relative-offset"/>
          <LINK channel="5" cc="64" param="seqOn" source="note"/>
          <LINK channel="6" cc="1000" action="0" source="nrpn" min="0.5"/>
        </CONTROLLER_MAP>
      </MIDI_MAP>)";
    map->fromTree (parse (xml), false);

    auto copy = makeMap();
    copy->fromTree (map->toTree(), false);

    const auto a = map->getLinks();
    const auto b = copy->getLinks();
    // The order is the user layer's CCs, notes and NRPNs, then the same for the controller map.
    // CCs are sorted by slot, so the channel 2 link comes before the channel 16 link that precedes
    // it in the XML.
    ASSERT_EQ (a.size(), 8u);
    ASSERT_EQ (b.size(), a.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (b[i].channel, a[i].channel);
        EXPECT_EQ (b[i].number, a[i].number);
        EXPECT_EQ (b[i].target, a[i].target);
        EXPECT_EQ (b[i].source, a[i].source);
        EXPECT_EQ (b[i].mode, a[i].mode);
        EXPECT_EQ (b[i].min, a[i].min);
        EXPECT_EQ (b[i].max, a[i].max);
        EXPECT_EQ (b[i].invert, a[i].invert);
        EXPECT_EQ (b[i].pickup, a[i].pickup);
        EXPECT_EQ (b[i].fromControllerMap, a[i].fromControllerMap);
    }
    EXPECT_EQ (copy->controllerMapName, "Desk");
    // One NRPN link in each layer; the count covers both.
    EXPECT_EQ (copy->nrpnLinkCount.load(), 2);
    EXPECT_EQ (a[0].mode, MidiMap::fourteenBit);
    EXPECT_EQ (MidiMap::encodeRangeEnd (a[0].min), 410);
    EXPECT_EQ (a[1].target, vesk::pelquen::kNumParams + 3);
    EXPECT_EQ (a[2].target, 100012);
    EXPECT_EQ (a[4].target, vesk::pelquen::kTempo);
    EXPECT_EQ (a[6].source, MidiMap::Source::note);
    EXPECT_EQ (a[7].number, 1000);
}

// One "LINK" at the root, read into the user layer: what becomes of it.
struct ReadCase
{
    const char* name;
    const char* xml;
    bool stored;
    MidiMap::Source source = MidiMap::Source::cc;
    int channel = 1;
    int number = 0;
    int target = 0;
    int mode = 0;
    int minCount = 0;
    int maxCount = 4095;
    bool invert = false;
};

// Out-of-range numbers are clamped, while an unusable target drops the whole link. CC 200 becomes
// 127 but stays 200 as an NRPN, and channel 40 becomes 16. Mode and invert ignore case and outer
// spaces; source and param are matched exactly. An action attribute decides alone: with action -1
// the link is skipped even though its param is valid. A range end that isn't finite falls back to
// its default, and max 0.5 rounds up from 2047.5 to 2048.
const ReadCase readCases[] = {
    { "plain", R"(<LINK channel="2" cc="3" param="t1Cutoff"/>)", true, MidiMap::Source::cc, 2, 3, tCutoff },
    { "defaults", R"(<LINK param="t1Cutoff"/>)", true, MidiMap::Source::cc, 1, 0, tCutoff },
    { "source note at the root", R"(<LINK cc="60" param="t1Mute" source="note"/>)", true, MidiMap::Source::note, 1, 60, tMute },
    { "source is case-sensitive", R"(<LINK cc="60" param="t1Mute" source="NOTE"/>)", true, MidiMap::Source::cc, 1, 60, tMute },
    { "source nrpn keeps a wide number", R"(<LINK cc="200" param="t1Mute" source="nrpn"/>)", true, MidiMap::Source::nrpn, 1, 200, tMute },
    { "cc 200 clamps to 127", R"(<LINK cc="200" param="t1Mute"/>)", true, MidiMap::Source::cc, 1, 127, tMute },
    { "channel clamps", R"(<LINK channel="40" cc="-5" param="t1Mute"/>)", true, MidiMap::Source::cc, 16, 0, tMute },
    { "leading number of the text", R"(<LINK channel="3rd" cc="12 and more" param="t1Mute"/>)", true, MidiMap::Source::cc, 3, 12, tMute },
    { "mode Fine with spaces", R"(<LINK param="t1Cutoff" mode="  Fine "/>)", true, MidiMap::Source::cc, 1, 0, tCutoff, 4 },
    { "mode words", R"(<LINK param="t1Cutoff" mode="BinOffset"/>)", true, MidiMap::Source::cc, 1, 0, tCutoff, 2 },
    { "unknown mode is absolute", R"(<LINK param="t1Cutoff" mode="sideways"/>)", true, MidiMap::Source::cc, 1, 0, tCutoff, 0 },
    { "min -1 and max 2 clamp", R"(<LINK param="t1Cutoff" min="-1" max="2"/>)", true, MidiMap::Source::cc, 1, 0, tCutoff, 0, 0, 4095 },
    { "non-finite range ends read as defaults", R"(<LINK param="t1Cutoff" min="nan" max="-inf"/>)", true, MidiMap::Source::cc, 1, 0, tCutoff, 0, 0, 4095 },
    { "infinite min reads as default", R"(<LINK param="t1Cutoff" min="inf" max="0.5"/>)", true, MidiMap::Source::cc, 1, 0, tCutoff, 0, 0, 2048 },
    { "invert as yes", R"(<LINK param="t1Cutoff" invert=" YES "/>)", true, MidiMap::Source::cc, 1, 0, tCutoff, 0, 0, 4095, true },
    { "invert as 0", R"(<LINK param="t1Cutoff" invert="0"/>)", true, MidiMap::Source::cc, 1, 0, tCutoff },
    { "action wins over param", R"(<LINK param="t1Cutoff" action="4"/>)", true, MidiMap::Source::cc, 1, 0, 100004 },
    { "last action", R"(<LINK action="12"/>)", true, MidiMap::Source::cc, 1, 0, 100012 },
    { "action past the thirteen is skipped", R"(<LINK action="13"/>)", false },
    { "negative action is skipped", R"(<LINK action="-1" param="t1Cutoff"/>)", false },
    { "unknown param is skipped", R"(<LINK param="t9Cutoff"/>)", false },
    { "param is case-sensitive", R"(<LINK param="T1CUTOFF"/>)", false },
    { "no target is skipped", R"(<LINK cc="3"/>)", false },
    { "other element is ignored", R"(<LIMK param="t1Cutoff"/>)", false },
};

class ReadLink : public FileFixture, public ::testing::WithParamInterface<ReadCase> {};

TEST_P (ReadLink, ReadsOrSkips)
{
    const auto& c = GetParam();
    // Calls the reader for one link directly, without fromTree around it. The last argument is the
    // source to assume when the link names none or one that isn't recognised, as with "NOTE".
    map->readLink (parse (c.xml), map->userLayer, MidiMap::Source::cc);
    const auto links = map->getLinks();
    if (! c.stored)
    {
        // Returns before the checks below, which need links[0] to exist.
        EXPECT_TRUE (links.empty());
        return;
    }
    ASSERT_EQ (links.size(), 1u);
    const auto& l = links[0];
    EXPECT_EQ (l.source, c.source);
    EXPECT_EQ (l.channel, c.channel);
    EXPECT_EQ (l.number, c.number);
    EXPECT_EQ (l.target, c.target);
    // For a note the test checks only where the link landed, so mode, range and invert in such a
    // row have no effect.
    if (c.source != MidiMap::Source::note)
    {
        EXPECT_EQ (l.mode, c.mode);
        // Comparing whole counts avoids judging decoded fractions: a max of 0.5 has to give 2048,
        // not exactly 0.5.
        EXPECT_EQ (MidiMap::encodeRangeEnd (l.min), c.minCount);
        EXPECT_EQ (MidiMap::encodeRangeEnd (l.max), c.maxCount);
        EXPECT_EQ (l.invert, c.invert);
    }
}

INSTANTIATE_TEST_SUITE_P (File, ReadLink, ::testing::ValuesIn (readCases),
                          [] (const auto& info)
                          {
                              // Characters that GoogleTest does not allow are dropped and spaces
                              // become underscores, so "min -1 and max 2 clamp" turns into
                              // min_1_and_max_2_clamp. Names must still differ after this, because
                              // GoogleTest rejects duplicates.
                              auto s = juce::String (info.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ");
                              return s.replaceCharacter (' ', '_').toStdString();
                          });

TEST_F (FileFixture, ReadingReplacesBothLayersAndMovesTheGeneration)
{
    map->linkUser (MidiMap::Source::cc, 1, 1, tCutoff);
    map->controllerMapName = "Old";
    // Puts a link in the controller layer as well, so the single link found after reading proves
    // that both layers were emptied first.
    map->controllerLayer.ccTarget[5] = tResonance + 1;
    map->previousTree = juce::ValueTree ("MARK");
    const int generation = map->generation.load();

    // The root has no version and holds an unknown child; neither stops the read.
    map->fromTree (parse (R"(<MIDI_MAP><LINK cc="2" param="t1Mute"/><OTHER/></MIDI_MAP>)"), false);

    const auto links = map->getLinks();
    ASSERT_EQ (links.size(), 1u);
    EXPECT_EQ (links[0].number, 2);
    EXPECT_TRUE (map->controllerMapName.isEmpty());
    EXPECT_EQ (map->generation.load(), generation + 1);
    EXPECT_TRUE (map->previousTree.hasType ("MARK")) << "reading leaves the undo snapshot alone";
    EXPECT_FALSE (map->defaultFile().exists()) << "save was false";

    // The root type is checked before anything is cleared, so the links and the generation stay as
    // they were even with save set to true.
    map->fromTree (parse (R"(<SOMETHING_ELSE><LINK cc="9" param="t1Mute"/></SOMETHING_ELSE>)"), true);
    EXPECT_EQ (map->getLinks().size(), 1u) << "a tree of another type is ignored";
    EXPECT_EQ (map->generation.load(), generation + 1);

    // An empty map of the right type is a valid read: it removes the links and, with save true,
    // creates the file.
    map->fromTree (parse (R"(<MIDI_MAP/>)"), true);
    EXPECT_TRUE (map->getLinks().empty());
    EXPECT_TRUE (map->defaultFile().existsAsFile());
}

TEST_F (FileFixture, AControllerMapWithoutLoadableLinksLosesItsName)
{
    // Neither link has a usable target, so the layer ends up empty and its name goes with it.
    // Saving is on so that the file can be checked for the missing element too.
    map->fromTree (parse (R"(<MIDI_MAP><CONTROLLER_MAP name="Desk"><LINK param="nothing"/><LINK action="99"/></CONTROLLER_MAP></MIDI_MAP>)"), true);
    EXPECT_TRUE (map->controllerMapName.isEmpty());
    EXPECT_FALSE (fileText().contains ("CONTROLLER_MAP"));
}

TEST_F (FileFixture, AControllerMapWithABlankNameKeepsItsLinks)
{
    for (const char* name : { "", "   " })
    {
        SCOPED_TRACE (name);
        // The juce::String has to come first, since two plain character pointers can't be joined
        // with +.
        map->fromTree (parse (juce::String (R"(<MIDI_MAP><CONTROLLER_MAP name=")") + name
                              + R"("><LINK cc="3" param="t1Cutoff"/></CONTROLLER_MAP></MIDI_MAP>)"), true);
        // The map puts some visible name in place of the blank one. The second map then reads from
        // disk, so it finds the link only if the controller map's element was really written.
        EXPECT_TRUE (map->controllerMapName.trim().isNotEmpty());
        auto reread = makeMap();
        ASSERT_TRUE (reread->loadDefault());
        ASSERT_EQ (reread->getLinks().size(), 1u) << "the next write keeps the links";
        EXPECT_TRUE (reread->getLinks()[0].fromControllerMap);
    }
}

TEST_F (FileFixture, StartUpReadsTheFileWithoutRewritingIt)
{
    // Version 7 and pickup "true" differ from what the map writes itself, version 2 and "1", so a
    // rewrite would change the text.
    const juce::String text = "<?xml version=\"1.0\"?>\n<MIDI_MAP version=\"7\">\n  <LINK cc=\"74\" param=\"t1Cutoff\" pickup=\"true\"/>\n</MIDI_MAP>\n";
    auto file = map->defaultFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (text));
    // An old time in whole seconds survives file systems with coarse time stamps and reveals a
    // rewrite even if the text came out the same.
    const auto written = juce::Time (2020, 1, 1, 0, 0);
    file.setLastModificationTime (written);
    // Read back instead of comparing with text, because JUCE's replaceWithText can convert line
    // ends as it writes.
    const auto before = file.loadFileAsString();

    ASSERT_TRUE (map->loadDefault());
    const auto links = map->getLinks();
    ASSERT_EQ (links.size(), 1u);
    EXPECT_TRUE (links[0].pickup);
    // A new map starts at generation 0, and loading counts as a single change.
    EXPECT_EQ (map->generation.load(), 1);
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (file.getLastModificationTime(), written);
}

TEST_F (FileFixture, AMissingOrBrokenFileLeavesTheMapEmpty)
{
    EXPECT_FALSE (map->loadDefault());
    auto file = map->defaultFile();
    file.getParentDirectory().createDirectory();
    // The text breaks off inside a tag, so it can't be parsed. Loading has to report failure and
    // leave the file as it is, not replace it with an empty map.
    file.replaceWithText ("<MIDI_MAP><LINK");
    EXPECT_FALSE (map->loadDefault());
    EXPECT_TRUE (map->getLinks().empty());
    EXPECT_EQ (file.loadFileAsString(), "<MIDI_MAP><LINK");
}

TEST_F (FileFixture, AFolderThatCannotBeMadeIsSilent)
{
    home.musicFolder().createDirectory();
    // A plain file takes the name of the folder that the path needs, so creating the folder fails.
    // saveDefault must return without throwing, and the link stays in memory.
    home.musicFolder().getChildFile ("Kelmoria").replaceWithText ("a file in the way");
    map->linkUser (MidiMap::Source::cc, 1, 1, tCutoff);
    map->saveDefault();
    EXPECT_FALSE (map->defaultFile().exists());
    EXPECT_EQ (map->getLinks().size(), 1u);
}
} // namespace
