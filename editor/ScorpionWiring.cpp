#include "editor/Editor.h"

#include "views/MidiMenu.h"
#include "views/TrigKeys.h"

using namespace vesk::pelquen;

void VeskPelquenEditor::buildScorpionView()
{
    scorpionView.getProperties().set (namesOwnEditsProperty, true);
    content.addAndMakeVisible (scorpionView);
    place (Slot::scorpionView, scorpionView);

    scorpionView.onTrack = [this] (int track) { selectTrack (track); };
    scorpionView.onHold = [this] (int step) { holdStep (step); };
    scorpionView.getHeldStep = [this] { return heldStep; };
    scorpionView.getPage = [this] { return stepKeysPage(); };
    scorpionView.onMidiMenu = [this] (int parameter, juce::Component* at)
    {
        ui::showMidiMenu (processorRef, parameter, at, [this] (const juce::String& text) { say (text); });
    };
}

// The strip under the scorpion shows the same sixteen steps as the step keys.
int VeskPelquenEditor::stepKeysPage() const
{
    return juce::jlimit (0, 3, stepKeys.page);
}

// The view has no timer: each editor tick moves its animation on and, while it shows,
// draws the next frame.
void VeskPelquenEditor::animateScorpion()
{
    const bool showing = scorpionView.isShowing();
    scorpionView.tick (display, juce::Time::getMillisecondCounterHiRes(), showing);
    if (showing)
        scorpionView.repaint();
}
