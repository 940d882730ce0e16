/*
 * Plays small hand-built patterns through the engine's sequencer and compares what sounded, and
 * when, with positions worked out from tempo and step length. Each test fills a bank, hands it to
 * a rig, starts the clock through the rig or a host transport, renders a number of samples, then
 * reads the recorded hits and the engine's own state. The bank goes in before playback, and an
 * edit made later needs another setBank. Outside the timing table the tempo is 120 BPM at 48 kHz,
 * so a beat is 24000 samples and an unswung step at normal speed is 6000.
 */
#include "support/EngineRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace vesk::pelquen;
using vesk::test::EngineRig;
using vesk::test::Hit;

namespace
{
// The tolerance in the time checks: a trig is expected to within one of these blocks, not to the
// sample.
constexpr int sub = Engine::subBlock;

// The defaults give a plain trig exactly on its step. The casts narrow to the step's 8-bit fields,
// and micro stays signed because a trig may be early.
Step trigStep (int cond = kCondAlways, int micro = 0)
{
    Step s;
    s.trig = true;
    s.cond = static_cast<std::uint8_t> (cond);
    s.micro = static_cast<std::int8_t> (micro);
    return s;
}

// Which passes of a track played, as a string of 0 and 1.
std::string passesPlayed (const std::vector<Hit>& hits, double beatsPerSample, double unit, int len, int passes)
{
    std::string bits (static_cast<size_t> (passes), '0');
    for (const auto& h : hits)
    {
        // Rounding to the nearest step absorbs the few samples a hit sits off the grid. At 120
        // BPM, sample 12000 is beat 0.5, so n is 2 with a unit of 0.25, and a track of length 2 is
        // then on pass 1.
        const auto n = static_cast<long long> (std::llround (static_cast<double> (h.sample) * beatsPerSample / unit));
        const auto pass = n / len;
        // Hits beyond the last wanted pass are dropped, which also keeps the index inside the
        // string.
        if (pass >= 0 && pass < passes)
            bits[static_cast<size_t> (pass)] = '1';
    }
    return bits;
}
} // namespace

//==============================================================================
// Trigger times follow tempo, speed, swing and micro timing to within one sub-block.
struct TimingCase
{
    double bpm;
    // An index for getSpeedFactor, not a factor itself; a step lasts 0.25 beats divided by the
    // factor it returns.
    int speed;
    // The share of a step by which odd-numbered steps are delayed; even steps stay on the grid.
    float swing;
    // Offset in 48ths of a step, negative for early: 23 is 0.479 of a step late.
    int micro;
};

class TriggerTimes : public ::testing::TestWithParam<TimingCase> {};

TEST_P (TriggerTimes, LandInTheSubBlockOfTheirTime)
{
    const auto c = GetParam();
    EngineRig rig;
    Bank bank;
    auto& track = bank.patterns[0].tracks[0];
    track.speed = c.speed;
    // Half of the 16 steps stay empty, so the ninth expected hit is step 16, the first of the
    // second pass, and a wrong wrap shows up as a large time error.
    for (int k = 0; k < 8; ++k)
        track.steps[static_cast<size_t> (k)] = trigStep (kCondAlways, c.micro);
    rig.setBank (bank);
    rig.values[kSwing] = c.swing;
    rig.play (c.bpm);

    const double unit = 0.25 / getSpeedFactor (c.speed);
    const double samplesPerBeat = 48000.0 * 60.0 / c.bpm;
    // Twenty steps cover one full pass of 16 and the first four steps of the next.
    const double spanBeats = 20 * unit;
    rig.render (static_cast<long long> (spanBeats * samplesPerBeat));

    std::vector<double> expected;
    for (int n = 0; n < 20; ++n)
    {
        if (n % 16 >= 8)
            continue;
        // Swing and micro timing add up. With swing 0.6 and micro 23, step 1 lands at 1 + 0.6 +
        // 0.479 = 2.079 steps, still ahead of step 2 at 2.479, so the list stays in time order and
        // can be matched by index.
        const double beat = n * unit + (n % 2 == 1 ? c.swing * unit : 0.0) + c.micro / 48.0 * unit;
        // A trig placed before beat 0 is not expected at all: with micro -23 the first entry is
        // step 1, at 0.521 steps. Trigs in the last step of the span are left out because they sit
        // too near the end of the render to be relied on.
        if (beat >= 0.0 && beat < spanBeats - unit)
            expected.push_back (beat * samplesPerBeat);
    }

    const auto hits = rig.hitsOf (0);
    // More hits than expected are fine, since the render runs one step past the last time checked;
    // fewer would make the loop below read past the end.
    ASSERT_GE (hits.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE ("trig " + std::to_string (i));
        const double blockStart = std::floor (expected[i] / sub) * sub;
        EXPECT_NEAR (static_cast<double> (hits[i].sample), blockStart, sub);
    }
}

