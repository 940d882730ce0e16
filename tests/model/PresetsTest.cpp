/*
 * Compares the built-in preset list with tables of expected results: names and categories,
 * parameter values, step patterns, NOTE locks and per-step settings. Most tests fetch a preset by
 * name through preset(), then index its flat values array or reduce a track to something easy to
 * compare, either one character per step or the value of a single lock. The list is one shared
 * object that the tests only read, so references into it can be held across calls. Track numbers
 * in the tables count from 0, while the step numbers in the last two tests count from 1.
 */
#include "model/PelquenPresets.h"

#include <gtest/gtest.h>

using namespace vesk::pelquen;

namespace
{
// An unknown name records a failure and yields the first preset, so the caller still has a valid
// reference and the remaining table rows run. This needs a list that is not empty.
const Preset& preset (const char* name)
{
    for (const auto& p : getFactoryPresets())
        if (p.name == name)
            return p;
    ADD_FAILURE() << "no preset " << name;
    return getFactoryPresets().front();
}

// Writes one character for each step within the track's length, so comparing the text checks the
// length too. Steps past the length are not shown.
juce::String stepString (const Track& t)
{
    juce::String s;
    for (int k = 0; k < t.length; ++k)
    {
        const auto& step = t.steps[(size_t) k];
        // Without a trig the step is '.', whatever its other flags say. The case with both accent
        // and slide must be tested before either flag alone, or 'A' could never appear.
        s << (! step.trig ? '.' : step.accent && step.slide ? 'A' : step.accent ? 'a' : step.slide ? 's' : 'x');
    }
    return s;
}

// Returns -1 when the step has no lock for the entry. That works for the note and velocity lookups
// here, but would be ambiguous for an entry whose range includes -1, such as kOsc1Tune.
float lockOf (const Step& s, int entry)
{
    for (const auto& l : s.locks)
        if (l.param == entry)
            return l.value;
    return -1.0f;
}
} // namespace

TEST (FactoryPresets, NamesAndCategoriesInOrder)
{
    const char* expected[][2] = {
        { "INIT", "INIT" }, { "Pedal Floor", "BOTTOM" }, { "Arena Negra", "BOTTOM" }, { "Caliche", "BOTTOM" },
        { "Undertow Pedal", "BOTTOM" }, { "Black Wax", "BOTTOM" }, { "Telson", "BOTTOM" },
        { "Two Saws Down", "BOTTOM" }, { "Salt Flat", "BOTTOM" }, { "Desierto 4AM", "GROOVE" },
        { "Exoskeleton", "GROOVE" }, { "Blacklight", "GROOVE" }, { "Cuatro Patas", "GROOVE" },
        { "Night Freight", "GROOVE" }, { "Polymeter Mine", "GROOVE" }, { "Ruta 40", "GROOVE" },
        { "Fill Lines", "GROOVE" }, { "Alacran", "STING" }, { "Venom Line", "STING" }, { "Ringing Rock", "STING" },
        { "Hook Tail", "STING" }, { "Dry Riverbed", "STING" }, { "Pliegue", "STING" }, { "Rasgon", "STING" },
        { "Mordida", "BOTTOM" }, { "Sustained Cave", "CAVE" }, { "Lava Tube", "CAVE" },
        { "Hollow Hoover", "CAVE" }, { "Durango Night", "CAVE" }, { "Mine Shaft", "CAVE" },
        { "Tail Up", "NIGHT" }, { "Medanos", "NIGHT" }, { "Malpais", "NIGHT" }, { "Arroyo Seco", "NIGHT" },
    };
    const auto& list = getFactoryPresets();
    // Has to be an ASSERT, because the loop indexes the expected table by the position in the
    // list.
    ASSERT_EQ (list.size(), std::size (expected));
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ (list[i].name, expected[i][0]) << i;
        EXPECT_EQ (list[i].category, expected[i][1]) << i;
    }
    // Two calls must return the same object. preset() hands out references into the list, and they
    // would dangle if each call built a new one.
    EXPECT_EQ (&getFactoryPresets(), &list);
}

TEST (FactoryPresets, InitIsAllDefaultsWithFourOnTheFloor)
{
    const auto& init = getFactoryPresets().front();
    // Compared exactly, without a tolerance: an untouched parameter must hold the very value its
    // spec gives as default.
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ (init.values[(size_t) i], getParamSpec (i).def) << getParamSpec (i).id;
    // The text has 16 characters, so this also confirms the default length; the trigs fall on
    // steps 1, 5, 9 and 13.
    EXPECT_EQ (stepString (init.pattern.tracks[0]), "x...x...x...x...");
    for (int t = 1; t < 4; ++t)
        EXPECT_EQ (stepString (init.pattern.tracks[(size_t) t]), "................");
}

