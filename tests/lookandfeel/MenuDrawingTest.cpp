/*
 * Checks the colours, fonts and painted pixels of popup menus and combo boxes against the palette
 * of the skin in use. Each test picks a skin, paints through lnf into a Probe, and compares single
 * pixels with palette colours, blended by overlaidWith where the drawing is translucent. Combos
 * adds a real combo box that draws with lnf. The skin is shared global state, so it has to be
 * chosen before palette() is read.
 */
#include "GuiRig.h"

using namespace vesk;
using namespace vesk::pelquen;
using test::Probe;

using LookAndFeelColours = test::LookRig;

TEST_F (LookAndFeelColours, ColourTableFollowsTheSkinAtApplyColours)
{
    struct Entry
    {
        int id, colour;
        juce::uint8 alpha;
    };
    // Framework ids by number, so a renamed or renumbered id shows up here.
    const Entry table[] = {
        { 0x1005700, 0, 0xff }, { 0x1000700, 3, 0xff }, { 0x1000600, 8, 0xff }, { 0x1000601, 7, 0xff },
        { 0x1000900, 8, 0xd9 }, { 0x1000800, 3, 0xff }, { 0x1001b00, 3, 0xff }, { 0x1001c00, 8, 0xff },
        { 0x1001800, 1, 0xff }, { 0x1001810, 8, 0xff }, { 0x1000200, 3, 0xff }, { 0x1000201, 8, 0xff },
        { 0x1000205, 6, 0xff }, { 0x1000206, 8, 0xff }, { 0x1000100, 4, 0xff }, { 0x1000102, 8, 0xff },
        { 0x1000af0, 3, 0xff }, { 0x1000af1, 2, 0xff },
    };
    // Sizes are compared first, so an entry added to or dropped from colourTable stops the test
    // here until the list above matches it.
    ASSERT_EQ (LookAndFeel::colourTable.size(), std::size (table));
    for (int skin : { kSkinVesk, kSkinLuzNegra, kSkinAcero })
    {
        SCOPED_TRACE (skin);
        useSkin (skin);
        for (const auto& e : table)
            EXPECT_EQ (lnf->findColour (e.id).getARGB(), getPalette (skin).colour (e.colour, e.alpha).getARGB())
                << std::hex << e.id;
    }

    // Between a skin change and applyColours the table keeps the old skin; drawing
    // does not wait for it.
    useSkin (kSkinAcero);
    // Set directly and not through useSkin, which would refresh the table too. That leaves ACERO's
    // colours in the table while painting already reads VESK's.
    currentSkin = kSkinVesk;
    EXPECT_EQ (lnf->findColour (juce::PopupMenu::backgroundColourId), getPalette (kSkinAcero).colour (3));
    const Probe probe (20, 20, 1.0f, [&] (juce::Graphics& g) { lnf->drawPopupMenuBackground (g, 20, 20); });
    EXPECT_EQ (probe.at (10, 10), getPalette (kSkinVesk).colour (3));
    lnf->applyColours();
    EXPECT_EQ (lnf->findColour (juce::PopupMenu::backgroundColourId), getPalette (kSkinVesk).colour (3));
}

TEST_F (LookAndFeelColours, PopupMenuBodyFontAndBorder)
{
    useSkin (kSkinLuzNegra);
    const auto& p = palette();
    const Probe probe (100, 60, 1.0f, [&] (juce::Graphics& g) { lnf->drawPopupMenuBackground (g, 100, 60); });
    EXPECT_EQ (probe.at (50, 30), p.colour (3));
    // The top row is the border: colour 8 at 0x4c (76 / 255, about 30 %) over the fill. The
    // tolerance of 2 leaves room for blend rounding.
    EXPECT_LE (test::distance (probe.at (50, 0), p.colour (3).overlaidWith (p.colour (8, 0x4c))), 2);
    EXPECT_FLOAT_EQ (lnf->getPopupMenuFont().getHeight(), 15.0f);
    EXPECT_EQ (lnf->getPopupMenuBorderSize(), 4);
}

namespace
{
class Combos : public test::LookRig
{
protected:
    void SetUp() override
    {
        LookRig::SetUp();
        box.setLookAndFeel (lnf.get());
        box.addItemList ({ "LOW", "BAND", "HIGH" }, 1);
        // Item ids start at 1, so id 2 is BAND.
        box.setSelectedId (2, juce::dontSendNotification);
        box.setSize (120, 24);
    }
    void TearDown() override
    {
        // The box is a member and outlives TearDown, so it lets go of lnf here. JUCE asserts when
        // a look-and-feel is deleted while a component still uses it.
        box.setLookAndFeel (nullptr);
        LookRig::TearDown();
    }

    Probe body()
    {
        // The button rectangle is passed as zeros, so the arrow has to be placed from the width
        // alone. The box's child label is not painted.
        return Probe (120, 24, 4.0f, [&] (juce::Graphics& g) { lnf->drawComboBox (g, 120, 24, false, 0, 0, 0, 0, box); });
    }

    juce::Label* label()
    {
        // ComboBox does not expose its label, so it is found by type among the children.
        for (auto* c : box.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (c))
                return l;
        return nullptr;
    }

    juce::ComboBox box;
};
} // namespace

TEST_F (Combos, FieldArrowAndHeardOutline)
{
    for (int skin : { kSkinVesk, kSkinAcero })
    {
        SCOPED_TRACE (skin);
        useSkin (skin);
        const auto& p = palette();
        // The box is shared by both passes, and the first one leaves "heard" set. Without this the
        // second plain probe would show the outline.
        box.getProperties().remove ("heard");
        const auto plain = body();
        EXPECT_LE (test::distance (plain.at (60, 12), p.colour (3)), 1);
        // The arrow's middle, 9 left of the right edge.
        const float ax = 119.5f - 9;
        EXPECT_LE (test::distance (plain.at (ax, 11.5f), p.colour (3).overlaidWith (p.colour (8, 0x99))), 3);

        box.getProperties().set ("heard", true);
        // The outline is thin and blends at its edge, so the limit is loose. The gap between 30
        // here and 60 below still keeps the two states apart.
        EXPECT_LE (test::distance (body().at (60, 1.05f), p.colour (10)), 30);
        EXPECT_GT (test::distance (plain.at (60, 1.05f), p.colour (10)), 60);

        box.setEnabled (false);
        EXPECT_LE (test::distance (body().at (ax, 11.5f), p.colour (3).overlaidWith (p.colour (7, 0x66))), 3);
        box.setEnabled (true);
    }
}

TEST_F (Combos, LabelPlacementFontAndColourFollowTheSkin)
{
    useSkin (kSkinVesk);
    // Runs the layout that places the label. It ends at 4 + 104 = 108, which leaves 12 of the 120
    // pixels for the arrow.
    box.resized();
    auto* l = label();
    ASSERT_NE (l, nullptr);
    EXPECT_EQ (l->getBounds(), juce::Rectangle<int> (4, 0, 104, 24));
    EXPECT_FLOAT_EQ (l->getFont().getHeight(), 14.0f);
    EXPECT_EQ (l->getJustificationType(), juce::Justification::centredLeft);
    EXPECT_EQ (l->findColour (juce::Label::textColourId), getPalette (kSkinVesk).colour (8));

    // A skin change shows at the next paint, without a new layout.
    useSkin (kSkinAcero);
    // Called for its side effect: drawComboBox also sets the label's text colour, here to colour 9
    // where VESK has 8.
    body();
    EXPECT_EQ (l->findColour (juce::Label::textColourId), getPalette (kSkinAcero).colour (9));
}
