/*
 * Draws rotary knobs into a magnified picture and reads single pixels back to check ticks, marker,
 * pointer, knurling and scale dots. A test picks a skin, sets properties on the shared slider,
 * then calls the draw helper, which also stores the centre and radius used by the polar probes.
 * Probing before drawing, or after drawing another size, would therefore look in the wrong places.
 */
#include "GuiRig.h"

#include <cmath>

using namespace vesk;
using namespace vesk::pelquen;
using test::Probe;

namespace
{
// The sweep is 1.6 pi, or 288 degrees, centred on 2 pi, so position 0.5 points straight up and the
// gap lies at the bottom.
constexpr float kStart = juce::MathConstants<float>::pi * 1.2f;
constexpr float kEnd = juce::MathConstants<float>::pi * 2.8f;
constexpr float kMagnify = 8.0f;

juce::Point<float> polar (juce::Point<float> c, float angle, float radius)
{
    // Angle 0 is up and grows clockwise, since y runs downward: a quarter turn gives (c.x +
    // radius, c.y).
    return { c.x + radius * std::sin (angle), c.y - radius * std::cos (angle) };
}

class Knobs : public test::LookRig
{
protected:
    void SetUp() override
    {
        LookRig::SetUp();
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setRange (0.0, 1.0);
    }

    // A knob of size x size drawn at a position; its knob box is inset by 2.
    Probe draw (int size, float position)
    {
        // Later probes read these two, so they belong to the latest draw: size 49 gives R = 22.5.
        centre = { size / 2.0f, size / 2.0f };
        R = (float) (size - 4) / 2.0f;
        return Probe (size, size, kMagnify, [&] (juce::Graphics& g) {
            lnf->drawRotarySlider (g, 0, 0, size, size, position, kStart, kEnd, knob);
        });
    }

    // The half step aims at the middle of a tick's slot: with 28 ticks a slot is about 10.3
    // degrees wide.
    float tickAngle (int i, int n) const { return kStart + ((float) i + 0.5f) * (kEnd - kStart) / (float) n; }

    // Which ticks are lit: only lit ticks reach in to R - 6.
    std::vector<int> litTicks (const Probe& p, int n) const
    {
        std::vector<int> lit;
        for (int i = 0; i < n; ++i)
            if (p.at (polar (centre, tickAngle (i, n), R - 5.0f)).getAlpha() > 0x80)
                lit.push_back (i);
        return lit;
    }

    // Marks around a circle: runs of samples that pass the test.
    template <typename Test>
    static int countRuns (int samples, Test&& passes)
    {
        // Counts the steps from failing to passing. Starting from the last sample closes the
        // circle, so a mark lying across the seam counts once.
        int runs = 0;
        bool previous = passes (samples - 1);
        for (int i = 0; i < samples; ++i)
        {
            const bool now = passes (i);
            runs += now && ! previous ? 1 : 0;
            previous = now;
        }
        return runs;
    }

    juce::Slider knob;
    juce::Point<float> centre;
    float R = 0;
};

std::vector<int> span (int first, int last)
{
    std::vector<int> v;
    for (int i = first; i <= last; ++i)
        v.push_back (i);
    return v;
}
} // namespace

TEST_F (Knobs, TickCountFollowsTheKnobBox)
{
    useSkin (kSkinLuzNegra);
    // Knob boxes of D = 44 and 45 (the control is 4 larger).
    for (auto [size, ticks] : { std::pair { 48, 20 }, std::pair { 49, 28 } })
    {
        SCOPED_TRACE (size);
        const auto p = draw (size, 0.0f); // nothing lit: every tick is a short quiet line
        const int samples = 3600;
        // The scan goes 0.2 radians past each end of the sweep, so the first and last ticks are
        // whole runs and the seam falls in the open gap.
        const int found = countRuns (samples, [&] (int i) {
            const float a = kStart - 0.2f + (kEnd - kStart + 0.4f) * (float) i / (float) samples;
            return p.at (polar (centre, a, R - 2.25f)).getAlpha() > 0x40;
        });
        EXPECT_EQ (found, ticks);
        EXPECT_TRUE (litTicks (p, ticks).empty());
    }
}

