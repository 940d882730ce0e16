#include "support/EditorRig.h"

#include <cmath>

using namespace vesk::pelquen;
using vesk::test::EditorRig;

namespace
{
int distance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

juce::Image paintEditor (juce::Component& c)
{
    juce::Image img (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (img);
    c.paintEntireComponent (g, false);
    return img;
}

// The ground under the panels at design height y: the vertical gradient of colour 0.
juce::Colour groundAt (const Palette& p, float y)
{
    const auto c0 = p.colour (0);
    const juce::ColourGradient grad (c0.brighter (p.metal ? 0.12f : 0.06f), 0.0f, 0.0f,
                                     c0.darker (p.metal ? 0.3f : 0.25f), 0.0f, 1100.0f, false);
    return grad.getColourAtPosition (y / 1100.0f);
}

void save (const juce::Image& img, const juce::String& name)
{
    auto f = juce::File::getCurrentWorkingDirectory().getChildFile (name);
    f.deleteFile();
    juce::FileOutputStream out (f);
    juce::PNGImageFormat().writeImageToStream (img, out);
}
} // namespace

struct EditorPaint : EditorRig
{
    void SetUp() override
    {
        open();
        ASSERT_TRUE (waitForTicks (1)); // what the first tick shows is in every picture
    }
};

TEST_F (EditorPaint, LetterboxMarginAndPanelBodyInEverySkin)
{
    for (int skin : { kSkinLuzNegra, kSkinVesk, kSkinAcero })
    {
        SCOPED_TRACE (getSkinName (skin));
        currentSkin = skin;
        editor->lookAndFeel.applyColours();
        const auto& p = palette();

        editor->setSize (1600, 900);
        const auto img = paintEditor (*editor);
        // Margins in colour 0, left and right of the 982 px surface.
        for (auto pt : { juce::Point<int> (100, 450), juce::Point<int> (5, 5), juce::Point<int> (1590, 890) })
            EXPECT_EQ (img.getPixelAt (pt.x, pt.y).getARGB(), p.colour (0).getARGB()) << pt.toString();

        // A bare spot of the OSC panel at scale 1: the panel fill over the ground.
        editor->setSize (1200, 1100);
        const auto one = paintEditor (*editor);
        const juce::Point<int> body (1160, 200);
        const auto expected = p.metal ? groundAt (p, 200.0f).overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 0x1f))
                                      : groundAt (p, 200.0f).overlaidWith (p.colour (1, 0xdb));
        EXPECT_LE (distance (one.getPixelAt (body.x, body.y), expected), 3)
            << one.getPixelAt (body.x, body.y).toDisplayString (true) << " vs " << expected.toDisplayString (true);
        save (one, "editor-" + getSkinName (skin).replaceCharacter (' ', '-') + ".png");

        // The metal skin's side rails are wood; the others show their ground there.
        const auto rail = one.getPixelAt (8, 600);
        if (p.metal)
            EXPECT_GT (rail.getRed() - rail.getBlue(), 25) << rail.toDisplayString (false);
        else
            EXPECT_LE (distance (rail, groundAt (p, 600.0f)), 12) << rail.toDisplayString (false);
    }
}

TEST_F (EditorPaint, AHeldStepFramesTheVoicePanelsAndDotsItsLocks)
{
    editor->setSize (1200, 1100);
    const auto before = paintEditor (*editor);

    editor->holdStep (4);
    widgetOf<juce::Slider> (kCutoff).setValue (900.0, juce::sendNotificationSync);
    const auto held = paintEditor (*editor);
    save (held, "editor-held-step.png");

    const juce::Colour amber (0xffffb02a);
    // The lock dot at the top right of CUTOFF (770, 250, 54, 54).
    EXPECT_LE (distance (held.getPixelAt (825, 251), amber), 40) << held.getPixelAt (825, 251).toDisplayString (false);
    EXPECT_GT (distance (before.getPixelAt (825, 251), amber), 80);
    // The amber frame just inside the OSC panel's edge, and none round the SEQUENCER.
    const auto frame = held.getPixelAt (753, 140);
    EXPECT_GT (frame.getRed(), frame.getBlue() + 60) << frame.toDisplayString (false);
    const auto seq = held.getPixelAt (26, 780);
    EXPECT_EQ (seq.getARGB(), before.getPixelAt (26, 780).getARGB());
}

TEST_F (EditorPaint, CaptionsShowOnlyUnderVisibleControls)
{
    editor->setSize (1200, 1100);
    // DRIFT's caption under (684, 560, 36, 36).
    const juce::Rectangle<int> caption (688, 597, 28, 14);
    auto inked = [&] (const juce::Image& img)
    {
        int n = 0;
        const auto ground = img.getPixelAt (caption.getX(), caption.getY());
        for (int y = caption.getY(); y < caption.getBottom(); ++y)
            for (int x = caption.getX(); x < caption.getRight(); ++x)
                n += distance (img.getPixelAt (x, y), ground) > 40;
        return n;
    };
    EXPECT_GT (inked (paintEditor (*editor)), 10);
    widgetOf<juce::Slider> (kDrift).setVisible (false);
    EXPECT_EQ (inked (paintEditor (*editor)), 0);
}
