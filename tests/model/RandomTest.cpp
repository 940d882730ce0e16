/*
 * Checks the randomiser by rolling from known starting values with seeded juce::Random objects, so
 * a failure repeats from the seed alone. Helpers build the starts (defaults and range ends) and a
 * hand-written table of what each part may change, which rollRandom's results are held against.
 * Some tests compare a result with its start, some compare two runs on the same seed, and others
 * gather results over hundreds of seeds to check frequencies or sets of values. The later tests do
 * the same for rollPattern, where values supply the note and cutoff that step locks are built
 * around.
 */
#include "model/PelquenParams.h"
#include "model/PelquenRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

using namespace vesk::pelquen;

namespace
{
using Values = std::array<float, kNumParams>;

Values defaults()
{
    Values v {};
    for (int i = 0; i < kNumParams; ++i)
        v[(size_t) i] = getParamSpec (i).def;
    return v;
}

// The first four keys choose tracks and the rest choose what is rolled. SHORES has a tip too but
// is not in this list, so the tests that tick allParts do not tick it.
const juce::StringArray allParts { "I", "II", "III", "IV", "OSC", "FILTER", "ENVELOPES", "LFO",
                                   "BOTTOM", "TRACK", "ECHO", "SPACE", "MIXER", "PATTERN" };
// Holds no track key, so tracksOf turns it into all four tracks, and no PATTERN.
const juce::StringArray soundParts { "OSC", "FILTER", "ENVELOPES", "LFO", "BOTTOM", "TRACK", "ECHO", "SPACE", "MIXER" };

// Entries a ticked part may change: per-track entries, or the globals of ECHO/SPACE/MIXER.
const std::vector<int>& entriesOf (const juce::String& part)
{
    // The numbers mean two things: for ECHO, SPACE and MIXER they are direct indexes into Values,
    // for the other parts they are entries within one track that must go through paramIndex. An
    // entry added to a part in the roller must be added here as well, or the first RollRandom test
    // reports it as a forbidden change.
    static const std::map<juce::String, std::vector<int>> table {
        { "OSC", { kOsc1Wave, kOsc1Tune, kOsc1Fine, kOsc1Pw, kOsc1Level, kOsc2Wave, kOsc2Tune, kOsc2Fine, kOsc2Pw,
                   kOsc2Level, kSub, kNoise, kDrift, kFold1, kFold2, kSync } },
        { "FILTER", { kCutoff, kResonance, kDrive, kKey, kEnvAmount, kF2Type, kF2Freq, kF2Res, kResBass } },
        { "ENVELOPES", { kFAttack, kFDecay, kFSustain, kFRelease, kAAttack, kADecay, kASustain, kARelease, kVca } },
        { "LFO", { kLfo1Wave, kLfo1Rate, kLfo1Sync, kLfo1Depth, kLfo1Dest, kLfo2Wave, kLfo2Rate, kLfo2Sync, kLfo2Depth, kLfo2Dest } },
        { "BOTTOM", { kGlide, kThump, kWeight } },
        { "TRACK", { kNote, kVelocity, kLength, kLevel, kPan, kEcho, kSpace } },
        { "ECHO", { kEchoType, kEchoTime, kEchoFeedback } },
        { "SPACE", { kSpaceType, kSpaceSize, kSpaceDecay } },
        { "MIXER", { kOverdrive, kWidth } },
    };
    // Static because the function returns a reference, which must outlive the call. Track keys,
    // PATTERN and unknown keys end up here and so permit no change by themselves.
    static const std::vector<int> none;
    const auto it = table.find (part);
    return it == table.end() ? none : it->second;
}

bool isGlobalPart (const juce::String& part) { return part == "ECHO" || part == "SPACE" || part == "MIXER"; }

// Works out which indexes a roll may change. For { "II", "OSC" } tracksOf selects track 1 only,
// "II" adds nothing itself, and OSC adds its 16 entries as paramIndex (1, e).
std::set<int> changeable (const juce::StringArray& parts)
{
    std::set<int> allowed;
    const auto tracks = tracksOf (parts);
    for (const auto& part : parts)
        for (int e : entriesOf (part))
        {
            // Globals are allowed whatever tracks are ticked: { "SPACE", "MIXER", "II" } permits
            // five globals and nothing on track II.
            if (isGlobalPart (part))
                allowed.insert (e);
            else
                for (int t = 0; t < kNumTracks; ++t)
                    if (tracks[(size_t) t])
                        allowed.insert (paramIndex (t, e));
        }
    return allowed;
}

// Values that are as far from the defaults as their ranges allow, so a nudge shows.
Values extremes()
{
    Values v {};
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& s = getParamSpec (i);
        // Which end an entry gets depends on its index being even or odd, so inserting a parameter
        // flips the start of the ones that follow it. Tests must not count on a given entry being
        // at its maximum.
        v[(size_t) i] = (i % 2 == 0) ? s.max : s.min;
    }
    return v;
}

