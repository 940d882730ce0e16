#pragma once

#include "processor/Ferry.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <optional>

namespace vesk::vivuri
{
// One stored shore: a name and every parameter's value in plain units.
struct Shore
{
    juce::String name;
    Values values {};
};

// Shores A..H; A (index 0) is always the knobs and never reaches the ferry.
using ShoreSet = std::array<std::optional<Shore>, kNumShores>;

// Message thread: installs next into shores and hands B..H to the ferry as knob
// positions. No undo, no message.
void putShores (ShoreSet& shores, const ShoreSet& next, Ferry& ferry);

// The undoable shore change: perform puts `after` in place, undo puts `before` back.
// Without `after` (the reset's variant) perform empties every shore.
class ShoresSwap : public juce::UndoableAction
{
public:
    ShoresSwap (ShoreSet& shores, Ferry& ferry, const ShoreSet& before, std::optional<ShoreSet> after);

    bool perform() override;
    bool undo() override;

private:
    ShoreSet& shores;
    Ferry& ferry;
    ShoreSet before;
    std::optional<ShoreSet> after;
};

// Message thread: installs next as one new undo transaction named `name` (already
// stamped by the caller's undo-name helper).
void changeShores (ShoreSet& shores, Ferry& ferry, juce::UndoManager& undo,
                   const ShoreSet& next, const juce::String& name);

// Message thread, inside a reset's open transaction: empties every shore as one action
// of that transaction. Adds nothing when no shore is set; returns whether it added one.
bool resetShores (ShoreSet& shores, Ferry& ferry, juce::UndoManager& undo);

// True when a value index is left out of a saved shore (MIX LOCK, ZUVUVI, TEMPO).
bool isUnsavedShoreIndex (int index) noexcept;

// A shore's values as saved: "id=value" tokens joined by single spaces, every value in
// C's general notation with six significant digits.
juce::String shoreValuesText (const Values& values);

// Reads saved shore values: starts from every parameter's default; a token whose id
// matches a parameter sets its value, clamped to its range; anything else is skipped.
Values readShoreValues (const juce::String& text);
} // namespace vesk::vivuri
