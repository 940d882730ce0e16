/*
 * Checks how a sound and its pattern travel into a preset file and back into a running processor.
 * The first tests call the naming, save dialog and keep-list functions directly on invented paths
 * and arrays, with no processor. The others share a fixture that holds one processor and a
 * temporary home folder for each test. They set parameters and fill a pattern slot, write a file
 * or type one by hand, move the processor elsewhere, load, and compare values, steps, held name
 * and undo history. Order matters there: the slot is selected before its pattern is set, and
 * snapshots are taken just before the call under test.
 */
#include "editor/PresetFiles.h"

#include "model/PatternTree.h"
#include "model/PelquenPresets.h"
#include "model/UndoNames.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <set>

using namespace vesk::pelquen;
using namespace vesk::pelquen::presets;
using Values = VeskPelquenProcessor::Values;

namespace
{
// Members are built from top to bottom and destroyed in reverse, so the processor starts after
// JUCE and the temporary home are up and is gone before either of them. Keep that order when
// adding members.
struct PresetFileRig : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    vesk::test::TempHome home;
    std::unique_ptr<VeskPelquenProcessor> p;

    PresetFileRig()
    {
        // The AudioProcessor constructor picks this type up, so it has to be set before the
        // processor is made. It is put back afterwards so that a processor built later does not
        // inherit it.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        p = std::make_unique<VeskPelquenProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    }

    // Takes the value in the parameter's own units, such as 900 for a cutoff, and converts it to
    // the 0 to 1 range that the host call expects. The round trip through that range can lose a
    // little precision, which is why many checks below use EXPECT_NEAR.
    void set (int index, float plain)
    {
        auto* param = p->params[(size_t) index];
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    }

    float value (int index) const { return p->rawValues[(size_t) index]->load(); }

    // Returns a copy, so a snapshot taken before a load stays as it was while the parameters move.
    Values values() const
    {
        Values v {};
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = p->rawValues[i]->load();
        return v;
    }

    // The current slot is itself a parameter, so choosing one goes through the same path as any
    // other value change.
    void selectSlot (int slot) { set (kPattern, (float) slot); }

    const Pattern& slot (int k) const { return p->bank.patterns[(size_t) k]; }

    // The extension is appended, not swapped in: "Deep 2.0" must become "Deep 2.0.pelquen" and
    // keep its ".0".
    juce::File presetFile (const juce::String& name) const
    {
        return VeskPelquenProcessor::getUserPresetFolder().getChildFile (name + kExtension);
    }

    // Puts hand-written files straight into the temporary home, not in the preset folder. A failed
    // write is reported with EXPECT, because ASSERT cannot be used in a function that returns a
    // value.
    juce::File writeText (const juce::String& name, const juce::String& text) const
    {
        auto f = home.folder().getChildFile (name);
        EXPECT_TRUE (f.replaceWithText (text));
        return f;
    }

    // Counts only the steps that can still be undone; the newest is at index 0 of that list.
    int undoSteps() const { return p->undoManager.getUndoDescriptions().size(); }

    // Track I: step 1 trig, accent and a CUTOFF lock; step 13 everything, so its attribute
    // list runs past 60 characters. Track II: 32 steps at 1/2x, step 64 a trig.
    static Pattern fixturePattern()
    {
        // Arrays count from 0, so steps[0], steps[12] and steps[63] are steps 1, 13 and 64. Step
        // 64 lies beyond track II's length of 32 on purpose: it shows that steps outside the
        // playing range are saved and loaded too.
        Pattern pattern;
        auto& one = pattern.tracks[0];
        one.steps[0].trig = true;
        one.steps[0].accent = true;
        one.steps[0].setLock (kCutoff, 1200.0f);
        auto& busy = one.steps[12];
        busy.trig = busy.slide = busy.accent = true;
        busy.cond = 4;
        busy.micro = -7;
        busy.setLock (kCutoff, 1200.0f);
        busy.setLock (kResonance, 0.65f);
        auto& two = pattern.tracks[1];
        two.length = 32;
        two.speed = 2;
        two.steps[63].trig = true;
        return pattern;
    }
};

// Compares length, speed and all 64 steps of each track, whatever the length, so a lost step past
// the end is noticed. Locks are compared as their saved text, which has four decimals, so a
// difference too small to reach the file does not count.
bool sameSteps (const Pattern& a, const Pattern& b)
{
    for (int t = 0; t < kNumTracks; ++t)
    {
        const auto& x = a.tracks[(size_t) t];
        const auto& y = b.tracks[(size_t) t];
        if (x.length != y.length || x.speed != y.speed)
            return false;
        for (int s = 0; s < 64; ++s)
            if (tree::locksText (x.steps[(size_t) s]) != tree::locksText (y.steps[(size_t) s])
                || x.steps[(size_t) s].trig != y.steps[(size_t) s].trig || x.steps[(size_t) s].slide != y.steps[(size_t) s].slide
                || x.steps[(size_t) s].accent != y.steps[(size_t) s].accent || x.steps[(size_t) s].cond != y.steps[(size_t) s].cond
                || x.steps[(size_t) s].micro != y.steps[(size_t) s].micro)
                return false;
    }
    return true;
}
} // namespace

