#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace vesk::pelquen
{
// The three skins; the value is what the editor stores in its settings.
enum Skin : int
{
    kSkinVesk = 0,     // warm dark greys, steel blue and gold
    kSkinLuzNegra = 1, // the default: near-black violet, teal and violet
    kSkinAcero = 2     // steel greys, red and orange, metal drawing
};

constexpr int kNumSkins = 3;

// The skin every drawing routine reads at paint time. Message thread only; only
// the editor writes it (at start-up from its settings, and when the user picks one).
extern int currentSkin;

// The text of a skin in the view menu: "VESK", "LUZ NEGRA", "ACERO".
juce::String getSkinName (int skin);

// Twelve colours by role and two drawing flags. Roles:
//  0 window background        1 panel body, the ground of secondary text
//  2 outlines of fields, knobs and panels
//  3 darkest fill: fields, tooltips, menus; text on a lit key
//  4 raised fill: highlighted fields, buttons, the metal key body
//  5 a mid shade               6 quiet lines, unlit ticks
//  7 secondary text and icons  8 primary text, focus outlines, default lit colour
//  9 first accent              10 second accent: the "heard" marker
//  11 a second gold or orange
struct Palette
{
    std::array<juce::uint32, 12> colours {};
    bool syncopateHeadings = false; // headings in the second face
    bool metal = false;             // bevelled keys, knurled knobs, flat panels

    juce::Colour colour (int n) const noexcept { return juce::Colour (colours[(size_t) juce::jlimit (0, 11, n)]); }

    // Colour n with its alpha byte replaced; red, green and blue are kept.
    juce::Colour colour (int n, juce::uint8 alpha) const noexcept { return colour (n).withAlpha (alpha); }
};

// 2 ACERO, 1 LUZ NEGRA, anything else the family skin. A reference to a constant;
// cheap enough to ask at every paint, which is what every painter does.
const Palette& getPalette (int skin) noexcept;

// The palette of the current skin.
inline const Palette& palette() noexcept { return getPalette (currentSkin); }
} // namespace vesk::pelquen