// The blended (continuous) entries of a track; every other rolled track entry is a draw.
const std::vector<int> blendedEntries { kOsc1Fine, kOsc1Pw, kOsc1Level, kOsc2Fine, kOsc2Pw, kOsc2Level, kSub, kNoise,
                                        kDrift, kFold1, kFold2, kCutoff, kResonance, kDrive, kKey, kEnvAmount, kF2Freq,
                                        kF2Res, kResBass, kFAttack, kFDecay, kFSustain, kFRelease, kAAttack, kADecay,
                                        kASustain, kARelease, kLfo1Rate, kLfo2Rate, kLfo1Depth, kLfo2Depth, kThump,
                                        kWeight, kGlide, kVelocity, kLevel, kPan, kEcho, kSpace };
} // namespace

//==============================================================================
TEST (RandomParts, TracksOfPicksTheNamedTracksOrAllFour)
{
    struct Case
    {
        juce::StringArray parts;
        std::array<bool, 4> expected;
    };
    // With no track key recognised, the choice falls back to all four. That covers an empty list,
    // sound parts alone, an unknown "V" and "I " with its trailing space, so matching is exact.
    const Case cases[] = {
        { {}, { true, true, true, true } },
        { { "OSC", "FILTER" }, { true, true, true, true } },
        { { "II" }, { false, true, false, false } },
        { { "I", "IV", "OSC" }, { true, false, false, true } },
        { { "i", "iv" }, { true, true, true, true } }, // keys are case-sensitive
        { { "V", "I " }, { true, true, true, true } },
    };
    for (const auto& c : cases)
    {
        // The bar between keys makes stray spaces, as in "I ", visible in a failure message.
        SCOPED_TRACE (c.parts.joinIntoString ("|"));
        EXPECT_EQ (tracksOf (c.parts), c.expected);
    }
}

TEST (RandomParts, TipsNameTheirPartAndUnknownKeysComeBackUnchanged)
{
    const std::pair<juce::String, juce::String> cases[] = {
        { "III", "TRACK III: only this track's sound (tick none of I .. IV: all four)" },
        { "OSC", "OSC: OSC 1 and OSC 2 (WAVE TUNE FINE PW LEVEL), SUB, NOISE, DRIFT" },
        { "TRACK", "TRACK: NOTE VELOCITY LENGTH LEVEL PAN and the ECHO / SPACE sends (MUTE stays yours)" },
        { "SHORES", "SHORES: ZUVUVI's shores B .. H, emptied (A is always the knobs)" },
        { "osc", "osc" },
        { "", "" },
        { "WOBBLE", "WOBBLE" },
    };
    for (const auto& [key, tip] : cases)
    {
        SCOPED_TRACE (key);
        EXPECT_EQ (getPartTip (key), tip);
    }
    // An unknown key comes back unchanged, so a result that differs from the key proves that the
    // part has a tip of its own.
    for (const auto& key : allParts)
        EXPECT_NE (getPartTip (key), key) << key;
}

