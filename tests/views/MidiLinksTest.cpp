/*
 * Tests the MIDI links menu by building it as data, turning its lines into text and choosing lines
 * by id. In the fixture, open stores a fresh menu and choose hands that stored menu to
 * chooseFromMidiLinks, so a test opens before it chooses and opens again to see the effect.
 * Replies gather in said, while a fake system records opened ports and folders instead of reaching
 * the desktop. Separate tests cover the search for a program on the PATH and, on Linux, the real
 * folder opener with a script standing in for xdg-open.
 */
#include "views/MidiLinks.h"
#include "views/MidiMenu.h"

#include "MidiMenuRig.h"

#include <cstdlib>

using namespace vesk::pelquen::ui;
using vesk::MidiMap;

namespace
{
// Target numbers as learnCc takes them; the menu shows them as I CUTOFF and II CUTOFF.
constexpr int cutoffI = 17;
constexpr int cutoffII = 68;

struct LinksMenu : vesk::test::MidiMenuRig
{
    MenuModel menu;
    int portsOpened = 0;
    juce::Array<juce::File> foldersOpened;
    // The answer the fake folder opener gives; set it to false before choosing to play a desktop
    // that cannot open folders.
    bool canOpenFolders = true;

    // Both callbacks write into the fixture, so the counts outlive the temporary system made for
    // each choice and also a rebuilt processor.
    MidiLinksSystem fakeSystem()
    {
        return { [this] { ++portsOpened; }, [this] (const juce::File& f) { foldersOpened.add (f); return canOpenFolders; } };
    }

    // In the returned text, a leading number is the id to choose, [x] marks a ticked line and
    // [off] one that cannot be chosen. The menu is a snapshot: files or links changed afterwards
    // show up only after another call.
    juce::StringArray open()
    {
        menu = makeMidiLinksMenu (*p);
        return describe (menu);
    }

    void choose (int id) { chooseFromMidiLinks (*p, menu, id, status, fakeSystem()); }

    // Lists the files and loads the one whose menu line reads `name`.
    void load (const juce::String& name)
    {
        open();
        // The text must match the whole menu line. FAIL returns from this function only, so a test
        // that calls load carries on after the failure is recorded.
        for (const auto& line : menu)
            if (line.kind == MenuLine::Kind::item && line.text == name)
                return choose (line.id);
        FAIL() << "no menu line " << name;
    }

    // The link lines: those between the first header and the CONTROLLER header.
    juce::StringArray linkLines()
    {
        const auto all = open();
        juce::StringArray lines;
        // Starts at 1 to skip the first header. The prefix match also stops at a header that
        // carries the name of a loaded map.
        for (int i = 1; i < all.size() && ! all[i].startsWith ("# CONTROLLER"); ++i)
            lines.add (all[i]);
        return lines;
    }

