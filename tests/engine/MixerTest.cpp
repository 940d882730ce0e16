/*
 * Checks the track mixer by feeding it constants, single impulses, noise and sines, and comparing
 * its buffers with gains worked out by hand. Tests of track gains and sends call beginBlock and
 * then mixTrack and read the mix or send buffers, so the master stage has no part in the result.
 * Tests of the effects and the master stage go through Rig, which owns the voice and output
 * buffers and sends them through process. Mixer state carries over from block to block, so tests
 * start from a new or freshly prepared mixer wherever a first sample has to be exact. Parameter
 * values come from the model's table of defaults, and each test then changes the ones it is about.
 */
#include "engine/Mixer.h"
#include "model/PelquenParams.h"

#include "support/Allocations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

using vesk::pelquen::Mixer;
namespace vp = vesk::pelquen;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
// Not rounded to 1: the 1e-5 shortfall times the track gain of 0.85 is 8.5e-6, well outside the
// 1e-6 tolerances used below.
constexpr float kCentre = 0.99999f; // 1.4142 * sqrt(0.5)

std::array<float, vp::kNumParams> defaults()
{
    std::array<float, vp::kNumParams> v {};
    for (int i = 0; i < vp::kNumParams; ++i)
        v[static_cast<std::size_t> (i)] = vp::getParamSpec (i).def;
    return v;
}

// Defaults with both effects off and every send at 0, so the dry path stands alone.
std::array<float, vp::kNumParams> dryValues()
{
    auto v = defaults();
    v[vp::kEchoOn] = 0.0f;
    v[vp::kSpaceOn] = 0.0f;
    for (int t = 0; t < 4; ++t)
    {
        v[static_cast<std::size_t> (vp::paramIndex (t, vp::kEcho))] = 0.0f;
        v[static_cast<std::size_t> (vp::paramIndex (t, vp::kSpace))] = 0.0f;
        v[static_cast<std::size_t> (vp::paramIndex (t, vp::kMute))] = 0.0f;
    }
    return v;
}

// Returns a reference into the caller's array, so it serves for writing. It is for per-track
// entries only; global values such as kWidth are indexed directly.
float& at (std::array<float, vp::kNumParams>& v, int track, int entry)
{
    return v[static_cast<std::size_t> (vp::paramIndex (track, entry))];
}

// One mixer with four voice buffers and two outputs, all of the block length given at
// construction. Voices keep their contents between calls to block(), so a test that wants a single
// impulse has to clear the buffer after the first block.
struct Rig
{
    Mixer mixer;
    std::array<std::vector<float>, 4> voices;
    std::vector<float> left, right;

    explicit Rig (int block = kBlock)
    {
        mixer.prepare (kRate, block);
        for (auto& v : voices)
            v.assign (static_cast<std::size_t> (block), 0.0f);
        left.assign (static_cast<std::size_t> (block), 0.0f);
        right.assign (static_cast<std::size_t> (block), 0.0f);
    }

    void block (const std::array<float, vp::kNumParams>& values, bool mono = false, double bpm = 120.0)
    {
        // The length handed to process is the size of left, so the buffers must keep the size they
        // got in the constructor. With mono set, the right pointer is null and right keeps the
        // samples of an earlier stereo block.
        const float* ptrs[4] = { voices[0].data(), voices[1].data(), voices[2].data(), voices[3].data() };
        mixer.process (ptrs, values.data(), left.data(), mono ? nullptr : right.data(), static_cast<int> (left.size()), bpm);
    }

    void fill (int track, float x) { std::fill (voices[static_cast<std::size_t> (track)].begin(), voices[static_cast<std::size_t> (track)].end(), x); }
};

// Gives 0 for an empty buffer. A NaN is skipped, because std::max keeps m when the comparison is
// false, so a test that cares about NaN needs its own std::isfinite check.
float peak (const std::vector<float>& v)
{
    float m = 0.0f;
    for (float x : v)
        m = std::max (m, std::abs (x));
    return m;
}
} // namespace