TEST_F (Knobs, LitTicksRunFromTheOriginToWhatIsHeard)
{
    struct Case
    {
        const char* what;
        float position;
        std::optional<double> heard;
        bool bipolar, enabled;
        std::vector<int> lit; // of 28 ticks
    };
    // A tick is lit when its middle lies between the origin and the value. Position 0.8 reaches
    // 0.8 * 28 = 22.4, so tick 21 (middle 21.5) is lit and tick 22 is not. Bipolar knobs start
    // from 14: position 0.2 reaches back to 5.6, which leaves out tick 5.
    const Case cases[] = {
        { "own value when nothing is heard", 0.8f, {}, false, true, span (0, 21) },
        { "up to the heard value, not the knob", 0.8f, 0.5, false, true, span (0, 13) },
        { "heard beyond the end is clamped", 0.1f, 1.7, false, true, span (0, 27) },
        { "bipolar at its centre lights nothing", 0.5f, {}, true, true, {} },
        { "bipolar below the centre", 0.2f, {}, true, true, span (6, 13) },
        { "bipolar above the centre, heard lower", 0.9f, 0.3, true, true, span (8, 13) },
        { "bipolar above the centre", 0.8f, {}, true, true, span (14, 21) },
        { "disabled lights nothing", 0.8f, {}, false, false, {} },
    };
    for (int skin : { kSkinVesk, kSkinLuzNegra })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + " / skin " + juce::String (skin));
            useSkin (skin);
            // The slider is shared by the cases, so a heard value left from the one before would
            // override the position.
            knob.getProperties().clear();
            if (c.heard)
                knob.getProperties().set ("heard", *c.heard);
            knob.getProperties().set ("bipolar", c.bipolar);
            knob.setEnabled (c.enabled);

            const auto p = draw (49, c.position);
            EXPECT_EQ (litTicks (p, 28), c.lit);

            // The lit ticks take the lit colour: colour 8 at 0xcc (probed clear of the marker).
            if (! c.lit.empty())
            {
                const int middle = c.lit[c.lit.size() / 2];
                EXPECT_LE (test::distance (p.at (polar (centre, tickAngle (middle, 28), R - 3.5f)), palette().colour (8, 0xcc)), 6);
            }
        }
}

TEST_F (Knobs, MarkerStandsAtTheHeardValueAndThePointerAtTheKnob)
{
    for (int skin : { kSkinVesk, kSkinLuzNegra, kSkinAcero })
    {
        SCOPED_TRACE (skin);
        useSkin (skin);
        knob.getProperties().set ("heard", 0.5);
        const auto p = draw (49, 0.8f);
        // Heard 0.5 is straight up and the knob's 0.8 is about 86 degrees clockwise from it, so
        // marker and pointer cannot be mistaken for each other.
        const auto heardAngle = kStart + 0.5f * (kEnd - kStart);
        const auto knobAngle = kStart + 0.8f * (kEnd - kStart);

        // Flat: a line crossing the tick ring; metal: a dot on the scale.
        const auto markerAt = palette().metal ? polar (centre, heardAngle, R - 1.5f) : polar (centre, heardAngle, R + 0.4f);
        EXPECT_LE (test::distance (p.at (markerAt), palette().colour (10)), 8);

        const float body = palette().metal ? 0.74f * R : R - 9;
        EXPECT_LE (test::distance (p.at (polar (centre, knobAngle, 0.6f * body)), palette().colour (8)), 24);

        // Without "heard" no marker is drawn.
        knob.getProperties().remove ("heard");
        const auto plain = draw (49, 0.8f);
        EXPECT_GT (test::distance (plain.at (markerAt), palette().colour (10)), 40);
    }
}

