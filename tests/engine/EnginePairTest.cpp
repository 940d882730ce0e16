// The two engines of a crossing rendered side by side (Engine::processPair) must give each
// engine what it gives when the main engine renders its block first and the crossing engine
// after it: the same bits, also where the crossing engine takes tracks from the main one's
// kept voices, where one of them renders its voices alone, and in blocks where the two
// render different numbers of sub-blocks.

#include "engine/Engine.h"
#include "support/Allocations.h"
#include "support/EngineRig.h"
#include "model/PelquenParams.h"
#include "model/PelquenPresets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace vesk::pelquen;

namespace
{
constexpr double rate = 48000.0;
constexpr int maxBlock = 512;

struct PairCase
{
    std::string name;
    int preset;
    std::vector<int> blockSizes;               // cycled through
    int crossingLead;                          // samples the crossing engine renders alone first
    std::array<bool, Engine::numTracks> taken; // tracks the crossing engine takes from the main one
    bool mainSideBySide = true;
    bool crossingSideBySide = true;
    bool keys = false;                         // notes from the keys over the sequence
    bool lfoSyncDiffers = false;               // track 1's LFO 1 free in the main engine, synced in the
                                               // crossing one; track 2's synced in both
};

void PrintTo (const PairCase& c, std::ostream* os) { *os << c.name; }

// A main engine and a crossing engine, the crossing one hearing OSC 1 of track 1 differently.
struct Crossing
{
    std::unique_ptr<Engine> main = std::make_unique<Engine>();
    std::unique_ptr<Engine> crossing = std::make_unique<Engine>();
    Engine::Values mainValues {}, crossingValues {};
    juce::AudioBuffer<float> mainOut { 2, maxBlock }, crossingOut { 2, maxBlock };

    explicit Crossing (const PairCase& c)
    {
        auto [values, bank] = vesk::test::presetSetup (getFactoryPresets()[(size_t) c.preset]);
        mainValues = values;
        crossingValues = values;
        crossingValues[(size_t) paramIndex (1, kOsc1Wave)] = values[(size_t) paramIndex (1, kOsc1Wave)] >= 1.0f ? 0.0f : 2.0f;
        if (c.lfoSyncDiffers)
        {
            // held draws on the cutoff, so the phases' wraps and the draws they call for are heard
            for (auto* v : { &mainValues, &crossingValues })
            {
                for (int t : { 1, 2 })
                {
                    (*v)[(size_t) paramIndex (t, kLfo1Wave)] = 5.0f;
                    (*v)[(size_t) paramIndex (t, kLfo1Dest)] = (float) voice::destCutoff;
                    (*v)[(size_t) paramIndex (t, kLfo1Depth)] = 0.5f;
                    (*v)[(size_t) paramIndex (t, kLfo1Rate)] = 37.0f;
                    (*v)[(size_t) paramIndex (t, kLfo1Sync)] = 3.0f; // 1/16
                }
            }
            mainValues[(size_t) paramIndex (1, kLfo1Sync)] = 0.0f; // free: the main quad runs a mix
        }
        const juce::MidiBuffer none;
        const Transport transport;
        for (auto* e : { main.get(), crossing.get() })
        {
            e->prepare (rate, maxBlock);
            e->pushBank (bank);
        }
        main->sideBySide = c.mainSideBySide;
        crossing->sideBySide = c.crossingSideBySide;
        mainValues[kPlay] = crossingValues[kPlay] = 0.0f;
        main->process (mainValues, mainOut, none, transport);
        crossing->process (crossingValues, crossingOut, none, transport);
        if (c.crossingLead > 0)
        {
            juce::AudioBuffer<float> lead (2, c.crossingLead);
            crossing->process (crossingValues, lead, none, transport);
        }
        mainValues[kPlay] = crossingValues[kPlay] = 1.0f;

        main->keepVoices = true;
        crossing->voicesFrom = main.get();
        std::copy (c.taken.begin(), c.taken.end(), crossing->takeVoice);
    }
};

class EnginePair : public ::testing::TestWithParam<PairCase>
{
};
} // namespace

