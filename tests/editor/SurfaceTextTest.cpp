/*
 * Pins the wording the editor puts on its panels: titles, the recording note, the held-step row
 * and the list of locks, and which panels are lit for a given set of switches. The functions are
 * called directly with plain values, so no editor or processor is opened. Tracks, steps and
 * patterns go in counted from zero and must come out as a player reads them, as roman numerals,
 * numbers from 1 and letters from A.
 */
#include "editor/SurfaceText.h"

#include "model/PelquenParams.h"

#include <gtest/gtest.h>

using namespace vesk::pelquen;
using namespace vesk::pelquen::layout;

namespace
{
// The expected titles hold UTF-8 bytes written as escapes, so they are decoded explicitly; a plain
// const char* is meant for ASCII in juce::String.
juce::String utf8 (const char* s) { return juce::String (juce::CharPointer_UTF8 (s)); }
} // namespace

TEST (SurfaceText, PanelTitles)
{
    // A held value of -1 means no step is held, and 63 reads as STEP 64.
    struct Case { Section s; int track, held, pattern; const char* title; };
    // Out-of-range numbers stay on the last name: track 9 gives TRACK IV and pattern 11 gives
    // PATTERN H.
    const Case cases[] {
        { scorpionSection, 1, 4, 0, "01  EL ALACR\xc3\x81N" },
        { oscSection, 1, -1, 0, "02  OSC  \xc2\xb7  TRACK II" },
        { oscSection, 1, 4, 0, "02  OSC  \xc2\xb7  TRACK II  \xc2\xb7  STEP 5 LOCKS" },
        { filterSection, 0, 63, 0, "03  FILTER  \xc2\xb7  TRACK I  \xc2\xb7  STEP 64 LOCKS" },
        { envelopesSection, 3, -1, 0, "04  ENVELOPES  \xc2\xb7  TRACK IV" },
        { lfoSection, 2, 0, 0, "05  LFO  \xc2\xb7  TRACK III  \xc2\xb7  STEP 1 LOCKS" },
        { bottomSection, 2, 0, 0, "06  BOTTOM" },
        { trackSection, 9, -1, 0, "07  TRACK  \xc2\xb7  TRACK IV" },
        { sequenceSection, 1, 4, 0, "08  SEQUENCER" },
        { echoSpaceSection, 1, 4, 0, "09  ECHO \xc2\xb7 SPACE" },
        { mixerSection, 1, 4, 0, "10  THE MIXER" },
        { vivuriSection, 1, 4, 0, "11  ZUVUVI" },
        { trigsSection, 1, 4, 2, "12  TRIGS  \xc2\xb7  PATTERN C  \xc2\xb7  TRACK II" },
        { trigsSection, 0, -1, 11, "12  TRIGS  \xc2\xb7  PATTERN H  \xc2\xb7  TRACK I" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (surface::panelTitle (c.s, c.track, c.held, c.pattern), utf8 (c.title)) << c.title;

    // Real characters, not bytes: the accented A and the middle dot are one character each.
    const auto scorpion = surface::panelTitle (scorpionSection, 0, -1, 0);
    EXPECT_EQ (scorpion.length(), 14);
    EXPECT_EQ (scorpion[12], (juce::juce_wchar) 0x00c1);
    EXPECT_EQ (surface::trackSuffix (0)[2], (juce::juce_wchar) 0x00b7);
}

TEST (SurfaceText, WhichPanelsAreLit)
{
    // The set called none relies on the defaults of Lights being off.
    surface::Lights none, all { true, true, true, true }, echoOnly, spaceOnly;
    echoOnly.echo = true;
    spaceOnly.space = true;
    for (int s = 0; s < kNumSections; ++s)
    {
        const auto sec = (Section) s;
        EXPECT_TRUE (surface::panelLit (sec, all));
        // These four panels depend on a switch; the others stay lit even with everything off.
        const bool switched = sec == sequenceSection || sec == trigsSection || sec == echoSpaceSection || sec == vivuriSection;
        EXPECT_EQ (surface::panelLit (sec, none), ! switched) << s;
    }
    EXPECT_TRUE (surface::panelLit (echoSpaceSection, echoOnly));
    EXPECT_TRUE (surface::panelLit (echoSpaceSection, spaceOnly));
    EXPECT_FALSE (surface::panelLit (trigsSection, echoOnly));
}

TEST (SurfaceText, RecordingNoteAndHeldStepRow)
{
    EXPECT_EQ (surface::recordingNote (false, 3), "REC  |  ARMED: PRESS PLAY");
    EXPECT_EQ (surface::recordingNote (true, 3), "REC  |  PATTERN D");
    EXPECT_EQ (surface::heldStepTitle (4, false), "STEP 5  LOCK STEP");
    EXPECT_EQ (surface::heldStepTitle (4, true), "STEP 5  TRIG");
    EXPECT_EQ (surface::microLabel (0), "MICRO 0");
    EXPECT_EQ (surface::microLabel (-7), "MICRO -7");
    EXPECT_EQ (surface::microLabel (12), "MICRO 12");
}

TEST (SurfaceText, LockListInSlotOrder)
{
    const auto text = [] (int entry, float value) { return getTrackSpec (entry).id + "=" + juce::String (value); };

    Step empty;
    EXPECT_EQ (surface::lockList (empty, text), "NO LOCKS YET: TURN A KNOB");
    EXPECT_FALSE (surface::hasLocks (empty));

    // The cutoff is locked before the note and is listed first.
    Step two;
    two.setLock (kCutoff, 500.0f);
    two.setLock (kNote, 40.0f);
    EXPECT_TRUE (surface::hasLocks (two));
    EXPECT_EQ (surface::lockList (two, text), "LOCKS  CUTOFF Cutoff=500   NOTE Note=40");

    Step full;
    const int eight[] { 1, 2, 5, 6, 7, 8, 10, 11 };
    for (int e : eight)
        full.setLock (e, getTrackSpec (e).min);
    const auto list = surface::lockList (full, text);
    EXPECT_TRUE (list.startsWith ("LOCKS  NOTE "));
    int separators = 0;
    // Three spaces part two locks, while LOCKS is followed by only two, so eight locks give seven
    // matches.
    for (int i = list.indexOf ("   "); i >= 0; i = list.indexOf (i + 3, "   "))
        ++separators;
    EXPECT_EQ (separators, 7);
}