// The law is 1.4142 * sqrt ((1 - pan) / 2) on the left and the same with 1 + pan on the right. For
// pan 0.5 that is 1.4142 * 0.5 = 0.707 and 1.4142 * 0.866 = 1.225, both then scaled by 0.85 at
// full level.
TEST (MixerPan, GainsFollowThePanLaw)
{
    struct Case
    {
        float pan, left, right;
    };
    const Case cases[] = {
        { 0.0f, kCentre, kCentre },
        { -1.0f, 1.4142f, 0.0f },
        { 1.0f, 0.0f, 1.4142f },
        { 0.5f, 1.4142f * std::sqrt (0.25f), 1.4142f * std::sqrt (0.75f) },
        { -3.0f, 1.4142f, 0.0f }, // clamped
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pan);
        auto v = dryValues();
        at (v, 0, vp::kLevel) = 1.0f;
        at (v, 0, vp::kPan) = c.pan;
        // A new mixer for each case, since only the first block after prepare takes its gains at
        // once and makes sample 0 exact.
        Mixer m;
        m.prepare (kRate, 16);
        std::vector<float> voice (16, 1.0f);
        m.beginBlock (16);
        m.mixTrack (0, voice.data(), 0, 16, v.data(), {});
        EXPECT_NEAR (m.getMixL()[0], 0.85f * c.left, 1e-6f);
        EXPECT_NEAR (m.getMixR()[0], 0.85f * c.right, 1e-6f);
    }
}

// The pan in use is the track's 0.5 plus depth times LFO for each LFO whose destination rounds to
// 8, held to -1..1. In the last row both count: 0.5 + 1 * -0.5 + 0.5 * -1 = -0.5. In the first,
// LFO 2 has full depth and value but destination 0, so it must add nothing.
TEST (MixerPan, LfoPanFollowsTheRoundedDestination)
{
    struct Case
    {
        float dest1, depth1, lfo1, dest2, depth2, lfo2, expectedPan;
    };
    const Case cases[] = {
        { 8.0f, 1.0f, 0.5f, 0.0f, 1.0f, 1.0f, 0.5f + 0.5f }, // PAN 0.5 + 0.5
        { 7.6f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f },        // 7.6 counts as 8, sum clamped
        { 7.4f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.5f },        // 7.4 is not PAN
        { 0.0f, 0.0f, 0.0f, 8.4f, -1.0f, 1.0f, -0.5f },      // LFO 2 works the same
        { 8.0f, 1.0f, -0.5f, 8.0f, 0.5f, -1.0f, -0.5f },     // both add
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.dest1 << " " << c.dest2);
        auto v = dryValues();
        at (v, 1, vp::kLevel) = 1.0f;
        at (v, 1, vp::kPan) = 0.5f;
        at (v, 1, vp::kLfo1Dest) = c.dest1;
        at (v, 1, vp::kLfo1Depth) = c.depth1;
        at (v, 1, vp::kLfo2Dest) = c.dest2;
        at (v, 1, vp::kLfo2Depth) = c.depth2;
        Mixer m;
        m.prepare (kRate, 16);
        std::vector<float> voice (16, 1.0f);
        Mixer::TrackVoice tv;
        tv.lfo1 = c.lfo1;
        tv.lfo2 = c.lfo2;
        m.beginBlock (16);
        m.mixTrack (1, voice.data(), 0, 16, v.data(), tv);
        const float p = std::clamp (c.expectedPan, -1.0f, 1.0f);
        EXPECT_NEAR (m.getMixL()[5], 0.85f * 1.4142f * std::sqrt ((1.0f - p) * 0.5f), 1e-6f);
        EXPECT_NEAR (m.getMixR()[5], 0.85f * 1.4142f * std::sqrt ((1.0f + p) * 0.5f), 1e-6f);
    }
}

TEST (MixerTrack, LocksReplaceTheTrackValues)
{
    auto v = dryValues();
    at (v, 2, vp::kLevel) = 1.0f;
    at (v, 2, vp::kPan) = 0.0f;
    // Indexed by the track entry, as are the bits of lockMask. The mixer gets a pointer to this
    // array, so it has to stay alive through mixTrack.
    float locks[56] = {};
    locks[vp::kPan] = -1.0f;
    locks[vp::kMute] = 1.0f; // not in the mask: ignored
    Mixer::TrackVoice tv;
    // The 1ull keeps the shift 64 bits wide, as 56 entries do not fit in an int.
    tv.lockMask = 1ull << vp::kPan;
    tv.locks = locks;
    Mixer m;
    m.prepare (kRate, 16);
    std::vector<float> voice (16, 1.0f);
    m.beginBlock (16);
    m.mixTrack (2, voice.data(), 0, 16, v.data(), tv);
    // The lock moves the pan from centre to hard left, giving 0.85 * 1.4142 = 1.202 and an exact 0
    // on the right. Had the unmasked mute been taken, the left would be 0 too.
    EXPECT_NEAR (m.getMixL()[0], 0.85f * 1.4142f, 1e-6f);
    EXPECT_EQ (m.getMixR()[0], 0.0f);
}

