// Member definitions of TrigKeys; included by TrigKeys.cpp, which instantiates them.
#pragma once

#include "views/TrigKeys.h"

#include "lookandfeel/Legible.h"
#include "model/PatternTree.h"
#include "model/PelquenParams.h"
#include "model/UndoNames.h"

#include <cmath>

namespace vesk::pelquen::ui
{
template <typename P>
TrigKeys<P>::TrigKeys (P& processorToEdit) : processor (processorToEdit)
{
}

template <typename P>
TrigKeys<P>::~TrigKeys()
{
    onTrack = nullptr;
    onHold = nullptr;
    onPage = nullptr;
    stopTimer();
}

//==============================================================================
template <typename P>
int TrigKeys<P>::slot() const
{
    const float v = processor.rawValues[(size_t) kPattern]->load();
    return std::isfinite (v) ? juce::jlimit (0, kNumPatterns - 1, (int) v) : 0;
}

template <typename P>
int TrigKeys<P>::chosenTrack() const
{
    return juce::jlimit (0, kNumTracks - 1, (int) processor.currentTrack.load());
}

template <typename P>
const Track& TrigKeys<P>::trackInSlot (int track) const
{
    return processor.bank.patterns[(size_t) slot()].tracks[(size_t) juce::jlimit (0, kNumTracks - 1, track)];
}

template <typename P>
const Step& TrigKeys<P>::bankStep (int track, int step) const
{
    return trackInSlot (track).steps[(size_t) juce::jlimit (0, kNumSteps - 1, step)];
}

// The pattern tree itself, for the hold's before and after: an undo reaches the decoded
// bank only at the processor's next tick.
template <typename P>
Step TrigKeys<P>::treeStep (int track, int step) const
{
    auto node = tree::trackNode (processor.patterns, slot(), juce::jlimit (0, kNumTracks - 1, track));
    return tree::readStep (tree::stepNode (node, juce::jlimit (0, kNumSteps - 1, step)));
}

// The parameter tree records moves into the undo manager only when it flushes; flushing
// before a transaction begins keeps earlier moves out of it, and after a write puts the
// write into it.
template <typename P>
void TrigKeys<P>::flushParameters()
{
    processor.apvts.copyState();
}

//==============================================================================
template <typename P>
void TrigKeys<P>::mouseMove (const juce::MouseEvent& e)
{
    const int key = trigkeys::keyAt (e.position, (float) getWidth(), (float) getHeight());
    if (key != hoverKey)
    {
        hoverKey = key;
        repaint();
    }
}

template <typename P>
void TrigKeys<P>::mouseExit (const juce::MouseEvent&)
{
    hoverKey = -1;
    repaint();
}

template <typename P>
void TrigKeys<P>::mouseDown (const juce::MouseEvent& e)
{
    using trigkeys::Kind;
    const int key = trigkeys::keyAt (e.position, (float) getWidth(), (float) getHeight());
    if (key < 0)
        return;
    pressedKey = key;

    const bool popup = e.mods.isPopupMenu() || e.mods.isCtrlDown();
    const bool option = e.mods.isAltDown();
    const bool shift = e.mods.isShiftDown();
    const int n = trigkeys::numberOf (key);

    switch (trigkeys::kindOf (key))
    {
        case Kind::track:
            if (popup || option)
                flipMute (n);
            else if (onTrack)
                onTrack (n);
            repaint();
            return;

        case Kind::page:
            page = n;
            if (onPage)
                onPage (n);
            repaint();
            return;

        case Kind::step:
            break;
    }

    const int step = trigkeys::kStepsPerPage * page + n;
    const int track = chosenTrack();
    if (popup)
        showStepMenu (track, step);
    else if (option)
    {
        flushParameters();
        processor.clearLocks (track, step);
        repaint();
    }
    else if (heldStep >= 0)
    {
        // While a step is held a plain click only lets go; SHIFT moves the hold.
        if (onHold)
            onHold (shift && step != heldStep ? step : -1);
        repaint();
    }
    else if (shift)
    {
        if (onHold)
            onHold (step);
        repaint();
    }
    else
        pressStep (track, step);
}

template <typename P>
void TrigKeys<P>::pressStep (int track, int step)
{
    flushParameters();
    const int pressSlot = slot();
    const Step before = treeStep (track, step);
    const bool couldRedo = processor.undoManager.canRedo();

    processor.toggleTrig (track, step);

    const Step after = treeStep (track, step);
    toggle = trigkeys::PressToggle::afterToggle (processor.undoManager, track, step, pressSlot, before, after, couldRedo);
    paintTrig = after.trig ? 1 : 0;
    pressedStep = step;
    startTimer (holdDelayMs);
    repaint();
}

template <typename P>
void TrigKeys<P>::mouseDrag (const juce::MouseEvent& e)
{
    const int key = trigkeys::keyAt (e.position, (float) getWidth(), (float) getHeight());
    if (key < 0 || trigkeys::kindOf (key) != trigkeys::Kind::step || paintTrig < 0)
        return;

    const int step = trigkeys::kStepsPerPage * page + trigkeys::numberOf (key);
    if (step != pressedStep)
        stopTimer();

    const int track = chosenTrack();
    Step s = bankStep (track, step);
    if (s.trig == (paintTrig == 1))
        return;

    // Only the trig: a drag that paints trigs off keeps accent, slide, condition, micro and locks.
    s.trig = paintTrig == 1;
    processor.setStep (track, step, s, {}, false);
    repaint();
}

template <typename P>
void TrigKeys<P>::mouseUp (const juce::MouseEvent&)
{
    stopTimer();
    pressedKey = -1;
    paintTrig = -1;
    pressedStep = -1;
    toggle.reset();
    repaint();
}

template <typename P>
void TrigKeys<P>::timerCallback()
{
    stopTimer();
    if (pressedStep < 0)
        return;

    takeBackToggle();
    paintTrig = -1;
    if (onHold)
        onHold (pressedStep);
    pressedStep = -1;
}

template <typename P>
void TrigKeys<P>::takeBackToggle()
{
    using trigkeys::TakeBack;
    if (! toggle)
        return;

    const auto press = *toggle;
    toggle.reset();
    flushParameters();

    auto& undo = processor.undoManager;
    switch (trigkeys::howToTakeBack (press, undo, treeStep (press.track, press.step), slot()))
    {
        case TakeBack::nothing:
            break;
        case TakeBack::undoRestoring:
            undo.undoCurrentTransactionOnly();
            break;
        case TakeBack::undo:
            undo.undo();
            break;
        case TakeBack::writeIntoToggle:
            // What is left in the transaction is someone else's moves: it loses the trig
            // name, and the editor's gesture naming names it after what moved.
            processor.setStep (press.track, press.step, press.before, {}, false);
            undo.setCurrentTransactionName ({});
            break;
        case TakeBack::writeNew:
            processor.setStep (press.track, press.step, press.before,
                               undoName (getTrackName (press.track) + "  STEP " + juce::String (press.step + 1) + "  HOLD"), true);
            break;
    }
}

//==============================================================================
template <typename P>
void TrigKeys<P>::flipMute (int track)
{
    const int index = paramIndex (track, kMute);
    const bool wasOn = processor.rawValues[(size_t) index]->load() >= 0.5f;

    flushParameters();
    // The MUTE flip's name carries no time.
    processor.undoManager.beginNewTransaction (getTrackName (track) + (wasOn ? "  UNMUTE" : "  MUTE"));
    auto* param = processor.params[(size_t) index];
    param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 (wasOn ? 0.0f : 1.0f));
    param->endChangeGesture();
    flushParameters();
    repaint();
}