//==============================================================================
TEST (RollRandom, ChangesOnlyTheEntriesOfTheTickedPartsOnTheTickedTracks)
{
    // PATTERN alone and the pair of unknown keys permit nothing, so there any changed value fails.
    // The unknown pair also selects all four tracks, which must not be enough to roll something.
    const juce::StringArray cases[] = {
        { "II", "OSC" },
        { "OSC" },
        { "FILTER", "IV" },
        { "I", "III", "ENVELOPES", "LFO" },
        { "BOTTOM", "TRACK" },
        { "ECHO" },
        { "SPACE", "MIXER", "II" },
        { "PATTERN" },
        { "WOBBLE", "osc" },
        allParts,
    };
    for (const auto& parts : cases)
        for (float amount : { 0.0f, 0.5f, 1.0f })
        {
            SCOPED_TRACE (parts.joinIntoString (" ") + " @" + juce::String (amount));
            const auto allowed = changeable (parts);
            // Gathered over all 40 seeds for one part list and amount, because a single roll need
            // not move a given entry. The check after the seed loop needs the whole set.
            std::set<int> changed;
            for (int seed = 1; seed <= 40; ++seed)
            {
                juce::Random random (seed);
                const auto before = extremes();
                auto after = before;
                rollRandom (after, parts, amount, random);
                // The comparison is exact on purpose: an entry outside the ticked parts must come
                // back bit for bit, not merely close.
                for (int i = 0; i < kNumParams; ++i)
                    if (after[(size_t) i] != before[(size_t) i])
                    {
                        changed.insert (i);
                        EXPECT_EQ (allowed.count (i), 1u) << getParamSpec (i).id;
                    }
            }
            // A blended entry always moves from an extreme, so every part that may move did.
            for (const auto& part : parts)
                if (! isGlobalPart (part) && ! entriesOf (part).empty())
                    for (int t = 0; t < kNumTracks; ++t)
                        if (tracksOf (parts)[(size_t) t])
                        {
                            // Fails when no entry of the part moved on a ticked track in 40 rolls,
                            // which catches a part that is silently skipped. One moved entry is
                            // enough. Globals are left out, so { "ECHO" } is only checked for
                            // forbidden changes.
                            EXPECT_FALSE (std::none_of (entriesOf (part).begin(), entriesOf (part).end(),
                                                        [&] (int e) { return changed.count (paramIndex (t, e)) > 0; }))
                                << part << " on track " << t;
                        }
        }
}

TEST (RollRandom, NeverTouchesMutesFilterFmOrTheProtectedGlobals)
{
    std::vector<int> kept { kSeqOn, kPlay, kPattern, kSwing, kKeysMode, kEchoOn, kEchoLevel, kSpaceOn,
                            kSpaceLevel, kOutput, kMixLock, kTempo };
    // Relies on the enumerators from kVivuriOn to kVivuriPadY being contiguous and in this order.
    // One added between them is protected by this test without further work, one added outside
    // them is not.
    for (int i = kVivuriOn; i <= kVivuriPadY; ++i)
        kept.push_back (i);
    for (int t = 0; t < kNumTracks; ++t)
    {
        kept.push_back (paramIndex (t, kMute));
        kept.push_back (paramIndex (t, kFilterFm));
    }

    // Both starts are needed: code that reset a protected value to its default would pass from
    // defaults() and is only seen from extremes(). The amount climbs with the seed, from 1/60 to
    // exactly 1 at seed 60.
    for (int seed = 1; seed <= 60; ++seed)
        for (const Values& start : { defaults(), extremes() })
        {
            juce::Random random (seed);
            auto v = start;
            rollRandom (v, allParts, (float) seed / 60.0f, random);
            for (int i : kept)
                EXPECT_EQ (v[(size_t) i], start[(size_t) i]) << getParamSpec (i).id << " seed " << seed;
        }
}

