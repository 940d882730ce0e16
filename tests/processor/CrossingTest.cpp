#include "ProcessorFixture.h"

#include "support/Allocations.h"

#include <cmath>

using namespace vesk::pelquen;

namespace
{
constexpr double rate = 48000.0;
constexpr int n = 480;
const int cutoff = paramIndex (0, kCutoff); // blended
const int wave = paramIndex (0, kOsc1Wave); // crossed through the second engine

float peakOf (const juce::AudioBuffer<float>& b, int channels, int samples)
{
    float peak = 0.0f;
    for (int c = 0; c < channels; ++c)
        peak = juce::jmax (peak, b.getMagnitude (c, 0, samples));
    return peak;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float d = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int s = 0; s < a.getNumSamples(); ++s)
            d = juce::jmax (d, std::abs (a.getSample (c, s) - b.getSample (c, s)));
    return d;
}

// A standalone processor with ZUVUVI on, running 480-sample blocks at 48 kHz.
struct CrossingBlocks : vesk::test::ProcessorFixture
{
    std::unique_ptr<VeskPelquenProcessor> p = make (true);
    juce::AudioBuffer<float> out { 2, n };
    juce::MidiBuffer midi;

    void SetUp() override
    {
        midi.ensureSize (1024);
        p->prepareToPlay (rate, n);
        setPlain (*p, kVivuriOn, 1.0f);
        setPlain (*p, kVivuriCrossing, 0.0f); // CUT unless a test says otherwise
    }

    // The current knobs with a cutoff and a wave of their own.
    VeskPelquenProcessor::Shore shoreWith (const char* name, float cutoffHz, float waveChoice)
    {
        VeskPelquenProcessor::Shore s;
        s.name = name;
        for (int i = 0; i < kNumParams; ++i)
            s.values[(size_t) i] = plain (*p, i);
        s.values[(size_t) cutoff] = cutoffHz;
        s.values[(size_t) wave] = waveChoice;
        return s;
    }

    // Knobs: cutoff 700, SAW; B: 300, PULSE; C: 5000, TRI.
    void threeShores()
    {
        setPlain (*p, kVivuriRoute, 1.0f); // "3 SHORES"
        vesk::vivuri::ShoreSet set;
        set[1] = shoreWith ("B", 300.0f, 1.0f);
        set[2] = shoreWith ("C", 5000.0f, 2.0f);
        p->putShores (set);
    }

    void block (int samples = n, int note = -1)
    {
        out.setSize (2, samples, false, false, true);
        out.clear();
        midi.clear();
        if (note >= 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 110), 0);
        p->processBlock (out, midi);
    }

    float used (int index) const { return p->lastBlockValues[(size_t) index].load(); }
};

//==============================================================================
TEST_F (CrossingBlocks, ThreeShoresSplitBlendedAndDiscreteValuesBetweenTheEngines)
{
    threeShores();
    const float midCutoff = p->params[(size_t) cutoff]->convertFrom0to1 (
        0.5f * (p->params[(size_t) cutoff]->convertTo0to1 (300.0f) + p->params[(size_t) cutoff]->convertTo0to1 (5000.0f)));

    // Each shore goes to the engine of its parity: A and C to the main one, B to the
    // crossing one; the gain is B's weight.
    struct Case { float pos; float cutoffHz; float mainWave, crossWave, gain; };
    const Case cases[] = {
        { 0.0f, 700.0f, 0.0f, 1.0f, 0.0f },
        { 0.5f, 300.0f, 2.0f, 1.0f, 1.0f },
        { 0.75f, midCutoff, 2.0f, 1.0f, 0.5f },
        { 1.0f, 5000.0f, 2.0f, 1.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "position " << c.pos);
        setPlain (*p, kVivuriPos, c.pos);
        block (n, 48);
        EXPECT_TRUE (p->crossingActive);
        EXPECT_NEAR (used (cutoff), c.cutoffHz, c.cutoffHz * 1e-3f);
        EXPECT_EQ (used (wave), c.mainWave);
        EXPECT_EQ (p->crossingValues[(size_t) wave], c.crossWave);
        EXPECT_NEAR (p->crossingValues[(size_t) cutoff], c.cutoffHz, c.cutoffHz * 1e-3f);
        EXPECT_NEAR (p->crossingGain, c.gain, 1e-6f);
    }
}