TEST (MixerTrack, FirstBlockTakesItsTargetsWithoutRamps)
{
    struct Case
    {
        float level, pan, mute, width;
    };
    const Case cases[] = { { 0.75f, 0.0f, 0.0f, 1.0f }, { 1.0f, -1.0f, 0.0f, 0.0f }, { 0.5f, 0.3f, 1.0f, 2.0f }, { 0.2f, 1.0f, 0.0f, 2.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.level << " " << c.pan << " " << c.mute << " " << c.width);
        auto v = dryValues();
        at (v, 3, vp::kLevel) = c.level;
        at (v, 3, vp::kPan) = c.pan;
        at (v, 3, vp::kMute) = c.mute;
        v[vp::kWidth] = c.width;
        Rig rig;
        rig.fill (3, 0.25f);
        // Twice: once after construction, once after a second prepare.
        for (int pass = 0; pass < 2; ++pass)
        {
            SCOPED_TRACE (pass);
            if (pass == 1)
                rig.mixer.prepare (kRate, kBlock);
            // In the second pass this block follows a full one, so it matches only if prepare has
            // dropped the DC blocker's state and the old gains.
            rig.block (v);
            // Level acts squared and mute counts from 0.5 up. Level 0.75 gives 0.25 * 0.5625 *
            // 0.85 = 0.1195 before the pan. In the second case, hard left at width 0, g is 0.2125
            // and l is 0.3005, so both outputs get the mid of 0.1503. All these stay below 0.9,
            // where the limiter leaves the signal alone.
            const float g = c.mute >= 0.5f ? 0.0f : 0.25f * c.level * c.level * 0.85f;
            const float l = g * 1.4142f * std::sqrt ((1.0f - c.pan) * 0.5f);
            const float r = g * 1.4142f * std::sqrt ((1.0f + c.pan) * 0.5f);
            const float mid = (l + r) * 0.5f, side = (l - r) * 0.5f * c.width;
            // The DC blocker passes the first sample unchanged after prepare; OUT 0 dB
            // keeps the master gain at 1.
            EXPECT_NEAR (rig.left[0], mid + side, 1e-6f);
            EXPECT_NEAR (rig.right[0], mid - side, 1e-6f);
        }
    }
}

TEST (MixerTrack, MuteRampsLinearlyOverTenMilliseconds)
{
    auto v = dryValues();
    at (v, 0, vp::kLevel) = 1.0f;
    Mixer m;
    m.prepare (kRate, 1024);
    std::vector<float> voice (1024, 1.0f);
    const float full = 0.85f * kCentre;
    // This short block takes the full gain at once, so the mute below starts from a settled value.
    m.beginBlock (16);
    m.mixTrack (0, voice.data(), 0, 16, v.data(), {});
    ASSERT_NEAR (m.getMixL()[15], full, 1e-6f);

    at (v, 0, vp::kMute) = 1.0f;
    m.beginBlock (1024);
    m.mixTrack (0, voice.data(), 0, 1024, v.data(), {});
    // 10 ms at 48 kHz is 480 samples. The first sample is already one step down, at 479/480, so
    // sample 479 is the one that arrives at 0.
    const float step = 1.0f / 480.0f;
    for (int i = 0; i < 1024; ++i)
    {
        const float expected = full * std::max (0.0f, 1.0f - step * static_cast<float> (i + 1));
        ASSERT_NEAR (m.getMixL()[i], expected, 2e-5f) << "sample " << i;
    }
    // Exact equality: past its end the ramp must sit on 0, with no rounding residue left to leak
    // the voice through.
    EXPECT_EQ (m.getMixL()[480], 0.0f);

    at (v, 0, vp::kMute) = 0.0f;
    m.beginBlock (1024);
    m.mixTrack (0, voice.data(), 0, 1024, v.data(), {});
    // Unmuting takes the same 480 steps upwards: sample 239 is the 240th step, half way, and
    // sample 479 is the last.
    EXPECT_NEAR (m.getMixL()[239], full * 0.5f, 1e-4f);
    EXPECT_NEAR (m.getMixL()[479], full, 1e-4f);
}

