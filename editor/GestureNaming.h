#pragma once

#include "model/PelquenParams.h"

#include <array>
#include <functional>
#include <vector>

// How a mouse gesture's undo step is named, and how a press opens it. Pure: the editor
// hands in plain values, texts and the undo manager's state.
namespace vesk::pelquen::gesture
{
using Values = std::array<float, kNumParams>;

// The parameters, ascending, that moved by more than 1e-6 between the two snapshots.
std::vector<int> changed (const Values& start, const Values& now);

// The visible name: "CHANGE" when nothing moved; one parameter gives its upper-case name
// and its text before and after ("I CUTOFF  700 Hz > 1.20 kHz"); more give the first one's
// name and how many more ("I CUTOFF + 2 MORE"). text(index, plain) is the parameter's own.
juce::String label (const Values& start, const Values& now, const std::function<juce::String (int, float)>& text);

// The undo manager's current transaction gets a name only when it holds something and
// has none yet: edits that name themselves keep their names.
bool wantsName (int actionsInCurrentTransaction, const juce::String& currentName);

// What the editor does when a press reaches its mouse listener. The control's own
// mouseDown has run already: it may have opened a transaction (a knob's drag start) or
// written its value (an OPTION-click reset), and the parameter tree has not yet recorded
// that write.
struct Press
{
    bool namesOwnEdits = false; // the press lies in a view that names its own edits
    bool pending = false;       // a transaction is open and holds nothing yet
    bool opened = false;        // the control's mouseDown opened a named transaction and wrote into it
    int target = -1;            // the pressed control's parameter 0..253, -1 none
};

// Whether the control's own mouseDown opened a transaction that names itself (a lock on a
// held step, say): the current transaction is no longer the one there was just before the
// press. Names carry their moment, so two transactions never share one.
bool openedByPress (bool pending, const juce::String& nameBefore, const juce::String& nameNow);

// The press's parameter moved since the last tick: the control wrote it in its own mouseDown.
bool wroteTarget (const Press& press, const Values& tick, const Values& now);

// The gesture's snapshot: the values as of the last tick inside a self-naming view (its
// view may have written already), else the values now with a written target as of the tick.
Values startOf (const Press& press, const Values& tick, const Values& now);

// Before the flush: open the gesture's transaction first when the control wrote without a
// transaction of its own, so the recorded write lands there and not in the step before.
bool opensBeforeFlush (const Press& press, bool wrote);

// After the flush: open the gesture's transaction, unless the press lies in a self-naming
// view, one was opened before the flush, the press opened one of its own, or the
// transaction the press opened now holds what the control wrote (it is kept and named at
// the release).
bool opensAfterFlush (const Press& press, bool wrote, int actionsAfterFlush);
} // namespace vesk::pelquen::gesture
