/*
 * Checks the view menu as plain data, without opening it. makeViewMenu turns the current skin, the
 * editor width and the free screen area into fourteen lines, and viewChoice turns a chosen id back
 * into a skin or a scale. Both directions rest on one split of the ids: 1 to 3 are skins and 10 to
 * 18 are sizes.
 */
#include "editor/ViewMenu.h"

#include "lookandfeel/Skin.h"

#include <gtest/gtest.h>

using namespace vesk::pelquen;
using namespace vesk::pelquen::view;
using ui::MenuLine;

namespace
{
const juce::String bigger = "  (BIGGER THAN THIS SCREEN)";
// Large enough for 175 %, which needs 2116 x 1989, so no size is disabled or given the suffix.
const juce::Rectangle<int> roomy { 0, 0, 3840, 2160 };

std::vector<MenuLine> sizeItems (const ui::MenuModel& menu)
{
    std::vector<MenuLine> items;
    for (const auto& line : menu)
        if (line.kind == MenuLine::Kind::item && line.id >= kFirstSizeId)
            items.push_back (line);
    return items;
}
} // namespace

TEST (ViewMenu, SkinsThenSizesUnderTheirHeaders)
{
    for (int skin : { 0, 1, 2 })
    {
        SCOPED_TRACE (skin);
        const auto menu = makeViewMenu (skin, 1020, roomy);
        // Two headers, three skins and nine sizes. The assertion stops the test before the fixed
        // indices below could run past the end.
        ASSERT_EQ (menu.size(), 14u);
        EXPECT_EQ (menu[0].kind, MenuLine::Kind::header);
        EXPECT_EQ (menu[0].text, "SKIN");
        // Ids differ from skin numbers: ACERO has id 3 but is skin 2, and VESK has id 2 but is
        // skin 0.
        const struct { int id; const char* text; int skin; } skins[] { { 1, "LUZ NEGRA", 1 }, { 3, "ACERO", 2 }, { 2, "VESK", 0 } };
        for (size_t k = 0; k < 3; ++k)
        {
            const auto& line = menu[1 + k];
            EXPECT_EQ (line.id, skins[k].id);
            EXPECT_EQ (line.text, skins[k].text);
            EXPECT_TRUE (line.enabled);
            EXPECT_EQ (line.ticked, skins[k].skin == skin) << line.text;
        }
        EXPECT_EQ (menu[4].kind, MenuLine::Kind::header);
        EXPECT_EQ (menu[4].text, "SIZE  (or drag the bottom-right corner)");
        const char* percents[] { "50 %", "60 %", "70 %", "85 %", "100 %", "115 %", "130 %", "150 %", "175 %" };
        for (size_t i = 0; i < 9; ++i)
        {
            EXPECT_EQ (menu[5 + i].id, 10 + (int) i);
            EXPECT_EQ (menu[5 + i].text, percents[i]);
        }
    }
}

TEST (ViewMenu, SizesAboveTheFreeAreaAreDisabledAndSaySo)
{
    // A size fits when 1200 x 1100 times its scale, plus 16 in width and 64 in height, stays
    // within the area. At 1213 wide, 1197 / 1200 = 0.9975, so 100 % drops out and four sizes
    // remain.
    const struct { juce::Rectangle<int> free; int fitting; } cases[] {
        { { 0, 0, 1440, 875 }, 3 },    // (875 - 64) / 1100 = 0.737: 50 to 70 %
        { { 0, 0, 0, 0 }, 9 },         // no display: everything goes
        { { 0, 0, 1440, 0 }, 9 },
        { { 0, 0, 1216, 1164 }, 5 },   // exactly 100 %
        { { 0, 0, 1213, 1164 }, 4 },   // a few pixels short of it
        { { 0, 0, 1216, 1161 }, 4 },
        { { 0, 0, 300, 200 }, 1 },     // the smallest size stays offered
        { roomy, 9 },
        { { 100, 40, 2116, 1989 }, 9 }, // 175 % exactly, wherever the area lies
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.free.toString());
        const auto items = sizeItems (makeViewMenu (1, 600, c.free));
        ASSERT_EQ (items.size(), 9u);
        for (size_t i = 0; i < 9; ++i)
        {
            // The sizes ascend, so those that fit form an unbroken run from the first.
            const bool fits = (int) i < c.fitting;
            EXPECT_EQ (items[i].enabled, fits) << items[i].text;
            EXPECT_EQ (items[i].text.endsWith (bigger), ! fits) << items[i].text;
        }
    }
}

TEST (ViewMenu, TicksTheSizeWithinTwoHundredthsOfTheWidthRatio)
{
    // The ratio is width / 1200. For 1100 it is 0.917, more than 0.02 from both 85 % and 100 %, so
    // nothing is ticked.
    const struct { int width; int ticked; } cases[] {
        { 1020, 13 }, // 85 %
        { 1100, -1 }, // dragged by its corner: none
        { 600, 10 }, { 1200, 14 }, { 2100, 18 },
        { 1223, 14 }, // 1.0192
        { 1225, -1 }, // 1.0208
        { 1177, 14 }, // 0.9808
        { 1175, -1 }, // 0.9792
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        int ticked = -1, count = 0;
        for (const auto& line : sizeItems (makeViewMenu (1, c.width, roomy)))
            if (line.ticked)
            {
                ticked = line.id;
                ++count;
            }
        EXPECT_EQ (ticked, c.ticked);
        EXPECT_LE (count, 1);
    }
}

TEST (ViewMenu, AChosenIdIsASkinOrATableScale)
{
    EXPECT_EQ (viewChoice (1).skin, std::optional<int> (kSkinLuzNegra));
    EXPECT_EQ (viewChoice (2).skin, std::optional<int> (kSkinVesk));
    EXPECT_EQ (viewChoice (3).skin, std::optional<int> (kSkinAcero));
    for (int i = 0; i < 9; ++i)
    {
        const auto c = viewChoice (10 + i);
        EXPECT_FALSE (c.skin);
        ASSERT_TRUE (c.scale);
        EXPECT_DOUBLE_EQ (*c.scale, kScales[(size_t) i]);
    }
    // Id 0 is what a JUCE popup menu returns when dismissed. 4 and 9 border the gap between skins
    // and sizes, and 19 lies just past the last size.
    for (int id : { 0, -1, 4, 9, 19, 1000 })
    {
        const auto c = viewChoice (id);
        EXPECT_FALSE (c.skin) << id;
        EXPECT_FALSE (c.scale) << id;
    }
}