TEST (FactoryPresets, SoundValuesSpotChecks)
{
    // The index addresses the preset's flat values array. A track's parameter needs paramIndex
    // (track, entry), while effect and tempo constants are used as they are.
    struct Case { const char* preset; int index; float value; };
    // Choices are stored as the position of their label, as a float: kLength 4 is "1", 6 is "2"
    // and 12 is INF. Reordering a label list therefore changes the sound of the presets even if
    // their own text stays the same.
    const Case cases[] = {
        // a sound's entries, choices by label index, and NOTE
        { "Pedal Floor", paramIndex (0, kCutoff), 260.0f },
        { "Pedal Floor", paramIndex (0, kOsc2Fine), 9.0f },
        { "Pedal Floor", paramIndex (0, kNote), 36.0f },
        { "Pedal Floor", paramIndex (0, kLength), 4.0f }, // pedal keeps the default "1"
        { "Caliche", paramIndex (0, kOsc1Wave), 1.0f },   // PULSE
        { "Caliche", paramIndex (0, kOsc2Tune), -12.0f },
        { "Caliche", paramIndex (1, kLength), 1.0f },     // kick: 1/4
        { "Caliche", paramIndex (1, kOsc1Wave), 2.0f },   // TRI
        { "Caliche", paramIndex (1, kThump), 1.0f },
        { "Caliche", paramIndex (1, kNote), 28.0f },
        { "Black Wax", paramIndex (2, kOsc2Wave), 3.0f }, // NOISE
        { "Black Wax", paramIndex (2, kF2Freq), 13201.0f },
        { "Black Wax", paramIndex (2, kNote), 72.0f },
        { "Mine Shaft", paramIndex (1, kF2Type), 1.0f },  // click: BAND
        { "Exoskeleton", paramIndex (1, kLength), 3.0f }, // sting: 3/4
        { "Exoskeleton", paramIndex (1, kKey), 0.7f },
        { "Desierto 4AM", paramIndex (3, kLength), 2.0f }, // stab: 1/2
        { "Desierto 4AM", paramIndex (3, kEcho), 0.35f },
        { "Sustained Cave", paramIndex (0, kLength), 12.0f }, // cave: INF
        { "Sustained Cave", paramIndex (0, kLfo1Sync), 9.0f }, // 2 BARS
        { "Sustained Cave", paramIndex (0, kLfo1Dest), 2.0f }, // PW
        { "Sustained Cave", paramIndex (0, kLfo2Sync), 10.0f }, // 4 BARS
        { "Sustained Cave", paramIndex (0, kLfo2Dest), 3.0f },  // CUTOFF
        { "Sustained Cave", paramIndex (0, kSpace), 0.3f },      // "+" adds an entry the sound lacks
        // "+" overrides the sound
        { "Arena Negra", paramIndex (0, kCutoff), 200.0f },
        { "Arena Negra", paramIndex (0, kDrive), 0.55f },
        { "Undertow Pedal", paramIndex (0, kLength), 6.0f }, // "2"
        { "Lava Tube", paramIndex (0, kLength), 7.0f },      // "3"
        { "Hollow Hoover", paramIndex (0, kLfo1Sync), 6.0f }, // 1/4
        { "Hollow Hoover", paramIndex (0, kOsc1Wave), 1.0f },
        { "Rasgon", paramIndex (0, kLfo2Sync), 7.0f },       // 1/2
        { "Rasgon", paramIndex (0, kLfo2Dest), 1.0f },       // OSC 2
        { "Rasgon", paramIndex (0, kSync), 1.0f },           // second block, toggle on
        { "Mordida", paramIndex (0, kFold2), 0.2f },
        { "Mordida", paramIndex (0, kFilterFm), 0.12f },
        { "Mordida", paramIndex (0, kResBass), 0.9f },
        { "Pliegue", paramIndex (0, kFold1), 0.45f },
        { "Durango Night", paramIndex (0, kVca), 2.0f },     // DRONE
        { "Durango Night", paramIndex (1, kVca), 2.0f },
        { "Durango Night", paramIndex (1, kLfo2Sync), 10.0f }, // only track I overrides it
        { "Durango Night", paramIndex (0, kLfo2Sync), 11.0f },
        // effects
        { "Desierto 4AM", kEchoTime, 6.0f },
        { "Desierto 4AM", kEchoFeedback, 0.45f },
        { "Desierto 4AM", kSpaceDecay, 4.0f },
        { "Ruta 40", kEchoTime, 3.0f },   // 1/16D
        { "Ruta 40", kSpaceType, 1.0f },  // ROOM
        { "Medanos", kEchoType, 2.0f },   // BUCKET
        { "Medanos", kEchoTime, 4.0f },   // 1/8T
        { "Malpais", kEchoType, 3.0f },   // REVERSE
        { "Malpais", kSpaceType, 4.0f },  // SHIMMER
        { "Durango Night", kSpaceType, 5.0f }, // CLOUD
        { "Arroyo Seco", kSpaceType, 2.0f },   // PLATE
        { "Ringing Rock", kEchoOn, 1.0f },
        // what no preset touches keeps its default
        { "Telson", paramIndex (1, kNote), 48.0f },
        { "Telson", paramIndex (2, kPan), -0.25f },
        { "Arroyo Seco", paramIndex (3, kPan), 0.25f },
        { "Arroyo Seco", kTempo, 124.0f },
        { "Arroyo Seco", kEchoLevel, 0.8f },
        { "Pedal Floor", kEchoFeedback, 0.4f },
    };
    for (const auto& c : cases)
    {
        // Rows carry no label, so the trace combines the preset name with the parameter's id to
        // identify a failing one.
        SCOPED_TRACE (juce::String (c.preset) + " " + getParamSpec (c.index).id);
        EXPECT_FLOAT_EQ (preset (c.preset).values[(size_t) c.index], c.value);
    }
}

