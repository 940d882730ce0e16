#pragma once

#include "views/MidiMenuModel.h"

#include <array>
#include <optional>

// The view menu (the skin button's) as data, and what a chosen id means. No window.
namespace vesk::pelquen::view
{
// The sizes offered, as scales of the 1200 x 1100 surface.
constexpr std::array<double, 9> kScales { 0.50, 0.60, 0.70, 0.85, 1.00, 1.15, 1.30, 1.50, 1.75 };

// Skin items: 1 LUZ NEGRA, 3 ACERO, 2 VESK; size i of kScales is item 10 + i.
constexpr int kFirstSizeId = 10;

// The largest scale that still fits the free area of the display (0.5..1.75, plus a
// hair); 1.75 plus the hair when the free area is empty.
double fitLimit (juce::Rectangle<int> freeArea);

// SKIN with the three skins (the current one ticked), then SIZE with the nine sizes:
// those above the fit limit disabled and marked, the one within 0.02 of the editor's
// width ratio ticked.
ui::MenuModel makeViewMenu (int currentSkin, int editorWidth, juce::Rectangle<int> freeArea);

struct Choice
{
    std::optional<int> skin;    // 0..2
    std::optional<double> scale; // a table scale, as chosen
};

// What a result asks for; 0, dismissed and unknown ids ask for nothing.
Choice viewChoice (int id);
} // namespace vesk::pelquen::view
