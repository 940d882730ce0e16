#pragma once

#include "pad/PadEngine.h"

#include <vector>

namespace vesk::pad
{
// "X" "Y" "Z" "W" for axis slots 0..3; index clamped.
juce::String axisLetter (int slot);
// "W" "X" "Y" "Z" for corners 0..3 (top-left, top-right, bottom-left, bottom-right); index clamped.
juce::String cornerLetter (int corner);

// A target's name as the panel shows it (at most 40 characters, upper case), "-" for no target.
juce::String targetLabel (const Engine::Setup& setup, int slot);

// A target key: its letter, three spaces and what it moves.
juce::String targetKeyText (const juce::String& letter, const juce::String& label);

// The hint beside the title, led by the template name when there is one.
juce::String hintText (const juce::String& templateName);

// "SIZE  70%" for the DRIVE size 0.7.
juce::String sizeText (float size);

// Target slots RANDOM may pick: parameters with at least 17 steps.
std::vector<int> randomCandidates (const Engine::Setup& setup);

// Fisher-Yates: for k from n - 1 down to 1, swap k with a position drawn from 0..k.
void shuffleSlots (std::vector<int>& slots, juce::Random& random);
} // namespace vesk::pad
