#pragma once

#include "processor/Shores.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

// The shore menu of the ZUVUVI strip as plain data, and what a chosen id makes of the
// shores. Pure apart from the preset file reader the caller hands in.
namespace vesk::pelquen::ui::strip
{
constexpr int kKnobsId = 1;
constexpr int kEmptyId = 2;
constexpr int kFirstFactoryId = 100; // + factory preset 0..33
constexpr int kFirstFileId = 1000;   // + user preset file j

struct ShoreMenu
{
    struct Item
    {
        int id = 0;
        juce::String text;
        bool enabled = true;
    };

    // A run of consecutive factory presets of one category.
    struct Run
    {
        juce::String title;
        std::vector<Item> items;
    };

    int shore = 1;
    juce::String header;
    Item knobs;
    std::vector<Run> factory; // under "A FACTORY PRESET"
    std::vector<Item> mine;   // under "MY PRESETS"; no submenu when empty
    Item empty;

    const Item* find (int id) const;
    juce::PopupMenu toPopupMenu() const;
};

// The user preset files: "*.pelquen" directly in the folder, in the listing's order.
juce::Array<juce::File> userPresetFiles (const juce::File& folder);

// The letter of shore k: "A" + k.
juce::String shoreLetter (int k);

ShoreMenu makeShoreMenu (const vivuri::ShoreSet& shores, int k, bool padMode, const juce::String& presetName,
                         const juce::Array<juce::File>& files);

// What a chosen id makes of the shores: the shores after the change and the undo label,
// or no change (a refusal). knobs are every parameter's plain value now; files are the
// list found when the menu opened; read gives a file's values or none.
struct ShoreChange
{
    std::optional<vivuri::ShoreSet> next;
    juce::String name;
};
using ReadPreset = std::function<std::optional<vivuri::Values> (const juce::File&)>;

ShoreChange answerShoreMenu (const vivuri::ShoreSet& shores, int k, int id, const juce::String& presetName,
                             const vivuri::Values& knobs, const juce::Array<juce::File>& files, const ReadPreset& read);

// The status line after an answer, from the shores as they are now.
juce::String shoreReport (const vivuri::ShoreSet& shores, int k);
} // namespace vesk::pelquen::ui::strip