TEST (RollRandom, EveryRolledValueIsFiniteAndInItsRange)
{
    for (int seed = 1; seed <= 200; ++seed)
        for (const Values& start : { defaults(), extremes() })
        {
            juce::Random random (seed);
            auto v = start;
            // The amount cycles through 0, 0.1 and so on up to 1: seed 10 gives 1.0 and seed 11
            // gives 0 again.
            rollRandom (v, soundParts, (float) (seed % 11) / 10.0f, random);
            for (int i = 0; i < kNumParams; ++i)
            {
                const auto& s = getParamSpec (i);
                // ASSERT ends the test at the first NaN or infinity, so the range and rounding
                // checks below only deal with real numbers.
                ASSERT_TRUE (std::isfinite (v[(size_t) i])) << s.id;
                EXPECT_GE (v[(size_t) i], s.min) << s.id << " seed " << seed;
                EXPECT_LE (v[(size_t) i], s.max) << s.id << " seed " << seed;
                // Values of the other kinds are whole numbers stored in floats, so a blend or draw
                // that left a fraction in one would show here.
                if (s.kind != kReal)
                {
                    EXPECT_EQ (v[(size_t) i], std::round (v[(size_t) i])) << s.id << " seed " << seed;
                }
            }
        }
}

// Two starts that differ only in their continuous values see the same draws, so after a
// roll their blended entries differ by (1 - W): 85 % of the gap at amount 0, none at 1.
TEST (RollRandom, BlendsCloseTheGapByTheAmountsWeight)
{
    for (float amount : { 0.0f, 0.3f, 0.7f, 1.0f })
    {
        SCOPED_TRACE (amount);
        // The share of the old value that survives, 1 - W. At amount 0.3 W is 0.15 + 0.255 =
        // 0.405, so 0.595 of a gap must remain. The drawn share is the same in both runs and
        // cancels in the difference, so the test needs no knowledge of the drawn values.
        const float keep = 1.0f - (0.15f + 0.85f * amount);
        const auto a = defaults();
        auto b = a;
        for (int t = 0; t < kNumTracks; ++t)
            for (int e : blendedEntries)
            {
                const auto& s = getTrackSpec (e);
                // Nine tenths of the way up the range opens a gap to the default while staying
                // inside the limits. Only blended entries may be changed here, since a drawn entry
                // need not keep a fixed share of its gap.
                b[(size_t) paramIndex (t, e)] = s.min + 0.9f * (s.max - s.min);
            }
        // The one global in this comparison, so the index list below has to start with it.
        b[kOverdrive] = 0.9f;

        for (int seed = 1; seed <= 20; ++seed)
        {
            auto ra = a, rb = b;
            juce::Random randomA (seed), randomB (seed);
            rollRandom (ra, soundParts, amount, randomA);
            rollRandom (rb, soundParts, amount, randomB);

            std::vector<int> indexes { kOverdrive };
            for (int t = 0; t < kNumTracks; ++t)
                for (int e : blendedEntries)
                    indexes.push_back (paramIndex (t, e));
            for (int i : indexes)
            {
                const float gap = b[(size_t) i] - a[(size_t) i];
                // Float error grows with the size of the value, so the tolerance follows the
                // maximum: a range up to 12000 allows 0.12. The floor of 1 keeps it from shrinking
                // below 1.0e-5 for small ranges.
                const float tolerance = 1.0e-5f * juce::jmax (1.0f, getParamSpec (i).max);
                EXPECT_NEAR (rb[(size_t) i] - ra[(size_t) i], keep * gap, tolerance) << getParamSpec (i).id;
            }
        }
    }
}

