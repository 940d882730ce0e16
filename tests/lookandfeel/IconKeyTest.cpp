#include "GuiRig.h"

#include "lookandfeel/IconKey.h"
#include "lookandfeel/SkinButton.h"

using namespace vesk;
using namespace vesk::pelquen;

namespace
{
juce::Rectangle<int> inkBounds (const juce::Image& img, juce::Colour colour, int tolerance)
{
    juce::Rectangle<int> r;
    bool any = false;
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            if (test::distance (img.getPixelAt (x, y), colour) <= tolerance)
            {
                r = any ? r.getUnion ({ x, y, 1, 1 }) : juce::Rectangle<int> (x, y, 1, 1);
                any = true;
            }
    return r;
}
} // namespace

using IconKeys = test::LookRig;

TEST_F (IconKeys, NameTooltipAndEveryIconCentredInItsBox)
{
    for (int type : { 0, 1, 2, 3, 4, 5, 7 })
    {
        SCOPED_TRACE (type);
        useSkin (kSkinVesk);
        ui::IconKey key ("HISTORY", type);
        EXPECT_EQ (key.getName(), juce::String ("HISTORY"));
        EXPECT_EQ (key.getTooltip(), juce::String ("HISTORY"));
        EXPECT_EQ (key.type, type);
        key.setSize (30, 20);
        const auto img = test::paintAlone (key, 4.0f);
        // Drawn in colour 7 while off and not hovered, in the 14 x 14 box at (8, 3) (the
        // arrow heads of UNDO and REDO reach a little past it).
        const auto ink = inkBounds (img, palette().colour (7), 90);
        ASSERT_FALSE (ink.isEmpty());
        EXPECT_TRUE (juce::Rectangle<int> (8 * 4 - 8, 3 * 4 - 8, 14 * 4 + 16, 14 * 4 + 16).contains (ink)) << ink.toString();
        EXPECT_NEAR (ink.getCentreX() / 4.0f, 15.0f, type == 1 || type == 2 ? 2.0f : 1.0f);
        EXPECT_GT (ink.getWidth(), 8 * 4);
    }
}

TEST_F (IconKeys, UnknownTypeDrawsNoIcon)
{
    ui::IconKey key ("X", 6);
    key.setSize (30, 20);
    const auto img = test::paintAlone (key);
    EXPECT_TRUE (inkBounds (img, palette().colour (7), 90).isEmpty());
}

TEST_F (IconKeys, OnFillIsARectangleOnLuzNegraAndAPillElsewhere)
{
    struct Case
    {
        int skin;
        juce::uint8 alpha;
        bool cornerFilled; // radius 3 leaves (2, 2) inside; a pill of radius h / 2 does not
    };
    for (auto c : { Case { kSkinLuzNegra, 0x24, true }, Case { kSkinVesk, 0x33, false }, Case { kSkinAcero, 0x33, false } })
    {
        SCOPED_TRACE (c.skin);
        useSkin (c.skin);
        ui::IconKey key ("RANDOM", ui::IconKey::kRandom);
        key.setSize (30, 20);
        key.setToggleState (true, juce::dontSendNotification);
        const test::Probe p (30, 20, 4.0f, [&] (juce::Graphics& g) { key.paintEntireComponent (g, false); });
        EXPECT_EQ (p.at (15, 18.2f).getAlpha(), c.alpha);
        EXPECT_EQ (p.at (2.2f, 2.2f).getAlpha() > 0, c.cornerFilled);
        // On: the icon in colour 9.
        EXPECT_FALSE (inkBounds (p.image, palette().colour (9), 40).isEmpty());
    }
}

TEST_F (IconKeys, DisabledIconIsFadedAndItsOnFillStillFollowsTheToggle)
{
    useSkin (kSkinVesk);
    ui::IconKey key ("UNDO", ui::IconKey::kUndo);
    key.setSize (30, 20);
    key.setEnabled (false);
    key.setToggleState (true, juce::dontSendNotification);
    const test::Probe p (30, 20, 4.0f, [&] (juce::Graphics& g) { key.paintEntireComponent (g, false); });
    // The top of the arc, (7, 3.5) in the icon box: colour 7 at 0x59 over the on fill.
    const auto expected = palette().colour (9, 0x33).overlaidWith (palette().colour (7, 0x59));
    EXPECT_LE (test::distance (p.at (15.0f, 6.5f), expected), 6);
    EXPECT_EQ (p.at (15, 18.2f).getAlpha(), 0x33);
}

TEST_F (IconKeys, SkinButtonIsACircleWithItsRightHalfFilled)
{
    useSkin (kSkinLuzNegra);
    ui::SkinButton button ("VIEW");
    EXPECT_EQ (button.getName(), juce::String ("VIEW"));
    button.setSize (22, 22);
    const test::Probe p (22, 22, 4.0f, [&] (juce::Graphics& g) { button.paintEntireComponent (g, false); });
    const auto c7 = palette().colour (7);
    EXPECT_LE (test::distance (p.at (14.0f, 11.0f), c7), 4);     // right half: filled
    EXPECT_TRUE (p.at (8.0f, 11.0f).isTransparent());             // left half: empty inside
    EXPECT_LE (test::distance (p.at (4.2f, 11.0f), c7), 60);     // the outline, 7 left of the centre
    EXPECT_TRUE (p.at (2.0f, 11.0f).isTransparent());             // nothing outside the 14 x 14 circle
}
