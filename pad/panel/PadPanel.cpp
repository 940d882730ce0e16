/*
 * Shows the pad's keys and passes what the user does with them on to the engine. The settings live
 * in the engine: a key's handler changes one there, and refresh reads them back into texts, toggle
 * states and the slider. Handlers that change what the pad moves end the current touch first,
 * because an open touch holds gestures and start values for the old targets. The drop of a
 * template's name goes with any edit that makes the pad differ from it.
 */
#include "pad/panel/PadPanel.h"

#include "pad/panel/PadLayout.h"
#include "pad/panel/PadTexts.h"

namespace vesk::pad
{
namespace
{
constexpr int kTimerMs = 33;

juce::String keyed (const char* name, int index) { return juce::String (name) + juce::String (index); }

void setText (juce::Button& key, const juce::String& text)
{
    if (key.getButtonText() != text)
        key.setButtonText (text);
}
} // namespace

Panel::Panel (Engine& engineToUse, Style styleToUse, MidiMenu midiMenuToUse, Say sayToUse)
    : engine (engineToUse), style (std::move (styleToUse)), midiMenu (std::move (midiMenuToUse)), say (std::move (sayToUse))
{
    // Children are added hidden and then shown as asked, so the corner keys and RANDOM can exist
    // without being seen. The cast is needed because a plain Component has no setter for a
    // tooltip.
    const auto wire = [this] (juce::Component& c, const juce::String& id, const juce::String& tip, bool visible) {
        c.setComponentID (id);
        if (auto* tipped = dynamic_cast<juce::SettableTooltipClient*> (&c))
            tipped->setTooltip (tip);
        addChildComponent (c);
        c.setVisible (visible);
    };

    for (int i = 0; i < 4; ++i)
    {
        // The tooltip is left empty here because refresh writes it with the letter of the current
        // mode.
        wire (targetKeys[i], keyed ("target", i), {}, true);
        targetKeys[i].onClick = [this, i] { showTargetMenu (i); };
        wire (cornerKeys[i], keyed ("corner", i),
              "+ pulls this corner's control up as the dot comes near, - pulls it down", false);
        cornerKeys[i].onClick = [this, i] { flipCorner (i); };
    }
    wire (onKey, "on", "The pad ON / OFF (OFF: moving it changes nothing; every setting stays)", true);
    onKey.onClick = [this] { toggleOn(); };
    wire (modeKey, "mode",
          "AXES: X, Y, Z and W each move one control.  CORNERS: W X Y Z are four corners; the dot blends them", true);
    modeKey.onClick = [this] { toggleMode(); };
    wire (holdKey, "hold", "HOLD off: let go and the controls spring back.  On: they stay where you leave them", true);
    holdKey.onClick = [this] { toggleHold(); };
    wire (resetKey, "reset",
          "RESET: the dot back to the middle, Z and W to 0, DRIVE off (the targets stay; UNDO takes it back)", true);
    resetKey.onClick = [this] { resetPad(); };
    wire (templatesKey, "templates", "TEMPLATES: ready-made pad setups, and yours (SAVE THIS PAD AS A TEMPLATE)", true);
    templatesKey.onClick = [this] { showTemplates(); };
    wire (randomKey, "random", "RANDOM: four new targets for the pad (UNDO takes them back)", engine.setup.showRandom);
    randomKey.onClick = [this] { randomTargets(); };
    wire (closeKey, "close", "Close the pad (ESC). It keeps working: MIDI and the DAW still move it", true);
    closeKey.onClick = [this] {
        if (onClose)
            onClose();
    };
    wire (driveKey, "drive",
          "DRIVE: the dot moves by itself in a shape, in time with the song. Touch the pad: your hand takes over; "
          "let go and the drive carries on from there",
          true);
    driveKey.onClick = [this] { toggleDrive(); };
    wire (shapeKey, "shape",
          "The shape the dot draws: CIRCLE, FIGURE 8, SWEEP, BOUNCE, SQUARE (corner to corner), DRIFT (wanders)", true);
    shapeKey.onClick = [this] {
        showChoice (shapeKey, "DRIVE SHAPE", kNumDriveShapes, engine.driveShape(), driveShapeName,
                    [this] (int k) { pickShape (k); });
    };
    wire (rateKey, "rate", "How long one turn of the shape takes, in time with the tempo: 1/4 note .. 8 bars", true);
    rateKey.onClick = [this] {
        showChoice (rateKey, "ONE TURN TAKES", kNumDriveRates, engine.driveRate(), driveRateName,
                    [this] (int k) { pickRate (k); });
    };

    sizeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    sizeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The same limits as in setDriveSize; an interval of 0 lets the slider move without steps.
    sizeSlider.setRange (0.1, 1.0, 0.0);
    wire (sizeSlider, "size", "DRIVE SIZE: how far the shape reaches from where the dot was", true);
    sizeSlider.onValueChange = [this] { setDriveSize (sizeSlider.getValue()); };

    setWantsKeyboardFocus (true);
    // Fills in the texts and states before the first tick of the timer, so the keys never appear
    // blank.
    refresh();
    startTimer (kTimerMs);
}

Panel::~Panel()
{
    // Stopped before the members go, since a tick would use them.
    stopTimer();
    // The save dialog keeps a plain pointer to the panel it is tied to, so it goes with it.
    // It is dismissed, not deleted: its callback still runs, and finds no panel.
    if (auto* dialog = nameDialog.getComponent())
    {
        dialog->exitModalState (0);
        dialog->setVisible (false);
    }
}

// Copies the engine's settings onto the keys. It can be called at any time, because it changes
// nothing in the engine.
void Panel::refresh()
{
    const bool corners = engine.isCorners();
    for (int i = 0; i < 4; ++i)
    {
        const auto letter = corners ? cornerLetter (i) : axisLetter (i);
        setText (targetKeys[i], targetKeyText (letter, targetLabel (engine.setup, engine.target (i))));
        targetKeys[i].setTooltip ("What " + letter + " moves (click to choose; MIDI LEARN is in the same menu)");
        cornerKeys[i].setVisible (corners);
        setText (cornerKeys[i], engine.cornerDown (i) ? "-" : "+");
    }

    const bool on = engine.isOn();
    setText (onKey, on ? "ON" : "OFF");
    onKey.setToggleState (on, juce::dontSendNotification);
    setText (modeKey, corners ? "CORNERS" : "AXES");
    holdKey.setToggleState (engine.isHold(), juce::dontSendNotification);
    const bool driving = engine.isDriveOn();
    setText (driveKey, driving ? "DRIVE ON" : "DRIVE");
    driveKey.setToggleState (driving, juce::dontSendNotification);
    setText (shapeKey, driveShapeName (engine.driveShape()));
    setText (rateKey, driveRateName (engine.driveRate()));
    // Without dontSendNotification the slider would call setDriveSize and write the value it has
    // just read back into the engine.
    sizeSlider.setValue (engine.driveSize(), juce::dontSendNotification);

    // The panel keeps its size when the mode changes, so JUCE would not call resized by itself.
    if (corners != laidOutCorners)
    {
        // The corner keys take their room from the target keys.
        laidOutCorners = corners;
        resized();
    }
    repaint();
}

void Panel::toggleOn()
{
    // Closes the gestures and leaves the controls where they are; nothing springs back, unlike in
    // release.
    engine.endTouch();
    engine.set ("on", ! engine.isOn());
    refresh();
}

void Panel::toggleMode()
{
    // The touch was opened for the old mode's targets. Left open, it would have no gesture or
    // start value for the new ones.
    engine.endTouch();
    engine.set ("corners", ! engine.isCorners());
    refresh();
}

void Panel::toggleHold()
{
    // No touch is ended here: release reads HOLD at the moment of letting go, so a change during a
    // press still counts for it.
    engine.set ("hold", ! engine.isHold());
    refresh();
}

void Panel::toggleDrive()
{
    engine.setDrive (! engine.isDriveOn());
    refresh();
}

void Panel::resetPad()
{
    // The drive goes off first, otherwise it would carry the dot away from the middle again.
    engine.setDrive (false);
    engine.endTouch();
    const float home[4] = { 0.5f, 0.5f, 0.0f, 0.0f };
    for (int i = 0; i < 4; ++i)
        if (auto* axis = engine.axes[i])
            axis->setValueNotifyingHost (home[i]);
    engine.endTouch();
    if (say)
        say ("PAD  |  RESET  |  THE DOT IN THE MIDDLE, Z / W AT 0, DRIVE OFF");
    refresh();
}

void Panel::randomTargets()
{
    if (! engine.setup.showRandom)
        return;
    auto candidates = randomCandidates (engine.setup);
    // Four targets are needed; with fewer candidates the pad keeps the ones it has.
    if (candidates.size() < 4)
    {
        refresh();
        return;
    }
    // Shuffling the list and taking its first four entries means no entry is drawn twice.
    shuffleSlots (candidates, random);
    engine.endTouch();

    const bool corners = engine.isCorners();
    juce::StringArray names;
    for (int s = 0; s < 4; ++s)
    {
        const int j = candidates[(size_t) s];
        // Only the ids of the current mode are replaced. In CORNERS mode these are c0..c3, each
        // with a random direction, and the axis targets t0..t3 stay for when the mode changes
        // back.
        engine.set (keyed (corners ? "c" : "t", s), engine.setup.targets[(size_t) j]->getParameterID());
        if (corners)
            engine.set (keyed ("d", s), random.nextBool());
        names.add (targetLabel (engine.setup, j));
    }
    // The pad no longer matches the template it came from, so the name is dropped.
    engine.set ("template", juce::String());
    if (say)
        say ("PAD  |  RANDOM  |  " + names.joinIntoString (" / "));
    refresh();
}

void Panel::flipCorner (int corner)
{
    // The touch is closed before the direction turns, so the next move blends from the controls'
    // present values instead of the old start.
    const bool down = engine.cornerDown (corner);
    engine.endTouch();
    engine.set (keyed ("d", corner), ! down);
    engine.set ("template", juce::String());
    refresh();
}

void Panel::pickShape (int shape)
{
    engine.set ("shape", juce::jlimit (0, kNumDriveShapes - 1, shape));
    engine.driftQuarter = -1; // DRIFT starts again from the centre
}

void Panel::pickRate (int rate)
{
    // Unlike a new shape, a new rate leaves driftQuarter alone, so DRIFT is not started again.
    engine.set ("rate", juce::jlimit (0, kNumDriveRates - 1, rate));
}

void Panel::setDriveSize (double size)
{
    // Limited again here, so a caller other than the slider cannot store a size outside 0.1..1.
    // The repaint brings the SIZE read-out up to date.
    engine.set ("size", (double) juce::jlimit (0.1f, 1.0f, (float) size));
    repaint();
}
} // namespace vesk::pad
