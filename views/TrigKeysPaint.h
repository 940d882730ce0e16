#pragma once

#include "lookandfeel/Skin.h"
#include "views/TrigKeysLayout.h"

#include <juce_graphics/juce_graphics.h>

// How one step key looks, and its drawing. The keys work out the look from the bank, the
// parameters and the display snapshot; the painter only draws it.
namespace vesk::pelquen::ui::trigkeys
{
struct KeyLook
{
    Kind kind = Kind::step;
    int number = 0;         // track, page or step slot 0..15
    float x = 0.0f;         // left edge
    float width = 0.0f;
    float keyHeight = 0.0f; // kh
    juce::String label;
    juce::String subLabel;
    bool dim = false;
    bool lit = false;
    bool flash = false;
    bool held = false;
    bool locks = false;
    bool accent = false;
    bool slide = false;
    bool pressed = false;
    bool hover = false;
};

// Draws one key in the palette's colours; secondaryText is the sub-label colour, asked
// once per paint by the caller.
void paintKey (juce::Graphics& g, const KeyLook& key, const Palette& palette, juce::Colour secondaryText);

// Labels made once, so a paint makes no new strings for them: the track name "I".."IV",
// the step number i + 1 (i clamped to 0..63), the page range "1-16".., a condition's
// name (empty outside 0..22) and a micro offset "+6", "-3".
const juce::String& trackLabel (int track);
const juce::String& stepLabel (int step);
const juce::String& pageLabel (int page);
const juce::String& conditionLabel (int condition);
const juce::String& microLabel (int micro);
} // namespace vesk::pelquen::ui::trigkeys
