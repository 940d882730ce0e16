#pragma once

#include "EditorRig.h"

#include "model/UndoNames.h"

#include <functional>

namespace vesk::test
{
// The editor in a window of its own on the test program's X server, driven through its
// peer: events take a user's route (hit test, the component's own handlers, then its
// mouse listeners). Points are given in the coordinates of a component inside the
// editor and go through the surface's scaling on the way in.
struct EditorDesktop : EditorRig
{
    static inline const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
    static inline const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
    static juce::ModifierKeys withLeft (int keys) { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | keys); }

    juce::int64 time = juce::Time::currentTimeMillis();

    void showEditor (bool standalone = true)
    {
        open (standalone);
        // Without a title bar the framework strips decorations through a property a bare X server lacks.
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setTopLeftPosition (0, 0);
        editor->setVisible (true);
        pump (60);
        ASSERT_NE (editor->getPeer(), nullptr);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModifierKeys::currentModifiers = {};
        pump (20);
        if (editor != nullptr)
            editor->removeFromDesktop();
    }

    void send (juce::Component& in, juce::Point<float> p, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        time += 20;
        editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, editor->getLocalPoint (&in, p), mods,
                                             juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, time);
        pump (5);
    }

    // A press, drags through the offsets from it, and the release, with these buttons and keys.
    void gesture (juce::Component& in, juce::Point<float> at, std::initializer_list<juce::Point<float>> offsets,
                  juce::ModifierKeys mods = left)
    {
        time += 1000; // never the second click of a double-click
        send (in, at, mods.withoutMouseButtons());
        send (in, at, mods);
        auto last = at;
        for (auto d : offsets)
            send (in, last = at + d, mods);
        send (in, last, mods.withoutMouseButtons());
        juce::ModifierKeys::currentModifiers = {};
    }

    void click (juce::Component& in, juce::Point<float> at, juce::ModifierKeys mods = left) { gesture (in, at, {}, mods); }

    // The undo history's labels, newest first, once the parameter tree has written every
    // pending move into it.
    juce::StringArray history()
    {
        processor->apvts.copyState();
        juce::StringArray labels;
        for (const auto& d : processor->undoManager.getUndoDescriptions())
            labels.add (pelquen::ui::undoLabelOf (d));
        return labels;
    }

    // Runs the message loop until the condition holds, for at most the given time.
    static bool waitFor (const std::function<bool()>& condition, int ms = 2000)
    {
        const auto end = juce::Time::currentTimeMillis() + ms;
        while (! condition())
        {
            if (juce::Time::currentTimeMillis() >= end)
                return false;
            pump (5);
        }
        return true;
    }

    static juce::Component* openMenu()
    {
        auto* modal = juce::ModalComponentManager::getInstance();
        return modal->getNumModalComponents() > 0 ? modal->getModalComponent (0) : nullptr;
    }
};
} // namespace vesk::test