TEST_F (CrossingBlocks, AtFullGainTheCrossingEngineIsWhatIsHeard)
{
    threeShores();
    setPlain (*p, kVivuriPos, 0.5f);
    block (n, 48);
    for (int b = 0; b < 4; ++b)
    {
        SCOPED_TRACE (b);
        ASSERT_GT (peakOf (out, 2, n), 1e-3f);
        EXPECT_LT (largestDifference (out, p->crossingBuffer), 1e-6f);
        block();
    }

    // At gain 0 the crossing engine still runs, but only the main engine is heard.
    setPlain (*p, kVivuriPos, 0.0f);
    block();
    EXPECT_GT (largestDifference (out, p->crossingBuffer), 1e-3f);
}

TEST_F (CrossingBlocks, WithACrossingTimeTheGainRampsBlockByBlockUpToItsTarget)
{
    threeShores();
    setPlain (*p, kTempo, 120.0f);
    setPlain (*p, kVivuriCrossing, 4.0f); // "1 BAR"
    setPlain (*p, kVivuriPos, 0.0f);
    block();
    setPlain (*p, kVivuriPos, 0.5f);

    // 0.02 beats a block over 4 beats and two legs: the position moves 0.0025 and B's
    // weight 0.005 a block, so it takes 200 blocks to reach B.
    for (int b = 1; b <= 220; ++b)
    {
        block (n, b == 1 ? 48 : -1);
        const float expected = juce::jmin (1.0f, 0.005f * (float) b);
        ASSERT_NEAR (p->crossingGain, expected, 1e-4f) << "block " << b;
        // Up to B the main engine plays A's discrete values, from B on C's (even shores).
        if (b < 199)
        {
            ASSERT_EQ (used (wave), 0.0f) << "block " << b;
        }
        if (b > 201)
        {
            ASSERT_EQ (used (wave), 2.0f) << "block " << b;
        }
        ASSERT_EQ (p->crossingValues[(size_t) wave], 1.0f) << "block " << b;
    }
    EXPECT_LT (largestDifference (out, p->crossingBuffer), 1e-6f);
}

TEST_F (CrossingBlocks, BlocksThatDoNotFitAndZuvuviOffStopTheCrossing)
{
    threeShores();
    setPlain (*p, kVivuriPos, 0.5f);
    block();
    ASSERT_TRUE (p->crossingActive);

    // Too long for the crossing buffer: the main engine plays the even shore alone.
    block (2 * n);
    EXPECT_FALSE (p->crossingActive);
    EXPECT_EQ (p->crossingGain, 0.0f);
    EXPECT_EQ (used (wave), 2.0f);

    block();
    EXPECT_TRUE (p->crossingActive);
    EXPECT_EQ (p->crossingGain, 1.0f); // a new start does not fade in

    setPlain (*p, kVivuriOn, 0.0f);
    setPlain (*p, kVivuriPos, 0.3f);
    block();
    EXPECT_FALSE (p->crossingActive);
    EXPECT_EQ (p->crossingGain, 0.0f);
    EXPECT_EQ (used (wave), 0.0f);
    EXPECT_NEAR (used (cutoff), 700.0f, 0.01f);
    EXPECT_NEAR (p->ferry.shownPos.load(), 0.3f, 1e-6f);
}

