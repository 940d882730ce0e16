// Offline renders of every factory preset's pattern through the engine:
// 48 kHz, 512-sample blocks, 16 bars. "realtime" is seconds of audio per CPU second.

#include "engine/Engine.h"
#include "model/PelquenPresets.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
using namespace vesk::pelquen;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int bars = 16;

void renderPreset (benchmark::State& state, std::size_t index)
{
    const auto& presets = getFactoryPresets();
    if (index >= presets.size())
    {
        state.SkipWithError ("no such factory preset");
        return;
    }
    const auto& preset = presets[index];
    state.SetLabel (preset.name.toStdString());
    Engine::Values values = preset.values;
    values[kPattern] = 0.0f;
    values[kPlay] = 1.0f;
    values[kSeqOn] = 1.0f;

    Bank bank;
    bank.patterns[0] = preset.pattern;
    const double tempo = std::max (1.0f, values[kTempo]);
    const auto samples = static_cast<long long> (bars * 4 * 60.0 / tempo * rate);
    const double audioSeconds = static_cast<double> (samples) / rate;

    juce::AudioBuffer<float> buffer (2, blockSize);
    const juce::MidiBuffer midi;
    const Transport transport;
    auto engine = std::make_unique<Engine>();

    for (auto _ : state)
    {
        state.PauseTiming();
        engine->prepare (rate, blockSize);
        engine->pushBank (bank);
        values[kPlay] = 0.0f;
        engine->process (values, buffer, midi, transport); // stopped: restart the clock next block
        values[kPlay] = 1.0f;
        state.ResumeTiming();

        for (long long done = 0; done < samples; done += blockSize)
        {
            engine->process (values, buffer, midi, transport);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }
    state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["notes"] = static_cast<double> (engine->triggerCount.load()) / static_cast<double> (state.iterations());
}

// Registered by index: the preset tables of the model are not built yet while
// static objects are being initialised. The label names the preset.
constexpr std::size_t factoryPresetCount = 34;

const bool registered = [] {
    for (std::size_t i = 0; i < factoryPresetCount; ++i)
    {
        const std::string name = "Engine/preset:" + std::to_string (i);
        benchmark::RegisterBenchmark (name.c_str(), renderPreset, i)->Unit (benchmark::kMillisecond);
    }
    return true;
}();
} // namespace
