/*
 * Describes the skin and size menu as data and translates a chosen id back into a skin or a scale.
 * makeViewMenu and viewChoice share one id scheme, so the ids have to be changed in both together.
 * fitLimit supplies the bound above which sizes are greyed out.
 */
#include "editor/ViewMenu.h"

#include "editor/WindowFit.h"
#include "lookandfeel/Skin.h"

#include <cmath>

namespace vesk::pelquen::view
{
double fitLimit (juce::Rectangle<int> free)
{
    double fit = fit::kMaxScale;
    // Room of 16 across and 64 down is set aside before dividing, and the tighter side wins. For a
    // free area of 1920 x 1080 and the 1200 x 1100 surface, the width allows 1.587 and the height
    // 0.924, so 85 % is offered and 100 % is not.
    if (free.getWidth() >= 1 && free.getHeight() >= 1)
        fit = juce::jlimit ((double) fit::kMinScale, (double) fit::kMaxScale,
                            juce::jmin ((double) (free.getHeight() - 64) / fit::kDesignHeight,
                                        (double) (free.getWidth() - 16) / fit::kDesignWidth));
    // The small margin keeps a size that fits exactly from being lost to floating-point rounding.
    return fit + 0.001;
}

ui::MenuModel makeViewMenu (int skin, int editorWidth, juce::Rectangle<int> free)
{
    using ui::MenuLine;
    ui::MenuModel menu;

    menu.push_back (MenuLine::header ("SKIN"));
    // The ids are out of sequence on purpose of display: the list shows 1, 3, 2, and viewChoice
    // maps them back by id, not by position.
    for (auto [id, s] : { std::pair { 1, (int) kSkinLuzNegra }, std::pair { 3, (int) kSkinAcero }, std::pair { 2, (int) kSkinVesk } })
        menu.push_back (MenuLine::item (id, getSkinName (s), true, skin == s));

    menu.push_back (MenuLine::header ("SIZE  (or drag the bottom-right corner)"));
    const double limit = fitLimit (free);
    const double ratio = (double) editorWidth / fit::kDesignWidth;
    for (size_t i = 0; i < kScales.size(); ++i)
    {
        const double s = kScales[i];
        const bool fits = s <= limit;
        auto text = juce::String (juce::roundToInt (100.0 * s)) + " %";
        if (! fits)
            text << "  (BIGGER THAN THIS SCREEN)";
        // A width of 1380 gives a ratio of 1.15 and ticks 115 %. The sizes lie at least 0.10
        // apart, so at most one is ticked, and a window dragged to a size in between ticks none.
        menu.push_back (MenuLine::item (kFirstSizeId + (int) i, text, fits, std::abs (ratio - s) < 0.02));
    }
    return menu;
}

Choice viewChoice (int id)
{
    switch (id)
    {
        case 1: return { kSkinLuzNegra, {} };
        case 2: return { kSkinVesk, {} };
        case 3: return { kSkinAcero, {} };
        default: break;
    }
    // Id 14 gives index 4, which is scale 1.00. The range check comes before the array access, so
    // ids outside the table fall through to an empty choice.
    if (id >= kFirstSizeId && id < kFirstSizeId + (int) kScales.size())
        return { {}, juce::jlimit ((double) fit::kMinScale, (double) fit::kMaxScale, kScales[(size_t) (id - kFirstSizeId)]) };
    return {};
}
} // namespace vesk::pelquen::view
