/*
 * Drives the processor's audio side: reading the host's transport, filtering MIDI, and whole calls
 * to processBlock. The first two are static functions tested with tables of inputs. The callback
 * tests prepare a processor, set parameters or a fake play head, run blocks, and then read the
 * output, the published block values and the engine's display. Two properties get longer tests: an
 * oversized block has to render like several prepared-size ones, and blocks after a warm-up must
 * not allocate. Play heads live on the test's stack, so they are detached before they go out of
 * scope.
 */
#include "ProcessorFixture.h"

#include "support/Allocations.h"

#include <cmath>

using namespace vesk::pelquen;
using vesk::test::FakePlayHead;

namespace
{
constexpr double rate = 48000.0;

// The denominator is fixed at 4, so the cases vary the numerator alone.
juce::AudioPlayHead::PositionInfo hostPosition (double bpm, double ppq, bool isPlaying, int numerator = 4)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (bpm);
    info.setPpqPosition (ppq);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, 4 });
    info.setIsPlaying (isPlaying);
    return info;
}

// Takes the largest absolute sample over the channels, so sound in a single channel is enough.
float peakOf (const juce::AudioBuffer<float>& b, int start, int length)
{
    float peak = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        peak = juce::jmax (peak, b.getMagnitude (c, start, length));
    return peak;
}

//==============================================================================
TEST (ReadTransport, TakesWhatThePlayHeadGivesAndDefaultsTheRest)
{
    using PI = juce::AudioPlayHead::PositionInfo;
    // Leaves the position and time signature unset, to show that each missing field gets its own
    // default: ppq 0 and 4 beats per bar, next to the given 140 BPM.
    PI tempoOnly;
    tempoOnly.setBpm (140.0);
    tempoOnly.setIsPlaying (true);
    PI signatureOne = hostPosition (100.0, 8.0, true, 1);
    PI signatureZero = hostPosition (100.0, 8.0, true, 0);
    PI sevenEight = hostPosition (100.0, 8.0, false, 7);

    struct Case
    {
        const char* what;
        bool hasHead;
        juce::Optional<PI> position;
        bool hostSync;
        float tempo;
        bool playing; double bpm; double ppq; int beatsPerBar; bool valid;
    };
    // The position counts as valid only with host sync on, the host playing and a ppq present: the
    // stopped host still hands over 12.5 but is not valid. Without a host tempo the result is 120,
    // not the TEMPO argument of 97. Standalone always takes TEMPO for the speed, yet still reads
    // playing and ppq from a head if there is one. A numerator of 0 is raised to 1.
    const Case cases[] = {
        { "no play head in a host", false, {}, true, 97.0f, false, 120.0, 0.0, 4, false },
        { "no position in a host", true, {}, true, 97.0f, false, 120.0, 0.0, 4, false },
        { "full position", true, hostPosition (90.0, 12.5, true, 3), true, 97.0f, true, 90.0, 12.5, 3, true },
        { "stopped host", true, hostPosition (90.0, 12.5, false), true, 97.0f, false, 90.0, 12.5, 4, false },
        { "tempo but no position", true, tempoOnly, true, 97.0f, true, 140.0, 0.0, 4, false },
        { "1/4", true, signatureOne, true, 97.0f, true, 100.0, 8.0, 1, true },
        { "0/4", true, signatureZero, true, 97.0f, true, 100.0, 8.0, 1, true },
        { "7/8", true, sevenEight, true, 97.0f, false, 100.0, 8.0, 7, false },
        { "standalone uses TEMPO", true, hostPosition (90.0, 12.5, true), false, 97.0f, true, 97.0, 12.5, 4, false },
        { "standalone without head", false, {}, false, 133.0f, false, 133.0, 0.0, 4, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakePlayHead head;
        head.position = c.position;
        const auto r = VeskPelquenProcessor::readTransport (c.hasHead ? &head : nullptr, c.hostSync, c.tempo);
        EXPECT_EQ (r.transport.hostSync, c.hostSync);
        EXPECT_EQ (r.transport.playing, c.playing);
        EXPECT_DOUBLE_EQ (r.transport.bpm, c.bpm);
        EXPECT_DOUBLE_EQ (r.transport.ppq, c.ppq);
        EXPECT_EQ (r.transport.beatsPerBar, c.beatsPerBar);
        EXPECT_EQ (r.positionValid, c.valid);
    }
}

TEST (FilterMidi, KeepsWhatTheChannelAndTheProgramSettingAllow)
{
    const auto noteOn = [] (int ch) { return juce::MidiMessage::noteOn (ch, 40, (juce::uint8) 100); };
    const auto program = [] (int ch) { return juce::MidiMessage::programChange (ch, 3); };
    const auto clock = juce::MidiMessage::midiClock();

    // Channel 0 means omni. The clock message has no channel, so it passes under each setting, and
    // program changes need both a matching channel and the programs flag.
    struct Case { const char* what; int channel; bool programs; std::vector<bool> kept; };
    // Input, in order: note ch1, note ch2, program ch1, program ch2, clock, note ch16.
    const Case cases[] = {
        { "omni with programs", 0, true, { true, true, true, true, true, true } },
        { "omni without programs", 0, false, { true, true, false, false, true, true } },
        { "channel 2", 2, true, { false, true, false, true, true, false } },
        { "channel 2 without programs", 2, false, { false, true, false, false, true, false } },
        { "channel 16", 16, true, { false, false, false, false, true, true } },
    };
    const juce::MidiMessage input[] = { noteOn (1), noteOn (2), program (1), program (2), clock, noteOn (16) };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MidiBuffer buffer, scratch;
        // Events are placed 10 samples apart, so the position doubles as an identity: an event
        // found at 30 is input[3].
        for (int i = 0; i < 6; ++i)
            buffer.addEvent (input[i], 10 * i);

        VeskPelquenProcessor::filterMidi (buffer, scratch, c.channel, c.programs);

        std::vector<int> expected, got;
        for (int i = 0; i < 6; ++i)
            if (c.kept[(size_t) i])
                expected.push_back (10 * i);
        for (const auto meta : buffer)
        {
            got.push_back (meta.samplePosition);
            const auto& original = input[meta.samplePosition / 10];
            // Positions show which events survived; the sizes add a check on the message type, as
            // a note has 3 bytes, a program change 2 and the clock 1.
            EXPECT_EQ (meta.getMessage().getRawDataSize(), original.getRawDataSize());
        }
        EXPECT_EQ (got, expected);
    }
}

