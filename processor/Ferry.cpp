/*
 * Morphs between parameter sets called shores and prepares a pair of engines to play the result.
 * Shore 0 is the live knobs; hand() stores the others as pending under a lock, and morph() takes
 * them over at the start of a block. morph() then finds a position along the route or on the pad,
 * fills one set of values for each engine and returns the second engine's share. crossfade() takes
 * such shares as gains, and startCrossing() brings the second engine to the main engine's playing
 * state. Position and corner roles persist between blocks, so movement continues where it stopped.
 */
#include "processor/Ferry.h"

#include "engine/Engine.h"
#include "model/KnobMapping.h"

#include <algorithm>
#include <cmath>

using namespace vesk::pelquen;

namespace vesk::vivuri
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// A choice value as an integer, truncated and clamped; NaN gives lo.
int choiceOf (float v, int lo, int hi) noexcept
{
    if (! (v >= (float) lo))
        return lo;
    // Tested before the cast, because converting a float beyond the range of int is undefined.
    if (v >= (float) hi)
        return hi;
    return (int) v;
}

float clamp01 (float v) noexcept
{
    // Written so that NaN fails the first comparison and gives 0.
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// Starts and ends with zero slope, so a glide has no jerk: 0.25 gives 0.15625 and 0.5 gives 0.5.
// Inputs outside 0..1 stay at the ends, which the HOLD shapes use for their rests.
float smoothStep (float u) noexcept
{
    u = clamp01 (u);
    return u * u * (3.0f - 2.0f * u);
}

// Pad corners in the tide's walking order.
constexpr PadPoint walk[4] = { { 0.0f, 0.0f }, { 1.0f, 0.0f }, { 1.0f, 1.0f }, { 0.0f, 1.0f } };
// Pad corner of each shore A..D.
constexpr int cornerShore[4] = { 0, 1, 2, 3 };

// The index of the largest weight, leaving out skip; -1 leaves out none. The strict comparison
// lets the lower index win a tie.
int strongest (const std::array<float, 4>& w, int skip) noexcept
{
    int best = -1;
    for (int c = 0; c < 4; ++c)
        if (c != skip && (best < 0 || w[(size_t) c] > w[(size_t) best]))
            best = c;
    return best;
}
} // namespace

// Decides how a parameter takes part in a morph. The listed ranges and the four mutes keep the
// knob's own value; among the rest, real values can be blended, while other kinds have no useful
// in-between and are split over the two engines.
int crossModeOf (int index)
{
    const int i = juce::jlimit (0, kNumParams - 1, index);
    if ((i >= kSeqOn && i <= kKeysMode) || (i >= kOverdrive && i <= kTempo)
        || i == paramIndex (0, kMute) || i == paramIndex (1, kMute)
        || i == paramIndex (2, kMute) || i == paramIndex (3, kMute))
        return kKeepKnob;
    return getParamSpec (i).kind == kReal ? kBlend : kCrossEngine;
}

double tideCycleBeats (float rate) noexcept
{
    static constexpr double beats[9] = { 1, 2, 4, 8, 16, 32, 64, 128, 256 };
    return beats[choiceOf (rate, 0, 8)];
}

double crossingTimeBeats (float crossing) noexcept
{
    // Entry 0 is no time at all, which the callers treat as an immediate jump and never divide by.
    static constexpr double beats[9] = { 0, 0.25, 1, 2, 4, 8, 16, 32, 64 };
    return beats[choiceOf (crossing, 0, 8)];
}

float routeTidePosition (int shape, double f, int shores) noexcept
{
    const int s = juce::jlimit (2, kNumShores, shores);
    const auto last = (float) (s - 1);
    const auto ff = (float) f;
    switch (shape)
    {
        case 1: // RAMP
            return ff;
        case 2: // STEP
            // With 4 shores, f 0.6 gives floor (2.4) = 2 and position 2/3. The min is needed
            // because f can reach 1, which would give a shore too many.
            return (float) std::min ((int) std::floor ((float) s * ff), s - 1) / last;
        case 3: // HOLD: rests on each shore, glides between them, there and back
        {
            // y rises from 0 to the last shore and falls back within one cycle. In each unit of y
            // the first half makes u negative and rests, the second half glides: with 3 shores, y
            // 0.75 gives u 0.5 and position 0.25.
            const float y = (1.0f - std::abs (2.0f * ff - 1.0f)) * last;
            const int k = std::min ((int) std::floor (y), s - 2);
            const float u = 2.0f * (y - (float) k) - 1.0f;
            return ((float) k + smoothStep (u)) / last;
        }
        default: // SINE
            return (float) (0.5 - 0.5 * std::cos (twoPi * f));
    }
}

