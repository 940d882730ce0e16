#pragma once

#include "engine/Display.h"
#include "views/TrigKeysHold.h"
#include "views/TrigKeysLayout.h"
#include "views/TrigKeysMenu.h"
#include "views/TrigKeysPaint.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

class VeskPelquenProcessor;

namespace vesk::pelquen::ui
{
// The row of step keys: four track keys, four page keys and sixteen step keys that show
// and edit the chosen track's steps in the current pattern slot.
//
// A plain press on a step key flips its trig at once; still down after 380 ms, the press
// takes its flip back and asks to hold the step instead. A drag from the press paints
// the press's trig state onto every step it crosses, inside the press's undo step.
// OPTION clears a step's locks, SHIFT holds it, a popup click opens the step menu; on a
// track key OPTION or a popup click flips that track's MUTE.
//
// P is the processor type; it offers toggleTrig, clearLocks, setStep, undoManager,
// params, rawValues, bank, patterns, apvts and currentTrack. The member definitions live
// in TrigKeys.inl; TrigKeys.cpp instantiates them for VeskPelquenProcessor.
// Message thread only.
template <typename P>
class TrigKeys : public juce::Component,
                 public juce::Timer
{
public:
    explicit TrigKeys (P& processorToEdit);
    ~TrigKeys() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // Opens the step menu of a step (0..63) of a track (0..3) at the mouse; the answer
    // comes later through stepMenuHandler.
    void showStepMenu (int track, int step);

    // The step menu as it would open now.
    trigkeys::StepMenu stepMenu (int track, int step) const;
    // Acts on a chosen id (0 or less: dismissed, nothing happens).
    void answerStepMenu (int track, int step, int id);
    // The menu's result handler: it keeps only a weak reference, so an answer arriving
    // after the keys are gone does nothing.
    std::function<void (int)> stepMenuHandler (int track, int step);

    // What paint draws for key 0..23 now.
    trigkeys::KeyLook lookOf (int key) const;

    static constexpr int holdDelayMs = 380;

    //==============================================================================
    std::function<void (int)> onTrack; // a plain click on track key k: k (0..3)
    std::function<void (int)> onHold;  // hold step s (0..63) for locks, or -1 to let go
    std::function<void (int)> onPage;  // page key p (0..3) was chosen

    P& processor;
    // The editor's latest copy of the engine's display snapshot; it writes it every tick.
    Display display;

    int page = 0;        // the step keys show steps 16 page .. 16 page + 15
    int hoverKey = -1;   // key under the pointer
    int pressedKey = -1; // key of the current press
    int heldStep = -1;   // the step held for locks (written by the editor), -1 none
    int paintTrig = -1;  // the trig state a drag paints: -1 none, 0 off, 1 on
    int pressedStep = -1;// the step whose press can still become a hold
    int& held = heldStep;

private:
    int slot() const;
    int chosenTrack() const;
    const Track& trackInSlot (int track) const;
    const Step& bankStep (int track, int step) const;
    Step treeStep (int track, int step) const;
    void flushParameters();
    void flipMute (int track);
    void pressStep (int track, int step);
    void takeBackToggle();

    // What the current press's toggle left behind, until its release or its hold.
    std::optional<trigkeys::PressToggle> toggle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrigKeys)
};

extern template class TrigKeys<VeskPelquenProcessor>;
} // namespace vesk::pelquen::ui
