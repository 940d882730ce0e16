#include "views/TrigKeysHold.h"

namespace vesk::pelquen::ui::trigkeys
{
PressToggle PressToggle::afterToggle (const juce::UndoManager& undo, int track, int step, int slot,
                                      const Step& before, const Step& after, bool couldRedoBefore)
{
    PressToggle p;
    p.track = track;
    p.step = step;
    p.slot = slot;
    p.before = before;
    p.after = after;
    p.name = undo.getUndoDescription();
    undo.getActionsInCurrentTransaction (p.actions);
    // The toggle's transaction moved whatever could be redone aside, and undoing it alone
    // brings exactly that back. With nothing to redo before, the undo manager's store of
    // set-aside steps may hold older leftovers, which must not come back.
    p.couldRedo = couldRedoBefore;
    return p;
}

TakeBack howToTakeBack (const PressToggle& press, const juce::UndoManager& undo, const Step& now, int slotNow)
{
    if (slotNow != press.slot || now != press.after)
        return TakeBack::nothing;

    // The toggle's transaction is still the open one when the undo manager's newest step
    // carries its name and starts with the very actions the toggle performed.
    juce::Array<const juce::UndoableAction*> current;
    undo.getActionsInCurrentTransaction (current);
    bool open = ! press.actions.isEmpty() && undo.getUndoDescription() == press.name
             && current.size() >= press.actions.size();
    for (int i = 0; open && i < press.actions.size(); ++i)
        open = current.getUnchecked (i) == press.actions.getUnchecked (i);

    if (! open)
        return TakeBack::writeNew;
    if (current.size() > press.actions.size())
        return TakeBack::writeIntoToggle;
    return press.couldRedo ? TakeBack::undoRestoring : TakeBack::undo;
}
} // namespace vesk::pelquen::ui::trigkeys
