/*
 * Step and pattern edits take one path: the change is written to the pattern tree with the undo
 * manager, the tree's callbacks mark it dirty, and refreshIfDirty decodes the tree into bank and
 * pushes that to both engines. Trig and lock edits start from a copy of the decoded step, so bank
 * must be current before the next one. Replacing the whole tree bypasses the undo manager.
 */
#include "processor/Processor.h"

#include "model/PatternTree.h"
#include "model/UndoNames.h"

#include <cmath>

using namespace vesk::pelquen;

namespace
{
int clampTrack (int track) { return juce::jlimit (0, kNumTracks - 1, track); }
int clampStep (int step) { return juce::jlimit (0, kNumSteps - 1, step); }
} // namespace

int VeskPelquenProcessor::patternSlot() const
{
    const float v = rawValues[kPattern]->load();
    // Converting NaN or infinity to int is undefined, so those select slot 0; otherwise the
    // fraction is dropped and 2.9 gives slot 2.
    if (! std::isfinite (v))
        return 0;
    return juce::jlimit (0, kNumPatterns - 1, (int) v);
}

//==============================================================================
void VeskPelquenProcessor::refreshBank()
{
    tree::readBank (patterns, bank);
    engine.pushBank (bank);
    crossingEngine.pushBank (bank);
    if (onChange)
        onChange();
}

void VeskPelquenProcessor::refreshIfDirty()
{
    if (! patternsDirty)
        return;
    // Cleared before the refresh: an edit made from inside onChange can then mark the tree dirty
    // again without being forgotten.
    patternsDirty = false;
    refreshBank();
}

// The callbacks only set a flag, so a write that touches several properties costs one decode.
void VeskPelquenProcessor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) { patternsDirty = true; }
void VeskPelquenProcessor::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) { patternsDirty = true; }
void VeskPelquenProcessor::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) { patternsDirty = true; }
void VeskPelquenProcessor::valueTreeRedirected (juce::ValueTree&) { patternsDirty = true; }

//==============================================================================
void VeskPelquenProcessor::setStep (int track, int step, const Step& value, const juce::String& name, bool newTransaction)
{
    // Without a new transaction the write joins the current one and name goes unused, so a run of
    // writes can undo as one step.
    if (newTransaction)
        undoManager.beginNewTransaction (name);

    auto node = tree::trackNode (patterns, patternSlot(), clampTrack (track));
    tree::writeStep (node, clampStep (step), value, &undoManager);
    refreshIfDirty();
}

void VeskPelquenProcessor::toggleTrig (int track, int step)
{
    const int t = clampTrack (track);
    const int s = clampStep (step);
    auto modified = bank.patterns[(size_t) patternSlot()].tracks[(size_t) t].steps[(size_t) s];

    const bool wasOn = modified.trig;
    modified.trig = ! wasOn;
    // Switching a trig off also resets these four fields but keeps the locks; switching it on
    // changes nothing else.
    if (wasOn)
    {
        modified.slide = false;
        modified.accent = false;
        modified.cond = 0;
        modified.micro = 0;
    }

    const auto label = getTrackName (t) + "  STEP " + juce::String (step + 1) + (modified.trig ? "  TRIG" : "  NO TRIG");
    setStep (t, s, modified, ui::undoName (label), true);
}

void VeskPelquenProcessor::clearLocks (int track, int step)
{
    const int t = clampTrack (track);
    const int s = clampStep (step);
    auto modified = bank.patterns[(size_t) patternSlot()].tracks[(size_t) t].steps[(size_t) s];
    for (auto& lock : modified.locks)
        lock = Lock {};

    const auto label = "CLEAR LOCKS  " + getTrackName (t) + "  STEP " + juce::String (step + 1);
    setStep (t, s, modified, ui::undoName (label), true);
}

void VeskPelquenProcessor::setPatternTo (const Pattern& pattern, const juce::String& name)
{
    if (name.isNotEmpty())
        undoManager.beginNewTransaction (name);

    for (int t = 0; t < kPatternTracks; ++t)
        tree::writeTrack (patterns, patternSlot(), t, pattern.tracks[(size_t) t], &undoManager);

    refreshIfDirty();
}

void VeskPelquenProcessor::putPatternsTree (const juce::ValueTree& replacement)
{
    // Detached first, because assigning to a tree that has listeners calls valueTreeRedirected;
    // the refresh at the end is made directly instead.
    patterns.removeListener (this);

    if (replacement.isValid() && replacement.hasType (tree::ids::patterns))
    {
        patterns = replacement.createCopy();
        // Writers edit the last node of an index; the earlier duplicates are dead weight.
        tree::dropDuplicates (patterns);
    }
    else
        patterns = tree::make();

    for (int p = 0; p < kNumPatterns; ++p)
        tree::patternNode (patterns, p);

    patterns.addListener (this);
    patternsDirty = false;
    refreshBank();
}
