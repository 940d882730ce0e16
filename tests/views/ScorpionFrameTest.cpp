// What the view paints around the animal: the plates' texts and the step strip.

#include "ScorpionRig.h"

#include "lookandfeel/LookAndFeel.h"
#include "lookandfeel/Skin.h"

using namespace vesk::pelquen;
using vesk::test::ScorpionRig;
using View = ui::ScorpionView;

// A default Display reads as pattern A at 120 BPM with nothing queued. The tempo is rounded to one
// decimal, so 97.46 shows as 97.5, and indices 9 and 8 leave their letters blank while the arrow
// stays.
TEST (ScorpionPlates, ThePatternAndTheClock)
{
    const juce::String arrow (juce::CharPointer_UTF8 ("\xe2\x96\xb8"));
    View::Display busy;
    busy.playingPattern = 1;
    busy.queuedPattern = 2;
    busy.bpm = 124.0;
    busy.fill = true;
    View::Display odd;
    odd.playingPattern = 9;
    odd.queuedPattern = 8;
    odd.bpm = 97.46;
    struct Case { const char* what; View::Display d; juce::String text; };
    const Case cases[] {
        { "before any display", View::Display {}, "PATTERN A   120.0 BPM" },
        { "B playing, C queued, FILL", busy, "PATTERN B  " + arrow + " C   124.0 BPM   FILL" },
        { "patterns out of range have no letter", odd, "PATTERN   " + arrow + "    97.5 BPM" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (View::patternPlateText (c.d), c.text);
    }

    // The clock shows minutes, seconds and thirtieths of a second, cut off rather than rounded:
    // 75.5 s leaves 0.5 * 30 = 15, and 59.999 s leaves 29.97, shown as 29. Minutes do not roll
    // over into hours, so 6001.25 s is 100 minutes, 1 second and 7.5 thirtieths, shown as 07.
    struct Time { double seconds; const char* text; };
    const Time times[] { { 0.0, "00:00:00" }, { 75.5, "01:15:15" }, { 59.999, "00:59:29" }, { 6001.25, "100:01:07" } };
    for (const auto& t : times)
        EXPECT_EQ (View::clockText (t.seconds), t.text) << t.seconds;
}

TEST (ScorpionPlates, TheChosenTracksSound)
{
    ScorpionRig rig;
    rig.processor->currentTrack = 1;
    // Note 38 is 3 * 12 + 2, a D, and with octaves counted from -1 that is D2.
    rig.setPlain (paramIndex (1, kNote), 38.0f);
    rig.setPlain (paramIndex (1, kCutoff), 1234.0f);
    rig.setPlain (paramIndex (1, kResonance), 0.5f);
    EXPECT_EQ (rig.view->trackPlateText(), "TRACK II   D2   CUTOFF 1.23 kHz   RES 50%");
    rig.setPlain (paramIndex (1, kMute), 1.0f);
    EXPECT_EQ (rig.view->trackPlateText(), "TRACK II   D2   CUTOFF 1.23 kHz   RES 50%   MUTE");
}

namespace
{
// Paints the whole view into an image and samples it around the strip's dots. The view reads the
// page and the held step through callbacks that capture the fixture, so a test changes page or
// held and the next paint shows it.
struct StripTest : ::testing::Test
{
    void SetUp() override
    {
        lnf.makeDefault();
        currentSkin = 1;
        rig.view->getPage = [this] { return page; };
        rig.view->getHeldStep = [this] { return held; };
    }
    void TearDown() override
    {
        // The default look and feel is a bare pointer to the lnf member, so it must be cleared
        // before the fixture is destroyed. The skin is global and would otherwise carry over into
        // the next test.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        currentSkin = 1;
    }

    juce::Image paint()
    {
        juce::Image img (juce::Image::ARGB, 692, 362, true);
        juce::Graphics g (img);
        rig.view->paintEntireComponent (g, false);
        return img;
    }

    // How much the brightest pixel near a point stands above the field.
    static float lift (const juce::Image& img, juce::Point<float> p, int reach = 1)
    {
        // The field colour comes from palette 1 whatever the current skin, so the measure holds
        // only while skin 1 is painted. Because best starts at zero, pixels darker than the field
        // count as no lift. A reach of 1 searches 3 x 3 pixels, a reach of 3 searches 7 x 7.
        const float field = juce::Colour (getPalette (1).colours[3]).getPerceivedBrightness();
        float best = 0.0f;
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                best = juce::jmax (best, img.getPixelAt ((int) p.x + dx, (int) p.y + dy).getPerceivedBrightness() - field);
        return best;
    }

    // Red must clearly outweigh blue and also beat green: (200, 140, 40) passes, since 200 > 120
    // and 200 > 140, while white fails because 255 is below 2 * 255 + 40.
    static bool amberish (juce::Colour c) { return c.getRed() > 2 * c.getBlue() + 40 && c.getRed() > c.getGreen(); }

    static bool amberNear (const juce::Image& img, juce::Point<float> p, int reach)
    {
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (amberish (img.getPixelAt ((int) p.x + dx, (int) p.y + dy)))
                    return true;
        return false;
    }

    Step& step (int track, int n) { return rig.processor->bank.patterns[0].tracks[(size_t) track].steps[(size_t) n]; }

    ScorpionRig rig;
    LookAndFeel lnf;
    int page = 0, held = -1;
    // The sampling points come from the view's own layout function, for the same 692 x 362 that
    // paint() uses.
    const View::Strip strip = View::stripOf (692.0f, 362.0f);
    juce::Point<float> dot (int row, int column) const { return { strip.columnX (column), strip.rowY (row) }; }
};
} // namespace

// Steps past a track's length are faint dots, on whichever page they fall.
TEST_F (StripTest, StepsBeyondTheLengthAreFaint)
{
    rig.processor->bank.patterns[0].tracks[1].length = 10;
    auto img = paint();
    // Column 5 lies inside the length and sets the reference for the ratios below. It must itself
    // stand out from the field, or the comparisons would say nothing.
    const float normal = lift (img, dot (1, 5));
    EXPECT_GT (normal, 0.04f);
    for (int c = 10; c < 16; ++c)
        EXPECT_LT (lift (img, dot (1, c)), normal * 0.6f) << c;
    EXPECT_GT (lift (img, dot (1, 9)), normal * 0.8f);

    // Page 1 shows steps 16 to 31. A length of 10 ends before all of them, while with a length of
    // 32 column 3 is step 19 and stays bright.
    page = 1;
    rig.processor->bank.patterns[0].tracks[2].length = 32;
    img = paint();
    for (int c = 0; c < 16; ++c)
        EXPECT_LT (lift (img, dot (1, c)), normal * 0.6f) << c;
    EXPECT_GT (lift (img, dot (2, 3)), normal * 0.8f); // track III reaches into page 1
}

TEST_F (StripTest, TrigsLocksHoldsAndThePlayingStep)
{
    step (0, 2).trig = true;
    step (0, 3).trig = true;
    step (0, 3).accent = true;
    step (0, 4).setLock (kCutoff, 500.0f);
    step (2, 6).trig = true;
    View::Display d;
    d.running = true;
    d.currentStep[2] = 6;
    // The playing step reaches the view through tick(), not through the pattern, so this has to
    // come before the paint.
    rig.view->tick (d, 1000.0, true);
    held = 4;

    const auto img = paint();
    EXPECT_GT (lift (img, dot (0, 3), 3), lift (img, dot (0, 5), 3) + 0.2f);            // a trig stands out
    EXPECT_TRUE (amberNear (img, dot (2, 6), 3));                                         // the playing trig is amber
    EXPECT_FALSE (amberNear (img, dot (0, 2), 3));                                        // a trig not playing is not
    EXPECT_TRUE (amberNear (img, dot (0, 4) + juce::Point<float> (4.5f, -4.5f), 1));     // a lock's ring
    EXPECT_TRUE (amberNear (img, dot (0, 4) + juce::Point<float> (-7.0f, 0.0f), 1));     // the held step's square
    EXPECT_FALSE (amberNear (img, dot (1, 4) + juce::Point<float> (-7.0f, 0.0f), 1));    // only on the chosen track
}

// The field and its tint are kept as a picture between frames, yet follow the skin and
// the size at once.
TEST_F (StripTest, TheFieldFollowsTheSkinAndTheSize)
{
    const juce::Point<int> empty { 600, 200 }; // right of the animal, below the plates
    // The skin differs from the previous one on each round, so a picture kept from the round
    // before would show the wrong field. The allowance of 30, summed over three channels, leaves
    // room for the tint.
    for (const int skin : { 1, 2, 0 })
    {
        SCOPED_TRACE (skin);
        currentSkin = skin;
        const auto field = juce::Colour (getPalette (skin).colours[3]);
        const auto px = paint().getPixelAt (empty.x, empty.y);
        EXPECT_LE (std::abs (px.getRed() - field.getRed()) + std::abs (px.getGreen() - field.getGreen())
                       + std::abs (px.getBlue() - field.getBlue()),
                   30);
    }

    // Half the size at twice the pixels: the same number of pixels, a different picture.
    currentSkin = 1;
    auto scaled = [] (View& v, float scale)
    {
        juce::Image img (juce::Image::ARGB, juce::roundToInt ((float) v.getWidth() * scale), juce::roundToInt ((float) v.getHeight() * scale), true);
        juce::Graphics g (img);
        g.addTransform (juce::AffineTransform::scale (scale));
        v.paintEntireComponent (g, false);
        return img;
    };
    // This first paint fills the kept picture at 692 x 362 pixels. The later one at 346 x 181 and
    // scale 2 has the same pixel size, so a picture matched by pixel size alone would be reused
    // wrongly. The fresh view has painted nothing before and gives the right result.
    scaled (*rig.view, 1.0f);
    rig.view->setSize (346, 181);
    ScorpionRig fresh (346, 181);
    const auto a = scaled (*rig.view, 2.0f), b = scaled (*fresh.view, 2.0f);
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}
