#pragma once

#include "EditorRig.h"
#include "Printing.h"

#include "model/UndoNames.h"

namespace vesk::test
{
// The editor on the desktop at scale 1 (design pixels are window pixels), driven through its
// peer the way the window system drives it: hit test, the control's own handlers, then the
// editor's mouse listener. The modifier keys are set as the X11 peer sets them.
struct DesktopRig : EditorRig
{
    juce::ComponentPeer* peer = nullptr;
    juce::int64 clock = 0; // event times, ahead of the real clock
    bool buttonDown = false;

    ~DesktopRig() override
    {
        juce::ModifierKeys::currentModifiers = {};
        if (editor != nullptr)
            editor->removeFromDesktop();
    }

    void openOnDesktop (bool standalone = true)
    {
        open (standalone);
        editor->setSize (1200, 1100);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pump (50); // the first ticks
        peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        clock = juce::Time::currentTimeMillis();
    }

    static juce::ModifierKeys left (int keys = 0) { return juce::ModifierKeys (keys | juce::ModifierKeys::leftButtonModifier); }
    static juce::ModifierKeys right (int keys = 0) { return juce::ModifierKeys (keys | juce::ModifierKeys::rightButtonModifier); }

    void mouse (juce::Point<float> at, juce::ModifierKeys mods, int waitMs = 5)
    {
        // The real pointer goes along: the framework sends moves of its own from where it
        // really is, which would otherwise let go of a held press.
        juce::Desktop::setMousePosition (editor->localPointToGlobal (at).roundToInt());
        juce::ModifierKeys::currentModifiers = mods;
        // A new press comes long after the last one, so it never makes a double click.
        const bool pressed = mods.isAnyMouseButtonDown();
        clock = juce::jmax (clock + (pressed && ! buttonDown ? 1000 : 20), juce::Time::currentTimeMillis());
        buttonDown = pressed;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, clock);
        pump (waitMs);
    }

    // A click: down with the button (and keys), up with the keys only.
    void click (juce::Point<float> at, juce::ModifierKeys down, int waitMs = 5)
    {
        mouse (at, down, waitMs);
        mouse (at, down.withoutMouseButtons(), waitMs);
        juce::ModifierKeys::currentModifiers = {};
    }

    // waitMs 0: a flick, over before any timer runs (the parameter tree records nothing meanwhile).
    void drag (juce::Point<float> from, juce::Point<float> to, int steps = 12, int waitMs = 5)
    {
        mouse (from, left(), waitMs);
        for (int i = 1; i <= steps; ++i)
            mouse (from + (to - from) * ((float) i / (float) steps), left(), waitMs);
        mouse (to, {}, waitMs);
    }

    static juce::Point<float> centreOf (const juce::Component& c) { return c.getBounds().getCentre().toFloat(); }

    bool key (const juce::KeyPress& k) { return peer->handleKeyPress (k); }

    juce::StringArray undoLabels() const
    {
        juce::StringArray labels;
        for (const auto& name : processor->undoManager.getUndoDescriptions())
            labels.add (pelquen::ui::undoLabelOf (name));
        return labels;
    }

    // The parameter's own text of a plain value, as the gesture naming writes it.
    juce::String textOf (int index, float plain) const
    {
        auto* p = processor->params[(size_t) index];
        return p->getText (p->convertTo0to1 (plain), 24).trim();
    }
};
} // namespace vesk::test
