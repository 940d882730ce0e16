/*
 * Carries out the panel rules on real components: a toggle collects the open panels, asks
 * panels::toggle what to do, closes those it names and then opens the new one. A panel counts as
 * open exactly while its pointer is set, so there is no separate flag to keep in step. A panel's
 * own close request takes the detour through closeLater, because closing destroys the history and
 * pad panels at once. Opening either of these lights its key, runs the layout and moves keyboard
 * focus into it; closing hands focus back to the editor.
 */
#include "editor/Editor.h"

#include "lookandfeel/Legible.h"
#include "views/MidiMenu.h"

using namespace vesk::pelquen;
using vesk::pelquen::panels::Panel;

namespace
{
VeskPelquenEditor::Slot keySlot (Panel p)
{
    switch (p)
    {
        case Panel::random:  return VeskPelquenEditor::Slot::random;
        case Panel::reset:   return VeskPelquenEditor::Slot::reset;
        case Panel::history: return VeskPelquenEditor::Slot::history;
        case Panel::pad:     return VeskPelquenEditor::Slot::wxyz;
    }
    return VeskPelquenEditor::Slot::random;
}

vesk::pad::Style padStyle()
{
    // The colours are taken from the palette as it is at this moment. An open pad panel picks up a
    // new palette only by being built again, as rebuildPadPanel does.
    const auto& p = palette();
    vesk::pad::Style s;
    s.title = "WXYZ";
    s.background = p.colour (0);
    s.fill = p.colour (3);
    s.text = p.colour (8);
    s.dim = vesk::legible::reach (p.colour (7), p.colour (1), 5.0f);
    s.accent = p.colour (9);
    s.line = p.colour (6);
    s.font = [] (float size) { return LookAndFeel::font (size); };
    s.frame = [] (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& title)
    { LookAndFeel::drawPanel (g, r, 0.0f, title, true); };
    return s;
}
} // namespace

void VeskPelquenEditor::toggleRandomDock() { togglePanel (Panel::random); }
void VeskPelquenEditor::toggleResetPanel() { togglePanel (Panel::reset); }
void VeskPelquenEditor::toggleHistory() { togglePanel (Panel::history); }
void VeskPelquenEditor::toggleVeskPad() { togglePanel (Panel::pad); }

juce::Component* VeskPelquenEditor::panelOf (Panel p) const
{
    switch (p)
    {
        case Panel::random:  return randomDock.get();
        case Panel::reset:   return resetPanel.get();
        case Panel::history: return historyPanel.get();
        case Panel::pad:     return padPanel.get();
    }
    return nullptr;
}

bool VeskPelquenEditor::isOpen (Panel p) const
{
    return panelOf (p) != nullptr;
}

void VeskPelquenEditor::togglePanel (Panel p)
{
    std::vector<Panel> open;
    for (auto q : panels::kAllPanels)
        if (isOpen (q))
            open.push_back (q);

    // Closing must come before opening: closePanel gives keyboard focus to the editor, and in the
    // other order it would take focus away from the panel just opened.
    const auto t = panels::toggle (p, open);
    for (auto q : t.closes)
        closePanel (q);
    if (t.opens)
        openPanel (p);
}

void VeskPelquenEditor::closeOpenPanels()
{
    for (auto p : panels::closedByCredits())
        if (isOpen (p))
            closePanel (p);
}

void VeskPelquenEditor::rebuildPadPanel()
{
    if (isOpen (Panel::pad))
    {
        // The first call destroys the panel and the second builds a new one. Both act at once, so
        // this must not be called from inside one of the pad panel's own handlers.
        toggleVeskPad();
        toggleVeskPad();
    }
}

void VeskPelquenEditor::openPanel (Panel p)
{
    switch (p)
    {
        case Panel::random:
        case Panel::reset:   openDock (p); break;
        case Panel::history: openHistory(); break;
        case Panel::pad:     openPad(); break;
    }
}

void VeskPelquenEditor::closePanel (Panel p)
{
    if (p == Panel::random || p == Panel::reset)
        closeDock (p);
    else if (p == Panel::history)
        historyPanel.reset();
    else
        padPanel.reset();

    lightPanelKey (p, false);
    // JUCE asserts when a component that is not on screen asks for focus, and a panel may be
    // closed while the editor is hidden.
    if (isShowing())
        grabKeyboardFocus();
}