//==============================================================================
template <typename P>
trigkeys::StepMenu TrigKeys<P>::stepMenu (int track, int step) const
{
    return trigkeys::makeStepMenu (bankStep (track, step), track, step, heldStep);
}

template <typename P>
std::function<void (int)> TrigKeys<P>::stepMenuHandler (int track, int step)
{
    return [keys = juce::Component::SafePointer<TrigKeys> (this), track, step] (int id)
    {
        if (keys != nullptr)
            keys->answerStepMenu (track, step, id);
    };
}

template <typename P>
void TrigKeys<P>::showStepMenu (int track, int step)
{
    stepMenu (track, step).toPopupMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                                        stepMenuHandler (track, step));
}

template <typename P>
void TrigKeys<P>::answerStepMenu (int track, int step, int id)
{
    using Kind = trigkeys::StepMenuAnswer::Kind;
    if (id <= 0)
        return;

    const Step current = bankStep (track, step);
    const auto answer = trigkeys::answerStepMenu (current, track, step, heldStep, id);
    switch (answer.kind)
    {
        case Kind::nothing:
            break;
        case Kind::toggleTrig:
            flushParameters();
            processor.toggleTrig (track, step);
            break;
        case Kind::clearLocks:
            flushParameters();
            processor.clearLocks (track, step);
            break;
        case Kind::hold:
            if (onHold)
                onHold (answer.hold);
            break;
        case Kind::write:
            // An unchanged step records nothing, and would leave a named transaction open
            // for whatever is recorded next.
            if (answer.step != current)
            {
                flushParameters();
                processor.setStep (track, step, answer.step, answer.name, true);
            }
            break;
    }
    repaint();
}