INSTANTIATE_TEST_SUITE_P (TempoSpeedSwingMicro, TriggerTimes,
                          ::testing::Values (TimingCase { 120.0, 4, 0.0f, 0 },
                                             TimingCase { 97.0, 4, 0.0f, 0 },
                                             TimingCase { 174.0, 6, 0.0f, 0 },
                                             TimingCase { 120.0, 2, 0.0f, 0 },
                                             TimingCase { 133.0, 3, 0.0f, 0 },
                                             TimingCase { 120.0, 0, 0.0f, 0 },
                                             TimingCase { 120.0, 4, 0.6f, 0 },
                                             TimingCase { 88.0, 5, 0.3f, 0 },
                                             TimingCase { 120.0, 4, 0.6f, 23 },  // a swung step lands 1.079 steps late
                                             TimingCase { 120.0, 4, 0.0f, -23 }, // step 0 early: never before the start
                                             TimingCase { 150.0, 6, 0.2f, 11 }));

//==============================================================================
// Trig conditions over several passes.
struct CondTrig
{
    int track, step, cond;
};

struct CondCase
{
    const char* name;
    int length;                 // of every track used
    std::vector<CondTrig> trigs;
    int observed;               // the track whose passes are checked
    bool fill;
    const char* expected;       // one character per pass
};

class Conditions : public ::testing::TestWithParam<CondCase> {};

TEST_P (Conditions, PlayOnTheirPasses)
{
    const auto& c = GetParam();
    EngineRig rig;
    Bank bank;
    // Every track gets the same length so that passes line up across tracks, which the neighbour
    // conditions need for a pass-by-pass comparison.
    for (auto& tr : bank.patterns[0].tracks)
        tr.length = c.length;
    for (const auto& t : c.trigs)
        bank.patterns[0].tracks[static_cast<size_t> (t.track)].steps[static_cast<size_t> (t.step)] = trigStep (t.cond);
    rig.setBank (bank);
    rig.engine->fill.store (c.fill);
    rig.play (120.0);

    // The expected string also sets how long to render: one character is one pass.
    const int passes = static_cast<int> (std::string (c.expected).size());
    const double unit = 0.25;
    // Stops one sub-block short of the pass after the last, so no trig of that pass is reached.
    rig.render (static_cast<long long> (passes * c.length * unit * 24000.0) - sub, 32);

    // Several trigs on the observed track: the last of them decides its pass bit.
    std::vector<Hit> observedHits;
    const CondTrig* lastTrig = nullptr;
    // Later entries overwrite earlier ones, so the order of the trigs in a case matters: the one
    // under test has to be the track's last.
    for (const auto& t : c.trigs)
        if (t.track == c.observed)
            lastTrig = &t;
    // Catches a case whose observed track has no trig before the pointer is read below.
    ASSERT_NE (lastTrig, nullptr);
    for (const auto& h : rig.hitsOf (c.observed))
    {
        const auto n = std::llround (static_cast<double> (h.sample) * rig.beatsPerSample() / unit);
        // Keeps the hits of the deciding step alone. In "notPre", step 0 plays on passes 0, 2, 4
        // and 6 and step 1 on the others; counting both would give all ones and hide the condition
        // under test.
        if (n % c.length == lastTrig->step)
            observedHits.push_back (h);
    }
    EXPECT_EQ (passesPlayed (observedHits, rig.beatsPerSample(), unit, c.length, passes), c.expected);
}

