/*
 * Supplies the chips, quick picks and wording from which the two docks are built. Part names are
 * the common currency: soundParts feeds randomKeys, randomKeys feeds resetKeys, and chipsOf pairs
 * each name with its tip. The quick picks are joined from the same names, and each one names only
 * parts that its dock also has as chips.
 */
#include "editor/DockSetup.h"

#include "model/PelquenParams.h"
#include "model/PelquenRandom.h"

namespace vesk::pelquen::docks
{
namespace
{
// Built on the first call and then shared by reference, so it does not depend on the order in
// which statics are initialised.
const juce::StringArray& soundParts()
{
    static const juce::StringArray keys { part::osc, part::filter, part::envelopes, part::lfo, part::bottom };
    return keys;
}

juce::StringArray randomKeys()
{
    juce::StringArray keys;
    // This order is the chip order, because chipsOf keeps it: tracks first, then the sound parts,
    // then the rest.
    for (int t = 0; t < kNumTracks; ++t)
        keys.add (getTrackName (t));
    keys.addArray (soundParts());
    keys.addArray ({ part::track, part::pattern, part::echo, part::space, part::mixer });
    return keys;
}

juce::StringArray resetKeys()
{
    // Whatever is added to randomKeys also reaches RESET, including its EVERYTHING pick; the
    // shores can only be reset.
    auto keys = randomKeys();
    keys.add (part::shores);
    return keys;
}

std::vector<ui::RandomDock::Chip> chipsOf (const juce::StringArray& keys)
{
    std::vector<ui::RandomDock::Chip> chips;
    for (const auto& k : keys)
        chips.push_back ({ k, getPartTip (k) });
    return chips;
}

juce::StringArray join (const juce::StringArray& a, const juce::StringArray& b)
{
    // Works on a copy, since the first argument may be the shared soundParts list. Duplicates are
    // not filtered out, so the two lists should not overlap.
    auto keys = a;
    keys.addArray (b);
    return keys;
}
} // namespace

std::vector<ui::RandomDock::Chip> randomChips() { return chipsOf (randomKeys()); }
std::vector<ui::RandomDock::Chip> resetChips() { return chipsOf (resetKeys()); }

std::vector<ui::RandomDock::Quick> randomQuicks (int track)
{
    // An out-of-range track takes the nearest one: -1 gives the name of track 0.
    const juce::StringArray thisTrack { getTrackName (juce::jlimit (0, kNumTracks - 1, track)) };
    return {
        { "THIS TRACK'S SOUND", join (thisTrack, soundParts()) },
        { "THIS TRACK'S PATTERN", join (thisTrack, { part::pattern }) },
        { "EVERY PATTERN", { part::pattern } },
        { "THE SOUND", soundParts() },
        { "ALL", randomKeys() },
    };
}

std::vector<ui::RandomDock::Quick> resetQuicks (int track)
{
    const juce::StringArray thisTrack { getTrackName (juce::jlimit (0, kNumTracks - 1, track)) };
    // Only THIS TRACK and EVERYTHING contain track names; the other two picks consist of parts
    // alone.
    return {
        { "SOUND ONLY", join (soundParts(), { part::echo, part::space }) },
        { "THIS TRACK", join (join (thisTrack, soundParts()), { part::track }) },
        { "ALL BUT THE PATTERN",
          join (soundParts(), { part::track, part::echo, part::space, part::mixer, part::shores }) },
        { "EVERYTHING", resetKeys() },
    };
}

ui::RandomDock::Words resetWords()
{
    ui::RandomDock::Words w;
    w.title = "RESET";
    w.act = "RESET";
    w.close = "CANCEL";
    w.actTooltip = "RESET (RETURN): what is ticked goes back to the start, as one undo step";
    w.closeTooltip = "CANCEL (ESC): nothing changes. The RESET key opens it again";
    w.hint = "EVERYTHING ELSE STAYS. UNDO TAKES IT BACK.";
    // The reset callback in Docks.cpp ignores the amount, so the dock does not offer one.
    w.showAmount = false;
    return w;
}

const juce::StringArray& initialTicks()
{
    static const juce::StringArray ticks { part::filter };
    return ticks;
}
} // namespace vesk::pelquen::docks
