#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What a key does in the editor, and what Esc closes or switches off first. Pure.
namespace vesk::pelquen::keys
{
enum class Command
{
    none,     // not used: JUCE passes the key on
    escape,
    track,    // keys 1..4
    playStop, // Space, standalone only
    undo,
    redo
};

struct Use
{
    Command command = Command::none;
    int track = -1; // 0..3 for Command::track
};

Use classify (const juce::KeyPress& key, bool standalone);

// What is open or on when Esc comes, in the order Esc looks at it.
struct EscapeState
{
    bool learning = false;     // MIDI learn armed
    bool randomDock = false;
    bool resetPanel = false;
    bool padPanel = false;
    bool historyPanel = false;
    bool credits = false;
    bool stepHeld = false;
    bool recording = false;
    bool fillOn = false;
    bool padDriveOrHold = false; // the pad is on with DRIVE or HOLD on
};

enum class Escape
{
    cancelLearn, closeRandomDock, closeResetPanel, closePadPanel, closeHistory, hideCredits,
    letGoOfStep, stopRecording, fillOff, padDriveAndHoldOff, nothing
};

// Exactly the first that applies.
Escape escapeStep (const EscapeState& state);
} // namespace vesk::pelquen::keys
