// The LFOs' phases side by side, free and synced lanes mixed in one quad and phases handed
// from one form to the other, against each voice rendered alone: the same phases and held
// values bit for bit, alone, in a quad and in a pair of quads, on every instruction set.

#include "engine/VoiceQuad.h"
#include "model/PelquenParams.h"
#include "support/EngineRig.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vesk::pelquen;

namespace
{
constexpr double outRate = 48000.0;
constexpr float relTolerance = 1.0e-5f; // as the lanes' other tests: float rounding of the signal's scale

void set (Voice::Values& v, int track, int entry, float value) { v[(size_t) paramIndex (track, entry)] = value; }

// Both LFOs as S&H on the cutoff and the amp, so each wrap or new cycle draws and is heard.
void heardLfos (Voice::Values& v)
{
    for (int t = 0; t < 4; ++t)
    {
        set (v, t, kLfo1Wave, 5.0f);
        set (v, t, kLfo1Dest, 3.0f); // CUTOFF
        set (v, t, kLfo1Depth, 0.6f);
        set (v, t, kLfo1Rate, 40.0f + 50.0f * (float) t);
        set (v, t, kLfo2Wave, (float) t);
        set (v, t, kLfo2Dest, 7.0f); // AMP
        set (v, t, kLfo2Depth, 0.4f);
        set (v, t, kLfo2Rate, 250.0f);
    }
}

struct LfoCase
{
    std::string name;
    double clockStart; // beats
    std::function<void (Voice::Values&, int block)> setup; // called before every sub-block
};

std::vector<LfoCase> lfoCases()
{
    auto syncLfo1 = [] (Voice::Values& v, const bool (&synced)[4]) {
        for (int t = 0; t < 4; ++t)
            set (v, t, kLfo1Sync, synced[t] ? 1.0f + 2.0f * (float) (t % 2) : 0.0f);
    };
    return {
        { "syncedAndFreeInOneQuad", 0.0,
          [=] (Voice::Values& v, int) {
              syncLfo1 (v, { true, false, true, false });
              set (v, 1, kLfo2Sync, 3.0f);
          } },
        // the synced phase counts whole cycles; the free form takes it over past 1
        { "syncTurnedOff", 5.0,
          [=] (Voice::Values& v, int block) {
              const bool on = block < 200;
              syncLfo1 (v, { on, on, on, false });
              set (v, 2, kLfo2Sync, block < 350 ? 3.0f : 0.0f);
          } },
        // a clock before the song's start hands the free form a negative phase
        { "syncTurnedOffBeforeTheStart", -7.0,
          [=] (Voice::Values& v, int block) {
              const bool on = block < 10;
              syncLfo1 (v, { on, false, on, on });
          } },
        { "everyLaneSynced", 0.0,
          [=] (Voice::Values& v, int) {
              syncLfo1 (v, { true, true, true, true });
              for (int t = 0; t < 4; ++t)
                  set (v, t, kLfo2Sync, 1.0f + (float) t);
          } },
        { "syncTurnedOn", 0.0,
          [=] (Voice::Values& v, int block) {
              const bool on = block >= 150;
              syncLfo1 (v, { on, on, false, on });
              set (v, 3, kLfo2Sync, block >= 300 ? 3.0f : 0.0f);
          } },
    };
}

class QuadLfos : public ::testing::TestWithParam<LfoCase>
{
};
} // namespace

TEST_P (QuadLfos, PhasesMatchEachVoiceAlone)
{
    const auto& c = GetParam();
    for (const std::int64_t target : hwy::SupportedAndGeneratedTargets())
    {
        hwy::SetSupportedTargetsForTest (target);
        SCOPED_TRACE (hwy::TargetName (target));
        auto values = vesk::test::defaultValues();
        heardLfos (values);
        c.setup (values, 0);

        // [0] alone, [1] one quad, [2] and [3] the two quads of a pair
        Voice voices[4][4];
        for (int t = 0; t < 4; ++t)
        {
            Voice v (0x2545f491u * (unsigned) (t + 1));
            v.prepare (4.0 * outRate);
            v.trigger (values, t, 36 + 5 * t, 0.8f, false, false);
            for (auto& way : voices)
                way[t] = v;
        }
        std::unique_ptr<VoiceQuad> quads[3];
        for (auto& q : quads)
            q = std::make_unique<VoiceQuad>();

        Voice::Clock clock;
        clock.tempo = 300.0; // fast enough for the synced LFOs to run several cycles
        clock.position = c.clockStart;
        const int lengths[] = { 16, 5, 16, 1, 16, 12 };
        float scale[4] {};
        for (int block = 0; block < 600; ++block)
        {
            const int n = lengths[block % (int) std::size (lengths)];
            c.setup (values, block);

            float os[Voice::maxOsSamples], outAlone[4][Voice::maxSubBlock];
            for (int t = 0; t < 4; ++t)
                voices[0][t].process (values, t, clock, os, outAlone[t], n);

            Voice* lanes[3][4];
            Voice::Block blocks[3][4];
            bool rendering[3][4];
            for (int way = 0; way < 3; ++way)
                for (int t = 0; t < 4; ++t)
                {
                    Voice& v = voices[way + 1][t];
                    lanes[way][t] = &v;
                    rendering[way][t] = v.wantsRender (values, t);
                    ASSERT_TRUE (rendering[way][t]);
                    blocks[way][t] = v.prepareBlock (values, t, clock);
                }
            quads[0]->render (lanes[0], blocks[0], rendering[0], 4 * n);
            VoiceQuad::renderPair (*quads[1], lanes[1], blocks[1], rendering[1], *quads[2], lanes[2], blocks[2],
                                   rendering[2], 4 * n);
            for (int way = 0; way < 3; ++way)
            {
                float out[4][Voice::maxSubBlock];
                float* const outs[4] { out[0], out[1], out[2], out[3] };
                quads[way]->finish (lanes[way], rendering[way], outs, n);
                for (int t = 0; t < 4; ++t)
                {
                    SCOPED_TRACE ("way " + std::to_string (way) + ", track " + std::to_string (t) + ", sub-block "
                                  + std::to_string (block));
                    const Voice &alone = voices[0][t], &lane = voices[way + 1][t];
                    ASSERT_EQ (lane.lfo1Phase, alone.lfo1Phase);
                    ASSERT_EQ (lane.lfo2Phase, alone.lfo2Phase);
                    ASSERT_EQ (lane.lfo1Hold, alone.lfo1Hold);
                    ASSERT_EQ (lane.lfo2Hold, alone.lfo2Hold);
                    for (int i = 0; i < n; ++i)
                    {
                        scale[t] = std::max (scale[t], std::abs (outAlone[t][i]));
                        ASSERT_NEAR (out[t][i], outAlone[t][i], relTolerance * std::max (scale[t], 1.0e-3f)) << "sample " << i;
                    }
                }
            }
            clock.position += (double) n / outRate * clock.tempo / 60.0;
        }
        for (int t = 0; t < 4; ++t)
            EXPECT_GT (scale[t], 1.0e-3f) << "track " << t << " never sounded";
    }
    hwy::SetSupportedTargetsForTest (0);
}

INSTANTIATE_TEST_SUITE_P (Cases, QuadLfos, ::testing::ValuesIn (lfoCases()),
                          [] (const ::testing::TestParamInfo<LfoCase>& info) { return info.param.name; });
