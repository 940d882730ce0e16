#include "PanelRig.h"
#include "support/Pictures.h"
#include "PreviewLook.h"
#include "pad/panel/PadLayout.h"
#include "pad/panel/PadTexts.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;

namespace
{
juce::Image paintPanel (pad::Panel& panel, bool withKeys = false)
{
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    juce::Graphics g (image);
    if (withKeys)
        panel.paintEntireComponent (g, false);
    else
        panel.paint (g);
    return image;
}

juce::uint32 pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getARGB(); }

// A point of the pad surface clear of the grid, the labels, the read-out, the rings and the dot
// at its start (the middle), and of the corner pulls.
juce::Point<int> bareSurface (juce::Rectangle<int> padArea)
{
    const auto inner = pad::innerSquare (padArea);
    return { inner.getX() + inner.getWidth() / 8 + 3, inner.getY() + inner.getHeight() * 5 / 8 + 5 };
}

TEST (PadPanelPaint, SurfaceIsTheFillColourInEverySkin)
{
    for (int skin = 0; skin < 3; ++skin)
    {
        for (const bool corners : { false, true })
        {
            SCOPED_TRACE (juce::String (skin) + (corners ? " corners" : " axes"));
            test::PanelRig r;
            if (corners)
                r.engine.applyTemplate (r.engine.setup.builtIns.back(), false);
            auto style = test::skinStyle (skin);
            style.font = test::previewFont;
            style.frame = [skin] (juce::Graphics& g, juce::Rectangle<float> box, const juce::String& title) {
                test::drawPreviewFrame (g, box, title, skin);
            };
            auto& panel = r.open (style);
            r.tickPanel();
            const auto image = paintPanel (panel, true);
            const auto at = bareSurface (panel.getPadArea());
            EXPECT_EQ (pixel (image, at.x, at.y), test::skinPalette (skin)[3]);
            EXPECT_EQ (style.fill.getARGB(), test::skinPalette (skin)[3]);
        }
    }
}

// The hint line and the SIZE read-out, drawn over the panel's own background: the panel's
// pixels there are exactly those of the expected text in the dim colour.
TEST (PadPanelPaint, HintLineAndSizeReadOut)
{
    EXPECT_EQ (pad::hintText (""), "DRAG X / Y   OPTION-DRAG Z   SHIFT-DRAG W   RIGHT-CLICK: MIDI LEARN");
    EXPECT_EQ (pad::hintText ("THE TAIL (I)"),
               "THE TAIL (I)   DRAG X / Y   OPTION-DRAG Z   SHIFT-DRAG W   RIGHT-CLICK: MIDI LEARN");
    EXPECT_EQ (pad::sizeText (0.7f), "SIZE  70%");
    EXPECT_EQ (pad::sizeText (0.114f), "SIZE  11%");
    EXPECT_EQ (pad::sizeText (1.0f), "SIZE  100%");

    test::PanelRig r;
    auto style = test::skinStyle (1);
    style.title = "";
    auto& panel = r.open (style);

    const auto expected = [&] (const juce::String& text, juce::Rectangle<int> box) {
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        juce::Graphics g (image);
        g.setColour (style.background.withAlpha ((juce::uint8) 0xf5));
        g.fillRoundedRectangle (panel.getLocalBounds().toFloat(), 3.0f);
        g.setColour (style.dim);
        g.setFont (style.makeFont (11.0f));
        g.drawText (text, box, juce::Justification::centredLeft, true);
        return image;
    };
    const auto sameIn = [] (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> box) {
        int differ = 0, inked = 0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
            {
                differ += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
                inked += a.getPixelAt (x, y) != a.getPixelAt (box.getX(), box.getY()) ? 1 : 0;
            }
        return std::pair { differ, inked };
    };

    const juce::Rectangle<int> hintBox { 64, 12, 550, 24 }, sizeBox { 560, 136, 128, 14 };
    for (const auto& [templateName, size] : { std::pair { "THE TAIL (I)", 0.7 }, std::pair { "", 0.25 } })
    {
        SCOPED_TRACE (templateName);
        r.engine.set ("template", juce::String (templateName));
        r.engine.set ("size", size);
        const auto image = paintPanel (panel);
        const auto [hintDiffer, hintInk] = sameIn (image, expected (pad::hintText (templateName), hintBox), hintBox);
        EXPECT_EQ (hintDiffer, 0);
        EXPECT_GT (hintInk, 200);
        const auto [sizeDiffer, sizeInk] = sameIn (image, expected (pad::sizeText ((float) size), sizeBox), sizeBox);
        EXPECT_EQ (sizeDiffer, 0);
        EXPECT_GT (sizeInk, 20);
        // And not by chance: another text differs.
        EXPECT_GT (sameIn (image, expected ("SIZE  71%", sizeBox), sizeBox).first, 0);
    }
}

