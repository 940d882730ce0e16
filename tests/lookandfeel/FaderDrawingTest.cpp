#include "GuiRig.h"

using namespace vesk;
using namespace vesk::pelquen;
using test::Probe;

namespace
{
class Faders : public test::LookRig
{
protected:
    // A vertical fader in (0, 10, 30, 100) with its thumb at y = thumb.
    Probe vertical (float thumb)
    {
        slider.setSliderStyle (juce::Slider::LinearVertical);
        return Probe (30, 120, 4.0f, [&] (juce::Graphics& g) {
            lnf->drawLinearSlider (g, 0, 10, 30, 100, thumb, 0, 0, juce::Slider::LinearVertical, slider);
        });
    }

    Probe horizontal (float position)
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        return Probe (200, 20, 4.0f, [&] (juce::Graphics& g) {
            lnf->drawLinearSlider (g, 0, 0, 200, 20, position, 0, 0, juce::Slider::LinearHorizontal, slider);
        });
    }

    // What a colour at an alpha looks like over an opaque one.
    static juce::Colour over (juce::Colour under, juce::Colour top) { return under.overlaidWith (top); }

    juce::Slider slider;
};
} // namespace

TEST_F (Faders, FillShowsWhatIsHeardAndTheThumbWhereTheFaderIs)
{
    struct Case
    {
        const char* what;
        std::optional<double> heard;
        float fillTop; // where the fill starts
    };
    // The fader spans y 10..110 and its thumb sits at y 40.
    const Case cases[] = {
        { "no heard value: fill to the thumb", {}, 40.0f },
        { "heard 0.45", 0.45, 65.0f },
        { "heard above the top is clamped", 1.2, 10.0f },
        { "heard below zero is clamped", -0.5, 110.0f },
    };
    for (int skin : { kSkinVesk, kSkinLuzNegra, kSkinAcero })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + " / skin " + juce::String (skin));
            useSkin (skin);
            slider.getProperties().clear();
            if (c.heard)
                slider.getProperties().set ("heard", *c.heard);
            const auto& p = palette();
            const auto probe = vertical (40.0f);
            const auto groove = p.colour (3);
            const auto fill = over (groove, p.colour (9, 0xbf));

            if (c.fillTop < 108.0f)
            {
                EXPECT_LE (test::distance (probe.at (15.0f, juce::jmin (108.0f, c.fillTop + 3.0f)), fill), 3);
            }
            if (c.fillTop > 14.0f && std::abs (c.fillTop - 40.0f) > 8.0f)
            {
                EXPECT_LE (test::distance (probe.at (15.0f, c.fillTop - 3.0f), groove), 3);
            }

            // The tick across the groove at the heard value, beside the fill; none without one.
            if (c.heard)
            {
                EXPECT_LE (test::distance (probe.at (10.0f, juce::jlimit (10.0f, 109.5f, c.fillTop - 0.5f)), p.colour (10)), 3);
            }
            else
            {
                EXPECT_EQ (test::countNear (probe.image, probe.image.getBounds(), p.colour (10), 40), 0);
            }

            // The thumb: 18 wide, 6 high, colour 8 at 0xd9 while not hovered.
            EXPECT_LE (test::distance (probe.at (7.0f, 40.0f), p.colour (8, 0xd9)), 3);
        }
}

TEST_F (Faders, DisabledFaderFillsInColour7)
{
    useSkin (kSkinLuzNegra);
    slider.setEnabled (false);
    const auto probe = vertical (40.0f);
    EXPECT_LE (test::distance (probe.at (15.0f, 80.0f), palette().colour (3).overlaidWith (palette().colour (7, 0x66))), 3);
}

TEST_F (Faders, LineSliderGrowsFromTheMiddleOnlyForRangesBelowZero)
{
    useSkin (kSkinVesk);
    const auto bar = palette().colour (8, 0xcc);
    struct Case
    {
        double low, high;
        float inked, empty; // x positions along the 200-wide slider, thumb at 50
    };
    for (auto c : { Case { -1.0, 1.0, 80.0f, 30.0f }, Case { 0.0, 1.0, 30.0f, 80.0f } })
    {
        SCOPED_TRACE (c.low);
        slider.setRange (c.low, c.high);
        const auto probe = horizontal (50.0f);
        EXPECT_LE (test::distance (probe.at (c.inked, 9.0f), bar), 3);
        // Off the bar only the 1-pixel line shows, so a row above it is empty.
        EXPECT_TRUE (probe.at (c.empty, 8.8f).isTransparent());
        EXPECT_LE (test::distance (probe.at (c.empty, 10.0f), palette().colour (6)), 3);
        // The thumb stands 11 high at the position.
        EXPECT_LE (test::distance (probe.at (50.0f, 5.0f), bar), 3);
    }
}
