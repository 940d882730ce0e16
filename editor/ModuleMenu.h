#pragma once

#include "model/PelquenParams.h"
#include "views/MidiMenuModel.h"

#include <array>
#include <optional>
#include <vector>

// The module menu of a right-click on a panel's bare surface: switch the module off and on
// again, or reset it. The module's parameters are the MIDI targets of the controls that lie
// in its panel. Pure: the editor hands in what lies where and the values now.
namespace vesk::pelquen::modules
{
using Values = std::array<float, kNumParams>;

struct Zone
{
    juce::String name;
    juce::Rectangle<int> area;  // design pixels
    std::vector<int> switches;  // the module's on/off parameters, when the zone gives them
};

// "02  OSC" -> "OSC", "11  ZUVUVI  |  PAD" -> "ZUVUVI"; titles without a leading digit stay.
juce::String shortName (const juce::String& title);

// The ten module zones in the order a right-click tries them.
std::vector<Zone> zones();

// The first zone holding the point (left and top edges inside, right and bottom outside).
const Zone* zoneAt (const std::vector<Zone>& list, juce::Point<int> p);

// A child of the design surface as the module sees it.
struct Placed
{
    juce::Rectangle<int> bounds;
    bool visible = true;
    int target = -1; // its MIDI target: a parameter, a pad axis, an action or -1
};

struct Collected
{
    std::vector<int> params;
    std::vector<int> switches;
};

// The visible controls whose centre (integer halves) lies in the zone, in child order.
Collected collect (const Zone& zone, const std::vector<Placed>& children);

// Ids: 100 + k switches switch k, 1 resets.
constexpr int resetId = 1;
constexpr int firstSwitchId = 100;

// Empty when the module has no parameter: no menu shows.
ui::MenuModel menu (const Zone& zone, const Collected& module, const Values& now);

struct Choice
{
    Values values;        // what setValues applies
    juce::String text;    // the undo step's visible name
    juce::String status;  // the status line
};

// What choosing an id does; nothing for ids the menu does not offer.
std::optional<Choice> choose (int id, const juce::String& name, const Collected& module, const Values& now);
} // namespace vesk::pelquen::modules
