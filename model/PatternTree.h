#pragma once

#include "model/PelquenPattern.h"

#include <juce_data_structures/juce_data_structures.h>

// The value-tree form of the bank: "PATTERNS" > "PATTERN" > "TRACK" > "STEP".
// Only these functions build, read or write it. Structural nodes are created without
// undo; steps and properties are written only where they differ, so a write that
// changes nothing leaves no undo action. Where nodes share an index, the last one
// counts for readers and writers alike.
namespace vesk::pelquen::tree
{
namespace ids
{
extern const juce::Identifier patterns; // "PATTERNS"
extern const juce::Identifier pattern;  // "PATTERN"
extern const juce::Identifier track;    // "TRACK"
extern const juce::Identifier step;     // "STEP"
extern const juce::Identifier index;
extern const juce::Identifier length;
extern const juce::Identifier speed;
extern const juce::Identifier trig;
extern const juce::Identifier slide;
extern const juce::Identifier accent;
extern const juce::Identifier cond;
extern const juce::Identifier micro;
extern const juce::Identifier locks;
} // namespace ids

// A new "PATTERNS" tree with patterns 0..7, each with tracks 0..3 at length 16, speed 4.
juce::ValueTree make();

// The PATTERN node of index p, appended (with its four tracks, without undo) if missing.
juce::ValueTree patternNode (juce::ValueTree& patterns, int p);

// The TRACK node t of pattern p, created without undo if missing.
juce::ValueTree trackNode (juce::ValueTree& patterns, int p, int t);

// The child of `track` that holds step i (the last one of that index), or an invalid tree.
juce::ValueTree stepNode (const juce::ValueTree& track, int i);

// Decodes one STEP node; every field is clamped, unknown or non-finite lock tokens skipped.
Step readStep (const juce::ValueTree& node);

// Makes the child of `track` with index i say exactly what `step` holds; an empty step
// removes the node.
void writeStep (juce::ValueTree& track, int i, const Step& step, juce::UndoManager* undo);

// Decodes the whole tree into a fresh bank.
void readBank (const juce::ValueTree& patterns, Bank& bank);

// Makes TRACK node t of pattern p say exactly what `value` holds (all 64 steps).
void writeTrack (juce::ValueTree& patterns, int p, int t, const Track& value, juce::UndoManager* undo);

// The "locks" text of a step: used slots in slot order, "Cutoff=1200.0000 Resonance=0.6500".
juce::String locksText (const Step& step);

// Removes, without undo, every PATTERN, TRACK and STEP node that a later sibling of the
// same index overrides, so a tree put in place holds only what is decoded.
void dropDuplicates (juce::ValueTree& patterns);
} // namespace vesk::pelquen::tree
