#pragma once

#include "engine/Voice.h"

namespace vesk::pelquen
{
// The filter stage of a voice (ladder, second filter, WEIGHT, VCA) is one long chain of
// divisions per sample, so a single voice leaves the vector unit mostly idle. Here the
// four tracks' voices run it side by side, one voice per lane of a four-float register,
// for about the price of one. Every lane computes exactly what the voice alone would.
//
// Per sub-block: each rendering voice runs renderModulation into its lane of `inputs`
// (stride 4), then renderFilters runs all four lanes, then each rendering voice takes its
// samples with laneOutput and finishes with Voice::finishRender.
// Audio thread only; nothing here allocates, locks or waits.
struct VoiceQuad
{
    static constexpr int lanes = 4;

    // The lanes' filter inputs; lane l of sample i at [i * lanes + l] of each array.
    alignas (16) float inputs[Voice::filterInputSize (lanes)] {};
    // The filter stage's output, interleaved the same way.
    alignas (16) float output[Voice::maxOsSamples * lanes] {};
    float peaks[lanes] {};

    // Runs the filter stage of numOsSamples for the lanes whose `rendering` flag is set;
    // a lane that is not rendering leaves its voice alone (its inputs may be stale).
    void renderFilters (Voice* const (&voices)[lanes], const bool (&rendering)[lanes], int numOsSamples) noexcept;

    // Copies lane l of `output` into dest (numOsSamples floats).
    void laneOutput (int lane, float* dest, int numOsSamples) const noexcept;
};

// The filter stage of one voice alone, inputs with stride 1. Writes numOsSamples samples
// into out and returns their peak.
float renderFilters (Voice& voice, const float* inputs, float* out, int numOsSamples) noexcept;
} // namespace vesk::pelquen
