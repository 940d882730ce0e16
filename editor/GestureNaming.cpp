/*
 * Two snapshots of the parameter values are compared to find what a mouse gesture moved and to
 * word its undo step from that. The other functions take the press's state and decide which values
 * the gesture starts from and whether its transaction opens before the flush, after it or not at
 * all.
 */
#include "editor/GestureNaming.h"

#include <cmath>

namespace vesk::pelquen::gesture
{
std::vector<int> changed (const Values& start, const Values& now)
{
    std::vector<int> moved;
    for (int i = 0; i < kNumParams; ++i)
        if (std::abs (now[(size_t) i] - start[(size_t) i]) > 1.0e-6f)
            moved.push_back (i);
    return moved;
}

juce::String label (const Values& start, const Values& now, const std::function<juce::String (int, float)>& text)
{
    const auto moved = changed (start, now);
    if (moved.empty())
        return "CHANGE";

    // The list ascends, so the name shown is the lowest moved index, not the first one touched.
    // With three moved parameters the suffix reads + 2 MORE.
    const int first = moved.front();
    const auto name = getParamSpec (first).name.toUpperCase();
    if (moved.size() == 1)
        return name + "  " + text (first, start[(size_t) first]) + " > " + text (first, now[(size_t) first]);
    return name + " + " + juce::String ((int) moved.size() - 1) + " MORE";
}

bool wantsName (int actionsInCurrentTransaction, const juce::String& currentName)
{
    return actionsInCurrentTransaction > 0 && currentName.isEmpty();
}

bool openedByPress (bool pending, const juce::String& nameBefore, const juce::String& nameNow)
{
    return ! pending && nameNow.isNotEmpty() && nameNow != nameBefore;
}

bool wroteTarget (const Press& press, const Values& tick, const Values& now)
{
    // This check guards both array reads below, because -1 stands for no target.
    if (press.target < 0 || press.target >= kNumParams)
        return false;
    return std::abs (now[(size_t) press.target] - tick[(size_t) press.target]) > 1.0e-6f;
}

Values startOf (const Press& press, const Values& tick, const Values& now)
{
    if (press.namesOwnEdits)
        return tick;
    // Starting from the present values keeps changes to other parameters since the tick out of the
    // gesture's name; only the target is put back.
    auto start = now;
    if (wroteTarget (press, tick, now))
        start[(size_t) press.target] = tick[(size_t) press.target];
    return start;
}

bool opensBeforeFlush (const Press& press, bool wrote)
{
    return ! press.namesOwnEdits && ! press.opened && wrote && ! press.pending;
}

// Asking opensBeforeFlush again keeps the two openings exclusive, so both calls need the same
// press and the same wrote. A pending transaction holding one action after the flush is kept and
// gives false; with zero actions the answer is true.
bool opensAfterFlush (const Press& press, bool wrote, int actionsAfterFlush)
{
    if (press.namesOwnEdits || press.opened || opensBeforeFlush (press, wrote))
        return false;
    // Moves still unrecorded belonged to what came before; a transaction the press opened
    // that the flush filled is the gesture's own.
    return ! (press.pending && actionsAfterFlush > 0);
}
} // namespace vesk::pelquen::gesture
