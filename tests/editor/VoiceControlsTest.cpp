/*
 * Pins the table of voice controls that voice::controls() returns: its order, and each control's
 * kind, caption, tooltip and bipolar flag. Kinds are checked against getTrackSpec, so the table
 * and the parameter specs have to change together, while the order and a choice of captions and
 * tooltips are written out literally. The track key texts are checked separately at the end.
 */
#include "editor/VoiceControls.h"

#include "model/PelquenParams.h"

#include <gtest/gtest.h>

#include <set>

using namespace vesk::pelquen;
using voice::Kind;

namespace
{
// Returns a reference into the table, which relies on controls() handing out lasting storage. A
// missing entry throws, which GoogleTest reports as a failure of the calling test.
const voice::Control& controlOf (int entry)
{
    for (const auto& c : voice::controls())
        if (c.entry == entry)
            return c;
    throw std::runtime_error ("no control");
}
} // namespace

TEST (VoiceControls, OneControlPerEntryInBindingOrder)
{
    // The order is not numeric: 51 to 55 sit between 16 and 17, 36 comes before 35, 41 before 40,
    // 46 to 44 run backwards, and 0 is last. A new entry needs its place here and a change to the
    // counts below.
    const int order[] { 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 51, 52, 53, 54, 55, 17, 18, 19, 20, 21, 22, 23, 24,
                        25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 35, 37, 38, 39, 41, 40, 42, 43,
                        46, 45, 44, 1, 2, 3, 47, 48, 49, 50, 0 };
    const auto& all = voice::controls();
    ASSERT_EQ (all.size(), std::size (order));
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ (all[i].entry, order[i]) << i;

    std::set<int> entries;
    int knobs = 0, choices = 0, toggles = 0;
    for (const auto& c : all)
    {
        entries.insert (c.entry);
        knobs += c.kind == Kind::knob;
        choices += c.kind == Kind::choice;
        toggles += c.kind == Kind::toggle;
    }
    // With 56 distinct entries, a smallest of 0 and a largest of 55, no number in that range can
    // be missing or repeated.
    EXPECT_EQ (entries.size(), 56u);
    EXPECT_EQ (*entries.begin(), 0);
    EXPECT_EQ (*entries.rbegin(), 55);
    EXPECT_EQ (knobs, 43);
    EXPECT_EQ (choices, 11);
    EXPECT_EQ (toggles, 2);
}

TEST (VoiceControls, KindFollowsTheTemplate)
{
    for (const auto& c : voice::controls())
    {
        const auto& spec = getTrackSpec (c.entry);
        SCOPED_TRACE (spec.name);
        // Any spec kind other than toggle or choice is expected to be a knob.
        const auto expected = spec.kind == kToggle ? Kind::toggle : spec.kind == kChoice ? Kind::choice : Kind::knob;
        EXPECT_EQ (c.kind, expected);
        // Knobs carry a caption, toggles a button text, choice boxes neither.
        EXPECT_EQ (c.text.isEmpty(), c.kind == Kind::choice);
        EXPECT_TRUE (c.tooltip.isNotEmpty());
    }
    EXPECT_EQ (controlOf (kSync).text, "SYNC");
    EXPECT_EQ (controlOf (kMute).text, "MUTE");
}

TEST (VoiceControls, SixBipolarKnobs)
{
    std::set<int> bipolar;
    for (const auto& c : voice::controls())
        if (c.bipolar)
            bipolar.insert (c.entry);
    // Comparing whole sets catches a knob that lacks the flag as well as one that carries it
    // wrongly.
    EXPECT_EQ (bipolar, (std::set<int> { kOsc1Fine, kOsc2Fine, kEnvAmount, kLfo1Depth, kLfo2Depth, kPan }));
}

TEST (VoiceControls, WordsTheUserSees)
{
    struct Case { int entry; const char* caption; const char* tooltip; };
    // The filter and amp envelopes share the captions A, D, S and R, so the tooltip has to tell
    // them apart. Choice boxes have an empty caption.
    const Case cases[] {
        { kFSustain, "S", "FILTER ENV: SUSTAIN" },
        { kASustain, "S", "AMP ENV: SUSTAIN" },
        { kFAttack, "A", "FILTER ENV: ATTACK (0.5 ms .. 10 s, analog curves)" },
        { kADecay, "D", "AMP ENV: DECAY (0.5 ms .. 10 s, analog curves)" },
        { kFRelease, "R", "FILTER ENV: RELEASE (0.5 ms .. 10 s, analog curves). It only acts with F SUSTAIN up: at 0 the DECAY has already closed the ladder" },
        { kARelease, "R", "AMP ENV: RELEASE (0.5 ms .. 10 s, analog curves)" },
        { kOsc2Pw, "PW", "OSC 2 PW" },
        { kOsc2Level, "LEVEL", "OSC 2 LEVEL" },
        { kF2Res, "RES 2", "FILTER 2 RESONANCE" },
        { kPan, "PAN", "PAN" },
        { kLfo2Wave, "", "LFO 2 WAVE: SINE, TRI, SQUARE, SAW, RAMP, S&H" },
        { kLfo2Rate, "RATE", "LFO 2 RATE (FREE only): 0.05 Hz .. 250 Hz" },
        { kLfo1Depth, "DEPTH", "LFO 1 DEPTH: how far, either way" },
        { kLfo2Dest, "", "LFO 2 DEST: where it goes (PITCH, OSC 2, PW, CUTOFF, RES, DRIVE, FILTER 2, AMP, PAN, NOISE, the other LFO's DEPTH)" },
        { kLfo1Sync, "", "LFO 1 SYNC: FREE (RATE, 0.05 Hz .. 250 Hz: into audio, a growl) or in time with the song" },
        { kDrift, "DRIFT", "DRIFT: an old voice wandering: the pitch, OSC 2 against OSC 1, the cutoff, and each note's own envelope times and cutoff. 0 = exact" },
        { kVca, "", "VCA: ENV (the amp envelope), GATE (open while the note is held), DRONE (always open: the track never stops)" },
        { kEcho, "ECHO", "ECHO SEND: into the suite's ECHO (09)" },
    };
    for (const auto& c : cases)
    {
        // Traced by tooltip, because captions repeat or are empty.
        SCOPED_TRACE (c.tooltip);
        EXPECT_EQ (controlOf (c.entry).text, c.caption);
        EXPECT_EQ (controlOf (c.entry).tooltip, c.tooltip);
    }
}

TEST (VoiceControls, TrackKeys)
{
    EXPECT_EQ (voice::trackKeyText (2), "TRACK III");
    EXPECT_TRUE (voice::trackKeyTooltip (2).startsWith ("TRACK III: its knobs below"));
    EXPECT_EQ (voice::trackKeyTooltip (0),
               "TRACK I: its knobs below (or click its pair of legs on the scorpion; keys 1 .. 4). OPTION-click: MUTE");
    // An index past the last track gives the last track's text: 9 reads as TRACK IV.
    EXPECT_EQ (voice::trackKeyText (9), "TRACK IV");
}
