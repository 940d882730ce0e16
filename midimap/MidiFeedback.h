#pragma once

#include "midimap/MidiMap.h"

namespace vesk::pelquen
{
// The thirteen MIDI actions, by number (target 100000 + n).
enum MidiAction : int
{
    actionRandom = 0,
    actionNextPreset = 1,
    actionPreviousPreset = 2,
    actionFill = 3,
    actionTide = 4,
    actionNextPattern = 5,
    actionPreviousPattern = 6,
    actionPlayStop = 7,
    actionRec = 8,
    actionPlay = 9,
    actionStop = 10,
    actionUndo = 11,
    actionRedo = 12
};

// Where the plug-in runs; only the wording of the learn hint depends on it.
enum class HostKind { standalone, live, other };

// "RANDOM" .. "REDO" for 0..12, else empty.
juce::String getMidiActionName (int n);

// Display text of a MIDI target: the parameter's name, "WXYZ X".."WXYZ W", an action's name;
// empty for anything that is no target.
juce::String describeMidiTarget (int target);

// Status texts of one feedback tick. Each returns the whole message.
juce::String learnedLinkMessage (const MidiMap::Link& link);                 // "MIDI  |  I CUTOFF  <  CC 74  ch 1"
juce::String learnHintMessage (int hint, int midiChannel, HostKind host);   // empty for hint 0
juce::String programChangeMessage (int program, const juce::String& presetName);
juce::String presetMessage (const juce::String& presetName);                 // NEXT / PREVIOUS PRESET
juce::String fillMessage (bool on);
juce::String tideMessage (bool on);
juce::String patternMessage (int pattern);                                   // 0..7 -> "A".."H"
// PLAY / STOP, PLAY and STOP inside a host; empty for other actions.
juce::String hostTransportMessage (int action);
// label: the visible label of the transaction to undo or redo; available false when there is none.
juce::String undoMessage (bool redo, bool available, const juce::String& label);

// The pattern NEXT / PREVIOUS PATTERN picks from PATTERN's plain value (wrapping A..H).
int steppedPattern (float plainValue, bool next) noexcept;
// The factory preset NEXT / PREVIOUS PRESET loads, wrapping over count presets.
int steppedPreset (int current, int count, bool next) noexcept;
} // namespace vesk::pelquen
