/*
 * Builds the shore menu as plain data, turns it into a JUCE popup and works out what a chosen id
 * does to a shore. Ids link the two halves: makeShoreMenu adds a list index to a base id and
 * answerShoreMenu subtracts it again, so both need the same preset and file lists in the same
 * order. The answer is computed on a copy of the shore set and returned; storing it is left to the
 * caller. When a choice changes nothing, the returned change has no next set.
 */
#include "views/VivuriStripMenu.h"

#include "model/PelquenPresets.h"

namespace vesk::pelquen::ui::strip
{
namespace
{
// Gives nullptr both for an index outside the set and for an empty shore. The pointer leads into
// the caller's set, so it must not be kept past a change to that shore.
const vivuri::Shore* storedShore (const vivuri::ShoreSet& shores, int k)
{
    if (k < 0 || k >= (int) shores.size() || ! shores[(size_t) k].has_value())
        return nullptr;
    return &*shores[(size_t) k];
}

juce::String runTitle (const juce::String& category)
{
    return category == "INIT" ? category : category + "S";
}
} // namespace

// The pointer leads into this menu and is good as long as the menu lives unchanged.
const ShoreMenu::Item* ShoreMenu::find (int id) const
{
    if (knobs.id == id)
        return &knobs;
    if (empty.id == id)
        return &empty;
    for (const auto& run : factory)
        for (const auto& item : run.items)
            if (item.id == id)
                return &item;
    for (const auto& item : mine)
        if (item.id == id)
            return &item;
    return nullptr;
}

juce::PopupMenu ShoreMenu::toPopupMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader (header);
    menu.addItem (knobs.id, knobs.text, knobs.enabled);

    juce::PopupMenu presets;
    for (const auto& run : factory)
    {
        juce::PopupMenu sub;
        for (const auto& item : run.items)
            sub.addItem (item.id, item.text, item.enabled);
        presets.addSubMenu (run.title, sub);
    }
    menu.addSubMenu ("A FACTORY PRESET", presets);

    // Without user presets the submenu is left out altogether instead of opening empty.
    if (! mine.empty())
    {
        juce::PopupMenu files;
        for (const auto& item : mine)
            files.addItem (item.id, item.text, item.enabled);
        menu.addSubMenu ("MY PRESETS", files);
    }

    menu.addSeparator();
    menu.addItem (empty.id, empty.text, empty.enabled);
    return menu;
}

juce::Array<juce::File> userPresetFiles (const juce::File& folder)
{
    if (! folder.isDirectory())
        return {};
    // Looks in the folder itself, not in its subfolders. The order of the result decides the file
    // ids.
    return folder.findChildFiles (juce::File::findFiles, false, "*.pelquen");
}

juce::String shoreLetter (int k)
{
    // 0 gives A and 7 gives H; the index is not checked here.
    return juce::String::charToString ((juce::juce_wchar) ('A' + k));
}

ShoreMenu makeShoreMenu (const vivuri::ShoreSet& shores, int k, bool padMode, const juce::String& presetName,
                         const juce::Array<juce::File>& files)
{
    static const char* const cornerLetters[] = { "W", "X", "Y", "Z" };
    ShoreMenu menu;
    menu.shore = k;
    const auto letter = shoreLetter (k);
    // The clamp protects the lookup in the four corner letters; the shore letter still follows k
    // itself.
    menu.header = padMode ? "CORNER " + juce::String (cornerLetters[juce::jlimit (0, 3, k)]) + "  (SHORE " + letter + ")"
                          : "SHORE " + letter;
    menu.knobs = { kKnobsId, "THE KNOBS NOW  (" + presetName.toUpperCase() + ")", true };

    const auto& presets = getFactoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto title = runTitle (presets[i].category);
        // Only consecutive presets share a run: a category that comes back starts another.
        if (i == 0 || presets[i - 1].category != presets[i].category)
            menu.factory.push_back ({ title, {} });
        // The id counts through the whole preset list, not within its run: if the first run has 3
        // presets, the second starts at kFirstFactoryId + 3. back() is valid because the first
        // preset opens a run.
        menu.factory.back().items.push_back ({ kFirstFactoryId + (int) i, presets[i].name, true });
    }

    for (int j = 0; j < files.size(); ++j)
        menu.mine.push_back ({ kFirstFileId + j, files[j].getFileNameWithoutExtension(), true });

    // EMPTY is greyed out when there is nothing to take away.
    menu.empty = { kEmptyId, "EMPTY", storedShore (shores, k) != nullptr };
    return menu;
}

ShoreChange answerShoreMenu (const vivuri::ShoreSet& shores, int k, int id, const juce::String& presetName,
                             const vivuri::Values& knobs, const juce::Array<juce::File>& files, const ReadPreset& read)
{
    ShoreChange change;
    // Shore 0 is refused because it stands for the knobs themselves and cannot be stored into.
    if (k < 1 || k > 7)
        return change;

    const auto label = "SHORE " + shoreLetter (k) + "  ";
    // Works on a full copy, so an early return leaves the caller's shores as they were. slot
    // refers into that copy, so writing to it edits next.
    auto next = shores;
    auto& slot = next[(size_t) k];
    const auto& presets = getFactoryPresets();

    if (id == kKnobsId)
    {
        slot = vivuri::Shore { presetName, knobs };
        change.name = label + presetName + " (THE KNOBS)";
    }
    else if (id == kEmptyId)
    {
        // Emptying an empty shore counts as no change, which spares the caller an undo step
        // without effect.
        if (! slot.has_value())
            return change;
        slot.reset();
        change.name = label + "EMPTY";
    }
    else if (id >= kFirstFactoryId && id < kFirstFactoryId + (int) presets.size())
    {
        // Factory ids are tested before file ids, so the preset list must stay short enough not to
        // reach kFirstFileId.
        const auto& preset = presets[(size_t) (id - kFirstFactoryId)];
        slot = vivuri::Shore { preset.name, preset.values };
        change.name = label + preset.name;
    }
    else if (id >= kFirstFileId && id - kFirstFileId < files.size())
    {
        const auto& file = files.getReference (id - kFirstFileId);
        // Both a missing reader and a file it cannot read end up as no values, and the shore then
        // keeps what it had.
        const auto values = read ? read (file) : std::nullopt;
        if (! values)
            return change;
        const auto name = file.getFileNameWithoutExtension();
        slot = vivuri::Shore { name, *values };
        change.name = label + name;
    }
    else
        return change;

    // Reached just by the branches that wrote the slot, so a filled next comes with a name for the
    // undo step.
    change.next = next;
    return change;
}

juce::String shoreReport (const vivuri::ShoreSet& shores, int k)
{
    // An index outside the set is reported as EMPTY, like a shore with nothing in it.
    const auto* shore = storedShore (shores, k);
    return "SHORE " + shoreLetter (k) + "  |  " + (shore != nullptr ? shore->name.toUpperCase() : juce::String ("EMPTY"))
         + "  |  UNDO TAKES IT BACK";
}
} // namespace vesk::pelquen::ui::strip
