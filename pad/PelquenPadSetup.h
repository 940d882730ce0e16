#pragma once

#include "pad/PadEngine.h"

#include <vector>

namespace vesk::pelquen
{
// Value indexes (0..253) that the pad may move, ascending: every real or integer
// parameter except NOTE, OSC 1/2 TUNE, PATTERN and the globals MIX LOCK..TEMPO.
const std::vector<int>& padTargetIndexes();

// The menu heading of a value index: "TRACK I".."TRACK IV", "ECHO SPACE",
// "THE MIXER", or "" (SWING, and anything outside the table).
juce::String padGroupOfIndex (int index);

// The nine built-in pad templates, in menu order; "THE TAIL (I)" first.
std::vector<pad::Template> padBuiltInTemplates();

// Music / Kelmoria / VESK PELQUEN / "Pad Templates.xml"; not created here.
juce::File padTemplatesFile();

// The pad's Setup for this instrument. Targets are looked up by id in the tree, which
// must hold the 254 table parameters; the axis ids are "padX".."padW".
pad::Engine::Setup makePadSetup (juce::AudioProcessorValueTreeState& apvts);
} // namespace vesk::pelquen
