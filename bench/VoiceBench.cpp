#include "engine/Voice.h"

#include "model/PelquenParams.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace vesk::pelquen;

namespace
{
constexpr double outRate = 48000.0;
constexpr int blockSize = 512;

Voice::Values defaultValues()
{
    Voice::Values v {};
    for (int i = 0; i < kNumParams; ++i)
        v[(size_t) i] = getParamSpec (i).def;
    return v;
}

// One voice alone, 48 kHz out / 192 kHz inside, 512-sample blocks in 16-sample sub-blocks,
// a held note with its locks and LFOs as the defaults give them, retriggered every block.
void runVoice (benchmark::State& state, bool busy)
{
    auto values = defaultValues();
    if (busy)
    {
        values[(size_t) paramIndex (0, kFold1)] = 0.5f;
        values[(size_t) paramIndex (0, kLfo1Depth)] = 0.5f;
        values[(size_t) paramIndex (0, kLfo1Dest)] = 6.0f; // FILTER 2: its coefficient per sample
        values[(size_t) paramIndex (0, kLfo2Depth)] = 0.1f;
        values[(size_t) paramIndex (0, kOsc2Wave)] = 1.0f;
        values[(size_t) paramIndex (0, kSync)] = 1.0f;
        values[(size_t) paramIndex (0, kGlide)] = 0.1f;
    }
    Voice voice (0x9e3779cau);
    voice.prepare (4.0 * outRate);
    std::vector<float> out (blockSize);
    float os[Voice::maxOsSamples];
    Voice::Clock clock;
    int block = 0;
    for (auto _ : state)
    {
        if (block++ % 8 == 0)
            voice.trigger (values, 0, 36 + block % 12, 0.9f, false, block % 16 == 1);
        for (int offset = 0; offset < blockSize; offset += Voice::maxSubBlock)
            voice.process (values, 0, clock, os, out.data() + offset, Voice::maxSubBlock);
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    // Seconds of audio rendered per CPU second.
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / outRate,
                                                     benchmark::Counter::kIsRate);
}
} // namespace

static void BM_VoiceDefaults (benchmark::State& state) { runVoice (state, false); }
static void BM_VoiceBusy (benchmark::State& state) { runVoice (state, true); }
BENCHMARK (BM_VoiceDefaults);
BENCHMARK (BM_VoiceBusy);