PadPoint padTidePoint (int shape, double f, PadPoint p) noexcept
{
    PadPoint out;
    switch (shape)
    {
        case 1: // RAMP: a figure of eight around the knobs
        {
            // The centre stays within 0.3..0.7, so a swing of 0.3 just reaches the pad's edge and
            // is not flattened there. Doubling the frequency of y makes the eight.
            const float cx = juce::jlimit (0.3f, 0.7f, p.x), cy = juce::jlimit (0.3f, 0.7f, p.y);
            out = { cx + 0.3f * (float) std::sin (twoPi * f), cy + 0.18f * (float) std::sin (2.0 * twoPi * f) };
            break;
        }
        case 2: // STEP: jumps round the corners
            out = walk[std::min ((int) std::floor (4.0 * f), 3)];
            break;
        case 3: // HOLD: rests on each corner, glides to the next
        {
            // Each quarter of the cycle belongs to one side of the pad: rest in its first half,
            // glide in its second. f 0.1875 gives y 0.75 and s 0.5, halfway between the first two
            // corners. The remainder in (q + 1) % 4 leads the last corner back to the first.
            const double y = 4.0 * f;
            const int q = std::min ((int) std::floor (y), 3);
            const float s = smoothStep (2.0f * (float) (y - q) - 1.0f);
            const auto a = walk[q], b = walk[(q + 1) % 4];
            out = { a.x + s * (b.x - a.x), a.y + s * (b.y - a.y) };
            break;
        }
        default: // SINE: a circle around the knobs
        {
            const float cx = juce::jlimit (0.3f, 0.7f, p.x), cy = juce::jlimit (0.3f, 0.7f, p.y);
            out = { cx + 0.3f * (float) std::cos (twoPi * f), cy + 0.3f * (float) std::sin (twoPi * f) };
            break;
        }
    }
    return { clamp01 (out.x), clamp01 (out.y) };
}

// Bilinear weights in the order (0,0), (1,0), (0,1), (1,1), which differs from that of walk. They
// sum to 1: x 0.25 and y 0.5 give 0.375, 0.125, 0.375, 0.125.
std::array<float, 4> padWeights (PadPoint p) noexcept
{
    const float x = clamp01 (p.x), y = clamp01 (p.y);
    return { (1.0f - x) * (1.0f - y), x * (1.0f - y), (1.0f - x) * y, x * y };
}

// Gives the two strongest corners to the two engines while moving as few as possible: a corner
// that stays among the two keeps its engine, so its sound does not jump to the other. With corners
// 0 and 1 held and 1 and 3 now strongest, 1 stays second and 3 replaces 0. On return s0 and s1 are
// the two strongest and differ, whatever they were before.
void holdPadCorners (const std::array<float, 4>& w, int& s0, int& s1) noexcept
{
    const int b = strongest (w, -1);
    const int c = strongest (w, b);
    const auto lighterTakes = [&] (int corner) {
        if (w[(size_t) s1] < w[(size_t) s0])
            s1 = corner;
        else
            s0 = corner;
    };

    if (b != s0 && b != s1)
    {
        // The strongest corner must not push out the second strongest if that one is already held,
        // so it takes the other place; only when neither is held does the lighter one give way.
        if (s1 == c)
            s0 = b;
        else if (s0 == c)
            s1 = b;
        else
            lighterTakes (b);
    }
    if (c != s0 && c != s1)
    {
        if (s0 == b)
            s1 = c;
        else if (s1 == b)
            s0 = c;
        else
            lighterTakes (c);
    }
}

//==============================================================================
MappingMemo::MappingMemo (float (*mapping) (int, float)) noexcept : map (mapping)
{
    // Each from entry already stands for the input 0.0f, so its result has to be in place before
    // the first use.
    for (int i = 0; i < vesk::pelquen::kNumParams; ++i)
        to[(size_t) i] = map (i, 0.0f); // from holds the bits of 0.0f
}

