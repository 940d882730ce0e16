/*
 * Gives the top bar's keys their tooltips, style properties and click handlers, then adds them to
 * the content and places each under its Slot. Those slots are also how the timer's duties find the
 * preset and MIDI keys to update them. The handlers at the end of the file are small: they open a
 * page or menu, or step through the processor's undo history.
 */
#include "editor/Editor.h"

#include "views/MidiLinks.h"

using namespace vesk::pelquen;

void VeskPelquenEditor::buildTopBar()
{
    nameSpot.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    nameSpot.setTooltip (topbar::nameSpotTip);
    nameSpot.onClick = [this] { openThanks(); };

    prevPresetKey.getProperties().set ("style", "icon");
    // Stored as a component property, so code that holds just a juce::Component can read which
    // MIDI action the key stands for.
    prevPresetKey.getProperties().set ("midiTarget", topbar::prevPresetTarget);
    prevPresetKey.setTooltip (topbar::prevPresetTip);
    // The sign gives the direction: -1 steps back, and the next key passes +1.
    prevPresetKey.onClick = [this] { stepPreset (-1); };

    nextPresetKey.getProperties().set ("style", "icon");
    nextPresetKey.getProperties().set ("midiTarget", topbar::nextPresetTarget);
    nextPresetKey.setTooltip (topbar::nextPresetTip);
    nextPresetKey.onClick = [this] { stepPreset (+1); };

    presetKey.getProperties().set ("style", "preset");
    presetKey.setTooltip (topbar::presetTip);
    presetKey.onClick = [this] { showPresetMenu(); };

    saveKey.setTooltip (topbar::saveTip);
    saveKey.onClick = [this] { savePreset(); };

    midiKey.setTooltip (topbar::midiTip);
    midiKey.onClick = [this] { showMidiLinks(); };

    skinButton.setTooltip (topbar::skinTip);
    skinButton.onClick = [this] { showViewMenu(); };

    // RANDOM, HISTORY, RESET and WXYZ open their panels, one at a time; a second click closes it.
    randomKey.getProperties().set ("midiTarget", topbar::randomTarget);
    randomKey.onClick = [this] { toggleRandomDock(); };
    historyKey.onClick = [this] { toggleHistory(); };
    resetKey.onClick = [this] { toggleResetPanel(); };
    wxyzKey.onClick = [this] { toggleVeskPad(); };
    // Undo and redo share one handler, and the argument tells them apart.
    undoKey.onClick = [this] { undoFromKey (false); };
    redoKey.onClick = [this] { undoFromKey (true); };

    // A key missing from this table would get its handlers above but be neither shown nor placed
    // here.
    const std::pair<Slot, juce::Component*> keys[] {
        { Slot::nameSpot, &nameSpot }, { Slot::prevPreset, &prevPresetKey }, { Slot::nextPreset, &nextPresetKey },
        { Slot::preset, &presetKey }, { Slot::save, &saveKey }, { Slot::midi, &midiKey },
        { Slot::random, &randomKey }, { Slot::undo, &undoKey }, { Slot::redo, &redoKey },
        { Slot::history, &historyKey }, { Slot::reset, &resetKey }, { Slot::wxyz, &wxyzKey },
        { Slot::skin, &skinButton },
    };
    for (auto [slot, key] : keys)
    {
        // The content takes no ownership of the keys. Later entries are stacked above earlier ones
        // where they overlap.
        content.addAndMakeVisible (key);
        place (slot, *key);
    }
}

void VeskPelquenEditor::showMidiLinks()
{
    // The ui:: prefix is needed: without it the name would resolve to this member function. The
    // lambda lets the menu write to the status line without knowing the editor class.
    ui::showMidiLinks (processorRef, &midiKey, [this] (const juce::String& s) { say (s); });
}

void VeskPelquenEditor::openThanks()
{
    // Open panels are closed first, so the page does not share the surface with one of them.
    closeOpenPanels();
    thanksPage.showOver (content);
}

void VeskPelquenEditor::undoFromKey (bool redo)
{
    // With nothing left to undo or redo the call changes nothing, and the repaint below is then
    // merely redundant.
    if (redo)
        processorRef.undoManager.redo();
    else
        processorRef.undoManager.undo();
    // An undo may change the shores the strip shows.
    repaintSlot (Slot::vivuriStrip);
}