TEST_F (Knobs, RollSideLightsInTheFirstAccent)
{
    useSkin (kSkinLuzNegra);
    knob.getProperties().set ("side", "roll");
    // With no heard value set, full position lights the whole arc, so tick 3 is certain to be lit.
    const auto p = draw (49, 1.0f);
    EXPECT_LE (test::distance (p.at (polar (centre, tickAngle (3, 28), R - 3.5f)), palette().colour (9)), 6);
}

TEST_F (Knobs, MetalKnurlingAndPointerFollowTheKnobBox)
{
    useSkin (kSkinAcero);
    // D = 40: 24 knurl lines and a 1.7 pointer; D = 41: 36 and 2.2.
    struct Case
    {
        int size, knurls;
        float pointer;
    };
    for (auto c : { Case { 44, 24, 1.7f }, Case { 45, 36, 2.2f } })
    {
        SCOPED_TRACE (c.size);
        const auto p = draw (c.size, 0.5f); // the pointer straight up
        const float kR = 0.74f * R;

        // Knurl lines are a faint white over a smooth gradient: find them as local bumps.
        const int samples = 3600;
        std::vector<float> bright ((size_t) samples);
        for (int i = 0; i < samples; ++i)
            bright[(size_t) i] = p.at (polar (centre, juce::MathConstants<float>::twoPi * (float) i / (float) samples, 0.93f * kR)).getBrightness();
        // Knurl lines are 15 or 10 degrees apart, so a window centred on a line reaches the plain
        // metal beside it, and the lowest value found there serves as the local background.
        const int window = samples / 72; // 5 degrees each way
        const int found = countRuns (samples, [&] (int i) {
            float lowest = 1.0f;
            // Adding samples keeps the index from going negative: i = 0 with j = -50 reads sample
            // 3550.
            for (int j = -window; j <= window; ++j)
                lowest = std::min (lowest, bright[(size_t) ((i + j + samples) % samples)]);
            return bright[(size_t) i] - lowest > 0.03f;
        });
        EXPECT_EQ (found, c.knurls);

        // The pointer's width across it, halfway out.
        const float y = centre.y - 0.6f * kR;
        int covered = 0;
        for (int px = 0; px < p.image.getWidth(); ++px)
            covered += p.image.getPixelAt (px, (int) (y * kMagnify)).getBrightness() > 0.5f ? 1 : 0;
        EXPECT_NEAR ((float) covered / kMagnify, c.pointer, 0.3f);
    }
}

TEST_F (Knobs, MetalScaleHasElevenDotsWithBrightEndsAndABipolarMiddle)
{
    useSkin (kSkinAcero);
    for (bool bipolar : { false, true })
    {
        SCOPED_TRACE (bipolar);
        knob.getProperties().set ("bipolar", bipolar);
        const auto p = draw (49, 0.0f);
        for (int i = 0; i <= 10; ++i)
        {
            const auto dot = p.at (polar (centre, kStart + (float) i * (kEnd - kStart) / 10.0f, R - 1.5f));
            const bool bright = i == 0 || i == 10 || (bipolar && i == 5);
            EXPECT_NEAR (dot.getAlpha(), bright ? 0xe6 : 0x80, 12) << "dot " << i;
        }
        // No lit arc on metal knobs.
        EXPECT_TRUE (litTicks (p, 28).empty());
    }
}

TEST_F (Knobs, SqueezedToNothingDrawsNothing)
{
    useSkin (kSkinVesk);
    // The inset leaves 3 - 4 = -1 for the knob box, so R is negative; even then nothing may be
    // painted.
    const auto p = draw (3, 0.5f);
    for (int y = 0; y < p.image.getHeight(); ++y)
        for (int x = 0; x < p.image.getWidth(); ++x)
            ASSERT_EQ (p.image.getPixelAt (x, y).getAlpha(), 0);
}
