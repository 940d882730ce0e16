#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk::test
{
// The menu open in front (the modal list's first), if any. Menus open asynchronously on
// loaded machines: wait for this, never for a fixed time.
inline juce::Component* openMenu()
{
    auto* modal = juce::ModalComponentManager::getInstance();
    return modal->getNumModalComponents() > 0 ? modal->getModalComponent (0) : nullptr;
}

// Closes the pop-up menus that are open; whether there were any.
inline bool closeMenus() { return juce::PopupMenu::dismissAllActiveMenus(); }
} // namespace vesk::test
