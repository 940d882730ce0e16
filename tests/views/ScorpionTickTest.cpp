#include "ScorpionRig.h"

#include <cmath>
#include <vector>

using vesk::test::ScorpionRig;
using View = vesk::pelquen::ui::ScorpionView;
using Display = View::Display;

namespace
{
constexpr double frameMs = 1000.0 / 30.0;

struct TickTest : ::testing::Test
{
    ScorpionRig rig;
    View& view = *rig.view;
    double now = 5000.0;

    // One tick a display frame later, showing unless told otherwise.
    void tick (const Display& d, bool showing = true, double stepMs = frameMs)
    {
        now += stepMs;
        view.tick (d, now, showing);
    }
};

Display withTrig (int track, float flash)
{
    Display d;
    d.trigFlash[track] = flash;
    return d;
}

Display withAccent (int track, float flash)
{
    Display d;
    d.accentFlash[track] = flash;
    return d;
}

Display withPeak (float peak)
{
    Display d;
    d.outputPeak = peak;
    return d;
}

// The generator's next draw, without moving it.
float peekDraw (std::uint64_t state) { return View::draw (state); }
} // namespace

TEST (ScorpionRandom, IsTheSeededFortyEightBitGenerator)
{
    std::uint64_t state = 7;
    const double expected[] = { 0.0006270692683756351, 0.1177598717622459, 0.8548202274832875, 0.5689805734436959 };
    for (const double e : expected)
        EXPECT_NEAR (View::draw (state), e, 1.0e-7);
    EXPECT_LT (state, std::uint64_t (1) << 48);
}

// Only rises of more than 0.05 count as hits; between hits the glow falls by 0.86 a tick.
TEST_F (TickTest, LegGlowRisesOnTrigsAndDecays)
{
    struct Step { float flash; float glow; };
    const std::vector<Step> steps {
        { 1.00f, 0.86f },                 // a trig on track III
        { 0.70f, 0.86f * 0.86f },         // the engine's flash decays: no hit
        { 0.75f, 0.86f * 0.86f * 0.86f }, // a rise of 0.05 is not a hit
        { 0.95f, 0.86f },                 // a rise of 0.2 is
        { 0.95f, 0.86f * 0.86f },         // the same flash again is not
    };
    for (size_t i = 0; i < steps.size(); ++i)
    {
        SCOPED_TRACE ("tick " + std::to_string (i));
        tick (withTrig (2, steps[i].flash));
        EXPECT_NEAR (view.glow[2], steps[i].glow, 1.0e-6f);
        EXPECT_EQ (view.glow[0], 0.0f);
    }
}

TEST_F (TickTest, TenTicksAfterATrigTheGlowIsAFifth)
{
    tick (withTrig (2, 1.0f));
    for (int i = 0; i < 10; ++i)
        tick (withTrig (2, 0.0f));
    EXPECT_NEAR (view.glow[2], std::pow (0.86f, 11.0f), 1.0e-6f);
    EXPECT_NEAR (view.glow[2], 0.19f, 0.005f);
}

TEST_F (TickTest, AnAccentStingsForTwentyThreeTicks)
{
    tick (withAccent (1, 1.0f));
    EXPECT_NEAR (view.sting, 0.88f, 1.0e-6f);
    int ticksAbove = 1;
    for (int i = 0; i < 40; ++i)
    {
        tick (withAccent (1, 0.0f));
        if (view.sting > 0.05f)
            ++ticksAbove;
    }
    EXPECT_EQ (ticksAbove, 23);
}

TEST_F (TickTest, AnAccentShocksAndMayJolt)
{
    // liveliness 0.25: an accent gives shock 0.14 before this tick's decay, and jolts
    // when the draw falls below 0.25 * 0.25 * 0.35.
    for (const int track : { 0, 3 })
    {
        SCOPED_TRACE (track);
        view.shock = 0.0f;
        view.jolt = 0.0f;
        tick ({}); // no accent flash in the previous display
        const float r = peekDraw (view.rng);
        tick (withAccent (track, 1.0f));
        EXPECT_NEAR (view.shock, 0.14f - 2.5f / 30.0f, 1.0e-5f);
        EXPECT_EQ (view.jolt > 0.0f, r < 0.25f * 0.25f * 0.35f);
        if (r < 0.021875f)
        {
            EXPECT_NEAR (view.jolt, 1.0f - 12.0f / 30.0f, 1.0e-5f);
        }
    }
}

