// The hint line's rules: one case per rule, which rule wins when several hold, the
// edges of each threshold, and the state read from a processor.
#include "editor/Hints.h"
#include "processor/Processor.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace vesk::pelquen;
using hints::State;

namespace
{
// Defaults, with nothing asking for advice: SEQ on, something played, a pattern with
// trigs, the transport running.
State quiet()
{
    State s;
    // All parameters get their defaults first, and those the rules look at are then set by hand,
    // so a changed default cannot make a hint appear in an unrelated case.
    for (int i = 0; i < kNumParams; ++i)
        s.values[(size_t) i] = getParamSpec (i).def;
    s.values[kSeqOn] = 1.0f;
    for (int t = 0; t < kNumTracks; ++t)
    {
        // One oscillator up on each track is enough to keep the "every oscillator is down" rule
        // quiet.
        s.values[(size_t) paramIndex (t, kOsc1Level)] = 0.8f;
        s.values[(size_t) paramIndex (t, kEcho)] = 0.0f;
        s.values[(size_t) paramIndex (t, kSpace)] = 0.0f;
        s.values[(size_t) paramIndex (t, kMute)] = 0.0f;
    }
    s.values[kOutput] = 0.0f;
    s.values[kVivuriOn] = 0.0f;
    // Any count above 0 means that something has played. The cases for the opening hints set it to
    // 0.
    s.triggers = 12;
    s.standalone = true;
    s.playing = true;
    // Counted from 0, so the hints call this TRACK II.
    s.track = 1;
    return s;
}

// Writes to the track chosen at that moment, so a case that wants another track must change
// s.track before calling this.
void set (State& s, int entry, float v) { s.values[(size_t) paramIndex (s.track, entry)] = v; }

// Levels alone do not decide this rule: a drone or a ringing filter also keeps it quiet. So the
// helper sets VCA and resonance to values that do neither, and a case then raises one of them to
// switch the hint off.
void oscillatorsDown (State& s)
{
    for (int e : { kOsc1Level, kOsc2Level, kSub, kNoise })
        set (s, e, 0.0f);
    set (s, kVca, 0.0f);
    set (s, kResonance, 0.2f);
}
} // namespace