// Lengths of 2 and 3 show that conditions count passes of the track, not steps. In
// "alwaysLeavesPreAlone" step 0 stores false on pass 0, the unconditional step 1 stores nothing,
// and step 2 still reads that false. "preStartsTrue" reads PRE before anything was stored. In
// "neiFollowsTheTrackBefore" both trigs share a step, so the earlier track must be decided first.
// The last case wraps around from the first track to the fourth, and sits on step 1 so that the
// fourth track's result from step 0 is already there.
INSTANTIATE_TEST_SUITE_P (
    Passes, Conditions,
    ::testing::Values (
        CondCase { "always", 1, { { 0, 0, kCondAlways } }, 0, false, "11111111" },
        CondCase { "oneOfTwo", 1, { { 0, 0, kCond1of2 } }, 0, false, "10101010" },
        CondCase { "twoOfTwo", 1, { { 0, 0, kCond2of2 } }, 0, false, "01010101" },
        CondCase { "oneOfThree", 1, { { 0, 0, kCond1of3 } }, 0, false, "10010010" },
        CondCase { "twoOfThree", 1, { { 0, 0, kCond2of3 } }, 0, false, "01001001" },
        CondCase { "threeOfThree", 1, { { 0, 0, kCond3of3 } }, 0, false, "00100100" },
        CondCase { "oneOfFour", 2, { { 0, 1, kCond1of4 } }, 0, false, "10001000" },
        CondCase { "twoOfFour", 1, { { 0, 0, kCond2of4 } }, 0, false, "01000100" },
        CondCase { "threeOfFour", 1, { { 0, 0, kCond3of4 } }, 0, false, "00100010" },
        CondCase { "fourOfFour", 3, { { 0, 2, kCond4of4 } }, 0, false, "00010001" },
        CondCase { "first", 1, { { 0, 0, kCondFirst } }, 0, false, "10000000" },
        CondCase { "notFirst", 1, { { 0, 0, kCondNotFirst } }, 0, false, "01111111" },
        CondCase { "fillWithoutFill", 1, { { 0, 0, kCondFill } }, 0, false, "0000" },
        CondCase { "fillHeld", 1, { { 0, 0, kCondFill } }, 0, true, "1111" },
        CondCase { "notFillHeld", 1, { { 0, 0, kCondNotFill } }, 0, true, "0000" },
        CondCase { "notFill", 1, { { 0, 0, kCondNotFill } }, 0, false, "1111" },
        CondCase { "preFollowsTheTrackItself", 2, { { 0, 0, kCond1of2 }, { 0, 1, kCondPre } }, 0, false, "10101010" },
        CondCase { "notPre", 2, { { 0, 0, kCond1of2 }, { 0, 1, kCondNotPre } }, 0, false, "01010101" },
        CondCase { "alwaysLeavesPreAlone", 3, { { 0, 0, kCond2of2 }, { 0, 1, kCondAlways }, { 0, 2, kCondPre } }, 0, false, "010101" },
        CondCase { "preStartsTrue", 1, { { 0, 0, kCondPre } }, 0, false, "1111" },
        CondCase { "neiFollowsTheTrackBefore", 1, { { 0, 0, kCond1of3 }, { 1, 0, kCondNei } }, 1, false, "10010010" },
        CondCase { "notNei", 1, { { 0, 0, kCond1of3 }, { 1, 0, kCondNotNei } }, 1, false, "01101101" },
        CondCase { "neiOfTrackOneLooksAtTrackFour", 2, { { 3, 0, kCond1of2 }, { 0, 1, kCondNei } }, 0, false, "10101010" }),
    [] (const auto& info) { return std::string (info.param.name); });

