#pragma once

#include "model/PelquenParams.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vesk::pelquen
{
struct Engine;
}

namespace vesk::vivuri
{
using Values = std::array<float, vesk::pelquen::kNumParams>;

constexpr int kNumShores = 8;

// How ZUVUVI treats a parameter.
// A knob mapping's last answer per parameter: most values hold from block to block, and
// the mappings are pure, so an input with the same bits gives the same answer.
struct MappingMemo
{
    explicit MappingMemo (float (*mapping) (int, float)) noexcept;
    float operator() (int index, float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        auto& seen = from[(size_t) index];
        if (bits != seen)
        {
            seen = bits;
            to[(size_t) index] = map (index, x);
        }
        return to[(size_t) index];
    }

private:
    float (*map) (int, float);
    std::array<std::uint32_t, vesk::pelquen::kNumParams> from {};
    std::array<float, vesk::pelquen::kNumParams> to {};
};

enum CrossMode : int
{
    kKeepKnob = 0,    // the engines keep the knob value
    kBlend = 1,       // blended in knob space
    kCrossEngine = 2  // no values in between: crossed by running the second engine
};

// The crossing mode of a value index (clamped into 0..253).
int crossModeOf (int index);

// Tide cycle length in beats of a TIDE RATE value (truncated, clamped to its nine choices).
double tideCycleBeats (float rate) noexcept;
// Crossing time in beats of a CROSSING value; 0 is CUT (jump).
double crossingTimeBeats (float crossing) noexcept;

// Route position 0..1 of the tide at cycle fraction f over `shores` shores (2..8).
float routeTidePosition (int shape, double f, int shores) noexcept;

struct PadPoint
{
    float x = 0.0f, y = 0.0f;
};

// Pad point of the tide at cycle fraction f around the pad knobs p (each 0..1).
PadPoint padTidePoint (int shape, double f, PadPoint p) noexcept;

// The four corner weights A (0,0), B (1,0), C (0,1), D (1,1) of a point.
std::array<float, 4> padWeights (PadPoint p) noexcept;

// Keeps the two engines' corners stable: a corner keeps its engine while it stays among
// the two strongest. mainCorner / secondCorner are updated in place.
void holdPadCorners (const std::array<float, 4>& w, int& mainCorner, int& secondCorner) noexcept;

// What the morph needs of the block's clock.
struct BlockTime
{
    int samples = 0;
    double sampleRate = 48000.0;
    double bpm = 120.0;
    double ppq = 0.0;
    bool positionValid = false; // a playing host gave a quarter-note position
};

// Carries the shores from the message thread to the audio thread and keeps the
// audio thread's morph state from block to block.
struct Ferry
{
    Ferry();

    Ferry (const Ferry&) = delete;
    Ferry& operator= (const Ferry&) = delete;

    //==============================================================================
    // Message thread: hands shore k (1..7) over as knob positions (count floats), or
    // marks it empty when knobs is null. Spins on the lock.
    void hand (int k, const float* knobs);

    //==============================================================================
    // Audio thread, once per block while ZUVUVI is on. Blends the shores into values
    // (main engine) and crossingValues (second engine); the three work arrays are the
    // caller's. Returns the target crossfade gain of the second engine. Never waits,
    // never allocates.
    float morph (Values& values, Values& crossingValues, Values& knobNow, Values& morphMain,
                 Values& morphSecond, const BlockTime& time) noexcept;

    // Audio thread, in a block without ZUVUVI: the shown positions follow the knobs.
    void follow (const Values& values) noexcept;

    // Audio thread: one try of the lock; copies new shores when the generation moved.
    // Returns false when the lock was busy.
    bool takeShores() noexcept;

    // The shore k of this block: knobNow for A or an empty slot.
    const float* shore (int k, const Values& knobNow) const noexcept;

    //==============================================================================
    std::vector<int> modes;
    std::int32_t count = vesk::pelquen::kNumParams;

    juce::SpinLock lock;
    std::array<std::vector<float>, kNumShores> pending;   // under lock; index 0 unused
    std::array<bool, kNumShores> pendingPresent {};       // under lock
    std::int32_t generation = 0;                          // under lock

    std::array<std::vector<float>, kNumShores> active;    // audio thread
    std::array<bool, kNumShores> activePresent {};        // audio thread
    std::int32_t seenGeneration = 0;                      // audio thread
    float routePos = 0.0f;                                // audio thread
    PadPoint padPoint;                                    // audio thread
    std::int32_t mainCorner = 0;                          // audio thread
    std::int32_t secondCorner = 1;                        // audio thread
    double tidePhase = 0.0;                               // audio thread
    MappingMemo knobOfValue;                              // audio thread
    MappingMemo mainValueOfKnob;                          // audio thread
    MappingMemo secondValueOfKnob;                        // audio thread

    // Audio thread stores once per block (relaxed); the ZUVUVI strip and the editor read.
    std::atomic<float> shownPos { 0.0f };
    std::atomic<float> shownPadX { 0.0f };
    std::atomic<float> shownPadY { 0.0f };

private:
    float routeMorph (const Values& values, const Values& knobNow, Values& morphMain,
                      Values& morphSecond, int shores, double beats, double f, bool tideOn) noexcept;
    float padMorph (const Values& values, const Values& knobNow, Values& morphMain,
                    Values& morphSecond, double beats, double f, bool tideOn) noexcept;
};

//==============================================================================
// Audio thread: the first block of a crossing. Mirrors the main engine's playing state
// into the crossing engine, makes it take its bank again, and resets its mixer (echo and
// space memories, DC blocker, smoothing) so no old tail fades in with it. Never allocates.
void startCrossing (const vesk::pelquen::Engine& main, vesk::pelquen::Engine& crossing) noexcept;

// Audio thread: out += (cross - out) * gain, gain ramping from g0 towards g1 so that the
// block's last sample has exactly g1. Works on the channels and samples both share.
void crossfade (juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& cross, float g0, float g1) noexcept;
} // namespace vesk::vivuri