TEST (FactoryPresets, StepStringsAndTrackLengths)
{
    struct Case { const char* preset; int track; const char* steps; };
    // The length of each string is the expected track length. Polymeter Mine runs 16, 11, 14 and 9
    // steps, so its tracks drift against each other although they share one speed.
    const Case cases[] = {
        { "Arena Negra", 0, "a.x.x.xsa.x.x.xs" },
        { "Telson", 0, "x.xax.xxx.xax.x." },
        { "Exoskeleton", 1, "xaxsx.xax.xsxax." },
        { "Cuatro Patas", 1, "x.x..x.x..x.x.." },   // cut to 15
        { "Cuatro Patas", 3, "....x.......x" },     // cut to 13
        { "Polymeter Mine", 0, "x...x...x...x..." },
        { "Polymeter Mine", 1, "x.xx.x.xx.x" },
        { "Polymeter Mine", 2, "x..x..xa..x..x" },
        { "Polymeter Mine", 3, "x.x.x.x.x" },
        { "Hook Tail", 0, "xsssxsssxsssxsss" },
        { "Durango Night", 0, "................" },
        { "Durango Night", 1, "................" },
        { "Durango Night", 2, "................" },
        { "Malpais", 3, "................" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.preset) + " track " + juce::String (c.track));
        const auto& track = preset (c.preset).pattern.tracks[(size_t) c.track];
        EXPECT_EQ (stepString (track), c.steps);
        // Speed index 4 is "1x"; the uneven loops come from the track lengths alone.
        EXPECT_EQ (track.speed, 4);
    }

    // Steps past a shortened length keep what they held.
    const auto& patas = preset ("Cuatro Patas").pattern;
    // Index 15 is step 16, just past this track's length of 15, so stepString cannot show it and
    // it is read directly. Shortening a track must not erase it, since lengthening the track again
    // brings the step back into play.
    EXPECT_TRUE (patas.tracks[1].steps[15].trig);
    EXPECT_FLOAT_EQ (lockOf (patas.tracks[1].steps[15], kNote), 38.0f);
    EXPECT_TRUE (patas.tracks[3].steps[15].trig);
    EXPECT_FALSE (patas.tracks[3].steps[14].trig);

    for (const auto& p : getFactoryPresets())
        for (int t = 0; t < 4; ++t)
            for (int k = 0; k < 64; ++k)
            {
                // Looks at all 64 steps, including those past the track's length, which still have
                // to hold valid locks.
                const auto& s = p.pattern.tracks[(size_t) t].steps[(size_t) k];
                if (p.name == "Durango Night")
                {
                    // Stricter than the row of dots checked above: the step may not hold a lock,
                    // condition or micro offset either.
                    ASSERT_TRUE (s.isEmpty());
                }
                for (int a = 0; a < kNumLocks; ++a)
                {
                    const auto& l = s.locks[(size_t) a];
                    // Must come before the spec lookup, since an empty slot has a param of -1,
                    // which is no valid entry.
                    if (l.isEmpty())
                        continue;
                    EXPECT_NE (l.param, kMute);
                    EXPECT_GE (l.value, getTrackSpec (l.param).min);
                    EXPECT_LE (l.value, getTrackSpec (l.param).max);
                    // Each slot is compared only with those after it, so a pair is looked at once.
                    // Empty later slots hold -1 and cannot match. An entry locked twice in a step
                    // would break the rule setLock keeps by replacing in place.
                    for (int b = a + 1; b < kNumLocks; ++b)
                        EXPECT_NE (s.locks[(size_t) b].param, l.param);
                }
            }
}

