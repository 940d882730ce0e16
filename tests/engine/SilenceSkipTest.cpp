// Passing over silence must not change a single bit: an engine that skips the work on
// silent stages against one that renders everything, through silence, a note, its tail
// dying into exact zeros and a new note.

#include "support/EngineRig.h"

#include "engine/Dsp.h"
#include "engine/SpaceReverb.h"
#include "engine/TapeEcho.h"
#include "model/PelquenPresets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace vesk::pelquen;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

struct Row
{
    const char* name;
    int echoType, spaceType;
    float spaceDecay, width, output, drive;
    float restingLevel = -1.0f; // track I's LEVEL from the silence at rest on; -1 keeps it
};

// What an engine renders, block by block, and whether its echo, its space and its master
// chain were all passing silence at some point of the tail.
struct Take
{
    std::vector<float> left, right;
    bool reachedSilence = false;
};

Take render (const Row& row, bool skip)
{
    auto engine = std::make_unique<Engine>();
    engine->prepare (kRate, kBlock);
    engine->mixer.setSkipSilence (skip);
    auto values = vesk::test::defaultValues();
    values[kSeqOn] = 0.0f;
    values[kPlay] = 0.0f;
    values[kEchoOn] = 1.0f;
    values[kEchoType] = static_cast<float> (row.echoType);
    values[kEchoFeedback] = 0.0f; // one repeat: the echo's memory empties in its length
    values[kSpaceOn] = 1.0f;
    values[kSpaceType] = static_cast<float> (row.spaceType);
    values[kSpaceDecay] = row.spaceDecay;
    values[kWidth] = row.width;
    values[kOutput] = row.output;
    values[kOverdrive] = row.drive;
    values[static_cast<size_t> (paramIndex (0, kEcho))] = 0.5f;
    values[static_cast<size_t> (paramIndex (0, kSpace))] = 0.7f;

    const vesk::pelquen::Transport transport;
    juce::AudioBuffer<float> buffer (2, kBlock);
    Take take;
    auto run = [&] (int blocks, const juce::MidiBuffer& midi) {
        for (int b = 0; b < blocks; ++b)
        {
            engine->process (values, buffer, b == 0 ? midi : juce::MidiBuffer(), transport);
            take.left.insert (take.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlock);
            take.right.insert (take.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + kBlock);
        }
    };
    auto note = [] (int number, bool on) {
        juce::MidiBuffer m;
        m.addEvent (on ? juce::MidiMessage::noteOn (1, number, static_cast<juce::uint8> (110))
                       : juce::MidiMessage::noteOff (1, number),
                    37);
        return m;
    };
    const int second = static_cast<int> (kRate) / kBlock;
    run (second / 2, {});       // silence from the start
    run (second / 3, note (40, true));
    run (1, note (40, false));
    // the tail, until everything holds exact zeros again (or 20 s have gone by)
    for (int b = 0; b < 20 * second && ! take.reachedSilence; b += second / 4)
    {
        run (second / 4, {});
        auto& space = engine->mixer.getSpace();
        take.reachedSilence = engine->mixer.getEcho().isSilent() && space.isSilent();
    }
    run (second / 4, {});       // silence at rest
    if (row.restingLevel >= 0.0f)  // moved while nothing sounds: the glide must still run
    {
        values[static_cast<size_t> (paramIndex (0, kLevel))] = row.restingLevel;
        values[static_cast<size_t> (paramIndex (0, kPan))] = -0.5f;
    }
    run (second / 4, {});
    run (second / 3, note (45, true));
    run (second, note (45, false));
    return take;
}
} // namespace

