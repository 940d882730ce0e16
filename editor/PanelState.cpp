/*
 * Works out what a panel toggle closes and opens from the list of open panels alone. It keeps no
 * state and touches no component, so the caller has to carry out the answer.
 */
#include "editor/PanelState.h"

#include <algorithm>

namespace vesk::pelquen::panels
{
std::vector<Panel> closedBy (Panel p)
{
    switch (p)
    {
        case Panel::random:  return { Panel::history, Panel::reset, Panel::pad };
        case Panel::reset:   return { Panel::history, Panel::random, Panel::pad };
        case Panel::history: return { Panel::random, Panel::reset, Panel::pad };
        case Panel::pad:     return { Panel::random, Panel::reset, Panel::history };
    }
    return {};
}

std::vector<Panel> closedByCredits()
{
    return { Panel::random, Panel::reset, Panel::history, Panel::pad };
}

juce::String settingsKey (Panel p)
{
    switch (p)
    {
        case Panel::random: return "random";
        case Panel::reset:  return "reset";
        case Panel::history:
        case Panel::pad:    break;
    }
    return {};
}

Toggle toggle (Panel p, const std::vector<Panel>& open)
{
    const auto isOpen = [&open] (Panel q) { return std::find (open.begin(), open.end(), q) != open.end(); };
    if (isOpen (p))
        return { { p }, false };

    Toggle t;
    t.opens = true;
    // Walks the fixed closing order, not the order of `open`, so the caller may list panels in any
    // order. With history open, toggling random gives closes { history } and opens true.
    for (auto q : closedBy (p))
        if (isOpen (q))
            t.closes.push_back (q);
    return t;
}
} // namespace vesk::pelquen::panels
