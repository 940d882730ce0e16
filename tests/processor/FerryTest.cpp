#include "processor/Ferry.h"

#include "engine/Engine.h"
#include "model/KnobMapping.h"
#include "support/Allocations.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk::pelquen;
using namespace vesk::vivuri;

namespace
{
constexpr int kCutoff1 = 17; // blended
constexpr int kNote1 = 1;    // crossed through the second engine
constexpr int kMute1 = 0;    // never crossed

Values defaults()
{
    Values v {};
    for (int i = 0; i < kNumParams; ++i)
        v[(size_t) i] = getParamSpec (i).def;
    return v;
}

// One ZUVUVI audio block as the processor runs it, with the work arrays of its own.
struct Crossing : ::testing::Test
{
    Ferry ferry;
    Values knobs = defaults();
    Values values {}, crossingValues {}, knobNow {}, morphMain {}, morphSecond {};
    BlockTime time { 480, 48000.0, 120.0, 0.0, false };

    void SetUp() override
    {
        knobs[kVivuriOn] = 1.0f;
        knobs[kVivuriCrossing] = 0.0f; // CUT unless a test says otherwise
    }

    // Shore k with a cutoff and a note (plain units), everything else at the defaults.
    void store (int k, float cutoff, float note)
    {
        auto v = defaults();
        v[kCutoff1] = cutoff;
        v[kNote1] = note;
        v[kMute1] = 1.0f;
        std::array<float, kNumParams> k01 {};
        for (int i = 0; i < kNumParams; ++i)
            k01[(size_t) i] = toKnob (i, v[(size_t) i]);
        ferry.hand (k, k01.data());
    }

    float block()
    {
        values = knobs;
        return ferry.morph (values, crossingValues, knobNow, morphMain, morphSecond, time);
    }
};

TEST (CrossMode, FollowsKindAndTheKeptParameters)
{
    struct Case { int index; int mode; };
    const Case cases[] = {
        { 0, kKeepKnob },          // track I MUTE
        { 153, kKeepKnob },        // track IV MUTE
        { kCutoff1, kBlend },
        { kNote1, kCrossEngine },  // integer
        { 4, kCrossEngine },       // OSC 1 WAVE, a choice
        { kSeqOn, kKeepKnob },
        { kKeysMode, kKeepKnob },
        { kEchoOn, kCrossEngine }, // toggle
        { kEchoFeedback, kBlend },
        { kSpaceLevel, kBlend },
        { kOverdrive, kKeepKnob },
        { kVivuriPos, kKeepKnob },
        { kTempo, kKeepKnob },
        { 253, getParamSpec (253).kind == kReal ? kBlend : kCrossEngine },
    };
    Ferry ferry;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (crossModeOf (c.index), c.mode);
        EXPECT_EQ (ferry.modes[(size_t) c.index], c.mode);
    }
}

TEST_F (Crossing, RoutePositionBlendsRealsAndSplitsDiscretesByParity)
{
    store (1, 200.0f, 40.0f);  // B
    store (2, 5000.0f, 50.0f); // C
    const float a = toKnob (kCutoff1, knobs[kCutoff1]);
    const float b = toKnob (kCutoff1, 200.0f), c = toKnob (kCutoff1, 5000.0f);
    const float noteA = knobs[kNote1];

    struct Case { float pos; float cutoffKnob; float mainNote; float secondNote; float gain; };
    const Case cases[] = {
        { 0.0f, a, noteA, 40.0f, 0.0f },
        { 0.25f, 0.5f * (a + b), noteA, 40.0f, 0.5f },
        { 0.5f, b, 50.0f, 40.0f, 1.0f }, // shore B is heard, from the second engine
        { 0.75f, 0.5f * (b + c), 50.0f, 40.0f, 0.5f },
        { 1.0f, c, 50.0f, 40.0f, 0.0f },
    };
    knobs[kVivuriRoute] = 1.0f; // 3 SHORES
    for (const auto& cs : cases)
    {
        SCOPED_TRACE (cs.pos);
        knobs[kVivuriPos] = cs.pos;
        const float g = block();
        EXPECT_NEAR (g, cs.gain, 1e-6f);
        EXPECT_NEAR (toKnob (kCutoff1, values[kCutoff1]), cs.cutoffKnob, 1e-5f);
        EXPECT_NEAR (values[kCutoff1], crossingValues[kCutoff1], 1e-3f);
        EXPECT_NEAR (values[kNote1], cs.mainNote, 1e-3f);
        EXPECT_NEAR (crossingValues[kNote1], cs.secondNote, 1e-3f);
        // MUTE is never crossed: both engines keep the knob.
        EXPECT_EQ (values[kMute1], knobs[kMute1]);
        EXPECT_EQ (crossingValues[kMute1], knobs[kMute1]);
        EXPECT_FLOAT_EQ (ferry.shownPos.load(), cs.pos);
    }
}