    static juce::String deskWithFader (const juce::String& name)
    {
        // The desk map plus an NRPN fader, so the NRPN count has something to count.
        return deskMap (name).replace (R"({ "id": "b1", "note": 36 })", R"({ "id": "b1", "note": 36 }, { "id": "f1", "nrpn": 300 })")
                             .replace (R"({ "control": "b1", "action": "RANDOM" })",
                                       R"({ "control": "b1", "action": "RANDOM" }, { "control": "f1", "param": "t2Resonance" })");
    }
};

// Gives 17 lines where the index equals the channel, with 0 for OMNI; ids run from 1000 to 1016.
// SettingsChoices indexes the result by channel, so the order matters.
juce::StringArray channelLines (int ticked)
{
    juce::StringArray lines { "  1000 OMNI  (every channel)" + juce::String (ticked == 0 ? " [x]" : "") };
    for (int c = 1; c <= 16; ++c)
        lines.add ("  " + juce::String (1000 + c) + " CHANNEL " + juce::String (c) + (ticked == c ? " [x]" : ""));
    return lines;
}

TEST_F (LinksMenu, AFreshMapInAHostShowsItsEmptyLinesAndTheHostsPorts)
{
    // Passing false makes the processor a hosted one: the PORTS line is then plain information
    // without an id, unlike the 1041 line of the next test.
    build (false);
    juce::StringArray expected {
        "# Right-click any knob, switch or fader > MIDI LEARN",
        "- Nothing learned yet",
        "# CONTROLLER",
        "- No controller maps yet (Music / Kelmoria / Controllers)",
        "2000 NONE  -  unload the controller map [off]",
        "2001 UNDO the last MIDI map change [off]",
        "2002 Show the Controllers folder",
        "---",
        "- PROGRAM CHANGE picks a factory preset",
        "1 Forget all MIDI learn [off]",
        "---",
        "# MIDI SETTINGS  (kept with the project)",
        "> LISTENS ON:  OMNI",
    };
    expected.addArray (channelLines (0));
    expected.add ("1020 PROGRAM CHANGE PICKS PRESETS [x]");
    expected.add ("- PORTS: the host's (in a DAW or any host, the host routes MIDI)");
    EXPECT_EQ (open().joinIntoString ("\n"), expected.joinIntoString ("\n"));
}

TEST_F (LinksMenu, LinksMapsAndSettingsInMenuOrder)
{
    writeControllerMap ("Desk.veskmap", deskWithFader ("Desk"));
    writeControllerMap ("Other.veskmap", deskMap ({}, 40));
    // Learned before the map is loaded, this link stays beside those of the map and is listed
    // ahead of them. The map's own links carry the (MAP) mark.
    learnCc (1, 74, cutoffII);
    load ("Desk");

    juce::StringArray expected {
        "# Right-click any knob, switch or fader > MIDI LEARN",
        "- CC 74  ch 1   >   II CUTOFF",
        "- CC 20  ch 1   >   I CUTOFF   (MAP)",
        "- CC 21  ch 1   >   I RESONANCE   (MAP)",
        "- NOTE C1  ch 1   >   RANDOM   (MAP)",
        "- NRPN 300  ch 1   >   II RESONANCE   (MAP)",
        "# CONTROLLER  |  DESK",
        "2010 Desk [x]",
        "2011 Other",
        "2000 NONE  -  unload the controller map",
        "2001 UNDO the last MIDI map change",
        "2002 Show the Controllers folder",
        "---",
        "- PROGRAM CHANGE picks a factory preset",
        "1 Forget all MIDI learn",
        "---",
        "# MIDI SETTINGS  (kept with the project)",
        "> LISTENS ON:  OMNI",
    };
    expected.addArray (channelLines (0));
    expected.add ("1020 PROGRAM CHANGE PICKS PRESETS [x]");
    expected.add ("1041 PORTS ...  (the standalone's audio and MIDI devices)");
    EXPECT_EQ (open().joinIntoString ("\n"), expected.joinIntoString ("\n"));
}

TEST_F (LinksMenu, ShowsAtMost48LinksAndCountsTheRest)
{
    struct Case { int links; int lines; const char* last; };
    // The limit counts links, not lines: 48 links fill 48 lines, while 49 need one more line for
    // the remainder. So 49 and 50 links both give 49 lines and differ only in the number at the
    // end.
    const Case cases[] = {
        { 0, 1, "- Nothing learned yet" },
        { 1, 1, "- CC 0  ch 1   >   I MUTE" },
        { 48, 48, nullptr },
        { 49, 49, "- ... and 1 more" },
        { 50, 49, "- ... and 2 more" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.links);
        // Starts each case without the links of the case before, which would spoil the counts.
        rebuild (true);
        for (int i = 0; i < c.links; ++i)
            learnCc (1 + i / 128, i % 128, i);
        const auto lines = linkLines();
        EXPECT_EQ (lines.size(), c.lines);
        if (c.last != nullptr)
            EXPECT_EQ (lines[lines.size() - 1], c.last);
        else
            EXPECT_TRUE (lines[lines.size() - 1].endsWith (p->describeMidiTarget (47)));
    }
}

TEST_F (LinksMenu, ListsOnlyFittingMapFilesInNaturalOrderAndTicksTheLoadedOne)
{
    writeControllerMap ("Desk 10.veskmap", deskMap ({}));
    // Natural order puts 2 before 10, where plain text order would put "Desk 10" first.
    writeControllerMap ("Desk 2.veskmap", deskMap ({}));
    // A map in a subfolder is found too, and it is listed and sorted by the name inside it, not by
    // its file name.
    writeControllerMap ("pads/Pads.veskmap", deskMap ("Pad Board"));
    // A name of blanks counts as no name, so the file name is shown. The three files after this
    // one are left out: one is for another product, one is not JSON and one has the wrong
    // extension.
    writeControllerMap ("Blank name.veskmap", deskMap ("  "));
    writeControllerMap ("Elsewhere.veskmap", deskMap ("Elsewhere").replace ("PELQUEN", "SOMETHING ELSE"));
    writeControllerMap ("Broken.veskmap", "{ not json");
    writeControllerMap ("notes.txt", deskMap ("Not a map file"));

    auto mapLines = [this]
    {
        juce::StringArray lines;
        for (const auto& line : open())
            if (line.startsWith ("201"))
                lines.add (line);
        return lines;
    };

    EXPECT_EQ (mapLines(), juce::StringArray ({ "2010 Blank name", "2011 Desk 2", "2012 Desk 10", "2013 Pad Board" }));
    EXPECT_EQ (map().controllerMapFiles.size(), 4u);

    load ("Pad Board");
    EXPECT_EQ (said[said.size() - 1], "CONTROLLER  |  PAD BOARD  |  3 CONTROLS");
    EXPECT_EQ (mapLines(), juce::StringArray ({ "2010 Blank name", "2011 Desk 2", "2012 Desk 10", "2013 Pad Board [x]" }));

    // A map without a name is known by its file name, in the menu and once loaded.
    load ("Desk 10");
    EXPECT_EQ (map().controllerMapName, "Desk 10");
    EXPECT_EQ (mapLines()[2], "2012 Desk 10 [x]");
    EXPECT_TRUE (open().contains ("# CONTROLLER  |  DESK 10"));
}

TEST_F (LinksMenu, LoadingAListedFileReportsWhatTheLoaderSays)
{
    // The two flags are separate: a readable map with nothing usable loads no controller map but
    // still leaves a snapshot for undo, whereas a newer or broken file leaves none.
    struct Case { const char* what; juce::String textAtChoice; juce::String reply; bool loads; bool snapshot; };
    const auto unknownControl = deskMap ("Desk").replace (R"({ "control": "b1", "action": "RANDOM" })",
                                                          R"({ "control": "b1", "action": "RANDOM" }, { "control": "zz", "job": "MAIN 1" })");
    // This one assigns k1 without declaring any control, so no assignment can be resolved.
    const auto noController = R"({ "veskmap": 1, "name": "Desk", "templates": [ { "product": "PELQUEN",
                                   "assign": [ { "control": "k1", "param": "t1Cutoff" } ] } ] })";
    const Case cases[] = {
        { "a map", deskMap ("Desk"), "CONTROLLER  |  DESK  |  3 CONTROLS", true, true },
        { "a map with an unknown control", unknownControl, "CONTROLLER  |  DESK  |  3 CONTROLS  (1 NOT IN VESK PELQUEN)", true, true },
        { "a map with nothing usable", noController, "CONTROLLER  |  NOTHING IN THIS MAP FOR VESK PELQUEN", false, true },
        { "a newer map", deskMap ("Desk").replace ("\"veskmap\": 1", "\"veskmap\": 2"),
          "CONTROLLER  |  MADE FOR A NEWER VESK: UPDATE THIS PRODUCT", false, false },
        { "a file that broke after it was listed", "{ \"veskmap\": 1, ", "", false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rebuild (true);
        said.clear();
        const auto file = writeControllerMap ("Desk.veskmap", deskMap ("Desk"));
        open();
        // The menu was built from a good file, so its line exists; the new text is seen only when
        // the choice reads the file again.
        file.replaceWithText (c.textAtChoice);
        choose (firstMapFileId);

        ASSERT_EQ (said.size(), 1);
        if (c.reply.isNotEmpty())
            EXPECT_EQ (said[0], c.reply);
        else
        {
            // The expected reason comes from the JSON parser itself, so the test does not depend
            // on the wording of its messages.
            juce::var ignored;
            const auto error = juce::JSON::parse (c.textAtChoice, ignored).getErrorMessage();
            EXPECT_TRUE (error.isNotEmpty());
            EXPECT_EQ (said[0], "CONTROLLER  |  NOT A VESK MAP: " + error);
        }
        EXPECT_EQ (map().controllerMapName.isNotEmpty(), c.loads);
        EXPECT_EQ (map().previousTree.isValid(), c.snapshot); // a refused file keeps no snapshot
    }
}

