#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <type_traits>

namespace vesk::pelquen::ui
{
// A control that refuses to act on popup-menu clicks (the right button, or a click
// with Ctrl held), so that such a click can open the MIDI learn menu instead of
// moving or pressing the control. The event still travels on to mouse listeners of
// the parents; the control only declines to act on it.
// For T = juce::Slider, juce::TextButton and IconKey.
template <typename T>
class Learnable : public T
{
public:
    using T::T;

    static bool isPopupClick (const juce::MouseEvent& e) noexcept
    {
        return e.mods.isRightButtonDown() || e.mods.isCtrlDown();
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (! isPopupClick (e))
            T::mouseDown (e);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (isPopupClick (e))
            return;
        if constexpr (std::is_base_of_v<juce::Slider, T>)
            if (! this->isEnabled())
                return;
        T::mouseDrag (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! isPopupClick (e))
            T::mouseUp (e);
    }
};
} // namespace vesk::pelquen::ui
