/*
 * Opens, closes and serves the RANDOM and RESET docks, two instances of one view class told apart
 * by the Panel value. openDock builds the dock, restores its stored state, wires its callbacks and
 * then shows it; closeDock stores the state and destroys it. In between, the callbacks pass the
 * chosen keys to the processor, and the outcome comes back as the dock's message.
 */
#include "editor/Editor.h"

#include "editor/DockSetup.h"
#include "processor/RandomRoll.h"

#include <cmath>

using namespace vesk::pelquen;
using vesk::pelquen::panels::Panel;

void VeskPelquenEditor::openDock (Panel p)
{
    // Any value other than random is treated as RESET, so only these two panels may be passed in.
    const bool random = p == Panel::random;
    const int track = juce::jlimit (0, kNumTracks - 1, processorRef.currentTrack.load());

    auto dock = random ? std::make_unique<ui::RandomDock> (docks::randomChips(), docks::randomQuicks (track),
                                                           docks::initialTicks())
                       : std::make_unique<ui::RandomDock> (docks::resetChips(), docks::resetQuicks (track),
                                                           docks::initialTicks(), docks::resetWords());
    // Without a settings file the dock simply keeps its initial ticks.
    if (settings != nullptr)
        dock->setState (settings->getValue (panels::settingsKey (p)));

    if (random)
    {
        dock->onRoll = [this] (const juce::StringArray& keys, float amount) { rollDock (keys, amount); };
        dock->onOriginal = [this] { flipOriginal(); };
        // The snapshot and its flag live in the processor and outlast the dock, so a newly opened
        // one has to be told both.
        dock->setOriginal (processorRef.original.values.has_value(), processorRef.atOriginal);
    }
    else
        dock->onRoll = [this] (const juce::StringArray& keys, float) { resetParts (keys); };

    auto& member = random ? randomDock : resetPanel;
    member = std::move (dock);
    // The close is deferred because this callback runs inside the dock: destroying it here would
    // delete the object whose code is still running.
    member->onClose = [this, p] { closeLater (p); };

    member->getProperties().set (namesOwnEditsProperty, true); // its rolls and resets are named steps
    content.addAndMakeVisible (*member);
    lightPanelKey (p, true);
    layoutContent();
    // Comes last because JUCE gives the keyboard focus only to a component that is already
    // showing.
    member->grabKeyboardFocus();
}

void VeskPelquenEditor::closeDock (Panel p)
{
    auto& member = p == Panel::random ? randomDock : resetPanel;
    if (member == nullptr)
        return;
    // The state has to be read before the reset below destroys the dock. It is written at once
    // instead of being left to a delayed save.
    if (settings != nullptr)
    {
        settings->setValue (panels::settingsKey (p), member->getState());
        settings->saveIfNeeded();
    }
    member.reset();
}

//==============================================================================
void VeskPelquenEditor::rollDock (const juce::StringArray& keys, float amount)
{
    if (randomDock == nullptr)
        return;
    // jlimit alone would let NaN through. So 1.5 becomes 1, while NaN and infinity both become 0.
    const float a = std::isfinite (amount) ? juce::jlimit (0.0f, 1.0f, amount) : 0.0f;
    const auto result = rollCallback (processorRef, keys, a);
    randomDock->message = result.status;
    randomDock->repaint();
    randomDock->setOriginal (result.originalVisible, result.originalBack);
}

void VeskPelquenEditor::flipOriginal()
{
    if (randomDock == nullptr)
        return;
    const auto result = originalCallback (processorRef);
    randomDock->setOriginal (processorRef.original.values.has_value(), processorRef.atOriginal);
    // Without a snapshot nothing happened, and the line says nothing about it.
    if (result.status.isNotEmpty())
    {
        randomDock->message = result.status;
        randomDock->repaint();
    }
}

void VeskPelquenEditor::resetParts (const juce::StringArray& keys)
{
    if (resetPanel == nullptr)
        return;
    if (keys.isEmpty())
        resetPanel->message = "NOTHING TICKED";
    else
    {
        // The message lists what applyReset returned, not what was ticked: a result of A and B
        // reads "RESET  A B  (UNDO takes it back)".
        const auto reset = processorRef.applyReset (keys);
        resetPanel->message = reset.isEmpty() ? juce::String ("NOTHING TO RESET")
                                              : "RESET  " + reset.joinIntoString (" ") + "  (UNDO takes it back)";
    }
    resetPanel->repaint();
    repaintSlot (Slot::vivuriStrip); // emptied shores show at once
}