//==============================================================================
Ferry::Ferry() : knobOfValue (toKnob), mainValueOfKnob (fromKnob), secondValueOfKnob (fromKnob)
{
    modes.resize ((size_t) kNumParams);
    for (int i = 0; i < kNumParams; ++i)
        modes[(size_t) i] = crossModeOf (i);
    // Sized once here, so handing over and taking shores copies into existing storage and
    // allocates nothing.
    for (auto& v : pending)
        v.assign ((size_t) kNumParams, 0.0f);
    for (auto& v : active)
        v.assign ((size_t) kNumParams, 0.0f);
    // The knob ranges are built on first use: the memos above did it here, not on the
    // audio thread.
}

// Sets shore k from kNumParams knob values, or marks it absent when knobs is null. Shore 0 is
// refused because it is the live knobs. The values are copied, so the caller's array need not
// outlive the call.
void Ferry::hand (int k, const float* knobs)
{
    if (k < 1 || k >= kNumShores)
        return;
    const juce::SpinLock::ScopedLockType sl (lock);
    if (knobs != nullptr)
    {
        if (count != kNumParams)
            return;
        std::copy (knobs, knobs + kNumParams, pending[(size_t) k].begin());
        pendingPresent[(size_t) k] = true;
    }
    else
    {
        pendingPresent[(size_t) k] = false;
    }
    // Counted up under the same lock as the data, so takeShores() cannot see a new number with old
    // values.
    ++generation;
}

bool Ferry::takeShores() noexcept
{
    // Tries the lock once and never waits, since morph() runs on the audio thread. On failure the
    // active shores stay as they are and seenGeneration is unchanged, so the next call picks up
    // the change.
    if (! lock.tryEnter())
        return false;
    if (generation != seenGeneration)
    {
        for (size_t k = 1; k < (size_t) kNumShores; ++k)
        {
            activePresent[k] = pendingPresent[k];
            if (activePresent[k])
                std::copy (pending[k].begin(), pending[k].end(), active[k].begin());
        }
        seenGeneration = generation;
    }
    lock.exit();
    return true;
}

// An absent shore, or a number out of range, plays the live knobs, so a route or pad with gaps
// still works. The pointer refers to knobNow or the active shores and is meant for use within the
// block.
const float* Ferry::shore (int k, const Values& knobNow) const noexcept
{
    if (k <= 0 || k >= kNumShores || ! activePresent[(size_t) k])
        return knobNow.data();
    return active[(size_t) k].data();
}

// Puts the positions straight onto the knobs without a glide, so a later crossing starts from here
// and not from an older place.
void Ferry::follow (const Values& values) noexcept
{
    routePos = clamp01 (values[kVivuriPos]);
    padPoint = { clamp01 (values[kVivuriPadX]), clamp01 (values[kVivuriPadY]) };
    // Relaxed is enough, as no other data is published through these; a reader may briefly see X
    // and Y of different blocks.
    shownPos.store (routePos, std::memory_order_relaxed);
    shownPadX.store (padPoint.x, std::memory_order_relaxed);
    shownPadY.store (padPoint.y, std::memory_order_relaxed);
}

float Ferry::morph (Values& values, Values& crossingValues, Values& knobNow, Values& morphMain,
                    Values& morphSecond, const BlockTime& time) noexcept
{
    // Everything below mixes knob positions, not engine values, so this copy is made before values
    // is overwritten at the end.
    for (int i = 0; i < kNumParams; ++i)
        knobNow[(size_t) i] = knobOfValue (i, values[(size_t) i]);

    takeShores();

    const int shores = 2 + choiceOf (values[kVivuriRoute], 0, 6);
    const double tempo = juce::jlimit (20.0, 999.0, time.bpm > 0.0 ? time.bpm : 120.0);
    // The block's length in beats: 480 samples at 48000 Hz and 120 bpm are 0.02. An unknown sample
    // rate gives 0, so nothing glides.
    const double beats = time.sampleRate > 0.0 ? (double) time.samples / time.sampleRate * tempo / 60.0 : 0.0;

    const bool tideOn = values[kVivuriTide] >= 0.5f;
    double f = 0.0;
    if (tideOn)
    {
        const double cycle = std::max (0.25, tideCycleBeats (values[kVivuriTideRate]));
        // With a valid song position the tide is locked to it, so the same bar gives the same
        // place. Otherwise it runs on from the stored phase, which is kept in both cases so that
        // losing the position causes no jump.
        const double phase = time.positionValid ? time.ppq / cycle : tidePhase + beats / cycle;
        tidePhase = phase;
        // floor also wraps negative positions: -0.25 gives 0.75.
        f = juce::jlimit (0.0, 1.0, phase - std::floor (phase));
    }

    const float g = values[kVivuriPad] >= 0.5f
                        ? padMorph (values, knobNow, morphMain, morphSecond, beats, f, tideOn)
                        : routeMorph (values, knobNow, morphMain, morphSecond, shores, beats, f, tideOn);

    // Copied before the loop, so parameters that keep their knob reach the crossing engine with
    // their original values.
    crossingValues = values;
    for (int i = 0; i < kNumParams; ++i)
    {
        if (modes[(size_t) i] == kKeepKnob)
            continue;
        values[(size_t) i] = mainValueOfKnob (i, morphMain[(size_t) i]);
        crossingValues[(size_t) i] = secondValueOfKnob (i, morphSecond[(size_t) i]);
    }
    return g;
}

