/*
 * Keeps the pad's settings in a child node of the parameter state tree and resolves the parameter
 * ids stored there to target slots. The getters read the node afresh on each call, so an undo or a
 * replaced state shows without any cache to refresh. Setters and tree callbacks raise a counter
 * for the panel to poll, and the timer passes two clocks to the tick.
 */
#include "pad/PadEngine.h"

namespace vesk::pad
{
namespace
{
const juce::Identifier padType ("PAD");
const char* const axisLetters[4] = { "X", "Y", "Z", "W" };

juce::Identifier keyed (const char* name, int index)
{
    return juce::Identifier (juce::String (name) + juce::String (index));
}
} // namespace

Engine::Engine (juce::AudioProcessorValueTreeState& parameterTree, Setup setupToUse)
    : setup (std::move (setupToUse)), apvts (parameterTree)
{
    for (int i = 0; i < 4; ++i)
    {
        axisIds[i] = setup.idPrefix + axisLetters[i];
        axes[i] = apvts.getParameter (axisIds[i]);
        apvts.addParameterListener (axisIds[i], this);
        last[i] = axisValue (i);
    }
    // The default template is written before the engine listens to the tree, so its many
    // properties raise the counter once, in applyTemplate, and not once each.
    ensureSetup();
    apvts.state.addListener (this);
    startTimer (kTickMs);
}

Engine::~Engine()
{
    // The timer, the tree and the parameters all hold a pointer to this engine, so each must let
    // go before the members are destroyed.
    stopTimer();
    apvts.state.removeListener (this);
    for (int i = 0; i < 4; ++i)
        apvts.removeParameterListener (axisIds[i], this);
}

juce::ValueTree Engine::padNode() const
{
    // Made without undo: a missing node is set-up, not an edit.
    return apvts.state.getOrCreateChildWithName (padType, nullptr);
}

juce::var Engine::property (const char* name, int index, const juce::var& fallback) const
{
    // A negative index asks for the bare name; otherwise the number is appended, so "t" with 2
    // reads "t2".
    const auto id = index < 0 ? juce::Identifier (name) : keyed (name, index);
    return padNode().getProperty (id, fallback);
}

bool Engine::isOn() const { return (bool) property ("on", -1, true); }
bool Engine::isCorners() const { return (bool) property ("corners", -1, false); }
bool Engine::isHold() const { return (bool) property ("hold", -1, false); }
bool Engine::isDriveOn() const { return (bool) property ("drive", -1, false); }
int Engine::driveRate() const { return (int) property ("rate", -1, 2); }
int Engine::driveShape() const { return (int) property ("shape", -1, 0); }
float Engine::driveSize() const { return (float) (double) property ("size", -1, 0.7); }
juce::String Engine::templateName() const { return property ("template", -1, juce::String()).toString(); }
bool Engine::cornerDown (int k) const { return (bool) property ("d", k, false); }

int Engine::slotOfId (const juce::String& id) const
{
    if (id.isEmpty())
        return -1;
    // The tree stores ids, not slots, so a saved pad still finds its targets if their order
    // changes. Null entries are skipped but keep their slot number.
    for (size_t s = 0; s < setup.targets.size(); ++s)
        if (setup.targets[s] != nullptr && setup.targets[s]->getParameterID() == id)
            return (int) s;
    return -1;
}

int Engine::axisTarget (int i) const { return slotOfId (property ("t", i, juce::String()).toString()); }
int Engine::cornerTarget (int i) const { return slotOfId (property ("c", i, juce::String()).toString()); }
int Engine::target (int i) const { return isCorners() ? cornerTarget (i) : axisTarget (i); }

void Engine::set (const juce::String& prop, const juce::var& value)
{
    // A changed value also raises the counter through the tree callback, and an equal one still
    // raises it below, so only a difference in the counter has meaning, not its size.
    padNode().setProperty (juce::Identifier (prop), value, apvts.undoManager);
    ++changeCount;
}

void Engine::setHold (bool on) { set ("hold", on); }

void Engine::setDrive (bool on)
{
    // Switching on twice must not restart the cycle or take the dot's current, driven position as
    // a new centre.
    if (on == isDriveOn())
        return;
    if (on)
    {
        // The shape is drawn around where the dot stands now. The phase matters only while no host
        // position is valid; -1 makes DRIFT start from this centre.
        centre[0] = axisValue (0);
        centre[1] = axisValue (1);
        phase = 0.0;
        driftQuarter = -1;
    }
    else
    {
        endTouch();
    }
    set ("drive", on);
}

void Engine::applyTemplate (const Template& t, bool undoable)
{
    // A running touch keeps start values by slot for the old targets, so it ends before the new
    // ones are written.
    endTouch();
    auto* um = undoable ? apvts.undoManager : nullptr;
    auto pad = padNode();
    pad.setProperty ("corners", t.corners, um);
    // Axis and corner targets are both replaced whatever the mode, so a later switch of mode finds
    // this template's own set.
    for (int i = 0; i < 4; ++i)
    {
        pad.setProperty (keyed ("t", i), t.t[i], um);
        pad.setProperty (keyed ("c", i), t.c[i], um);
        pad.setProperty (keyed ("d", i), t.d[i], um);
    }
    pad.setProperty ("template", t.name, um);
    ++changeCount;
}

void Engine::ensureSetup()
{
    const auto pad = padNode();
    // Presence is what counts: an emptied "t0" is still a set-up.
    if (pad.hasProperty ("t0") || pad.hasProperty ("c0"))
        return;
    // With no built-ins the node stays empty, the getters give their defaults, and the next call
    // tries again.
    if (! setup.builtIns.empty())
        applyTemplate (setup.builtIns.front(), false);
}

juce::String Engine::valueText (int slot, float normalisedValue) const
{
    if (slot < 0 || slot >= (int) setup.targets.size() || setup.targets[(size_t) slot] == nullptr)
        return {};
    const auto* p = setup.targets[(size_t) slot];
    const auto text = p->getText (normalisedValue, 12).trim();
    const auto label = p->getLabel().trim();
    // The unit is added only once: with the label "Hz", "440" becomes "440 Hz", while "440 hz"
    // stays as it is.
    if (label.isEmpty() || text.endsWithIgnoreCase (label))
        return text;
    return text + " " + label;
}

float Engine::axisValue (int axis) const
{
    return axes[axis] != nullptr ? axes[axis]->getValue() : 0.0f;
}

void Engine::timerCallback()
{
    tick (juce::Time::getMillisecondCounterHiRes(), juce::Time::getMillisecondCounter());
}

void Engine::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    // The listener sits on the root and hears changes in every child node, so this test keeps
    // parameter values from raising the counter.
    if (tree.hasType (padType))
        ++changeCount;
}

void Engine::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    if (child.hasType (padType))
        ++changeCount;
}

void Engine::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    if (child.hasType (padType))
        ++changeCount;
}

void Engine::valueTreeRedirected (juce::ValueTree&)
{
    // Replacing the whole tree sends no callback for each property, so the counter is raised here
    // and the flag leaves word for the next tick.
    redirected.store (true);
    ++changeCount;
}
} // namespace vesk::pad