TEST_F (Crossing, EmptySlotsAndShoreAPlayAsTheKnobs)
{
    store (2, 5000.0f, 50.0f);
    knobs[kVivuriRoute] = 1.0f;
    knobs[kVivuriPos] = 0.5f; // on B, which is empty
    block();
    EXPECT_NEAR (values[kCutoff1], knobs[kCutoff1], 1e-2f);
    EXPECT_NEAR (crossingValues[kNote1], knobs[kNote1], 1e-3f);

    // Slot 0 is never handed over.
    std::array<float, kNumParams> zeros {};
    ferry.hand (0, zeros.data());
    knobs[kVivuriPos] = 0.0f;
    block();
    EXPECT_NEAR (values[kCutoff1], knobs[kCutoff1], 1e-2f);
}

TEST_F (Crossing, BusyLockKeepsTheOldShoresForOneBlock)
{
    knobs[kVivuriRoute] = 0.0f;
    knobs[kVivuriPos] = 1.0f;
    store (1, 200.0f, 40.0f);
    block();
    ASSERT_NEAR (values[kCutoff1], 200.0f, 0.05f);

    store (1, 5000.0f, 40.0f);
    ferry.lock.enter(); // the message thread is writing
    block();
    EXPECT_NEAR (values[kCutoff1], 200.0f, 0.05f);
    ferry.lock.exit();
    block();
    EXPECT_NEAR (values[kCutoff1], 5000.0f, 0.5f);
}

TEST (RouteTide, ShapesOverTheCycle)
{
    struct Case { int shape; double f; int shores; float pos; };
    const Case cases[] = {
        { 2, 0.1, 4, 0.0f },   // STEP: one shore per quarter
        { 2, 0.3, 4, 1.0f / 3.0f },
        { 2, 0.6, 4, 2.0f / 3.0f },
        { 2, 0.9, 4, 1.0f },
        { 2, 0.999, 2, 1.0f },
        { 0, 0.0, 3, 0.0f },   // SINE sits on A, then on the last shore half way
        { 0, 0.5, 3, 1.0f },
        { 7, 0.5, 3, 1.0f },   // unknown shapes are SINE
        { 1, 0.4, 5, 0.4f },   // RAMP
        { 3, 0.0, 3, 0.0f },   // HOLD rests on the shores
        { 3, 0.25, 3, 0.5f },
        { 3, 0.5, 3, 1.0f },
        { 3, 0.75, 3, 0.5f },
        { 3, 0.125, 3, 0.0f },
        { 3, 0.1875, 3, 0.25f }, // and glides between them in the second half
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "shape " << c.shape << " f " << c.f << " shores " << c.shores);
        EXPECT_NEAR (routeTidePosition (c.shape, c.f, c.shores), c.pos, 1e-5f);
    }
}

TEST_F (Crossing, SyncedTideFollowsTheSongAndRunsOnWhenTheHostStops)
{
    knobs[kVivuriRoute] = 2.0f;    // 4 SHORES
    knobs[kVivuriTide] = 1.0f;
    knobs[kVivuriTideRate] = 2.0f; // 1 BAR
    knobs[kVivuriTideShape] = 2.0f; // STEP
    time.positionValid = true;

    struct Case { double ppq; float pos; };
    const Case cases[] = { { 0.5, 0.0f }, { 1.5, 1.0f / 3.0f }, { 6.5, 2.0f / 3.0f }, { 11.5, 1.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ppq);
        time.ppq = c.ppq;
        block();
        EXPECT_DOUBLE_EQ (ferry.tidePhase, c.ppq / 4.0);
        EXPECT_NEAR (ferry.shownPos.load(), c.pos, 1e-6f);
    }

    // Host stopped: the phase runs on from the last song position, 0.02 beats a block.
    time.positionValid = false;
    block();
    EXPECT_NEAR (ferry.tidePhase, 11.5 / 4.0 + 0.02 / 4.0, 1e-12);
}

