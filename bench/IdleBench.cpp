// What silence costs: factory presets with the sequencer off and no note playing, through
// the engine (48 kHz, 512-sample blocks, effects on as the preset has them). "core" is the
// share of one core the engine takes in real time. The "spring" rows set SPACE to SPRING,
// which no factory preset uses.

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
constexpr int blocks = 940; // 10 s

void idlePreset (benchmark::State& state, std::size_t index, bool spring)
{
    const auto& preset = getFactoryPresets()[index];
    state.SetLabel (preset.name.toStdString() + (spring ? ", SPRING" : ""));
    Engine::Values values = preset.values;
    if (spring)
    {
        values[kSpaceOn] = 1.0f;
        values[kSpaceType] = 3.0f;
    }
    values[kSeqOn] = 0.0f;
    values[kPlay] = 0.0f;
    juce::AudioBuffer<float> buffer (2, blockSize);
    const juce::MidiBuffer midi;
    const Transport transport;
    auto engine = std::make_unique<Engine>();
    engine->prepare (rate, blockSize);
    for (int b = 0; b < 200; ++b) // past the first blocks' fades
        engine->process (values, buffer, midi, transport);

    for (auto _ : state)
        for (int b = 0; b < blocks; ++b)
        {
            engine->process (values, buffer, midi, transport);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    const double audioSeconds = blocks * blockSize / rate;
    // CPU seconds per audio second, in percent
    state.counters["core%"] = benchmark::Counter (audioSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate
                                                                        | benchmark::Counter::kInvert);
}

const bool registered = [] {
    for (const std::size_t i : { 0u, 9u, 13u, 14u })
        benchmark::RegisterBenchmark (("Idle/preset:" + std::to_string (i)).c_str(), idlePreset, i, false)
            ->Unit (benchmark::kMillisecond);
    for (const std::size_t i : { 0u, 13u })
        benchmark::RegisterBenchmark (("Idle/preset:" + std::to_string (i) + "/spring").c_str(), idlePreset, i, true)
            ->Unit (benchmark::kMillisecond);
    return true;
}();
} // namespace
