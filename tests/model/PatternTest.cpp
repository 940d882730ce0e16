/*
 * Exercises the plain-data pattern model: parameter locks on a step, the step's emptiness test,
 * the contents of a fresh bank and the index-clamped lookup tables. Steps are changed through
 * setLock or by writing to slots and fields directly, then read back from the locks array, so the
 * tests pin both the returned bool and the slot that was used. The tests share no state, and the
 * helpers work only on their argument or on a step they create.
 */
#include "model/PelquenParams.h"
#include "model/PelquenPattern.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <type_traits>

using namespace vesk::pelquen;

// The memcpy check in the bank test depends on this as well: copying a Bank byte by byte is only
// defined while the type stays trivially copyable, so adding a member such as a std::vector stops
// the build here.
static_assert (std::is_trivially_copyable_v<Bank>, "a bank crosses to the audio thread as a plain copy");

namespace
{
// Scans the whole array instead of stopping at the first empty slot, because a cleared slot can
// sit between used ones.
int usedLocks (const Step& s)
{
    int n = 0;
    for (const auto& l : s.locks)
        n += l.isEmpty() ? 0 : 1;
    return n;
}

// A step with entries 17..24 locked in slots 0..7.
Step fullStep()
{
    Step s;
    // With e = 1 entry 17 goes to slot 0 and with e = 8 entry 24 goes to slot 7, so entry 20 sits
    // in slot 3, which the replacement test counts on.
    for (int e = 1; e <= kNumLocks; ++e)
        EXPECT_TRUE (s.setLock (e + 16, 0.5f));
    return s;
}
} // namespace

TEST (StepLocks, RejectsEntriesOutsideOneTo55)
{
    // 0 and 56 are the nearest values outside the range, and -1 is also the param of an empty
    // slot, so accepting it would create a lock that looks unused.
    for (int entry : { 0, 56, -1, 127 })
    {
        SCOPED_TRACE (entry);
        Step s;
        EXPECT_FALSE (s.setLock (entry, 0.5f));
        EXPECT_TRUE (s.isEmpty());
    }
}

