/*
 * Turns plain values such as a track index, a held step or a Step record into the strings painted
 * on the surface, and decides whether a panel is drawn lit. The functions keep no state between
 * calls; the caller passes in everything that can change. panelTitle assembles its text from the
 * smaller helpers, so a change to a suffix reaches each title that uses it. Steps, tracks and
 * pattern slots arrive counted from 0, with a negative held step meaning that none is held.
 */
#include "editor/SurfaceText.h"

#include "model/PelquenParams.h"

namespace vesk::pelquen::surface
{
namespace
{
// Built from its code point, so the middle dot does not depend on how the source file is encoded.
// It is constructed during static initialisation, so the functions using it should not be called
// from another file's static initialisers.
const juce::String dot = juce::String::charToString ((juce::juce_wchar) 0x00b7);

juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
} // namespace

juce::String patternLetter (int slot)
{
    // The clamp keeps the result a letter: slot 2 gives "C", -1 gives "A" and 12 gives "H".
    return juce::String::charToString ((juce::juce_wchar) ('A' + juce::jlimit (0, 7, slot)));
}

juce::String trackSuffix (int track)
{
    return "  " + dot + "  TRACK " + getTrackName (track);
}

juce::String lockSuffix (int heldStep)
{
    return heldStep < 0 ? juce::String() : "  " + dot + "  STEP " + juce::String (heldStep + 1) + " LOCKS";
}

juce::String panelTitle (layout::Section s, int track, int heldStep, int pattern)
{
    // Both suffixes are joined before the switch; with no step held the lock part is empty, so the
    // title ends after the track name.
    const auto voice = trackSuffix (track) + lockSuffix (heldStep);
    switch (s)
    {
        // The two escaped bytes are one accented letter in UTF-8, hence the utf8 helper. The N
        // after them is not a hex digit, so the second escape ends where it should.
        case layout::scorpionSection:  return utf8 ("01  EL ALACR\xc3\x81N");
        case layout::oscSection:       return "02  OSC" + voice;
        case layout::filterSection:    return "03  FILTER" + voice;
        case layout::envelopesSection: return "04  ENVELOPES" + voice;
        case layout::lfoSection:       return "05  LFO" + voice;
        case layout::bottomSection:    return "06  BOTTOM";
        case layout::trackSection:     return "07  TRACK" + voice;
        case layout::sequenceSection:  return "08  SEQUENCER";
        case layout::echoSpaceSection: return "09  ECHO " + dot + " SPACE";
        case layout::mixerSection:     return "10  THE MIXER";
        case layout::vivuriSection:    return "11  ZUVUVI";
        case layout::trigsSection:
            return "12  TRIGS  " + dot + "  PATTERN " + patternLetter (pattern) + trackSuffix (track);
        case layout::kNumSections: break;
    }
    return {};
}

bool panelLit (layout::Section s, Lights on)
{
    switch (s)
    {
        case layout::sequenceSection:
        case layout::trigsSection:     return on.seq;
        // Two effects share this panel, so either one keeps it lit.
        case layout::echoSpaceSection: return on.echo || on.space;
        case layout::vivuriSection:    return on.vivuri;
        default:                       return true;
    }
}

juce::String recordingNote (bool clockMoves, int playingPattern)
{
    return clockMoves ? "REC  |  PATTERN " + patternLetter (playingPattern) : juce::String ("REC  |  ARMED: PRESS PLAY");
}

juce::String heldStepTitle (int heldStep, bool trig)
{
    return "STEP " + juce::String (heldStep + 1) + (trig ? "  TRIG" : "  LOCK STEP");
}

juce::String microLabel (int micro)
{
    return "MICRO " + juce::String (micro);
}

bool hasLocks (const Step& step)
{
    for (const auto& l : step.locks)
        if (! l.isEmpty())
            return true;
    return false;
}

juce::String lockList (const Step& step, const std::function<juce::String (int, float)>& valueText)
{
    juce::StringArray items;
    for (const auto& l : step.locks)
        if (! l.isEmpty())
        {
            // An index past the table is capped to the last entry before the lookup; the lock
            // itself is left as it is.
            const int entry = juce::jmin ((int) l.param, kNumTrackEntries - 1);
            // An empty valueText would throw when called, so without one the bare number is shown.
            items.add (getTrackSpec (entry).name + " " + (valueText ? valueText (entry, l.value) : juce::String (l.value)));
        }
    return items.isEmpty() ? juce::String ("NO LOCKS YET: TURN A KNOB") : "LOCKS  " + items.joinIntoString ("   ");
}
} // namespace vesk::pelquen::surface