TEST (FactoryPresets, NoteOffsetsFollowTheTrigs)
{
    // Each pair is a step number counted from 1 and the expected note, so { 2, 57 } refers to
    // steps[1].
    struct Case { const char* preset; int track; std::vector<std::pair<int, float>> locks; };
    const std::vector<Case> cases = {
        // step number (1-based) and NOTE lock; zeros lock nothing
        { "Exoskeleton", 1, { { 2, 57 }, { 4, 48 }, { 8, 55 }, { 11, 52 }, { 12, 57 } } },
        { "Pedal Floor", 0, { { 9, 48 } } }, // the fourth trig is step 9
        { "Two Saws Down", 0, { { 7, 32 }, { 15, 29 } } },
        { "Hook Tail", 0, { { 2, 48 }, { 3, 50 }, { 4, 52 }, { 6, 55 }, { 7, 52 }, { 8, 48 }, { 10, 48 },
                            { 11, 50 }, { 12, 57 }, { 14, 43 }, { 16, 48 } } },
        { "Mine Shaft", 0, { { 13, 27 } } },
        { "Cuatro Patas", 1, { { 6, 43 }, { 16, 38 } } },
        { "Polymeter Mine", 2, { { 4, 55 }, { 7, 58 }, { 8, 60 }, { 14, 51 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.preset) + " track " + juce::String (c.track));
        const auto& track = preset (c.preset).pattern.tracks[(size_t) c.track];
        for (int k = 0; k < 64; ++k)
        {
            // Starts at the value lockOf returns for a missing lock, so a step that the row does
            // not list is required to have no NOTE lock.
            float expected = -1.0f;
            for (const auto& l : c.locks)
                if (l.first == k + 1)
                    expected = l.second;
            // The loop runs past the track's length on purpose of rows such as Cuatro Patas, whose
            // lock on step 16 lies beyond its 15 steps.
            EXPECT_FLOAT_EQ (lockOf (track.steps[(size_t) k], kNote), expected) << "step " << k + 1;
        }
    }
}

TEST (FactoryPresets, StepSettings)
{
    // The step counts from 1 and the track from 0. A lockEntry of -1 means the row expects no
    // particular lock and lockValue is not used.
    struct Case { const char* preset; int track; int step; int cond; int micro; int lockEntry; float lockValue; };
    const Case cases[] = {
        { "Desierto 4AM", 2, 15, kCond2of2, 0, -1, 0 },
        { "Desierto 4AM", 3, 15, kCond1of2, 0, -1, 0 },
        { "Exoskeleton", 2, 3, kCondAlways, 0, kVelocity, 1.0f },
        { "Exoskeleton", 2, 15, kCondAlways, 0, kVelocity, 1.0f },
        { "Exoskeleton", 3, 13, kCondAlways, 6, -1, 0 },
        { "Blacklight", 3, 15, kCond50Percent, 0, -1, 0 },
        { "Ruta 40", 2, 5, kCondAlways, -4, -1, 0 },
        { "Ruta 40", 3, 16, kCond50Percent, 0, -1, 0 },
        { "Fill Lines", 0, 15, kCondFill, 0, -1, 0 },
        { "Fill Lines", 0, 16, kCondFill, 0, -1, 0 },
        { "Fill Lines", 2, 14, kCond75Percent, 0, -1, 0 },
        { "Fill Lines", 3, 1, kCondFirst, 0, -1, 0 },
        { "Fill Lines", 3, 9, kCond1of4, 0, -1, 0 },
        { "Mine Shaft", 1, 7, kCond1of2, 0, -1, 0 },
        { "Medanos", 1, 11, kCond2of2, 0, -1, 0 },
        { "Malpais", 0, 4, kCondAlways, 5, -1, 0 },
        { "Arroyo Seco", 3, 7, kCond50Percent, 0, -1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.preset) + " track " + juce::String (c.track) + " step " + juce::String (c.step));
        // Turns the step number into an array index: step 15 of a row is steps[14].
        const auto& s = preset (c.preset).pattern.tracks[(size_t) c.track].steps[(size_t) (c.step - 1)];
        // The settings listed here all sit on steps that trigger.
        EXPECT_TRUE (s.trig);
        EXPECT_EQ ((int) s.cond, c.cond);
        EXPECT_EQ ((int) s.micro, c.micro);
        if (c.lockEntry >= 0)
        {
            EXPECT_FLOAT_EQ (lockOf (s, c.lockEntry), c.lockValue);
        }
    }

    // Settings land only where listed.
    const auto& hats = preset ("Exoskeleton").pattern.tracks[2];
    // Steps 3 and 15 of this track have a velocity lock, and step 1 must not; -1 is lockOf's
    // answer for a missing lock.
    EXPECT_FLOAT_EQ (lockOf (hats.steps[0], kVelocity), -1.0f);
    // Index 2 is step 3, on the same track whose step 14 has the 75 percent condition, so a
    // condition applied to the whole track would show here.
    EXPECT_EQ ((int) preset ("Fill Lines").pattern.tracks[2].steps[2].cond, (int) kCondAlways);
}