TEST (StepLocks, RefusesNaNAndClampsInfinities)
{
    Step s;
    ASSERT_TRUE (s.setLock (kCutoff, 500.0f));
    const auto before = s;
    // A NaN must neither overwrite the 500 already held nor take a new slot for kDrive; the
    // comparison with the earlier copy covers both.
    EXPECT_FALSE (s.setLock (kCutoff, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE (s.setLock (kDrive, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ (s, before);
    // Infinities still order against the range limits, so they clamp to its ends: 18000 for
    // kCutoff, 0 for kDrive.
    EXPECT_TRUE (s.setLock (kCutoff, std::numeric_limits<float>::infinity()));
    EXPECT_EQ (s.locks[0].value, 18000.0f);
    EXPECT_TRUE (s.setLock (kDrive, -std::numeric_limits<float>::infinity()));
    EXPECT_EQ (s.locks[1].value, 0.0f);
}

TEST (StepLocks, ReplacesInPlaceAndClamps)
{
    struct Case { int entry; float value; float stored; };
    const Case cases[] = {
        { kCutoff, 1200.0f, 1200.0f },
        { kCutoff, 99999.0f, 18000.0f },
        { kCutoff, -5.0f, 20.0f },
        { kNote, 200.0f, 127.0f },
        { kOsc1Tune, -30.0f, -24.0f },
        { kLength, 13.0f, 12.0f },
        { kResBass, 0.3f, 0.3f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (getTrackSpec (c.entry).id.toStdString());
        Step s;
        // The first write claims slot 0, so the second has to find the same entry again and
        // replace it. Both go through the clamp, and only the second value may remain.
        ASSERT_TRUE (s.setLock (c.entry, 1.0f));
        ASSERT_TRUE (s.setLock (c.entry, c.value));
        EXPECT_EQ (usedLocks (s), 1);
        EXPECT_EQ (s.locks[0].param, c.entry);
        EXPECT_FLOAT_EQ (s.locks[0].value, c.stored);
    }
}

TEST (StepLocks, FullStepRefusesANinthEntryButStillReplaces)
{
    auto s = fullStep();
    const auto before = s;
    // kNote is not among the entries held, so it needs a free slot; the refusal must leave the
    // other locks untouched.
    EXPECT_FALSE (s.setLock (kNote, 40.0f));
    EXPECT_EQ (s, before);

    EXPECT_TRUE (s.setLock (20, 0.9f));
    EXPECT_EQ (s.locks[3].param, 20);
    EXPECT_FLOAT_EQ (s.locks[3].value, 0.9f);
    EXPECT_EQ (usedLocks (s), 8);
}

TEST (StepLocks, NewEntryFillsTheFirstHole)
{
    auto s = fullStep();
    s.locks[2] = Lock {};
    s.locks[5] = Lock {};
    // Slots 2 and 5 are both free and the lower one wins.
    EXPECT_TRUE (s.setLock (kNote, 40.0f));
    EXPECT_EQ (s.locks[2].param, kNote);
    EXPECT_TRUE (s.locks[5].isEmpty());
}

TEST (StepModel, EmptinessLooksAtEveryField)
{
    struct Case { const char* what; void (*change) (Step&); };
    // Each row changes one field of a fresh step. The lock row writes slot 7 directly because
    // setLock would have used slot 0, and an emptiness test that looked only at the first slots
    // would go unnoticed.
    const Case cases[] = {
        { "trig", [] (Step& s) { s.trig = true; } },
        { "slide", [] (Step& s) { s.slide = true; } },
        { "accent", [] (Step& s) { s.accent = true; } },
        { "cond", [] (Step& s) { s.cond = kCondFill; } },
        { "micro", [] (Step& s) { s.micro = -1; } },
        { "lock in last slot", [] (Step& s) { s.locks[7] = Lock { (std::int8_t) kCutoff, 100.0f }; } },
    };
    EXPECT_TRUE (Step().isEmpty());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Step s;
        c.change (s);
        EXPECT_FALSE (s.isEmpty());
    }
}

TEST (PatternModel, FreshBankHoldsDefaultTracksAndEmptySteps)
{
    const Bank bank;
    for (const auto& p : bank.patterns)
        for (const auto& t : p.tracks)
        {
            EXPECT_EQ (t.length, 16);
            EXPECT_EQ (t.speed, 4);
            for (const auto& s : t.steps)
            {
                ASSERT_TRUE (s.isEmpty());
                for (const auto& l : s.locks)
                    ASSERT_EQ (l.param, -1);
            }
        }

    // A byte copy is a faithful copy.
    Bank changed;
    // The last pattern, track and step are changed, so a copy that stopped short would lose the
    // edit.
    changed.patterns[7].tracks[3].steps[63].setLock (kCutoff, 500.0f);
    changed.patterns[7].tracks[3].length = 5;
    Bank copy;
    std::memcpy ((void*) &copy, (const void*) &changed, sizeof (Bank));
    EXPECT_EQ (copy, changed);
    EXPECT_NE (copy, bank);
}

TEST (PatternModel, LookupTablesClampTheirIndex)
{
    struct Case { const char* what; double got; double expected; };
    // The LFO and echo results are in beats, and the second argument is the number of beats in a
    // bar: two bars in 3 give 6. A triplet is two thirds of its plain length, so 1/16T is 0.25 * 2
    // / 3 = 1/6; a dotted one is 1.5 times it, so 1/16D is 0.375. A length of -1 stands for INF.
    const Case cases[] = {
        { "speed 0", getSpeedFactor (0), 0.125 },
        { "speed 4", getSpeedFactor (4), 1.0 },
        { "speed 5", getSpeedFactor (5), 1.5 },
        { "speed 9 clamps", getSpeedFactor (9), 2.0 },
        { "speed -1 clamps", getSpeedFactor (-1), 0.125 },
        { "length 0", getLengthSteps (0), 0.125 },
        { "length 4", getLengthSteps (4), 1.0 },
        { "length 11", getLengthSteps (11), 16.0 },
        { "length INF", getLengthSteps (12), -1.0 },
        { "length 40 clamps", getLengthSteps (40), -1.0 },
        { "lfo free", getLfoSyncBeats (0, 4), 0.0 },
        { "lfo 1/16T", getLfoSyncBeats (2, 4), 1.0 / 6.0 },
        { "lfo 1/2", getLfoSyncBeats (7, 4), 2.0 },
        { "lfo 1 bar in 4", getLfoSyncBeats (8, 4), 4.0 },
        { "lfo 2 bars in 3", getLfoSyncBeats (9, 3), 6.0 },
        { "lfo 8 bars clamps", getLfoSyncBeats (50, 4), 32.0 },
        { "lfo -3 clamps", getLfoSyncBeats (-3, 4), 0.0 },
        { "echo 1/32", getEchoTimeBeats (0, 4), 0.125 },
        { "echo 1/16D", getEchoTimeBeats (3, 4), 0.375 },
        { "echo 1/8D", getEchoTimeBeats (6, 4), 0.75 },
        { "echo 1/4T", getEchoTimeBeats (7, 4), 2.0 / 3.0 },
        { "echo 1/2", getEchoTimeBeats (10, 4), 2.0 },
        { "echo bar in 3", getEchoTimeBeats (11, 3), 3.0 },
        { "echo 99 clamps", getEchoTimeBeats (99, 7), 7.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (c.got, c.expected) << c.what;

    EXPECT_STREQ (speedNames[4], "1x");
    EXPECT_STREQ (speedNames[6], "2x");
    EXPECT_STREQ (conditionNames[kCondNotFirst], "NOT 1ST");
    EXPECT_STREQ (conditionNames[kCond4of4], "4:4");
    EXPECT_STREQ (conditionNames[kCond90Percent], "90%");
}
