#include "ProcessorFixture.h"

#include "model/PelquenPresets.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace vesk::pelquen;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr auto soakTime = std::chrono::seconds (3);

// A playing host whose position moves on by each block; only the audio thread calls it.
struct RunningHead : juce::AudioPlayHead
{
    mutable long long samples = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (128.0);
        info.setPpqPosition ((double) samples / rate * 128.0 / 60.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setIsPlaying (true);
        samples += blockSize;
        return info;
    }
};

struct Soak : vesk::test::ProcessorFixture
{
};

// The audio thread renders with MIDI while the message thread runs its tick and edits:
// every hand-off between them is exercised at once (run under the thread sanitizer).
TEST_F (Soak, TheAudioAndMessageThreadsWorkAtOnceAndNothingIsLost)
{
    auto p = make (false);
    RunningHead head;
    p->setPlayHead (&head);
    setPlain (*p, kSeqOn, 1.0f);
    p->prepareToPlay (rate, blockSize);

    // A mapped link on CC 20; CC 21 is learned while the audio runs.
    const int mapped = paramIndex (0, kCutoff);
    const int learned = paramIndex (1, kCutoff);
    p->midiMap->linkUser (vesk::MidiMap::Source::cc, 1, 20, mapped);

    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };
    std::atomic<long> blocks { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        for (long k = 0; ! stop.load (std::memory_order_relaxed); ++k)
        {
            midi.clear();
            const int note = 36 + (int) (k % 12);
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, (int) (k % 128)), 16);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, (int) ((k * 3) % 128)), 32);
            midi.addEvent (juce::MidiMessage::midiClock(), 64);
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 128);
            if (k % 150 == 75)
                midi.addEvent (juce::MidiMessage::programChange (1, (int) (k / 150) % 34), 200);
            p->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        finite.store (false);
            blocks.fetch_add (1);
        }
    });

    vesk::vivuri::ShoreSet shores;
    VeskPelquenProcessor::Shore b;
    b.name = "B";
    for (int i = 0; i < kNumParams; ++i)
        b.values[(size_t) i] = plain (*p, i);
    b.values[(size_t) mapped] = 300.0f;
    shores[1] = b;

    int edits = 0;
    // At least the soak time; a busy machine runs on until both threads have done their share.
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + soakTime, giveUp = start + 20 * soakTime;
    const auto goOn = [&] {
        const auto now = std::chrono::steady_clock::now();
        return now < giveUp && (now < end || edits <= 100 || blocks.load() <= 100);
    };
    for (int i = 0; goOn(); ++i)
    {
        p->timerCallback();
        const double nowMs = juce::Time::getMillisecondCounterHiRes();
        p->pad->tick (nowMs, (juce::uint32) nowMs);

        switch (i % 10)
        {
            case 0: p->toggleTrig (i % 4, (i / 10) % 16); break;
            case 1:
            {
                Step step;
                step.trig = true;
                step.setLock (kCutoff, 200.0f + (float) (i % 50) * 40.0f);
                step.setLock (kNote, (float) (30 + i % 20));
                p->setStep (i % 4, (i / 10) % 16, step, "LOCK", true);
                break;
            }
            case 2: setPlain (*p, kPattern, (float) ((i / 10) % 3)); break;
            case 3: p->loadFactoryPreset ((i / 10) % 34); setPlain (*p, kSeqOn, 1.0f); break;
            case 4:
            {
                juce::MemoryBlock state;
                p->getStateInformation (state);
                p->setStateInformation (state.getData(), (int) state.getSize());
                break;
            }
            case 5: p->midiMap->startLearn (learned); break;
            case 6: p->pad->setDrive ((i / 10) % 2 == 0); break;
            case 7:
                p->putShores (shores);
                setPlain (*p, kVivuriOn, (i / 10) % 2 == 0 ? 1.0f : 0.0f);
                setPlain (*p, kVivuriPos, (float) ((i / 10) % 5) / 4.0f);
                break;
            case 8: setPlain (*p, paramIndex (i % 4, kResonance), (float) (i % 10) / 10.0f); break;
            default: p->performMidiAction (0); break;
        }
        ++edits;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    // Last edits, then the audio thread stops.
    setPlain (*p, kVivuriOn, 0.0f);
    p->pad->setDrive (false);
    Step last;
    last.trig = true;
    last.accent = true;
    p->setStep (2, 5, last, "LAST", true);
    const float tempoSeen = plain (*p, kTempo);
    const long before = blocks.load();
    while (blocks.load() < before + 4)
        std::this_thread::yield();
    stop.store (true);
    audio.join();

    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (edits, 100);
    EXPECT_TRUE (finite.load());

    // Every edit reached both engines, and the next block uses the parameters' values.
    p->timerCallback();
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer none;
    p->processBlock (buffer, none);
    EXPECT_TRUE (p->engine.activeBank == p->bank);
    // The crossing engine, idle now, takes its bank when it next runs.
    EXPECT_TRUE (p->crossingEngine.pendingBank == p->bank);
    for (int i = 0; i < kNumParams; ++i)
    {
        if (i == kPlay)
            continue; // the callback writes the own transport's state into it
        EXPECT_EQ (p->lastBlockValues[(size_t) i].load(), plain (*p, i)) << getParamSpec (i).id;
    }
    EXPECT_EQ (plain (*p, kTempo), tempoSeen);
    p->setPlayHead (nullptr);
}
} // namespace
