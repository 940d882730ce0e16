#include "editor/Editor.h"

#include "editor/ViewMenu.h"
#include "editor/WindowFit.h"

using namespace vesk::pelquen;

namespace
{
void repaintTree (juce::Component& c)
{
    c.repaint();
    for (auto* child : c.getChildren())
        repaintTree (*child);
}
} // namespace

void VeskPelquenEditor::showViewMenu()
{
    const auto menu = view::makeViewMenu (currentSkin, getWidth(), vesk::fit::freeArea (this));
    juce::Component::SafePointer<VeskPelquenEditor> self (this);
    ui::showMenu (menu, &skinButton, [self] (int id)
    {
        if (self != nullptr)
            self->chooseView (id, vesk::fit::freeArea (self.getComponent()));
    });
}

void VeskPelquenEditor::chooseView (int id, juce::Rectangle<int> free)
{
    const auto choice = view::viewChoice (id);
    if (choice.skin)
    {
        applySkin ((Skin) *choice.skin);
        return;
    }
    if (! choice.scale)
        return;

    // The display may have shrunk while the menu was open: the size fits, the file keeps the choice.
    const double chosen = *choice.scale;
    const float used = vesk::fit::fittedScale ((float) chosen, free);
    setSize (juce::roundToInt ((float) vesk::fit::kDesignWidth * used), juce::roundToInt ((float) vesk::fit::kDesignHeight * used));
    if (settings != nullptr)
    {
        settings->setValue ("scale", chosen);
        settings->saveIfNeeded();
    }
}

void VeskPelquenEditor::applySkin (Skin skin)
{
    currentSkin = skin;
    lookAndFeel.applyColours();
    rebuildPadPanel();
    layoutContent();
    if (settings != nullptr)
    {
        settings->setValue ("skin", (int) skin);
        settings->saveIfNeeded();
    }
    // Every component, each one whole: the skin changes every pixel of the window.
    repaintTree (content);
    repaint();
}