float Ferry::routeMorph (const Values& values, const Values& knobNow, Values& morphMain,
                         Values& morphSecond, int shores, double beats, double f, bool tideOn) noexcept
{
    const auto last = (float) (shores - 1);
    float p;
    if (tideOn)
    {
        p = routeTidePosition (choiceOf (values[kVivuriTideShape], 0, 3), f, shores);
    }
    else
    {
        const float target = clamp01 (values[kVivuriPos]);
        const double crossing = crossingTimeBeats (values[kVivuriCrossing]);
        if (crossing <= 0.0)
        {
            p = target;
        }
        else
        {
            // One crossing time takes the position from one shore to the next.
            const auto step = (float) (beats / crossing / (double) last);
            p = routePos + juce::jlimit (-step, step, target - routePos);
        }
    }
    // Stored with the tide on as well, so switching it off glides from where the tide left the
    // position.
    routePos = p;
    shownPos.store (p, std::memory_order_relaxed);

    const float y = clamp01 (p) * last;
    // Limited to the last gap, so the route's end is t = 1 in that gap and not a gap beyond it.
    const int k = juce::jlimit (0, shores - 2, (int) std::floor (y));
    const float t = clamp01 (y - (float) k);
    const float* a = shore (k, knobNow);
    const float* b = shore (k + 1, knobNow);
    // Each shore always plays on the engine of its parity, so passing one never swaps roles.
    const float* even = (k % 2 == 0) ? a : b;
    const float* odd = (k % 2 == 0) ? b : a;

    for (size_t i = 0; i < (size_t) kNumParams; ++i)
    {
        switch (modes[i])
        {
            case kCrossEngine:
                morphMain[i] = even[i];
                morphSecond[i] = odd[i];
                break;
            case kBlend:
                // Both engines get the same blended value, so the crossfade does not change it
                // again.
                morphMain[i] = morphSecond[i] = a[i] + (b[i] - a[i]) * t;
                break;
            default:
                morphMain[i] = morphSecond[i] = knobNow[i];
                break;
        }
    }
    // The share of the odd shore's engine. With 3 shores and position 0.625, y is 1.25, k is 1 and
    // t is 0.25: shore 2 plays on the main engine, shore 1 on the second, and the result is 0.75.
    return (k % 2 == 0) ? t : 1.0f - t;
}