TEST_P (EnginePair, GivesWhatTheEnginesGiveOneAfterTheOther)
{
    const auto& c = GetParam();
    Crossing pair (c), inTurn (c);
    const Transport transport;
    juce::MidiBuffer midi;
    midi.ensureSize (256);

    int blocksOfUnequalCounts = 0;
    std::size_t allocations = 0;
    float peak = 0.0f;
    for (int b = 0; b < 300; ++b)
    {
        const int n = c.blockSizes[(size_t) b % c.blockSizes.size()];
        midi.clear();
        if (c.keys && b % 7 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + b % 12, (juce::uint8) 100), std::min (n - 1, 21));
        if (c.keys && b % 7 == 3)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), n / 2);

        juce::AudioBuffer<float> pairMain (pair.mainOut.getArrayOfWritePointers(), 2, n);
        juce::AudioBuffer<float> pairCrossing (pair.crossingOut.getArrayOfWritePointers(), 2, n);
        {
            vesk::test::AllocationCounter counter;
            Engine::processPair (*pair.main, pair.mainValues, pairMain, *pair.crossing, pair.crossingValues, pairCrossing,
                                 midi, transport);
            allocations += counter.count();
        }

        juce::AudioBuffer<float> turnMain (inTurn.mainOut.getArrayOfWritePointers(), 2, n);
        juce::AudioBuffer<float> turnCrossing (inTurn.crossingOut.getArrayOfWritePointers(), 2, n);
        inTurn.main->process (inTurn.mainValues, turnMain, midi, transport);
        inTurn.crossing->process (inTurn.crossingValues, turnCrossing, midi, transport);

        blocksOfUnequalCounts += pair.main->subBlocksDone != pair.crossing->subBlocksDone ? 1 : 0;
        for (int ch = 0; ch < 2; ++ch)
        {
            ASSERT_EQ (std::memcmp (pairMain.getReadPointer (ch), turnMain.getReadPointer (ch), sizeof (float) * (size_t) n), 0)
                << "main engine, block " << b << ", channel " << ch;
            ASSERT_EQ (std::memcmp (pairCrossing.getReadPointer (ch), turnCrossing.getReadPointer (ch), sizeof (float) * (size_t) n), 0)
                << "crossing engine, block " << b << ", channel " << ch;
        }
        peak = std::max (peak, pairCrossing.getMagnitude (0, 0, n));
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_GT (peak, 1.0e-3f) << "the crossing engine never sounded";
    if (c.crossingLead % Engine::subBlock != 0)
    {
        EXPECT_GT (blocksOfUnequalCounts, 0) << "the engines never rendered different numbers of sub-blocks";
    }
    for (int t = 0; t < Engine::numTracks; ++t)
        EXPECT_EQ (pair.crossing->voices[t].peak, inTurn.crossing->voices[t].peak) << "track " << t;
}

INSTANTIATE_TEST_SUITE_P (
    Cases, EnginePair,
    ::testing::Values (
        PairCase { "oneTrackRenderedTheRestTaken", 13, { 512 }, 0, { true, false, true, true } },
        PairCase { "nothingTaken", 16, { 512, 100 }, 0, { false, false, false, false } },
        PairCase { "keysOverTheSequenceInOddBlocks", 0, { 100, 37, 1, 16, 511 }, 0, { true, false, true, true }, true, true, true },
        // The crossing engine's grid runs 5 samples behind: a block's last sub-block may be
        // one engine's alone, and the one the crossing engine renders past the main one's
        // count takes nothing.
        PairCase { "unequalSubBlockCounts", 13, { 100, 512, 23, 64 }, 5, { true, false, true, true }, true, true, true },
        PairCase { "lfoFreeInOneEngineSyncedInTheOther", 13, { 512, 100 }, 0, { true, false, true, true }, true, true, false, true },
        PairCase { "mainVoicesRenderAlone", 11, { 512, 100 }, 0, { true, false, false, true }, false, true },
        PairCase { "crossingVoicesRenderAlone", 32, { 100, 512 }, 3, { false, false, true, true }, true, false, true }),
    [] (const ::testing::TestParamInfo<PairCase>& info) { return info.param.name; });
