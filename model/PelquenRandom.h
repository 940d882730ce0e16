#pragma once

#include "model/PelquenParams.h"
#include "model/PelquenPattern.h"

#include <juce_core/juce_core.h>

#include <array>

// The RANDOM dock's roll: new sound values and new steps, by part and by amount.
// Amount 0 nudges (continuous values move 15 % toward a fresh target, few re-draws),
// amount 1 re-draws everything a ticked part touches.
namespace vesk::pelquen
{
// The keys of the parts a roll (and the RESET panel) can name; compared exactly.
namespace part
{
inline const juce::String osc { "OSC" };
inline const juce::String filter { "FILTER" };
inline const juce::String envelopes { "ENVELOPES" };
inline const juce::String lfo { "LFO" };
inline const juce::String bottom { "BOTTOM" };
inline const juce::String track { "TRACK" };
inline const juce::String echo { "ECHO" };
inline const juce::String space { "SPACE" };
inline const juce::String mixer { "MIXER" };
inline const juce::String pattern { "PATTERN" };
inline const juce::String shores { "SHORES" };
} // namespace part

// Closing note of the dock's result line: what a roll leaves alone.
inline const juce::String rollNote { "   (OUT, MUTES, TEMPO AND VIVURI NEVER CHANGE; NO FM, EVER)" };

// Element t is true when the track name of t ("I" .. "IV") is among `parts`;
// when none of the four is, all four are true.
std::array<bool, kNumTracks> tracksOf (const juce::StringArray& parts);

// The tooltip of a part key; any other key comes back unchanged.
juce::String getPartTip (const juce::String& part);

// Rolls the plain values of the ticked parts in place. `amount` is clamped to 0..1
// (NaN counts as 0). MUTE, FILTER FM and the transport, pattern, level, switch,
// ZUVUVI and tempo globals are never touched.
void rollRandom (std::array<float, kNumParams>& values, const juce::StringArray& parts, float amount,
                 juce::Random& random);

// Replaces the chosen tracks of `pattern` with fresh steps; each track's NOTE and
// CUTOFF in `values` give its root note and the centre of its cutoff locks.
void rollPattern (Pattern& pattern, const std::array<float, kNumParams>& values,
                  const std::array<bool, kNumTracks>& tracks, float amount, juce::Random& random);
} // namespace vesk::pelquen
