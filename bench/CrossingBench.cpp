// The ZUVUVI crossing: a factory preset played by the processor (own clock and MIDI notes,
// 48 kHz, 512-sample blocks) with ZUVUVI off, then halfway across three shores, where the
// crossing engine renders beside the main one. "realtime" is seconds of audio per CPU second.
// The sequenced forms also play the preset's pattern, and their crossing shores differ on
// one track or on every track.

#include "model/PelquenPresets.h"
#include "processor/Processor.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
using namespace vesk::pelquen;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocks = 750; // 8 s

void setPlain (VeskPelquenProcessor& p, int index, float plain)
{
    auto* param = p.params[(size_t) index];
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

enum class Shores
{
    none,
    oneTrack,
    everyTrack
};

void crossing (benchmark::State& state, int program, bool crossing, bool sequenced, Shores differ)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto p = std::make_unique<VeskPelquenProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    p->prepareToPlay (rate, blockSize);
    p->setCurrentProgram (program);
    if (sequenced)
    {
        p->refreshIfDirty();
        p->playing = true;
    }
    state.SetLabel (getFactoryPresets()[(size_t) program].name.toStdString() + (crossing ? ", crossing" : ""));
    setPlain (*p, kSeqOn, 1.0f);
    setPlain (*p, kPattern, 0.0f);
    setPlain (*p, kPlay, 1.0f);
    if (crossing)
    {
        setPlain (*p, kVivuriOn, 1.0f);
        setPlain (*p, kVivuriRoute, 1.0f); // "3 SHORES"
        std::array<std::optional<VeskPelquenProcessor::Shore>, 8> set;
        for (int s : { 1, 2 })
        {
            VeskPelquenProcessor::Shore shore;
            shore.name = s == 1 ? "B" : "C";
            for (int i = 0; i < kNumParams; ++i)
                shore.values[(size_t) i] = p->rawValues[(size_t) i]->load();
            shore.values[(size_t) paramIndex (0, kCutoff)] = s == 1 ? 300.0f : 5000.0f;
            shore.values[(size_t) paramIndex (1, kOsc1Wave)] = (float) s; // crossed through the second engine
            if (differ == Shores::everyTrack)
                for (const int t : { 0, 2, 3 })
                    shore.values[(size_t) paramIndex (t, kOsc1Wave)] = (float) ((t + s) % 3);
            set[(size_t) s] = shore;
        }
        p->putShores (set);
        setPlain (*p, kVivuriPos, 0.5f);
    }
    juce::AudioBuffer<float> out (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < 20; ++b)
        p->processBlock (out, midi);

    for (auto _ : state)
        for (int b = 0; b < blocks; ++b)
        {
            // the keys play a note every eight blocks (the bank reaches the sequencer only
            // through the message thread's refresh, which a benchmark does not run)
            midi.clear();
            if (b % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (b / 8) % 12, (juce::uint8) 100), 0);
            if (b % 8 == 5)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            p->processBlock (out, midi);
            benchmark::DoNotOptimize (out.getReadPointer (0));
        }
    state.counters["realtime"] = benchmark::Counter (blocks * blockSize / rate, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["notes"] = (double) p->engine.triggerCount.load() / (double) state.iterations();
}

const bool registered = [] {
    for (const int program : { 0, 13, 16 })
    {
        const std::string name = "Crossing/preset:" + std::to_string (program);
        for (const bool c : { false, true })
            benchmark::RegisterBenchmark ((name + (c ? "/crossing" : "/plain")).c_str(), crossing, program, c, false,
                                          Shores::oneTrack)
                ->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ((name + "/sequenced/plain").c_str(), crossing, program, false, true, Shores::none)
            ->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ((name + "/sequenced/oneTrack").c_str(), crossing, program, true, true, Shores::oneTrack)
            ->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ((name + "/sequenced/everyTrack").c_str(), crossing, program, true, true,
                                      Shores::everyTrack)
            ->Unit (benchmark::kMillisecond);
    }
    return true;
}();
} // namespace
