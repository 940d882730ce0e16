// The scorpion view painted offscreen while a factory preset plays through the
// processor, in each skin. With VESK_SCORPION_SHOTS set to a folder the pictures are
// written there as PNG files to look at.

#include "ScorpionRig.h"

#include "lookandfeel/LookAndFeel.h"
#include "lookandfeel/Skin.h"
#include "model/PelquenPresets.h"

#include <cmath>

using namespace vesk::pelquen;
using vesk::test::ScorpionRig;
using View = ui::ScorpionView;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 400; // 12 blocks make 100 ms: a tick every four

// Member order matters here: rig is built first because it starts the framework that the look and
// feel needs, and it is destroyed last.
struct PictureTest : ::testing::Test
{
    void SetUp() override
    {
        // The skin is a global, so it is saved before a test changes it and put back in TearDown.
        savedSkin = currentSkin;
        lnf.makeDefault();
        rig.processor->prepareToPlay (rate, block);
        rig.processor->playing = true;
    }
    void TearDown() override
    {
        rig.processor->releaseResources();
        // The framework keeps only a pointer to the default look and feel, so it is cleared while
        // lnf still exists.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        currentSkin = savedSkin;
    }

    int presetNamed (const juce::String& name) const
    {
        const auto& presets = getFactoryPresets();
        for (size_t i = 0; i < presets.size(); ++i)
            if (presets[i].name == name)
                return (int) i;
        // A missing name fails the test without stopping it, and the first preset stands in so
        // that the caller still gets a usable index.
        ADD_FAILURE() << "no preset " << name;
        return 0;
    }

    // Plays for the given time, handing the view the engine's display every 33.3 ms.
    void playFor (double seconds)
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        // Rounding keeps a block from being lost to floating point: 0.2 s gives 24 blocks and 6
        // ticks. The tick count starts afresh in each call, and the lengths used here are
        // multiples of four blocks, so the last block is shown too.
        const int blocks = (int) std::lround (seconds * rate / block);
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            midi.clear();
            rig.processor->processBlock (buffer, midi);
            // The clock carries on across calls, so the view never sees time run backwards.
            audioMs += 1000.0 * block / rate;
            if (b % 4 == 3)
                rig.view->tick (rig.processor->engine.readDisplay(), audioMs, true);
        }
    }

    juce::Image paint (float scale = 1.0f)
    {
        auto& v = *rig.view;
        // The image grows with the scale and the transform enlarges the drawing to match, so 2
        // turns 692 x 362 into 1384 x 724 pixels.
        juce::Image img (juce::Image::ARGB, juce::roundToInt ((float) v.getWidth() * scale),
                         juce::roundToInt ((float) v.getHeight() * scale), true);
        juce::Graphics g (img);
        g.addTransform (juce::AffineTransform::scale (scale));
        v.paintEntireComponent (g, false);
        return img;
    }

    static void keep (const juce::Image& img, const juce::String& name)
    {
        const char* folder = std::getenv ("VESK_SCORPION_SHOTS");
        if (folder == nullptr || *folder == 0)
            return;
        const auto file = juce::File (folder).getChildFile (name + ".png");
        file.getParentDirectory().createDirectory();
        // An output stream opened on an existing file appends to it, so an old picture has to go
        // first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (img, out);
    }

    // Pixels in the area clearly brighter than the field.
    static int litPixels (const juce::Image& img, juce::Rectangle<int> area, juce::Colour field)
    {
        // The right and bottom edges are exclusive. The margin of 0.25 is on a brightness scale
        // from 0 to 1, so faint glow over the field is not counted.
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (img.getPixelAt (x, y).getPerceivedBrightness() > field.getPerceivedBrightness() + 0.25f)
                    ++n;
        return n;
    }

    ScorpionRig rig;
    LookAndFeel lnf;
    int savedSkin = 1;
    double audioMs = 1000.0;
};
} // namespace