TEST_F (LinksMenu, ForgetAllEmptiesBothLayersAndUndoBringsBothBackOnce)
{
    writeControllerMap ("Desk.veskmap", deskWithFader ("Desk"));
    learnCc (1, 74, cutoffII);
    learnNote (2, 60, MidiMap::actionBase + 3);
    load ("Desk");
    const auto before = map().getLinks().size();
    // Two learned links plus four from the map, one of which is the NRPN fader.
    ASSERT_EQ (before, 6u);
    ASSERT_EQ (map().nrpnLinkCount.load(), 1);
    const int generation = map().generation.load();
    said.clear();

    open();
    choose (forgetAllId);
    EXPECT_TRUE (map().getLinks().empty());
    EXPECT_TRUE (map().controllerMapName.isEmpty());
    EXPECT_EQ (map().nrpnLinkCount.load(), 0);
    // Forgetting must leave this counter as it was, although links, map name and NRPN count are
    // all cleared.
    EXPECT_EQ (map().generation.load(), generation);
    // The saved file follows the change at once, here by losing its links and after the undo by
    // holding the controller map again.
    EXPECT_FALSE (map().defaultFile().loadFileAsString().contains ("<LINK"));

    const auto afterForget = open();
    EXPECT_TRUE (afterForget.contains ("1 Forget all MIDI learn [off]"));
    EXPECT_TRUE (afterForget.contains ("2000 NONE  -  unload the controller map [off]"));
    EXPECT_TRUE (afterForget.contains ("2001 UNDO the last MIDI map change"));

    choose (undoMapChangeId);
    EXPECT_EQ (map().getLinks().size(), before);
    EXPECT_EQ (map().controllerMapName, "Desk");
    EXPECT_EQ (map().nrpnLinkCount.load(), 1);
    // Undo uses up its snapshot, so a second undo is not offered.
    EXPECT_FALSE (map().previousTree.isValid());
    EXPECT_TRUE (map().defaultFile().loadFileAsString().contains ("CONTROLLER_MAP"));
    EXPECT_TRUE (open().contains ("2001 UNDO the last MIDI map change [off]"));

    EXPECT_EQ (said, juce::StringArray ({ "MIDI LEARN  |  ALL LINKS FORGOTTEN  |  UNDO IS IN THIS MENU",
                                          "MIDI  |  UNDONE  |  DESK" }));
}