// 1ST counts the passes of track I before a start in the middle of a song.
TEST (ConditionsMidSong, FirstPlaysOnThePassOfTrackOnesCompletedPasses)
{
    EngineRig rig;
    Bank bank;
    auto& p = bank.patterns[0];
    p.tracks[0].length = 16; // one pass done at beat 4: loopCount 1
    p.tracks[1].length = 4;  // already on its pass 4 at beat 4: never plays
    p.tracks[2].length = 32; // its pass 1 starts at beat 8
    // All three tracks carry the same condition on step 0, so their lengths alone decide which of
    // them plays.
    for (int t = 0; t < 3; ++t)
        p.tracks[static_cast<size_t> (t)].steps[0] = trigStep (kCondFirst);
    rig.setBank (bank);
    rig.transport.hostSync = true;
    rig.transport.playing = true;
    rig.transport.bpm = 120.0;
    // Beat 4 is step 16: pass 1 of the first track, pass 4 of the second, and the middle of pass 0
    // of the third.
    rig.transport.ppq = 4.0;
    // Sixteen beats, up to beat 20, give the first track three more passes and the third one more,
    // so a single hit on each proves that the condition holds just once.
    rig.render (16 * 24000, 64);

    EXPECT_EQ (rig.engine->loopCount, 1);
    // Hit samples count from the start of the render, which is beat 4 of the song. The 0.01 beats
    // allowed below are 240 samples.
    const auto beatOf = [] (const Hit& h) { return 4.0 + static_cast<double> (h.sample) / 24000.0; };
    const auto one = rig.hitsOf (0);
    ASSERT_EQ (one.size(), 1u);
    EXPECT_NEAR (beatOf (one[0]), 4.0, 0.01);
    EXPECT_TRUE (rig.hitsOf (1).empty());
    const auto three = rig.hitsOf (2);
    ASSERT_EQ (three.size(), 1u);
    EXPECT_NEAR (beatOf (three[0]), 8.0, 0.01);
}

// A muted track's percentage trigs still draw from the shared random state and store PRE.
TEST (ConditionsMuted, PercentTrigsOnAMutedTrackStillDrawAndStorePre)
{
    // Each run builds a fresh rig, so both start from the same random state and their draws can be
    // compared. The second track's NEI trig repeats the first track's decisions, which keeps them
    // visible even when the first is muted.
    const auto run = [] (bool muteFirst) {
        EngineRig rig;
        Bank bank;
        for (auto& tr : bank.patterns[0].tracks)
            tr.length = 1;
        bank.patterns[0].tracks[0].steps[0] = trigStep (kCond50Percent);
        bank.patterns[0].tracks[1].steps[0] = trigStep (kCondNei);
        rig.setBank (bank);
        rig.values[paramIndex (0, kMute)] = muteFirst ? 1.0f : 0.0f;
        rig.play (120.0);
        rig.render (32 * 6000 - sub, 32);
        return std::make_pair (passesPlayed (rig.hitsOf (0), rig.beatsPerSample(), 0.25, 1, 32),
                               passesPlayed (rig.hitsOf (1), rig.beatsPerSample(), 0.25, 1, 32));
    };

    const auto [heard, follower] = run (false);
    // Both outcomes must occur among the 32 draws; a string of all ones or all zeros would let the
    // comparisons below pass without showing anything.
    EXPECT_NE (heard.find ('0'), std::string::npos);
    EXPECT_NE (heard.find ('1'), std::string::npos);
    EXPECT_EQ (follower, heard);

    const auto [mutedHeard, mutedFollower] = run (true);
    EXPECT_EQ (mutedHeard, std::string (32, '0'));
    EXPECT_EQ (mutedFollower, heard); // same draws, same PRE, though nothing of track I sounded
}

//==============================================================================
// A pattern change waits for the bar line; a pending note-off keeps its place in time.
TEST (PatternChange, SwitchesAtTheBarLineAndRebasesTheNoteOff)
{
    EngineRig rig;
    Bank bank;
    auto& a = bank.patterns[0].tracks[0];
    a.steps[0] = trigStep();
    a.steps[14] = trigStep();
    // The choice value 8 stands for 4 steps, one beat. Step 14 is at beat 3.5, so the end falls
    // half a beat after the pattern has changed.
    a.steps[14].setLock (kLength, 8.0f); // 4 steps: ends at beat 4.5, past the bar line
    auto& b = bank.patterns[1].tracks[0];
    b.steps[8] = trigStep();
    b.steps[8].setLock (kNote, 48.0f);
    rig.setBank (bank);
    rig.play (120.0);

    long long gateOffAt = -1;
    rig.render (7 * 24000, 16, [&] (long long now) {
        // Asked for at beat 2, halfway through the bar, so an immediate switch would lose step 14
        // and fail the hit count.
        if (now == 2 * 24000)
            rig.values[kPattern] = 1.0f;
        // Watching starts one sub-block after step 14 is due, because the gate may be closed
        // between the first note's end and that trig. Only the first closed reading is kept.
        if (gateOffAt < 0 && now > 3.5 * 24000 + sub && ! rig.engine->voices[0].gate)
            gateOffAt = now;
    });

    const auto hits = rig.hitsOf (0);
    ASSERT_EQ (hits.size(), 3u);
    EXPECT_NEAR (static_cast<double> (hits[1].sample), 3.5 * 24000, sub); // step 14 of A
    EXPECT_NEAR (static_cast<double> (hits[2].sample), 6.0 * 24000, sub); // step 8 of B, counted from the bar
    EXPECT_EQ (hits[2].note, 48.0f);                                    // A's step 0 at beat 4 never played
    EXPECT_EQ (rig.engine->playingPattern, 1);
    EXPECT_DOUBLE_EQ (rig.engine->patternStart, 4.0);
    // Two sub-blocks of slack, as the gate is polled between blocks and not at the exact moment it
    // closes.
    EXPECT_NEAR (static_cast<double> (gateOffAt), 4.5 * 24000, 2 * sub);
}