//==============================================================================
struct AudioCallback : vesk::test::ProcessorFixture
{
    static void run (VeskPelquenProcessor& p, juce::AudioBuffer<float>& out, juce::MidiBuffer& midi)
    {
        p.processBlock (out, midi);
    }
};

// The published kPlay value comes from the playing flag. No timer tick is made here, and it is the
// tick that carries a knob move over to the transport, so the two can be set against each other.
TEST_F (AudioCallback, PlayValueMirrorsTheOwnTransportNotTheKnob)
{
    auto p = make (true);
    p->prepareToPlay (rate, 256);
    juce::AudioBuffer<float> out (2, 256);
    juce::MidiBuffer midi;

    struct Case { bool playing; float knob; float seen; };
    for (const auto& c : { Case { true, 0.0f, 1.0f }, Case { false, 1.0f, 0.0f }, Case { true, 1.0f, 1.0f } })
    {
        SCOPED_TRACE (juce::String ((int) c.playing) + " knob " + juce::String (c.knob));
        p->playing = c.playing;
        setPlain (*p, kPlay, c.knob);
        p->processBlock (out, midi);
        EXPECT_FLOAT_EQ (p->lastBlockValues[kPlay].load(), c.seen);
        EXPECT_EQ (p->engine.readDisplay().running, c.playing);
    }
}

TEST_F (AudioCallback, EnginesFollowTheHostClockInsideAHostAndTempoStandalone)
{
    for (bool standalone : { false, true })
    {
        SCOPED_TRACE (standalone ? "standalone" : "host");
        auto p = make (standalone);
        setPlain (*p, kTempo, 100.0f);
        FakePlayHead head;
        // The head says 90 BPM while TEMPO says 100, so the displayed speed tells which source was
        // used.
        head.position = hostPosition (90.0, 32.0, true);
        p->setPlayHead (&head);
        p->prepareToPlay (rate, 256);
        juce::AudioBuffer<float> out (2, 256);
        juce::MidiBuffer midi;
        p->processBlock (out, midi);

        const auto display = p->engine.readDisplay();
        EXPECT_NEAR (display.bpm, standalone ? 100.0 : 90.0, 1.0e-3);
        if (! standalone)
        {
            // The display shows the position at the end of the block: 256 / 48000 s at 90 BPM is
            // 0.008 quarter notes, so 32.008.
            EXPECT_NEAR (display.ppq, 32.0 + 256.0 / rate * 90.0 / 60.0, 1.0e-6);
        }
        // The head is declared after the processor and is destroyed first, so the pointer has to
        // be dropped here.
        p->setPlayHead (nullptr);
    }
}