TEST_F (Crossing, CrossingTimeSetsTheMovePerBlock)
{
    struct Case { float crossing; int route; double bpm; float step; };
    const Case cases[] = {
        { 4.0f, 1, 120.0, 0.0025f },   // 1 BAR, three shores: 0.02 beats / 4 / 2
        { 4.0f, 0, 120.0, 0.005f },    // two shores: a whole crossing per bar
        { 1.0f, 0, 120.0, 0.08f },     // 1/16
        { 4.0f, 0, 0.0, 0.005f },      // no tempo counts as 120
        { 4.0f, 0, 5000.0, 0.041625f }, // tempo limited to 999
        { 8.0f, 0, 60.0, 0.00015625f }, // 16 BARS: 0.01 beats / 64
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "crossing " << c.crossing << " route " << c.route << " bpm " << c.bpm);
        Ferry fresh;
        knobs[kVivuriCrossing] = c.crossing;
        knobs[kVivuriRoute] = (float) c.route;
        knobs[kVivuriPos] = 0.0f;
        fresh.follow (knobs);
        knobs[kVivuriPos] = 1.0f;
        time.bpm = c.bpm;
        for (int b = 1; b <= 3; ++b)
        {
            values = knobs;
            fresh.morph (values, crossingValues, knobNow, morphMain, morphSecond, time);
            EXPECT_NEAR (fresh.routePos, c.step * (float) b, 1e-6f);
        }
    }
}

TEST_F (Crossing, MoveStopsAtTheTargetAndCutJumps)
{
    knobs[kVivuriPos] = 0.0f;
    ferry.follow (knobs);
    knobs[kVivuriCrossing] = 1.0f; // 1/16: 0.08 per block on two shores
    knobs[kVivuriPos] = 0.1f;
    block();
    block();
    EXPECT_FLOAT_EQ (ferry.routePos, 0.1f);
    knobs[kVivuriCrossing] = 0.0f;
    knobs[kVivuriPos] = 0.9f;
    block();
    EXPECT_FLOAT_EQ (ferry.routePos, 0.9f);
}

TEST_F (Crossing, OffTheShownPositionsFollowTheKnobsAndTheMoveStartsThere)
{
    knobs[kVivuriOn] = 0.0f;
    knobs[kVivuriPos] = 0.7f;
    knobs[kVivuriPadX] = 0.2f;
    knobs[kVivuriPadY] = 0.4f;
    ferry.follow (knobs);
    EXPECT_FLOAT_EQ (ferry.shownPos.load(), 0.7f);
    EXPECT_FLOAT_EQ (ferry.shownPadX.load(), 0.2f);
    EXPECT_FLOAT_EQ (ferry.shownPadY.load(), 0.4f);

    knobs[kVivuriOn] = 1.0f;
    knobs[kVivuriCrossing] = 4.0f;
    knobs[kVivuriPos] = 0.0f;
    block();
    EXPECT_NEAR (ferry.routePos, 0.7f - 0.005f, 1e-6f);

    knobs[kVivuriPad] = 1.0f;
    knobs[kVivuriPadX] = 1.0f;
    block();
    EXPECT_NEAR (ferry.padPoint.x, 0.2f + 0.005f, 1e-6f);
    EXPECT_FLOAT_EQ (ferry.padPoint.y, 0.4f);
}

