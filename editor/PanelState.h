#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The four panels that open over the design surface, at most one at a time. Pure rules:
// who closes whom, in which order, and what a close keeps in the settings file.
namespace vesk::pelquen::panels
{
enum class Panel : int { random, reset, history, pad };

constexpr Panel kAllPanels[] { Panel::random, Panel::reset, Panel::history, Panel::pad };

// The panels that opening `p` closes first, in their closing order.
std::vector<Panel> closedBy (Panel p);

// The credits page closes every panel, in this order.
std::vector<Panel> closedByCredits();

// The settings key a dock keeps its ticks and amount under; empty for the other panels.
juce::String settingsKey (Panel p);

// What a toggle does while `open` is the open panel (or none).
struct Toggle
{
    std::vector<Panel> closes; // in order; a toggled open panel closes itself only
    bool opens = false;
};
Toggle toggle (Panel p, const std::vector<Panel>& open);
} // namespace vesk::pelquen::panels
