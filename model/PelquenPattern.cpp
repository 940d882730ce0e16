/*
 * Edits and compares plain pattern data and turns stored choice numbers into musical quantities.
 * setLock checks the entry, finds a slot for it and clamps the value, while the comparisons walk
 * the nested arrays from track to step to lock. The lookup functions clamp their index before
 * reading their tables, so an out-of-range choice gives the nearest end instead of reading past
 * the array.
 */
#include "model/PelquenPattern.h"

#include "model/PelquenParams.h"

#include <cmath>

namespace vesk::pelquen
{
bool Step::setLock (int entry, float value)
{
    // NaN would slip past the clamp below and break the in-range promise of a lock.
    if (entry < 1 || entry > kNumTrackEntries - 1 || std::isnan (value))
        return false;

    Lock* slot = nullptr;
    for (auto& l : locks)
        if (l.param == entry)
        {
            slot = &l;
            break;
        }

    // A free slot is sought only after all slots were searched for the entry, so an empty slot in
    // front of an existing lock cannot lead to storing the same entry twice.
    if (slot == nullptr)
        for (auto& l : locks)
            if (l.isEmpty())
            {
                slot = &l;
                break;
            }

    if (slot == nullptr)
        return false;

    const auto& info = getTrackSpec (entry);
    slot->param = (std::int8_t) entry;
    slot->value = value < info.min ? info.min : (value > info.max ? info.max : value);
    return true;
}

bool Step::isEmpty() const noexcept
{
    if (trig || slide || accent || cond != 0 || micro != 0)
        return false;
    for (const auto& l : locks)
        if (! l.isEmpty())
            return false;
    return true;
}

bool Step::operator== (const Step& o) const noexcept
{
    // Locks compare slot by slot, so two steps with the same locks in a different slot order are
    // unequal.
    return trig == o.trig && slide == o.slide && accent == o.accent && cond == o.cond && micro == o.micro
           && locks == o.locks;
}

bool Track::operator== (const Track& o) const noexcept
{
    return length == o.length && speed == o.speed && steps == o.steps;
}

namespace
{
template <typename T, int N>
T pick (const T (&table)[N], int i) noexcept
{
    return table[i < 0 ? 0 : (i >= N ? N - 1 : i)];
}
} // namespace

double getSpeedFactor (int speed) noexcept
{
    static const double factors[] = { 0.125, 0.25, 0.5, 0.75, 1.0, 1.5, 2.0 };
    return pick (factors, speed);
}

double getLengthSteps (int choice) noexcept
{
    static const double steps[] = { 0.125, 0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0, 16.0, -1.0 };
    return pick (steps, choice);
}

double getLfoSyncBeats (int choice, int beatsPerBar) noexcept
{
    static const double beats[] = { 0.0, 0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0, 0.5, 1.0, 2.0 };
    static const double bars[] = { 1.0, 2.0, 4.0, 8.0 };
    const int c = choice < 0 ? 0 : (choice > 11 ? 11 : choice);
    // Choices 0..7 are fixed beat counts and 8..11 are bars: choice 9 with 4 beats per bar gives
    // 2.0 * 4 = 8 beats.
    return c < 8 ? beats[c] : bars[c - 8] * (double) beatsPerBar;
}

double getEchoTimeBeats (int choice, int beatsPerBar) noexcept
{
    static const double beats[] = { 0.125, 1.0 / 6.0, 0.25, 0.375, 1.0 / 3.0, 0.5, 0.75, 2.0 / 3.0, 1.0, 1.5, 2.0 };
    const int c = choice < 0 ? 0 : (choice > 11 ? 11 : choice);
    // Choice 11 is one whole bar, the only choice here that depends on the meter.
    return c < 11 ? beats[c] : (double) beatsPerBar;
}
} // namespace vesk::pelquen
