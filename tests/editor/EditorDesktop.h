#pragma once

#include "EditorRig.h"
#include "support/DesktopRig.h"

#include "model/UndoNames.h"
#include "views/TrigKeysLayout.h"

namespace vesk::test
{
// The editor on the desktop of the test program's X server, driven by real mouse
// events through its window's peer. Points are in design pixels of the editor's surface.
struct EditorOnDesktop : EditorRig
{
    std::unique_ptr<DesktopRig> desk;

    ~EditorOnDesktop() override { desk.reset(); }

    void show (bool standalone = true)
    {
        open (standalone);
        desk = std::make_unique<DesktopRig> (*editor, 0);
        pump (40);
    }

    // A point of the design surface in the editor's own coordinates.
    juce::Point<float> at (juce::Point<float> design) const { return editor->getLocalPoint (&editor->content, design); }

    juce::Point<float> centreOf (const juce::Component& c) const { return at (c.getBounds().toFloat().getCentre()); }

    // The centre of step key `slot` (0..15) of the step keys.
    juce::Point<float> stepKey (int slot) const
    {
        const auto& keys = editor->stepKeys;
        const auto box = pelquen::ui::trigkeys::keyBox (pelquen::ui::trigkeys::kFirstStepKey + slot,
                                                       (float) keys.getWidth(), (float) keys.getHeight());
        return at (box.getCentre() + keys.getPosition().toFloat());
    }

    void press (juce::Point<float> design, juce::ModifierKeys mods = DesktopRig::left) { desk->press (at (design), mods); }
    void pressAt (juce::Point<float> editorPoint, juce::ModifierKeys mods = DesktopRig::left) { desk->press (editorPoint, mods); }
    void dragTo (juce::Point<float> editorPoint) { desk->drag (editorPoint); }
    void releaseAt (juce::Point<float> editorPoint) { desk->release (editorPoint); }
    void clickAt (juce::Point<float> editorPoint, juce::ModifierKeys mods = DesktopRig::left) { desk->click (editorPoint, mods); }

    juce::StringArray undoLabels() const
    {
        juce::StringArray out;
        for (const auto& n : processor->undoManager.getUndoDescriptions())
            out.add (pelquen::ui::undoLabelOf (n));
        return out;
    }
};
} // namespace vesk::test
