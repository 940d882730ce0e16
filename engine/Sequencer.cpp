#include "engine/Engine.h"

#include "engine/Dsp.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vesk::pelquen
{
namespace
{
constexpr int infiniteLength = 12; // LENGTH "INF": the note holds until the next trig
constexpr double jumpThreshold = 0.05; // beats; host positions that move further are a jump
// Beats a host's position may wander from the sequencer's own grid before the grid follows
// it: hosts that count in ticks round their positions (at 960 ticks a beat by up to 1/1920).
constexpr double driftBeats = 1.0 / 480.0;

// A step's length in beats at each SPEED, and whether it is a power of two (so that
// dividing by it is multiplying by its inverse, exactly): the scan needs both every
// sub-block for every track, and a division's wait heads its chain.
struct StepUnit
{
    double beats, inverse;
    bool exactInverse;
};

std::array<StepUnit, 7> makeStepUnits() noexcept
{
    std::array<StepUnit, 7> units {};
    for (int speed = 0; speed < 7; ++speed)
    {
        auto& u = units[static_cast<size_t> (speed)];
        u.beats = 0.25 / getSpeedFactor (speed);
        int exponent = 0;
        u.exactInverse = std::frexp (u.beats, &exponent) == 0.5;
        u.inverse = 1.0 / u.beats;
    }
    return units;
}

const std::array<StepUnit, 7> stepUnits = makeStepUnits();

const StepUnit& stepUnitOf (const Track& track) noexcept
{
    return stepUnits[static_cast<size_t> (std::clamp (track.speed, 0, 6))];
}

double stepBeats (const Track& track) noexcept
{
    return stepUnitOf (track).beats;
}

// x / unit, as the division gives it.
double inSteps (double x, const StepUnit& unit) noexcept
{
    return unit.exactInverse ? x * unit.inverse : x / unit.beats;
}

int trackLength (const Track& track) noexcept
{
    return std::clamp (track.length, 1, 64);
}

std::int64_t floorMod (std::int64_t n, std::int64_t m) noexcept
{
    return ((n % m) + m) % m;
}

// floor (x) as an integer, for |x| below 2^63: std::floor is a library call on the
// baseline instruction set, and the scan takes two per track and sub-block.
std::int64_t floorToInt (double x) noexcept
{
    const auto t = static_cast<std::int64_t> (x);
    return static_cast<double> (t) > x ? t - 1 : t;
}

float finiteOr (float v, float fallback) noexcept
{
    return std::isfinite (v) ? v : fallback;
}
} // namespace

int Engine::selectedPatternOf (const Values& values) noexcept
{
    const float v = finiteOr (values[kPattern], 0.0f);
    return std::clamp (static_cast<int> (std::clamp (v, -1.0f, 8.0f)), 0, 7);
}

void Engine::applyLocks (int track, const Step& step) noexcept
{
    for (const auto& lock : step.locks)
        if (lock.param >= 1 && lock.param < kNumTrackEntries)
            voices[track].setLock (lock.param, lock.value);
}

void Engine::cutSequencedNotes() noexcept
{
    for (int t = 0; t < 4; ++t)
    {
        if (! lanes[t].sequenced)
            continue;
        voices[t].gateOff();
        lanes[t].noteOffAt = -1.0;
    }
}

BlockClock Engine::startBlockClock (const Values& values, const Transport& transport) noexcept
{
    BlockClock clock;
    if (transport.hostSync)
        clock.tempo = (std::isfinite (transport.bpm) && transport.bpm > 1.0) ? transport.bpm : 120.0;
    else
        clock.tempo = std::clamp (static_cast<double> (finiteOr (values[kTempo], 120.0f)), 1.0, 1000.0);
    clock.beatsPerBar = transport.beatsPerBar < 2 ? 1.0 : static_cast<double> (transport.beatsPerBar);
    clock.beatsPerSample = clock.tempo / 60.0 / sampleRate;

    const bool seqOn = values[kSeqOn] >= 0.5f;
    clock.hostRunning = transport.hostSync && transport.playing && seqOn;
    const bool ownRunning = ! transport.hostSync && values[kPlay] >= 0.5f && seqOn;
    const bool run = clock.hostRunning || ownRunning;

    clock.position = clock.hostRunning ? (std::isfinite (transport.ppq) ? transport.ppq : 0.0) : internalPpq;
    const int selected = selectedPatternOf (values);

    // The block's first samples were rendered in the last block: its first new sub-block
    // starts that far in.
    const double b = clock.beatsPerSample;
    const double ahead = aheadCount * b;
    clock.window = subBlock * b;

    if (run)
    {
        queuedPattern = selected == playingPattern ? -1 : selected;

        if (! clockRunning)
        {
            if (ownRunning)
            {
                internalPpq = 0.0;
                clock.position = 0.0;
            }
            patternStart = 0.0;
            for (auto& lane : lanes)
            {
                lane.pre = true;
                lane.noteOffAt = -1.0;
                lane.skipStep = -1;
            }
            const auto& first = activeBank.patterns[std::clamp (playingPattern, 0, 7)].tracks[0];
            const double passBeats = stepBeats (first) * trackLength (first);
            loopCount = static_cast<std::int64_t> (std::floor (std::max (clock.position, 0.0) / passBeats));
            // The first window reaches back to the start, so a trig on it plays.
            lastPpq = clock.position;
            startGrid (clock.position + (clock.hostRunning ? ahead : 0.0), clock);
        }
        else if (! clock.hostRunning)
        {
            clock.position = internalPpq;
            if (clock.window != gridWindow)
                startGrid (internalPpq, clock);
        }
        else if (std::abs (clock.position + ahead - lastPpq) > jumpThreshold)
        {
            cutSequencedNotes();
            if (patternStart > clock.position)
                patternStart = 0.0;
            lastPpq = clock.position;
            startGrid (clock.position + ahead, clock);
        }
        else
        {
            // Each window starts where the last one ended, so no instant falls between two
            // windows or into both. The grid steps on by itself while the host agrees with it
            // (within a tick's rounding, or half a sample), so every block size cuts the song
            // at the same places. A host that has drifted further starts the grid where the
            // host is; a new tempo starts it where the last window ended.
            const double hostAt = clock.position + ahead;
            clock.position = lastPpq;
            if (std::abs (hostAt - lastPpq) > std::max (driftBeats, 0.5 * b))
                startGrid (hostAt, clock);
            else if (clock.window != gridWindow)
                startGrid (lastPpq, clock);
        }
    }
    else
    {
        playingPattern = selected;
        queuedPattern = -1;
        if (clockRunning)
        {
            cutSequencedNotes();
            transpose = 0;
        }
    }

    clockRunning = run;
    running.store (run, std::memory_order_relaxed);
    return clock;
}

void Engine::startGrid (double at, const BlockClock& clock) noexcept
{
    gridPpq = at;
    gridCells = 0;
    gridWindow = clock.window;
}

void Engine::changePatternAtBar (const BlockClock& clock, double s0, double e0) noexcept
{
    if (queuedPattern < 0)
        return;
    const double bar = std::ceil (s0 / clock.beatsPerBar - 1e-9) * clock.beatsPerBar;
    if (! (e0 > bar))
        return;

    playingPattern = queuedPattern;
    queuedPattern = -1;
    for (auto& lane : lanes)
    {
        lane.skipStep = -1;
        // Notes keep their place in time; one that was already due falls on the bar line.
        if (lane.noteOffAt != -1.0)
            lane.noteOffAt = std::max (lane.noteOffAt + patternStart - bar, 0.0);
    }
    patternStart = bar;
}

bool Engine::conditionPlays (int track, int cond, std::int64_t pass, double r) const noexcept
{
    const bool isFill = fill.load (std::memory_order_relaxed);
    const bool pre = lanes[track].pre;
    const bool nei = lanes[(track + 3) % 4].pre;
    switch (cond)
    {
        case kCondAlways: return true;
        case kCondFill: return isFill;
        case kCondNotFill: return ! isFill;
        case kCondPre: return pre;
        case kCondNotPre: return ! pre;
        case kCondNei: return nei;
        case kCondNotNei: return ! nei;
        case kCondFirst: return pass == loopCount;
        case kCondNotFirst: return pass != loopCount;
        case kCond1of2: return floorMod (pass, 2) == 0;
        case kCond2of2: return floorMod (pass, 2) == 1;
        case kCond1of3: return floorMod (pass, 3) == 0;
        case kCond2of3: return floorMod (pass, 3) == 1;
        case kCond3of3: return floorMod (pass, 3) == 2;
        case kCond1of4: return floorMod (pass, 4) == 0;
        case kCond2of4: return floorMod (pass, 4) == 1;
        case kCond3of4: return floorMod (pass, 4) == 2;
        case kCond4of4: return floorMod (pass, 4) == 3;
        case kCond10Percent: return r < 0.1;
        case kCond25Percent: return r < 0.25;
        case kCond50Percent: return r < 0.5;
        case kCond75Percent: return r < 0.75;
        case kCond90Percent: return r < 0.9;
        default: return true;
    }
}

void Engine::playSteps (const Values& values, double s0, double e0) noexcept
{
    const double s = s0 - patternStart;
    const double e = e0 - patternStart;
    const auto& pattern = activeBank.patterns[std::clamp (playingPattern, 0, 7)];
    const double swing = finiteOr (values[kSwing], 0.0f);

    // The pattern is out of the cache after the voices' work: ask for the four tracks'
    // speeds and lengths and the steps they were at at once, not one after the other.
    for (int t = 0; t < 4; ++t)
    {
        const auto& track = pattern.tracks[t];
        const auto at = static_cast<size_t> (std::clamp (lanes[t].currentStep, 0, kNumSteps - 2));
        __builtin_prefetch (&track);
        __builtin_prefetch (&track.steps[at]);
        __builtin_prefetch (&track.steps[at + 1]);
    }

    for (int t = 0; t < 4; ++t)
    {
        const auto& track = pattern.tracks[t];
        auto& lane = lanes[t];
        const StepUnit& stepUnit = stepUnitOf (track);
        const double unit = stepUnit.beats;
        const int len = trackLength (track);

        // A note-off due here is held back until the steps of this sub-block are known:
        // a slide that plays in the same sub-block ties onto the note instead of restarting it.
        bool offDue = false;
        if (lane.noteOffAt != -1.0 && e > lane.noteOffAt && lane.sequenced)
        {
            offDue = true;
            lane.noteOffAt = -1.0;
        }

        const auto first = floorToInt (inSteps (s, stepUnit));
        const auto last = floorToInt (inSteps (e, stepUnit));
        const bool muted = values[static_cast<size_t> (paramIndex (t, kMute))] >= 0.5f;

        // A micro moves a step by less than half a slot (23/48), so a slot more than 3/4 of
        // one away from the sub-block cannot fall in it whatever its step holds: its step is
        // not read (most of the scan, and the steps are out of the cache after the voices).
        // Rounding keeps the order of the sums, so the test passes over no step that the
        // exact one below would take.
        const double reach = 0.75 * unit;

        // The step's place in the track steps on with n (n is never negative here).
        const auto from = std::max<std::int64_t> (first - 2, 0);
        const auto start = static_cast<int> (from % len);
        auto k = start;
        for (auto n = from; n <= last + 1; ++n, k = k + 1 == len ? 0 : k + 1)
        {
            const double slot = static_cast<double> (n) * unit + ((n & 1) != 0 ? swing * unit : 0.0);
            if (! (slot + reach >= s && slot - reach < e))
                continue;
            const auto& step = track.steps[k];
            // Where the step falls comes first: most steps lie outside this sub-block, and
            // an empty step (micro 0) falls where its slot does. The slot's time is never
            // -0, so adding a micro of 0 (+0) would not change it.
            double time = slot;
            if (step.micro != 0)
                time += static_cast<double> (step.micro) / 48.0 * unit;
            if (! (s <= time && time < e))
                continue;
            if (step.isEmpty())
                continue;

            if (n == lane.skipStep)
            {
                lane.skipStep = -1;
                continue;
            }

            if (! step.trig)
            {
                applyLocks (t, step);
                continue;
            }

            condRng = dsp::xorshift32 (condRng);
            const double r = static_cast<double> (condRng & 0xFFFFFFu) * (1.0 / 16777216.0);
            const int cond = step.cond;
            const bool plays = conditionPlays (t, cond, n / len, r);
            if (cond != kCondAlways && (cond < kCondPre || cond > kCondNotNei))
                lane.pre = plays;

            if (! plays || muted)
                continue;

            if (offDue && ! step.slide)
                voices[t].gateOff();
            offDue = false;

            voices[t].clearLocks();
            applyLocks (t, step);
            const int note = dsp::roundHalfEven (voices[t].read (values, t, kNote)) + transpose;
            trigger (values, t, note, voices[t].read (values, t, kVelocity), step.accent, step.slide, true);

            const int lengthChoice = std::clamp (dsp::roundHalfEven (voices[t].read (values, t, kLength)), 0, 12);
            lane.noteOffAt = lengthChoice == infiniteLength
                               ? -1.0
                               : time + getLengthSteps (lengthChoice) * unit;
        }

        if (offDue)
            voices[t].gateOff();

        if (lane.skipStep != -1 && s > unit * static_cast<double> (lane.skipStep + 1))
            lane.skipStep = -1;

        // first is from + 0, 1 or 2 here (s is not negative), so its place follows from start's.
        if (s >= 0.0)
        {
            auto current = start + static_cast<int> (first - from);
            while (current >= len)
                current -= len;
            lane.currentStep = current;
        }
    }
}

} // namespace vesk::pelquen
