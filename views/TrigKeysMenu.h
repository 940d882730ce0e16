#pragma once

#include "model/PelquenPattern.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The step menu of the step keys as plain data, and what a chosen id does to the step.
// Both are pure, so they are checked without a display.
namespace vesk::pelquen::ui::trigkeys
{
constexpr int kTrigId = 1;
constexpr int kAccentId = 2;
constexpr int kSlideId = 3;
constexpr int kHoldId = 4;
constexpr int kClearLocksId = 5;
constexpr int kClearStepId = 6;
constexpr int kFirstConditionId = 100; // + condition 0..22
constexpr int kMicroIdOffset = 223;    // + micro -23..+23, so 200..246

// The micro offsets the menu offers, in 48ths of a step.
constexpr int microChoices[] = { -23, -18, -12, -6, -3, 0, 3, 6, 12, 18, 23 };

struct StepMenu
{
    struct Item
    {
        int id = 0;
        juce::String text;
        bool enabled = true;
        bool ticked = false;
    };

    struct Sub
    {
        juce::String title;
        std::vector<Item> items;
    };

    juce::String header;
    std::vector<Item> top; // TRIG, ACCENT, SLIDE
    Sub condition;
    Sub micro;
    std::vector<Item> bottom; // after the separator: HOLD FOR LOCKS, CLEAR LOCKS, CLEAR STEP

    // The item with this id, in any part of the menu; nullptr when there is none.
    const Item* find (int id) const;

    juce::PopupMenu toPopupMenu() const;
};

// The menu of one step of a track, as it opens.
StepMenu makeStepMenu (const Step& step, int track, int stepIndex, int heldStep);

// Condition c's item text: its name, three spaces, and what it means.
juce::String conditionItemText (int condition);

// What the step keys do with a chosen id.
struct StepMenuAnswer
{
    enum class Kind
    {
        nothing,
        toggleTrig, // the processor flips and names it
        clearLocks, // the processor clears and names it
        hold,       // onHold (hold)
        write       // setStep (step, name) as a new transaction
    };

    Kind kind = Kind::nothing;
    int hold = -1;
    Step step;
    juce::String name;
};

// `current` is the step as the bank holds it when the answer arrives. Ids the menu never
// offers (7..99, conditions past 22, offsets past +-23) do nothing.
StepMenuAnswer answerStepMenu (const Step& current, int track, int stepIndex, int heldStep, int id);
} // namespace vesk::pelquen::ui::trigkeys