// At amount 1 nothing of the old value may survive, so two opposite starts must meet. This covers
// drawn entries as well as blended ones. It also demands that both runs take the same number of
// draws: a draw skipped because of the current value would shift the later ones and break the
// match.
TEST (RollRandom, AmountOneRedrawsEveryTrackEntryWhateverItWas)
{
    const juce::StringArray parts { "OSC", "FILTER", "ENVELOPES", "LFO", "BOTTOM", "TRACK" };
    for (int seed = 1; seed <= 30; ++seed)
    {
        auto ra = defaults(), rb = extremes();
        juce::Random randomA (seed), randomB (seed);
        rollRandom (ra, parts, 1.0f, randomA);
        rollRandom (rb, parts, 1.0f, randomB);
        for (int t = 0; t < kNumTracks; ++t)
            for (const auto& part : parts)
                for (int e : entriesOf (part))
                    EXPECT_NEAR (ra[(size_t) paramIndex (t, e)], rb[(size_t) paramIndex (t, e)],
                                 1.0e-5f * juce::jmax (1.0f, getTrackSpec (e).max))
                        << getTrackSpec (e).id << " track " << t << " seed " << seed;
    }
}

TEST (RollRandom, AmountIsClampedAndNanCountsAsNone)
{
    // NaN needs its own case because every ordered comparison with it is false, so a clamp built
    // from comparisons can let it through.
    const std::pair<float, float> cases[] = {
        { -3.0f, 0.0f },
        { 7.0f, 1.0f },
        { std::numeric_limits<float>::infinity(), 1.0f },
        { -std::numeric_limits<float>::infinity(), 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };
    for (const auto& [given, clamped] : cases)
    {
        SCOPED_TRACE (given);
        auto a = extremes(), b = extremes();
        juce::Random randomA (99), randomB (99);
        rollRandom (a, allParts, given, randomA);
        rollRandom (b, allParts, clamped, randomB);
        // Equality is exact over the whole array: an amount out of range must give the very same
        // roll as the limit it is clamped to, not a similar one.
        EXPECT_EQ (a, b);
    }
}

TEST (RollRandom, NotesStayWithinAnOctaveOfTheTrackRoot)
{
    // One root per track, in track order. Track 0 with root 36 may therefore roll notes from 24 to
    // 48.
    const int roots[] = { 36, 48, 55, 60 };
    for (int seed = 1; seed <= 300; ++seed)
    {
        juce::Random random (seed);
        auto v = extremes();
        rollRandom (v, { "TRACK" }, 1.0f, random);
        for (int t = 0; t < kNumTracks; ++t)
        {
            const float note = v[(size_t) paramIndex (t, kNote)];
            EXPECT_GE (note, roots[t] - 12) << t;
            EXPECT_LE (note, roots[t] + 12) << t;
        }
        EXPECT_EQ (v[(size_t) paramIndex (0, kPan)], 0.0f); // track I is centred at full amount
    }
}

TEST (RollRandom, EchoFeedbackAndSpaceDecayStayTame)
{
    for (float amount : { 0.0f, 0.5f, 1.0f })
        for (int seed = 1; seed <= 200; ++seed)
        {
            juce::Random random (seed);
            auto v = defaults();
            // Both starts lie above the limits checked below, so the cap must hold for the result
            // and not just for the drawn share. Keeping 0.85 of a feedback of 1.0 at amount 0
            // would already exceed 0.8.
            v[kEchoFeedback] = 1.0f;
            v[kSpaceDecay] = 30.0f;
            rollRandom (v, { "ECHO", "SPACE" }, amount, random);
            EXPECT_LE (v[kEchoFeedback], 0.8f);
            EXPECT_LE (v[kSpaceDecay], 12.0f);
        }
}

TEST (RollRandom, TypesAndVcaNeedEnoughAmount)
{
    struct Case
    {
        float amount;
        bool typesMayChange, vcaMayChange;
    };
    // The amounts only bracket the thresholds: types start to change somewhere above 0 and by 0.6,
    // the VCA somewhere above 0.6 and by 1. The exact switching points are not fixed by this test.
    const Case cases[] = { { 0.0f, false, false }, { 0.6f, true, false }, { 1.0f, true, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.amount);
        std::set<float> echoTypes, spaceTypes, vcas;
        for (int seed = 1; seed <= 200; ++seed)
        {
            juce::Random random (seed);
            auto v = defaults();
            // A fixed start for every seed makes the sets below readable: a set of size one means
            // the value was never replaced.
            v[kEchoType] = 3.0f;
            v[kSpaceType] = 5.0f;
            v[(size_t) paramIndex (2, kVca)] = 2.0f; // DRONE
            // "III" limits ENVELOPES to track index 2, the one whose VCA is read, while the echo
            // and space types are global and roll regardless of it.
            rollRandom (v, { "III", "ECHO", "SPACE", "ENVELOPES" }, c.amount, random);
            echoTypes.insert (v[kEchoType]);
            spaceTypes.insert (v[kSpaceType]);
            vcas.insert (v[(size_t) paramIndex (2, kVca)]);
        }
        EXPECT_EQ (echoTypes.size() > 1, c.typesMayChange);
        EXPECT_EQ (spaceTypes.size() > 1, c.typesMayChange);
        // At full amount the starting 2 must be missing from the set, so each of the 200 rolls has
        // to replace it, and both other values have to turn up.
        if (c.vcaMayChange)
            EXPECT_EQ (vcas, (std::set<float> { 0.0f, 1.0f })); // DRONE is never drawn
        else
            EXPECT_EQ (vcas, (std::set<float> { 2.0f }));
    }
}

//==============================================================================
namespace
{
// A pattern whose every step of every track is set, so a replaced track shows.
Pattern busyPattern()
{
    Pattern p;
    for (auto& t : p.tracks)
    {
        // Length 64 and the micro offset of 9 are values that StepsKeepToTheirRules does not
        // accept from a roll, so leftovers cannot pass for rolled content.
        t.length = 64;
        t.speed = 6;
        for (auto& s : t.steps)
        {
            s.trig = true;
            s.cond = 5;
            s.micro = 9;
        }
    }
    return p;
}
} // namespace

TEST (RollPattern, ReplacesOnlyTheChosenTracks)
{
    // The flags are taken literally here: four times false must leave the pattern alone, whereas
    // tracksOf turns an empty part list into all four tracks.
    const std::array<bool, 4> cases[] = {
        { true, false, false, false },
        { false, true, false, true },
        { true, true, true, true },
        { false, false, false, false },
    };
    for (const auto& tracks : cases)
        for (float amount : { 0.0f, 1.0f })
        {
            juce::Random random (5);
            const auto before = busyPattern();
            auto p = before;
            rollPattern (p, defaults(), tracks, amount, random);
            for (int j = 0; j < kPatternTracks; ++j)
            {
                SCOPED_TRACE (j);
                if (! tracks[(size_t) j])
                {
                    // Compares the whole track, so a change to length, speed or a single step of
                    // an unchosen track fails.
                    EXPECT_EQ (p.tracks[(size_t) j], before.tracks[(size_t) j]);
                    continue;
                }
                const auto& t = p.tracks[(size_t) j];
                EXPECT_EQ (t.speed, kDefaultSpeed);
                // The length is only fixed at amount 0. At amount 1 it is drawn, and the accepted
                // lengths are listed in StepsKeepToTheirRules.
                if (amount == 0.0f)
                {
                    EXPECT_EQ (t.length, 16);
                }
                // Steps beyond the new length must be cleared, not just unreachable. Since
                // busyPattern set every step, old trigs would otherwise return when the track is
                // made longer.
                for (int k = t.length; k < kNumSteps; ++k)
                    EXPECT_TRUE (t.steps[(size_t) k].isEmpty()) << k;
            }
        }
}

// Trig frequencies over many rolls follow each track's density; binomial spread over
// 3000 rolls (and 4 steps per class) stays well inside 0.03.
TEST (RollPattern, TrigsFollowTheTrackDensityAndTheBeat)
{
    // Rows are tracks and columns are the step classes computed below. In the last three rows the
    // columns keep the ratio 1 : 0.8 : 0.467. Track 0 follows it off the beat, but its beat is
    // raised: 0.66 / 0.8 would give 0.825 where 0.9 is expected.
    const float expected[4][3] = { { 0.9f, 0.66f, 0.385f }, { 0.675f, 0.54f, 0.315f },
                                   { 0.375f, 0.3f, 0.175f }, { 0.375f, 0.3f, 0.175f } };
    constexpr int rolls = 3000;
    int hits[4][3] {}, trials[4][3] {};
    for (int seed = 1; seed <= rolls; ++seed)
    {
        juce::Random random (seed);
        Pattern p;
        rollPattern (p, defaults(), { true, true, true, true }, 0.0f, random);
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 16; ++k)
            {
                // Class 0 is the beat (steps 0, 4, 8, 12), class 1 the even steps between (2, 6,
                // 10, 14) and class 2 the odd steps. Over 3000 rolls that makes 12000, 12000 and
                // 24000 trials per track.
                const int cls = k % 4 == 0 ? 0 : (k % 2 == 0 ? 1 : 2);
                ++trials[j][cls];
                hits[j][cls] += p.tracks[(size_t) j].steps[(size_t) k].trig ? 1 : 0;
            }
    }
    for (int j = 0; j < 4; ++j)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR ((float) hits[j][c] / (float) trials[j][c], expected[j][c], 0.03f) << "track " << j << " class " << c;
}

