/*
 * Moves played notes from the engine's ring buffer into pattern steps and groups them into undo
 * passes. recordTick drains the ring and writes the steps, opening a pass at the first note that
 * needs one. toggleRecord and stopPlaying drain once more before they close the pass. passOpen,
 * passName and passActions together identify the transaction that belongs to the pass.
 */
#include "processor/Processor.h"

#include "model/PatternTree.h"
#include "model/UndoNames.h"

#include <cmath>

using namespace vesk::pelquen;

namespace
{
// Bounds the work of one tick and the size of the local array; further notes stay in the ring for
// the next tick.
constexpr int maxRecordsPerTick = 32;
constexpr float accentVelocity = 0.8f;

} // namespace

void VeskPelquenProcessor::closePass()
{
    if (passOpen)
    {
        // Pending parameter moves land in the pass before it closes.
        apvts.copyState();
        // The nameless transaction keeps later edits out of the finished pass.
        undoManager.beginNewTransaction ({});
    }
    passOpen = false;
    passActions = 0;
}

void VeskPelquenProcessor::openPass (int pattern)
{
    // Pending parameter moves belong to whatever was open before the pass.
    apvts.copyState();
    // Pattern 0 reads as A, 2 as C.
    passName = ui::undoName ("REC  PATTERN " + juce::String::charToString ((juce::juce_wchar) ('A' + pattern)));
    undoManager.beginNewTransaction (passName);
    passOpen = true;
}

void VeskPelquenProcessor::toggleRecord()
{
    if (recording)
    {
        // Must run while recording is still set, since recordTick throws away what it takes once
        // the flag is off.
        recordTick();
        recording = false;
        engine.recording.store (false);
        // Chosen before closePass, which clears passOpen.
        const juce::String message = passOpen ? "REC  |  OFF  |  WRITTEN, UNDO TAKES THE PASS BACK" : "REC  |  OFF";
        closePass();
        status (message);
        return;
    }

    recording = true;
    engine.recording.store (true);
    passOpen = false;

    const bool clockRuns = isStandalone() ? playing.load() : engine.running.load();
    const auto message = clockRuns
        ? "REC  |  " + getTrackName (juce::jlimit (0, 3, currentTrack.load())) + "  |  EACH NOTE YOU PLAY GOES INTO THE STEP NEAREST TO IT"
        : juce::String ("REC  |  ARMED  |  PRESS PLAY, THEN PLAY NOTES: EACH GOES INTO THE STEP NEAREST TO IT");
    status (message);
}

void VeskPelquenProcessor::recordTick()
{
    auto& ring = engine.recorded;
    const int capacity = ring.capacity;
    const int read = ring.readIndex.load (std::memory_order_relaxed);
    const int write = ring.writeIndex.load (std::memory_order_acquire);
    // Counts waiting notes across the wrap: with capacity 64, read 60 and write 4, -56 becomes 8.
    // Equal indices mean an empty ring.
    const int ready = ((write - read) % capacity + capacity) % capacity;
    const int n = juce::jmin (ready, maxRecordsPerTick);

    Recorded taken[maxRecordsPerTick];
    for (int i = 0; i < n; ++i)
        taken[i] = ring.slots[(read + i) % capacity];
    // Released only after the slots are copied, because the writer may then reuse them.
    if (n > 0)
        ring.readIndex.store ((read + n) % capacity, std::memory_order_release);

    if (n > 0 && recording)
    {
        for (int i = 0; i < n && recording; ++i)
        {
            const auto& record = taken[i];
            if (record.pattern < 0 || record.pattern >= kNumPatterns)
                continue;

            // Any other edit since the last note changes the transaction's name or its action
            // count. The next note then opens a new pass, so undoing a pass does not take that
            // edit along.
            const bool continuesPass = passOpen
                                    && undoManager.getCurrentTransactionName() == passName
                                    && undoManager.getNumActionsInCurrentTransaction() == passActions;
            if (! continuesPass)
                openPass (record.pattern);

            const int track = juce::jlimit (0, kNumTracks - 1, record.track);
            const int stepIndex = juce::jlimit (0, kNumSteps - 1, record.step);
            auto node = tree::trackNode (patterns, record.pattern, track);
            auto step = tree::readStep (tree::stepNode (node, stepIndex));

            step.trig = true;
            // Accent is only ever added: a soft note on an accented step leaves the accent there.
            if (record.velocity >= accentVelocity)
                step.accent = true;

            const int base = (int) std::nearbyint (rawValues[(size_t) paramIndex (track, kNote)]->load());
            if (record.note == base)
            {
                // The track's own note needs no lock. With a base of 36, playing 36 clears an old
                // note lock, while playing 38 stores a lock of 38.
                for (auto& lock : step.locks)
                    if (lock.param == kNote)
                    {
                        lock = Lock {};
                        break;
                    }
            }
            else
            {
                step.setLock (kNote, (float) record.note);
            }

            tree::writeStep (node, stepIndex, step, &undoManager);
            passActions = undoManager.getNumActionsInCurrentTransaction();
        }
        refreshIfDirty();
    }

    const bool running = engine.running.load();
    // Closes the pass on the tick where the engine is first seen halted.
    if (wasRunning && ! running && recording)
        closePass();
    wasRunning = running;
}

void VeskPelquenProcessor::stopPlaying()
{
    if (! isStandalone())
        return;
    playing.store (false);
    if (recording)
    {
        // Late notes are written before the pass closes. Recording stays armed, so the next note
        // after a restart opens a new pass.
        recordTick();
        closePass();
    }
}
