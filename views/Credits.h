#pragma once

#include "views/CreditsLayout.h"
#include "views/CreditsLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vesk::thanks
{
// The credits page: a dark sheet over the whole window with the wordmark, the thanks
// and the names of `entries`, fading in line by line under a slow band of light. It
// scrolls when taller than the page less its hint strip; any click, Return, Esc or
// Space closes it. The owner keeps one for its whole life and shows it with showOver.
// Message thread only.
class Page : public juce::Component, public juce::Timer
{
public:
    using Item = thanks::Item;
    using Style = thanks::Style;

    explicit Page (const juce::String& title);
    ~Page() override;

    // How the page closes. showOver installs stop-the-timer-and-hide when it is empty.
    std::function<void()> onClose;

    // Covers the parent (becoming its child first if it is not one), shows the page
    // with the scroll and the clock at 0, runs the 33 ms timer and takes the focus.
    void showOver (juce::Component& parent);

    // The font of every line: the default face at the size with the extra kerning.
    static juce::Font engraved (float size, float kerning);

    const juce::String& getTitle() const noexcept { return title; }
    const std::vector<Item>& getItems() const noexcept { return items; }
    float getContentHeight() const noexcept { return contentHeight; }
    float getScroll() const noexcept { return scroll; }
    float getElapsed() const noexcept { return elapsed; } // seconds since shown, in timer ticks
    int getHover() const noexcept { return hover; }       // index of the name under the pointer, -1 for none

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    void timerCallback() override;

private:
    void close();
    void scrollTo (float position);
    void paintItem (juce::Graphics&, size_t index, float t, float bandX);

    const juce::String title;
    std::vector<Item> items;
    float scroll = 0.0f;
    float elapsed = 0.0f;
    float contentHeight = 0.0f;
    int hover = -1;

    // Made with the layout so painting measures nothing: each line's text fitted into its
    // box at its unscrolled whole-pixel place, and its width in its font.
    std::vector<juce::GlyphArrangement> fitted;
    std::vector<float> textWidths;
    HeaderText header;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Page)
};

// An invisible spot over the product name; a plain left click released inside it calls
// onClick. Popup-menu clicks (the right button, or Ctrl) are left alone. The owner gives
// it its tooltip and cursor.
class NameSpot : public juce::Component, public juce::SettableTooltipClient
{
public:
    NameSpot();
    ~NameSpot() override;

    std::function<void()> onClick;

    void mouseUp (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NameSpot)
};
} // namespace vesk::thanks