//==============================================================================
TEST (PresetFileNames, TheTextAfterTheLastDotIsAnExtensionOnlyWhenItLooksLikeOne)
{
    const auto folder = juce::File ("/music/Presets");
    // Short endings of letters, or of letters and digits, are replaced: "mp3", "gz", "wave1".
    // Endings that are digits only, empty, long, or hold a space or an underscore stay in the
    // name, and the extension goes after them. So "Bass.tar.gz" loses only "gz", while "Take
    // 1.2.3" loses nothing.
    const struct { const char* chosen; const char* file; const char* name; } cases[] {
        { "Bass.txt", "Bass.pelquen", "Bass" },
        { "Mr. Bass", "Mr. Bass.pelquen", "Mr. Bass" },
        { "Deep 2.0", "Deep 2.0.pelquen", "Deep 2.0" },
        { "Bass", "Bass.pelquen", "Bass" },
        { "Bass.pelquen", "Bass.pelquen", "Bass" },
        { "Bass.PELQUEN", "Bass.pelquen", "Bass" },
        { "Bass.mp3", "Bass.pelquen", "Bass" },
        { "Take.wave1", "Take.pelquen", "Take" },
        { "Bass.tar.gz", "Bass.tar.pelquen", "Bass.tar" },
        { "Bass.toolong", "Bass.toolong.pelquen", "Bass.toolong" }, // six letters: part of the name
        { "Take 1.2.3", "Take 1.2.3.pelquen", "Take 1.2.3" },
        { "Night.v_2", "Night.v_2.pelquen", "Night.v_2" },
        { "Bass.", "Bass..pelquen", "Bass." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        const auto file = withPresetExtension (folder.getChildFile (c.chosen));
        EXPECT_EQ (file, folder.getChildFile (c.file));
        // JUCE cuts at the last dot, so the name shown later is whatever stood before the added
        // extension: "Bass..pelquen" gives "Bass.".
        EXPECT_EQ (file.getFileNameWithoutExtension(), c.name);
    }
}

TEST (PresetFileNames, TheSaveDialogStartsAtTheHeldNameInThePresetFolderAndWarnsBeforeReplacing)
{
    using Flags = juce::FileBrowserComponent::FileChooserFlags;
    const auto folder = juce::File ("/music/Presets");
    const auto dialog = saveDialogFor (folder, "Dub Floor");
    EXPECT_EQ (dialog.title, "Save these settings");
    EXPECT_EQ (dialog.start, folder.getChildFile ("Dub Floor.pelquen"));
    EXPECT_EQ (dialog.pattern, "*.pelquen");
    EXPECT_EQ (dialog.flags, Flags::saveMode | Flags::canSelectFiles | Flags::warnAboutOverwriting);

    // A held name comes from a saved state too, which may carry anything.
    for (const char* odd : { "../../etc/Bass", "A/B", "" })
    {
        SCOPED_TRACE (odd);
        // Joined to the folder as they stand, the first name would climb out of it and the second
        // would point into a subfolder. Only the parent is checked, so the exact replacement name
        // is left open.
        EXPECT_EQ (saveDialogFor (folder, odd).start.getParentDirectory(), folder);
    }
}

TEST (PresetKeepList, WhatAPresetNeverChangesComesFromTheCurrentValuesAndMixLockKeepsTheMixer)
{
    std::set<int> always { kSeqOn, kPlay, kPattern, kSwing, kKeysMode, kMixLock, kTempo, 0, 51, 102, 153 };
    // Both ends are included, and the loop relies on the indices between these two constants being
    // consecutive.
    for (int i = kVivuriOn; i <= kVivuriPadY; ++i)
        always.insert (i);

    for (float mixLock : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (mixLock);
        Values fromFile {}, current {};
        for (int i = 0; i < kNumParams; ++i)
        {
            // Each value tells both its source and its index: for index 10 the file holds 1010 and
            // the current state -11. A value taken from the wrong side or the wrong position
            // cannot pass.
            fromFile[(size_t) i] = 1000.0f + (float) i;
            current[(size_t) i] = -1.0f - (float) i;
        }
        // The lock must be read from the current values. The file's entry at this index is above
        // 1000, so reading it from there would count as locked in both rounds and fail the first.
        current[kMixLock] = mixLock;

        auto kept = always;
        if (mixLock >= 0.5f)
            kept.insert ({ kOverdrive, kWidth, kOutput });

        const auto result = keepUnchanged (fromFile, current);
        for (int i = 0; i < kNumParams; ++i)
            EXPECT_EQ (result[(size_t) i], kept.count (i) ? current[(size_t) i] : fromFile[(size_t) i]) << getParamSpec (i).id;
    }
}

//==============================================================================
TEST_F (PresetFileRig, TheFileMatchesItsFormatWordForWord)
{
    // Factory preset 3 and slot 2 come back in the expected text as factory="3" and PATTERN
    // index="2".
    p->loadFactoryPreset (3);
    const auto heldName = p->presetName;
    selectSlot (2);
    p->setPatternTo (fixturePattern(), "FIXTURE");

    const auto file = presetFile ("Deep 2.0");
    ASSERT_TRUE (writePresetFile (makePresetTree (*p, "Deep 2.0"), file));
    EXPECT_EQ (p->presetName, heldName) << "building the file changes nothing held";

    // Read as raw bytes so that the line endings are compared exactly as they are on disk.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();

    // The version is spelled out here, so this text has to change whenever the written version
    // does.
    const juce::String head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                              "\r\n"
                              "<VESK_PELQUEN presetName=\"Deep 2.0\" factory=\"3\" version=\"0.4.11\">\r\n";
    // Only what differs from an empty step is written: step 64 carries just its trig, and
    // untouched steps have no node. Tracks without steps still appear, with their length and
    // speed.
    const juce::String tail = "  <PATTERN index=\"2\">\r\n"
                              "    <TRACK index=\"0\" length=\"16\" speed=\"4\">\r\n"
                              "      <STEP index=\"0\" trig=\"1\" accent=\"1\" locks=\"Cutoff=1200.0000\"/>\r\n"
                              "      <STEP index=\"12\" trig=\"1\" slide=\"1\" accent=\"1\" cond=\"4\" micro=\"-7\"\r\n"
                              "            locks=\"Cutoff=1200.0000 Resonance=0.6500\"/>\r\n"
                              "    </TRACK>\r\n"
                              "    <TRACK index=\"1\" length=\"32\" speed=\"2\">\r\n"
                              "      <STEP index=\"63\" trig=\"1\"/>\r\n"
                              "    </TRACK>\r\n"
                              "    <TRACK index=\"2\" length=\"16\" speed=\"4\"/>\r\n"
                              "    <TRACK index=\"3\" length=\"16\" speed=\"4\"/>\r\n"
                              "  </PATTERN>\r\n"
                              "</VESK_PELQUEN>\r\n";
    ASSERT_TRUE (text.startsWith (head)) << text.substring (0, 200);
    ASSERT_TRUE (text.endsWith (tail)) << text.substring (text.length() - 900);
    EXPECT_EQ (text.replace ("\r\n", ""). indexOfChar ('\n'), -1) << "every line ends in CR LF";

    // Between them: the parameter tree's children in its own order, one PARAM for each of the
    // 258 host parameters, and the pad's node.
    auto lines = juce::StringArray::fromTokens (text.substring (head.length(), text.length() - tail.length()), "\r\n", {});
    // CR and LF each count as a separator, so every line break leaves an empty string between the
    // two. These go, and one entry per line is left.
    lines.removeEmptyStrings();
    std::set<juce::String> hostIds;
    for (auto* parameter : p->getParameters())
        hostIds.insert (dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID);
    ASSERT_EQ (hostIds.size(), 258u);

    const auto state = p->apvts.copyState();
    std::set<juce::String> written;
    // The cursor moves through the file's lines while the loop walks the tree's children, so both
    // the order and the number of lines are checked. For a PARAM only the id and the ending are
    // compared, not the value.
    int line = 0, pads = 0;
    for (const auto& child : state)
    {
        ASSERT_LT (line, lines.size());
        if (child.hasType ("PARAM"))
        {
            const auto id = child["id"].toString();
            EXPECT_TRUE (lines[line].startsWith ("  <PARAM id=\"" + id + "\" value=\"")) << lines[line];
            EXPECT_TRUE (lines[line].endsWith ("\"/>")) << lines[line];
            written.insert (id);
            ++line;
        }
        else
        {
            EXPECT_TRUE (child.hasType ("PAD")) << child.getType().toString();
            EXPECT_TRUE (lines[line].startsWith ("  <PAD")) << lines[line];
            ++pads;
            // The pad's node may wrap over several lines. Its XML is printed again without a
            // header and its line feeds are counted: one line feed means two lines, so the cursor
            // moves on by 2.
            line += child.createXml()->toString (juce::XmlElement::TextFormat().withoutHeader()).trim()
                        .replace ("\r\n", "\n").retainCharacters ("\n").length() + 1;
        }
    }
    EXPECT_EQ (written, hostIds);
    EXPECT_EQ (pads, 1);
    EXPECT_EQ (line, lines.size());
}

TEST_F (PresetFileRig, TheRootCarriesExactlyTheIdentityAfterAStateWasRestored)
{
    // A restored state leaves its own root properties (the chosen track among them) on the parameter tree.
    p->currentTrack = 2;
    juce::MemoryBlock blob;
    p->getStateInformation (blob);
    p->setStateInformation (blob.getData(), (int) blob.getSize());

    const auto root = makePresetTree (*p, "Mr. Bass");
    // The count is checked first: it rules out leftover root properties and makes the three
    // lookups by position below valid.
    ASSERT_EQ (root.getNumProperties(), 3);
    EXPECT_EQ (root.getPropertyName (0).toString(), "presetName");
    EXPECT_EQ (root.getPropertyName (1).toString(), "factory");
    EXPECT_EQ (root.getPropertyName (2).toString(), "version");
    EXPECT_EQ (root["presetName"].toString(), "Mr. Bass");
    EXPECT_TRUE (root.getChild (root.getNumChildren() - 1).hasType (tree::ids::pattern));
    EXPECT_EQ (root.getChildWithName (tree::ids::patterns).isValid(), false);
}

TEST_F (PresetFileRig, ALoadPutsSoundAndPatternIntoTheCurrentSlotAsOneUndoStep)
{
    const int cutoff = paramIndex (0, kCutoff);
    set (cutoff, 900.0f);
    selectSlot (2);
    p->setPatternTo (fixturePattern(), "FIXTURE");
    const auto file = presetFile ("Deep 2.0");
    ASSERT_TRUE (writePresetFile (makePresetTree (*p, "Deep 2.0"), file));

    // Somewhere else now: another sound, another held preset, pattern F with its own steps.
    p->loadFactoryPreset (5);
    // Remembered here because the undo at the end has to bring this name back along with the sound
    // and the steps.
    const auto heldName = p->presetName;
    set (cutoff, 300.0f);
    p->apvts.copyState(); // the move lands in the history now, not in the next step
    selectSlot (5);
    Pattern other;
    other.tracks[3].steps[7].trig = true;
    p->setPatternTo (other, "OTHER");
    // A copy, although slot() returns a reference; otherwise the later comparison would hold slot
    // 2 against itself.
    const auto slotC = slot (2);
    // Filled in beforehand so that the checks after the load can tell that it was cleared.
    p->original.values = values();
    p->atOriginal = true;
    const int before = undoSteps();

    ASSERT_TRUE (loadUserPreset (*p, file));
    EXPECT_NEAR (value (cutoff), 900.0f, 0.05f);
    EXPECT_TRUE (sameSteps (slot (5), fixturePattern())) << "into the slot that is current";
    EXPECT_TRUE (sameSteps (slot (2), slotC)) << "the slot it was saved from is left alone";
    EXPECT_EQ (p->presetName, "Deep 2.0");
    EXPECT_EQ (p->factoryIndex, 0);
    EXPECT_FALSE (p->original.values.has_value()) << "RANDOM's ORIGINAL belongs to the sound before";
    EXPECT_FALSE (p->atOriginal);
    EXPECT_EQ (undoSteps(), before + 1);
    EXPECT_EQ (ui::undoLabelOf (p->undoManager.getUndoDescriptions()[0]), "PRESET  Deep 2.0");

    // One undo has to reverse the whole load. The cutoff returns to 300 and not to an earlier
    // value because that move was put into the history before the load.
    p->undoManager.undo();
    p->timerCallback(); // the tick decodes the patterns again
    EXPECT_NEAR (value (cutoff), 300.0f, 0.05f);
    EXPECT_TRUE (sameSteps (slot (5), other));
    EXPECT_EQ (p->presetName, heldName);
    EXPECT_EQ (p->factoryIndex, 5);
}

TEST_F (PresetFileRig, SwingAndTheKeepListStayWhileTheMixerFollowsMixLock)
{
    set (kSwing, 0.2f);
    set (kTempo, 100.0f);
    set (kOverdrive, 0.1f);
    set (paramIndex (1, kMute), 0.0f);
    const auto file = presetFile ("Groove");
    ASSERT_TRUE (writePresetFile (makePresetTree (*p, "Groove"), file));

    for (float mixLock : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (mixLock);
        // Everything is set again in each round, since the unlocked load has already replaced the
        // overdrive. Each value differs from the saved one, so the result shows which side won: a
        // tempo of 140 is the current one, 100 would be the file's.
        set (kSwing, 0.6f);
        set (kTempo, 140.0f);
        set (kOverdrive, 0.7f);
        set (paramIndex (1, kMute), 1.0f);
        set (kMixLock, mixLock);
        ASSERT_TRUE (loadUserPreset (*p, file));
        EXPECT_NEAR (value (kSwing), 0.6f, 1.0e-4f) << "a user preset keeps the swing that plays";
        EXPECT_NEAR (value (kTempo), 140.0f, 0.01f);
        EXPECT_EQ (value (paramIndex (1, kMute)), 1.0f);
        EXPECT_NEAR (value (kOverdrive), mixLock >= 0.5f ? 0.7f : 0.1f, 1.0e-4f);
    }
}

TEST_F (PresetFileRig, OutsideValuesAreSkippedOrClampedAndBadLocksDropped)
{
    const int cutoff = paramIndex (0, kCutoff), resonance = paramIndex (0, kResonance), drive = paramIndex (0, kDrive);
    // Moved away first, so that a load that merely ignored the unusable numbers would leave 5000
    // and 0.9 behind and fail the default checks.
    set (cutoff, 5000.0f);
    set (drive, 0.9f);
    selectSlot (4);
    // The file names slot 6 while slot 4 is current, and the steps must land in slot 4. The
    // unknown parameter is passed over without making the load fail.
    const auto file = writeText ("Outside.pelquen",
        "<VESK_PELQUEN presetName=\"Outside\">"
        "<PARAM id=\"t1Cutoff\" value=\"nan\"/>"
        "<PARAM id=\"t1Resonance\" value=\"7\"/>"
        "<PARAM id=\"t1Drive\" value=\"-inf\"/>"
        "<PARAM id=\"noSuchParameter\" value=\"1\"/>"
        "<PATTERN index=\"6\"><TRACK index=\"0\" length=\"99\" speed=\"4\">"
        "<STEP index=\"2\" trig=\"1\" locks=\"Cutoff=nan Resonance=0.5 Drive=inf Length=-3 Nothing=1\"/>"
        "</TRACK></PATTERN>"
        "</VESK_PELQUEN>");

    ASSERT_TRUE (loadUserPreset (*p, file));
    EXPECT_NEAR (value (cutoff), getParamSpec (cutoff).def, 0.05f) << "not a number: the default";
    EXPECT_NEAR (value (drive), getParamSpec (drive).def, 1.0e-4f);
    EXPECT_NEAR (value (resonance), getParamSpec (resonance).max, 1.0e-4f) << "clamped";
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_TRUE (std::isfinite (value (i))) << getParamSpec (i).id;

    const auto& track = slot (4).tracks[0];
    // The step count of 99 is clamped to 64. It is separate from the Length lock below, which is a
    // track parameter with its own range.
    EXPECT_EQ (track.length, 64);
    const auto& step = track.steps[2];
    EXPECT_TRUE (step.trig);
    // Of the five locks, the two that are not finite and the unknown name are dropped. Resonance
    // stays as given and Length is raised from -3 to its minimum.
    EXPECT_EQ (tree::locksText (step), "Resonance=0.5000 Length=" + juce::String (getTrackSpec (kLength).min, 4));
}

TEST_F (PresetFileRig, AFileWithoutPatternLoadsTheSoundAndOneWithoutValuesTheDefaults)
{
    selectSlot (1);
    Pattern mine;
    mine.tracks[2].steps[5].trig = true;
    p->setPatternTo (mine, "MINE");
    set (paramIndex (0, kCutoff), 5000.0f);
    set (kTempo, 133.0f);

    // A lone root element is enough for a load. The cutoff has no entry and falls back to its
    // default, the tempo stays because it is on the keep list, and the name is taken from the file
    // name.
    ASSERT_TRUE (loadUserPreset (*p, writeText ("Bare.pelquen", "<VESK_PELQUEN/>")));
    EXPECT_TRUE (sameSteps (slot (1), mine));
    EXPECT_NEAR (value (paramIndex (0, kCutoff)), getParamSpec (paramIndex (0, kCutoff)).def, 0.05f);
    EXPECT_NEAR (value (kTempo), 133.0f, 0.01f);
    EXPECT_EQ (p->presetName, "Bare");
}

TEST_F (PresetFileRig, FilesThatAreNotPresetsChangeNothing)
{
    p->loadFactoryPreset (7);
    selectSlot (3);
    Pattern mine;
    mine.tracks[0].steps[1].trig = true;
    p->setPatternTo (mine, "MINE");
    const auto before = values();
    const int steps = undoSteps();

    // Four ways to fail: no XML, XML with a different root even though it holds a PATTERN, an
    // empty file, and no file at all.
    const juce::File files[] {
        writeText ("Text.pelquen", "not xml at all"),
        writeText ("Map.pelquen", "<MIDI_MAP version=\"2\"><PATTERN index=\"0\"/></MIDI_MAP>"),
        writeText ("Empty.pelquen", ""),
        home.folder().getChildFile ("Missing.pelquen"),
    };
    for (const auto& f : files)
    {
        SCOPED_TRACE (f.getFileName());
        EXPECT_FALSE (loadUserPreset (*p, f));
        // Exact equality is right here, since a refused file must not touch a single parameter.
        // The same snapshot serves all four files, so a change made by one would show in the next
        // as well.
        EXPECT_EQ (values(), before);
        EXPECT_TRUE (sameSteps (slot (3), mine));
        EXPECT_EQ (p->presetName, getFactoryPresets()[7].name);
        EXPECT_EQ (p->factoryIndex, 7);
        EXPECT_EQ (undoSteps(), steps);
    }
}

TEST_F (PresetFileRig, WritingFailsWhenTheFolderOrTheFileCannotBeMadeAndReplacesOtherwise)
{
    const auto tree = makePresetTree (*p, "Bass");

    // The folder's place is taken by a file.
    const auto blocked = home.folder().getChildFile ("blocked");
    ASSERT_TRUE (blocked.replaceWithText ("a file"));
    EXPECT_FALSE (writePresetFile (tree, blocked.getChildFile ("Presets/Bass.pelquen")));
    EXPECT_FALSE (blocked.getChildFile ("Presets").exists());

    // The file's place is taken by a folder that holds something.
    const auto taken = presetFile ("Bass");
    ASSERT_TRUE (taken.createDirectory().wasOk());
    // A plain delete can remove an empty folder, so a file inside is needed to keep the place
    // really taken.
    ASSERT_TRUE (taken.getChildFile ("inside").replaceWithText ("kept"));
    EXPECT_FALSE (writePresetFile (tree, taken));
    EXPECT_TRUE (taken.isDirectory());

    // An existing file is replaced whole.
    const auto file = presetFile ("Lead");
    // 400,000 characters, far longer than a preset. If the new text were only written over the
    // start, the old tail would remain and the parse below would return null.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old ", 100000)));
    ASSERT_TRUE (writePresetFile (makePresetTree (*p, "Lead"), file));
    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Lead");
}
