// While ZUVUVI crosses, the crossing engine takes the main engine's voice output for the
// tracks whose voices hear the same in both engines. That must change nothing: the same
// crossing with every track rendered by the crossing engine gives the same bits, block
// after block, through knob moves, shore changes, restarts, keys, locks and chances.

#include "ProcessorFixture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace vesk::pelquen;

namespace
{
constexpr double rate = 48000.0;
constexpr int n = 480;
constexpr int blocks = 160;

int waveOf (int track) { return paramIndex (track, kOsc1Wave); } // crossed through the second engine

// Every track plays: track t on every other step from step t, each with a note of its own.
Pattern busyPattern()
{
    Pattern pattern;
    for (int t = 0; t < kNumTracks; ++t)
        for (int s = t % 2; s < 16; s += 2)
        {
            auto& step = pattern.tracks[(size_t) t].steps[(size_t) s];
            step.trig = true;
            step.accent = s % 6 == 0;
            step.slide = t == 3 && s % 4 == 1;
        }
    return pattern;
}

struct Rig;
struct Case;
void PrintTo (const Case& c, std::ostream* os);

struct Case
{
    std::string name;
    std::function<void (Rig&)> setup;                 // after the knobs, before the first block
    std::function<void (Rig&, int block)> during;     // before each block
    std::array<bool, kNumTracks> followingAtEnd;
};

// Two processors set up and played alike; the second renders every track in its crossing engine.
struct Rig
{
    std::array<std::unique_ptr<VeskPelquenProcessor>, 2> p { vesk::test::ProcessorFixture::make (true),
                                                             vesk::test::ProcessorFixture::make (true) };
    juce::MidiBuffer midi;
    std::vector<int> notesAt;                          // blocks that start a key's note
    float peak = 0.0f;

    Rig()
    {
        midi.ensureSize (1024);
        p[1]->following.enabled = false;
        for (auto& q : p)
        {
            q->prepareToPlay (rate, n);
            q->setCurrentProgram (13);
            q->setPatternTo (busyPattern(), "busy");
            q->refreshIfDirty();
            q->playing = true;
        }
        set (kTempo, 180.0f);
        set (kSeqOn, 1.0f);
        set (kVivuriOn, 1.0f);
        set (kVivuriCrossing, 0.0f);
        set (kVivuriRoute, 0.0f); // "2 SHORES"
        set (kVivuriPos, 0.5f);   // A on the main engine, B on the crossing one, half each
    }

    void set (int index, float plain)
    {
        for (auto& q : p)
            vesk::test::ProcessorFixture::setPlain (*q, index, plain);
    }

    void pattern (const Pattern& pattern)
    {
        for (auto& q : p)
        {
            q->setPatternTo (pattern, "edit");
            q->refreshIfDirty();
        }
    }

    // Shore k (1, 2) as the knobs with the given values changed.
    void shores (const std::vector<std::vector<std::pair<int, float>>>& changes)
    {
        for (auto& q : p)
        {
            vesk::vivuri::ShoreSet set;
            for (size_t k = 0; k < changes.size(); ++k)
            {
                VeskPelquenProcessor::Shore shore;
                shore.name = "S" + juce::String ((int) k + 1);
                for (int i = 0; i < kNumParams; ++i)
                    shore.values[(size_t) i] = q->rawValues[(size_t) i]->load();
                for (const auto& [index, value] : changes[k])
                    shore.values[(size_t) index] = value;
                set[k + 1] = shore;
            }
            q->putShores (set);
        }
    }

    // One block through both; false with a message when their outputs differ in any bit.
    ::testing::AssertionResult block (int b)
    {
        std::array<juce::AudioBuffer<float>, 2> out { juce::AudioBuffer<float> (2, n), juce::AudioBuffer<float> (2, n) };
        for (size_t i = 0; i < 2; ++i)
        {
            midi.clear();
            for (const int at : notesAt)
            {
                if (b == at)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (b / 7) % 12, (juce::uint8) 100), 37);
                if (b == at + 3)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 36 + (at / 7) % 12), 200);
            }
            out[i].clear();
            p[i]->processBlock (out[i], midi);
        }
        for (int ch = 0; ch < 2; ++ch)
            if (std::memcmp (out[0].getReadPointer (ch), out[1].getReadPointer (ch), sizeof (float) * n) != 0)
                return ::testing::AssertionFailure() << "channel " << ch << " differs";
        peak = std::max (peak, out[0].getMagnitude (0, 0, n));
        return ::testing::AssertionSuccess();
    }
};

