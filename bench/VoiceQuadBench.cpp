// A voice's sample loop alone, one voice by itself against four side by side, for a held
// note (48 kHz out, 16-sample sub-blocks). The label names the instruction set the lanes
// run on.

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

// The baseline for the quad. The note is triggered once before the loop and never released, so
// each iteration renders the next stretch of the same held note.
void voiceAlone (benchmark::State& state)
{
    const auto values = defaultValues();
    Voice voice (0x9e3779cau);
    voice.prepare (4.0 * outRate);
    voice.trigger (values, 0, 36, 0.9f, false, false);
    float out[numOs];
    vesk::dsp::ScopedFlushDenormals noDenormals; // as the engine renders
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (voice.render (values, 0, {}, out, numOs));
        benchmark::ClobberMemory();
    }
    // Counts samples at the inner rate, four times the output rate, for one voice. The quad's
    // counter uses the same unit, so the two can be compared directly.
    state.counters["voiceSamples"] = benchmark::Counter ((double) state.iterations() * numOs, benchmark::Counter::kIsRate);
}

// The argument is how many of the four lanes play. With 1 the quad still gets four lanes, but just
// the first is marked as rendering, which shows the cost of a quad that is mostly empty.
void voicesSideBySide (benchmark::State& state)
{
    const auto values = defaultValues();
    const int playing = (int) state.range (0);
    Voice voices[4] { Voice (1u), Voice (2u), Voice (3u), Voice (4u) };
    Voice* const lanes[4] { &voices[0], &voices[1], &voices[2], &voices[3] };
    bool rendering[4] {};
    Voice::Block blocks[4];
    VoiceQuad quad;
    for (int t = 0; t < 4; ++t)
    {
        voices[t].prepare (4.0 * outRate);
        rendering[t] = t < playing;
        // Each playing lane holds a different note, a fifth apart: 36, 43, 50 and 57.
        if (rendering[t])
            voices[t].trigger (values, t, 36 + 7 * t, 0.9f, false, false);
    }
    state.SetLabel (VoiceQuad::targetName());
    vesk::dsp::ScopedFlushDenormals noDenormals; // as the engine renders
    for (auto _ : state)
    {
        // Blocks are prepared again before every render and inside the timed loop, so this work
        // counts towards the quad's time. Lanes that do not play keep their default block.
        for (int t = 0; t < playing; ++t)
            blocks[t] = voices[t].prepareBlock (values, t, {});
        quad.render (lanes, blocks, rendering, numOs);
        benchmark::DoNotOptimize (quad.output);
        benchmark::ClobberMemory();
    }
    // Multiplied by the playing lanes: with four, one pass counts 4 * numOs samples. Perfect
    // scaling would give four times the rate of a single lane.
    state.counters["voiceSamples"] = benchmark::Counter ((double) state.iterations() * numOs * playing, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (voiceAlone);
BENCHMARK (voicesSideBySide)->Arg (1)->Arg (4);
