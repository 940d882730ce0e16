/*
 * Builds the panel's short texts and prepares the list of slots for RANDOM. The functions keep no
 * state between calls and work from their arguments alone; shuffleSlots changes the list it is
 * given and advances the generator.
 */
#include "pad/panel/PadTexts.h"

#include <utility>

namespace vesk::pad
{
namespace
{
constexpr int kNameLength = 40;
constexpr int kRandomMinSteps = 17; // continuous controls and integers of 17 values or more
} // namespace

juce::String axisLetter (int slot)
{
    static const char* const letters[4] = { "X", "Y", "Z", "W" };
    return letters[juce::jlimit (0, 3, slot)];
}

juce::String cornerLetter (int corner)
{
    // Not the order of axisLetter: index 0 is W here but X there.
    static const char* const letters[4] = { "W", "X", "Y", "Z" };
    return letters[juce::jlimit (0, 3, corner)];
}

juce::String targetLabel (const Engine::Setup& setup, int slot)
{
    if (slot < 0 || slot >= (int) setup.targets.size() || setup.targets[(size_t) slot] == nullptr)
        return "-";
    return setup.targets[(size_t) slot]->getName (kNameLength).toUpperCase();
}

juce::String targetKeyText (const juce::String& letter, const juce::String& label)
{
    return letter + "   " + label;
}

juce::String hintText (const juce::String& templateName)
{
    const juce::String hint ("DRAG X / Y   OPTION-DRAG Z   SHIFT-DRAG W   RIGHT-CLICK: MIDI LEARN");
    return templateName.isEmpty() ? hint : templateName + "   " + hint;
}

juce::String sizeText (float size)
{
    // Rounded, not cut off: 0.296 shows as 30%.
    return "SIZE  " + juce::String (juce::roundToInt (size * 100.0f)) + "%";
}

std::vector<int> randomCandidates (const Engine::Setup& setup)
{
    std::vector<int> slots;
    // Null entries are skipped but keep their index, so the results index setup.targets directly:
    // with the middle one of three null, at most 0 and 2 come back.
    for (size_t j = 0; j < setup.targets.size(); ++j)
        if (const auto* p = setup.targets[j]; p != nullptr && p->getNumSteps() >= kRandomMinSteps)
            slots.push_back ((int) j);
    return slots;
}

void shuffleSlots (std::vector<int>& slots, juce::Random& random)
{
    // The draw includes k itself, so an entry may stay put, which equal odds for every order
    // require. An empty list or a single entry skips the loop.
    for (int k = (int) slots.size() - 1; k >= 1; --k)
        std::swap (slots[(size_t) k], slots[(size_t) random.nextInt (k + 1)]);
}
} // namespace vesk::pad
