#include "editor/Editor.h"

#include "model/UndoNames.h"

using namespace vesk::pelquen;

namespace
{
// A component's own "midiTarget", else the first one at or above 0 among its children,
// depth first in child order; -1 when there is none.
int midiTargetOf (const juce::Component& c)
{
    if (const auto* v = c.getProperties().getVarPointer ("midiTarget"))
        return (int) *v;
    for (auto* child : c.getChildren())
        if (const int t = midiTargetOf (*child); t >= 0)
            return t;
    return -1;
}
} // namespace

void VeskPelquenEditor::collectModule (const ModuleZone& zone, std::vector<int>& params, std::vector<int>& switches) const
{
    std::vector<modules::Placed> children;
    for (auto* child : content.getChildren())
        children.push_back ({ child->getBounds(), child->isVisible(), midiTargetOf (*child) });
    auto module = modules::collect (zone, children);
    params = std::move (module.params);
    switches = std::move (module.switches);
}

void VeskPelquenEditor::showModuleMenu (const ModuleZone& zone)
{
    modules::Collected module;
    collectModule (zone, module.params, module.switches);
    const auto lines = modules::menu (zone, module, plainValues());
    if (lines.empty())
        return;

    juce::Component::SafePointer<VeskPelquenEditor> self (this);
    ui::showMenu (lines, nullptr, [self, name = zone.name, module] (int id)
    {
        if (self != nullptr)
            self->chooseModuleItem (name, module, id);
    });
}

void VeskPelquenEditor::chooseModuleItem (const juce::String& name, const modules::Collected& module, int id)
{
    const auto choice = modules::choose (id, name, module, plainValues());
    if (! choice)
        return;
    // Moves the parameter tree has not recorded yet stay out of this step.
    flushParameters();
    processorRef.setValues (choice->values, ui::undoName (choice->text));
    say (choice->status);
}
