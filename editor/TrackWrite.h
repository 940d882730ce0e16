#pragma once

#include "processor/Processor.h"

#include <functional>

// Writing one value of the chosen track from a track control: the track's parameter, or,
// while a step is held, a lock on that step. No widgets here, so tests reach it directly.
namespace vesk::pelquen::binding
{
enum class Written
{
    parameter,   // the chosen track's parameter moved
    lock,        // the held step got (or changed) a lock
    refusedMute, // MUTE is not lockable
    refusedFull  // eight other entries are locked on the step
};

// The undo label of a lock: "LOCK  <track>  STEP <n>  <entry name>" (step 0-based here).
juce::String lockLabel (int track, int step, int entry);

// The chosen track's value `value` (plain units) of template entry `entry`. heldStep < 0: no
// step held. `dragging`: the write belongs to a knob drag, whose start began the gesture or the
// transaction. `say` shows the MUTE refusal; the eight-locks refusal goes to the processor's
// status callback.
Written writeTrackValue (VeskPelquenProcessor& processor, int entry, int heldStep, float value, bool dragging,
                         const std::function<void (const juce::String&)>& say);

// The value a track control shows: the chosen track's parameter, or the held step's lock of
// the entry when it has one.
float shownTrackValue (const VeskPelquenProcessor& processor, int entry, int heldStep);

// The held step's record in the current pattern slot of the chosen track (step clamped to 63).
const Step& heldStepRecord (const VeskPelquenProcessor& processor, int heldStep);
} // namespace vesk::pelquen::binding
