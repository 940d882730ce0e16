#pragma once

#include "support/EditorRig.h"
#include "support/OpenMenus.h"
#include "support/PeerMouse.h"

#include "model/UndoNames.h"

#include <initializer_list>
#include <optional>

namespace vesk::test
{
// The editor in a window of its own on the test program's X server, driven by real mouse
// events through its window's peer. Points are in the editor's own coordinates unless a
// method takes a component, whose coordinates they are then; at (design) turns a point of
// the design surface into the editor's.
struct EditorOnDesktop : EditorRig
{
    std::optional<PeerMouse> pointer;

    // Opens the processor and the editor and shows the editor, at the size it opens at.
    void show (bool standalone = true)
    {
        open (standalone);
        putOnDesktop();
    }

    // Shows the editor opened already; the message loop runs a while after every event.
    void putOnDesktop (int settleMs = 5)
    {
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pump (60); // the first ticks
        ASSERT_NE (editor->getPeer(), nullptr);
        pointer.emplace (*editor);
        pointer->settleMs = settleMs;
    }

    // The editor at scale 1 (design pixels are window pixels).
    void useDesignSize() { editor->setSize (1200, 1100); }

    void TearDown() override
    {
        closeMenus();
        PeerMouse::forgetButtons();
        if (editor != nullptr && editor->isOnDesktop())
        {
            pump (20);
            editor->removeFromDesktop();
        }
    }

    juce::ComponentPeer& peer() const { return *editor->getPeer(); }

    // The window system gives the window its focus when it likes; waits for it, then for the
    // focus events that follow the first.
    bool waitForFocus()
    {
        editor->grabKeyboardFocus();
        const bool focused = waitFor ([this] { return editor->hasKeyboardFocus (true); });
        pump (100);
        return focused;
    }

    bool key (const juce::KeyPress& k) { return peer().handleKeyPress (k); }

    // A point of the design surface in the editor's own coordinates.
    juce::Point<float> at (juce::Point<float> design) const { return editor->getLocalPoint (&editor->content, design); }

    // A point of a component inside the editor, and its centre, in the editor's coordinates.
    juce::Point<float> pointIn (const juce::Component& c, juce::Point<float> p) const { return editor->getLocalPoint (&c, p); }
    juce::Point<float> centreIn (const juce::Component& c) const { return pointIn (c, c.getLocalBounds().getCentre().toFloat()); }

    void press (juce::Point<float> design, juce::ModifierKeys mods = PeerMouse::left) { pointer->press (at (design), mods); }
    void pressAt (juce::Point<float> editorPoint, juce::ModifierKeys mods = PeerMouse::left) { pointer->press (editorPoint, mods); }
    void moveTo (juce::Point<float> editorPoint) { pointer->move (editorPoint); }
    void dragTo (juce::Point<float> editorPoint) { pointer->drag (editorPoint); }
    void releaseAt (juce::Point<float> editorPoint) { pointer->release (editorPoint); }
    void clickAt (juce::Point<float> editorPoint, juce::ModifierKeys mods = PeerMouse::left) { pointer->click (editorPoint, mods); }

    // One event, and a whole gesture, at points of a component inside the editor.
    void send (juce::Component& in, juce::Point<float> p, juce::ModifierKeys mods) { pointer->send (pointIn (in, p), mods); }
    void gesture (juce::Component& in, juce::Point<float> p, std::initializer_list<juce::Point<float>> offsets,
                  juce::ModifierKeys mods = PeerMouse::left)
    {
        pointer->press (pointIn (in, p), mods);
        auto last = p;
        for (auto d : offsets)
            pointer->drag (pointIn (in, last = p + d));
        pointer->release (pointIn (in, last));
    }
    void click (juce::Component& in, juce::Point<float> p, juce::ModifierKeys mods = PeerMouse::left) { gesture (in, p, {}, mods); }

    static juce::Component* openMenu() { return test::openMenu(); }

    // The undo history's labels, newest first.
    juce::StringArray undoLabels() const
    {
        juce::StringArray labels;
        for (const auto& name : processor->undoManager.getUndoDescriptions())
            labels.add (pelquen::ui::undoLabelOf (name));
        return labels;
    }

    // The same once the parameter tree has written every pending move into it.
    juce::StringArray history()
    {
        processor->apvts.copyState();
        return undoLabels();
    }
};
} // namespace vesk::test
