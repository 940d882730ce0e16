#pragma once

#include "editor/LayoutTable.h"
#include "model/PelquenPattern.h"

#include <functional>

// The texts painted on the design surface that follow the instrument's state.
namespace vesk::pelquen::surface
{
// "A" .. "H", the slot clamped to 0..7.
juce::String patternLetter (int slot);

// "  ·  TRACK II"; the lock suffix "  ·  STEP 5 LOCKS" only while a step is held.
juce::String trackSuffix (int track);
juce::String lockSuffix (int heldStep);

// A panel's title for the chosen track, the held step (-1 none) and the pattern slot.
juce::String panelTitle (layout::Section s, int track, int heldStep, int pattern);

// The parameters that light panels.
struct Lights
{
    bool seq = false, echo = false, space = false, vivuri = false;
};
bool panelLit (layout::Section s, Lights on);

// The status line's note while recording is armed.
juce::String recordingNote (bool clockMoves, int playingPattern);

// The row under the step keys while a step is held.
juce::String heldStepTitle (int heldStep, bool trig);
juce::String microLabel (int micro);

// The held step's locks in slot order: "LOCKS  CUTOFF 1.20 kHz   NOTE C3", or the hint when it has
// none. valueText gives the chosen track's text of an entry's plain value.
juce::String lockList (const Step& step, const std::function<juce::String (int entry, float value)>& valueText);
bool hasLocks (const Step& step);
} // namespace vesk::pelquen::surface