TEST_F (LinksMenu, NoneKeepsLearnedLinksAndUndoBringsTheMapBack)
{
    writeControllerMap ("Desk.veskmap", deskMap ("Desk"));
    learnCc (1, 74, cutoffII);
    load ("Desk");
    said.clear();

    open();
    choose (unloadMapId);
    const auto links = map().getLinks();
    // Only the learned link is left of four; the three links of the map go with it and come back
    // with the undo.
    ASSERT_EQ (links.size(), 1u);
    EXPECT_EQ (links[0].target, cutoffII);
    EXPECT_TRUE (map().controllerMapName.isEmpty());
    // Index 0 is the first header and 1 the one remaining link, so 2 is the controller header, now
    // without a map name.
    EXPECT_EQ (open()[2], "# CONTROLLER");

    choose (undoMapChangeId);
    EXPECT_EQ (map().getLinks().size(), 4u);
    EXPECT_EQ (map().controllerMapName, "Desk");

    EXPECT_EQ (said, juce::StringArray ({ "CONTROLLER  |  NONE  |  YOUR OWN LINKS STAY  |  UNDO IS IN THE MIDI MENU",
                                          "MIDI  |  UNDONE  |  DESK" }));
}

TEST_F (LinksMenu, UndoWithoutAControllerMapSaysSo)
{
    // No map was loaded when the snapshot was taken, so the undo restores the link but has no map
    // name to report.
    learnCc (1, 74, cutoffI);
    map().forget (cutoffI); // a control's FORGET keeps the snapshot too
    open();
    choose (undoMapChangeId);
    EXPECT_TRUE (firstLinkOf (map(), cutoffI).has_value());
    EXPECT_EQ (said, juce::StringArray ({ "MIDI  |  UNDONE  |  NO CONTROLLER MAP" }));
}

