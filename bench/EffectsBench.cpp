/*
 * Measures how many seconds of audio the echo, the reverb and the spring render per CPU second. A
 * run prepares one effect outside the timed loop, then feeds it the same 512 samples of noise on
 * both inputs in every iteration, so the effect keeps its state from one block to the next. The
 * echo and reverb runs take their type from the benchmark's range and exist in two forms, whole
 * blocks and 16-sample calls, so comparing the two shows what short calls cost. The spring is run
 * by itself at two sample rates.
 */
#include "engine/SpaceReverb.h"
#include "engine/SpringReverb.h"
#include "engine/TapeEcho.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// The generator starts from a fixed seed, so all runs in a build process the same signal and their
// times can be compared.
std::vector<float> noise()
{
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-0.3f, 0.3f);
    std::vector<float> v (kBlock);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

// Seconds of audio per CPU second.
void reportRealTime (benchmark::State& state)
{
    // One iteration is 512 / 48000 s, about 10.7 ms of audio. 1000 iterations in 0.1 s of CPU time
    // would read 10.67 / 0.1, about 107 times real time.
    state.counters["realtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * kBlock / kRate,
                                                     benchmark::Counter::kIsRate);
}

// The echo in calls of `step` samples.
void runEcho (benchmark::State& state, int step)
{
    vesk::TapeEcho echo;
    echo.prepare (kRate, kBlock);
    vesk::TapeEcho::Params p;
    p.type = static_cast<int> (state.range (0));
    p.time = 18000.0;
    p.feedback = 0.6f;
    const auto in = noise();
    std::vector<float> l (kBlock), r (kBlock);
    for (auto _ : state)
    {
        // The step must divide kBlock, since every call takes a full step: 512 and 16 give 1 and
        // 32 calls. A step of 100 would make a sixth call that runs past the end of the buffers.
        for (int i = 0; i < kBlock; i += step)
            echo.process (in.data() + i, in.data() + i, l.data() + i, r.data() + i, step, p);
        benchmark::DoNotOptimize (l.data());
    }
    reportRealTime (state);
}

void echoCharacter (benchmark::State& state) { runEcho (state, kBlock); }

void spaceCharacter (benchmark::State& state)
{
    vesk::SpaceReverb space;
    space.prepare (kRate, kBlock);
    vesk::SpaceReverb::Params p;
    p.type = static_cast<int> (state.range (0));
    const auto in = noise();
    std::vector<float> l (kBlock), r (kBlock);
    for (auto _ : state)
    {
        space.process (in.data(), in.data(), l.data(), r.data(), kBlock, p);
        benchmark::DoNotOptimize (l.data());
    }
    reportRealTime (state);
}

// The engine's mixer runs its effects 16 samples a call.
void spaceInEngineSteps (benchmark::State& state)
{
    constexpr int step = 16;
    vesk::SpaceReverb space;
    space.prepare (kRate, kBlock);
    vesk::SpaceReverb::Params p;
    p.type = static_cast<int> (state.range (0));
    const auto in = noise();
    std::vector<float> l (kBlock), r (kBlock);
    for (auto _ : state)
    {
        // 32 calls cover the same 512 samples that spaceCharacter renders in one.
        for (int i = 0; i < kBlock; i += step)
            space.process (in.data() + i, in.data() + i, l.data() + i, r.data() + i, step, p);
        benchmark::DoNotOptimize (l.data());
    }
    reportRealTime (state);
}

// The echo as the mixer runs it: 16 samples a call, TAPE's wow moving the heads.
void echoInEngineSteps (benchmark::State& state) { runEcho (state, 16); }

// Takes the rate as an argument because it sets both the spring's preparation and the audio time
// counted below. reportRealTime assumes kRate and would count a 96 kHz block as 10.7 ms instead of
// 5.3 ms.
void runSpring (benchmark::State& state, double rate)
{
    vesk::SpringReverb spring;
    spring.prepare (rate);
    vesk::SpringReverb::Params p;
    float size = 0.5f;
    const auto in = noise();
    std::vector<float> l (kBlock), r (kBlock);
    for (auto _ : state)
    {
        spring.process (in.data(), in.data(), l.data(), r.data(), kBlock, p, size);
        benchmark::DoNotOptimize (l.data());
    }
    state.counters["realtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * kBlock / rate,
                                                     benchmark::Counter::kIsRate);
}

void springAlone (benchmark::State& state) { runSpring (state, kRate); }

// Stage delay 11 instead of 5, and twice the samples per second.
void springAt96k (benchmark::State& state) { runSpring (state, 96000.0); }
} // namespace

// 0 TAPE, 1 DIGITAL, 2 BUCKET, 3 REVERSE
BENCHMARK (echoCharacter)->DenseRange (0, 3);
// 0 HALL, 1 ROOM, 2 PLATE, 3 SPRING, 4 SHIMMER, 5 CLOUD
BENCHMARK (spaceCharacter)->DenseRange (0, 5);
BENCHMARK (spaceInEngineSteps)->DenseRange (0, 5);
BENCHMARK (echoInEngineSteps)->DenseRange (0, 3);
BENCHMARK (springAlone);
BENCHMARK (springAt96k);
