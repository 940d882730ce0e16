#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Marks on controls whose parameter sounded different in the last audio block from what
// the control shows. Pure rules: the caller reads the values and the clock.
namespace vesk::pelquen::heard
{
// Audio counts as running while the last block is less than this old.
constexpr juce::uint32 kAudioRunsMs = 400;
// A knob is marked when what it sounded like differs by more than this (normalised) ...
constexpr double kKnobMark = 0.004;
// ... and a present mark is redrawn only when it moves by more than this.
constexpr double kKnobMove = 0.0015;

// The millisecond counter's difference, modulo 2^32.
bool audioRuns (juce::uint32 lastBlockMs, juce::uint32 now) noexcept;

// A knob's mark: what the last block used (normalised), when it differs from the knob's own.
std::optional<double> knobMark (bool audioRuns, double used, double own) noexcept;
// Whether a new knob mark needs writing (and the knob repainting).
bool knobMarkChanged (std::optional<double> old, std::optional<double> next) noexcept;

// A toggle's mark: the state the last block used, when it differs from the toggle's own
// (both plain values, on from 0.5).
std::optional<bool> toggleMark (bool audioRuns, float used, float own) noexcept;

// A choice box shows the heard choice instead of its own while they differ.
struct Choice
{
    bool heard = false; // the box shows the choice the last block used
    int shown = 0;      // the choice index shown
};
Choice choiceMark (bool audioRuns, float used, float own) noexcept;

// The name of choice `shown`, empty outside the list.
juce::String choiceText (const juce::StringArray& names, int shown);
} // namespace vesk::pelquen::heard
