#pragma once

#include "processor/Processor.h"

// User preset files: "<name>.pelquen" in the user preset folder, the parameter tree's
// state with the preset's identity and the current pattern as its last child.
// Message thread only; nothing here needs a window.
namespace vesk::pelquen::presets
{
inline constexpr const char* kExtension = ".pelquen";

// The file a name chosen in the save dialog is written to. The text after the last dot
// counts as an extension (and is replaced) only when it is 1 to 5 letters or digits with
// at least one letter, or "pelquen" in any case: "Bass.txt" becomes "Bass.pelquen",
// "Mr. Bass" and "Deep 2.0" only gain ".pelquen".
juce::File withPresetExtension (const juce::File& chosen);

// The SAVE dialog: where it starts and what it asks. It warns before it replaces a file.
struct SaveDialog
{
    juce::String title;
    juce::File start;
    juce::String pattern;
    int flags = 0;
};

// Starts at the held preset's name in the folder; a name that is no legal file name
// (a restored state may carry anything) is made one, so it stays in the folder.
SaveDialog saveDialogFor (const juce::File& folder, const juce::String& presetName);

// The folder's "*.pelquen" files (not folders), in the order the listing gives them.
juce::Array<juce::File> listUserPresets (const juce::File& folder);

// A user preset's values with what a preset never changes taken from `current`: SEQ, PLAY,
// PATTERN, SWING, KEYS, MIX LOCK, ZUVUVI, TEMPO, the four mutes, and while MIX LOCK is on
// OVERDRIVE, WIDTH and OUT as well.
VeskPelquenProcessor::Values keepUnchanged (VeskPelquenProcessor::Values fromFile,
                                            const VeskPelquenProcessor::Values& current);

// What a preset file holds: root "VESK_PELQUEN" with exactly "presetName" (`name`),
// "factory" and "version", the parameter tree's children, then the current pattern slot's
// PATTERN node with its index.
juce::ValueTree makePresetTree (VeskPelquenProcessor& processor, const juce::String& name);

// Writes the tree as XML text, making the folder first; false when either fails.
bool writePresetFile (const juce::ValueTree& tree, const juce::File& file);

// Loads a user preset into the sound and the current pattern slot as one undo step
// "PRESET  <name>", holding the file's name. False (and nothing changed) when the file is
// not a preset file.
bool loadUserPreset (VeskPelquenProcessor& processor, const juce::File& file);
} // namespace vesk::pelquen::presets