TEST_F (Crossing, PadCornersHandOverAndTakeTheirDiscreteValues)
{
    store (1, 200.0f, 40.0f);  // B
    store (2, 1000.0f, 50.0f); // C
    store (3, 5000.0f, 60.0f); // D
    const float noteA = knobs[kNote1];
    knobs[kVivuriPad] = 1.0f;

    struct Case { float x, y; int main, second; float mainNote, secondNote, gain; };
    const Case path[] = {
        { 0.5f, 0.5f, 0, 1, noteA, 40.0f, 0.5f }, // all corners equal: A and B stay
        { 0.9f, 0.1f, 0, 1, noteA, 40.0f, 0.9f }, // B strongest, A second (ties with D, earlier)
        { 0.9f, 0.9f, 3, 1, 60.0f, 40.0f, 0.1f }, // D takes A's engine, B keeps its own
        { 0.1f, 0.9f, 0, 2, noteA, 50.0f, 0.9f }, // C takes the lighter B, then A (second) the slot of D
    };
    for (const auto& c : path)
    {
        SCOPED_TRACE (::testing::Message() << c.x << ", " << c.y);
        knobs[kVivuriPadX] = c.x;
        knobs[kVivuriPadY] = c.y;
        const float g = block();
        EXPECT_EQ (ferry.mainCorner, c.main);
        EXPECT_EQ (ferry.secondCorner, c.second);
        EXPECT_NEAR (g, c.gain, 1e-5f);
        EXPECT_NEAR (values[kNote1], c.mainNote, 1e-3f);
        EXPECT_NEAR (crossingValues[kNote1], c.secondNote, 1e-3f);
    }

    // Reals blend all four corners by their weights.
    knobs[kVivuriPadX] = 0.5f;
    knobs[kVivuriPadY] = 0.5f;
    block();
    const float mean = 0.25f * (toKnob (kCutoff1, knobs[kCutoff1]) + toKnob (kCutoff1, 200.0f)
                                + toKnob (kCutoff1, 1000.0f) + toKnob (kCutoff1, 5000.0f));
    EXPECT_NEAR (toKnob (kCutoff1, values[kCutoff1]), mean, 1e-5f);
}

TEST (PadTide, ShapesAroundTheKnobs)
{
    struct Case { int shape; double f; PadPoint knobs; PadPoint point; };
    const Case cases[] = {
        { 2, 0.1, { 0.5f, 0.5f }, { 0.0f, 0.0f } }, // STEP walks A, B, D, C
        { 2, 0.3, { 0.5f, 0.5f }, { 1.0f, 0.0f } },
        { 2, 0.6, { 0.5f, 0.5f }, { 1.0f, 1.0f } },
        { 2, 0.9, { 0.5f, 0.5f }, { 0.0f, 1.0f } },
        { 3, 0.125, { 0.5f, 0.5f }, { 0.0f, 0.0f } }, // HOLD rests on a corner
        { 3, 0.1875, { 0.5f, 0.5f }, { 0.5f, 0.0f } }, // then glides to the next
        { 3, 0.9375, { 0.5f, 0.5f }, { 0.0f, 0.5f } },
        { 0, 0.0, { 0.0f, 1.0f }, { 0.6f, 0.7f } },   // SINE circles a centre kept off the edge
        { 0, 0.25, { 0.5f, 0.5f }, { 0.5f, 0.8f } },
        { 1, 0.25, { 0.5f, 0.5f }, { 0.8f, 0.5f } },  // RAMP
        { 0, 0.5, { 0.3f, 0.3f }, { 0.0f, 0.3f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "shape " << c.shape << " f " << c.f);
        const auto p = padTidePoint (c.shape, c.f, c.knobs);
        EXPECT_NEAR (p.x, c.point.x, 1e-5f);
        EXPECT_NEAR (p.y, c.point.y, 1e-5f);
    }
}

TEST (Crossfade, RampsOverTheBlockAndEndsOnTheGain)
{
    struct Case { float g0, g1; int n; };
    const Case cases[] = { { 0.0f, 1.0f, 4 }, { 0.3f, 0.3f, 7 }, { 0.9f, 0.1f, 480 }, { 0.2f, 0.7f, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.g0 << " -> " << c.g1 << " over " << c.n);
        juce::AudioBuffer<float> out (2, c.n), cross (2, c.n);
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < c.n; ++s)
            {
                out.setSample (ch, s, ch == 0 ? 0.0f : 1.0f);
                cross.setSample (ch, s, ch == 0 ? 1.0f : 0.0f);
            }
        crossfade (out, cross, c.g0, c.g1);
        for (int s = 0; s < c.n; ++s)
        {
            const float gain = c.g0 + (c.g1 - c.g0) * (float) (s + 1) / (float) c.n;
            EXPECT_NEAR (out.getSample (0, s), gain, 1e-6f);
            EXPECT_NEAR (out.getSample (1, s), 1.0f - gain, 1e-6f);
        }
        EXPECT_EQ (out.getSample (0, c.n - 1), c.g1);
    }
}

