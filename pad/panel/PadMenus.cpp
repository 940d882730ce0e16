/*
 * Builds the pad's popup menus as plain lists of entries and converts them to JUCE menus in a
 * final, separate step. Each builder gives its items ids from which the choice can be worked out
 * again, so the ranges here and the code that handles a choice must agree. Ids start at 1 because
 * JUCE reports 0 when a menu is dismissed without a choice.
 */
#include "pad/panel/PadMenus.h"

#include "pad/panel/PadTexts.h"

namespace vesk::pad
{
namespace
{
MenuEntry header (const juce::String& text) { return { MenuEntry::Kind::header, 0, text, false, {} }; }
MenuEntry item (int id, const juce::String& text, bool ticked) { return { MenuEntry::Kind::item, id, text, ticked, {} }; }
MenuEntry separator() { return { MenuEntry::Kind::separator, 0, {}, false, {} }; }
MenuEntry submenu (const juce::String& text) { return { MenuEntry::Kind::submenu, 0, text, false, {} }; }

juce::String gestureOf (int slot)
{
    static const char* const gestures[4] = { " (left / right)", " (down / up)", " (scroll, Option-drag)",
                                             " (Shift+scroll, Shift-drag)" };
    return gestures[juce::jlimit (0, 3, slot)];
}
} // namespace

MenuModel targetMenu (const Engine& engine, int slot)
{
    const bool corners = engine.isCorners();
    const int current = engine.target (slot);
    const auto& setup = engine.setup;

    MenuModel menu;
    if (corners)
    {
        menu.push_back (header ("CORNER " + cornerLetter (slot)));
    }
    else
    {
        menu.push_back (header (axisLetter (slot) + gestureOf (slot)));
        menu.push_back (item (kMidiLearnItem, "MIDI LEARN " + axisLetter (slot) + "  -  right-click the pad for all four", false));
    }
    menu.push_back (item (kNothingItem, "NOTHING", current < 0));
    menu.push_back (separator());

    // Submenus by group, in the order their names first occur.
    MenuModel groups;
    // groupNames and groups grow together, so a name's position is also its submenu's position.
    // The lookup uses the raw name, and an empty one is shown as OTHER.
    juce::StringArray groupNames;
    for (int j = 0; j < (int) setup.targets.size(); ++j)
    {
        // groupName may be unset, and calling an empty std::function would throw.
        const auto group = setup.groupName ? setup.groupName (j) : juce::String();
        int g = groupNames.indexOf (group);
        if (g < 0)
        {
            g = groupNames.size();
            groupNames.add (group);
            groups.push_back (submenu (group.isEmpty() ? juce::String ("OTHER") : group));
        }
        // The id follows the slot, not the place in the menu, so grouping does not change what a
        // choice means.
        groups[(size_t) g].entries.push_back (item (j + 1, targetLabel (setup, j), j == current));
    }
    // When no target has a group name, a lone OTHER submenu would only add a click, so its items
    // go straight into the menu. With no targets at all, the other branch adds nothing.
    if (groupNames.size() == 1 && groupNames[0].isEmpty())
        menu.insert (menu.end(), groups[0].entries.begin(), groups[0].entries.end());
    else
        menu.insert (menu.end(), groups.begin(), groups.end());
    return menu;
}

MenuModel templatesMenu (const std::vector<Template>& builtIns, const std::vector<Template>& users,
                         const juce::String& current)
{
    MenuModel menu { header ("PAD TEMPLATES") };
    for (int k = 0; k < (int) builtIns.size(); ++k)
    {
        const auto& t = builtIns[(size_t) k];
        // The tick goes by name, so a user template that shares a built-in's name is ticked along
        // with it.
        menu.push_back (item (k + 1, t.corners ? t.name + "   (CORNERS)" : t.name, t.name == current));
    }
    if (! users.empty())
    {
        menu.push_back (header ("YOURS"));
        auto deletes = submenu ("DELETE ONE OF YOURS");
        for (int k = 0; k < (int) users.size(); ++k)
        {
            const auto& t = users[(size_t) k];
            // Choosing and deleting use separate blocks of 1000 ids, which stay apart as long as
            // there are no more than 1000 user templates.
            menu.push_back (item (kUserTemplateItem + k, t.name, t.name == current));
            deletes.entries.push_back (item (kDeleteTemplateItem + k, t.name, false));
        }
        menu.push_back (std::move (deletes));
    }
    menu.push_back (separator());
    menu.push_back (item (kSaveTemplateItem, "SAVE THIS PAD AS A TEMPLATE...", false));
    return menu;
}

MenuModel choiceMenu (const juce::String& title, int count, int current, const std::function<juce::String (int)>& name)
{
    MenuModel menu { header (title) };
    // current counts from 0 while ids count from 1, so current 2 ticks the item with id 3.
    for (int k = 0; k < count; ++k)
        menu.push_back (item (k + 1, name (k), k == current));
    return menu;
}

juce::PopupMenu toPopupMenu (const MenuModel& model)
{
    juce::PopupMenu menu;
    for (const auto& e : model)
    {
        switch (e.kind)
        {
            case MenuEntry::Kind::header: menu.addSectionHeader (e.text); break;
            case MenuEntry::Kind::item: menu.addItem (e.id, e.text, true, e.ticked); break;
            case MenuEntry::Kind::separator: menu.addSeparator(); break;
            // Recurses into the submenu's own entries, so nesting may go to any depth.
            case MenuEntry::Kind::submenu: menu.addSubMenu (e.text, toPopupMenu (e.entries)); break;
        }
    }
    return menu;
}
} // namespace vesk::pad