TEST (RollPattern, AtAmountZeroTrackOneHasItsDownbeatsAndNoConditionsOrMicroTiming)
{
    int downbeats[4] {};
    constexpr int rolls = 2000;
    for (int seed = 1; seed <= rolls; ++seed)
    {
        juce::Random random (seed);
        Pattern p;
        rollPattern (p, defaults(), tracksOf ({ "I", "PATTERN" }), 0.0f, random);
        const auto& t = p.tracks[0];
        ASSERT_EQ (t.length, 16);
        for (int k = 0; k < kNumSteps; ++k)
        {
            const auto& s = t.steps[(size_t) k];
            EXPECT_EQ (s.cond, 0);
            EXPECT_EQ (s.micro, 0);
            // The loop runs over all kNumSteps to check conditions and micro timing, so the bound
            // of 16 is what keeps k / 4 inside the four counters.
            if (k % 4 == 0 && k < 16)
                downbeats[k / 4] += s.trig ? 1 : 0;
        }
        for (int j = 1; j < 4; ++j)
            EXPECT_EQ (p.tracks[(size_t) j], Track {});
    }
    for (int b = 0; b < 4; ++b)
        EXPECT_NEAR (downbeats[b] / (float) rolls, 0.9f, 0.03f) << "step " << 4 * b;
}

