// The four voices run side by side, decimators included, must give each voice what it
// gives alone: lanes never leak into each other, an idle lane's voice is left alone, and
// the engine's output matches the engine rendering every voice by itself.

#include "engine/Engine.h"
#include "support/EngineRig.h"
#include "engine/VoiceQuad.h"
#include "model/PelquenParams.h"
#include "model/PelquenPresets.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace vesk::pelquen;

namespace
{
constexpr double outRate = 48000.0;
// Both paths do the same float operations; the margin only allows for a compiler
// reordering one of them, at float rounding of the signal's scale.
constexpr float relTolerance = 1.0e-5f;

void set (Voice::Values& v, int track, int entry, float value) { v[(size_t) paramIndex (track, entry)] = value; }

// Four voices prepared and started alone (trigger (voice, track) starts each), and their
// copies as the lanes of a quad: what the lanes render is compared with the voices alone.
struct AloneAndLanes
{
    template <typename Trigger>
    AloneAndLanes (const std::uint32_t (&seeds)[4], Trigger trigger)
        : alone { Voice (seeds[0]), Voice (seeds[1]), Voice (seeds[2]), Voice (seeds[3]) },
          copies { alone[0], alone[1], alone[2], alone[3] }
    {
        for (int t = 0; t < 4; ++t)
        {
            alone[t].prepare (4.0 * outRate);
            trigger (alone[t], t);
            copies[t] = alone[t];
        }
    }