float peakOf (const juce::AudioBuffer<float>& b)
{
    return std::max (b.getMagnitude (0, 0, b.getNumSamples()), b.getMagnitude (1, 0, b.getNumSamples()));
}

namespace
{
// A crossing engine that an earlier crossing left with echo and reverb running.
struct OldTail
{
    static constexpr int n = 512;
    Engine crossing;
    Engine::Values v = defaults();
    juce::AudioBuffer<float> out { 2, n };
    juce::MidiBuffer midi;
    Transport transport;

    OldTail()
    {
        crossing.prepare (48000.0, n);
        v[kEchoOn] = 1.0f;
        v[kSpaceOn] = 1.0f;
        v[paramIndex (0, kEcho)] = 1.0f;
        v[paramIndex (0, kSpace)] = 1.0f;
        crossing.trigger (v, 0, 48, 1.0f, true, false, false);
        for (int b = 0; b < 40; ++b)
            crossing.process (v, out, midi, transport);
        crossing.allKeysOff();
    }
};
} // namespace

TEST (CrossingStart, MirrorsThePlayingStateAndDropsOldTails)
{
    OldTail t;
    Engine main;
    main.prepare (48000.0, OldTail::n);
    main.transpose = 5;
    main.keysTrack = 2;
    main.heldCount = 1;
    main.heldNotes[0] = 61;
    main.playingPattern = 3;
    main.internalPpq = 12.5;

    auto& crossing = t.crossing;
    {
        vesk::test::AllocationCounter allocations;
        startCrossing (main, crossing);
        EXPECT_EQ (allocations.count(), 0u);
    }
    EXPECT_EQ (crossing.appliedVersion, -1);
    EXPECT_EQ (crossing.transpose, 5);
    EXPECT_EQ (crossing.keysTrack, 2);
    EXPECT_EQ (crossing.heldCount, 1);
    EXPECT_EQ (crossing.heldNotes[0], 61);
    EXPECT_EQ (crossing.playingPattern, 3);
    EXPECT_EQ (crossing.internalPpq, 12.5);

    // The main engine is silent, so the mirrored crossing engine must be too.
    for (int b = 0; b < 4; ++b)
    {
        crossing.process (t.v, t.out, t.midi, t.transport);
        EXPECT_LT (peakOf (t.out), 1e-6f) << "block " << b;
    }
}

TEST (CrossingStart, OldTailsWouldOtherwiseBeHeard)
{
    // The same run without the start: the tail is there to be cleared.
    OldTail t;
    for (auto& voice : t.crossing.voices)
        voice = Engine::Voice {};
    t.crossing.process (t.v, t.out, t.midi, t.transport);
    EXPECT_GT (peakOf (t.out), 1e-3f);
}

TEST_F (Crossing, PerBlockWorkDoesNotAllocate)
{
    store (1, 200.0f, 40.0f);
    store (2, 5000.0f, 50.0f);
    store (3, 1000.0f, 60.0f);
    juce::AudioBuffer<float> out (2, 480), cross (2, 480);
    out.clear();
    cross.clear();

    struct Case { float pad, tide, shape, crossing; };
    const Case cases[] = { { 0, 0, 0, 4 }, { 0, 0, 0, 0 }, { 0, 1, 3, 0 }, { 1, 0, 0, 4 }, { 1, 1, 0, 0 }, { 1, 1, 3, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "pad " << c.pad << " tide " << c.tide << " shape " << c.shape);
        knobs[kVivuriPad] = c.pad;
        knobs[kVivuriTide] = c.tide;
        knobs[kVivuriTideShape] = c.shape;
        knobs[kVivuriCrossing] = c.crossing;
        knobs[kVivuriRoute] = 6.0f;
        knobs[kVivuriPos] = 0.6f;
        store (2, 4000.0f, 55.0f); // a new generation for the hand-off to copy
        vesk::test::AllocationCounter allocations;
        const float g = block();
        crossfade (out, cross, 0.0f, g);
        ferry.follow (knobs);
        EXPECT_EQ (allocations.count(), 0u);
    }
}
} // namespace