std::vector<Case> cases()
{
    const auto none = [] (Rig&, int) {};
    return {
        { "oneTrackDiffers", [] (Rig& r) { r.shores ({ { { waveOf (1), 2.0f } } }); }, none, { true, false, true, true } },
        { "everyTrackDiffers",
          [] (Rig& r) { r.shores ({ { { waveOf (0), 1.0f }, { waveOf (1), 2.0f }, { waveOf (2), 1.0f }, { waveOf (3), 2.0f } } }); },
          none, { false, false, false, false } },
        // A blended value differs between the shores but not between the engines.
        { "blendedValuesFollow",
          [] (Rig& r) { r.shores ({ { { paramIndex (0, kCutoff), 300.0f }, { paramIndex (2, kResonance), 0.9f }, { waveOf (1), 2.0f } } }); },
          none, { true, false, true, true } },
        // Knob A of a crossed value moves on track 2: only the main engine hears it.
        { "knobMovedMidCrossing", [] (Rig& r) { r.shores ({ { { waveOf (1), 2.0f } } }); },
          [] (Rig& r, int b) {
              if (b == 60)
                  r.set (waveOf (2), 2.0f);
          },
          { true, false, false, true } },
        // Three shores crossed over time: past B the main engine plays C, which differs on track 2.
        { "ferryReachesAShoreThatDiffersOnAnotherTrack",
          [] (Rig& r) {
              r.set (kVivuriRoute, 1.0f); // "3 SHORES"
              r.set (kVivuriPos, 0.0f);
              r.shores ({ { { waveOf (1), 2.0f } }, { { waveOf (2), 1.0f } } });
          },
          [] (Rig& r, int b) {
              if (b == 1)
              {
                  r.set (kVivuriCrossing, 2.0f);
                  r.set (kVivuriPos, 1.0f);
              }
          },
          { true, false, false, true } },
        // Off and on again: the new crossing starts following every track again.
        { "crossingEndsAndRestarts", [] (Rig& r) { r.shores ({ { { waveOf (1), 2.0f } } }); },
          [] (Rig& r, int b) {
              if (b == 50)
                  r.set (kVivuriOn, 0.0f);
              if (b == 100)
                  r.set (kVivuriOn, 1.0f);
              if (b == 51)
                  r.set (waveOf (3), 1.0f); // while off: only the old crossing would have seen it
          },
          { true, false, true, false } },
        // The keys play the selected track with the sequencer stopped, then over it.
        { "notesFromTheKeys",
          [] (Rig& r) {
              r.set (kSeqOn, 0.0f);
              r.shores ({ { { waveOf (1), 2.0f } } });
              for (int b = 0; b < blocks; b += 9)
                  r.notesAt.push_back (b);
          },
          [] (Rig& r, int b) {
              if (b == 80)
                  r.set (kSeqOn, 1.0f);
          },
          { true, false, true, true } },
        { "locksOnAFollowingTrack",
          [] (Rig& r) {
              auto pattern = busyPattern();
              for (int s = 0; s < 16; s += 2)
              {
                  auto& step = pattern.tracks[0].steps[(size_t) s];
                  step.setLock (kCutoff, 200.0f + 300.0f * (float) s);
                  step.setLock (kOsc1Wave, (float) (s % 3));
                  step.setLock (kPan, s % 4 == 0 ? -0.8f : 0.8f);
              }
              pattern.tracks[2].steps[5].setLock (kNote, 48.0f); // a lock on a step without trig
              r.pattern (pattern);
              r.shores ({ { { waveOf (1), 2.0f } } });
          },
          none, { true, false, true, true } },
        // Each engine draws its own chances: a track with them, and the NEI track after it, render.
        { "chancesAndTheirNeighbour",
          [] (Rig& r) {
              auto pattern = busyPattern();
              pattern.tracks[2].steps[4].cond = kCond50Percent;
              pattern.tracks[3].steps[5].cond = kCondNei;
              pattern.tracks[0].steps[6].cond = kCond1of2;
              r.pattern (pattern);
              r.shores ({ { { waveOf (1), 2.0f } } });
          },
          none, { true, false, false, false } },
    };
}

void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

class FollowingTracks : public vesk::test::ProcessorFixture, public ::testing::WithParamInterface<Case>
{
};

TEST_P (FollowingTracks, RenderTheSameBitsAsTheCrossingEngineRenderingEveryTrack)
{
    const auto& c = GetParam();
    Rig rig;
    c.setup (rig);
    for (int b = 0; b < blocks; ++b)
    {
        c.during (rig, b);
        ASSERT_TRUE (rig.block (b)) << "block " << b;
        ASSERT_EQ (rig.p[0]->crossingActive, rig.p[1]->crossingActive);
    }
    ASSERT_TRUE (rig.p[0]->crossingActive);
    for (int t = 0; t < kNumTracks; ++t)
    {
        EXPECT_EQ (rig.p[0]->following.following[t], c.followingAtEnd[(size_t) t]) << "track " << t;
        EXPECT_FALSE (rig.p[1]->following.following[t]);
    }
    EXPECT_GT (rig.p[0]->engine.triggerCount.load(), 10u);
    EXPECT_GT (rig.peak, 1.0e-2f);
}

INSTANTIATE_TEST_SUITE_P (Crossings, FollowingTracks, ::testing::ValuesIn (cases()),
                          [] (const ::testing::TestParamInfo<Case>& info) { return info.param.name; });
} // namespace
