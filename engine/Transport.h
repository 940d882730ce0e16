#pragma once

#include <cstdint>

namespace vesk::pelquen
{
// What the engine needs of the clock for one block; the audio callback fills it.
struct Transport
{
    bool hostSync = false;      // inside a host, following its clock
    bool playing = false;       // the host's transport plays
    double bpm = 120.0;         // host tempo (120 when none); standalone the TEMPO value
    double ppq = 0.0;           // host position at the block start, in quarter notes
    std::int32_t beatsPerBar = 4;
};
} // namespace vesk::pelquen
