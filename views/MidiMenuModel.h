#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vesk::pelquen::ui
{
// A pop-up menu as plain data: what it offers can be read and checked without a display,
// and a chosen id can be checked against what was offered.
struct MenuLine
{
    enum class Kind { header, item, info, separator, submenu };

    Kind kind = Kind::item;
    int id = 0; // items only; headers, info lines, separators and submenus carry none
    juce::String text;
    bool enabled = true;
    bool ticked = false;
    std::vector<MenuLine> children; // submenus only

    static MenuLine header (const juce::String& text);
    static MenuLine item (int id, const juce::String& text, bool enabled = true, bool ticked = false);
    // A disabled line that only informs.
    static MenuLine info (const juce::String& text);
    static MenuLine separator();
    static MenuLine submenu (const juce::String& text, std::vector<MenuLine> children);
};

using MenuModel = std::vector<MenuLine>;

// The enabled item with this id, searched through submenus; nullptr when the menu holds none.
const MenuLine* findItem (const MenuModel& menu, int id);

// True when choosing this id is something the menu offered (0 and anything else: false).
inline bool offers (const MenuModel& menu, int id) { return id > 0 && findItem (menu, id) != nullptr; }

// The menu as JUCE's pop-up menu. Info lines get ids of their own above every real one,
// since JUCE wants a non-zero id on every item; they are disabled and never chosen.
juce::PopupMenu toPopupMenu (const MenuModel& menu);

using StatusFn = std::function<void (const juce::String&)>;

// Shows the menu next to the anchor (at the mouse when there is none) and returns at once.
// Later, on the message thread, handle gets the chosen id; a dismissed menu (0) and a menu
// whose anchor has gone meanwhile (its editor closed) call nothing. The handler checks the
// id against what it offered.
void showMenu (const MenuModel& menu, juce::Component* anchor, std::function<void (int)> handle);
// The result handler showMenu installs.
std::function<void (int)> guardedResult (juce::Component* anchor, std::function<void (int)> handle);

// Calls the status callback when it is set.
inline void say (const StatusFn& status, const juce::String& message)
{
    if (status)
        status (message);
}
} // namespace vesk::pelquen::ui