TEST (PatternChange, WhileStoppedSwitchesAtOnceAndStartsFromStepZero)
{
    EngineRig rig;
    Bank bank;
    bank.patterns[3].tracks[0].steps[0] = trigStep();
    bank.patterns[3].tracks[0].steps[0].setLock (kNote, 50.0f);
    rig.setBank (bank);
    rig.values[kPattern] = 3.7f; // truncated
    // This render runs while stopped: the change has to take effect here, with no bar line to wait
    // for.
    rig.render (64);
    EXPECT_EQ (rig.engine->playingPattern, 3);
    rig.play (120.0);
    rig.render (64);
    const auto hits = rig.hitsOf (0);
    ASSERT_EQ (hits.size(), 1u);
    // The first render used up samples 0 to 63, so step 0 sounds on the very first sample after
    // play.
    EXPECT_EQ (hits[0].sample, 64);
    EXPECT_EQ (hits[0].note, 50.0f);
}

//==============================================================================
// A host jump of more than 0.05 beats cuts the sequenced notes; 0.05 is not a jump.
class HostJump : public ::testing::TestWithParam<std::pair<double, bool>> {};

TEST_P (HostJump, CutsSequencedNotesOnlyAboveTheThreshold)
{
    const auto [jump, cuts] = GetParam();
    EngineRig rig;
    Bank bank;
    bank.patterns[0].tracks[0].steps[0] = trigStep();
    // A note without a timed end, so if its gate closes the jump has closed it. The track's next
    // trig is a whole pass away at beat 4, beyond the largest jump, so nothing reopens the gate
    // either.
    bank.patterns[0].tracks[0].steps[0].setLock (kLength, 12.0f); // INF
    rig.setBank (bank);
    rig.transport.hostSync = true;
    rig.transport.playing = true;
    rig.transport.bpm = 120.0;
    rig.transport.ppq = 0.0;
    rig.render (512 * 8, 512);
    ASSERT_TRUE (rig.engine->voices[0].gate);

    const double last = rig.engine->lastPpq;
    double p = last + jump;
    // Adding the jump to the last position can round up, making 0.05 measure as slightly more and
    // cross the threshold. Stepping down one representable value at a time removes that excess;
    // 0.0501 stays well above the limit.
    while (std::abs (p - last) > std::abs (jump)) // exactly the jump as the engine measures it
        p = std::nextafter (p, last);
    rig.transport.ppq = p;
    rig.render (512, 512);
    EXPECT_EQ (rig.engine->voices[0].gate, ! cuts);
    // -1 means no note-off is pending. It holds in both outcomes: the held note never had one, and
    // a cut leaves none behind.
    EXPECT_EQ (rig.engine->lanes[0].noteOffAt, -1.0);
}

INSTANTIATE_TEST_SUITE_P (Threshold, HostJump,
                          ::testing::Values (std::make_pair (0.05, false), std::make_pair (0.0501, true),
                                             std::make_pair (-0.0501, true), std::make_pair (2.0, true)));

