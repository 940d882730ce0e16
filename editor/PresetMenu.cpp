/*
 * Turns preset lists into menu data and turns a picked id back into a list position. Both
 * directions share one numbering, so makePresetMenu and presetChoice have to change together.
 */
#include "editor/PresetMenu.h"

namespace vesk::pelquen::presets
{
ui::MenuModel makePresetMenu (const std::vector<Preset>& factory, int heldIndex, const juce::String& heldName,
                              const juce::Array<juce::File>& userFiles)
{
    using ui::MenuLine;
    ui::MenuModel menu;

    juce::String category;
    for (size_t i = 0; i < factory.size(); ++i)
    {
        const auto& preset = factory[i];
        if (preset.category != category)
        {
            category = preset.category;
            menu.push_back (MenuLine::header (category));
        }
        const bool held = (int) i == heldIndex && heldName == preset.name;
        menu.push_back (MenuLine::item ((int) i + 1, preset.name, true, held));
    }

    if (! userFiles.isEmpty())
    {
        ui::MenuModel mine;
        for (int j = 0; j < userFiles.size(); ++j)
            mine.push_back (MenuLine::item (kFirstUserId + j, userFiles[j].getFileNameWithoutExtension()));
        menu.push_back (MenuLine::submenu ("MY PRESETS", std::move (mine)));
    }
    return menu;
}

Choice presetChoice (const ui::MenuModel& menu, int id, int numFactory, int numFiles)
{
    if (! ui::offers (menu, id))
        return {};
    // With 12 factory presets and 3 files, id 12 gives factory index 11 and id 1002 gives file
    // index 2.
    if (id >= 1 && id <= numFactory)
        return { Choice::Kind::factory, id - 1 };
    if (id >= kFirstUserId && id - kFirstUserId < numFiles)
        return { Choice::Kind::user, id - kFirstUserId };
    return {};
}

int steppedIndex (int current, int delta, int count)
{
    if (count <= 0)
        return 0;
    // The C++ remainder keeps the sign of the dividend: from 0 with delta -1 and count 5, r is -1
    // and becomes 4. A delta larger than the list wraps as well.
    const int r = (delta + current) % count;
    return r < 0 ? r + count : r;
}
} // namespace vesk::pelquen::presets