    Voice alone[4];
    Voice copies[4];
    Voice* const lanes[4] { &copies[0], &copies[1], &copies[2], &copies[3] };
    std::unique_ptr<VoiceQuad> quad = std::make_unique<VoiceQuad>();
};

struct LaneCase
{
    std::string name;
    std::function<void (Voice::Values&)> setup;
    bool played[4];
};

std::vector<LaneCase> laneCases()
{
    return {
        { "filter2TypesAndWeight",
          [] (Voice::Values& v) {
              set (v, 0, kF2Type, 0); // HIGH, its frequency tied to the main cutoff
              set (v, 0, kF2Freq, 18000);
              set (v, 1, kF2Type, 1); // BAND
              set (v, 1, kF2Freq, 800);
              set (v, 1, kF2Res, 0.9f);
              set (v, 2, kF2Type, 2); // LOW with WEIGHT
              set (v, 2, kWeight, 0.8f);
              set (v, 3, kResonance, 1.0f);
              set (v, 3, kDrive, 1.0f);
              set (v, 3, kResBass, 1.0f);
          },
          { true, true, true, true } },
        { "movingCoefficients",
          [] (Voice::Values& v) {
              for (int t = 0; t < 4; ++t)
              {
                  set (v, t, kLfo1Dest, 6); // FILTER 2: its coefficient per sample
                  set (v, t, kLfo1Depth, 0.3f * (float) (t + 1) / 4.0f);
                  set (v, t, kLfo1Rate, 3.0f + (float) t);
                  set (v, t, kLfo2Dest, 4); // RES
                  set (v, t, kLfo2Depth, 0.5f);
                  set (v, t, kEnvAmount, 0.25f * (float) t);
                  set (v, t, kWeight, t == 1 ? 0.5f : 0.0f); // WEIGHT in one lane only
              }
          },
          { true, true, true, true } },
        { "lfosAtZeroDepth",
          [] (Voice::Values& v) {
              // every LFO aimed somewhere but at zero depth: they add nothing, yet keep running
              const int dests[4][2] = { { 3, 0 }, { 7, 9 }, { 2, 5 }, { 1, 6 } }; // CUTOFF PITCH, AMP NOISE, PW DRIVE, OSC 2 FILTER 2
              for (int t = 0; t < 4; ++t)
              {
                  set (v, t, kLfo1Dest, (float) dests[t][0]);
                  set (v, t, kLfo2Dest, (float) dests[t][1]);
                  set (v, t, kLfo1Wave, (float) t);
                  set (v, t, kLfo2Wave, 5.0f); // S&H
                  set (v, t, kLfo1Rate, 40.0f + 10.0f * (float) t);
                  set (v, t, kLfo2Rate, 60.0f);
              }
              set (v, 2, kOsc1Wave, 1.0f); // PULSE, so that PW counts
          },
          { true, true, true, true } },
        { "zeroDepthRaisedByTheOtherLfo",
          [] (Voice::Values& v) {
              // an LFO at zero depth whose depth the other LFO moves still modulates
              set (v, 0, kLfo1Dest, 10.0f); // LFO 2 DEPTH
              set (v, 0, kLfo1Depth, 0.7f);
              set (v, 0, kLfo1Rate, 30.0f);
              set (v, 0, kLfo2Dest, 3.0f); // CUTOFF
              set (v, 0, kLfo2Rate, 50.0f);
              set (v, 1, kLfo1Dest, 7.0f); // AMP, LFO 2 at zero depth everywhere
              set (v, 1, kLfo1Depth, 0.5f);
              set (v, 1, kLfo1Rate, 45.0f);
          },
          { true, true, true, true } },
        { "idleLanes",
          [] (Voice::Values& v) {
              set (v, 1, kWeight, 1.0f);
              set (v, 2, kResonance, 0.95f);
          },
          { false, true, true, false } },
        { "oneLaneTakesEveryFilterInput",
          [] (Voice::Values& v) {
              // one lane alone with folds, FILTER FM, noise, LFOs on DRIVE and AMP and the
              // gate as VCA; the silent lanes hold settings far from it, which must not leak
              set (v, 2, kFold1, 0.7f);
              set (v, 2, kFold2, 0.5f);
              set (v, 2, kFilterFm, 0.6f);
              set (v, 2, kNoise, 0.3f);
              set (v, 2, kResonance, 0.7f);
              set (v, 2, kDrive, 0.4f);
              set (v, 2, kResBass, 0.5f);
              set (v, 2, kVca, 1.0f); // GATE
              set (v, 2, kLfo1Dest, 5.0f); // DRIVE
              set (v, 2, kLfo1Depth, 0.6f);
              set (v, 2, kLfo1Rate, 20.0f);
              set (v, 2, kLfo2Dest, 7.0f); // AMP
              set (v, 2, kLfo2Depth, 0.8f);
              set (v, 2, kLfo2Rate, 35.0f);
              for (int t : { 0, 1, 3 })
              {
                  set (v, t, kCutoff, 20.0f);
                  set (v, t, kResonance, 1.0f);
                  set (v, t, kFold1, 1.0f);
                  set (v, t, kDrive, 1.0f);
              }
          },
          { false, false, true, false } },
        { "twoLanesApart",
          [] (Voice::Values& v) {
              // the outer lanes alone, each with its own LFO aims, VCA and oscillator 2
              set (v, 0, kFold1, 0.9f);
              set (v, 0, kResonance, 0.6f);
              set (v, 0, kVca, 1.0f); // GATE
              set (v, 0, kLfo1Dest, 4.0f); // RES
              set (v, 0, kLfo1Depth, 0.5f);
              set (v, 0, kLfo1Rate, 25.0f);
              set (v, 3, kOsc2Wave, 3.0f); // NOISE, which is never folded
              set (v, 3, kFold2, 0.8f);
              set (v, 3, kFilterFm, 0.5f);
              set (v, 3, kDrive, 0.8f);
              set (v, 3, kLfo1Dest, 3.0f); // CUTOFF
              set (v, 3, kLfo1Depth, 0.4f);
              set (v, 3, kLfo1Rate, 15.0f);
              set (v, 3, kLfo2Dest, 9.0f); // NOISE
              set (v, 3, kLfo2Depth, 0.6f);
              set (v, 3, kLfo2Rate, 45.0f);
          },
          { true, false, false, true } },
        { "twoLanesPulseSyncAndMovingPitch",
          [] (Voice::Values& v) {
              // the inner lanes alone: PULSE under a PW LFO, SYNC onto a PULSE that moves,
              // TRI, and increments moved by a pitch LFO, beside idle lanes set far apart
              set (v, 1, kOsc1Wave, 1.0f); // PULSE
              set (v, 1, kOsc1Pw, 0.3f);
              set (v, 1, kOsc2Wave, 1.0f);
              set (v, 1, kOsc2Tune, 7.0f);
              set (v, 1, kSync, 1.0f);
              set (v, 1, kSub, 0.6f);
              set (v, 1, kLfo1Dest, 2.0f); // PW
              set (v, 1, kLfo1Depth, 0.7f);
              set (v, 1, kLfo1Rate, 30.0f);
              set (v, 2, kOsc1Wave, 2.0f); // TRI
              set (v, 2, kOsc2Wave, 1.0f);
              set (v, 2, kLfo1Dest, 0.0f); // PITCH
              set (v, 2, kLfo1Depth, 0.5f);
              set (v, 2, kLfo1Rate, 12.0f);
              set (v, 2, kLfo2Dest, 1.0f); // OSC 2
              set (v, 2, kLfo2Depth, 0.4f);
              set (v, 2, kLfo2Rate, 9.0f);
              for (int t : { 0, 3 })
              {
                  set (v, t, kOsc1Wave, 1.0f);
                  set (v, t, kOsc1Pw, 0.9f);
                  set (v, t, kSync, 1.0f);
              }
          },
          { false, true, true, false } },
        { "oneLaneNearTheFloatLimit",
          [] (Voice::Values& v) {
              // filter states and a VCA gain near the float limit in one lane
              set (v, 2, kResonance, 1.0f);
              set (v, 2, kResBass, -3.0e38f);
              set (v, 2, kThump, 3.0e38f);
              set (v, 0, kResonance, 0.9f);
          },
          { true, true, true, true } },
    };
}

class QuadLanes : public ::testing::TestWithParam<LaneCase>
{
};
} // namespace