TEST (HostJump, BackBeforeThePatternStartRestartsFromZero)
{
    EngineRig rig;
    Bank bank;
    bank.patterns[1].tracks[0].steps[0] = trigStep();
    rig.setBank (bank);
    rig.transport.hostSync = true;
    rig.transport.playing = true;
    rig.transport.bpm = 120.0;
    rig.render (3 * 24000, 512);
    rig.values[kPattern] = 1.0f;
    rig.render (2 * 24000, 512); // past the bar line at beat 4
    // Proves that the switch moved the start to beat 4. Without it the start would still be 0 and
    // the final check would pass for nothing.
    ASSERT_DOUBLE_EQ (rig.engine->patternStart, 4.0);
    // Beat 1 lies before the pattern's start at 4, where a position counted from that start would
    // be negative.
    rig.transport.ppq = 1.0;
    rig.render (512, 512);
    EXPECT_DOUBLE_EQ (rig.engine->patternStart, 0.0);
}

//==============================================================================
TEST (SkipStep, PassesOverTheMarkedStepOnceThenExpires)
{
    EngineRig rig;
    Bank bank;
    for (int k = 0; k < 16; ++k)
        bank.patterns[0].tracks[0].steps[static_cast<size_t> (k)] = trigStep();
    rig.setBank (bank);
    rig.play (120.0);
    rig.render (sub);
    // Set once playback is under way and long before step 5 is due at sample 30000.
    rig.engine->lanes[0].skipStep = 5;
    rig.render (24 * 6000 - sub);

    std::vector<long long> steps;
    for (const auto& h : rig.hitsOf (0))
        steps.push_back (std::llround (static_cast<double> (h.sample) / 6000.0));
    EXPECT_EQ (std::count (steps.begin(), steps.end(), 5), 0);
    EXPECT_EQ (std::count (steps.begin(), steps.end(), 21), 1);
    // 24 steps are rendered, 0 to 23, and one is passed over. Step 21 is step 5 of the second pass
    // and plays again, because the mark is back at -1, meaning none.
    EXPECT_EQ (steps.size(), 23u);
    EXPECT_EQ (rig.engine->lanes[0].skipStep, -1);
}

TEST (SkipStep, ExpiresOnceItsStepHasPassed)
{
    EngineRig rig;
    Bank bank;
    bank.patterns[0].tracks[0].steps[0] = trigStep();
    rig.setBank (bank);
    rig.play (120.0);
    rig.render (4 * 6000);
    // Playback has reached step 4. A mark that stayed would wait for step 2 of the next pass, so
    // it has to clear even though no trig ever meets it.
    rig.engine->lanes[0].skipStep = 2; // a step with nothing on it, long gone
    rig.render (sub);
    EXPECT_EQ (rig.engine->lanes[0].skipStep, -1);
}

//==============================================================================
// Slides: a slide right after a note whose timed end falls on the slide step ties onto it.
struct SlideCase
{
    const char* name;
    float length;    // LENGTH choice of the first note
    int slideStep;
    // Whether the slide ties on: the gate then stays open from the first note into the second.
    // Otherwise the gate closes in between and the second note starts afresh.
    bool glides;
};

class Slides : public ::testing::TestWithParam<SlideCase> {};

TEST_P (Slides, TieOrRestart)
{
    const auto& c = GetParam();
    EngineRig rig;
    Bank bank;
    auto& tr = bank.patterns[0].tracks[0];
    tr.steps[0] = trigStep();
    tr.steps[0].setLock (kLength, c.length);
    tr.steps[static_cast<size_t> (c.slideStep)] = trigStep();
    tr.steps[static_cast<size_t> (c.slideStep)].slide = true;
    tr.steps[static_cast<size_t> (c.slideStep)].setLock (kNote, 43.0f);
    rig.setBank (bank);
    rig.play (120.0);

    bool gateDropped = false;
    // Block ends are polled up to one step after the slide. Time 0 is left out, since the first
    // trig may not have opened the gate yet.
    rig.render ((c.slideStep + 1) * 6000, 16, [&] (long long now) {
        if (now > 0 && ! rig.engine->voices[0].gate)
            gateDropped = true;
    });

    const auto hits = rig.hitsOf (0);
    ASSERT_EQ (hits.size(), 2u);
    EXPECT_NEAR (static_cast<double> (hits[1].sample), c.slideStep * 6000.0, sub);
    EXPECT_EQ (hits[1].slid, c.glides);
    EXPECT_EQ (gateDropped, ! c.glides);
    if (c.glides)
    {
        EXPECT_GE (rig.engine->voices[0].glide, 0.07f);
        // One step, 0.125 s, after the slide began, the pitch is still below its target of 43, so
        // it moved gradually instead of jumping.
        EXPECT_LT (rig.engine->voices[0].pitch, 43.0f); // still on its way
    }
}