TEST_F (PictureTest, APlayingPresetReadsInEverySkin)
{
    const juce::String presets[] { "Alacran", "Desierto 4AM", "Telson" };
    const char* skinNames[] { "vesk", "luz-negra", "acero" };
    for (const auto& name : presets)
    {
        rig.processor->loadFactoryPreset (presetNamed (name));
        playFor (2.0);
        // With a stopped engine the pictures would say nothing about a playing preset, so the test
        // ends here.
        ASSERT_TRUE (rig.processor->engine.readDisplay().running);
        for (int skin = 0; skin < 3; ++skin)
        {
            SCOPED_TRACE (name + " " + skinNames[skin]);
            // The skin is chosen before applyColours, which has to run again for each skin. No
            // audio plays between the three pictures, so they show the same moment.
            currentSkin = skin;
            lnf.applyColours();
            const auto img = paint();
            keep (img, name.replace (" ", "-").toLowerCase() + "-" + skinNames[skin]);

            const auto field = juce::Colour (getPalette (skin).colours[3]);
            const auto s = rig.view->shape();
            // The animal is drawn in light: its body, tail and legs stand out of the field.
            EXPECT_GT (litPixels (img, s.body.toNearestInt(), field), s.body.getWidth() * s.body.getHeight() * 0.05f);
            // Two tail joints span the box, and the extra 8 px keep it from being nearly empty
            // when they lie almost level or upright.
            const auto tail = juce::Rectangle<float> (s.tail[3], s.tail[6]).expanded (8.0f).toNearestInt();
            EXPECT_GT (litPixels (img, tail, field), 40);
            // The plates carry text in both top corners; the strip shows the steps.
            EXPECT_GT (litPixels (img, { 12, 4, 200, 14 }, field), 30);
            // The box ends at x = 680, 12 px from the right edge, as the left one starts 12 px
            // from its own.
            EXPECT_GT (litPixels (img, { 692 - 220, 4, 208, 14 }, field), 30);
            EXPECT_GT (litPixels (img, { 40, 292, 640, 70 }, field), 50);
        }
    }
}

TEST_F (PictureTest, AtTwiceThePixelsTheLightIsSharper)
{
    currentSkin = 1;
    rig.processor->loadFactoryPreset (presetNamed ("Venom Line"));
    playFor (1.5);
    const auto img = paint (2.0f);
    keep (img, "venom-line-luz-negra-x2");
    // The light's buffer must follow the pixels painted, not the view's size: 2 x 692 = 1384.
    EXPECT_EQ (rig.view->light.buffer.width, 1384u);
    const auto field = juce::Colour (getPalette (1).colours[3]);
    // The shape is in view coordinates, so it is doubled to find the body in the larger image.
    const auto body = (rig.view->shape().body * 2.0f).toNearestInt();
    EXPECT_GT (litPixels (img, body, field), body.getWidth() * body.getHeight() / 20);
}

TEST_F (PictureTest, StoppedAndMutedTheAnimalRests)
{
    currentSkin = 1;
    rig.processor->loadFactoryPreset (presetNamed ("Cuatro Patas"));
    rig.setPlain (paramIndex (2, kMute), 1.0f);
    // No block has been processed since SetUp turned playing on, so the engine is stopped for the
    // whole second.
    rig.processor->playing = false;
    playFor (1.0);
    EXPECT_FALSE (rig.view->shown.running);
    keep (paint(), "cuatro-patas-stopped-muted-luz-negra");
    // The comparison is exact: a small remainder of glow on one track would fail.
    EXPECT_EQ (rig.view->glow, (std::array<float, 4> {}));
}

// A pattern queued for the next bar, FILL on, and a part being dragged.
TEST_F (PictureTest, QueuedFillAndAReadout)
{
    currentSkin = 1;
    rig.processor->loadFactoryPreset (presetNamed ("Desierto 4AM"));
    // The sequencer has to be under way first, so that the new pattern waits for the bar instead
    // of starting the run.
    playFor (0.6);
    rig.setPlain (kPattern, 2.0f);
    rig.processor->engine.fill = true;
    playFor (0.2);
    const auto d = rig.processor->engine.readDisplay();
    // Both playing times together must end before the bar does, or the queue would already be
    // empty. These two checks stop the test if the picture would not show what it is meant to.
    ASSERT_EQ (d.queuedPattern, 2);
    ASSERT_TRUE (d.fill);
    EXPECT_TRUE (View::patternPlateText (rig.view->shown).endsWith ("   FILL"));
    // The text is set by hand in place of a real drag, after the last tick and just before
    // painting.
    rig.view->touch.readout = "CUTOFF  " + rig.processor->params[(size_t) paramIndex (0, kCutoff)]->getCurrentValueAsText();
    const auto img = paint();
    keep (img, "desierto-4am-queued-fill-readout-luz-negra");
    const auto field = juce::Colour (getPalette (1).colours[3]);
    EXPECT_GT (litPixels (img, { 692 - 150, 292 - 30, 140, 20 }, field), 30); // the readout, bottom right
}
