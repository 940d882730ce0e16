/*
 * Drives the editor's top bar: its keys, the preset menu, saving, undo and redo, and the credits
 * page. Some tests call the editor's methods directly and read back the processor's state and the
 * last status message; the ones that need real clicks, key presses or a dialog put the editor on
 * the desktop first and take it off at the end. What the bar displays is refreshed by the editor's
 * tick, so those checks wait for a tick, and answers to dialogs arrive on a later turn of the
 * message loop.
 */
#include "support/EditorOnDesktop.h"

#include "editor/PresetFiles.h"
#include "editor/PresetMenu.h"
#include "lookandfeel/Lettering.h"
#include "model/PelquenPresets.h"
#include "model/UndoNames.h"

using namespace vesk::pelquen;
using vesk::test::EditorOnDesktop;
using Slot = VeskPelquenEditor::Slot;

namespace
{
juce::String lastSaid (const VeskPelquenEditor& e) { return e.statusText; }

juce::File presetFile (const juce::String& name)
{
    return VeskPelquenProcessor::getUserPresetFolder().getChildFile (name + ".pelquen");
}
} // namespace

// Opening is all the set-up does. A test that sends real clicks or keys has to call onDesktop
// itself.
struct TopBar : EditorOnDesktop
{
    void SetUp() override { open(); }

    // The editor on the desktop at scale 1, so events take the real mouse and key path; the
    // credits page can take the keys only once the window has the focus.
    juce::ComponentPeer& onDesktop()
    {
        // The order matters: a window has a peer only once it is on the desktop, so the peer is
        // fetched last.
        useDesignSize();
        putOnDesktop();
        waitForFocus();
        return peer();
    }