TEST_F (LinksMenu, SettingsChoicesSetTheChannelAndProgramChangeAndSaySo)
{
    struct Step { int id; int channel; bool programChange; const char* reply; const char* listensOn; };
    // The steps build on each other in one processor: picking a channel must keep the program
    // change setting, and toggling program change must keep the channel. A channel's id is omniId
    // plus its number, with 0 for OMNI.
    const Step steps[] = {
        { omniId + 10, 10, true, "MIDI  |  CHANNEL 10  |  PROGRAM CHANGE ON", "> LISTENS ON:  10" },
        { omniId + 16, 16, true, "MIDI  |  CHANNEL 16  |  PROGRAM CHANGE ON", "> LISTENS ON:  16" },
        { omniId, 0, true, "MIDI  |  CHANNEL OMNI  |  PROGRAM CHANGE ON", "> LISTENS ON:  OMNI" },
        { programChangeId, 0, false, "MIDI  |  CHANNEL OMNI  |  PROGRAM CHANGE OFF", "> LISTENS ON:  OMNI" },
        { omniId + 1, 1, false, "MIDI  |  CHANNEL 1  |  PROGRAM CHANGE OFF", "> LISTENS ON:  1" },
        { programChangeId, 1, true, "MIDI  |  CHANNEL 1  |  PROGRAM CHANGE ON", "> LISTENS ON:  1" },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.reply);
        open();
        said.clear();
        choose (s.id);
        EXPECT_EQ (p->midiChannel.load(), s.channel);
        EXPECT_EQ (p->programChangePicksPresets.load(), s.programChange);
        EXPECT_EQ (said, juce::StringArray ({ s.reply }));

        const auto lines = open();
        const int at = lines.indexOf (s.listensOn);
        ASSERT_GE (at, 0);
        // The 17 channel lines follow the LISTENS ON line directly, at offsets 1 to 17, which puts
        // the program change line at offset 18.
        for (int c = 0; c <= 16; ++c)
            EXPECT_EQ (lines[at + 1 + c], channelLines (s.channel)[c]);
        EXPECT_EQ (lines[at + 18], juce::String ("1020 PROGRAM CHANGE PICKS PRESETS") + (s.programChange ? " [x]" : ""));
    }
}

