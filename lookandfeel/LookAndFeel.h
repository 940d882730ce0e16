#pragma once

#include "lookandfeel/Legible.h"
#include "lookandfeel/Skin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace vesk::pelquen
{
// The product's one look and feel. It owns the body face and the framework colour
// table; every drawing routine reads the palette of currentSkin when it draws, so a
// skin change shows at the next repaint (menus and tooltips after applyColours()).
//
// Controls steer the drawing through component properties:
//   "style"   keys: "pill" (default), "roll", "icon", "preset"
//   "side"    knobs: "roll" lights in colour 9, anything else in colour 8
//   "bipolar" knobs: the lit arc grows from the middle of the travel
//   "heard"   what the engine used while it differs from the control: a number 0..1
//             on knobs and vertical faders, a bool on keys and combo boxes
//
// Fonts resolve through the desktop's default look and feel, so the owner makes this
// one the default with makeDefault(). When a default instance is destroyed it hands
// the default to another live instance (a second editor still open), or clears it.
// Message thread only.
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();
    ~LookAndFeel() override;

    // Makes this the desktop's default look and feel and drops cached faces, so that
    // every font made from now on resolves to the embedded faces.
    void makeDefault();

    // Writes the current skin's palette into the framework colour table.
    void applyColours();

    // One framework colour and where it comes from: palette colour n at an alpha.
    struct ColourEntry
    {
        int id;
        int colour;
        juce::uint8 alpha;
    };
    static const std::array<ColourEntry, 18> colourTable;

    //==============================================================================
    // Fonts. They read only the current skin.

    // The body face (Saira Condensed SemiBold) at max (14, size), kerning 0.06.
    static juce::Font font (float size);

    // Syncopate Bold at max (10 / 1.155, 0.72 size), kerning 0.2, on skins with
    // Syncopate headings; otherwise font (size < 16 ? 1.3 size : size).
    static juce::Font heading (float size);

    // The default monospaced family, style "Regular", at max (10, size), kerning 0.04.
    // Numbers, badges and the "▸" mark are drawn in it.
    static juce::Font data (float size);

    // The tooltip text wrapped by words at the width, balanced, in font (13.5) and colour 8.
    static juce::TextLayout tooltipLayout (const juce::String& text, float width);

    //==============================================================================
    // Painters the views and the editor share.

    // A value field: combo boxes, unlit keys, the views' own read-outs.
    static void drawField (juce::Graphics&, juce::Rectangle<float> box, bool highlighted);

    // The frame of a panel or module. A flat-skin title whose first word is all digits
    // ("10  THE MIXER") shows that word as a badge. The float is not used.
    static void drawPanel (juce::Graphics&, juce::Rectangle<float> box, float, const juce::String& title, bool lit);

    // The key's "heard" bool when present, otherwise its toggle state.
    static bool shownOn (const juce::Button&);

    //==============================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    int getPopupMenuBorderSize() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool down,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float position, float minPosition, float maxPosition,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float position, float startAngle, float endAngle, juce::Slider&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> mouse,
                                           juce::Rectangle<int> area) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

private:
    juce::Typeface::Ptr bodyTypeface; // the default sans-serif face of this look and feel

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};
} // namespace vesk::pelquen
