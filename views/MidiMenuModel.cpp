/*
 * Turns menus held as plain data into JUCE pop-ups and routes the result back. The static makers
 * create the lines, findItem searches them by id, and showMenu converts a model and opens it
 * without waiting. The answer comes through guardedResult, which drops dismissals and results
 * whose anchor component no longer exists.
 */
#include "views/MidiMenuModel.h"

namespace vesk::pelquen::ui
{
MenuLine MenuLine::header (const juce::String& text)
{
    MenuLine line;
    line.kind = Kind::header;
    line.text = text;
    return line;
}

MenuLine MenuLine::item (int id, const juce::String& text, bool enabled, bool ticked)
{
    MenuLine line;
    line.id = id;
    line.text = text;
    line.enabled = enabled;
    line.ticked = ticked;
    return line;
}

MenuLine MenuLine::info (const juce::String& text)
{
    MenuLine line;
    line.kind = Kind::info;
    line.text = text;
    line.enabled = false;
    return line;
}

MenuLine MenuLine::separator()
{
    MenuLine line;
    line.kind = Kind::separator;
    return line;
}

MenuLine MenuLine::submenu (const juce::String& text, std::vector<MenuLine> children)
{
    MenuLine line;
    line.kind = Kind::submenu;
    line.text = text;
    line.children = std::move (children);
    return line;
}

// Searches depth first in menu order. A disabled item is passed over and the search goes on, so a
// later enabled item with the same id is still found. The pointer refers into the given menu and
// is valid only while that menu lives unchanged.
const MenuLine* findItem (const MenuModel& menu, int id)
{
    for (const auto& line : menu)
    {
        if (line.kind == MenuLine::Kind::item && line.id == id && line.enabled)
            return &line;
        if (line.kind == MenuLine::Kind::submenu)
            if (const auto* found = findItem (line.children, id))
                return found;
    }
    return nullptr;
}

namespace
{
// Far above every id the menus hand out.
constexpr int firstInfoId = 900000000;

// The counter is passed by reference so that submenus continue it: after two info lines at the
// top, the first one in a submenu gets 900000002. Separate counters would hand out the same id
// twice.
juce::PopupMenu build (const MenuModel& menu, int& nextInfoId)
{
    juce::PopupMenu popup;
    for (const auto& line : menu)
    {
        switch (line.kind)
        {
            case MenuLine::Kind::header:    popup.addSectionHeader (line.text); break;
            case MenuLine::Kind::item:      popup.addItem (line.id, line.text, line.enabled, line.ticked); break;
            case MenuLine::Kind::info:      popup.addItem (nextInfoId++, line.text, false, false); break;
            case MenuLine::Kind::separator: popup.addSeparator(); break;
            case MenuLine::Kind::submenu:   popup.addSubMenu (line.text, build (line.children, nextInfoId), line.enabled); break;
        }
    }
    return popup;
}
} // namespace

juce::PopupMenu toPopupMenu (const MenuModel& menu)
{
    int nextInfoId = firstInfoId;
    return build (menu, nextInfoId);
}

std::function<void (int)> guardedResult (juce::Component* anchor, std::function<void (int)> handle)
{
    // Noted now, because a null guard later cannot tell an anchor that was never given from one
    // that has been deleted. Only the second case must block the result.
    const bool anchored = anchor != nullptr;
    juce::Component::SafePointer<juce::Component> guard (anchor);

    return [anchored, guard, handle = std::move (handle)] (int id)
    {
        if (id <= 0 || (anchored && guard == nullptr) || ! handle)
            return;
        handle (id);
    };
}

void showMenu (const MenuModel& menu, juce::Component* anchor, std::function<void (int)> handle)
{
    auto options = juce::PopupMenu::Options();
    if (anchor != nullptr)
        options = options.withTargetComponent (anchor);
    toPopupMenu (menu).showMenuAsync (options, guardedResult (anchor, std::move (handle)));
}

} // namespace vesk::pelquen::ui
