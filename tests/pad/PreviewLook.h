/*
 * Paints keys, sliders and the panel frame from a skin's palette, so pictures of the pad panel can
 * be judged without the instrument's own look. The skin number also picks the drawing style: 2
 * gets metal keys with a lamp and a tabbed frame, the others flat keys that invert when on. JUCE
 * calls the PreviewLook overrides while painting, whereas the frame is a free function for the
 * caller to draw.
 */
#pragma once

// A stand-in for the instrument's look, close enough to judge the pad panel's pictures:
// the skins' colours, flat or metal keys, the horizontal slider and the panel frame.

#include "PanelRig.h"

namespace vesk::test
{
inline juce::Font previewFont (float size)
{
    return juce::Font ("DejaVu Sans Condensed", "Book", juce::jmax (14.0f, size)).withExtraKerningFactor (0.06f);
}

// n must be 0 to 11, as only skin is clamped.
inline juce::Colour paletteColour (int skin, int n) { return juce::Colour (skinPalette (skin)[n]); }

inline juce::Font previewHeading (int skin, float size)
{
    // A size of 10.5 gives 7.56 here, so the floor of about 8.66 applies; the other skins ask for
    // 13.65, which previewFont raises to 14.
    if (skin == 1)
        return juce::Font ("DejaVu Sans", "Bold", juce::jmax (10.0f / 1.155f, 0.72f * size)).withExtraKerningFactor (0.2f);
    return previewFont (size < 16.0f ? 1.3f * size : size);
}

inline void drawPreviewFrame (juce::Graphics& g, juce::Rectangle<float> box, const juce::String& title, int skin)
{
    const auto c = [skin] (int n) { return paletteColour (skin, n); };
    if (skin == 2)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1f));
        g.fillRect (box);
        g.setColour (c (8).withAlpha ((juce::uint8) 0x8c));
        g.drawRect (box, 1.0f);
        const auto font = previewFont (12.5f).boldened();
        const auto t = title.trim();
        // The tab starts 1 px above the box and so covers a stretch of its top border; the 16
        // added to the text width leaves 8 px on each side.
        const juce::Rectangle<float> tab (box.getX() + 10, box.getY() - 1, font.getStringWidthFloat (t) + 16, 16);
        g.setColour (c (8));
        g.fillRect (tab);
        g.setColour (c (0).darker (0.4f));
        g.setFont (font);
        g.drawText (t, tab, juce::Justification::centred, true);
        return;
    }
    g.setColour (c (1).withAlpha ((juce::uint8) 0xdb));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (c (2));
    g.drawRoundedRectangle (box.reduced (0.5f), 4.0f, 1.0f);
    g.setColour (c (8).withAlpha ((juce::uint8) 0xd9));
    g.setFont (previewHeading (skin, 10.5f));
    g.drawText (title, juce::Rectangle<float> (box.getX() + 12, box.getY() + 9, 300, 15), juce::Justification::centredLeft, true);
}

class PreviewLook : public juce::LookAndFeel_V4
{
public:
    explicit PreviewLook (int skinToUse) : skin (skinToUse)
    {
        setColour (juce::ResizableWindow::backgroundColourId, c (0));
        setColour (juce::TextButton::buttonColourId, c (4));
        setColour (juce::TextButton::textColourOffId, c (8));
    }

    void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool highlighted, bool down) override
    {
        const float w = (float) b.getWidth(), h = (float) b.getHeight();
        const auto r = b.getLocalBounds().toFloat().reduced (0.5f);
        const bool on = b.getToggleState();
        if (skin == 2)
        {
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
            // The shadow has the body's size but sits 1.2 px lower, so only a thin edge shows
            // below the key.
            g.fillRoundedRectangle ({ 1, 2.2f, w - 2, h - 2 }, 3.0f);
            const juce::Rectangle<float> body (1, 1, w - 2, h - 2);
            // Pressing removes only the brightening at the top; the lower end stays the same.
            g.setGradientFill ({ down ? c (4) : c (4).brighter (0.15f), 0, 1, c (4).darker (0.35f), 0, h - 1, false });
            g.fillRoundedRectangle (body, 3.0f);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (highlighted ? 0x33 : 0x14)));
            g.drawRoundedRectangle (body, 3.0f, 0.8f);
            if (on)
            {
                g.setColour (c (9).withAlpha ((juce::uint8) 0x59));
                g.fillEllipse (8 - 5.5f, h / 2 - 5.5f, 11, 11);
            }
            // The lamp goes over the wider glow, so it must be drawn after it.
            g.setColour (on ? c (9) : juce::Colour (0xff3a1612));
            g.fillEllipse (8 - 2.5f, h / 2 - 2.5f, 5, 5);
            return;
        }
        // A key that is on ignores hover and gets no border; drawButtonText pairs this light fill
        // with the dark c (3).
        if (on)
        {
            g.setColour (c (8).withAlpha ((juce::uint8) 0xd9));
            g.fillRoundedRectangle (r, 3.0f);
            return;
        }
        g.setColour (highlighted ? c (4).brighter (0.06f) : c (3));
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (highlighted ? c (8).withAlpha ((juce::uint8) 0x73) : c (2));
        g.drawRoundedRectangle (r, 3.0f, 1.0f);
    }

    void drawButtonText (juce::Graphics& g, juce::TextButton& b, bool highlighted, bool) override
    {
        const bool on = b.getToggleState();
        if (skin == 2)
            g.setColour (highlighted ? c (8) : c (8).withAlpha ((juce::uint8) 0xe0));
        else
            g.setColour (on ? c (3) : highlighted ? c (8) : legible (c (7), c (1), 5.0f));
        g.setFont (previewFont (12.0f));
        auto area = b.getLocalBounds();
        // Skin 2 gives up 10 px at the left, which moves the centred caption 5 px away from the
        // lamp.
        area.removeFromLeft (juce::jmin (skin == 2 ? 10 : 0, area.getWidth()));
        g.drawFittedText (b.getButtonText(), area, juce::Justification::centred, 1, 0.75f);
    }

    // position is already a pixel x, not the slider's value: with x 10 and position 60 the bar is
    // 50 px long and the marker spans 59 to 61.
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float position, float, float,
                           juce::Slider::SliderStyle, juce::Slider&) override
    {
        const float cy = (float) y + (float) height / 2.0f;
        g.setColour (c (6));
        g.fillRect ((float) x, cy - 0.5f, (float) width, 1.0f);
        g.setColour (c (8).withAlpha ((juce::uint8) 0xcc));
        g.fillRect ((float) x, cy - 1.5f, position - (float) x, 3.0f);
        g.fillRect (position - 1.0f, cy - 5.5f, 2.0f, 11.0f);
    }

private:
    juce::Colour c (int n) const { return paletteColour (skin, n); }
    int skin;
};
} // namespace vesk::test
