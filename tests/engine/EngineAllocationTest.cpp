/*
 * Runs the engine through 600 blocks of a dense sequence and requires that process makes no heap
 * allocation once warmed up. Patterns, effect types, keys mode, fill and selected track change
 * between blocks, so the counted calls have to absorb those changes. Pushing banks and draining
 * the recorded queue happen before the counter exists. The closing checks on triggers and level
 * matter because an idle engine would pass the count too.
 */
#include "support/Allocations.h"
#include "support/EngineRig.h"

#include <gtest/gtest.h>

using namespace vesk::pelquen;

namespace
{
// Every track busy: trigs with locks, accents, slides, conditions and micro timing.
Bank busyBank()
{
    Bank bank;
    for (int p = 0; p < 8; ++p)
        for (int t = 0; t < 4; ++t)
        {
            auto& tr = bank.patterns[static_cast<size_t> (p)].tracks[static_cast<size_t> (t)];
            // Lengths run from 5 to 15, so the tracks wrap at different points and before their
            // sixteenth step.
            tr.length = 5 + (p + t) % 12;
            tr.speed = (p + t) % 7;
            for (int k = 0; k < 16; ++k)
            {
                auto& s = tr.steps[static_cast<size_t> (k)];
                s.trig = (k + t) % 3 != 0;
                s.slide = k % 4 == 1;
                s.accent = k % 5 == 0;
                s.cond = static_cast<std::uint8_t> ((k * 7 + p) % 23);
                // Gives offsets from -23 to 22, so steps fall both early and late.
                s.micro = static_cast<std::int8_t> ((k * 5) % 47 - 23);
                s.setLock (kNote, static_cast<float> (30 + (k * 3) % 24));
                s.setLock (kCutoff, 200.0f + 300.0f * k);
                s.setLock (kLength, static_cast<float> (k % 13));
            }
        }
    return bank;
}
} // namespace

TEST (EngineAllocation, SteadyStateProcessAllocatesNothing)
{
    vesk::test::EngineRig rig (48000.0, 512);
    rig.values[kEchoOn] = 1.0f;
    rig.values[kSpaceOn] = 1.0f;
    rig.values[kOverdrive] = 0.4f;
    rig.engine->recording.store (true);
    rig.setBank (busyBank());
    rig.play (137.0);

    juce::AudioBuffer<float> buffer (2, 512);
    // Built ahead of the loop, so that adding events is not counted.
    std::vector<juce::MidiBuffer> midi (8);
    for (int i = 0; i < 8; ++i)
    {
        midi[static_cast<size_t> (i)].addEvent (juce::MidiMessage::noteOn (1, 40 + i, static_cast<juce::uint8> (90)), 17 * i);
        midi[static_cast<size_t> (i)].addEvent (juce::MidiMessage::noteOn (1, 52 - i, static_cast<juce::uint8> (70)), 100 + 3 * i);
        midi[static_cast<size_t> (i)].addEvent (juce::MidiMessage::noteOff (1, 40 + i), 300 + i);
        // The notes from 52 downwards get no note-off of their own, so this event is what releases
        // them.
        if (i == 6)
            midi[static_cast<size_t> (i)].addEvent (juce::MidiMessage::allNotesOff (1), 400);
    }

    // Warm up: first blocks set the smoothers and effects running.
    for (int b = 0; b < 32; ++b)
        rig.engine->process (rig.values, buffer, midi[static_cast<size_t> (b % 8)], rig.transport);

    const Bank other = busyBank();
    std::size_t allocations = 0;
    for (int b = 0; b < 600; ++b)
    {
        if (b % 50 == 0)
            rig.engine->pushBank (other); // message side, outside the count
        // The periods of 40, 100, 90 and 150 blocks differ, so the switches meet in varying
        // combinations.
        rig.values[kPattern] = static_cast<float> ((b / 40) % 8);
        rig.values[kEchoType] = static_cast<float> ((b / 100) % 4);
        rig.values[kSpaceType] = static_cast<float> ((b / 90) % 6);
        rig.values[kKeysMode] = (b / 150) % 2 == 0 ? 0.0f : 1.0f;
        rig.engine->fill.store ((b / 30) % 2 == 0);
        rig.engine->selectedTrack.store ((b / 20) % 4);
        Recorded r;
        // Emptied before every block, because recording is on and the queue would otherwise keep
        // filling.
        while (rig.engine->recorded.pop (r)) {}

        // Created last and read straight after process, so that call alone is measured.
        vesk::test::AllocationCounter counter;
        rig.engine->process (rig.values, buffer, midi[static_cast<size_t> (b % 8)], rig.transport);
        allocations += counter.count();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_GT (rig.engine->triggerCount.load(), 500u);
    EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.0f);
}
