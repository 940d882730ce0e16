/*
 * Treats the preset menu as plain data. makePresetMenu turns the factory list, a held index and
 * name, and a list of files into menu lines, presetChoice turns a picked id back into a preset,
 * and steppedIndex walks the list. Factory ids start at 1 and file ids at kFirstUserId, so the
 * cases pin down both ranges and what happens in the gap between them. Tick marks depend on index
 * and name together, because a user preset can be loaded while the held index still points at a
 * factory one.
 */
#include "editor/PresetMenu.h"

#include <gtest/gtest.h>

using namespace vesk::pelquen;
using namespace vesk::pelquen::presets;
using ui::MenuLine;

namespace
{
const std::vector<Preset>& factory() { return getFactoryPresets(); }

// Looks at the top level only: a tick inside the submenu would not show up here, so the test for
// MY PRESETS checks its own lines.
std::vector<int> tickedIds (const ui::MenuModel& menu)
{
    std::vector<int> ids;
    for (const auto& line : menu)
        if (line.kind == MenuLine::Kind::item && line.ticked)
            ids.push_back (line.id);
    return ids;
}

// The names are out of alphabetical order, so a menu that sorted them would fail. One has a dot
// inside the name, and one is called the same as a factory preset.
juce::Array<juce::File> someFiles()
{
    const auto folder = juce::File ("/presets");
    return { folder.getChildFile ("Dub Floor.pelquen"), folder.getChildFile ("Mr. Bass.pelquen"),
             folder.getChildFile ("INIT.pelquen") };
}
} // namespace

TEST (PresetMenu, HeadersWhereTheCategoryChangesThenOneItemPerFactoryPreset)
{
    const auto menu = makePresetMenu (factory(), 0, "INIT", {});

    juce::StringArray headers;
    int item = 0;
    // Holds the last header seen, so each item can be checked against the heading it sits under.
    juce::String category;
    for (const auto& line : menu)
    {
        ASSERT_NE (line.kind, MenuLine::Kind::submenu) << "no files, no MY PRESETS";
        if (line.kind == MenuLine::Kind::header)
        {
            headers.add (line.text);
            category = line.text;
            continue;
        }
        ASSERT_EQ (line.kind, MenuLine::Kind::item);
        // Must be an ASSERT: item is used as an index right below, and a surplus line would read
        // past the list.
        ASSERT_LT ((size_t) item, factory().size());
        EXPECT_EQ (line.id, item + 1);
        EXPECT_EQ (line.text, factory()[(size_t) item].name);
        EXPECT_EQ (category, factory()[(size_t) item].category) << line.text;
        EXPECT_TRUE (line.enabled);
        ++item;
    }
    // A menu that stopped early would get through the loop, so the total is checked as well.
    EXPECT_EQ ((size_t) item, factory().size());
    // BOTTOM comes back after STING and gets its header again.
    EXPECT_EQ (headers, juce::StringArray ({ "INIT", "BOTTOM", "GROOVE", "STING", "BOTTOM", "CAVE", "NIGHT" }));
}

TEST (PresetMenu, TicksAFactoryItemOnlyWhenIndexAndExactNameAreHeld)
{
    const auto& p = factory();
    // The id is the index plus one, so index 3 ticks id 4. Rows with an empty list expect no tick
    // at all. The table itself reads p[33], so the factory list needs at least 34 presets.
    const struct { int index; juce::String name; std::vector<int> ticked; } cases[] {
        { 0, "INIT", { 1 } },
        { 3, p[3].name, { 4 } },
        { 33, p[33].name, { 34 } },
        { 0, "init", {} },                  // case counts
        { 3, p[3].name.toLowerCase(), {} },
        { 5, p[2].name, {} },               // the name of another preset
        { 0, "Dub Floor", {} },             // a user preset holds index 0 with its file name
        { 0, "INIT ", {} },
        { 34, "INIT", {} },                 // an index past the list
        { -1, "INIT", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.index) + " " + c.name);
        EXPECT_EQ (tickedIds (makePresetMenu (p, c.index, c.name, someFiles())), c.ticked);
    }
}

TEST (PresetMenu, MyPresetsComesLastWithTheFilesInListingOrder)
{
    const auto menu = makePresetMenu (factory(), 0, "INIT", someFiles());
    ASSERT_FALSE (menu.empty());
    const auto& mine = menu.back();
    ASSERT_EQ (mine.kind, MenuLine::Kind::submenu);
    EXPECT_EQ (mine.text, "MY PRESETS");
    ASSERT_EQ (mine.children.size(), 3u);
    const char* names[] { "Dub Floor", "Mr. Bass", "INIT" };
    for (size_t j = 0; j < 3; ++j)
    {
        const auto& line = mine.children[j];
        EXPECT_EQ (line.kind, MenuLine::Kind::item);
        EXPECT_EQ (line.id, kFirstUserId + (int) j);
        EXPECT_EQ (line.text, names[j]);
        EXPECT_TRUE (line.enabled);
        EXPECT_FALSE (line.ticked) << "a user preset is never ticked, even one called INIT";
    }
    // The checks above only show that the last line is the submenu; counting rules out a second
    // one further up.
    int submenus = 0;
    for (const auto& line : menu)
        submenus += line.kind == MenuLine::Kind::submenu ? 1 : 0;
    EXPECT_EQ (submenus, 1);
}

TEST (PresetMenu, AChosenIdMeansWhatTheMenuOffered)
{
    const auto files = someFiles();
    const auto menu = makePresetMenu (factory(), 0, "INIT", files);
    const auto noFiles = makePresetMenu (factory(), 0, "INIT", {});
    using K = Choice::Kind;
    // With 34 factory presets and three files, the menu offers 1 to 34 and 1000 to 1002. Id 1002
    // gives user index 2, which is valid for three files but not when the handler holds only two.
    const struct { const ui::MenuModel* menu; int numFiles; int id; K kind; int index; } cases[] {
        { &menu, 3, 0, K::none, -1 },
        { &menu, 3, -1, K::none, -1 },
        { &menu, 3, 1, K::factory, 0 },
        { &menu, 3, 34, K::factory, 33 },
        { &menu, 3, 35, K::none, -1 },
        { &menu, 3, 999, K::none, -1 },
        { &menu, 3, 1000, K::user, 0 },
        { &menu, 3, 1002, K::user, 2 },
        { &menu, 3, 1003, K::none, -1 },
        { &menu, 2, 1002, K::none, -1 },    // past the list the handler holds
        { &noFiles, 0, 1000, K::none, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto choice = presetChoice (*c.menu, c.id, (int) factory().size(), c.numFiles);
        EXPECT_EQ (choice.kind, c.kind);
        EXPECT_EQ (choice.index, c.index);
    }
}

TEST (PresetMenu, SteppingWrapsBothWays)
{
    // From 33 a step forward gives 0, and from 0 a step back gives 33. A count of zero has nothing
    // to step through and must give 0.
    const struct { int current, delta, count, expected; } cases[] {
        { 0, 1, 34, 1 }, { 33, 1, 34, 0 }, { 0, -1, 34, 33 }, { 5, -1, 34, 4 }, { 0, 1, 1, 0 }, { 3, 1, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.current) + " " + juce::String (c.delta));
        EXPECT_EQ (steppedIndex (c.current, c.delta, c.count), c.expected);
    }
}
