#include "editor/Editor.h"

using namespace vesk::pelquen;

void VeskPelquenEditor::buildStepKeys()
{
    // The keys toggle, drag, clear and open their menu on their own; the editor only
    // follows track choices, holds and page turns.
    stepKeys.onTrack = [this] (int track) { selectTrack (track); };
    stepKeys.onHold = [this] (int step) { holdStep (step); };
    stepKeys.onPage = [this] (int) { repaintSlot (Slot::scorpionView); };
    stepKeys.getProperties().set (namesOwnEditsProperty, true);
    content.addAndMakeVisible (stepKeys);
    place (Slot::stepKeys, stepKeys);

    buildStepDetail();
}

void VeskPelquenEditor::holdStep (int step)
{
    const int h = step < 0 ? -1 : juce::jmin (step, kNumSteps - 1);
    heldStep = h;
    stepKeys.held = h;
    if (h >= 0)
        stepKeys.page = h / ui::trigkeys::kStepsPerPage;
    stepKeys.repaint();

    if (h >= 0)
        say ("STEP " + juce::String (h + 1) + " HELD  |  TURN ANY KNOB OF TRACK " + getTrackName (chosenTrack())
             + ": IT LOCKS ON THIS STEP  |  CLICK ANY STEP, LET GO OR ESC: LET GO");

    refreshTrackControls();
    refreshStepDetail();

    repaintSlot (Slot::scorpionView);
    content.repaint (trigsArea);
    content.repaint();
}

void VeskPelquenEditor::bankChanged()
{
    stepKeys.repaint();
    refreshStepDetail();
    // The held step's lock dots on the voice controls follow its record.
    if (heldStep >= 0)
        content.repaint();
}