TEST (RollPattern, StepsKeepToTheirRules)
{
    // Semitones from the track root. Track 1 has root 48 here, so a note lock of 60 counts as
    // offset 12.
    const std::set<int> offsets { 12, 7, 3, 10, -12, 5, 1, 8 };
    const std::set<int> lengths { 16, 8, 32, 12, 15, 7 };
    // Most checks below only run when a feature appears. These counters prove that each one did,
    // so the test cannot pass on patterns without conditions, slides or locks.
    int conds = 0, micros = 0, lengthLocks = 0, noteLocks = 0, slides = 0;
    for (int seed = 1; seed <= 400; ++seed)
    {
        juce::Random random (seed);
        auto values = defaults();
        // A round cutoff makes the lock limits easy to read: half of it is 500 and four times it
        // is 4000.
        values[(size_t) paramIndex (1, kCutoff)] = 1000.0f;
        Pattern p;
        rollPattern (p, values, { false, true, false, false }, 1.0f, random);
        const auto& t = p.tracks[1];
        EXPECT_EQ (lengths.count (t.length), 1u) << t.length;
        for (int k = 0; k < t.length; ++k)
        {
            const auto& s = t.steps[(size_t) k];
            SCOPED_TRACE (k);
            if (! s.trig)
            {
                EXPECT_TRUE (s.isEmpty());
                continue;
            }
            if (s.slide)
            {
                ++slides;
                EXPECT_GT (k, 0);
                // A slide needs a triggered step before it, so step 0 can have none. EXPECT_GT
                // does not stop the test, so k > 0 is repeated to keep the index from going below
                // zero.
                EXPECT_TRUE (k > 0 && t.steps[(size_t) (k - 1)].trig);
            }
            if (s.cond != 0)
            {
                ++conds;
                EXPECT_TRUE ((s.cond >= kCond1of2 && s.cond <= kCond4of4) || s.cond == kCond25Percent || s.cond == kCond50Percent)
                    << (int) s.cond;
            }
            if (s.micro != 0)
                ++micros;
            EXPECT_LE (std::abs (s.micro), 6);
            // Visits every lock slot of the step. A slot with a parameter other than note, cutoff
            // or length must be empty, so a roll may not lock anything else.
            for (const auto& l : s.locks)
            {
                if (l.param == kNote)
                {
                    ++noteLocks;
                    EXPECT_EQ (offsets.count ((int) l.value - 48), 1u) << l.value;
                }
                else if (l.param == kCutoff)
                {
                    EXPECT_GE (l.value, 500.0f);
                    EXPECT_LE (l.value, 4000.0f);
                }
                else if (l.param == kLength)
                {
                    ++lengthLocks;
                    EXPECT_TRUE (l.value >= 2.0f && l.value <= 4.0f) << l.value;
                }
                else
                    EXPECT_TRUE (l.isEmpty()) << (int) l.param;
            }
        }
    }
    EXPECT_GT (conds, 0);
    EXPECT_GT (micros, 0);
    EXPECT_GT (lengthLocks, 0);
    EXPECT_GT (noteLocks, 0);
    EXPECT_GT (slides, 0);
}