TEST_F (AudioCallback, SelectedTrackReachesBothEnginesClamped)
{
    auto p = make (true);
    p->prepareToPlay (rate, 64);
    juce::AudioBuffer<float> out (2, 64);
    juce::MidiBuffer midi;
    // Indexes beyond the four tracks are pulled to the nearest one: 5 is stored as 3 and -2 as 0.
    // Both engines must agree.
    for (const auto& [given, stored] : { std::pair { 2, 2 }, std::pair { 5, 3 }, std::pair { -2, 0 } })
    {
        p->currentTrack = given;
        p->processBlock (out, midi);
        EXPECT_EQ (p->engine.selectedTrack.load(), stored) << given;
        EXPECT_EQ (p->crossingEngine.selectedTrack.load(), stored) << given;
    }
}

TEST_F (AudioCallback, RunsWithFlushToZeroAndRestoresTheModeAfterwards)
{
#if VESK_HAS_MXCSR
    auto p = make (false);
    FakePlayHead head;
    head.position = hostPosition (120.0, 0.0, false);
    p->setPlayHead (&head);
    p->prepareToPlay (rate, 128);
    juce::AudioBuffer<float> out (2, 128);
    juce::MidiBuffer midi;

    const auto before = _mm_getcsr();
    // Clears both denormal bits first, so finding them set later proves that processBlock did it
    // and not the surrounding program.
    _mm_setcsr (before & ~0x8040u);
    const auto cleared = _mm_getcsr();
    p->processBlock (out, midi);
    // Read before the next line puts the test's own mode back, and that happens before the ASSERT,
    // which could leave the function early.
    const auto after = _mm_getcsr();
    _mm_setcsr (before);

    // Without a call to the head during the block, controlWordSeen would say nothing about the
    // mode in use.
    ASSERT_TRUE (head.called);
    EXPECT_EQ (head.controlWordSeen & 0x8000u, 0x8000u) << "flush to zero";
    EXPECT_EQ (head.controlWordSeen & 0x0040u, 0x0040u) << "denormals are zero";
    // The block has to restore the state it was entered with, which is the cleared word and not
    // the one from before the test.
    EXPECT_EQ (after, cleared);
    p->setPlayHead (nullptr);
#else
    GTEST_SKIP() << "no MXCSR on this machine";
#endif
}

TEST_F (AudioCallback, PublishesTheValuesOfTheLastBlockAndLeavesNoMidi)
{
    auto p = make (true);
    p->prepareToPlay (rate, 128);
    juce::AudioBuffer<float> out (2, 128);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 90), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 20), 9);

    setPlain (*p, paramIndex (1, kCutoff), 2000.0f);
    p->processBlock (out, midi);
    // Incoming events are consumed, so the buffer handed back to the host holds none of them.
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_GT (p->lastBlockMs.load(), 0u);
    // The tolerance covers the trip through the normalised scale, which does not give back exactly
    // 2000.
    EXPECT_NEAR (p->lastBlockValues[(size_t) paramIndex (1, kCutoff)].load(), 2000.0f, 0.05f);

    // A move after the block shows only once the next block has used it.
    setPlain (*p, paramIndex (1, kCutoff), 300.0f);
    EXPECT_NEAR (p->lastBlockValues[(size_t) paramIndex (1, kCutoff)].load(), 2000.0f, 0.05f);
    p->processBlock (out, midi);
    EXPECT_NEAR (p->lastBlockValues[(size_t) paramIndex (1, kCutoff)].load(), 300.0f, 0.05f);
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_FLOAT_EQ (p->lastBlockValues[(size_t) i].load(), p->values[(size_t) i]) << i;
}

