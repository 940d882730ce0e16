/*
 * Holds the top bar's tooltip texts and the MIDI action numbers as compile-time constants, which
 * buildTopBar attaches to the keys. Being inline, each constant is one object shared by all files
 * that include the header.
 */
#pragma once

// The top bar's tooltips, word for word.
namespace vesk::pelquen::topbar
{
inline constexpr const char* prevPresetTip = "The previous preset (one undo step)";
// Adjacent literals are joined with nothing between them, so each piece carries its own trailing
// space; dropping the one after "a" would give "apattern". The texts stay in plain ASCII because
// juce::String expects that of a bare char pointer.
inline constexpr const char* presetTip =
    "PRESETS: click for the list: BOTTOM, GROOVE, STING, CAVE, NIGHT. A preset is the four tracks' sound and a "
    "pattern, put into the pattern you are on. One undo step: UNDO brings back what you had. It never touches the "
    "mutes or VIVURI";
inline constexpr const char* nextPresetTip = "The next preset (one undo step)";
inline constexpr const char* saveTip =
    "SAVE the sound and the pattern you are on as one of MY PRESETS (Music / Kelmoria / VESK PELQUEN / Presets)";
inline constexpr const char* midiTip =
    "MIDI: what your controller is linked to. Right-click any knob, switch or fader > MIDI LEARN; PROGRAM CHANGE "
    "picks a preset";
// The percent sign is literal text here, since a tooltip is not a format string, and needs no
// doubling.
inline constexpr const char* skinTip =
    "SKIN (LUZ NEGRA / ACERO / VESK) and SIZE (70 to 175 %). You can also drag the bottom-right corner.";
inline constexpr const char* randomTip =
    "RANDOM: pick which tracks and what changes (OSC, FILTER, PATTERN ...) and how much, then ROLL. ORIGINAL takes "
    "you back";
inline constexpr const char* undoTip = "UNDO (cmd-Z)";
inline constexpr const char* redoTip = "REDO (cmd-shift-Z)";
inline constexpr const char* historyTip = "HISTORY: every change, newest at the top; click one to go back to it";
inline constexpr const char* resetTip =
    "RESET: choose what goes back to the start, part by part. Everything else stays; UNDO takes it back";
inline constexpr const char* wxyzTip =
    "WXYZ: the VESK PAD. X, Y, Z and W each move a control of HALVORINE (or four corners blend), with TEMPLATES, "
    "HOLD, DRIVE and MIDI LEARN. Not VIVURI's PAD: that one crosses between shores";
inline constexpr const char* nameSpotTip = "THANK YOU: the people behind this";

// MIDI action targets of the keys that carry one.
inline constexpr int randomTarget = 100000;
// The numbers do not follow the keys' order in the bar: next comes before previous. They must stay
// distinct, since the number is what tells one action from another.
inline constexpr int nextPresetTarget = 100001;
inline constexpr int prevPresetTarget = 100002;
} // namespace vesk::pelquen::topbar
