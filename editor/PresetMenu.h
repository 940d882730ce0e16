#pragma once

#include "model/PelquenPresets.h"
#include "views/MidiMenuModel.h"

#include <vector>

// The PRESETS menu as data, and what a chosen id means. No window, no processor.
namespace vesk::pelquen::presets
{
// Factory preset i is item i + 1; user preset file j of the listing is item 1000 + j.
constexpr int kFirstUserId = 1000;

// A section header wherever the category changes (so a category that comes back gets one
// again), one item per factory preset, then MY PRESETS with the files, only when there
// are any. A factory item is ticked only when both its index and its exact name are held.
ui::MenuModel makePresetMenu (const std::vector<Preset>& factory, int heldIndex, const juce::String& heldName,
                              const juce::Array<juce::File>& userFiles);

struct Choice
{
    enum class Kind { none, factory, user };
    Kind kind = Kind::none;
    int index = -1; // the factory preset, or the file in the listing
};

// What a result of the menu asks for; anything the menu did not offer is none.
Choice presetChoice (const ui::MenuModel& menu, int id, int numFactory, int numFiles);

// The factory preset `delta` places from `current`, wrapping round the list of `count`.
int steppedIndex (int current, int delta, int count);
} // namespace vesk::pelquen::presets
