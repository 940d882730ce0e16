#pragma once

#include <cstdint>

namespace vesk::pelquen
{
// What the editor shows of the engine; published once per block.
struct Display
{
    std::int32_t currentStep[4] {};
    std::int32_t length[4] { 16, 16, 16, 16 };
    float trigFlash[4] {};
    float accentFlash[4] {};
    float voicePeak[4] {};
    float filterEnv[4] {};
    float cutoff[4] {};     // CUTOFF as a 0..1 position from 20 Hz to 18 kHz
    float pitch[4] {};
    bool gate[4] {};
    float outputPeak = 0.0f;
    float overdrive = 0.0f;
    std::int32_t playingPattern = 0;
    std::int32_t queuedPattern = -1;
    bool running = false;
    bool fill = false;
    double bpm = 120.0;
    double ppq = 0.0;
    std::uint64_t triggerCount = 0;
};
} // namespace vesk::pelquen
