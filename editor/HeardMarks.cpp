/*
 * The free functions decide from plain values whether a control should show what was last heard
 * instead of its own setting. The editor's pass reads the processor's atomics, runs those rules
 * for each registered knob, toggle and choice box, and keeps the result in the component's
 * properties. Those properties double as the memory of the previous pass, so a control is
 * repainted only when its mark changes.
 */
#include "editor/HeardMarks.h"

#include "editor/Editor.h"

#include <cmath>

namespace vesk::pelquen::heard
{
bool audioRuns (juce::uint32 lastBlockMs, juce::uint32 now) noexcept
{
    // Unsigned subtraction survives the counter's wrap: a block at 0xFFFFFFF0 and a clock of 0x10
    // give 32 ms. An age of exactly 400 counts as stopped.
    return (juce::uint32) (now - lastBlockMs) < kAudioRunsMs;
}

std::optional<double> knobMark (bool runs, double used, double own) noexcept
{
    // A NaN difference fails the comparison and so leaves no mark.
    if (runs && std::abs (used - own) > kKnobMark)
        return used;
    return std::nullopt;
}

bool knobMarkChanged (std::optional<double> old, std::optional<double> next) noexcept
{
    if (old.has_value() != next.has_value())
        return true;
    // The old value is the one last stored, so slow drift adds up: from 0.500, a move to 0.501 is
    // skipped but 0.502 is written.
    return old.has_value() && std::abs (*old - *next) > kKnobMove;
}

// Three outcomes matter here: no value means no mark, while a contained false is a mark saying the
// toggle was heard as off. Used 0.7 against own 0.2 gives true; against own 0.9 it gives none.
std::optional<bool> toggleMark (bool runs, float used, float own) noexcept
{
    const bool usedOn = used >= 0.5f;
    if (runs && usedOn != (own >= 0.5f))
        return usedOn;
    return std::nullopt;
}

Choice choiceMark (bool runs, float used, float own) noexcept
{
    // Values are rounded to an index before comparing, so 1.9 and 2.1 are the same choice; a
    // non-finite value counts as choice 0.
    const int u = std::isfinite (used) ? juce::roundToInt (used) : 0;
    const int o = std::isfinite (own) ? juce::roundToInt (own) : 0;
    Choice c;
    c.heard = runs && u != o;
    c.shown = c.heard ? u : o;
    return c;
}

juce::String choiceText (const juce::StringArray& names, int shown)
{
    return juce::isPositiveAndBelow (shown, names.size()) ? names[shown] : juce::String();
}
} // namespace vesk::pelquen::heard

//==============================================================================

void VeskPelquenEditor::markHeard()
{
    using namespace vesk::pelquen;
    const bool runs = heard::audioRuns (processorRef.lastBlockMs.load (std::memory_order_relaxed), juce::Time::getMillisecondCounter());
    // Relaxed loads set no order between the values, so one pass may mix values from two blocks.
    const auto used = [this] (int i) { return processorRef.lastBlockValues[(size_t) i].load (std::memory_order_relaxed); };
    const auto own = [this] (int i) { return processorRef.rawValues[(size_t) i]->load(); };

    for (auto [knob, i] : heardKnobs)
    {
        auto* param = processorRef.params[(size_t) i];
        // The used value is plain and getValue is normalised, so it is converted first to compare
        // like with like.
        const auto next = heard::knobMark (runs, param->convertTo0to1 (used (i)), param->getValue());
        auto& props = knob->getProperties();
        // A missing property means that no mark is present, which is why clearing a mark removes
        // it.
        std::optional<double> old;
        if (const auto* v = props.getVarPointer ("heard"))
            old = (double) *v;
        if (heard::knobMarkChanged (old, next))
        {
            if (next)
                props.set ("heard", *next);
            else
                props.remove ("heard");
            knob->repaint();
        }
    }

    for (auto [toggle, i] : heardToggles)
    {
        const auto next = heard::toggleMark (runs, used (i), own (i));
        auto& props = toggle->getProperties();
        std::optional<bool> old;
        if (const auto* v = props.getVarPointer ("heard"))
            old = (bool) *v;
        if (old != next)
        {
            if (next)
                props.set ("heard", *next);
            else
                props.remove ("heard");
            toggle->repaint();
        }
    }

    // The box keeps its own selection; the look and feel draws the heard choice's name.
    for (auto [box, i] : heardChoices)
    {
        const auto mark = heard::choiceMark (runs, used (i), own (i));
        const auto text = heard::choiceText (getParamSpec (i).choices, mark.shown);
        auto& props = box->getProperties();
        // The text is compared too, because it also changes when the box's own choice does while
        // nothing is marked.
        if ((bool) props.getWithDefault ("heard", false) != mark.heard || props["heardText"].toString() != text)
        {
            props.set ("heard", mark.heard);
            props.set ("heardText", text);
            box->repaint();
        }
    }
}