// A panel's own close key (or its Esc) must not delete the panel inside its handler:
// the toggle runs on the next turn of the loop, and only if that same panel is still open.
void VeskPelquenEditor::closeLater (Panel p)
{
    juce::Component::SafePointer<VeskPelquenEditor> editor (this);
    juce::Component::SafePointer<juce::Component> panel (panelOf (p));
    juce::MessageManager::callAsync ([editor, panel, p]
    {
        // Being a toggle, a stale call would reopen the panel. If two close requests are queued,
        // the first closes it, the second finds the panel pointer null and does nothing. The same
        // test spares a new panel opened in the meantime.
        if (editor != nullptr && panel != nullptr && editor->panelOf (p) == panel.getComponent())
            editor->togglePanel (p);
    });
}

void VeskPelquenEditor::lightPanelKey (Panel p, bool lit)
{
    // The cast gives null for an absent control as well as for one that is no button. No
    // notification is sent, so lighting the key does not act like a click and toggle the panel
    // again.
    if (auto* key = dynamic_cast<juce::Button*> (placed (keySlot (p))))
        key->setToggleState (lit, juce::dontSendNotification);
}

void VeskPelquenEditor::placePanels()
{
    if (randomDock != nullptr)
        randomDock->setBounds (layout::dockBounds (randomDock->chipButtons().size()));
    if (resetPanel != nullptr)
        resetPanel->setBounds (layout::dockBounds (resetPanel->chipButtons().size()));
    if (historyPanel != nullptr)
        historyPanel->setBounds (layout::historyBounds());
    if (padPanel != nullptr)
        padPanel->setBounds (layout::padPanelBounds());
}

//==============================================================================
void VeskPelquenEditor::openHistory()
{
    historyPanel = std::make_unique<ui::HistoryPanel> (processorRef.undoManager);
    historyPanel->onClose = [this] { closeLater (Panel::history); };
    historyPanel->onStatus = [this] (const juce::String& text) { say (text); };

    historyPanel->getProperties().set (namesOwnEditsProperty, true); // it only moves through the steps
    content.addAndMakeVisible (*historyPanel);
    lightPanelKey (Panel::history, true);
    layoutContent();
    historyPanel->grabKeyboardFocus();
}

void VeskPelquenEditor::openPad()
{
    auto midiMenu = [this] (std::vector<int> axes, const juce::String& title, juce::Component* at)
    {
        for (auto& a : axes)
            a += kNumParams; // the pad axes follow the parameters among the MIDI targets
        ui::showMidiMenuFor (processorRef, std::move (axes), title, at, [this] (const juce::String& s) { say (s); });
    };
    padPanel = std::make_unique<vesk::pad::Panel> (*processorRef.pad, padStyle(), std::move (midiMenu),
                                                   [this] (const juce::String& s) { say (s); });
    padPanel->onClose = [this] { closeLater (Panel::pad); };

    content.addAndMakeVisible (*padPanel);
    lightPanelKey (Panel::pad, true);
    layoutContent();
    padPanel->grabKeyboardFocus();
}

//==============================================================================
void VeskPelquenEditor::lightWxyzKey()
{
    auto* key = dynamic_cast<juce::Button*> (placed (Slot::wxyz));
    if (key == nullptr)
        return;
    const auto& pad = *processorRef.pad;
    // With the panel closed, the key stays lit while the pad is on and also driving or holding; on
    // alone leaves it dark. closePanel darkens the key regardless, and the next call here lights
    // it again if the pad is still active.
    const bool lit = padPanel != nullptr || (pad.isOn() && (pad.isDriveOn() || pad.isHold()));
    if (key->getToggleState() != lit)
        key->setToggleState (lit, juce::dontSendNotification);
}

void VeskPelquenEditor::followRandomDock()
{
    if (randomDock != nullptr)
        randomDock->setOriginal (processorRef.original.values.has_value(), processorRef.atOriginal);

    if (! processorRef.midiRandomRequest)
        return;
    // Cleared before the work, so one request gives one roll and a request set during the roll is
    // kept for the next call.
    processorRef.midiRandomRequest = false;
    if (randomDock == nullptr)
        toggleRandomDock();
    if (randomDock != nullptr)
        randomDock->roll();
}