TEST (MixerTrack, LevelChangeGlidesWithAFourMillisecondTimeConstant)
{
    auto v = dryValues();
    at (v, 0, vp::kLevel) = 1.0f;
    Mixer m;
    m.prepare (kRate, 4096);
    std::vector<float> voice (4096, 1.0f);
    m.beginBlock (16);
    m.mixTrack (0, voice.data(), 0, 16, v.data(), {});
    at (v, 0, vp::kLevel) = 0.0f;
    m.beginBlock (4096);
    m.mixTrack (0, voice.data(), 0, 4096, v.data(), {});
    const float full = 0.85f * kCentre;
    // After one time constant (192 samples) 1/e of the step is left.
    EXPECT_NEAR (m.getMixL()[191] / full, std::exp (-1.0f), 0.01f);
    // 0.85 down to 1e-6 takes ln(0.85e6) = 13.7 time constants, about 2630 samples.
    EXPECT_GT (m.getMixL()[2500], 0.0f);
    // An exponential glide never lands by itself, so the exact 0 needs the snap. At sample 2500
    // about 13 time constants have passed and the gain is near 1.9e-6, still above the 1e-6
    // threshold.
    EXPECT_EQ (m.getMixL()[2800], 0.0f) << "snaps to the target";
}

TEST (MixerTrack, SendsArePostFader)
{
    auto v = dryValues();
    at (v, 0, vp::kLevel) = 1.0f;
    at (v, 0, vp::kPan) = -1.0f;
    at (v, 0, vp::kEcho) = 0.5f;
    at (v, 0, vp::kSpace) = 0.25f;
    Mixer m;
    m.prepare (kRate, 16);
    std::vector<float> voice (16, 1.0f);
    m.beginBlock (16);
    m.mixTrack (0, voice.data(), 0, 16, v.data(), {});
    // The sends take the signal after level and pan: 0.5 * 1.202 = 0.601 to the echo and 0.25 *
    // 1.202 = 0.3005 to the space, with nothing on the right because the track is hard left.
    const float left = 0.85f * 1.4142f;
    EXPECT_NEAR (m.getEchoSendL()[3], 0.5f * left, 1e-6f);
    EXPECT_EQ (m.getEchoSendR()[3], 0.0f);
    EXPECT_NEAR (m.getSpaceSendL()[3], 0.25f * left, 1e-6f);
}

// The choice is truncated and clamped to the table, then its length in beats is turned into
// samples as beats * 60 / bpm * rate. 1/8D at 120 BPM is 0.75 * 0.5 s = 0.375 s, or 18000 samples.
// At 100000 BPM a 1/32 would be only 3.6 samples, so the floor of 32 applies.
TEST (MixerEcho, DelayFollowsTempoMeterAndLimits)
{
    struct Case
    {
        float choice;
        double bpm;
        int beatsPerBar;
        double samples;
    };
    const Case cases[] = {
        { 11.0f, 120.0, 3, 72000.0 },          // one 3/4 bar
        { 11.0f, 60.0, 4, 3.9 * 48000.0 },     // 4 s clamped to 3.9 s
        { 0.0f, 240.0, 4, 1500.0 },            // 1/32
        { 8.0f, 120.0, 4, 24000.0 },           // 1/4
        { 6.9f, 120.0, 4, 18000.0 },           // truncated to 1/8D
        { -3.0f, 120.0, 4, 3000.0 },           // clamped to 1/32
        { 40.0f, 120.0, 7, 168000.0 },         // clamped to 1 BAR: 7 beats, 3.5 s
        { 8.0f, 5.0, 4, 144000.0 },            // tempo held at 20 BPM: one beat is 3 s
        { 0.0f, 100000.0, 4, 32.0 },           // at least 32 samples
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.choice << " @ " << c.bpm << " in " << c.beatsPerBar);
        EXPECT_NEAR (Mixer::echoDelaySamples (kRate, c.choice, c.bpm, c.beatsPerBar), c.samples, 1e-6);
    }
}