TEST_F (TickTest, OnsetsCountFromTheThirdTick)
{
    // level is the smoothed output level; an onset is a jump above 1.9 level + 0.06.
    struct Case
    {
        const char* what;
        std::vector<float> peaks;
        float shock; // after the last tick
    };
    const float step = 2.5f / 30.0f;
    const Case cases[] {
        { "a loud first tick is no onset", { 1.0f }, 0.0f },
        { "a loud second tick is no onset", { 0.0f, 1.0f }, 0.0f },
        { "a jump on the third tick is", { 0.0f, 0.0f, 0.5f }, 0.4f * (0.5f + 0.5f * 0.65f) - step },
        { "full scale clamps to 1", { 0.0f, 0.0f, 0.9f }, 0.4f - step },
        { "a steady level is none", { 0.5f, 0.5f, 0.5f, 0.5f }, 0.0f },
        { "just under 1.9 level + 0.06 is none", { 0.0f, 0.0f, 0.05f / 1.3f }, 0.0f },
        { "just over it is one", { 0.0f, 0.0f, 0.07f / 1.3f }, 0.4f * (0.5f + 0.5f * 0.07f) - step },
        { "the shock falls by 2.5 a second", { 0.0f, 0.0f, 0.5f, 0.0f }, 0.4f * (0.5f + 0.5f * 0.65f) - 2.0f * step },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScorpionRig fresh;
        double t = 1000.0;
        for (const float p : c.peaks)
            fresh.view->tick (withPeak (p), t += frameMs, true);
        EXPECT_NEAR (fresh.view->shock, juce::jmax (c.shock, 0.0f), 2.0e-5f);
    }
}

TEST_F (TickTest, AnOnsetJoltsByTheDraw)
{
    tick (withPeak (0.0f));
    tick (withPeak (0.0f));
    // Find a generator state whose next draw lies under the onset's chance.
    std::uint64_t state = view.rng;
    for (int i = 0; i < 10000; ++i)
    {
        std::uint64_t probe = state;
        if (View::draw (probe) < 0.25f * 0.25f * 0.75f)
            break;
        View::draw (state);
    }
    view.rng = state;
    tick (withPeak (0.5f / 1.3f)); // m = 0.75
    EXPECT_NEAR (view.jolt, 1.0f - 12.0f / 30.0f, 1.0e-5f);
}

TEST_F (TickTest, TimeStepsAreClampedAndTheFirstIsAFrame)
{
    struct Case { double stepMs; double clockAfter; };
    // The first tick counts 1/30 s whatever the time; later ones their real gap, at
    // most 0.2 s and never below 0.
    const Case cases[] {
        { 12345.0, 1.0 / 30.0 },
        { 100.0, 1.0 / 30.0 + 0.1 },
        { 900.0, 1.0 / 30.0 + 0.1 + 0.2 },
        { -50.0, 1.0 / 30.0 + 0.1 + 0.2 },
        { 40.0, 1.0 / 30.0 + 0.1 + 0.2 + 0.04 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stepMs);
        tick ({}, true, c.stepMs);
        EXPECT_NEAR (view.clock, c.clockAfter, 1.0e-9);
        EXPECT_NEAR (view.phase, (float) c.clockAfter, 1.0e-5f);
        EXPECT_EQ (view.lastTick, now);
    }
    EXPECT_EQ (view.frameCount, 5);
}

TEST_F (TickTest, WhileHiddenClockAndPhaseStandAndDecaysRunAtTheFrameRate)
{
    tick (withPeak (0.0f));
    tick (withPeak (0.0f));
    tick (withPeak (1.0f)); // an onset: shock 0.4
    const double clock = view.clock;
    const float phase = view.phase;
    const float shock = view.shock;
    view.jolt = 1.0f;

    // Hidden ticks, each 200 ms apart: the decays count 1/30 s a tick all the same.
    for (int i = 1; i <= 3; ++i)
    {
        SCOPED_TRACE (i);
        tick (withPeak (0.15f), false, 200.0); // below 1.9 level + 0.06: no onset
        EXPECT_EQ (view.clock, clock);
        EXPECT_EQ (view.phase, phase);
        EXPECT_NEAR (view.shock, juce::jmax (shock - (float) i * 2.5f / 30.0f, 0.0f), 1.0e-5f);
        EXPECT_NEAR (view.jolt, juce::jmax (1.0f - (float) i * 12.0f / 30.0f, 0.0f), 1.0e-5f);
    }
    EXPECT_EQ (view.frameCount, 6);
    // The level still follows the output at the frame rate: from 0.1, three steps of a tenth.
    const float target = 0.15f * 1.3f;
    EXPECT_NEAR (view.level, target + (0.1f - target) * std::pow (0.9f, 3.0f), 1.0e-5f);
}

TEST_F (TickTest, TheDisplayIsKeptAsGiven)
{
    EXPECT_EQ (view.shown.length[0], 16);
    EXPECT_EQ (view.shown.queuedPattern, -1);
    EXPECT_EQ (view.shown.bpm, 120.0);
    Display d;
    d.playingPattern = 3;
    d.bpm = 97.5;
    d.running = true;
    d.currentStep[1] = 9;
    tick (d);
    EXPECT_EQ (view.shown.playingPattern, 3);
    EXPECT_EQ (view.shown.bpm, 97.5);
    EXPECT_TRUE (view.shown.running);
    EXPECT_EQ (view.shown.currentStep[1], 9);
}
