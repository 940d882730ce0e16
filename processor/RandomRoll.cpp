/*
 * Randomises the chosen parts and lets the user flip between the sound before the roll and the
 * roll itself. Two snapshots on the processor carry this, original and rolled, and atOriginal
 * tells which one is in place. Both callbacks call setValues first, since it opens the named undo
 * transaction, and then change the pattern without a name.
 */
#include "processor/RandomRoll.h"

#include "model/PelquenRandom.h"
#include "model/UndoNames.h"

namespace vesk::pelquen
{
namespace
{
using Values = VeskPelquenProcessor::Values;

Values plainValues (const VeskPelquenProcessor& p)
{
    Values v {};
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = p.params[i]->convertFrom0to1 (p.params[i]->getValue());
    return v;
}

// Returns a reference into the bank, so callers copy the pattern before they edit or keep it.
const Pattern& currentPattern (const VeskPelquenProcessor& p)
{
    return p.bank.patterns[(size_t) p.patternSlot()];
}

VeskPelquenProcessor::Held heldNow (const VeskPelquenProcessor& p)
{
    return { p.presetName, p.factoryIndex };
}

// Switching between the snapshot and the roll must not start or stop the transport.
Values keepingPlay (Values target, const VeskPelquenProcessor& p)
{
    target[(size_t) kPlay] = p.params[(size_t) kPlay]->convertFrom0to1 (p.params[(size_t) kPlay]->getValue());
    return target;
}
} // namespace

RollResult rollCallback (VeskPelquenProcessor& p, const juce::StringArray& parts, float amount)
{
    // Later rolls leave the first snapshot alone: after three rolls in a row, ORIGINAL goes back
    // to what was there before the first.
    if (! p.original.values.has_value() || p.atOriginal)
    {
        p.original.values = plainValues (p);
        p.original.held = heldNow (p);
        p.original.pattern = currentPattern (p);
    }

    auto values = plainValues (p);
    rollRandom (values, parts, amount, p.random);

    const auto label = "RANDOM  " + parts.joinIntoString (" ");
    p.setValues (values, ui::undoName (label));

    if (parts.contains (part::pattern))
    {
        auto pattern = currentPattern (p);
        // Is given the values after rollRandom has worked on them, so this step has to follow it.
        rollPattern (pattern, values, tracksOf (parts), amount, p.random);
        p.setPatternTo (pattern, {});
    }

    p.rolled.values = values;
    p.rolled.pattern = currentPattern (p);
    p.rolled.held = heldNow (p);
    p.atOriginal = false;

    return { label + rollNote, true, false };
}

RollResult originalCallback (VeskPelquenProcessor& p)
{
    if (! p.original.values.has_value())
        return { {}, false, p.atOriginal };

    // Taken before either branch changes the identity, as the undo side of addHeldStep.
    const auto before = heldNow (p);
    if (p.atOriginal)
    {
        p.setValues (keepingPlay (p.rolled.values, p), ui::undoName ("BACK TO RANDOM"));
        p.setPatternTo (p.rolled.pattern, {});
        p.presetName = p.rolled.held.name;
        p.factoryIndex = p.rolled.held.factory;
    }
    else
    {
        // Edits made since the roll are kept for BACK TO RANDOM.
        p.rolled.values = plainValues (p);
        p.rolled.pattern = currentPattern (p);
        p.rolled.held = before;

        p.setValues (keepingPlay (*p.original.values, p), ui::undoName ("ORIGINAL"));
        // Pattern and identity are optional in the snapshot; one that is absent leaves the current
        // one in place.
        if (p.original.pattern.has_value())
            p.setPatternTo (*p.original.pattern, {});
        if (p.original.held.has_value())
        {
            p.presetName = p.original.held->name;
            p.factoryIndex = p.original.held->factory;
        }
    }
    // Needs the new name and index already set, because it reads the redo side from the processor.
    p.addHeldStep (before);
    p.atOriginal = ! p.atOriginal;

    return { p.atOriginal ? "ORIGINAL: WHAT YOU HAD BEFORE YOU ROLLED" : "BACK TO THE ROLL", true, p.atOriginal };
}
} // namespace vesk::pelquen
