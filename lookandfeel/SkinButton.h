#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk::pelquen::ui
{
// The round key that opens the view menu (skins and sizes): a circle, its right half filled.
class SkinButton : public juce::Button
{
public:
    explicit SkinButton (const juce::String& name);

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SkinButton)
};
} // namespace vesk::pelquen::ui