float Ferry::padMorph (const Values& values, const Values& knobNow, Values& morphMain,
                       Values& morphSecond, double beats, double f, bool tideOn) noexcept
{
    const PadPoint knobs { clamp01 (values[kVivuriPadX]), clamp01 (values[kVivuriPadY]) };
    PadPoint point;
    if (tideOn)
    {
        point = padTidePoint (choiceOf (values[kVivuriTideShape], 0, 3), f, knobs);
    }
    else
    {
        const double crossing = crossingTimeBeats (values[kVivuriCrossing]);
        if (crossing <= 0.0)
        {
            point = knobs;
        }
        else
        {
            const double step = beats / crossing;
            const double dx = knobs.x - padPoint.x, dy = knobs.y - padPoint.y;
            const double distance = std::sqrt (dx * dx + dy * dy);
            // Reaching the knobs exactly ends the glide without overshoot, and also covers a
            // distance of 0, which the division below could not take.
            if (distance <= step)
                point = knobs;
            else
                point = { (float) (padPoint.x + dx * step / distance), (float) (padPoint.y + dy * step / distance) };
        }
    }
    padPoint = point;
    shownPadX.store (point.x, std::memory_order_relaxed);
    shownPadY.store (point.y, std::memory_order_relaxed);

    const auto w = padWeights (point);
    // The roles of the last block are the starting point, so an engine keeps its corner as long as
    // that corner is among the two strongest.
    int s0 = mainCorner, s1 = secondCorner;
    holdPadCorners (w, s0, s1);
    mainCorner = s0;
    secondCorner = s1;

    const float* corner[4];
    for (int c = 0; c < 4; ++c)
        corner[c] = shore (cornerShore[c], knobNow);
    const float* mainShore = corner[s0];
    const float* secondShore = corner[s1];

    for (size_t i = 0; i < (size_t) kNumParams; ++i)
    {
        switch (modes[i])
        {
            case kCrossEngine:
                morphMain[i] = mainShore[i];
                morphSecond[i] = secondShore[i];
                break;
            case kBlend:
                // Blended values use all four corners, whereas the split ones above come from the
                // two held corners.
                morphMain[i] = morphSecond[i] = w[0] * corner[0][i] + w[1] * corner[1][i]
                                                + w[2] * corner[2][i] + w[3] * corner[3][i];
                break;
            default:
                morphMain[i] = morphSecond[i] = knobNow[i];
                break;
        }
    }

    // The two weights are scaled to sum to 1: 0.2 on the main corner and 0.6 on the second give
    // 0.75.
    const float sum = w[(size_t) s0] + w[(size_t) s1];
    return sum > 0.000001f ? w[(size_t) s1] / sum : 0.5f;
}

//==============================================================================
void startCrossing (const Engine& main, Engine& crossing) noexcept
{
    for (int v = 0; v < Engine::numTracks; ++v)
    {
        crossing.voices[v] = main.voices[v];
        crossing.lanes[v] = main.lanes[v];
    }
    crossing.activeBank = main.activeBank;
    crossing.playingPattern = main.playingPattern;
    crossing.queuedPattern = main.queuedPattern;
    crossing.patternStart = main.patternStart;
    crossing.loopCount = main.loopCount;
    crossing.internalPpq = main.internalPpq;
    crossing.lastPpq = main.lastPpq;
    crossing.clockRunning = main.clockRunning;
    // The sub-block windows run on from the main engine's grid; the crossing engine's own
    // grid stopped where its last crossing ended.
    crossing.gridPpq = main.gridPpq;
    crossing.gridCells = main.gridCells;
    crossing.gridWindow = main.gridWindow;
    // The same sub-block grid as the main engine, and the samples it already rendered.
    std::copy (std::begin (main.aheadL), std::end (main.aheadL), std::begin (crossing.aheadL));
    std::copy (std::begin (main.aheadR), std::end (main.aheadR), std::begin (crossing.aheadR));
    crossing.aheadStart = main.aheadStart;
    crossing.aheadCount = main.aheadCount;
    // The held notes and their count belong together and are copied as a pair.
    std::copy (std::begin (main.heldNotes), std::end (main.heldNotes), std::begin (crossing.heldNotes));
    crossing.heldCount = main.heldCount;
    crossing.keysTrack = main.keysTrack;
    crossing.transpose = main.transpose;
    crossing.appliedVersion = -1;

    // The crossing engine's effects and DC memories last ran at an older crossing; their
    // tails would fade in with it. The mixer's own reset clears them and lets its
    // smoothing start on this block's targets.
    crossing.mixer.reset();
}

// Mixes cross into out in place with a gain that runs from g0 to g1; 0 leaves out as it is and 1
// replaces it. Channels and samples beyond the smaller buffer are untouched.
void crossfade (juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& cross, float g0, float g1) noexcept
{
    const int channels = std::min (out.getNumChannels(), cross.getNumChannels());
    const int n = std::min (out.getNumSamples(), cross.getNumSamples());
    if (n <= 0)
        return;
    const float slope = (g1 - g0) / (float) n;
    for (int ch = 0; ch < channels; ++ch)
    {
        float* o = out.getWritePointer (ch);
        const float* c = cross.getReadPointer (ch);
        for (int s = 0; s < n; ++s)
        {
            // The ramp starts one step after g0, the gain on which the previous block is expected
            // to have ended, and lands on g1 without rounding error. From 0 to 1 over 4 samples it
            // gives 0.25, 0.5, 0.75 and 1.
            const float gain = s == n - 1 ? g1 : g0 + slope * (float) (s + 1);
            o[s] += (c[s] - o[s]) * gain;
        }
    }
}
} // namespace vesk::vivuri
