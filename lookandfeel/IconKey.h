#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk::pelquen::ui
{
// A key drawn as a rounded cap with a small vector icon instead of text.
class IconKey : public juce::Button
{
public:
    enum Type : int
    {
        kRandom = 0,  // a die showing five
        kUndo = 1,    // an arc turning left
        kRedo = 2,    // an arc turning right
        kHistory = 3, // a clock
        kReset = 4,   // a circle with a hand and a dot beyond it
        kMidi = 5,    // a round socket with five pins
        kPad = 7      // a square pad with cross lines and a puck
    };

    // The text is the key's name and its tooltip. Any other type draws no icon.
    IconKey (const juce::String& text, int iconType);

    int type = -1;

    // The icon alone in the 14 x 14 box at its top-left corner, in the current colour.
    static void drawIcon (juce::Graphics&, int iconType, juce::Point<float> topLeft);

protected:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconKey)
};
} // namespace vesk::pelquen::ui
