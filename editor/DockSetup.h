#pragma once

#include "views/RandomDock.h"

#include <vector>

// What the editor builds its two docks with: the chips, the quick picks and the texts.
// The quick picks that name "this track" take the track chosen when the dock opens.
namespace vesk::pelquen::docks
{
std::vector<ui::RandomDock::Chip> randomChips();
std::vector<ui::RandomDock::Chip> resetChips();

std::vector<ui::RandomDock::Quick> randomQuicks (int track);
std::vector<ui::RandomDock::Quick> resetQuicks (int track);

ui::RandomDock::Words resetWords();

// Both docks start with this chip ticked, before their stored state is applied.
const juce::StringArray& initialTicks();
} // namespace vesk::pelquen::docks