TEST (MixerEcho, DigitalRepeatLandsOnTheSampleThroughTheMixer)
{
    auto v = dryValues();
    v[vp::kEchoOn] = 1.0f;
    v[vp::kEchoType] = 1.0f; // DIGITAL
    v[vp::kEchoTime] = 0.0f; // 1/32 at 240 BPM: 1500 samples
    v[vp::kEchoFeedback] = 0.0f;
    v[vp::kEchoLevel] = 1.0f;
    at (v, 0, vp::kLevel) = 1.0f;
    at (v, 0, vp::kEcho) = 1.0f;
    // Four blocks of 512 give 2048 samples, so the repeat at 1500 falls inside the third block and
    // has to be right across block edges.
    Rig rig (512);
    rig.voices[0][0] = 0.5f;
    std::vector<float> out;
    for (int b = 0; b < 4; ++b)
    {
        rig.block (v, false, 240.0);
        out.insert (out.end(), rig.left.begin(), rig.left.end());
        // Without this the impulse would be played again every 512 samples.
        std::fill (rig.voices[0].begin(), rig.voices[0].end(), 0.0f);
    }
    // The DC blocker turns each impulse into a step of the same height at its sample.
    const float dry = 0.5f * 0.85f * kCentre;
    EXPECT_NEAR (out[0], dry, 1e-6f);
    // The difference between neighbours takes out what the DC blocker still carries from the dry
    // impulse. The repeat then shows its full height of 0.425 here, and the flat pair before it
    // shows that nothing arrives a sample early.
    EXPECT_NEAR (out[1500] - out[1499], dry, 1e-4f);
    EXPECT_NEAR (out[1499] - out[1498], 0.0f, 1e-4f);
}

TEST (MixerEffects, SwitchingOffFadesOutOverTwentyMillisecondsThenClears)
{
    for (int effect = 0; effect < 2; ++effect)
    {
        SCOPED_TRACE (effect == 0 ? "ECHO" : "SPACE");
        auto v = dryValues();
        const int onIndex = effect == 0 ? vp::kEchoOn : vp::kSpaceOn;
        v[onIndex] = 1.0f;
        // High feedback and a long decay keep a tail ringing after the voice stops, so a memory
        // that was not cleared would be heard later.
        v[vp::kEchoFeedback] = 0.95f;
        v[vp::kEchoTime] = 2.0f;
        v[vp::kSpaceDecay] = 20.0f;
        at (v, 0, vp::kLevel) = 1.0f;
        at (v, 0, effect == 0 ? vp::kEcho : vp::kSpace) = 1.0f;
        Rig rig (64);
        auto fade = [&] { return effect == 0 ? rig.mixer.getEchoFade() : rig.mixer.getSpaceFade(); };

        std::mt19937 rng (1);
        std::uniform_real_distribution<float> dist (-0.3f, 0.3f);
        for (int b = 0; b < 100; ++b)
        {
            for (auto& x : rig.voices[0])
                x = dist (rng);
            rig.block (v);
        }
        ASSERT_EQ (fade(), 1.0f) << "running from the first block";
        // With the voice silent, what is still heard after 20 blocks comes from the effect's own
        // memory.
        rig.fill (0, 0.0f);
        for (int b = 0; b < 20; ++b)
            rig.block (v);
        ASSERT_GT (peak (rig.left), 0.01f) << "a tail rings";

        v[onIndex] = 0.0f;
        // The fade ends with block 15, as 15 * 64 = 960 samples or 20 ms. The sixteenth block
        // checks that it stays at 0 and does not run below.
        for (int b = 1; b <= 16; ++b)
        {
            rig.block (v);
            // 64 samples per block of a 960-sample ramp.
            EXPECT_NEAR (fade(), std::max (0.0f, 1.0f - 64.0f * b / 960.0f), 1e-4f) << "block " << b;
        }
        EXPECT_EQ (fade(), 0.0f);
        for (int b = 0; b < 300; ++b) // let the DC blocker settle
            rig.block (v);

        v[onIndex] = 1.0f;
        float loudest = 0.0f;
        // The input is still silent here, and 800 blocks listen for just over a second, long
        // enough for the fade to be back at 1.
        for (int b = 0; b < 800; ++b)
        {
            rig.block (v);
            loudest = std::max ({ loudest, peak (rig.left), peak (rig.right) });
        }
        EXPECT_LT (loudest, 1e-4f) << "the memory was cleared: nothing comes back";
        EXPECT_EQ (fade(), 1.0f);
    }
}

TEST (MixerEffects, StartsAtFullOrZeroWetOnTheFirstBlock)
{
    auto v = dryValues();
    v[vp::kEchoOn] = 1.0f;
    v[vp::kSpaceOn] = 0.0f;
    Rig rig (64);
    // A single block of 64 samples could move a 960-sample fade by only 0.067, so exact 1 and 0
    // mean that no ramp ran at the start.
    rig.block (v);
    EXPECT_EQ (rig.mixer.getEchoFade(), 1.0f);
    EXPECT_EQ (rig.mixer.getSpaceFade(), 0.0f);
}

