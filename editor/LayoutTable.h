#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

// Where everything sits on the 1200 x 1100 design surface, in design pixels. Pure data:
// nothing here depends on the window, the skin or the instrument's state (the ZUVUVI
// section's two layouts are chosen by the caller).
namespace vesk::pelquen::layout
{
constexpr int kSurfaceWidth = 1200;
constexpr int kSurfaceHeight = 1100;

// The twelve numbered panels, in painting order.
enum Section : int
{
    scorpionSection, oscSection, filterSection, envelopesSection, lfoSection, bottomSection,
    trackSection, sequenceSection, echoSpaceSection, mixerSection, vivuriSection, trigsSection,
    kNumSections
};

juce::Rectangle<int> sectionBounds (Section s);

// Every placed control that is not a track control or a track key.
enum class Slot : int
{
    // top bar
    nameSpot, prevPreset, preset, nextPreset, save, random, undo, redo, history, reset, wxyz, midi, skin,
    // 01
    scorpionView,
    // 08
    seq, rec, play, stop, swing, tempo,
    patternA, patternB, patternC, patternD, patternE, patternF, patternG, patternH,
    steps, speed, fill, keys, copy, paste, clear,
    // 09
    echoKey, echoType, echoTime, echoFeedback, echoLevel, spaceKey, spaceType, spaceSize, spaceDecay, spaceLevel,
    // 10
    drive, width, out, mixLock,
    // 11
    vivuriKey, route, padKey, keep, vivuriStrip, ferry, crossing, tide, tideRate, tideShape, padX, padY,
    // 12
    stepKeys, condition, micro, accent, slide, clearLocks, letGo,
    count
};

constexpr int kNumSlots = (int) Slot::count;

inline Slot patternSlot (int k) { return (Slot) ((int) Slot::patternA + juce::jlimit (0, 7, k)); }

// The product wordmark's width in pixels from the lettering widths (in lettering units) of
// its two words: lettering size 15 with a 16.5 px space between them.
int wordmarkWidth (float firstWordUnits, float secondWordUnits);

// A slot's rectangle. Empty in the ZUVUVI layout that does not show the control (ROUTE and
// FERRY in the pad layout, PAD X and PAD Y in the line layout).
std::optional<juce::Rectangle<int>> slotBounds (Slot s, int wordmark, bool padLayout);

// ROUTE, FERRY, PAD X and PAD Y show in one of the two ZUVUVI layouts only.
bool hasLayoutVisibility (Slot s);

// The pad layout brings these to the front, in this order, so they lie over the strip.
constexpr Slot kPadFront[] { Slot::padX, Slot::padY, Slot::crossing, Slot::tide, Slot::tideRate, Slot::tideShape };

// The voice control of a track-template entry 0..55 (clamped).
juce::Rectangle<int> trackEntryBounds (int entry);

// Track key k = 0..3 under the scorpion view.
juce::Rectangle<int> trackKeyBounds (int k);

// Open panels: the RANDOM dock and the RESET panel grow upwards by a row of eight chips.
juce::Rectangle<int> dockBounds (int chips);
juce::Rectangle<int> historyBounds();
juce::Rectangle<int> padPanelBounds();
} // namespace vesk::pelquen::layout
