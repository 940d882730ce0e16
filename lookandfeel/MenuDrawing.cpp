/*
 * Paints combo boxes and the popup menu's ground in the current skin's palette, read anew at each
 * paint. A combo box's text belongs to a child label, so its colour is set both when the label is
 * placed and when the box is painted.
 */
#include "lookandfeel/Drawing.h"
#include "lookandfeel/LookAndFeel.h"

namespace vesk::pelquen
{
using namespace drawing;

void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto& p = palette();
    g.fillAll (p.colour (3));
    g.setColour (p.colour (8, 0x4c));
    g.drawRect (0, 0, width, height, 1);
}

juce::Font LookAndFeel::getPopupMenuFont() { return font (15.0f); }

int LookAndFeel::getPopupMenuBorderSize() { return 4; }

namespace
{
void colourLabel (juce::Label& label)
{
    const auto& p = palette();
    label.setColour (juce::Label::textColourId, p.metal ? p.colour (9) : p.colour (8));
}

juce::Label* labelOf (juce::ComboBox& box)
{
    // ComboBox has no getter for its label, so it is sought among the children. The box keeps
    // ownership, and null means no label was found.
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}
} // namespace

void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                juce::ComboBox& comboBox)
{
    const auto& p = palette();
    const auto r = inner (width, height);
    // true counts children as well; otherwise the highlight would go out whenever the pointer is
    // over the label.
    drawField (g, r, comboBox.isMouseOver (true));

    if (static_cast<bool> (comboBox.getProperties().getWithDefault ("heard", false)))
    {
        g.setColour (p.colour (10));
        g.drawRoundedRectangle (box (1, 1, (float) width - 2, (float) height - 2), 3.0f, 1.2f);
    }

    const float ax = r.getRight() - 9, cy = r.getCentreY();
    juce::Path arrow;
    arrow.addTriangle (ax - 3, cy - 1.5f, ax + 3, cy - 1.5f, ax, cy + 2);
    g.setColour (comboBox.isEnabled() ? p.colour (8, 0x99) : p.colour (7, 0x66));
    g.fillPath (arrow);

    // The label keeps the colour of the skin it was placed in; follow a skin change here.
    if (auto* label = labelOf (comboBox))
        colourLabel (*label);
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&) { return font (12.5f); }

void LookAndFeel::positionComboBoxText (juce::ComboBox& comboBox, juce::Label& label)
{
    // Leaves 12 pixels free on the arrow's side: a box 100 wide gets a label 84 wide. Under 16 the
    // width is held at 0 instead of turning negative.
    label.setBounds (4, 0, juce::jmax (0, comboBox.getWidth() - 16), comboBox.getHeight());
    label.setFont (getComboBoxFont (comboBox));
    label.setJustificationType (juce::Justification::centredLeft);
    colourLabel (label);
}
} // namespace vesk::pelquen
