#pragma once

#include "lookandfeel/Skin.h"

#include <juce_graphics/juce_graphics.h>

// The design surface's own artwork: its textured ground and the metal skin's side rails.
// Every paint draws the same picture (freshly seeded generators), so nothing crawls.
namespace vesk::pelquen::art
{
void paintBackground (juce::Graphics& g, int width, int height, const Palette& p);

// A wooden rail of 16 px from x, its strands from a generator seeded `seed`, and a 2 px
// shadow at shadowX.
void paintRail (juce::Graphics& g, float x, int height, int seed, float shadowX);
} // namespace vesk::pelquen::art
