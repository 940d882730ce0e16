#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vesk::pelquen::ui
{
// A tick-then-act panel: chips for the parts, quick picks that tick a set of them, an
// amount, and the act, close and ORIGINAL keys. It changes nothing itself: the act hands
// the ticked keys and the amount to onRoll. The editor builds two: RANDOM and RESET.
// It never deletes itself: its close key and Esc call onClose.
class RandomDock : public juce::Component
{
public:
    struct Chip
    {
        juce::String key; // also the chip's text
        juce::String tooltip;
    };

    struct Quick
    {
        juce::String label;
        juce::StringArray keys;
    };

    // The texts; the defaults are the RANDOM dock's.
    struct Words
    {
        juce::String title { "RANDOM" };
        juce::String act { "ROLL" };
        juce::String close { "CLOSE" };
        juce::String actTooltip { "ROLL (RETURN): roll again. Every roll is one undo step" };
        juce::String closeTooltip { "Close RANDOM (ESC; the RANDOM key opens it again)" };
        juce::String hint { "TICK WHAT CHANGES, THEN ROLL" };
        bool showAmount = true;
    };

    class ChipButton : public juce::TextButton
    {
    public:
        explicit ChipButton (const juce::String& chipKey) : juce::TextButton (chipKey), key (chipKey) {}
        const juce::String key;
    };

    RandomDock (std::vector<Chip> chips, std::vector<Quick> quicks, const juce::StringArray& initiallyTicked, Words words);
    // With the RANDOM words.
    RandomDock (std::vector<Chip> chips, std::vector<Quick> quicks, const juce::StringArray& initiallyTicked);
    ~RandomDock() override;

    std::function<void (const juce::StringArray& keys, float amount)> onRoll;
    std::function<void()> onClose;
    std::function<void()> onOriginal;

    // The act: the ticked keys in chip order and the amount 0..1, when anything is ticked.
    void roll();
    // Ticks exactly the chips whose keys are listed.
    void pick (const juce::StringArray& keys);
    // Shows or hides the ORIGINAL key; back: it reads "BACK TO RANDOM".
    void setOriginal (bool visible, bool back);

    // The amount, "|", then the ticked keys in chip order joined by single spaces.
    juce::String getState() const;
    // Restores a getState string; one without "|" is ignored.
    void setState (const juce::String& state);

    // The outcome of the last act, drawn in place of the hint while not empty.
    juce::String message;

    // Where everything goes in a dock of width x height.
    struct Layout
    {
        std::vector<juce::Rectangle<int>> chips, quicks;
        juce::Rectangle<int> amount, act, close, original;
        bool wide = true;
    };
    // quickWidths: each quick pick's label width in the body font at 12.5.
    static Layout layout (int width, int height, int numChips, const std::vector<int>& quickWidths, bool originalBack);

    // The caption beside the amount: "SUBTLE", "MILD", "BOLD" or "WILD", two blanks and the percentage.
    static juce::String amountCaption (double value);

    const juce::OwnedArray<ChipButton>& chipButtons() const noexcept { return chips; }
    const juce::OwnedArray<juce::TextButton>& quickButtons() const noexcept { return quicks; }
    juce::TextButton& actKey() noexcept { return act; }
    juce::TextButton& closeKey() noexcept { return close; }
    juce::TextButton& originalKey() noexcept { return original; }
    juce::Slider& amountSlider() noexcept { return amount; }
    bool isWide() const noexcept { return wide; }

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    void tickRule();
    juce::StringArray tickedKeys() const;

    juce::OwnedArray<ChipButton> chips;
    juce::OwnedArray<juce::TextButton> quicks;
    std::vector<juce::StringArray> quickKeys;
    juce::TextButton act { "ROLL" };
    juce::TextButton close { "CLOSE" };
    juce::TextButton original { "ORIGINAL" };
    juce::Slider amount;
    Words words;
    bool wide = true;
    int originalState = -1; // back + 2 * visible of the last setOriginal

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RandomDock)
};
} // namespace vesk::pelquen::ui
