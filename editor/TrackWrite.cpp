/*
 * Decides where a track control's value goes, the chosen track's parameter or a lock on the held
 * step, and reads it back by the same rule. Both directions clamp the track, the entry and the
 * step, so a control shows what it has just written. A write is either complete in itself, as for
 * a toggle, or part of a drag whose gesture or transaction is already open. Refusals change no
 * step and are reported in the result as well as to the user.
 */
#include "editor/TrackWrite.h"

#include "model/UndoNames.h"

namespace vesk::pelquen::binding
{
namespace
{
int chosenTrack (const VeskPelquenProcessor& p)
{
    return juce::jlimit (0, kNumTracks - 1, p.currentTrack.load());
}
} // namespace

juce::String lockLabel (int track, int step, int entry)
{
    return "LOCK  " + getTrackName (track) + "  STEP " + juce::String (step + 1) + "  " + getTrackSpec (entry).name;
}

const Step& heldStepRecord (const VeskPelquenProcessor& p, int heldStep)
{
    const int s = juce::jlimit (0, kNumSteps - 1, heldStep);
    // The reference points into the live bank, so it shows later edits; a caller that wants to
    // modify the step needs a copy. A negative step would land on step 0, so callers test for a
    // held step first.
    return p.bank.patterns[(size_t) p.patternSlot()].tracks[(size_t) chosenTrack (p)].steps[(size_t) s];
}

Written writeTrackValue (VeskPelquenProcessor& p, int entry, int heldStep, float value, bool dragging,
                         const std::function<void (const juce::String&)>& say)
{
    const int t = chosenTrack (p);
    const int e = juce::jlimit (0, kNumTrackEntries - 1, entry);

    if (heldStep < 0)
    {
        auto* param = p.params[(size_t) paramIndex (t, e)];
        // A drag has already begun its gesture, and JUCE does not expect a second begin inside it.
        // A single write opens and closes its own.
        if (! dragging)
            param->beginChangeGesture();
        // The value comes in plain units, while the host is notified in the normalised 0 to 1
        // range.
        param->setValueNotifyingHost (param->convertTo0to1 (value));
        if (! dragging)
        {
            param->endChangeGesture();
            // The parameter tree records moves when it flushes; this one belongs to the
            // transaction open now (a toggle's or a choice's own).
            p.apvts.copyState();
        }
        return Written::parameter;
    }

    // After the clamp, this leaves entry 0 alone. The test sits in the lock path, so MUTE can
    // still be written as a parameter when no step is held.
    if (e < 1)
    {
        if (say)
            say ("MUTE IS NOT LOCKED  |  IT IS A PERFORMANCE, NOT A SOUND");
        return Written::refusedMute;
    }

    // The upper limit is enough here, because a negative step has returned above.
    const int s = juce::jmin (heldStep, kNumSteps - 1);
    const auto name = ui::undoName (lockLabel (t, s, e));
    // auto makes a copy, not a reference. The lock is tried on the copy and setStep is handed the
    // whole record, so a refused lock leaves the bank untouched.
    auto step = heldStepRecord (p, s);

    Written result;
    if (step.setLock (e, value))
    {
        p.setStep (t, s, step, name, ! dragging);
        result = Written::lock;
    }
    else
    {
        if (p.onStatus)
            p.onStatus (getTrackName (t) + "  STEP " + juce::String (s + 1) + "  |  EIGHT LOCKS ALREADY  |  CLEAR ONE FIRST");
        result = Written::refusedFull;
    }

    // A drag's transaction, begun without a name, is named after its first lock.
    if (dragging && p.undoManager.getCurrentTransactionName().isEmpty())
        p.undoManager.setCurrentTransactionName (name);
    return result;
}

float shownTrackValue (const VeskPelquenProcessor& p, int entry, int heldStep)
{
    const int e = juce::jlimit (0, kNumTrackEntries - 1, entry);
    // The parameter is the fallback. With CUTOFF at 1200 and a lock of 300 on the held step, 300
    // is returned; on a step without that lock, 1200.
    float u = p.rawValues[(size_t) paramIndex (chosenTrack (p), e)]->load();
    if (heldStep >= 0)
    {
        for (const auto& lock : heldStepRecord (p, heldStep).locks)
            if (lock.param == e)
            {
                u = lock.value;
                break;
            }
    }
    return u;
}
} // namespace vesk::pelquen::binding
