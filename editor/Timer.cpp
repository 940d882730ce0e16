/*
 * Keeps the open editor in step with the processor by running a fixed list of duties on each timer
 * tick. takeSnapshot copies the engine's display state into display, and later duties read that
 * copy, so they agree with each other within a tick. Several duties compare the current state with
 * what was last shown and repaint a region only on a difference. The status line has two ends
 * here: say stores a text with its time, and expireStatus clears it later.
 */
#include "editor/Editor.h"

#include "editor/StatusLine.h"

using namespace vesk::pelquen;

namespace
{
const juce::Rectangle<int> statusStrip { 240, 48, 720, 15 };
const juce::Rectangle<int> titleRegion { 20, 10, 360, 36 };

// Switch parameters are read as floats, so anything above the midpoint counts as on.
bool on (const VeskPelquenProcessor& p, int index) { return p.rawValues[(size_t) index]->load() > 0.5f; }

void light (juce::Component* c, bool lit)
{
    // The cast gives null for a null pointer as well as for a component that is not a button, so
    // callers can pass a slot lookup straight in. The state is set without notification because
    // this only mirrors the processor; notifying would run the button's listeners as if the user
    // had changed it.
    if (auto* b = dynamic_cast<juce::Button*> (c); b != nullptr && b->getToggleState() != lit)
        b->setToggleState (lit, juce::dontSendNotification);
}
} // namespace

void VeskPelquenEditor::say (const juce::String& text)
{
    // The new text is referenced before the exchange and the old one let go after it.
    juce::String next (text);
    statusText.swapWith (next);
    // Restarts the age that expireStatus measures, so a new message does not inherit the time
    // already used by the previous one.
    statusMs = juce::Time::getMillisecondCounter();
    content.repaint (statusStrip);
}

//==============================================================================
const std::vector<VeskPelquenEditor::TickDuty>& VeskPelquenEditor::tickDuties()
{
    using E = VeskPelquenEditor;
    // The order matters: "snapshot" has to come before "step keys", "title" and "pattern display",
    // which read what it stores. Placed after them, they would work with the previous tick's
    // state. The table is built on the first call and shared by later ones.
    static const std::vector<TickDuty> duties {
        { "window", &E::fixStandaloneWindow },
        { "focus", &E::takeFocusInTheApp },
        { "wxyz key", &E::lightWxyzKey },
        { "preset key", &E::showPresetName },
        { "random dock", &E::followRandomDock },
        { "midi key", &E::lightMidiKey },
        { "snapshot", &E::takeSnapshot },
        { "scorpion", &E::animateScorpion },
        { "step keys", &E::moveStepKeys },
        { "chosen track", &E::followChosenTrack },
        { "zuvuvi layout", &E::followVivuriLayout },
        { "title", &E::glowTitle },
        { "rec and play", &E::lightTransport },
        { "fill", &E::lightFill },
        { "pattern keys", &E::lightPatternKeys },
        { "pattern display", &E::showPatternChange },
        { "hint", &E::showHint },
        { "heard marks", &E::markHeard },
        { "shown states", &E::updateShownStates },
        { "status expiry", &E::expireStatus },
        { "remember", &E::rememberTick },
    };
    return duties;
}

void VeskPelquenEditor::timerCallback()
{
    for (const auto& duty : tickDuties())
        (this->*duty.run)();
    ++ticksRun;
}

//==============================================================================
void VeskPelquenEditor::showPresetName()
{
    if (auto* key = dynamic_cast<juce::Button*> (placed (Slot::preset)))
        if (key->getButtonText() != processorRef.presetName)
            key->setButtonText (processorRef.presetName);
}

void VeskPelquenEditor::lightMidiKey()
{
    // A negative target means that no MIDI learn is waiting, so target 0 lights the key too.
    light (placed (Slot::midi), processorRef.midiMap->learnTarget.load() >= 0);
}

void VeskPelquenEditor::takeSnapshot()
{
    // The old marks are saved before display is overwritten. In the other order showPatternChange
    // would compare the new values with themselves and find no change.
    patternMarksBefore = { display.playingPattern, display.queuedPattern, display.running };
    display = processorRef.engine.readDisplay();
}

void VeskPelquenEditor::moveStepKeys()
{
    // The step keys draw from their own copy of the display, refreshed and repainted on each tick
    // without a comparison.
    stepKeys.display = display;
    stepKeys.repaint();
    repaintSlot (Slot::vivuriStrip);
    refreshTrackControls();
}

void VeskPelquenEditor::followChosenTrack()
{
    const int t = processorRef.currentTrack.load();
    // selectTrack runs when the processor's track differs from the one shown, not on each tick.
    if (t != shownTrack)
    {
        shownTrack = t;
        selectTrack (t);
    }
}

void VeskPelquenEditor::followVivuriLayout()
{
    // padShown is not written here, so the branch runs again on later ticks until it matches the
    // parameter.
    if (on (processorRef, kVivuriPad) != padShown)
    {
        layoutContent();
        content.repaint (vivuriArea);
    }
}

void VeskPelquenEditor::glowTitle()
{
    // The wordmark's second word glows with the accents.
    float accent = 0.0f;
    // The loudest of the flashes decides: with 0, 0.4, 0.1 and 0 the title is repainted for 0.4.
    // Once they have all faded to 0.01 or less, the repaints stop.
    for (float a : display.accentFlash)
        accent = juce::jmax (accent, a);
    if (accent > 0.01f)
        content.repaint (titleRegion);
}

void VeskPelquenEditor::lightTransport()
{
    light (&recKey, processorRef.recording);
    // The standalone app has its own play flag, while in a host the running state comes from the
    // engine.
    light (&playKey, processorRef.isStandalone() ? processorRef.playing.load() : processorRef.engine.running.load());
}

void VeskPelquenEditor::lightFill()
{
    // The key held down by the mouse keeps its pressed look while the latch changes elsewhere.
    if (fillKey.getState() != juce::Button::buttonDown)
        applyFill (fill::Input::keyInLine);
}

void VeskPelquenEditor::lightPatternKeys()
{
    const int p = processorRef.patternSlot();
    // All keys are visited so that the old one goes dark as the new one lights; light leaves the
    // unchanged keys alone.
    for (int k = 0; k < kNumPatterns; ++k)
        light (&patternKeys[(size_t) k], k == p);
}

void VeskPelquenEditor::showPatternChange()
{
    // The saved marks come from takeSnapshot in this same tick, so a change is seen once, on the
    // tick where it arrives.
    if (PatternMarks { display.playingPattern, display.queuedPattern, display.running } != patternMarksBefore)
        content.repaint (sequenceArea);
}

void VeskPelquenEditor::updateShownStates()
{
    const bool playing = processorRef.isStandalone() ? processorRef.playing.load() : processorRef.engine.running.load();
    // These flags affect the look of more than one area, so a change in any of them repaints the
    // whole content. The last one records whether a step is held, not which one.
    const std::array<bool, 7> now { on (processorRef, kEchoOn), on (processorRef, kSpaceOn), on (processorRef, kVivuriOn),
                                    on (processorRef, kSeqOn), playing, processorRef.recording, heldStep >= 0 };
    if (now != shownStates)
    {
        shownStates = now;
        content.repaint();
    }
}

void VeskPelquenEditor::expireStatus()
{
    // An active MIDI learn is passed along with the text's age, so the expiry rule can take it
    // into account.
    if (status::expires (statusText.isNotEmpty(), processorRef.midiMap->learnTarget.load() >= 0, statusMs,
                         juce::Time::getMillisecondCounter()))
    {
        statusText.clear();
        content.repaint (statusStrip);
    }
}