TEST (PadPanelPaint, DotTrailDrivePathAndTheOffCover)
{
    test::PanelRig r;
    const auto style = test::skinStyle (0);
    auto& panel = r.open (style);
    r.tickPanel();
    const auto pad = panel.getPadArea();
    const auto point = [&] (float x, float y) { return pad::padToPointer (pad, x, y).roundToInt(); };
    const auto fill = style.fill.getARGB();
    const auto touched = [&] (const juce::Image& image, juce::Point<int> at) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (pixel (image, at.x + dx, at.y + dy) != fill)
                    return true;
        return false;
    };

    // The dot: the text colour, the accent while the pointer holds the pad.
    const auto dot = point (0.5f, 0.5f);
    EXPECT_EQ (pixel (paintPanel (panel), dot.x + 2, dot.y + 2), style.text.getARGB());
    r.engine.press();
    EXPECT_EQ (pixel (paintPanel (panel), dot.x + 2, dot.y + 2), style.accent.getARGB());
    r.engine.release();

    // The trail: the old place of a moved dot still shows, and fades away.
    r.rig.moveAxis (0, 0.125f);
    r.rig.moveAxis (1, 0.875f);
    r.tickPanel();
    r.rig.moveAxis (0, 0.875f);
    r.rig.moveAxis (1, 0.125f);
    r.tickPanel();
    const auto faded = point (0.125f, 0.875f);
    EXPECT_TRUE (touched (paintPanel (panel), faded));
    for (int t = 0; t < 26; ++t)
        r.tickPanel();
    EXPECT_FALSE (touched (paintPanel (panel), faded));

    // The drive path: a CIRCLE of reach 0.35 around the centre, drawn only while DRIVE runs.
    r.rig.moveAxis (0, 0.5f);
    r.rig.moveAxis (1, 0.5f);
    const float pi6 = juce::MathConstants<float>::pi / 6.0f; // the path's 9th point, clear of the grid
    const auto onPath = point (0.5f + 0.35f * std::cos (pi6), 0.5f + 0.35f * std::sin (pi6));
    EXPECT_FALSE (touched (paintPanel (panel), onPath));
    panel.toggleDrive();
    EXPECT_TRUE (touched (paintPanel (panel), onPath));
    panel.toggleDrive();

    // Off: the surface goes under the translucent background, the dot still drawn beneath.
    panel.toggleOn();
    const auto image = paintPanel (panel);
    const auto bare = bareSurface (pad);
    const auto covered = image.getPixelAt (bare.x, bare.y);
    const auto expected = style.fill.overlaidWith (style.background.withAlpha ((juce::uint8) 0xb2));
    EXPECT_NEAR (covered.getRed(), expected.getRed(), 1);
    EXPECT_NEAR (covered.getGreen(), expected.getGreen(), 1);
    EXPECT_NEAR (covered.getBlue(), expected.getBlue(), 1);
    EXPECT_NE (image.getPixelAt (dot.x + 2, dot.y + 2), covered);
}

// Nothing of the pad is drawn off it: the rings and letters of a dot at the edge, and a long
// read-out, stop at the pad instead of running over the keys beside it (which the timer's
// repaint of the pad alone would leave behind).
TEST (PadPanelPaint, PadContentsStayOnThePad)
{
    test::PanelRig r ([] (pad::Engine::Setup&) {}, true);
    auto style = test::skinStyle (1);
    style.font = test::previewFont;
    auto& panel = r.open (style);
    const auto pad = panel.getPadArea();
    const auto beside = juce::Rectangle<int> (0, pad.getY(), pad.getX(), pad.getHeight()); // keys, gap
    const auto sameBeside = [&] (const juce::Image& a, const juce::Image& b) { return vesk::test::samePixels (a, b, beside); };

    r.engine.set ("t0", juce::String());
    r.engine.set ("t1", juce::String());
    r.rig.moveAxis (0, 0.9f);
    const auto plain = paintPanel (panel);

    // At the left edge the W ring and its letter reach 17 pixels past the pad.
    r.rig.moveAxis (0, 0.0f);
    EXPECT_TRUE (sameBeside (paintPanel (panel), plain));

    // In the right half the read-out box starts 262 left of the dot, far into the keys.
    r.engine.applyTemplate (r.engine.setup.builtIns.front(), false);
    r.rig.moveAxis (0, 0.6f);
    EXPECT_TRUE (sameBeside (paintPanel (panel), plain));
}

