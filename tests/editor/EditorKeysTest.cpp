/*
 * Drives the editor through its keyboard: Esc, the track digits, space, and undo and redo. A case
 * puts the processor and editor into a known state, sends key presses and then looks at three
 * things: whether the key was used, what the processor now holds and what the editor shows.
 * Processor state is read straight after the key, while lamps and panels that follow on a timer
 * tick or a later message are awaited with waitFor. Most cases send keys through the rig's key();
 * the panel case calls keyPressed on the editor directly, and the last one goes through a real
 * window.
 */
#include "DesktopRig.h"

using namespace vesk::pelquen;
using vesk::test::DesktopRig;
using Mods = juce::ModifierKeys;

struct EditorKeys : DesktopRig
{
    static juce::KeyPress esc (int mods = 0) { return juce::KeyPress (juce::KeyPress::escapeKey, mods, 0); }
    // The character serves as both key code and text, so '3' arrives as a plain typed 3.
    static juce::KeyPress typed (char c, int mods = 0) { return juce::KeyPress (c, mods, (juce::juce_wchar) c); }
};

TEST_F (EditorKeys, EscClosesOrSwitchesOffOneThingAtATimeInItsOrder)
{
    openOnDesktop();
    // From here to the Esc presses, five things are switched on together: MIDI learn, a held step,
    // recording, a latched fill, and the pad's drive with its hold. Each plain Esc below must end
    // the first one still active and leave the next untouched, so the checks after a press also
    // look at what comes next.
    processor->midiMap->startLearn (kSwing);
    editor->holdStep (5);
    processor->toggleRecord();
    // dontSendNotification moves only the button, so the fill itself has to be written on the
    // following line.
    editor->fillKey.setToggleState (true, juce::dontSendNotification); // latched
    fill::write (*processor, true);
    processor->pad->set ("on", true);
    processor->pad->setHold (true);

    EXPECT_FALSE (key (esc (Mods::shiftModifier))); // not used, and nothing changes
    EXPECT_GE (processor->midiMap->learnTarget.load(), 0);

    EXPECT_TRUE (key (esc()));
    EXPECT_LT (processor->midiMap->learnTarget.load(), 0);
    EXPECT_EQ (editor->statusText, "MIDI LEARN CANCELLED");
    EXPECT_EQ (editor->heldStep, 5);

    EXPECT_TRUE (key (esc()));
    EXPECT_EQ (editor->heldStep, -1);
    EXPECT_TRUE (processor->recording);

    EXPECT_TRUE (key (esc()));
    EXPECT_FALSE (processor->recording);
    EXPECT_EQ (editor->statusText, "REC  |  OFF");
    EXPECT_TRUE (processor->fillOn);

    EXPECT_TRUE (key (esc()));
    EXPECT_FALSE (processor->fillOn);
    EXPECT_FALSE (processor->engine.fill.load());
    EXPECT_FALSE (processor->crossingEngine.fill.load());
    EXPECT_FALSE (editor->fillKey.getToggleState());
    EXPECT_EQ (editor->statusText, "FILL OFF");
    EXPECT_TRUE (processor->pad->isHold());

    // Drive and hold count as one thing: a single Esc clears both.
    EXPECT_TRUE (key (esc()));
    EXPECT_FALSE (processor->pad->isHold());
    EXPECT_FALSE (processor->pad->isDriveOn());
    EXPECT_EQ (editor->statusText, "WXYZ  |  DRIVE AND HOLD OFF");

    // The status is emptied first, so any message from the idle Esc would show up.
    editor->say ({});
    EXPECT_TRUE (key (esc())); // nothing left to do: still used
    EXPECT_TRUE (editor->statusText.isEmpty());
}

TEST_F (EditorKeys, EscClosesTheOpenPanelAfterLearnAndBeforeTheHeldStep)
{
    openOnDesktop();
    using Panel = VeskPelquenEditor::Panel;
    for (auto panel : { Panel::random, Panel::reset, Panel::history, Panel::pad })
    {
        SCOPED_TRACE ((int) panel);
        editor->togglePanel (panel);
        ASSERT_TRUE (waitFor ([&] { return editor->isOpen (panel); }));
        ASSERT_TRUE (editor->isOpen (panel));
        // The previous round used up both the learning and the held step, so they are set again
        // for each panel, after it has opened.
        processor->midiMap->startLearn (kSwing);
        editor->holdStep (3);

        // Esc as the editor hears it, wherever the panel put the focus.
        EXPECT_TRUE (editor->keyPressed (esc()));
        EXPECT_LT (processor->midiMap->learnTarget.load(), 0);
        EXPECT_TRUE (editor->isOpen (panel)) << "learning is cancelled first";
        EXPECT_TRUE (editor->keyPressed (esc()));
        EXPECT_TRUE (waitFor ([&] { return ! editor->isOpen (panel); })); // a panel's own Esc closes on the next turn
        EXPECT_FALSE (editor->isOpen (panel));
        EXPECT_EQ (editor->heldStep, 3) << "one thing at a time";
        EXPECT_TRUE (editor->keyPressed (esc()));
        EXPECT_EQ (editor->heldStep, -1);
    }

    // The thanks page takes the same place in the order as a panel: Esc hides it at once, and step
    // 3 stays held.
    editor->openThanks();
    editor->holdStep (3);
    ASSERT_TRUE (editor->thanksPage.isVisible());
    EXPECT_TRUE (editor->keyPressed (esc()));
    EXPECT_FALSE (editor->thanksPage.isVisible());
    EXPECT_EQ (editor->heldStep, 3);
}