// A host block longer than the prepared size renders exactly as the same material in
// prepared-size blocks: the sound carries on, the clock keeps its place, notes end.
TEST_F (AudioCallback, LongBlocksRenderInChunksOfThePreparedSize)
{
    constexpr int prepared = 256;
    constexpr int chunks = 4;
    constexpr int total = prepared * chunks;

    // Runs both clock sources, since a chunk's start has to be advanced from the host's position
    // in one case and from the own transport in the other.
    for (bool standalone : { true, false })
    {
        SCOPED_TRACE (standalone ? "standalone" : "host");
        const double bpm = 124.0;
        auto reference = make (standalone);
        auto chunked = make (standalone);
        FakePlayHead refHead, longHead;
        for (auto* p : { reference.get(), chunked.get() })
        {
            p->playing = true;
            // TEMPO is set to the host's speed, so the same timing is expected in both modes.
            setPlain (*p, kTempo, (float) bpm);
            p->prepareToPlay (rate, prepared);
        }
        reference->setPlayHead (&refHead);
        chunked->setPlayHead (&longHead);

        // Keys: a note that starts in the second chunk and ends in the third.
        const auto on = juce::MidiMessage::noteOn (1, 50, (juce::uint8) 110);
        const auto off = juce::MidiMessage::noteOff (1, 50);
        // With chunks of 256 samples, 300 falls in chunk 1 at offset 44 and 700 in chunk 2 at
        // offset 188.
        constexpr int onAt = 300, offAt = 700;

        juce::AudioBuffer<float> expected (2, total);
        for (int k = 0; k < chunks; ++k)
        {
            // Each reference block gets a fresh host position. Chunk 1 starts at 256 / 48000 * 124
            // / 60, about 0.011 quarter notes.
            refHead.position = hostPosition (bpm, k * prepared / rate * bpm / 60.0, true);
            juce::AudioBuffer<float> block (2, prepared);
            juce::MidiBuffer midi;
            if (onAt / prepared == k) midi.addEvent (on, onAt % prepared);
            if (offAt / prepared == k) midi.addEvent (off, offAt % prepared);
            reference->processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                expected.copyFrom (c, k * prepared, block, c, 0, prepared);
        }

        // The long block gets one position, for its first sample; the processor has to work out
        // where the later chunks start by itself.
        longHead.position = hostPosition (bpm, 0.0, true);
        juce::AudioBuffer<float> got (2, total);
        juce::MidiBuffer midi;
        midi.addEvent (on, onAt);
        midi.addEvent (off, offAt);
        chunked->processBlock (got, midi);

        // Two silent buffers would also match, so the reference has to be audible in the part
        // where chunks after the first are rendered.
        ASSERT_GT (peakOf (expected, prepared, total - prepared), 1.0e-3f) << "the reference must sound after the first chunk";
        float worst = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < total; ++i)
                worst = juce::jmax (worst, std::abs (got.getSample (c, i) - expected.getSample (c, i)));
        EXPECT_LT (worst, 1.0e-5f);
        // Equal sound could still hide a drifted clock, so the end position is compared too.
        EXPECT_NEAR (chunked->engine.readDisplay().ppq, reference->engine.readDisplay().ppq, 1.0e-9);
        // Catches a trigger fired twice or lost at a chunk border.
        EXPECT_EQ (chunked->engine.triggerCount.load(), reference->engine.triggerCount.load());

        reference->setPlayHead (nullptr);
        chunked->setPlayHead (nullptr);
    }
}

TEST_F (AudioCallback, SteadyStateBlocksDoNotAllocate)
{
    auto p = make (false);
    FakePlayHead head;
    p->setPlayHead (&head);
    p->midiChannel = 1;                 // the filter copies every block
    p->prepareToPlay (rate, 256);

    juce::AudioBuffer<float> shortBlock (2, 256), longBlock (2, 900);
    juce::MidiBuffer midi;
    // Reserves room up front, so the test's own addEvent calls do not show up in the count.
    midi.ensureSize (4096);
    // Kept outside the lambda, so the clock runs on without a jump from the warm-up into the
    // counted blocks.
    double ppq = 0.0;

    const auto runBlocks = [&] (int count)
    {
        for (int k = 0; k < count; ++k)
        {
            // One block in three is 900 samples long, which is more than the prepared 256 and
            // brings the chunked path into the count.
            auto& block = (k % 3 == 2) ? longBlock : shortBlock;
            head.position = hostPosition (120.0, ppq, true);
            // At 120 BPM two quarter notes pass each second, hence the factor 2.
            ppq += block.getNumSamples() / rate * 2.0;
            // Channels alternate between 1 and 2, so with midiChannel at 1 the filter both keeps
            // and drops notes. The buffer is not cleared here, because processBlock leaves it
            // empty.
            midi.addEvent (juce::MidiMessage::noteOn (1 + k % 2, 40 + k % 12, (juce::uint8) 100), 5);
            midi.addEvent (juce::MidiMessage::noteOff (1 + k % 2, 40 + k % 12), block.getNumSamples() - 7);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, k % 128), 30);
            p->processBlock (block, midi);
        }
    };

    // The first blocks may still grow buffers. Twelve of them cover four long blocks and both
    // channels before counting starts.
    runBlocks (12);
    vesk::test::AllocationCounter counter;
    runBlocks (60);
    EXPECT_EQ (counter.count(), 0u);
    p->setPlayHead (nullptr);
}
} // namespace
