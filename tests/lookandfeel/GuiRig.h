#pragma once

#include "PrivateDisplay.h"

#include "lookandfeel/LookAndFeel.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk::test
{
// The framework opens an X display as it starts, ":0.0" when DISPLAY is empty, and
// exits when that server goes away; each program that includes this gets its own.
inline auto* const privateDisplay = ::testing::AddGlobalTestEnvironment (new PrivateDisplay);

// The product's look and feel as the desktop default (so fonts resolve to the embedded
// faces), with the skin put back afterwards. One per test.
class LookRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedSkin = pelquen::currentSkin;
        lnf = std::make_unique<pelquen::LookAndFeel>();
        lnf->makeDefault();
    }

    void TearDown() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        lnf.reset();
        pelquen::currentSkin = savedSkin;
    }

    void useSkin (int skin)
    {
        pelquen::currentSkin = skin;
        lnf->applyColours();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<pelquen::LookAndFeel> lnf;
    int savedSkin = 1;
};

// Paints a component alone into a transparent image of its size.
inline juce::Image paintAlone (juce::Component& c, float scale = 1.0f)
{
    juce::Image img (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale),
                     juce::roundToInt ((float) c.getHeight() * scale), true);
    juce::Graphics g (img);
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paintEntireComponent (g, false);
    return img;
}

// Paints with a painter function into a transparent image.
template <typename Fn>
juce::Image paintWith (int w, int h, Fn&& fn)
{
    juce::Image img (juce::Image::ARGB, w, h, true);
    juce::Graphics g (img);
    fn (g);
    return img;
}

// A picture drawn in logical units at a magnification, and read back in logical units.
struct Probe
{
    juce::Image image;
    float scale = 1.0f;

    template <typename Fn>
    Probe (int w, int h, float magnification, Fn&& draw)
        : image (juce::Image::ARGB, juce::roundToInt ((float) w * magnification), juce::roundToInt ((float) h * magnification), true),
          scale (magnification)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        draw (g);
    }

    // The colour at a logical point (un-premultiplied).
    juce::Colour at (float x, float y) const
    {
        return image.getPixelAt (juce::jlimit (0, image.getWidth() - 1, (int) std::floor (x * scale)),
                                 juce::jlimit (0, image.getHeight() - 1, (int) std::floor (y * scale)));
    }
    juce::Colour at (juce::Point<float> p) const { return at (p.x, p.y); }
};

// The pixel as an opaque-comparable ARGB value (un-premultiplied by the image).
inline juce::uint32 pixel (const juce::Image& img, int x, int y) { return img.getPixelAt (x, y).getARGB(); }

// How far two colours lie apart, largest channel difference (alpha included).
inline int distance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                       std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()));
}

// Number of pixels in the rectangle whose colour lies within tolerance of the colour.
inline int countNear (const juce::Image& img, juce::Rectangle<int> area, juce::Colour c, int tolerance)
{
    int n = 0;
    area = area.getIntersection (img.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (distance (img.getPixelAt (x, y), c) <= tolerance)
                ++n;
    return n;
}

inline void writePng (const juce::Image& img, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (img, out);
}
} // namespace vesk::test
