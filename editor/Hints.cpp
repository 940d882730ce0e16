/*
 * Advice for the hint line comes from a plain snapshot of the processor, tested against rules in a
 * fixed order. The editor takes the snapshot, asks for the text and repaints only when it differs
 * from the one already kept. The order is the priority: a later rule is reached only when the
 * earlier ones fail.
 */
#include "editor/Hints.h"

#include "editor/Editor.h"

#include <cmath>

namespace vesk::pelquen::hints
{
namespace
{
// The cast drops the fraction, so 1.9 is slot 1, shown as B. A non-finite value falls back to slot
// 0.
int slotOf (float v) { return std::isfinite (v) ? juce::jlimit (0, kNumPatterns - 1, (int) v) : 0; }
} // namespace

juce::String hintFor (const State& s)
{
    const auto& v = s.values;
    const int t = juce::jlimit (0, kNumTracks - 1, s.track);
    const auto name = getTrackName (t);
    // Looks up the chosen track's own copy of a parameter; the global ones are read from v
    // directly.
    const auto entry = [&v, t] (int e) { return v[(size_t) paramIndex (t, e)]; };
    // Until anything has played the first steps of playing come first.
    const bool nothingPlayed = s.triggers == 0;

    // This rule and the next two need a trigger count of zero, so they give way to the mixing
    // advice below once something has played.
    if (v[kSeqOn] < 0.5f && nothingPlayed)
        return "SEQ IS OFF  |  ONLY YOUR KEYS PLAY";
    if (s.patternEmpty && nothingPlayed)
        return "PATTERN " + juce::String::charToString ((juce::juce_wchar) ('A' + slotOf (v[kPattern])))
             + " IS EMPTY  |  CLICK A KEY OR A FOOTPRINT";
    if (s.standalone && ! s.playing && nothingPlayed)
        return "PRESS PLAY (08) OR PLAY A NOTE";
    // A drone or a ringing filter sounds without oscillators.
    if (entry (kOsc1Level) < 0.01f && entry (kOsc2Level) < 0.01f && entry (kSub) < 0.01f && entry (kNoise) < 0.01f
        && juce::roundToInt (entry (kVca)) != 2 && entry (kResonance) < 0.9f)
        return "TRACK " + name + ": EVERY OSCILLATOR IS DOWN";
    if (entry (kMute) >= 0.5f)
        return "TRACK " + name + " IS MUTED";
    if (v[kOutput] < -23.0f)
        return "OUT IS ALL THE WAY DOWN";
    // A send warns only above 0.01, so a knob resting a hair over zero stays quiet.
    if (entry (kEcho) > 0.01f && v[kEchoOn] < 0.5f)
        return "TRACK " + name + " SENDS TO ECHO, BUT ECHO IS OFF";
    if (entry (kSpace) > 0.01f && v[kSpaceOn] < 0.5f)
        return "TRACK " + name + " SENDS TO SPACE, BUT SPACE IS OFF";
    if (v[kVivuriOn] > 0.5f && ! s.anyShore)
        return "ZUVUVI ON, NO SHORES YET  |  CLICK B TO TAKE A PRESET";
    return {};
}

bool patternEmpty (const Pattern& pattern)
{
    // The first trig found ends the search; a pattern without tracks or steps would count as
    // empty.
    for (const auto& track : pattern.tracks)
        for (const auto& step : track.steps)
            if (step.trig)
                return false;
    return true;
}

State read (const VeskPelquenProcessor& p)
{
    State s;
    for (int i = 0; i < kNumParams; ++i)
        s.values[(size_t) i] = p.rawValues[(size_t) i]->load();
    s.triggers = p.engine.triggerCount.load();
    s.patternEmpty = patternEmpty (p.bank.patterns[(size_t) p.patternSlot()]);
    s.standalone = p.isStandalone();
    s.playing = p.playing.load();
    s.track = p.currentTrack.load();
    // Index 0 is skipped because shore A stands for the knobs, so having it says nothing about a
    // stored preset.
    for (size_t i = 1; i < p.shores.size(); ++i)
        s.anyShore = s.anyShore || p.shores[i].has_value();
    return s;
}
} // namespace vesk::pelquen::hints

//==============================================================================

void VeskPelquenEditor::showHint()
{
    // hintText is replaced only after the comparison, as the move empties hint. Just the top 28
    // units of the area are repainted.
    auto hint = vesk::pelquen::hints::hintFor (vesk::pelquen::hints::read (processorRef));
    if (hint != hintText)
    {
        hintText = std::move (hint);
        content.repaint (scorpionArea.withHeight (28));
    }
}