TEST_P (QuadLanes, EachLaneMatchesItsVoiceAlone)
{
    const auto& c = GetParam();
    auto values = vesk::test::defaultValues();
    c.setup (values);

    AloneAndLanes rig ({ 0x9e3779cau, 0x3c6ef383u, 0xdaa66d3cu, 0x78dde6f5u }, [&] (Voice& v, int t) {
        if (c.played[t])
            v.trigger (values, t, 33 + 5 * t, 0.8f, t == 1, false);
    });
    auto& [alone, quadVoices, lanes, quad] = rig;

    const int lengths[] = { 16, 3, 16, 16, 7, 1, 16 };
    float os[Voice::maxOsSamples];
    float outAlone[Voice::maxSubBlock];
    float scale[4] {};
    Voice::Clock clock;

    for (int block = 0; block < 300; ++block)
    {
        const int n = lengths[block % (int) std::size (lengths)];
        if (block == 200)
            for (int t = 0; t < 4; ++t)
            {
                alone[t].gateOff();
                quadVoices[t].gateOff();
            }

        bool rendering[4];
        Voice::Block blocks[4];
        for (int t = 0; t < 4; ++t)
        {
            rendering[t] = quadVoices[t].wantsRender (values, t);
            if (rendering[t])
                blocks[t] = quadVoices[t].prepareBlock (values, t, clock);
        }
        const Voice quadBefore[4] { quadVoices[0], quadVoices[1], quadVoices[2], quadVoices[3] };
        float outQuads[4][Voice::maxSubBlock];
        float* const outs[4] { outQuads[0], outQuads[1], outQuads[2], outQuads[3] };
        quad->render (lanes, blocks, rendering, 4 * n);
        quad->finish (lanes, rendering, outs, n);

        for (int t = 0; t < 4; ++t)
        {
            SCOPED_TRACE ("track " + std::to_string (t) + ", sub-block " + std::to_string (block));
            const Voice before = alone[t];
            alone[t].process (values, t, clock, os, outAlone, n);
            float* const outQuad = outQuads[t];
            if (! rendering[t])
            {
                // A lane that does not render leaves its voice's decimators alone.
                EXPECT_EQ (std::vector<float> (quadBefore[t].halfBandHigh.history, quadBefore[t].halfBandHigh.history + 62),
                           std::vector<float> (quadVoices[t].halfBandHigh.history, quadVoices[t].halfBandHigh.history + 62));
                quadVoices[t].skipRender (outQuad, n);
                // A lane that does not render leaves its voice's filters alone.
                EXPECT_EQ (std::vector<float> (before.ladder, before.ladder + 4),
                           std::vector<float> (quadVoices[t].ladder, quadVoices[t].ladder + 4));
                EXPECT_EQ (before.weightLow, quadVoices[t].weightLow);
            }
            for (int i = 0; i < n; ++i)
            {
                scale[t] = std::max (scale[t], std::abs (outAlone[i]));
                ASSERT_NEAR (outQuad[i], outAlone[i], relTolerance * std::max (scale[t], 1.0e-3f)) << "sample " << i;
            }
            for (int k = 0; k < 4; ++k)
                ASSERT_NEAR (quadVoices[t].ladder[k], alone[t].ladder[k], relTolerance * std::max (1.0f, std::abs (alone[t].ladder[k])));
            ASSERT_NEAR (quadVoices[t].svf[0], alone[t].svf[0], relTolerance * std::max (1.0f, std::abs (alone[t].svf[0])));
            ASSERT_NEAR (quadVoices[t].svf[1], alone[t].svf[1], relTolerance * std::max (1.0f, std::abs (alone[t].svf[1])));
            ASSERT_NEAR (quadVoices[t].peak, alone[t].peak, relTolerance * std::max (1.0f, alone[t].peak));
        }
    }

    for (int t = 0; t < 4; ++t)
    {
        SCOPED_TRACE ("track " + std::to_string (t));
        if (c.played[t])
            EXPECT_GT (scale[t], 1.0e-3f) << "the voice never sounded";
        else
            EXPECT_EQ (scale[t], 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, QuadLanes, ::testing::ValuesIn (laneCases()),
                          [] (const ::testing::TestParamInfo<LaneCase>& info) { return info.param.name; });

namespace
{
class QuadEngine : public ::testing::TestWithParam<int>
{
};
} // namespace

// Whole presets through the engine, voices side by side against voices alone: the same
// stereo output, block after block, at a block size that leaves short sub-blocks.
TEST_P (QuadEngine, MatchesEveryVoiceRenderedAlone)
{
    const auto& presets = getFactoryPresets();
    ASSERT_LT ((size_t) GetParam(), presets.size());
    const auto& preset = presets[(size_t) GetParam()];
    SCOPED_TRACE (preset.name.toStdString());

    auto [values, bank] = vesk::test::presetSetup (preset);

    constexpr int block = 100;
    auto quadEngine = std::make_unique<Engine>();
    auto aloneEngine = std::make_unique<Engine>();
    aloneEngine->sideBySide = false;
    juce::AudioBuffer<float> quadBuffer (2, block), aloneBuffer (2, block);
    const juce::MidiBuffer midi;
    const Transport transport;
    for (auto* e : { quadEngine.get(), aloneEngine.get() })
    {
        e->prepare (outRate, block);
        e->pushBank (bank);
        values[kPlay] = 0.0f;
        e->process (values, e == quadEngine.get() ? quadBuffer : aloneBuffer, midi, transport);
    }
    values[kPlay] = 1.0f;

    const double tempo = std::max (1.0f, values[kTempo]);
    const auto samples = (long long) (4 * 60.0 / tempo * outRate); // one bar
    float scale = 0.0f;
    for (long long done = 0; done < samples; done += block)
    {
        quadEngine->process (values, quadBuffer, midi, transport);
        aloneEngine->process (values, aloneBuffer, midi, transport);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* q = quadBuffer.getReadPointer (ch);
            const float* a = aloneBuffer.getReadPointer (ch);
            for (int i = 0; i < block; ++i)
            {
                scale = std::max (scale, std::abs (a[i]));
                ASSERT_NEAR (q[i], a[i], relTolerance * std::max (scale, 1.0e-3f))
                    << "channel " << ch << ", sample " << done + i;
            }
        }
    }
    EXPECT_GT (scale, 1.0e-3f);
    for (int t = 0; t < Engine::numTracks; ++t)
        EXPECT_FLOAT_EQ (quadEngine->voices[t].peak, aloneEngine->voices[t].peak) << "track " << t;
}

// Two engines fed the same preset give the same bits, the second one started while the
// first is halfway through its bar and rendering beside it: nothing an engine renders
// depends on another instance or on memory it did not set.
TEST_P (QuadEngine, TwoInstancesRenderTheSameBits)
{
    const auto& presets = getFactoryPresets();
    ASSERT_LT ((size_t) GetParam(), presets.size());
    const auto& preset = presets[(size_t) GetParam()];
    SCOPED_TRACE (preset.name.toStdString());

    auto [values, bank] = vesk::test::presetSetup (preset);
    constexpr int block = 100;
    const juce::MidiBuffer midi;
    const Transport transport;
    const double tempo = std::max (1.0f, values[kTempo]);
    const int blocks = (int) (4 * 60.0 / tempo * outRate) / block; // one bar

    auto start = [&] (Engine& e, juce::AudioBuffer<float>& buffer) {
        e.prepare (outRate, block);
        e.pushBank (bank);
        auto stopped = values;
        stopped[kPlay] = 0.0f;
        e.process (stopped, buffer, midi, transport);
    };
    values[kPlay] = 1.0f;
    juce::AudioBuffer<float> firstBuffer (2, block), secondBuffer (2, block);
    std::vector<std::vector<float>> firstOut; // [block][channel * block + i]
    auto first = std::make_unique<Engine>();
    start (*first, firstBuffer);
    auto renderFirst = [&] {
        first->process (values, firstBuffer, midi, transport);
        auto& out = firstOut.emplace_back (2 * block);
        for (int ch = 0; ch < 2; ++ch)
            std::copy (firstBuffer.getReadPointer (ch), firstBuffer.getReadPointer (ch) + block, out.begin() + ch * block);
    };
    for (int b = 0; b < blocks / 2; ++b)
        renderFirst();

    auto second = std::make_unique<Engine>();
    start (*second, secondBuffer);
    for (int b = 0; b < blocks; ++b)
    {
        renderFirst();
        second->process (values, secondBuffer, midi, transport);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (0, std::memcmp (secondBuffer.getReadPointer (ch), firstOut[(size_t) b].data() + ch * block,
                                       sizeof (float) * block))
                << "channel " << ch << ", block " << b;
    }
}

// A spread of presets, among them the busiest ones where all four tracks play.
INSTANTIATE_TEST_SUITE_P (Presets, QuadEngine, ::testing::Values (0, 5, 11, 13, 16, 26, 31));

// Filters that blow up are cleared at the sample where it happens, in the lane it happens
// in, as the voice alone clears them; the other lanes carry on as they were.
TEST (QuadLanes, BlownUpFiltersAreClearedAsTheVoiceAloneClearsThem)
{
    struct Poison
    {
        const char* name;
        std::function<void (Voice&)> apply;
    };
    const Poison poisons[] = {
        { "second filter infinite", [] (Voice& v) { v.svf[0] = std::numeric_limits<float>::infinity(); } },
        { "second filter overflowing within the block", [] (Voice& v) { v.svf[1] = 3.0e38f; } },
        { "ladder's last stage infinite", [] (Voice& v) { v.ladder[3] = std::numeric_limits<float>::infinity(); } },
        { "the same on the ladder's slow form",
          [] (Voice& v) {
              v.ladder[0] = 2.9f; // beyond the fast form's bounds
              v.ladder[3] = std::numeric_limits<float>::infinity();
          } },
    };
    for (const float besideWeight : { 0.7f, 0.0f }) // WEIGHT beside the lane that blows up, or nowhere
    for (const auto& poison : poisons)
    {
        SCOPED_TRACE (std::string (poison.name) + ", WEIGHT beside " + std::to_string (besideWeight));
        auto values = vesk::test::defaultValues();
        for (int t = 0; t < 4; ++t)
            set (values, t, kWeight, t == 1 ? besideWeight : 0.0f);
        AloneAndLanes rig ({ 11u, 12u, 13u, 14u }, [&] (Voice& v, int t) { v.trigger (values, t, 40 + 3 * t, 0.9f, false, false); });
        auto& [alone, quadVoices, lanes, quad] = rig;
        const bool rendering[4] { true, true, true, true };
        constexpr int n = 16;
        float os[Voice::maxOsSamples], outAlone[n], outQuads[4][n];
        float* const outs[4] { outQuads[0], outQuads[1], outQuads[2], outQuads[3] };
        bool sounding = false;
        float scale[4] {};
        // A lane out of the fast form's bounds takes the four lanes to the ladder's slow form
        // for a block, the others stay on the fast form alone: the margin at the signal's scale.
        auto near = [] (float x, float y, float at) { return std::abs (x - y) <= relTolerance * std::max (at, 1.0e-3f); };
        for (int block = 0; block < 40; ++block)
        {
            if (block == 10)
            {
                poison.apply (alone[2]);
                poison.apply (quadVoices[2]);
            }
            Voice::Block blocks[4];
            for (int t = 0; t < 4; ++t)
                blocks[t] = quadVoices[t].prepareBlock (values, t, {});
            quad->render (lanes, blocks, rendering, 4 * n);
            quad->finish (lanes, rendering, outs, n);
            for (int t = 0; t < 4; ++t)
            {
                SCOPED_TRACE ("track " + std::to_string (t) + ", sub-block " + std::to_string (block));
                alone[t].process (values, t, {}, os, outAlone, n);
                for (int i = 0; i < n; ++i)
                {
                    scale[t] = std::max (scale[t], std::abs (outAlone[i]));
                    ASSERT_TRUE (std::isfinite (outQuads[t][i])) << "sample " << i;
                    ASSERT_PRED3 (near, outQuads[t][i], outAlone[i], scale[t]) << "sample " << i;
                    sounding = sounding || (t == 2 && block > 10 && std::abs (outAlone[i]) > 1.0e-3f);
                }
                for (int k = 0; k < 4; ++k)
                    ASSERT_PRED3 (near, quadVoices[t].ladder[k], alone[t].ladder[k], std::max (1.0f, std::abs (alone[t].ladder[k])));
                ASSERT_PRED3 (near, quadVoices[t].svf[1], alone[t].svf[1], std::max (1.0f, std::abs (alone[t].svf[1])));
                ASSERT_PRED3 (near, quadVoices[t].peak, alone[t].peak, std::max (1.0f, alone[t].peak));
            }
        }
        EXPECT_TRUE (sounding) << "the cleared voice never sounded again";
    }
}

namespace
{
// One sub-block through the quad with its blocks kept from the last, as the engine keeps
// them; lanes that do not render skip as the engine skips them.
template <typename Values>
void renderKept (VoiceQuad& quad, Voice (&voices)[4], Voice* const (&lanes)[4], Voice::Block (&blocks)[4],
                 const Values& values, const Voice::Clock& clock, float* const (&outs)[4], int n)
{
    bool rendering[4];
    for (int t = 0; t < 4; ++t)
    {
        rendering[t] = voices[t].wantsRender (values, t);
        if (rendering[t])
            voices[t].prepareBlock (values, t, clock, blocks[t]);
    }
    quad.render (lanes, blocks, rendering, 4 * n);
    quad.finish (lanes, rendering, outs, n);
    for (int t = 0; t < 4; ++t)
        if (! rendering[t])
            voices[t].skipRender (outs[t], n);
}
} // namespace

// The engine prepares each voice's block in place and the quad keeps its constants while the
// lanes' settings hold: a knob turned or a lock set mid-note must reach its lane at the next
// sub-block, the lanes beside it untouched, also when a lane stops or starts rendering.
TEST (QuadLanes, SettingsMovedMidNoteReachTheirLane)
{
    struct Move
    {
        int block, track, entry;
        float value;
    };
    const Move moves[] = {
        { 8, 0, kOsc1Wave, 1.0f },   // SAW to PULSE
        { 14, 1, kFold1, 0.6f },
        { 20, 2, kF2Type, 1.0f },    // LOW to BAND
        { 26, 3, kLfo1Dest, 6.0f },  // FILTER 2: its coefficient now moves per sample
        { 26, 3, kLfo1Depth, 0.4f },
        { 32, 0, kCutoff, 300.0f },
        { 38, 1, kOsc2Wave, 3.0f },  // NOISE: its fold goes off
        { 38, 1, kFold2, 0.5f },
        { 44, 2, kLfo2Sync, 3.0f },  // a free LFO becomes synced
        { 44, 2, kLfo2Dest, 3.0f },
        { 44, 2, kLfo2Depth, 0.5f },
        { 50, 0, kOsc1Wave, 0.0f },  // back to what it was
        { 56, 3, kVca, 2.0f },       // DRONE: renders after its release too
        { 62, 1, kResonance, 1.0f },
        { 62, 1, kDrive, 1.0f },
    };
    auto values = vesk::test::defaultValues();
    AloneAndLanes rig ({ 21u, 22u, 23u, 24u }, [&] (Voice& v, int t) { v.trigger (values, t, 36 + 4 * t, 0.8f, t == 2, false); });
    auto& [alone, quadVoices, lanes, quad] = rig;
    Voice::Block blocks[4]; // kept from one sub-block to the next, as the engine keeps them
    constexpr int n = 16;
    float os[Voice::maxOsSamples], outAlone[n], outQuads[4][n];
    float* const outs[4] { outQuads[0], outQuads[1], outQuads[2], outQuads[3] };
    float scale[4] {};
    Voice::Clock clock;
    auto near = [] (float x, float y, float at) { return std::abs (x - y) <= relTolerance * std::max (at, 1.0e-3f); };
    for (int block = 0; block < 110; ++block)
    {
        for (const auto& m : moves)
            if (m.block == block)
                set (values, m.track, m.entry, m.value);
        if (block == 66)
            for (auto* voices : { alone, quadVoices })
                for (int t = 0; t < 4; ++t)
                    voices[t].gateOff();
        if (block == 90) // lanes that went idle start again, the one that drones carries on
            for (auto* voices : { alone, quadVoices })
                voices[0].trigger (values, 0, 43, 0.7f, false, false);
        clock.position += 0.01;

        renderKept (*quad, quadVoices, lanes, blocks, values, clock, outs, n);
        for (int t = 0; t < 4; ++t)
        {
            SCOPED_TRACE ("track " + std::to_string (t) + ", sub-block " + std::to_string (block));
            alone[t].process (values, t, clock, os, outAlone, n);
            for (int i = 0; i < n; ++i)
            {
                scale[t] = std::max (scale[t], std::abs (outAlone[i]));
                ASSERT_PRED3 (near, outQuads[t][i], outAlone[i], scale[t]) << "sample " << i;
            }
            for (int k = 0; k < 4; ++k)
                ASSERT_PRED3 (near, quadVoices[t].ladder[k], alone[t].ladder[k], std::max (1.0f, std::abs (alone[t].ladder[k])));
        }
    }
}

// A value that holds still fills its lane's array once and keeps it there while it holds:
// a value that moves away and comes back to the same bits must not find the old fill
// standing in for the samples it moved through. The last bits of such a sample are all
// that differ, so the lanes are held to the lone voice's exact bits here.
TEST (QuadLanes, ValuesMovedAwayAndBackGiveTheVoiceAlonesBits)
{
    struct Move
    {
        int block, track, entry;
        float value;
    };
    const Move moves[] = {
        { 4, 0, kCutoff, 2000.0f }, // smoothed away, then back
        { 6, 0, kCutoff, 150.0f },
        { 9, 0, kCutoff, 2000.0f },
        { 4, 1, kWeight, 0.7f },
        { 7, 1, kWeight, 0.0f },
        { 12, 1, kWeight, 0.7f },
        { 5, 2, kLfo1Depth, 0.5f },
        { 8, 2, kLfo1Depth, 0.0f },
    };
    auto values = vesk::test::defaultValues();
    AloneAndLanes rig ({ 31u, 32u, 33u, 34u }, [&] (Voice& v, int t) { v.trigger (values, t, 38 + 3 * t, 0.8f, false, false); });
    auto& [alone, quadVoices, lanes, quad] = rig;
    Voice::Block blocks[4];
    const int lengths[] = { 16, 16, 5, 16 };
    float os[Voice::maxOsSamples], outAlone[Voice::maxSubBlock], outQuads[4][Voice::maxSubBlock];
    float* const outs[4] { outQuads[0], outQuads[1], outQuads[2], outQuads[3] };
    Voice::Clock clock;
    for (int block = 0; block < 160; ++block)
    {
        for (const auto& m : moves)
            if (m.block == block)
                set (values, m.track, m.entry, m.value);
        // the gate and the envelopes move away and settle where they were
        if (block == 60 || block == 100)
            for (auto* voices : { alone, quadVoices })
                voices[3].trigger (values, 3, 47, 0.8f, false, false);
        const int n = lengths[block % (int) std::size (lengths)];
        renderKept (*quad, quadVoices, lanes, blocks, values, clock, outs, n);
        for (int t = 0; t < 4; ++t)
        {
            SCOPED_TRACE ("track " + std::to_string (t) + ", sub-block " + std::to_string (block));
            alone[t].process (values, t, clock, os, outAlone, n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (outQuads[t][i], outAlone[i]) << "sample " << i;
        }
    }
}

// Within a block the voices read their track's entries again only after a lock or a note
// changed them: what changes mid-block (a trigless lock, a key gliding back with KEY tracking,
// a new velocity) must sound as it does when every block is one sub-block long.
TEST (QuadEngine, LocksAndNotesMidBlockSoundAsInBlocksOfOneSubBlock)
{
    struct Case
    {
        const char* name;
        std::function<void (vesk::test::EngineRig&)> setup;
        std::vector<std::pair<long long, juce::MidiMessage>> keys; // at these samples
    };
    const Case cases[] = {
        { "triglessLockMidBlock",
          [] (vesk::test::EngineRig& rig) {
              Bank bank;
              auto& tr = bank.patterns[0].tracks[0];
              tr.steps[0].trig = true;
              tr.steps[0].setLock (kNote, 40.0f);
              tr.steps[1].setLock (kCutoff, 250.0f); // no trig: lands on the sounding note
              tr.steps[2].setLock (kOsc1Wave, 1.0f);
              rig.setBank (bank);
              rig.play (137.0); // steps fall inside blocks, not on their edges
          },
          {} },
        { "keysGlideBackAndRestrike",
          [] (vesk::test::EngineRig& rig) { set (rig.values, 0, kKey, 1.0f); },
          { { 1000, juce::MidiMessage::noteOn (1, 45, (juce::uint8) 100) },
            { 5300, juce::MidiMessage::noteOn (1, 57, (juce::uint8) 60) },
            { 9700, juce::MidiMessage::noteOff (1, 57) }, // glides back to 45
            { 12900, juce::MidiMessage::noteOn (1, 50, (juce::uint8) 127) } } },
    };
    constexpr long long length = 40 * 512;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> outputs[2];
        const int blocks[2] = { Engine::subBlock, 512 };
        for (int way = 0; way < 2; ++way)
        {
            vesk::test::EngineRig rig;
            c.setup (rig);
            const int block = blocks[way];
            rig.render (length, block, [&] (long long now) {
                for (const auto& [at, message] : c.keys)
                    if (at >= now && at < now + block)
                        rig.addMidi (message, (int) (at - now));
            });
            outputs[way] = rig.output;
        }
        ASSERT_EQ (outputs[0].size(), outputs[1].size());
        float peak = 0.0f;
        for (size_t i = 0; i < outputs[0].size(); ++i)
        {
            peak = std::max (peak, std::abs (outputs[0][i]));
            ASSERT_EQ (outputs[0][i], outputs[1][i]) << "sample " << i;
        }
        EXPECT_GT (peak, 1.0e-3f) << "nothing sounded";
    }
}

// A crossing renders two quads together: each must come out as it does rendered alone, bit
// for bit, on every instruction set, whatever the other one plays (or when it plays nothing).
TEST (QuadPair, EachQuadRendersWhatItRendersAlone)
{
    struct Restore
    {
        ~Restore() { hwy::SetSupportedTargetsForTest (0); }
    } restore;
    const auto cases = laneCases();
    const int numCases = (int) cases.size();
    for (const std::int64_t target : hwy::SupportedAndGeneratedTargets())
    for (int k = 0; k <= numCases; ++k)
    {
        hwy::SetSupportedTargetsForTest (target);
        // The last row pairs a playing quad with one whose lanes all stand idle.
        const bool idleB = k == numCases;
        const auto& caseA = cases[(size_t) (k % numCases)];
        const auto& caseB = cases[(size_t) ((k + 1) % numCases)];
        SCOPED_TRACE (std::string (hwy::TargetName (target)) + ": " + caseA.name + " beside " + (idleB ? "idle lanes" : caseB.name));
        Voice::Values values[2] { vesk::test::defaultValues(), vesk::test::defaultValues() };
        caseA.setup (values[0]);
        caseB.setup (values[1]);

        // [0] alone, [1] in the pair; quad A then quad B
        Voice voices[2][2][4];
        for (int q = 0; q < 2; ++q)
            for (int t = 0; t < 4; ++t)
            {
                Voice v (0x1234567u * (unsigned) (q * 4 + t + 1));
                v.prepare (4.0 * outRate);
                const bool played = q == 0 ? caseA.played[t] : (! idleB && caseB.played[t]);
                if (played)
                    v.trigger (values[q], t, 30 + 7 * t + q, 0.8f, t == 2, false);
                voices[0][q][t] = v;
                voices[1][q][t] = v;
            }
        std::unique_ptr<VoiceQuad> quads[2][2];
        for (auto& way : quads)
            for (auto& quad : way)
                quad = std::make_unique<VoiceQuad>();

        const int lengths[] = { 16, 5, 16, 1, 16, 12 };
        for (int block = 0; block < 120; ++block)
        {
            const int n = lengths[block % (int) std::size (lengths)];
            if (block == 80)
                for (auto& way : voices)
                    for (auto& v : way[0])
                        v.gateOff();
            Voice* lanes[2][2][4];
            Voice::Block blocks[2][2][4];
            bool rendering[2][2][4];
            for (int way = 0; way < 2; ++way)
                for (int q = 0; q < 2; ++q)
                    for (int t = 0; t < 4; ++t)
                    {
                        Voice& v = voices[way][q][t];
                        lanes[way][q][t] = &v;
                        rendering[way][q][t] = v.wantsRender (values[q], t);
                        if (rendering[way][q][t])
                            blocks[way][q][t] = v.prepareBlock (values[q], t, {});
                    }
            for (int q = 0; q < 2; ++q)
                quads[0][q]->render (lanes[0][q], blocks[0][q], rendering[0][q], 4 * n);
            VoiceQuad::renderPair (*quads[1][0], lanes[1][0], blocks[1][0], rendering[1][0], *quads[1][1], lanes[1][1],
                                   blocks[1][1], rendering[1][1], 4 * n);
            float out[2][2][4][Voice::maxSubBlock] {};
            for (int way = 0; way < 2; ++way)
                for (int q = 0; q < 2; ++q)
                {
                    float* const outs[4] { out[way][q][0], out[way][q][1], out[way][q][2], out[way][q][3] };
                    quads[way][q]->finish (lanes[way][q], rendering[way][q], outs, n);
                }
            for (int q = 0; q < 2; ++q)
                for (int t = 0; t < 4; ++t)
                {
                    SCOPED_TRACE ("quad " + std::to_string (q) + ", track " + std::to_string (t) + ", sub-block " + std::to_string (block));
                    ASSERT_EQ (rendering[0][q][t], rendering[1][q][t]);
                    ASSERT_EQ (std::memcmp (out[0][q][t], out[1][q][t], sizeof (float) * (size_t) n), 0);
                    const Voice &alone = voices[0][q][t], &paired = voices[1][q][t];
                    ASSERT_EQ (std::memcmp (alone.ladder, paired.ladder, sizeof alone.ladder), 0);
                    ASSERT_EQ (std::memcmp (alone.svf, paired.svf, sizeof alone.svf), 0);
                    ASSERT_EQ (std::memcmp (&alone.peak, &paired.peak, sizeof alone.peak), 0);
                }
        }
    }
}

// A filter that blows up in one quad of a pair is cleared there as it is when that quad
// renders alone, bit for bit, and the other quad carries on as it would by itself: with
// WEIGHT in neither quad, in the one that blows up, or only in the other.
TEST (QuadPair, ABlowUpInOneQuadIsClearedAsItIsAlone)
{
    struct Restore
    {
        ~Restore() { hwy::SetSupportedTargetsForTest (0); }
    } restore;
    struct Poison
    {
        const char* name;
        std::function<void (Voice&)> apply;
    };
    const Poison poisons[] = {
        { "ladder's last stage infinite", [] (Voice& v) { v.ladder[3] = std::numeric_limits<float>::infinity(); } },
        { "second filter overflowing within the block", [] (Voice& v) { v.svf[1] = 3.0e38f; } },
        { "the ladder's slow form",
          [] (Voice& v) {
              v.ladder[0] = 2.9f; // beyond the fast form's bounds
              v.ladder[3] = std::numeric_limits<float>::infinity();
          } },
    };
    struct Weights
    {
        const char* name;
        float a, b; // WEIGHT in track 1 of quad A (whose track 2 blows up), of quad B
    };
    const Weights weights[] = { { "nowhere", 0.0f, 0.0f }, { "in the quad that blows up", 0.7f, 0.0f }, { "in the other quad", 0.0f, 0.7f } };

    for (const std::int64_t target : hwy::SupportedAndGeneratedTargets())
    for (const auto& weight : weights)
    for (const auto& poison : poisons)
    {
        hwy::SetSupportedTargetsForTest (target);
        SCOPED_TRACE (std::string (hwy::TargetName (target)) + ": " + poison.name + ", WEIGHT " + weight.name);
        Voice::Values values[2] { vesk::test::defaultValues(), vesk::test::defaultValues() };
        for (int t = 0; t < 4; ++t)
        {
            set (values[0], t, kWeight, t == 1 ? weight.a : 0.0f);
            set (values[1], t, kWeight, t == 1 ? weight.b : 0.0f);
        }

        // [0] alone, [1] in the pair; quad A then quad B
        Voice voices[2][2][4];
        for (int q = 0; q < 2; ++q)
            for (int t = 0; t < 4; ++t)
            {
                Voice v (0x2345671u * (unsigned) (q * 4 + t + 1));
                v.prepare (4.0 * outRate);
                v.trigger (values[q], t, 40 + 3 * t + q, 0.9f, false, false);
                voices[0][q][t] = v;
                voices[1][q][t] = v;
            }
        std::unique_ptr<VoiceQuad> quads[2][2];
        for (auto& way : quads)
            for (auto& quad : way)
                quad = std::make_unique<VoiceQuad>();
        const bool rendering[4] { true, true, true, true };
        constexpr int n = 16;
        bool sounding = false;
        for (int block = 0; block < 40; ++block)
        {
            if (block == 10)
                for (auto& way : voices)
                    poison.apply (way[0][2]);
            Voice* lanes[2][2][4];
            Voice::Block blocks[2][2][4];
            for (int way = 0; way < 2; ++way)
                for (int q = 0; q < 2; ++q)
                    for (int t = 0; t < 4; ++t)
                    {
                        lanes[way][q][t] = &voices[way][q][t];
                        blocks[way][q][t] = voices[way][q][t].prepareBlock (values[q], t, {});
                    }
            for (int q = 0; q < 2; ++q)
                quads[0][q]->render (lanes[0][q], blocks[0][q], rendering, 4 * n);
            VoiceQuad::renderPair (*quads[1][0], lanes[1][0], blocks[1][0], rendering, *quads[1][1], lanes[1][1],
                                   blocks[1][1], rendering, 4 * n);
            float out[2][2][4][n] {};
            for (int way = 0; way < 2; ++way)
                for (int q = 0; q < 2; ++q)
                {
                    float* const outs[4] { out[way][q][0], out[way][q][1], out[way][q][2], out[way][q][3] };
                    quads[way][q]->finish (lanes[way][q], rendering, outs, n);
                }
            for (int q = 0; q < 2; ++q)
                for (int t = 0; t < 4; ++t)
                {
                    SCOPED_TRACE ("quad " + std::to_string (q) + ", track " + std::to_string (t) + ", sub-block " + std::to_string (block));
                    for (int i = 0; i < n; ++i)
                    {
                        ASSERT_TRUE (std::isfinite (out[1][q][t][i])) << "sample " << i;
                        sounding = sounding || (q == 0 && t == 2 && block > 10 && std::abs (out[1][q][t][i]) > 1.0e-3f);
                    }
                    ASSERT_EQ (std::memcmp (out[0][q][t], out[1][q][t], sizeof out[0][q][t]), 0);
                    const Voice &alone = voices[0][q][t], &paired = voices[1][q][t];
                    ASSERT_EQ (std::memcmp (alone.ladder, paired.ladder, sizeof alone.ladder), 0);
                    ASSERT_EQ (std::memcmp (alone.svf, paired.svf, sizeof alone.svf), 0);
                    ASSERT_EQ (std::memcmp (&alone.peak, &paired.peak, sizeof alone.peak), 0);
                }
        }
        EXPECT_TRUE (sounding) << "the cleared voice never sounded again";
    }
}
