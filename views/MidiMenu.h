#pragma once

#include "midimap/MidiMap.h"
#include "views/MidiMenuModel.h"

#include <optional>
#include <vector>

class VeskPelquenProcessor;

namespace vesk::pelquen::ui
{
// Ids of the control menus.
constexpr int midiLearnId = 1;
constexpr int midiForgetId = 2;
constexpr int midiCancelLearnId = 3;
constexpr int firstTargetId = 100; // several targets: 100 + 2k learns target k, 101 + 2k forgets it

// The MIDI menu of one control (a parameter, a pad axis or an action), as it was opened.
struct ControlMidiMenu
{
    int target = 0;
    juce::String targetText; // the target's display text when the menu opened
    MenuModel lines;
};

ControlMidiMenu makeMidiMenu (const VeskPelquenProcessor& processor, int target);
// Acts on a chosen id; ids the menu did not offer do nothing.
void chooseFromMidiMenu (VeskPelquenProcessor& processor, const ControlMidiMenu& menu, int id, const StatusFn& status);
// Builds the menu of one control and shows it at the anchor; returns at once.
void showMidiMenu (VeskPelquenProcessor& processor, int target, juce::Component* anchor, StatusFn status);

// The MIDI menu of several targets at once (the pad's axes).
struct TargetsMidiMenu
{
    std::vector<int> targets;
    MenuModel lines;
};

TargetsMidiMenu makeMidiMenuFor (const VeskPelquenProcessor& processor, std::vector<int> targets, const juce::String& title);
void chooseFromMidiMenuFor (VeskPelquenProcessor& processor, const TargetsMidiMenu& menu, int id, const StatusFn& status);
void showMidiMenuFor (VeskPelquenProcessor& processor, std::vector<int> targets, const juce::String& title,
                      juce::Component* anchor, StatusFn status);

// The first link of a target, learned links before the controller map's.
std::optional<MidiMap::Link> firstLinkOf (const MidiMap& map, int target);
} // namespace vesk::pelquen::ui
