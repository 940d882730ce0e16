#pragma once

#include "pad/PadEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vesk::pad
{
// A popup menu as plain data, so what a menu offers can be checked without a display.
struct MenuEntry
{
    enum class Kind
    {
        header,
        item,
        separator,
        submenu
    };
    Kind kind = Kind::item;
    int id = 0; // items only; 0 or less is never a choice
    juce::String text;
    bool ticked = false;
    std::vector<MenuEntry> entries; // a submenu's contents
};
using MenuModel = std::vector<MenuEntry>;

// Item ids of the target menu; target j is item j + 1.
constexpr int kMidiLearnItem = 90000;
constexpr int kNothingItem = 90001;

// Item ids of the templates menu: built-in k is k + 1, user template k 1000 + k, its delete 2000 + k.
constexpr int kUserTemplateItem = 1000;
constexpr int kDeleteTemplateItem = 2000;
constexpr int kSaveTemplateItem = 3000;

// The menu of what target key `slot` moves, for the engine's mode and current targets.
MenuModel targetMenu (const Engine& engine, int slot);

// Built-ins, then the user's own with their delete submenu, then the save item; the entry
// named `current` is ticked.
MenuModel templatesMenu (const std::vector<Template>& builtIns, const std::vector<Template>& users,
                         const juce::String& current);

// A titled list of `count` names, items 1..count, item current + 1 ticked.
MenuModel choiceMenu (const juce::String& title, int count, int current, const std::function<juce::String (int)>& name);

juce::PopupMenu toPopupMenu (const MenuModel& model);
} // namespace vesk::pad