// The root is the NOTE rounded half to even; locks are clamped into their ranges.
TEST (RollPattern, RootsRoundHalfToEvenAndLocksStayInRange)
{
    struct Case
    {
        float note, cutoff;
        int root;
        float lowCutoff, highCutoff;
    };
    // Cutoff locks span half to four times the cutoff, clamped to 40 .. 12000: 11000 gives 5500
    // and, instead of 44000, 12000, while 30 gives 40 instead of 15, and 120. A NaN note counts as
    // 36, and a NaN cutoff gives the limits of 700.
    const Case cases[] = {
        { 36.5f, 800.0f, 36, 400.0f, 3200.0f },
        { 37.5f, 800.0f, 38, 400.0f, 3200.0f },
        { 120.0f, 11000.0f, 120, 5500.0f, 12000.0f },
        { 5.0f, 30.0f, 5, 40.0f, 120.0f },
        { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), 36, 350.0f, 2800.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        std::set<float> notes;
        for (int seed = 1; seed <= 300; ++seed)
        {
            juce::Random random (seed);
            auto values = defaults();
            values[(size_t) paramIndex (0, kNote)] = c.note;
            values[(size_t) paramIndex (0, kCutoff)] = c.cutoff;
            Pattern p;
            rollPattern (p, values, { true, false, false, false }, 1.0f, random);
            for (const auto& s : p.tracks[0].steps)
                for (const auto& l : s.locks)
                {
                    if (l.param == kNote)
                    {
                        notes.insert (l.value);
                        EXPECT_GE (l.value, 0.0f);
                        EXPECT_LE (l.value, 127.0f);
                    }
                    if (l.param == kCutoff)
                    {
                        // The small slack absorbs float rounding at the limits.
                        EXPECT_GE (l.value, c.lowCutoff - 0.01f);
                        EXPECT_LE (l.value, c.highCutoff + 0.01f);
                    }
                }
        }
        // The match must be exact, so every offset has to occur within the 300 rolls and no other
        // note may. Clamping merges entries: root 120 gives 127 for +7, +8, +10 and +12, leaving
        // 108, 121, 123, 125 and 127.
        std::set<float> expected;
        for (int o : { 12, 7, 3, 10, -12, 5, 1, 8 })
            expected.insert ((float) juce::jlimit (0, 127, c.root + o));
        EXPECT_EQ (notes, expected);
    }
}
