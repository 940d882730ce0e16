/*
 * Checks what crosses the edge of the engine's process call: banks handed in, display snapshots
 * handed out, settings that outlive prepare, and the ring that carries recorded notes. The engine
 * tests change state between renders and then read the engine's own fields, because a render is
 * the moment at which a hand-off can happen. Two tests hold a lock on their own thread across a
 * render to play the busy other side, which needs process to skip the locked work and not wait.
 * The ring tests use the ring alone, without an engine.
 */
#include "support/EngineRig.h"

#include <gtest/gtest.h>

#include <string>

using namespace vesk::pelquen;
using vesk::test::EngineRig;

namespace
{
// The length of track 0 in pattern 0 serves as a label for the bank. Callers pass values other
// than the default 16, so reading it back tells which bank is active.
Bank bankWithLength (int length)
{
    Bank b;
    b.patterns[0].tracks[0].length = length;
    return b;
}
} // namespace

//==============================================================================
// Bank hand-off: the audio side copies only when the version moved and the lock is free.
TEST (BankHandoff, TakesTheBankAtTheNextBlock)
{
    EngineRig rig;
    rig.setBank (bankWithLength (7));
    // Setting a bank only parks it as pending; the active one keeps its default length until a
    // render picks the new one up.
    EXPECT_EQ (rig.engine->activeBank.patterns[0].tracks[0].length, 16);
    rig.render (16);
    EXPECT_EQ (rig.engine->activeBank.patterns[0].tracks[0].length, 7);
    EXPECT_EQ (rig.engine->appliedVersion, rig.engine->pendingVersion.load());
}

TEST (BankHandoff, HeldLockKeepsTheOldBankForOneBlock)
{
    EngineRig rig;
    rig.setBank (bankWithLength (5));
    // If process waited for this lock, the render below would never return, as the same thread
    // holds it.
    rig.engine->bankLock.enter();
    rig.render (16);
    rig.engine->bankLock.exit();
    EXPECT_EQ (rig.engine->activeBank.patterns[0].tracks[0].length, 16);
    // The versions must still differ after the failed attempt, since that difference is what makes
    // the next render try again.
    EXPECT_NE (rig.engine->appliedVersion, rig.engine->pendingVersion.load());
    rig.render (16);
    EXPECT_EQ (rig.engine->activeBank.patterns[0].tracks[0].length, 5);
}

TEST (BankHandoff, TwoHandOffsBetweenBlocksDeliverTheSecond)
{
    EngineRig rig;
    rig.setBank (bankWithLength (3));
    // There is one pending slot and no queue, so this bank replaces the one of length 3 before any
    // render has seen it.
    rig.setBank (bankWithLength (9));
    rig.render (16);
    EXPECT_EQ (rig.engine->activeBank.patterns[0].tracks[0].length, 9);
}

// A block of no samples or no channels changes nothing: no hand-off, no clock, no display.
TEST (BankHandoff, EmptyBlocksLeaveEverythingAsItWas)
{
    for (const auto& [channels, samples] : { std::pair { 0, 64 }, std::pair { 2, 0 } })
    {
        SCOPED_TRACE (std::to_string (channels) + " channels, " + std::to_string (samples) + " samples");
        EngineRig rig;
        rig.play (120.0);
        // Gives the clock a position and the display a snapshot, so there is something that a
        // wrongly handled empty block would change.
        rig.render (64);
        const auto before = rig.engine->readDisplay();
        const double ppq = rig.engine->internalPpq;
        rig.setBank (bankWithLength (2));
        // Moves the live counter away from the last snapshot. If the empty block published a new
        // one, its count would be 5 higher than before.
        rig.engine->triggerCount.fetch_add (5);

        juce::AudioBuffer<float> empty (channels, samples);
        rig.engine->process (rig.values, empty, rig.midi, rig.transport);

        EXPECT_NE (rig.engine->appliedVersion, rig.engine->pendingVersion.load());
        EXPECT_EQ (rig.engine->internalPpq, ppq);
        EXPECT_EQ (rig.engine->readDisplay().triggerCount, before.triggerCount);
    }
}