TEST_F (LinksMenu, PortsOpenTheStandalonesSettingsAndAreOnlyInformationInAHost)
{
    open();
    choose (portsId);
    EXPECT_EQ (portsOpened, 1);
    EXPECT_EQ (said, juce::StringArray ({ "MIDI  |  PORTS" }));

    // In a host the menu offers no ports id, so the same choice does nothing: the count stays at 1
    // from the first half and no reply is given.
    build (false);
    said.clear();
    open();
    choose (portsId);
    EXPECT_EQ (portsOpened, 1);
    EXPECT_TRUE (said.isEmpty());

    // Outside the standalone app there is no wrapper to open.
    EXPECT_FALSE (openStandalonePorts());
}

TEST_F (LinksMenu, ShowingTheControllersFolderMakesItFirst)
{
    controllersFolder().deleteRecursively(); // the processor put its product description there
    open();
    choose (showControllersFolderId);
    EXPECT_TRUE (controllersFolder().isDirectory());
    EXPECT_EQ (foldersOpened, juce::Array<juce::File> ({ controllersFolder() }));
    EXPECT_EQ (said, juce::StringArray ({ "CONTROLLER  |  THE CONTROLLERS FOLDER" }));
}

TEST_F (LinksMenu, AFolderThatCannotBeOpenedIsReportedAsSuch)
{
    canOpenFolders = false;
    open();
    choose (showControllersFolderId);
    // The folder was still asked for once; the reply then names its place, so the user can find it
    // by hand.
    EXPECT_EQ (foldersOpened.size(), 1);
    EXPECT_EQ (said, juce::StringArray ({ "CONTROLLER  |  XDG-OPEN IS NOT INSTALLED  |  THE FOLDER IS MUSIC / KELMORIA / CONTROLLERS" }));
}

TEST (FindOnPath, TakesTheFirstExecutableFileOfTheAbsoluteFolders)
{
    // createTempFile only picks an unused name, so the folder still has to be created.
    const auto root = juce::File::createTempFile ("path");
    ASSERT_TRUE (root.createDirectory().wasOk());
    const auto a = root.getChildFile ("a"), b = root.getChildFile ("b"), c = root.getChildFile ("c");
    for (const auto& dir : { a, b, c })
        ASSERT_TRUE (dir.createDirectory().wasOk());
    ASSERT_TRUE (a.getChildFile ("xdg-open").replaceWithText ("not executable"));
    ASSERT_TRUE (b.getChildFile ("xdg-open").createDirectory().wasOk()); // a folder of that name
    ASSERT_TRUE (c.getChildFile ("xdg-open").replaceWithText ("#!/bin/sh\n"));
    ASSERT_TRUE (c.getChildFile ("xdg-open").setExecutePermission (true));

    const auto path = [] (juce::StringArray dirs) { return dirs.joinIntoString (":"); };
    // Folder a holds a file without execute permission and b a directory of the right name, so
    // both are passed over and c wins. With no match the result is an empty juce::File.
    const struct { juce::String path; juce::File found; } cases[] {
        { path ({ a.getFullPathName(), b.getFullPathName(), c.getFullPathName() }), c.getChildFile ("xdg-open") },
        { path ({ a.getFullPathName(), b.getFullPathName() }), {} },
        { "", {} },
        // An empty or relative entry would look in whatever folder the app was started from.
        { path ({ "", "c", a.getFullPathName() }), {} },
    };
    {
        const juce::File previous = juce::File::getCurrentWorkingDirectory();
        // From here the relative entry "c" would lead to the executable in root/c, so the last
        // case shows that such entries are really skipped.
        root.setAsCurrentWorkingDirectory();
        for (const auto& k : cases)
        {
            SCOPED_TRACE (k.path);
            EXPECT_EQ (findOnPath ("xdg-open", k.path), k.found);
        }
        // Restored before root is deleted, so that code running later is not left in a folder that
        // no longer exists.
        previous.setAsCurrentWorkingDirectory();
    }
    root.deleteRecursively();
}