// Up to 0.9 the signal passes unchanged; above that the excess is bent as 0.9 + 0.1 * tanh ((x -
// 0.9) / 0.1), with the sign kept. An input of 1 gives 0.9 + 0.1 * 0.7616 = 0.976.
TEST (MixerMaster, LimiterCurve)
{
    struct Case
    {
        float in, out;
    };
    const Case cases[] = {
        { 1.0f, 0.9f + 0.1f * std::tanh (1.0f) }, { -1.0f, -(0.9f + 0.1f * std::tanh (1.0f)) },
        { 0.9f, 0.9f }, { 0.5f, 0.5f }, { -0.9f, -0.9f }, { 100.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        auto v = dryValues();
        at (v, 0, vp::kLevel) = 1.0f;
        Rig rig (16);
        // The first sample after prepare passes the DC blocker unchanged.
        rig.voices[0][0] = c.in / (0.85f * kCentre);
        rig.block (v);
        EXPECT_NEAR (rig.left[0], c.out, 2e-6f);
        EXPECT_NEAR (rig.right[0], c.out, 2e-6f);
    }
}

TEST (MixerMaster, LimiterHoldsEveryInputBelowOne)
{
    struct Case
    {
        const char* name;
        int kind; // 0 noise, 1 DC, 2 square
        float amplitude;
    };
    const Case cases[] = { { "noise", 0, 4.0f }, { "dc", 1, 8.0f }, { "square", 2, 3.0f }, { "huge noise", 0, 1.0e6f } };
    for (const auto& c : cases)
        for (bool mono : { false, true })
        {
            SCOPED_TRACE (testing::Message() << c.name << (mono ? " mono" : " stereo"));
            auto v = defaults();
            v[vp::kOutput] = 12.0f;
            v[vp::kOverdrive] = 1.0f;
            v[vp::kEchoLevel] = 1.0f;
            v[vp::kEchoFeedback] = 1.0f;
            v[vp::kSpaceLevel] = 1.0f;
            v[vp::kWidth] = 2.0f;
            for (int t = 0; t < 4; ++t)
            {
                at (v, t, vp::kLevel) = 1.0f;
                at (v, t, vp::kEcho) = 1.0f;
                at (v, t, vp::kSpace) = 1.0f;
                // Unequal sides give the mix a side signal, which the width of 2 then doubles.
                at (v, t, vp::kPan) = t % 2 == 0 ? -1.0f : 0.7f;
            }
            Rig rig (256);
            std::mt19937 rng (2);
            std::uniform_real_distribution<float> dist (-c.amplitude, c.amplitude);
            float loudest = 0.0f;
            for (int b = 0; b < 400; ++b)
            {
                // The square flips every 480 samples, counted from the start of the run, so its
                // edges drift through the 256-sample blocks.
                for (int t = 0; t < 4; ++t)
                    for (std::size_t i = 0; i < rig.voices[0].size(); ++i)
                        rig.voices[static_cast<std::size_t> (t)][i] =
                            c.kind == 0 ? dist (rng) : (c.kind == 1 ? c.amplitude : ((b * 256 + (int) i) / 480 % 2 == 0 ? c.amplitude : -c.amplitude));
                rig.block (v, mono);
                // The bound is strict. For huge inputs tanh rounds to exactly 1, and 0.9f + 0.1f
                // comes to 1.0f, which would fail. A NaN fails the comparison as well.
                for (float x : rig.left)
                    ASSERT_LT (std::abs (x), 1.0f) << x;
                if (! mono)
                {
                    for (float x : rig.right)
                        ASSERT_LT (std::abs (x), 1.0f) << x;
                }
                loudest = std::max (loudest, peak (rig.left));
            }
            // Guards against passing on a quiet or silent output.
            EXPECT_GT (loudest, 0.9f) << "the limiter was reached";
        }
}

TEST (MixerMaster, DcBlockerRemovesAnOffset)
{
    auto v = dryValues();
    at (v, 0, vp::kLevel) = 1.0f;
    Rig rig (480);
    rig.fill (0, 0.5f);
    rig.block (v);
    EXPECT_NEAR (rig.left[0], 0.5f * 0.85f * kCentre, 1e-6f);
    // Pole 0.9995: the offset falls by e^-1 every 2000 samples.
    EXPECT_NEAR (rig.left[479] / rig.left[0], std::pow (0.9995f, 479.0f), 1e-3f);
    // Another 48000 samples shrink the offset by 0.9995^48000, about 4e-11, far below the limit.
    for (int b = 0; b < 100; ++b)
        rig.block (v);
    EXPECT_LT (peak (rig.left), 1e-6f);
}

TEST (MixerMaster, WidthScalesTheSideSignal)
{
    struct Case
    {
        float width;
    };
    for (const auto& c : { Case { 0.0f }, Case { 1.0f }, Case { 2.0f } })
    {
        SCOPED_TRACE (c.width);
        auto v = dryValues();
        v[vp::kWidth] = c.width;
        at (v, 0, vp::kLevel) = 1.0f;
        at (v, 0, vp::kPan) = -1.0f;
        at (v, 1, vp::kLevel) = 1.0f;
        at (v, 1, vp::kPan) = 0.0f;
        Rig rig (16);
        rig.voices[0][0] = 0.1f;
        rig.voices[1][0] = 0.2f;
        rig.block (v);
        // The hard left track gives the mix its side signal: l = 0.2902 and r = 0.1700, so mid is
        // 0.2301 and side 0.0601. Width 2 gives 0.3503 and 0.1099; width 0 gives 0.2301 on both.
        const float l = 0.85f * (0.1f * 1.4142f + 0.2f * kCentre), r = 0.85f * 0.2f * kCentre;
        const float mid = (l + r) * 0.5f, side = (l - r) * 0.5f;
        EXPECT_NEAR (rig.left[0], mid + c.width * side, 1e-6f);
        EXPECT_NEAR (rig.right[0], mid - c.width * side, 1e-6f);
    }
}

TEST (MixerMaster, MonoOutputIsTheMeanOfBothSides)
{
    auto v = defaults();
    v[vp::kWidth] = 1.7f;
    for (int t = 0; t < 4; ++t)
    {
        at (v, t, vp::kPan) = -0.9f + 0.6f * t;
        at (v, t, vp::kEcho) = 0.3f;
        at (v, t, vp::kSpace) = 0.4f;
    }
    Rig stereo (128), mono (128);
    std::mt19937 rng (4);
    std::uniform_real_distribution<float> dist (-0.4f, 0.4f);
    for (int b = 0; b < 50; ++b)
    {
        // Each random value goes to both rigs, so the mono flag is the only difference between
        // them.
        for (int t = 0; t < 4; ++t)
            for (std::size_t i = 0; i < 128; ++i)
                stereo.voices[static_cast<std::size_t> (t)][i] = mono.voices[static_cast<std::size_t> (t)][i] = dist (rng);
        stereo.block (v, false);
        mono.block (v, true);
        float blockPeak = 0.0f;
        for (std::size_t i = 0; i < 128; ++i)
        {
            // The mean is of the finished stereo outputs, so the fold to mono has to come after
            // width and limiter. Folding earlier would lose the side signal before it could be
            // limited.
            ASSERT_NEAR (mono.left[i], (stereo.left[i] + stereo.right[i]) * 0.5f, 1e-6f);
            blockPeak = std::max (blockPeak, std::abs (mono.left[i]));
        }
        // At least, not equal: the meter may still hold a decayed peak from an earlier, louder
        // block.
        EXPECT_GE (mono.mixer.getOutputPeak(), blockPeak);
    }
}

TEST (MixerMaster, PeakReadsTheLeftChannelAndDecaysPerBlock)
{
    auto v = dryValues();
    at (v, 0, vp::kLevel) = 1.0f;
    at (v, 0, vp::kPan) = -1.0f;
    Rig rig (64);
    rig.voices[0][0] = 0.5f;
    rig.block (v);
    const float first = rig.mixer.getOutputPeak();
    EXPECT_NEAR (first, 0.5f * 0.85f * 1.4142f, 1e-6f);

    // Now only the right channel carries signal: the meter only decays.
    at (v, 0, vp::kPan) = 1.0f;
    // prepare makes the new pan apply at once, so the left is silent from the first sample. The
    // meter has to survive it: the reading goes from 0.601 to 0.511 and then 0.434, a factor of
    // 0.85 per block.
    rig.mixer.prepare (kRate, 64);
    rig.fill (0, 0.0f);
    rig.voices[0][0] = 0.5f;
    rig.block (v);
    EXPECT_NEAR (rig.mixer.getOutputPeak(), 0.85f * first, 1e-6f);
    rig.voices[0][0] = 0.0f;
    rig.block (v);
    EXPECT_NEAR (rig.mixer.getOutputPeak(), 0.85f * 0.85f * first, 1e-5f);
}

TEST (MixerMaster, OutBelowMinusHundredDecibelsIsSilence)
{
    auto v = dryValues();
    v[vp::kOutput] = -120.0f;
    at (v, 0, vp::kLevel) = 1.0f;
    Rig rig (512);
    rig.fill (0, 0.5f);
    float last = 1.0f;
    // The gain glides to exactly 0; what is left is the DC blocker's slow mode (0.9995).
    for (int b = 0; b < 100; ++b)
    {
        rig.block (v);
        last = peak (rig.left);
    }
    // After 51200 samples 0.9995^51200 is about 8e-12, so the blocker's remainder is well under
    // this limit.
    EXPECT_LT (last, 1e-9f);
}

// A NaN or infinity from a voice must not poison the DC blocker or an effect: the block
// that carries it stays finite and the sound is back in the next block.
TEST (MixerMaster, NonFiniteSampleRecoversWithinABlock)
{
    for (float bad : { std::nanf (""), INFINITY, -INFINITY })
    {
        SCOPED_TRACE (bad);
        auto v = defaults();
        for (int t = 0; t < 4; ++t)
        {
            at (v, t, vp::kEcho) = 0.5f;
            at (v, t, vp::kSpace) = 0.5f;
        }
        v[vp::kOverdrive] = 0.0f;
        Rig rig (128), reference (128);
        // The phase runs on from the block number, so the sine has no jumps at block edges and
        // both rigs get the same samples.
        auto feed = [] (Rig& r, int b) {
            for (std::size_t i = 0; i < 128; ++i)
                r.voices[0][i] = 0.3f * static_cast<float> (std::sin (0.05 * (b * 128 + (int) i)));
        };
        // The bad sample comes half way. The 99 blocks after it are 12672 samples, in which a DC
        // blocker transient falls to about 0.2 percent before the final comparison.
        for (int b = 0; b < 200; ++b)
        {
            feed (rig, b);
            feed (reference, b);
            if (b == 100)
                rig.voices[0][40] = bad;
            rig.block (v);
            reference.block (v);
            for (std::size_t i = 0; i < 128; ++i)
            {
                ASSERT_TRUE (std::isfinite (rig.left[i])) << "block " << b << " sample " << i;
                ASSERT_TRUE (std::isfinite (rig.right[i]));
            }
            if (b == 101)
            {
                EXPECT_GT (peak (rig.left), 0.05f) << "sound is back in the next block";
            }
        }
        // Once the DC blocker's restart has settled, the dry path matches a clean run.
        for (std::size_t i = 0; i < 128; ++i)
            EXPECT_NEAR (rig.left[i], reference.left[i], 0.05f);
    }
}

TEST (MixerMaster, ProcessAllocatesNothing)
{
    auto v = defaults();
    for (int t = 0; t < 4; ++t)
    {
        at (v, t, vp::kEcho) = 0.5f;
        at (v, t, vp::kSpace) = 0.5f;
    }
    v[vp::kOverdrive] = 0.5f;
    Rig rig (512);
    for (int t = 0; t < 4; ++t)
        rig.fill (t, 0.1f * (t + 1));
    // Created after the Rig, so that the allocations of its vectors and of prepare stay out of the
    // count.
    vesk::test::AllocationCounter counter;
    for (int echoType = 0; echoType < 4; ++echoType)
        for (int spaceType = 0; spaceType < 6; ++spaceType)
        {
            v[vp::kEchoType] = static_cast<float> (echoType);
            v[vp::kSpaceType] = static_cast<float> (spaceType);
            v[vp::kEchoOn] = v[vp::kSpaceOn] = 1.0f;
            rig.block (v);
            v[vp::kEchoOn] = v[vp::kSpaceOn] = 0.0f; // fade out and clear
            // Three blocks are 1536 samples, more than the 960 of the fade. The fade therefore
            // ends, and the clearing falls due, within the second block, which is also the one
            // rendered in mono.
            for (int b = 0; b < 3; ++b)
                rig.block (v, b == 1);
        }
    EXPECT_EQ (counter.count(), 0u);
}
