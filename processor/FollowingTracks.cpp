#include "processor/FollowingTracks.h"

#include "engine/Engine.h"

#include <algorithm>
#include <cstring>

namespace vesk::vivuri
{
using namespace vesk::pelquen;

namespace
{
// The globals that the sequencer, the keys and the voices' clock read.
constexpr int sequencerGlobals[] { kSeqOn, kPlay, kPattern, kSwing, kKeysMode, kTempo };

bool sameBits (const float* a, const float* b, int count) noexcept
{
    return std::memcmp (a, b, sizeof (float) * (size_t) count) == 0;
}

bool sameTrackValues (const Values& a, const Values& b, int track) noexcept
{
    const auto first = (size_t) paramIndex (track, 0);
    const auto second = (size_t) paramIndex (track, kTrackFirstBlock);
    return sameBits (a.data() + first, b.data() + first, kTrackFirstBlock)
           && sameBits (a.data() + second, b.data() + second, kTrackSecondBlock);
}

// What of a track's steps may play differently in the two engines: each engine draws its
// own chances, and a NEI condition hears the track before it.
struct Conditions
{
    bool chance = false;
    bool neighbour = false;
};

Conditions conditionsOf (const Track& track) noexcept
{
    Conditions c;
    for (const auto& step : track.steps)
    {
        if (! step.trig)
            continue;
        c.chance = c.chance || (step.cond >= kCond10Percent && step.cond <= kCond90Percent);
        c.neighbour = c.neighbour || step.cond == kCondNei || step.cond == kCondNotNei;
    }
    return c;
}

bool sameLane (const Lane& a, const Lane& b) noexcept
{
    return a.noteOffAt == b.noteOffAt && a.pre == b.pre && a.currentStep == b.currentStep
           && a.sequenced == b.sequenced && a.skipStep == b.skipStep;
}

bool sameLocks (const Engine::Voice& a, const Engine::Voice& b) noexcept
{
    if (a.lockMask != b.lockMask)
        return false;
    for (int e = 0; e < kNumTrackEntries; ++e)
        if (((a.lockMask >> e) & 1u) != 0 && std::memcmp (&a.locks[e], &b.locks[e], sizeof (float)) != 0)
            return false;
    return true;
}

// Everything of the clock and the keys that every track's steps and notes depend on.
bool sameSequencer (const Values& values, const Values& crossingValues, const Engine& main, const Engine& crossing) noexcept
{
    for (const int g : sequencerGlobals)
        if (! sameBits (&values[(size_t) g], &crossingValues[(size_t) g], 1))
            return false;
    if (main.heldCount != crossing.heldCount
        || ! std::equal (main.heldNotes, main.heldNotes + std::clamp (main.heldCount, 0, Engine::maxHeld), crossing.heldNotes))
        return false;
    return main.aheadCount == crossing.aheadCount && main.clockRunning == crossing.clockRunning
           && main.playingPattern == crossing.playingPattern && main.queuedPattern == crossing.queuedPattern
           && main.patternStart == crossing.patternStart && main.loopCount == crossing.loopCount
           && main.internalPpq == crossing.internalPpq && main.lastPpq == crossing.lastPpq
           && main.gridPpq == crossing.gridPpq && main.gridCells == crossing.gridCells
           && main.gridWindow == crossing.gridWindow && main.keysTrack == crossing.keysTrack
           && main.transpose == crossing.transpose
           && main.fill.load (std::memory_order_relaxed) == crossing.fill.load (std::memory_order_relaxed);
}
} // namespace

void FollowingTracks::start() noexcept
{
    std::fill (std::begin (following), std::end (following), enabled);
}

bool FollowingTracks::banksMatch (Engine& main, Engine& crossing) noexcept
{
    main.takePendingBank();
    crossing.takePendingBank();
    // Compared whole only when either engine took a bank since the last look.
    if (main.appliedVersion != seenMainVersion || crossing.appliedVersion != seenCrossingVersion)
    {
        seenMainVersion = main.appliedVersion;
        seenCrossingVersion = crossing.appliedVersion;
        sameBanks = main.activeBank == crossing.activeBank;
    }
    return sameBanks;
}

void FollowingTracks::beforeBlock (const Values& values, const Values& crossingValues, Engine& main, Engine& crossing) noexcept
{
    bool any = false;
    for (const bool f : following)
        any = any || f;

    if (any)
    {
        const bool common = banksMatch (main, crossing) && sameSequencer (values, crossingValues, main, crossing);

        // The patterns this block may play: the playing one, the queued one, the chosen one.
        const int patterns[] { main.playingPattern, main.queuedPattern, Engine::selectedPatternOf (values) };
        Conditions conditions[numTracks];
        for (const int p : patterns)
        {
            if (p < 0 || p >= kNumPatterns)
                continue;
            for (int t = 0; t < numTracks; ++t)
            {
                const auto c = conditionsOf (main.activeBank.patterns[(size_t) p].tracks[(size_t) t]);
                conditions[t].chance = conditions[t].chance || c.chance;
                conditions[t].neighbour = conditions[t].neighbour || c.neighbour;
            }
        }

        // A key captured while recording makes the main engine skip a step of the keys'
        // track that the crossing engine plays, and so changes what its neighbour hears.
        const bool recording = main.recording.load (std::memory_order_relaxed);
        const int keys = std::clamp (main.selectedTrack.load (std::memory_order_relaxed), 0, numTracks - 1);

        for (int t = 0; t < numTracks; ++t)
        {
            if (! following[t])
                continue;
            const int before = (t + numTracks - 1) % numTracks;
            const bool same = common && sameTrackValues (values, crossingValues, t)
                              && sameLane (main.lanes[t], crossing.lanes[t])
                              && main.lanes[before].pre == crossing.lanes[before].pre
                              && sameLocks (main.voices[t], crossing.voices[t])
                              && ! conditions[t].chance && ! (conditions[t].neighbour && conditions[before].chance)
                              && ! (recording && (t == keys || before == keys));
            if (same)
                continue;
            following[t] = false;
            // Its crossing voice stood still while it followed: it goes on from the main one.
            crossing.voices[t] = main.voices[t];
        }
    }

    any = false;
    for (int t = 0; t < numTracks; ++t)
    {
        crossing.takeVoice[t] = following[t];
        any = any || following[t];
    }
    main.keepVoices = any;
    crossing.voicesFrom = any ? &main : nullptr;
}

void FollowingTracks::stop (Engine& main, Engine& crossing) noexcept
{
    std::fill (std::begin (following), std::end (following), false);
    std::fill (std::begin (crossing.takeVoice), std::end (crossing.takeVoice), false);
    main.keepVoices = false;
    crossing.voicesFrom = nullptr;
}
} // namespace vesk::vivuri