// The ring letters sit centred on their points whole, also in a font wider than their 10-pixel box.
TEST (PadPanelPaint, RingLettersShowWhole)
{
    test::PanelRig r;
    auto style = test::skinStyle (0);
    style.font = test::previewFont; // 14 high: a "W" is wider than 10
    auto& panel = r.open (style);
    const auto dot = pad::padToPointer (panel.getPadArea(), 0.5f, 0.5f).toInt();
    const auto image = paintPanel (panel);
    for (const int side : { -1, 1 })
    {
        SCOPED_TRACE (side);
        int ink = 0;
        for (int y = dot.y - 7; y <= dot.y + 7; ++y)
            for (int x = dot.x + side * 25 - 6; x <= dot.x + side * 25 + 6; ++x)
                if (y != dot.y && image.getPixelAt (x, y).getBrightness() > style.fill.getBrightness() + 0.3f)
                    ++ink;
        EXPECT_GT (ink, 10);
    }
}

// Pictures to look at: the three skins in both modes, written when VESK_PAD_SHOTS names a folder.
TEST (PadPanelPaint, PreviewShots)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("VESK_PAD_SHOTS", {});
    for (int skin = 0; skin < 3; ++skin)
    {
        test::PreviewLook look (skin);
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        for (const char* shot : { "axes", "corners", "off" })
        {
            const bool corners = juce::String (shot) == "corners";
            test::PanelRig r ([] (pad::Engine::Setup&) {}, true);
            auto& e = r.engine;
            if (juce::String (shot) == "off")
            {
                e.set ("on", false);
                r.rig.moveAxis (0, 0.7f);
                r.rig.moveAxis (1, 0.3f);
            }
            else if (corners)
            {
                e.applyTemplate (e.setup.builtIns[7], false);
                r.rig.moveAxis (0, 0.3f);
                r.rig.moveAxis (1, 0.62f);
            }
            else
            {
                e.setHold (true);
                e.setDrive (true);
                e.set ("shape", 1);
                r.rig.moveAxis (0, 0.36f);
                r.rig.moveAxis (1, 0.58f);
                r.rig.moveAxis (2, 0.65f);
                r.rig.moveAxis (3, 0.3f);
            }
            auto style = test::skinStyle (skin);
            style.font = test::previewFont;
            style.frame = [skin] (juce::Graphics& g, juce::Rectangle<float> box, const juce::String& title) {
                test::drawPreviewFrame (g, box, title, skin);
            };
            auto& panel = r.open (style);
            panel.setLookAndFeel (&look);
            // A short history for the trail.
            for (int k = 0; k < 12; ++k)
            {
                r.rig.moveAxis (0, r.rig.axisValue (0) + 0.012f);
                r.rig.moveAxis (1, r.rig.axisValue (1) - 0.008f);
                r.tickPanel();
            }
            juce::Image image (juce::Image::ARGB, 1400, 600, true);
            {
                juce::Graphics g (image);
                g.fillAll (juce::Colour (test::skinPalette (skin)[0]));
                g.addTransform (juce::AffineTransform::scale (2.0f));
                panel.paintEntireComponent (g, false);
            }
            EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0xff);
            if (folder.isNotEmpty())
            {
                juce::File out (juce::File (folder).getChildFile ("pad-skin" + juce::String (skin) + "-" + shot + ".png"));
                out.deleteFile();
                juce::FileOutputStream stream (out);
                juce::PNGImageFormat().writeImageToStream (image, stream);
            }
            panel.setLookAndFeel (nullptr);
        }
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
}
} // namespace
