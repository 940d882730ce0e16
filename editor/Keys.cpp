/*
 * Turns key presses into editor and transport actions. keyPressed has keys::classify name the
 * command, carries it out and tells JUCE whether the key was used. Escape has its own path: escape
 * takes a snapshot of what is open, held or running, keys::escapeStep picks one thing from it, and
 * only that is ended, so repeated presses back out step by step. takeFocusInTheApp gives the
 * standalone editor the keyboard focus that key presses depend on.
 */
#include "editor/Editor.h"

#include "editor/KeyRules.h"

using namespace vesk::pelquen;

bool VeskPelquenEditor::keyPressed (const juce::KeyPress& key)
{
    const auto use = keys::classify (key, processorRef.isStandalone());
    switch (use.command)
    {
        case keys::Command::escape:
            escape();
            return true;
        case keys::Command::track:
            selectTrack (use.track);
            return true;
        case keys::Command::playStop:
            if (processorRef.playing.load())
                processorRef.stopPlaying();
            else
                processorRef.playing.store (true);
            return true;
        case keys::Command::undo:
            // noteTransaction has to follow: undo can change the current transaction, and the next
            // mouse press compares the name it finds with the noted one.
            processorRef.undoManager.undo();
            noteTransaction();
            return true;
        case keys::Command::redo:
            processorRef.undoManager.redo();
            noteTransaction();
            return true;
        case keys::Command::none:
            break;
    }
    // With false JUCE goes on to offer the key to the parent components.
    return false;
}

void VeskPelquenEditor::takeFocusInTheApp()
{
    // The app's window is the instrument: its keys work from the start, before any click,
    // also while the window itself holds the focus. Inside a host the host's window keeps its
    // keys until the user clicks into the editor.
    if (! processorRef.isStandalone() || ! isShowing())
        return;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // A child that already has the focus keeps it. Only a missing focus, or one held by an
    // enclosing component, is taken over.
    if (focused == nullptr || focused->isParentOf (this))
        grabKeyboardFocus();
}

void VeskPelquenEditor::escape()
{
    auto& pad = *processorRef.pad;
    keys::EscapeState state;
    state.learning = processorRef.midiMap->learnTarget.load() >= 0;
    state.randomDock = isOpen (Panel::random);
    state.resetPanel = isOpen (Panel::reset);
    state.padPanel = isOpen (Panel::pad);
    state.historyPanel = isOpen (Panel::history);
    state.credits = thanksPage.isVisible();
    state.stepHeld = heldStep >= 0;
    state.recording = processorRef.recording;
    state.fillOn = processorRef.fillOn;
    // Drive and hold count only while the pad is on, so with the pad off Escape passes over them.
    state.padDriveOrHold = pad.isOn() && (pad.isDriveOn() || pad.isHold());

    switch (keys::escapeStep (state))
    {
        case keys::Escape::cancelLearn:
            processorRef.midiMap->learnTarget.store (-1);
            say ("MIDI LEARN CANCELLED");
            break;
        case keys::Escape::letGoOfStep:
            holdStep (-1);
            break;
        case keys::Escape::stopRecording:
            processorRef.toggleRecord();
            break;
        case keys::Escape::fillOff:
            applyFill (fill::Input::escape);
            say ("FILL OFF");
            break;
        case keys::Escape::padDriveAndHoldOff:
            pad.setDrive (false);
            pad.setHold (false);
            say ("WXYZ  |  DRIVE AND HOLD OFF");
            break;
        case keys::Escape::closeRandomDock:
            // This is a toggle, so the four panel cases rely on being picked only when their flag
            // above was read as open.
            togglePanel (Panel::random);
            break;
        case keys::Escape::closeResetPanel:
            togglePanel (Panel::reset);
            break;
        case keys::Escape::closePadPanel:
            togglePanel (Panel::pad);
            break;
        case keys::Escape::closeHistory:
            togglePanel (Panel::history);
            break;
        case keys::Escape::hideCredits:
            thanksPage.close();
            break;
        case keys::Escape::nothing:
            break;
    }
}