TEST_F (EditorKeys, OneToFourChooseTracks)
{
    openOnDesktop();
    // The rows run in order and build on each other. A key that is not used must leave the track
    // of the row before: after '4' picks track index 3, COMMAND-2 and '5' both still expect 3.
    const struct
    {
        juce::KeyPress key;
        bool used;
        int track;
    } cases[] {
        { typed ('3'), true, 2 }, { typed ('1'), true, 0 }, { typed ('4'), true, 3 },
        { typed ('2', Mods::commandModifier), false, 3 }, { typed ('5'), false, 3 }, { typed ('2'), true, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        EXPECT_EQ (key (c.key), c.used);
        EXPECT_EQ (processor->currentTrack.load(), c.track);
        EXPECT_TRUE (editor->trackKeys[(size_t) c.track].getToggleState());
    }
}

TEST_F (EditorKeys, SpacePlaysAndStopsTheStandalone)
{
    openOnDesktop();
    const auto space = typed (' ');
    EXPECT_TRUE (key (space));
    EXPECT_TRUE (processor->playing.load());
    // The transport starts within the key press, but the button follows later, so this has to be
    // awaited.
    EXPECT_TRUE (waitFor ([&] { return editor->playKey.getToggleState(); })) << "the tick lights PLAY";
    EXPECT_TRUE (editor->playKey.getToggleState());
    EXPECT_TRUE (key (space));
    EXPECT_FALSE (processor->playing.load());
    EXPECT_FALSE (key (typed (' ', Mods::shiftModifier)));
    EXPECT_FALSE (processor->playing.load());
}

TEST_F (EditorKeys, SpaceInAHostIsNotUsed)
{
    openOnDesktop (false);
    EXPECT_FALSE (key (typed (' ')));
    EXPECT_FALSE (processor->playing.load());
}

TEST_F (EditorKeys, UndoAndRedo)
{
    openOnDesktop();
    // With the history empty, the two pattern clicks below are the only steps to undo: slot 0 to
    // 1, then 1 to 2.
    processor->undoManager.clearUndoHistory();
    editor->patternKeys[1].onClick();
    editor->patternKeys[2].onClick();
    ASSERT_EQ (processor->patternSlot(), 2);

    const int cmd = Mods::commandModifier, shift = Mods::shiftModifier;
    // Traced from slot 2: two undos give 1 and 0, two redos give 1 and 2, and one more undo gives
    // 1. That last undo leaves a redo to slot 2 waiting, so if COMMAND-SHIFT-Y were taken as redo,
    // the slot would change. Both letter cases appear as key codes, with and without a text
    // character.
    const struct
    {
        juce::KeyPress key;
        bool used;
        int pattern;
    } cases[] {
        { juce::KeyPress ('Z', cmd, 0), true, 1 },
        { juce::KeyPress ('z', cmd, 'z'), true, 0 },
        { juce::KeyPress ('Y', cmd, 0), true, 1 },
        { juce::KeyPress ('Z', cmd | shift, 0), true, 2 },
        { juce::KeyPress ('Z', cmd, 0), true, 1 },
        { juce::KeyPress ('Y', cmd | shift, 0), false, 1 }, // COMMAND-SHIFT-Y does nothing
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        EXPECT_EQ (key (c.key), c.used);
        EXPECT_EQ (processor->patternSlot(), c.pattern);
    }
}

TEST_F (EditorKeys, TheAppsKeysWorkBeforeAnyClick)
{
    // As in the app: the editor inside a window that holds the focus when it opens.
    open();
    juce::DocumentWindow window ("VESK HALVORINE", juce::Colours::black, 0);
    window.setContentNonOwned (editor.get(), true);
    window.addToDesktop (0);
    window.setVisible (true);
    window.grabKeyboardFocus();
    // The window system gives the window its focus when it likes; a tick after that, the editor has it.
    ASSERT_TRUE (waitFor ([this] { return editor->hasKeyboardFocus (false); }));
    // The key is handed to the window's peer, not to the editor, so it takes effect only if the
    // focus has really reached the editor.
    EXPECT_TRUE (window.getPeer()->handleKeyPress (typed (' ')));
    EXPECT_TRUE (processor->playing.load());
    EXPECT_TRUE (window.getPeer()->handleKeyPress (typed ('2')));
    EXPECT_EQ (processor->currentTrack.load(), 1);
    // The window is local and does not own the editor, so it lets go of it before it is destroyed.
    window.clearContentComponent();
}