// The length choices used here are 2 for half a step, 4 for one step, 6 for two and 12 for no end.
// A note of one step ends at sample 6000, right on a slide at step 1, and ties; with the slide at
// step 3, sample 18000, the gap of two steps forces a restart. Half a step ends at 3000, already
// too early for step 1.
INSTANTIATE_TEST_SUITE_P (
    Lengths, Slides,
    ::testing::Values (SlideCase { "oneStepTies", 4.0f, 1, true },
                       SlideCase { "twoStepsTie", 6.0f, 2, true },
                       SlideCase { "infiniteHoldsThroughEmptySteps", 12.0f, 8, true },
                       SlideCase { "endedEarlierRestarts", 2.0f, 1, false },
                       SlideCase { "endedStepsEarlierRestarts", 4.0f, 3, false }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (Locks, TriglessStepAddsLocksToTheSoundingNoteEvenWhenMuted)
{
    EngineRig rig;
    Bank bank;
    auto& tr = bank.patterns[0].tracks[0];
    tr.steps[0] = trigStep();
    tr.steps[0].setLock (kResonance, 0.4f);
    // A lock on a step without a trig: it adds to the locks of the note before it and starts
    // nothing.
    tr.steps[2].setLock (kCutoff, 300.0f);
    tr.steps[4] = trigStep();
    tr.steps[4].setLock (kDrive, 0.2f);
    rig.setBank (bank);
    rig.play (120.0);

    rig.render (3 * 6000);
    // A reference, so the later checks read the voice as it is after each further render.
    const auto& voice = rig.engine->voices[0];
    EXPECT_EQ (voice.lockMask, (1ull << kResonance) | (1ull << kCutoff));
    EXPECT_EQ (voice.locks[kCutoff], 300.0f);

    rig.values[paramIndex (0, kMute)] = 1.0f;
    tr.steps[6].setLock (kCutoff, 900.0f);
    // The edit to step 6 reaches the engine through this second setBank, made while playing; the
    // position carries on.
    rig.setBank (bank);
    // Runs from step 3 through step 6. Had step 4 played, its mask of drive alone would have
    // replaced both bits.
    rig.render (4 * 6000);
    // Step 4's trig was muted: the mask stays; step 6's trigless lock still lands.
    EXPECT_EQ (voice.lockMask, (1ull << kResonance) | (1ull << kCutoff));
    EXPECT_EQ (voice.locks[kCutoff], 900.0f);

    rig.values[paramIndex (0, kMute)] = 0.0f;
    // Ends after step 16, the next pass's step 0, and before step 18, where the cutoff lock of
    // step 2 would join the mask again.
    rig.render (10 * 6000); // step 0 of the next pass replaces the mask with its own
    EXPECT_EQ (voice.lockMask, 1ull << kResonance);
}

TEST (Locks, NoteVelocityAndLengthComeFromTheStep)
{
    EngineRig rig;
    Bank bank;
    auto& tr = bank.patterns[0].tracks[0];
    tr.steps[0] = trigStep();
    // Halfway between two notes, 40.5 goes to the even one, 40; rounding halves up would give 41.
    tr.steps[0].setLock (kNote, 40.5f); // halves round to even
    tr.steps[0].setLock (kVelocity, 0.3f);
    tr.steps[0].setLock (kLength, 2.0f); // half a step
    tr.steps[0].accent = true;
    rig.setBank (bank);
    rig.play (120.0);
    rig.render (sub);
    const auto& voice = rig.engine->voices[0];
    EXPECT_EQ (voice.targetNote, 40.0f);
    EXPECT_EQ (voice.velocity, 1.0f); // accent plays a soft note at full velocity
    // Half a step of 0.25 beats is 0.125 beats, or 3000 samples. The render below goes one
    // sub-block past that before looking at the gate.
    EXPECT_DOUBLE_EQ (rig.engine->lanes[0].noteOffAt, 0.125);
    rig.render (3000 + sub);
    EXPECT_FALSE (voice.gate);
}