    void click (juce::Component& c, juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
    {
        pointer->click (centreIn (c), juce::ModifierKeys (button));
    }

    static juce::AlertWindow* alertNow()
    {
        // Index 0 is the topmost modal component. The result is null when nothing is modal and
        // also when the modal component is something other than an alert.
        return dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    }

    static juce::AlertWindow* openAlert()
    {
        // The outcome of the wait is dropped, so after a timeout this returns null and the caller
        // has to check for it.
        waitFor ([] { return alertNow() != nullptr; });
        return alertNow();
    }
};

TEST_F (TopBar, EveryKeyWithItsLookTooltipTargetAndPlace)
{
    auto& e = *editor;
    using Learn = vesk::pelquen::ui::Learnable<juce::TextButton>;
    using LearnIcon = VeskPelquenEditor::LearnableIconKey;
    // One row for each key of the bar. A null style or a target of -1 means the property must be
    // absent, not merely different, and an icon of -1 means the key is not checked as an icon key;
    // 0 is a real icon.
    const struct
    {
        juce::Component* key;
        Slot slot;
        const char* style;
        int target;
        const char* tooltip;
        bool learnable;
        int icon;
    } keys[] {
        { &e.prevPresetKey, Slot::prevPreset, "icon", 100002, "The previous preset (one undo step)", true, -1 },
        { &e.nextPresetKey, Slot::nextPreset, "icon", 100001, "The next preset (one undo step)", true, -1 },
        { &e.presetKey, Slot::preset, "preset", -1,
          "PRESETS: click for the list: BOTTOM, GROOVE, STING, CAVE, NIGHT. A preset is the four tracks' sound and a pattern, "
          "put into the pattern you are on. One undo step: UNDO brings back what you had. It never touches the mutes or VIVURI",
          false, -1 },
        { &e.saveKey, Slot::save, nullptr, -1,
          "SAVE the sound and the pattern you are on as one of MY PRESETS (Music / Kelmoria / VESK PELQUEN / Presets)", false, -1 },
        { &e.midiKey, Slot::midi, nullptr, -1,
          "MIDI: what your controller is linked to. Right-click any knob, switch or fader > MIDI LEARN; PROGRAM CHANGE picks a preset",
          false, 5 },
        { &e.skinButton, Slot::skin, nullptr, -1,
          "SKIN (LUZ NEGRA / ACERO / VESK) and SIZE (70 to 175 %). You can also drag the bottom-right corner.", false, -1 },
        { &e.randomKey, Slot::random, nullptr, 100000,
          "RANDOM: pick which tracks and what changes (OSC, FILTER, PATTERN ...) and how much, then ROLL. ORIGINAL takes you back",
          true, 0 },
        { &e.undoKey, Slot::undo, nullptr, -1, "UNDO (cmd-Z)", true, 1 },
        { &e.redoKey, Slot::redo, nullptr, -1, "REDO (cmd-shift-Z)", true, 2 },
        { &e.historyKey, Slot::history, nullptr, -1, "HISTORY: every change, newest at the top; click one to go back to it", true, 3 },
        { &e.resetKey, Slot::reset, nullptr, -1,
          "RESET: choose what goes back to the start, part by part. Everything else stays; UNDO takes it back", true, 4 },
        { &e.wxyzKey, Slot::wxyz, nullptr, -1,
          "WXYZ: the VESK PAD. X, Y, Z and W each move a control of HALVORINE (or four corners blend), with TEMPLATES, HOLD, "
          "DRIVE and MIDI LEARN. Not VIVURI's PAD: that one crosses between shores",
          false, 7 },
        { &e.nameSpot, Slot::nameSpot, nullptr, -1, "THANK YOU: the people behind this", false, -1 },
    };

    // The slots' places depend on how wide the wordmark is, so the expected bounds are worked out
    // from the same lettering.
    const int wordmark = layout::wordmarkWidth (vesk::mark::wordUnits ("VESK"), vesk::mark::wordUnits ("HALVORINE"));
    for (const auto& k : keys)
    {
        SCOPED_TRACE (k.tooltip);
        EXPECT_EQ (k.key->getParentComponent(), &e.content);
        EXPECT_TRUE (k.key->isVisible());
        EXPECT_EQ (e.placed (k.slot), k.key);
        EXPECT_EQ (k.key->getBounds(), *layout::slotBounds (k.slot, wordmark, false));
        const auto& props = k.key->getProperties();
        if (k.style != nullptr)
            EXPECT_EQ (props["style"].toString(), k.style);
        else
            EXPECT_FALSE (props.contains ("style"));
        // A missing property would read as 0 when cast to int, so absence is tested with contains
        // and not by value.
        if (k.target >= 0)
            EXPECT_EQ ((int) props["midiTarget"], k.target);
        else
            EXPECT_FALSE (props.contains ("midiTarget"));
        auto* tip = dynamic_cast<juce::TooltipClient*> (k.key);
        ASSERT_NE (tip, nullptr);
        EXPECT_EQ (tip->getTooltip(), k.tooltip);
        // Two different classes can be learnable, the text keys and the icon keys. The flag is
        // compared both ways, so a key that becomes learnable by accident fails as well.
        const bool learnable = dynamic_cast<Learn*> (k.key) != nullptr || dynamic_cast<LearnIcon*> (k.key) != nullptr;
        EXPECT_EQ (learnable, k.learnable);
        if (k.icon >= 0)
        {
            auto* icon = dynamic_cast<vesk::pelquen::ui::IconKey*> (k.key);
            ASSERT_NE (icon, nullptr);
            EXPECT_EQ (icon->type, k.icon);
            // The tooltip is the key's name too, but for MIDI.
            EXPECT_EQ (icon->getName(), k.icon == 5 ? juce::String ("MIDI") : juce::String (k.tooltip));
        }
    }
    EXPECT_EQ (e.prevPresetKey.getButtonText(), "<");
    EXPECT_EQ (e.nextPresetKey.getButtonText(), ">");
    EXPECT_EQ (e.saveKey.getButtonText(), "SAVE");
    EXPECT_EQ (e.skinButton.getName(), "skin");
    EXPECT_EQ (e.nameSpot.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // Added in the bar's order, so they overlap (if ever) the way the bar reads.
    juce::Component* order[] { &e.nameSpot, &e.prevPresetKey, &e.nextPresetKey, &e.presetKey, &e.saveKey, &e.midiKey,
                                &e.randomKey, &e.undoKey, &e.redoKey, &e.historyKey, &e.resetKey, &e.wxyzKey, &e.skinButton };
    // A child's index is also its painting order, so rising indices mean each key lies above the
    // one before it.
    for (size_t i = 1; i < std::size (order); ++i)
        EXPECT_LT (e.content.getIndexOfChildComponent (order[i - 1]), e.content.getIndexOfChildComponent (order[i])) << i;
    EXPECT_EQ (e.thanksPage.getParentComponent(), nullptr) << "the credits page is nobody's child until shown";
}

TEST_F (TopBar, TheTickShowsTheHeldNameAndLightsMidiWhileLearning)
{
    // The key's text is compared only after a tick has had the chance to write it.
    ASSERT_TRUE (waitForTicks (1));
    EXPECT_EQ (editor->presetKey.getButtonText(), "INIT");
    // Both values are set on the processor behind the editor's back, so only the tick can carry
    // them to the keys. The wait covers the two together; the checks after it tell which one is
    // missing.
    processor->presetName = "Dub Floor";
    processor->midiMap->learnTarget = 17;
    EXPECT_TRUE (waitFor ([&] { return editor->presetKey.getButtonText() == "Dub Floor" && editor->midiKey.getToggleState(); }));
    EXPECT_EQ (editor->presetKey.getButtonText(), "Dub Floor");
    EXPECT_TRUE (editor->midiKey.getToggleState());
    processor->midiMap->learnTarget = -1;
    EXPECT_TRUE (waitFor ([&] { return ! editor->midiKey.getToggleState(); }));
    EXPECT_FALSE (editor->midiKey.getToggleState());
}

TEST_F (TopBar, StepsWrapFromTheHeldFactoryIndexAndBringTheirSwing)
{
    const auto& presets = getFactoryPresets();
    const int last = (int) presets.size() - 1;

    // Starting on the last preset tests both ends: one step up wraps to 0, and one step down from
    // there wraps back to the last.
    processor->loadFactoryPreset (last);
    editor->stepPreset (+1);
    EXPECT_EQ (processor->factoryIndex, 0);
    EXPECT_EQ (processor->presetName, "INIT");
    EXPECT_EQ (lastSaid (*editor), "PRESET  |  INIT  |  UNDO BRINGS BACK WHAT YOU HAD");
    editor->stepPreset (-1);
    EXPECT_EQ (processor->factoryIndex, last);
    EXPECT_EQ (lastSaid (*editor), "PRESET  |  " + presets[(size_t) last].name.toUpperCase() + "  |  UNDO BRINGS BACK WHAT YOU HAD");

    // A factory preset brings its own swing.
    setPlain (kSwing, 0.61f);
    // The index is on the last preset here, so this step lands on preset 0 and its stored swing
    // must replace the 0.61.
    editor->stepPreset (+1);
    EXPECT_NEAR (plain (kSwing), presets[0].values[kSwing], 1.0e-4f);

    // After a user preset the steps start from index 0.
    const auto file = presetFile ("Dub Floor");
    ASSERT_TRUE (presets::writePresetFile (presets::makePresetTree (*processor, "Dub Floor"), file));
    for (const auto& [delta, expected] : { std::pair { +1, 1 }, std::pair { -1, last } })
    {
        // Each round starts again from 9, because the step before it moved the index. Had 9
        // survived the loading of the user preset, a step up would miss 1 and a step down would
        // miss the last index.
        processor->loadFactoryPreset (9);
        ASSERT_TRUE (presets::loadUserPreset (*processor, file));
        editor->stepPreset (delta);
        EXPECT_EQ (processor->factoryIndex, expected) << delta;
    }

    // After SAVE, from the factory index held before it.
    processor->loadFactoryPreset (5);
    // Saving renames the sound but leaves the index at 5, so the next step up gives 6.
    editor->saveChosenFile (presetFile ("Mine"));
    EXPECT_EQ (processor->presetName, "Mine");
    editor->stepPreset (+1);
    EXPECT_EQ (processor->factoryIndex, 6);
}

TEST_F (TopBar, ChoicesFromThePresetsMenuLoadAndSayWhatTheyLoaded)
{
    const auto folder = VeskPelquenProcessor::getUserPresetFolder();
    ASSERT_TRUE (presets::writePresetFile (presets::makePresetTree (*processor, "Dub Floor"), presetFile ("Dub Floor")));
    ASSERT_TRUE (presets::writePresetFile (presets::makePresetTree (*processor, "Gone"), presetFile ("Gone")));
    ASSERT_TRUE (folder.getChildFile ("Folder.pelquen").createDirectory().wasOk()); // not a file: not listed

    const auto files = presets::listUserPresets (folder);
    ASSERT_EQ (files.size(), 2);
    // The menu and the file list are made once and passed to every choice below, as a user
    // preset's id is its place in that list.
    const auto menu = presets::makePresetMenu (getFactoryPresets(), processor->factoryIndex, processor->presetName, files);

    // Factory ids start at 1, since 0 stands for a dismissed menu, so id 4 is the preset at index
    // 3.
    editor->choosePreset (menu, files, 4);
    EXPECT_EQ (processor->factoryIndex, 3);
    EXPECT_EQ (lastSaid (*editor), "PRESET  |  " + getFactoryPresets()[3].name.toUpperCase() + "  |  UNDO BRINGS BACK WHAT YOU HAD");

    // The order of the list is not assumed. If Dub Floor is at 0 the other file is at 1, and the
    // other way round, so 1 - dub is always the file called Gone.
    const int dub = files[0].getFileName() == "Dub Floor.pelquen" ? 0 : 1;
    editor->choosePreset (menu, files, presets::kFirstUserId + dub);
    EXPECT_EQ (processor->presetName, "Dub Floor");
    EXPECT_EQ (processor->factoryIndex, 0);
    EXPECT_EQ (lastSaid (*editor), "PRESET  |  DUB FLOOR") << "no undo tail after a user preset";

    // The menu's list is as it was when it opened: a file gone since changes nothing and says nothing.
    ASSERT_TRUE (files[1 - dub].deleteFile());
    // The status line is emptied first, so that finding it empty afterwards proves nothing was
    // said. The length of the history is kept for the same reason.
    editor->say ({});
    const int steps = processor->undoManager.getUndoDescriptions().size();
    editor->choosePreset (menu, files, presets::kFirstUserId + 1 - dub);
    EXPECT_EQ (processor->presetName, "Dub Floor");
    EXPECT_EQ (lastSaid (*editor), "");
    EXPECT_EQ (processor->undoManager.getUndoDescriptions().size(), steps);

    // Dismissed, or never offered.
    for (int id : { 0, -1, 99, presets::kFirstUserId + 2 })
    {
        // With two files the user ids end at kFirstUserId + 1, so the last id tried is the first
        // one past the list.
        editor->choosePreset (menu, files, id);
        EXPECT_EQ (processor->presetName, "Dub Floor") << id;
    }
}

TEST_F (TopBar, SaveWritesTheFixedUpNameAndHoldsItOnceTheFileIsThere)
{
    // An index other than 0 shows that the file really records it. The history is measured after
    // the load, so only what saving adds would count.
    processor->loadFactoryPreset (4);
    const int steps = processor->undoManager.getUndoDescriptions().size();
    // The wrong extension is replaced, not kept: Bass.txt has to end up as Bass.pelquen, with no
    // Bass.txt beside it.
    editor->saveChosenFile (VeskPelquenProcessor::getUserPresetFolder().getChildFile ("Bass.txt"));

    const auto file = presetFile ("Bass");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_FALSE (file.getSiblingFile ("Bass.txt").exists());
    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Bass");
    EXPECT_EQ (xml->getIntAttribute ("factory"), 4);
    EXPECT_EQ (processor->presetName, "Bass");
    EXPECT_EQ (processor->factoryIndex, 4) << "SAVE names the sound, it does not change the factory index";
    EXPECT_EQ (lastSaid (*editor), "SAVED  |  BASS  |  MY PRESETS");
    EXPECT_EQ (processor->undoManager.getUndoDescriptions().size(), steps) << "saving is no undo step";

    // A cancelled dialog changes nothing and says nothing.
    editor->say ({});
    // An empty File is what a file chooser hands back when it is cancelled.
    editor->saveChosenFile ({});
    EXPECT_EQ (processor->presetName, "Bass");
    EXPECT_EQ (lastSaid (*editor), "");
}

TEST_F (TopBar, AFailedSaveKeepsTheHeldNameAndSaysSo)
{
    ASSERT_TRUE (waitForTicks (1));
    ASSERT_EQ (editor->presetKey.getButtonText(), "INIT");

    // The file's place is taken by a folder that holds something.
    ASSERT_TRUE (presetFile ("Taken").createDirectory().wasOk());
    // JUCE can delete an empty folder as if it were a file, so this one holds something and stays
    // in the way.
    ASSERT_TRUE (presetFile ("Taken").getChildFile ("inside").replaceWithText ("kept"));
    editor->saveChosenFile (presetFile ("Taken"));
    EXPECT_EQ (lastSaid (*editor), "NOT SAVED  |  TAKEN  |  THE FILE COULD NOT BE WRITTEN");
    EXPECT_EQ (processor->presetName, "INIT");

    // The folder cannot be made: the music folder is a file.
    ASSERT_TRUE (home.musicFolder().deleteRecursively());
    // The presets live below the music folder, so with a file in its place their folder cannot be
    // made. The message must still show the whole name, including the part after its dot.
    ASSERT_TRUE (home.musicFolder().replaceWithText ("not a folder"));
    editor->saveChosenFile (presetFile ("Deep 2.0"));
    EXPECT_EQ (lastSaid (*editor), "NOT SAVED  |  DEEP 2.0  |  THE FILE COULD NOT BE WRITTEN");
    EXPECT_EQ (processor->presetName, "INIT");
    ASSERT_TRUE (waitForTicks (2)); // the tick keeps the held name
    EXPECT_EQ (editor->presetKey.getButtonText(), "INIT");

    // The dialog still opens (and the folder's failure is left to the write).
    editor->savePreset();
    EXPECT_NE (editor->presetChooser, nullptr);
}

TEST_F (TopBar, ANameThatBecomesAnotherExistingFileIsOnlyReplacedWhenConfirmed)
{
    onDesktop();
    const auto file = presetFile ("Bass");
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    // The known text shows later whether the file was overwritten.
    ASSERT_TRUE (file.replaceWithText ("old"));

    // The refusal, 0, has to come first: it leaves the old text and the INIT name in place, and
    // the second round expects to find both before it answers 1.
    for (int answer : { 0, 1 })
    {
        SCOPED_TRACE (answer);
        editor->say ({});
        editor->saveChosenFile (file.getSiblingFile ("Bass")); // typed without its extension
        // saveChosenFile returns while the question is still open, so neither the file nor the
        // held name may have changed yet.
        auto* alert = openAlert();
        ASSERT_NE (alert, nullptr) << "asks before replacing Bass.pelquen";
        EXPECT_EQ (file.loadFileAsString(), "old");
        EXPECT_EQ (processor->presetName, "INIT");
        alert->exitModalState (answer);
        ASSERT_TRUE (waitForPosted()); // the dialog's answer is handled on a later turn
        if (answer == 0)
        {
            EXPECT_EQ (file.loadFileAsString(), "old");
            EXPECT_EQ (processor->presetName, "INIT");
            EXPECT_EQ (lastSaid (*editor), "");
        }
        else
        {
            // Finding the attribute shows that a real preset has taken the place of the old text.
            EXPECT_TRUE (file.loadFileAsString().contains ("presetName=\"Bass\""));
            EXPECT_EQ (processor->presetName, "Bass");
            EXPECT_EQ (lastSaid (*editor), "SAVED  |  BASS  |  MY PRESETS");
        }
    }

    // Chosen by its own name, the dialog has asked already.
    processor->presetName = "INIT";
    // The name was set back to INIT just before, so finding Bass again proves that this save went
    // through. The wait gives a question posted for later the time to appear before its absence is
    // checked.
    editor->saveChosenFile (file);
    ASSERT_TRUE (waitForPosted());
    EXPECT_EQ (alertNow(), nullptr);
    EXPECT_EQ (processor->presetName, "Bass");
    editor->removeFromDesktop();
}

TEST_F (TopBar, UndoAndRedoKeysStepThroughTheHistory)
{
    onDesktop();
    const int cutoff = paramIndex (0, kCutoff);
    const float before = plain (cutoff);
    auto next = VeskPelquenProcessor::Values {};
    // The current values are copied and only the cutoff is changed, so the single history entry
    // made by setValues moves nothing else.
    for (size_t i = 0; i < next.size(); ++i)
        next[i] = processor->rawValues[i]->load();
    next[(size_t) cutoff] = 4321.0f;
    processor->setValues (next, ui::undoName ("CUTOFF"));
    ASSERT_NEAR (plain (cutoff), 4321.0f, 0.5f);

    // One entry was made, so the first click takes it back and the second finds an empty history.
    // The redo clicks below mirror this at the other end.
    click (editor->undoKey);
    EXPECT_NEAR (plain (cutoff), before, 0.5f);
    click (editor->undoKey); // nothing left to undo: nothing happens
    EXPECT_NEAR (plain (cutoff), before, 0.5f);
    click (editor->redoKey);
    EXPECT_NEAR (plain (cutoff), 4321.0f, 0.5f);
    click (editor->redoKey);
    EXPECT_NEAR (plain (cutoff), 4321.0f, 0.5f);

    // A right-click is for MIDI learn; the key does not act on it.
    click (editor->undoKey, juce::ModifierKeys::rightButtonModifier);
    // There is an entry to undo at this point, so a key that acted on the right button would bring
    // back the earlier cutoff.
    EXPECT_NEAR (plain (cutoff), 4321.0f, 0.5f);
    editor->removeFromDesktop();
}

TEST_F (TopBar, TheNameSpotOpensTheCreditsPageOverEverythingAndSpaceClosesIt)
{
    auto& peer = onDesktop();
    auto& page = editor->thanksPage;

    click (editor->nameSpot, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (page.isVisible()) << "a right-click opens nothing";

    click (editor->nameSpot);
    ASSERT_TRUE (page.isVisible());
    EXPECT_EQ (page.getParentComponent(), &editor->content);
    // The page must cover the whole content and be its last child, which is the one painted on
    // top.
    EXPECT_EQ (page.getBounds(), editor->content.getLocalBounds());
    EXPECT_EQ (editor->content.getIndexOfChildComponent (&page), editor->content.getNumChildComponents() - 1);
    // False asks about the page itself and not its children. The key presses below are sent to the
    // window, which passes them to whatever has the focus, so without it Space would not reach the
    // page.
    EXPECT_TRUE (page.hasKeyboardFocus (false));
    EXPECT_TRUE (waitFor ([&] { return page.getElapsed() > 0.0f; }));
    EXPECT_GT (page.getElapsed(), 0.0f) << "its timer runs";

    peer.handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey));
    waitFor ([&] { return ! page.isVisible(); });
    EXPECT_FALSE (page.isVisible());
    EXPECT_EQ (page.getParentComponent(), &editor->content) << "it stays, hidden, for the next time";
    EXPECT_FALSE (processor->playing.load()) << "Space went to the page, not to PLAY";

    // Shown again, it starts over.
    click (editor->nameSpot);
    EXPECT_TRUE (page.isVisible());
    // The counter was above zero during the first showing, so a low value here means it was set
    // back and did not run on. Escape then has to close the page just as Space did.
    EXPECT_LT (page.getElapsed(), 0.1f);
    peer.handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    waitFor ([&] { return ! page.isVisible(); });
    EXPECT_FALSE (page.isVisible());
    editor->removeFromDesktop();
}
