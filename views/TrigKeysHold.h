#pragma once

#include "model/PelquenPattern.h"

#include <juce_data_structures/juce_data_structures.h>

// Taking back the trig toggle of a press that turned into a hold.
//
// The press flips the trig at once, as its own named undo step. When the key is still
// down 380 ms later the flip must go again, and only the flip: by then the undo history
// may have moved on (a preset load by program change, a MIDI UNDO, a recording pass) or
// the toggle's transaction may have taken in a parameter move recorded while it was open
// (a pad DRIVE, automation). So the press remembers what its toggle left behind, and
// the hold picks the way back that reverts nothing else.
namespace vesk::pelquen::ui::trigkeys
{
struct PressToggle
{
    int track = 0;
    int step = 0;
    int slot = 0;
    Step before; // the step before the press
    Step after;  // what the toggle made of it
    juce::String name; // the toggle's transaction
    juce::Array<const juce::UndoableAction*> actions; // what that transaction held right after the toggle
    bool couldRedo = false; // something could be redone before the press

    // Call right after the toggle was written; couldRedoBefore is the undo manager's
    // canRedo() from just before it.
    static PressToggle afterToggle (const juce::UndoManager& undo, int track, int step, int slot,
                                    const Step& before, const Step& after, bool couldRedoBefore);
};

enum class TakeBack
{
    nothing,        // the step no longer holds what the press made: someone else's edit stays
    undoRestoring,  // the toggle alone is newest: undo it and bring back what could be redone before
    undo,           // the toggle alone is newest, nothing could be redone before: undo it
    writeIntoToggle,// the toggle's transaction took in other edits: write the step back into it
    writeNew        // other transactions came after: write the step back as a step of its own
};

// How to take the press back, given the step and pattern slot as they are now. Flush the
// parameter tree first, so moves still waiting in it are seen here.
TakeBack howToTakeBack (const PressToggle& press, const juce::UndoManager& undo, const Step& now, int slotNow);
} // namespace vesk::pelquen::ui::trigkeys