TEST (Hints, EachRuleAndItsEdges)
{
    struct Case
    {
        const char* what;
        std::function<void (State&)> make;
        const char* hint;
    };
    // Rows in pairs mark the thresholds. Output is still fine at -23 dB and counts as down at
    // -23.5. Pattern 7.9 is cut to 7, which is H; rounding would give 8, past the last letter. A
    // noise level of 0.01 is enough to count as a source, while a send of 0.01 is too small to be
    // reported.
    const Case cases[] {
        { "nothing to say", [] (State&) {}, "" },
        { "seq off before anything played", [] (State& s) { s.values[kSeqOn] = 0.0f; s.triggers = 0; },
          "SEQ IS OFF  |  ONLY YOUR KEYS PLAY" },
        { "seq off after the first note", [] (State& s) { s.values[kSeqOn] = 0.0f; }, "" },
        { "empty pattern C at start", [] (State& s) { s.patternEmpty = true; s.triggers = 0; s.values[kPattern] = 2.0f; },
          "PATTERN C IS EMPTY  |  CLICK A KEY OR A FOOTPRINT" },
        { "pattern 7.9 is H", [] (State& s) { s.patternEmpty = true; s.triggers = 0; s.values[kPattern] = 7.9f; },
          "PATTERN H IS EMPTY  |  CLICK A KEY OR A FOOTPRINT" },
        { "empty pattern after the first note", [] (State& s) { s.patternEmpty = true; }, "" },
        { "standalone, stopped, nothing played", [] (State& s) { s.playing = false; s.triggers = 0; },
          "PRESS PLAY (08) OR PLAY A NOTE" },
        { "in a host nobody presses play", [] (State& s) { s.playing = false; s.standalone = false; s.triggers = 0; }, "" },
        { "stopped after the first note", [] (State& s) { s.playing = false; }, "" },
        { "every oscillator down", oscillatorsDown, "TRACK II: EVERY OSCILLATOR IS DOWN" },
        { "down, but a drone", [] (State& s) { oscillatorsDown (s); set (s, kVca, 2.0f); }, "" },
        { "down, but the filter rings", [] (State& s) { oscillatorsDown (s); set (s, kResonance, 0.95f); }, "" },
        { "down, noise at 0.01 still counts", [] (State& s) { oscillatorsDown (s); set (s, kNoise, 0.01f); }, "" },
        { "down on another track only",
          [] (State& s) { s.track = 0; oscillatorsDown (s); s.track = 1; }, "" },
        { "muted", [] (State& s) { set (s, kMute, 1.0f); }, "TRACK II IS MUTED" },
        { "out at -23 dB", [] (State& s) { s.values[kOutput] = -23.0f; }, "" },
        { "out at -23.5 dB", [] (State& s) { s.values[kOutput] = -23.5f; }, "OUT IS ALL THE WAY DOWN" },
        { "echo send, echo off", [] (State& s) { set (s, kEcho, 0.3f); s.values[kEchoOn] = 0.0f; },
          "TRACK II SENDS TO ECHO, BUT ECHO IS OFF" },
        { "echo send, echo on", [] (State& s) { set (s, kEcho, 0.3f); s.values[kEchoOn] = 1.0f; }, "" },
        { "space send, space off", [] (State& s) { set (s, kSpace, 0.3f); s.values[kSpaceOn] = 0.0f; },
          "TRACK II SENDS TO SPACE, BUT SPACE IS OFF" },
        { "space send at 0.01", [] (State& s) { set (s, kSpace, 0.01f); s.values[kSpaceOn] = 0.0f; }, "" },
        { "zuvuvi on, only shore A", [] (State& s) { s.values[kVivuriOn] = 1.0f; },
          "ZUVUVI ON, NO SHORES YET  |  CLICK B TO TAKE A PRESET" },
        { "zuvuvi on with a shore", [] (State& s) { s.values[kVivuriOn] = 1.0f; s.anyShore = true; }, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case changes its own fresh state, so nothing carries over from one row to the next.
        auto s = quiet();
        c.make (s);
        EXPECT_EQ (hints::hintFor (s), juce::String (c.hint));
    }
}

TEST (Hints, TheFirstRuleThatHoldsWins)
{
    // Every rule holds at once; taking away the winner each time walks down the list.
    auto s = quiet();
    // From here on the state is made to satisfy every rule together. Shores are left unset, which
    // the last rule in the list needs.
    s.values[kSeqOn] = 0.0f;
    s.triggers = 0;
    s.patternEmpty = true;
    s.playing = false;
    oscillatorsDown (s);
    set (s, kMute, 1.0f);
    s.values[kOutput] = -24.0f;
    set (s, kEcho, 0.5f);
    s.values[kEchoOn] = 0.0f;
    set (s, kSpace, 0.5f);
    s.values[kSpaceOn] = 0.0f;
    s.values[kVivuriOn] = 1.0f;

    // Each entry pairs the hint expected at that point with the smallest change that ends it. The
    // order of the entries is the order of the rules, so a new rule needs its entry at the
    // matching place and its condition in the state above.
    const std::pair<const char*, std::function<void (State&)>> order[] {
        { "SEQ IS OFF  |  ONLY YOUR KEYS PLAY", [] (State& x) { x.values[kSeqOn] = 1.0f; } },
        { "PATTERN A IS EMPTY  |  CLICK A KEY OR A FOOTPRINT", [] (State& x) { x.patternEmpty = false; } },
        { "PRESS PLAY (08) OR PLAY A NOTE", [] (State& x) { x.playing = true; } },
        { "TRACK II: EVERY OSCILLATOR IS DOWN", [] (State& x) { set (x, kSub, 1.0f); } },
        { "TRACK II IS MUTED", [] (State& x) { set (x, kMute, 0.0f); } },
        { "OUT IS ALL THE WAY DOWN", [] (State& x) { x.values[kOutput] = 0.0f; } },
        { "TRACK II SENDS TO ECHO, BUT ECHO IS OFF", [] (State& x) { x.values[kEchoOn] = 1.0f; } },
        { "TRACK II SENDS TO SPACE, BUT SPACE IS OFF", [] (State& x) { x.values[kSpaceOn] = 1.0f; } },
        { "ZUVUVI ON, NO SHORES YET  |  CLICK B TO TAKE A PRESET", [] (State& x) { x.anyShore = true; } },
    };
    for (const auto& [hint, remove] : order)
    {
        // The hint is checked before its cause is removed. For instance, the mute hint can show
        // only once SUB is up, because the oscillator rule stands before it.
        EXPECT_EQ (hints::hintFor (s), juce::String (hint));
        remove (s);
    }
    // With all nine causes gone the line must be empty, which also shows that the state held no
    // further reason for a hint.
    EXPECT_EQ (hints::hintFor (s), juce::String());

    // The first three give way to the rest once anything has played.
    s = quiet();
    // quiet() leaves the trigger count at 12, so SEQ off, an empty pattern and a stopped transport
    // are all true here and still lose to the mute.
    s.values[kSeqOn] = 0.0f;
    s.patternEmpty = true;
    s.playing = false;
    set (s, kMute, 1.0f);
    EXPECT_EQ (hints::hintFor (s), juce::String ("TRACK II IS MUTED"));
}

TEST (Hints, ReadsTheProcessor)
{
    // Declared before the processor, so the temporary home is in place when the processor is built
    // and is removed only after it is gone.
    vesk::test::TempHome home;
    // JUCE hands this type to the next processor constructed, so it has to be set before p exists.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    VeskPelquenProcessor p;
    // Put back at once, so that processors made by later tests are not taken for standalone ones.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    p.setPatternTo (Pattern {}, {});
    // Track index 3 differs from the default of the first track, so the check on s.track shows
    // that it was really read.
    p.currentTrack.store (3);

    auto s = hints::read (p);
    EXPECT_TRUE (s.patternEmpty);
    EXPECT_TRUE (s.standalone);
    EXPECT_EQ (s.track, 3);
    EXPECT_FALSE (s.anyShore);
    EXPECT_EQ (s.values[kOutput], p.rawValues[kOutput]->load());

    // One trig on track IV's last step is enough; shore A never counts.
    auto last = p.bank.patterns[0].tracks[3].steps[63];
    // Step index 63 on the fourth track is the very last place to look. A search that ended at the
    // first track, or at 16 steps, would still call the pattern empty.
    last.trig = true;
    p.setStep (3, 63, last, {}, true);
    auto shores = p.shores;
    // Slot 0 is shore A. Filling it must not count as having a shore, so anyShore stays false
    // below.
    shores[0] = VeskPelquenProcessor::Shore { "A", {} };
    p.putShores (shores);
    s = hints::read (p);
    EXPECT_FALSE (s.patternEmpty);
    EXPECT_FALSE (s.anyShore);

    // Slot 7 is H, the last one, so the search has to run to the end of the list.
    shores[7] = VeskPelquenProcessor::Shore { "H", {} };
    p.putShores (shores);
    EXPECT_TRUE (hints::read (p).anyShore);
}