TEST (SilenceSkip, SkippingRendersTheSameBitsAsRenderingEverything)
{
    const Row rows[] = {
        { "tape echo, hall", vesk::TapeEcho::tape, vesk::SpaceReverb::hall, 0.3f, 1.0f, 0.0f, 0.0f },
        { "reverse echo, shimmer", vesk::TapeEcho::reverse, vesk::SpaceReverb::shimmer, 0.3f, 1.4f, -6.0f, 0.0f },
        { "bucket echo, cloud, overdrive", vesk::TapeEcho::bucket, vesk::SpaceReverb::cloud, 0.3f, 0.5f, 3.0f, 0.6f },
        { "digital echo, spring", vesk::TapeEcho::digital, vesk::SpaceReverb::spring, 0.3f, 1.0f, 0.0f, 0.0f },
        { "level and pan moved at rest", vesk::TapeEcho::tape, vesk::SpaceReverb::hall, 0.3f, 1.0f, 0.0f, 0.0f, 0.4f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const Take skipped = render (row, true);
        const Take full = render (row, false);
        EXPECT_TRUE (skipped.reachedSilence) << "the tail never died into zeros: the test skipped nothing";
        ASSERT_EQ (skipped.left.size(), full.left.size());
        float loudest = 0.0f;
        for (const float x : full.left)
            loudest = std::max (loudest, std::abs (x));
        EXPECT_GT (loudest, 0.01f);
        for (std::size_t i = 0; i < full.left.size(); ++i)
        {
            // bit for bit, so a zero's sign counts too
            ASSERT_EQ (std::memcmp (&skipped.left[i], &full.left[i], sizeof (float)), 0) << "left, sample " << i;
            ASSERT_EQ (std::memcmp (&skipped.right[i], &full.right[i], sizeof (float)), 0) << "right, sample " << i;
        }
    }
}

namespace
{
// The reverb alone, with what the engine never asks of it: FREEZE coming and going over
// a tail and over silence, and the size gliding while it is silent. Denormals flushed, as
// on the audio thread, so that tails die into exact zeros.
struct SpaceTake
{
    std::vector<float> out;
    int silentStretches = 0; // of the two, those where the reverb held only zeros
};

SpaceTake renderSpace (int type, bool skip)
{
    vesk::dsp::ScopedFlushDenormals noDenormals;
    vesk::SpaceReverb r;
    r.prepare (kRate);
    r.setSkipSilence (skip);
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    SpaceTake take;
    std::vector<float> in (16), outL (16), outR (16);
    vesk::SpaceReverb::Params p;
    p.type = type;
    p.decay = 0.2f;
    constexpr int total = 48000 * 15 / 16;
    for (int c = 0; c < total; ++c)
    {
        const double t = c * 16 / kRate; // seconds
        const bool burst = t < 0.1 || (t >= 6.0 && t < 6.05) || t >= 14.0;
        for (auto& x : in)
            x = burst ? dist (rng) : 0.0f;
        p.freeze = (t >= 0.2 && t < 0.4) || (t >= 12.5 && t < 13.0) || (t >= 14.1 && t < 14.2);
        p.size = t < 12.2 ? 0.6f : 0.2f;
        std::fill (outL.begin(), outL.end(), 0.0f);
        std::fill (outR.begin(), outR.end(), 0.0f);
        r.process (in.data(), in.data(), outL.data(), outR.data(), 16, p);
        take.out.insert (take.out.end(), outL.begin(), outL.end());
        take.out.insert (take.out.end(), outR.begin(), outR.end());
        if (c == static_cast<int> (5.9 * kRate / 16) || c == static_cast<int> (13.9 * kRate / 16))
            take.silentStretches += r.isSilent() ? 1 : 0;
    }
    return take;
}
} // namespace

TEST (SilenceSkip, SpacePassesSilenceThroughFreezeAndGlides)
{
    for (const int type : { 0, 1, 2, 3, 4, 5 })
    {
        SCOPED_TRACE (type);
        const auto skipped = renderSpace (type, true);
        const auto full = renderSpace (type, false);
        EXPECT_EQ (skipped.silentStretches, 2);
        ASSERT_EQ (skipped.out.size(), full.out.size());
        EXPECT_EQ (std::memcmp (skipped.out.data(), full.out.data(), full.out.size() * sizeof (float)), 0);
    }
}

namespace
{
// A factory preset played by its own sequencer for a few bars, then stopped into its tails:
// voices fall idle between notes holding the steps' locks, tracks rest with LFOs parked.
struct SequencedTake
{
    std::vector<float> out;
    int idleWithLocks = 0; // idle voices holding locks, seen at block ends
};

SequencedTake renderSequenced (std::size_t presetIndex, bool skip)
{
    const auto& preset = getFactoryPresets()[presetIndex];
    Engine::Values values = preset.values;
    values[kPattern] = 0.0f;
    values[kSeqOn] = 1.0f;
    Bank bank;
    bank.patterns[0] = preset.pattern;
    auto engine = std::make_unique<Engine>();
    engine->prepare (kRate, kBlock);
    engine->mixer.setSkipSilence (skip);
    engine->pushBank (bank);
    juce::AudioBuffer<float> buffer (2, kBlock);
    const juce::MidiBuffer midi;
    const vesk::pelquen::Transport transport;
    SequencedTake take;
    const int second = static_cast<int> (kRate) / kBlock;
    for (int b = 0; b < 10 * second; ++b)
    {
        values[kPlay] = b > 0 && b < 6 * second ? 1.0f : 0.0f; // the first block stopped starts the clock after it
        engine->process (values, buffer, midi, transport);
        for (int ch = 0; ch < 2; ++ch)
            take.out.insert (take.out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + kBlock);
        for (int t = 0; t < Engine::numTracks; ++t)
        {
            const auto& voice = engine->voices[t];
            take.idleWithLocks += voice.lockMask != 0 && ! voice.wantsRender (values, t) ? 1 : 0;
        }
    }
    return take;
}
} // namespace

TEST (SilenceSkip, SequencedPresetsRenderTheSameBitsSkippingOrNot)
{
    // Night Freight, Polymeter Mine, Blacklight: the busiest; Polymeter Mine's voices idle
    // between notes holding their steps' locks
    int idleWithLocks = 0;
    for (const std::size_t preset : { 13u, 14u, 11u })
    {
        SCOPED_TRACE (getFactoryPresets()[preset].name);
        const auto skipped = renderSequenced (preset, true);
        const auto full = renderSequenced (preset, false);
        ASSERT_EQ (skipped.out.size(), full.out.size());
        idleWithLocks += skipped.idleWithLocks;
        float loudest = 0.0f;
        for (const float x : full.out)
            loudest = std::max (loudest, std::abs (x));
        EXPECT_GT (loudest, 0.01f);
        EXPECT_EQ (std::memcmp (skipped.out.data(), full.out.data(), full.out.size() * sizeof (float)), 0);
    }
    EXPECT_GT (idleWithLocks, 0) << "no voice idled holding locks: the locked rest was not reached";
}
