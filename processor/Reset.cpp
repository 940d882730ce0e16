#include "processor/Processor.h"

#include "model/PelquenRandom.h"
#include "model/UndoNames.h"

#include <algorithm>
#include <cmath>

using namespace vesk::pelquen;

namespace
{
// The part a parameter belongs to for the RESET panel; empty for what a reset never
// touches (MUTE, transport and sequencer, MIX LOCK, ZUVUVI, TEMPO).
const juce::String& resetPartOf (int index)
{
    static const juce::String none;
    const int entry = entryOfIndex (index);
    if (entry >= 0)
    {
        if ((entry >= kOsc1Wave && entry <= kDrift) || (entry >= kFold1 && entry <= kSync))
            return part::osc;
        if ((entry >= kCutoff && entry <= kF2Res) || entry == kFilterFm || entry == kResBass)
            return part::filter;
        if (entry >= kFAttack && entry <= kVca)
            return part::envelopes;
        if (entry >= kLfo1Wave && entry <= kLfo2Dest)
            return part::lfo;
        if (entry >= kGlide && entry <= kWeight)
            return part::bottom;
        if ((entry >= kNote && entry <= kLength) || (entry >= kLevel && entry <= kSpace))
            return part::track;
        return none;
    }
    if (index >= kEchoOn && index <= kEchoLevel)
        return part::echo;
    if (index >= kSpaceOn && index <= kSpaceLevel)
        return part::space;
    if (index >= kOverdrive && index <= kOutput)
        return part::mixer;
    return none;
}

// What setValues would write: it moves a parameter only past this distance.
bool moves (float from, float to)
{
    return std::abs (to - from) > 1.0e-6f;
}
} // namespace

juce::StringArray VeskPelquenProcessor::applyReset (const juce::StringArray& keys)
{
    // Moves not yet in the parameter tree land in the history now, not inside the reset.
    apvts.copyState();

    Values cur {};
    for (size_t i = 0; i < cur.size(); ++i)
        cur[i] = params[i]->convertFrom0to1 (params[i]->getValue());

    const auto tracks = tracksOf (keys);
    bool changes = false;
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& part = resetPartOf (i);
        if (part.isEmpty() || ! keys.contains (part))
            continue;
        const int track = trackOfIndex (i);
        if (track >= 0 && ! tracks[(size_t) track])
            continue;
        // The default as the parameter holds it: some ranges cannot hold it exactly, and
        // a value already there must not count as a change.
        auto* param = params[(size_t) i];
        const float def = param->convertFrom0to1 (param->convertTo0to1 (getParamSpec (i).def));
        changes = changes || moves (cur[(size_t) i], def);
        cur[(size_t) i] = def;
    }

    const bool resetsPattern = keys.contains (part::pattern);
    auto pattern = bank.patterns[(size_t) patternSlot()];
    if (resetsPattern)
        for (int t = 0; t < kNumTracks; ++t)
            if (tracks[(size_t) t] && pattern.tracks[(size_t) t] != Track {})
            {
                pattern.tracks[(size_t) t] = Track {};
                changes = true;
            }

    const bool anyShore = std::any_of (shores.begin(), shores.end(), [] (const auto& s) { return s.has_value(); });
    const bool resetsShores = anyShore && keys.contains (part::shores);
    changes = changes || resetsShores;

    // Decided before any transaction opens: an empty named transaction would hand its
    // name to the next move that lands in the history (a pad DRIVE, automation).
    if (! changes)
        return {};

    auto list = keys;
    if (! anyShore)
        list.removeString (part::shores);

    setValues (cur, ui::undoName ("RESET  " + list.joinIntoString (" ")));
    if (resetsPattern)
        setPatternTo (pattern, {});
    if (resetsShores)
        vesk::vivuri::resetShores (shores, ferry, undoManager);
    return list;
}
