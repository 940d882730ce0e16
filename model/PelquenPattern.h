#pragma once

#include <array>
#include <cstdint>

namespace vesk::pelquen
{
constexpr int kNumLocks = 8;
constexpr int kNumSteps = 64;
constexpr int kNumPatterns = 8;
constexpr int kPatternTracks = 4;
constexpr int kNumConditions = 23;
constexpr int kNumSpeeds = 7;
constexpr int kMaxMicro = 23; // micro timing runs -23..+23 48ths of a step
constexpr int kMinLength = 1;
constexpr int kMaxLength = 64;
constexpr int kDefaultLength = 16;
constexpr int kDefaultSpeed = 4; // 1x

// Trig conditions, by `Step::cond`.
enum Condition : int
{
    kCondAlways = 0,
    kCondFill = 1,
    kCondNotFill = 2,
    kCondPre = 3,
    kCondNotPre = 4,
    kCondNei = 5,
    kCondNotNei = 6,
    kCondFirst = 7,
    kCondNotFirst = 8,
    kCond1of2 = 9,
    kCond2of2 = 10,
    kCond1of3 = 11,
    kCond2of3 = 12,
    kCond3of3 = 13,
    kCond1of4 = 14,
    kCond2of4 = 15,
    kCond3of4 = 16,
    kCond4of4 = 17,
    kCond10Percent = 18,
    kCond25Percent = 19,
    kCond50Percent = 20,
    kCond75Percent = 21,
    kCond90Percent = 22
};

// One lock slot: a track-template entry 1..55 (-1 = empty) and its plain value.
struct Lock
{
    std::int8_t param = -1;
    float value = 0.0f;

    bool isEmpty() const noexcept { return param < 0; }
    bool operator== (const Lock& o) const noexcept { return param == o.param && value == o.value; }
    bool operator!= (const Lock& o) const noexcept { return ! (*this == o); }
};

struct Step
{
    bool trig = false;
    bool slide = false;
    bool accent = false;
    std::uint8_t cond = 0;  // 0..22, see Condition
    std::int8_t micro = 0;  // -23..+23, negative is early
    std::array<Lock, kNumLocks> locks {};

    // Sets or replaces the lock of `entry` (1..55), the value clamped into the entry's
    // range. Replaces in place, else takes the first empty slot. False when the entry
    // is out of range, the value is NaN or eight other entries are locked; the step is
    // then unchanged.
    bool setLock (int entry, float value);

    // No flags, condition 0, micro 0 and no locks: the pattern tree keeps no node for it.
    bool isEmpty() const noexcept;

    bool operator== (const Step& o) const noexcept;
    bool operator!= (const Step& o) const noexcept { return ! (*this == o); }
};

struct Track
{
    std::int32_t length = kDefaultLength; // 1..64
    std::int32_t speed = kDefaultSpeed;   // 0..6, see getSpeedFactor
    std::array<Step, kNumSteps> steps {};

    bool operator== (const Track& o) const noexcept;
    bool operator!= (const Track& o) const noexcept { return ! (*this == o); }
};

struct Pattern
{
    std::array<Track, kPatternTracks> tracks {};

    Pattern() = default;
    bool operator== (const Pattern& o) const noexcept { return tracks == o.tracks; }
    bool operator!= (const Pattern& o) const noexcept { return ! (*this == o); }
};

// Eight patterns A..H; plain data, copied whole to the audio thread.
struct Bank
{
    std::array<Pattern, kNumPatterns> patterns {};

    Bank() = default;
    bool operator== (const Bank& o) const noexcept { return patterns == o.patterns; }
    bool operator!= (const Bank& o) const noexcept { return ! (*this == o); }
};

inline constexpr const char* conditionNames[kNumConditions] = {
    "ALWAYS", "FILL", "NOT FILL", "PRE", "NOT PRE", "NEI", "NOT NEI", "1ST", "NOT 1ST",
    "1:2", "2:2", "1:3", "2:3", "3:3", "1:4", "2:4", "3:4", "4:4",
    "10%", "25%", "50%", "75%", "90%"
};

inline constexpr const char* speedNames[kNumSpeeds] = { "1/8x", "1/4x", "1/2x", "3/4x", "1x", "3/2x", "2x" };

// Speed factor of a track speed (clamped to 0..6); a step lasts 0.25 / factor beats.
double getSpeedFactor (int speed) noexcept;

// Note length in steps of a LENGTH choice (clamped to 0..12); -1 means no timed end.
double getLengthSteps (int choice) noexcept;

// Beats of one LFO cycle for an LFO SYNC choice (clamped to 0..11); 0 means free running.
double getLfoSyncBeats (int choice, int beatsPerBar) noexcept;

// Echo delay in beats for an ECHO TIME choice (clamped to 0..11).
double getEchoTimeBeats (int choice, int beatsPerBar) noexcept;
} // namespace vesk::pelquen