//==============================================================================
template <typename P>
trigkeys::KeyLook TrigKeys<P>::lookOf (int key) const
{
    using namespace trigkeys;
    KeyLook k;
    key = juce::jlimit (0, kNumKeys - 1, key);
    k.kind = kindOf (key);
    k.number = numberOf (key);
    const auto span = spanOf (key, (float) getWidth());
    k.x = span.x;
    k.width = span.width;
    k.keyHeight = keyHeight ((float) getHeight());
    k.pressed = key == pressedKey;
    k.hover = key == hoverKey;

    const int t = chosenTrack();
    const Track& track = trackInSlot (t);
    const int length = juce::jlimit (kMinLength, kMaxLength, (int) track.length);

    switch (k.kind)
    {
        case Kind::track:
        {
            static const juce::String muteLabel ("MUTE");
            const bool muted = processor.rawValues[(size_t) paramIndex (k.number, kMute)]->load() >= 0.5f;
            k.label = trackLabel (k.number);
            if (muted)
                k.subLabel = muteLabel;
            k.dim = muted;
            k.lit = k.number == t;
            k.flash = display.trigFlash[k.number] > 0.6f;
            break;
        }
        case Kind::page:
            k.label = pageLabel (k.number);
            k.dim = kStepsPerPage * k.number >= length;
            k.lit = k.number == page;
            k.flash = display.running && display.currentStep[t] / kStepsPerPage == k.number;
            break;
        case Kind::step:
        {
            static const juce::String heldLabel ("HELD");
            const int i = kStepsPerPage * page + k.number;
            const Step& s = bankStep (t, i);
            k.label = stepLabel (i);
            k.dim = i >= length;
            k.lit = i < length && s.trig;
            k.flash = i < length && display.running && display.currentStep[t] == i && display.trigFlash[t] > 0.3f;
            k.held = i == heldStep;
            for (const auto& lock : s.locks)
                k.locks = k.locks || ! lock.isEmpty();
            k.accent = s.accent;
            k.slide = s.slide;
            if (k.held)
                k.subLabel = heldLabel;
            else if (s.cond != 0)
                k.subLabel = conditionLabel (s.cond);
            else if (s.micro != 0)
                k.subLabel = microLabel (s.micro);
            break;
        }
    }
    return k;
}

template <typename P>
void TrigKeys<P>::paint (juce::Graphics& g)
{
    const auto& p = getPalette (currentSkin);
    const auto secondary = secondaryText (p);
    for (int key = 0; key < trigkeys::kNumKeys; ++key)
        trigkeys::paintKey (g, lookOf (key), p, secondary);
}
} // namespace vesk::pelquen::ui