#if JUCE_LINUX
TEST (SystemMidiLinks, OpensAFolderThroughXdgOpenWithThePathAsOneArgument)
{
    const auto root = juce::File::createTempFile ("xdg");
    const auto bin = root.getChildFile ("bin"), empty = root.getChildFile ("empty");
    ASSERT_TRUE (bin.createDirectory().wasOk());
    ASSERT_TRUE (empty.createDirectory().wasOk());
    const auto record = root.getChildFile ("opened");
    const auto script = bin.getChildFile ("xdg-open");
    // The script records its argument count and first argument, as in "1|/path". Line endings are
    // forced to a bare newline, because the JUCE default adds a carriage return that would become
    // part of the interpreter name.
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + record.getFullPathName() + "'\n",
                                         false, false, "\n"));
    ASSERT_TRUE (script.setExecutePermission (true));
    // Nothing in the name may reach a shell.
    const auto folder = root.getChildFile ("My \"$HOME\" `id` Folder");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    // Made once, before PATH changes. The same object must first fail and then succeed, so the
    // search has to happen at each call.
    const auto system = systemMidiLinks();

    ::setenv ("PATH", empty.getFullPathName().toRawUTF8(), 1);
    // With only an empty folder on the PATH, the call must return false, which is what lets the
    // menu report that xdg-open is missing.
    EXPECT_FALSE (system.openFolder (folder)) << "no xdg-open: nothing opens, and it says so";

    ::setenv ("PATH", (empty.getFullPathName() + ":" + bin.getFullPathName()).toRawUTF8(), 1);
    EXPECT_TRUE (system.openFolder (folder));
    ::setenv ("PATH", path.toRawUTF8(), 1);

    // The opener runs on its own; a busy machine may start it late.
    for (int i = 0; i < 3000 && record.getSize() == 0; ++i)
        juce::Thread::sleep (10);
    // A count of 1 with the full path shows that blanks, quotes, $HOME and backticks arrived
    // unchanged in one argument.
    EXPECT_EQ (record.loadFileAsString(), "1|" + folder.getFullPathName());
    root.deleteRecursively();
}
#endif

TEST_F (LinksMenu, IdsTheMenuDidNotOfferDoNothing)
{
    writeControllerMap ("Desk.veskmap", deskMap ("Desk"));
    build (false);
    open();
    // Covers 0, which JUCE popup menus return when dismissed, lines that are switched off, the
    // ports line a host does not have, a second map when only one file exists, and numbers outside
    // the channel and map ranges.
    for (int id : { 0, -3, forgetAllId, portsId, unloadMapId, undoMapChangeId, firstMapFileId + 1,
                    firstMapFileId + maxMapFiles, omniId + 17, 1019 })
    {
        SCOPED_TRACE (id);
        choose (id);
    }
    EXPECT_TRUE (said.isEmpty());
    EXPECT_EQ (portsOpened, 0);
    EXPECT_EQ (p->midiChannel.load(), 0);
    EXPECT_TRUE (map().controllerMapName.isEmpty());
}

TEST_F (LinksMenu, TheMidiKeyCancelsAnArmedLearnInsteadOfOpening)
{
    map().startLearn (cutoffI);
    // The missing component is no problem here, because an armed learn ends the call before any
    // menu is shown.
    showMidiLinks (*p, nullptr, status); // cancels, shows nothing
    // A target of -1 means that no control is waiting to be learned.
    EXPECT_EQ (map().learnTarget.load(), -1);
    EXPECT_EQ (said, juce::StringArray ({ "MIDI LEARN  |  CANCELLED" }));

    // With nothing armed the call returns false and stays silent, so the reply count remains 1.
    EXPECT_FALSE (midiKeyCancelsLearn (*p, status)); // the next click opens the menu
    EXPECT_EQ (said.size(), 1);
}
} // namespace