TEST_F (CrossingBlocks, ANewCrossingStartsWithoutTheCrossingEnginesOldEchoAndSpace)
{
    // The knobs play dry; shore B adds a long echo and the reverb, so only the crossing
    // engine builds up tails.
    setPlain (*p, kVivuriRoute, 0.0f); // "2 SHORES"
    setPlain (*p, kVivuriPos, 0.5f);
    setPlain (*p, kEchoOn, 0.0f);
    setPlain (*p, kSpaceOn, 0.0f);
    setPlain (*p, paramIndex (0, kEcho), 1.0f);
    setPlain (*p, paramIndex (0, kSpace), 1.0f);
    setPlain (*p, kEchoFeedback, p->params[(size_t) kEchoFeedback]->getNormalisableRange().end);
    vesk::vivuri::ShoreSet set;
    set[1] = shoreWith ("WET", 700.0f, 0.0f);
    set[1]->values[(size_t) kEchoOn] = 1.0f;
    set[1]->values[(size_t) kSpaceOn] = 1.0f;
    p->putShores (set);

    block (n, 48);
    for (int b = 0; b < 40; ++b)
        block();
    midi.clear();
    out.clear();
    midi.addEvent (juce::MidiMessage::noteOff (1, 48), 0);
    p->processBlock (out, midi);
    block();
    ASSERT_GT (peakOf (p->crossingBuffer, 2, n), 1e-3f) << "the crossing engine holds a tail";

    // Off until the dry main engine is silent; the crossing engine keeps its memories.
    setPlain (*p, kVivuriOn, 0.0f);
    for (int b = 0; b < 1000 && peakOf (out, 2, n) > 1e-6f; ++b)
        block();
    ASSERT_LE (peakOf (out, 2, n), 1e-6f);

    setPlain (*p, kVivuriOn, 1.0f);
    for (int b = 0; b < 3; ++b)
    {
        block();
        ASSERT_TRUE (p->crossingActive);
        EXPECT_LT (peakOf (p->crossingBuffer, 2, n), 1e-5f) << "block " << b;
    }
}

// The crossing engine's sub-block windows must go on from the main engine's: left where
// the last crossing ended, they would hold its sequencer still until they caught up.
TEST_F (CrossingBlocks, ARestartedCrossingKeepsTheMainEnginesTime)
{
    threeShores();
    setPlain (*p, kVivuriPos, 0.5f);
    setPlain (*p, kSeqOn, 1.0f);
    Pattern pattern;
    for (int s = 0; s < 16; ++s)
        pattern.tracks[0].steps[(size_t) s].trig = true;
    p->setPatternTo (pattern, "busy");
    p->refreshIfDirty();
    p->playing = true;

    for (const int gap : { 0, 30, 200 })
    {
        SCOPED_TRACE (::testing::Message() << "off for " << gap << " blocks");
        setPlain (*p, kVivuriOn, 0.0f);
        for (int b = 0; b < gap; ++b)
            block();
        setPlain (*p, kVivuriOn, 1.0f);
        const auto triggers = p->crossingEngine.triggerCount.load();
        const auto mainTriggers = p->engine.triggerCount.load();
        for (int b = 0; b < 60; ++b)
        {
            block();
            ASSERT_EQ (p->crossingEngine.lastPpq, p->engine.lastPpq) << "block " << b;
            ASSERT_EQ (p->crossingEngine.lanes[0].currentStep, p->engine.lanes[0].currentStep) << "block " << b;
        }
        EXPECT_GE (p->engine.triggerCount.load() - mainTriggers, 4u);
        EXPECT_EQ (p->crossingEngine.triggerCount.load() - triggers, p->engine.triggerCount.load() - mainTriggers);
    }
}

TEST_F (CrossingBlocks, CrossingBlocksDoNotAllocate)
{
    threeShores();
    setPlain (*p, kVivuriRoute, 6.0f);
    block (n, 48); // the first blocks may settle what they need

    struct Case { float pad, tide, shape, crossing, pos; };
    const Case cases[] = { { 0, 0, 0, 0, 0.5f }, { 0, 0, 0, 4, 0.9f }, { 0, 1, 2, 0, 0.2f },
                           { 1, 0, 0, 4, 0.5f }, { 1, 1, 3, 0, 0.5f }, { 0, 1, 0, 0, 0.7f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "pad " << c.pad << " tide " << c.tide << " shape " << c.shape);
        setPlain (*p, kVivuriPad, c.pad);
        setPlain (*p, kVivuriTide, c.tide);
        setPlain (*p, kVivuriTideShape, c.shape);
        setPlain (*p, kVivuriCrossing, c.crossing);
        setPlain (*p, kVivuriPos, c.pos);
        threeShores(); // a new generation for the hand-off to copy
        for (int b = 0; b < 4; ++b)
        {
            out.clear();
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + b, (juce::uint8) 100), 7);
            vesk::test::AllocationCounter allocations;
            p->processBlock (out, midi);
            EXPECT_EQ (allocations.count(), 0u) << "block " << b;
            EXPECT_TRUE (p->crossingActive);
        }
    }
}
} // namespace
