// The filter stage alone, one voice against four side by side, on inputs that a voice's
// modulation stage wrote for a held note (48 kHz out, 16-sample sub-blocks).

#include "engine/VoiceQuad.h"

#include "engine/Dsp.h"

#include "model/PelquenParams.h"

#include <benchmark/benchmark.h>

using namespace vesk::pelquen;

namespace
{
constexpr double outRate = 48000.0;
constexpr int numOs = Voice::maxOsSamples;

Voice::Values defaultValues()
{
    Voice::Values v {};
    for (int i = 0; i < kNumParams; ++i)
        v[(size_t) i] = getParamSpec (i).def;
    return v;
}

void filterOne (benchmark::State& state)
{
    const auto values = defaultValues();
    Voice voice (0x9e3779cau);
    voice.prepare (4.0 * outRate);
    voice.trigger (values, 0, 36, 0.9f, false, false);
    alignas (16) float inputs[Voice::filterInputSize (1)];
    float out[numOs];
    voice.renderModulation (values, 0, {}, inputs, 1, 0, numOs);
    vesk::dsp::ScopedFlushDenormals noDenormals; // as the engine renders
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (renderFilters (voice, inputs, out, numOs));
        benchmark::ClobberMemory();
    }
    state.counters["voiceSamples"] = benchmark::Counter ((double) state.iterations() * numOs, benchmark::Counter::kIsRate);
}

void filterQuad (benchmark::State& state)
{
    const auto values = defaultValues();
    Voice voices[4] { Voice (1u), Voice (2u), Voice (3u), Voice (4u) };
    Voice* const lanes[4] { &voices[0], &voices[1], &voices[2], &voices[3] };
    const bool rendering[4] { true, true, true, true };
    VoiceQuad quad;
    for (int t = 0; t < 4; ++t)
    {
        voices[t].prepare (4.0 * outRate);
        voices[t].trigger (values, t, 36 + 7 * t, 0.9f, false, false);
        voices[t].renderModulation (values, t, {}, quad.inputs, VoiceQuad::lanes, t, numOs);
    }
    vesk::dsp::ScopedFlushDenormals noDenormals; // as the engine renders
    for (auto _ : state)
    {
        quad.renderFilters (lanes, rendering, numOs);
        benchmark::DoNotOptimize (quad.output);
        benchmark::ClobberMemory();
    }
    state.counters["voiceSamples"] = benchmark::Counter ((double) state.iterations() * numOs * 4, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (filterOne);
BENCHMARK (filterQuad);
