/*
 * Changing the held step updates its index first, then refreshes the step keys, the track's
 * controls and the surface that depend on it.
 */
#include "editor/Editor.h"

using namespace vesk::pelquen;

void VeskPelquenEditor::holdStep (int step)
{
    // Any negative step becomes -1, and one past the end becomes the last step.
    const int h = step < 0 ? -1 : juce::jmin (step, kNumSteps - 1);
    heldStep = h;
    repaintSlot (Slot::stepKeys);

    if (h >= 0)
        say ("STEP " + juce::String (h + 1) + " HELD  |  TURN ANY KNOB OF TRACK " + getTrackName (chosenTrack())
             + ": IT LOCKS ON THIS STEP  |  CLICK ANY STEP, LET GO OR ESC: LET GO");

    refreshTrackControls();

    repaintSlot (Slot::scorpionView);
    content.repaint();
}

void VeskPelquenEditor::bankChanged()
{
    repaintSlot (Slot::stepKeys);
    // The held step's lock dots and lock list follow its record.
    if (heldStep >= 0)
        content.repaint();
}