//==============================================================================
TEST (DisplaySnapshot, HeldLockDropsThatBlocksSnapshot)
{
    EngineRig rig;
    rig.render (16);
    rig.engine->displayLock.enter();
    // The note does start in the locked block; only its snapshot is lost. The counter and gate
    // live on in the engine, so the next render shows them without a new event.
    rig.addMidi (juce::MidiMessage::noteOn (1, 40, static_cast<juce::uint8> (100)), 0);
    rig.render (16);
    rig.engine->displayLock.exit();
    EXPECT_EQ (rig.engine->readDisplay().triggerCount, 0u);
    EXPECT_FALSE (rig.engine->readDisplay().gate[0]);
    rig.render (16);
    EXPECT_EQ (rig.engine->readDisplay().triggerCount, 1u);
    EXPECT_TRUE (rig.engine->readDisplay().gate[0]);
    EXPECT_EQ (rig.engine->readDisplay().pitch[0], rig.engine->voices[0].pitch);
}

// The display value is logarithmic, log2 (hz / 20) / log2 (900), and stays within 0 to 1: 10 Hz
// gives 0, and 600 Hz gives one half because 30 is the square root of 900. A lock on the voice
// wins over the parameter.
TEST (DisplaySnapshot, CutoffRunsFrom20HzTo18kHzAndFollowsTheLock)
{
    struct Case
    {
        float value;
        float lock; // < 0: no lock
        float expected;
    };
    const Case cases[] { { 20.0f, -1.0f, 0.0f },   { 10.0f, -1.0f, 0.0f }, { 18000.0f, -1.0f, 1.0f },
                         { 600.0f, -1.0f, 0.5f },   // 30 x 20 Hz, about half of log2 (900)
                         { 20.0f, 18000.0f, 1.0f }, { 18000.0f, 20.0f, 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("cutoff " + std::to_string (c.value) + " lock " + std::to_string (c.lock));
        EngineRig rig;
        rig.values[paramIndex (1, kCutoff)] = c.value;
        if (c.lock >= 0.0f)
            rig.engine->voices[1].setLock (kCutoff, c.lock);
        rig.render (16);
        EXPECT_NEAR (rig.engine->readDisplay().cutoff[1], c.expected, 1e-5f + (c.value == 600.0f ? 0.001f : 0.0f));
    }
}

TEST (DisplaySnapshot, ClockFieldsOfTheBlock)
{
    EngineRig rig;
    Bank bank;
    bank.patterns[0].tracks[2].length = 12;
    rig.setBank (bank);
    rig.render (480, 480);
    auto d = rig.engine->readDisplay();
    EXPECT_FALSE (d.running);
    EXPECT_EQ (d.length[2], 12);
    EXPECT_DOUBLE_EQ (d.ppq, 0.0);
    EXPECT_DOUBLE_EQ (d.bpm, rig.values[kTempo]);

    rig.play (120.0);
    // A quarter note at 120 BPM and 48 kHz lasts 24000 samples. This block and the next one bring
    // the position to 960 / 24000 = 0.04; the stopped block before them added nothing.
    rig.render (480, 480);
    rig.values[kPattern] = 4.0f; // while running it waits for the bar
    rig.render (480, 480);
    d = rig.engine->readDisplay();
    EXPECT_TRUE (d.running);
    EXPECT_EQ (d.queuedPattern, 4);
    EXPECT_EQ (d.playingPattern, 0);
    EXPECT_NEAR (d.ppq, 960.0 / 24000.0, 1e-12); // the end of the block
    EXPECT_DOUBLE_EQ (d.bpm, 120.0);
    rig.engine->fill.store (true);
    rig.render (480, 480);
    EXPECT_TRUE (rig.engine->readDisplay().fill);
}

//==============================================================================
TEST (Prepare, ZeroRateAndBlockFallBackAndSettingsSurvive)
{
    Engine engine;
    Bank bank = bankWithLength (11);
    engine.pushBank (bank);
    engine.fill.store (true);
    engine.recording.store (true);
    engine.selectedTrack.store (3);
    engine.triggerCount.store (42);
    // A zero rate becomes 48000 and a zero block becomes 1, which keeps later divisions and buffer
    // sizes valid. What was set above, the pending bank included, must still be there afterwards.
    engine.prepare (0.0, 0);
    EXPECT_EQ (engine.sampleRate, 48000.0);
    EXPECT_EQ (engine.osRate, 4.0 * 48000.0);
    EXPECT_EQ (engine.maxBlock, 1);
    EXPECT_TRUE (engine.fill.load());
    EXPECT_TRUE (engine.recording.load());
    EXPECT_EQ (engine.selectedTrack.load(), 3);
    EXPECT_EQ (engine.triggerCount.load(), 42u);
    EXPECT_EQ (engine.pendingBank.patterns[0].tracks[0].length, 11);
}

TEST (Prepare, BlockLongerThanMaxBlockRendersOnlyItsFront)
{
    EngineRig rig (48000.0, 64);
    // Without an attack the note is already audible within the 64 samples that get rendered.
    rig.values[paramIndex (0, kAAttack)] = 0.0f;
    rig.play (120.0);
    rig.addMidi (juce::MidiMessage::noteOn (1, 45, static_cast<juce::uint8> (127)), 0);
    rig.renderBlock (200);
    bool tailSilent = true;
    float frontPeak = 0.0f;
    for (size_t i = 0; i < rig.output.size(); ++i)
    {
        // From sample 64 on the output must be exactly zero, not merely quiet.
        if (i >= 64 && rig.output[i] != 0.0f)
            tailSilent = false;
        if (i < 64)
            frontPeak = std::max (frontPeak, std::abs (rig.output[i]));
    }
    EXPECT_GT (frontPeak, 0.0f);
    EXPECT_TRUE (tailSilent);
    // The clock moves by the 64 samples rendered, not by the 200 asked for.
    EXPECT_NEAR (rig.engine->internalPpq, 64.0 / 24000.0, 1e-12);
}

TEST (Prepare, UnpreparedEngineRendersSilenceButTakesBanks)
{
    Engine engine;
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.applyGain (0.0f);
    // A planted sample shows that process clears the buffer; one that was silent from the start
    // would pass even if left untouched.
    buffer.setSample (0, 3, 0.7f);
    engine.pushBank (bankWithLength (4));
    engine.process (vesk::test::defaultValues(), buffer, {}, {});
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (engine.activeBank.patterns[0].tracks[0].length, 4);
}

//==============================================================================
// The recorded ring keeps one slot free and wraps its indices.
TEST (RecordedRingTest, HoldsSixtyThreeAndDropsTheRest)
{
    RecordedRing ring;
    EXPECT_EQ (ring.slots[10].note, 60);
    EXPECT_EQ (ring.slots[10].velocity, 0.8f);
    int stored = 0;
    // Of 70 pushes into 64 slots, 63 fit and 7 are refused. The first pop then gives note 0, so a
    // full ring drops the newest entry and keeps the oldest.
    for (int i = 0; i < 70; ++i)
        stored += ring.push (Recorded { 0, 0, i % 64, i, 0.5f }) ? 1 : 0;
    EXPECT_EQ (stored, 63);
    EXPECT_EQ (ring.size(), 63);
    Recorded r;
    ASSERT_TRUE (ring.pop (r));
    EXPECT_EQ (r.note, 0);
    EXPECT_TRUE (ring.push (Recorded { 1, 2, 3, 99, 1.0f })); // one freed, one fits
    EXPECT_FALSE (ring.push (Recorded {}));
}

TEST (RecordedRingTest, WrapsAroundInOrder)
{
    RecordedRing ring;
    int next = 0, expected = 0;
    // Uneven batches so the indices cross the end at different points.
    for (int round = 0; round < 40; ++round)
    {
        // Batches run from 1 to 23 entries (1, 8, 15, 22, 6 and so on), well under the 63 that
        // fit, so no push may fail.
        const int batch = 1 + (round * 7) % 23;
        for (int i = 0; i < batch; ++i)
            ASSERT_TRUE (ring.push (Recorded { 0, 0, 0, next++ % 128, 0.0f }));
        EXPECT_EQ (ring.size(), batch);
        Recorded r;
        while (ring.pop (r))
        {
            EXPECT_EQ (r.note, expected++ % 128);
        }
        EXPECT_EQ (ring.size(), 0);
        EXPECT_GE (ring.writeIndex.load(), 0);
        EXPECT_LT (ring.writeIndex.load(), ring.capacity);
    }
    // Equal counters mean that nothing was lost or doubled over the whole run.
    EXPECT_EQ (expected, next);
    EXPECT_GT (next, 3 * ring.capacity);
}

TEST (RecordedRingTest, SizeIsNonNegativeWhenTheWriterHasWrapped)
{
    RecordedRing ring;
    // Slots 60 to 63 and 0 to 4 are in use. The plain difference 5 - 60 is -55, and adding the
    // capacity of 64 gives 9.
    ring.readIndex.store (60);
    ring.writeIndex.store (5); // 9 entries across the end
    EXPECT_EQ (ring.size(), 9);
    Recorded r;
    int n = 0;
    while (ring.pop (r))
        ++n;
    EXPECT_EQ (n, 9);
}
