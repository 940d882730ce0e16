/*
 * Checks the light drawing of the scorpion at three depths: counts of what was drawn, the float
 * buffer the strokes add to, and the finished images. Most tests set parameters or animation
 * fields on a rig's view, call renderLight and read view.light. No tick runs between such renders,
 * so a difference between two of them comes from the value that was changed. The pen tests drive a
 * Light directly, where begin opens a frame, strokes add light and finish turns the buffer into an
 * image. Results that must outlive the next render are copied first, because the buffer is reused.
 */
#include "ScorpionRig.h"
#include "support/Pictures.h"

#include "lookandfeel/LookAndFeel.h"
#include "lookandfeel/Skin.h"
#include "support/Allocations.h"

#include <cmath>
#include <vector>

using namespace vesk::pelquen;
using vesk::test::ScorpionRig;
using View = ui::ScorpionView;
using Light = ui::ScorpionLight;
using Point = View::Point;

namespace
{
constexpr double frameMs = 1000.0 / 30.0;

// The current skin is global and some tests change it, so it is saved here and put back
// afterwards. The default look and feel is cleared before lnf is destroyed, or the framework would
// keep a dangling pointer.
struct LightTest : ::testing::Test
{
    void SetUp() override
    {
        savedSkin = currentSkin;
        lnf.makeDefault();
    }
    void TearDown() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        currentSkin = savedSkin;
    }

    ScorpionRig rig;
    LookAndFeel lnf;
    int savedSkin = 1;
};

// The bottom 70 px belong to the step strip, so a 692 x 362 view leaves 692 x 292 for the animal.
juce::Rectangle<float> drawingArea (const View& v) { return { 0.0f, 0.0f, (float) v.getWidth(), (float) v.getHeight() - 70.0f }; }

// The light buffer's red, green and blue sums along one row.
std::vector<float> rowLight (const Light& light, int y)
{
    // Pixels lie row after row as four floats each, with alpha last and left out of the sum. At a
    // width of 692, row 100 starts at float 100 * 692 * 4 = 276800.
    std::vector<float> out ((size_t) light.buffer.width);
    const float* p = light.buffer.pixels.data() + (size_t) y * light.buffer.width * 4;
    for (size_t x = 0; x < out.size(); ++x)
        out[x] = p[4 * x] + p[4 * x + 1] + p[4 * x + 2];
    return out;
}

// Separate runs of columns where b holds more light than a.
int runsOfMoreLight (const std::vector<float>& a, const std::vector<float>& b)
{
    // A run is counted where it begins, so columns reading no, yes, yes, no, yes give 2. The small
    // threshold keeps rounding noise in the float sums from starting a run.
    int runs = 0;
    bool in = false;
    for (size_t x = 0; x < a.size(); ++x)
    {
        const bool more = b[x] - a[x] > 1.0e-4f;
        if (more && ! in)
            ++runs;
        in = more;
    }
    return runs;
}

// Returns a copy, so that an earlier frame can still be compared after renderLight has overwritten
// the buffer.
std::vector<float> bufferOf (const Light& l) { return l.buffer.pixels; }


juce::Image paintView (View& v, float scale)
{
    juce::Image img (juce::Image::ARGB, juce::roundToInt ((float) v.getWidth() * scale), juce::roundToInt ((float) v.getHeight() * scale), true);
    juce::Graphics g (img);
    g.addTransform (juce::AffineTransform::scale (scale));
    v.paintEntireComponent (g, false);
    return img;
}

// A short passage: trigs on every track, an accent, a loud onset.
void play (View& v, int ticks, double& now)
{
    // The trig flash moves backwards through the tracks: track 0 on tick 0, track 3 on tick 1,
    // track 2 on tick 2 and track 1 on tick 3. The accent on track 1 falls on ticks 3, 11, 19 and
    // so on, together with that track's flash. The counter restarts with each call while the clock
    // in now runs on.
    for (int i = 0; i < ticks; ++i)
    {
        View::Display d;
        d.running = true;
        for (int t = 0; t < 4; ++t)
        {
            d.trigFlash[t] = (i + t) % 4 == 0 ? 1.0f : 0.2f;
            d.voicePeak[t] = 0.3f + 0.1f * (float) t;
            d.filterEnv[t] = (i % 8) / 8.0f;
            d.currentStep[t] = i % 16;
        }
        d.accentFlash[1] = i % 8 == 3 ? 1.0f : 0.0f;
        d.outputPeak = i % 6 == 0 ? 0.9f : 0.1f;
        v.tick (d, now += frameMs, true);
    }
}
} // namespace

TEST_F (LightTest, TheSameInputsRenderTheSamePicture)
{
    // Two separate rigs get the same preset, the same start time and the same 40 ticks. Any
    // dependence on the wall clock, on an unseeded random source or on state shared between views
    // would make the pictures differ.
    ScorpionRig other;
    for (auto* r : { &rig, &other })
    {
        r->processor->loadFactoryPreset (5);
        double now = 1000.0;
        play (*r->view, 40, now);
    }
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto a = paintView (*rig.view, scale);
        const auto b = paintView (*other.view, scale);
        EXPECT_TRUE (vesk::test::samePixels (a, b));
        EXPECT_EQ (rig.view->light.buffer.width, (std::uint32_t) std::lround (692.0f * scale));
    }
}

TEST_F (LightTest, WeightSetsTheRibsAndSubTheirBrightness)
{
    auto& view = *rig.view;
    const auto area = drawingArea (view);
    // At pixel scale 1 a height in the view is also a row of the buffer, so this row cuts through
    // the ribs at the middle of the body.
    const int y = juce::roundToInt (view.shape().centre.y);
    // The three weights fit 3 + 14 * weight: 3 ribs at 0, 10 at 0.5 and 17 at 1.
    for (const auto& [weight, ribs] : { std::pair { 0.0f, 3 }, std::pair { 0.5f, 10 }, std::pair { 1.0f, 17 } })
    {
        SCOPED_TRACE (weight);
        rig.setPlain (paramIndex (0, kWeight), weight);
        rig.setPlain (paramIndex (0, kSub), 0.0f);
        view.renderLight (area, 1.0f);
        EXPECT_EQ (view.light.drawn[Light::ribs], ribs);
        const auto dim = rowLight (view.light, y);
        // SUB lights nothing but the ribs: the difference shows each rib once.
        rig.setPlain (paramIndex (0, kSub), 1.0f);
        view.renderLight (area, 1.0f);
        EXPECT_EQ (runsOfMoreLight (dim, rowLight (view.light, y)), ribs);
    }
}

TEST_F (LightTest, ResonanceAddsHalosAroundTheVenomBulb)
{
    auto& view = *rig.view;
    const auto area = drawingArea (view);
    const int res = paramIndex (0, kResonance);

    rig.setPlain (res, 0.0f);
    view.renderLight (area, 1.0f);
    // The frame without resonance is the baseline for both comparisons below.
    const auto none = bufferOf (view.light);
    rig.setPlain (res, 0.2f);
    view.renderLight (area, 1.0f);
    EXPECT_EQ (view.light.drawn[Light::bulb], 1);
    EXPECT_EQ (view.light.drawn[Light::halo], 0);
    EXPECT_EQ (bufferOf (view.light), none); // below 0.25 only the bulb itself

    rig.setPlain (res, 1.0f);
    view.renderLight (area, 1.0f);
    EXPECT_EQ (view.light.drawn[Light::halo], 4);
    const auto full = bufferOf (view.light);

    // The added light lies in rings around the bulb, up to 1.88 times its size.
    const auto s = view.shape();
    const auto d = s.tail[6] - s.tail[5];
    // The bulb sits 42 % of the way along the last tail segment. Its size is taken from that
    // segment's length but has a floor tied to the animal's scale, so a short segment does not
    // shrink the expected rings to nothing.
    const auto centre = s.tail[5] + d * 0.42f;
    // Margin: the shake, the line's second pixel and a torn band's sideways shift.
    const float outer = 1.88f * juce::jmax (0.42f * d.getDistanceFromOrigin(), 0.055f * s.scale) + 10.0f;
    float added = 0.0f, stray = 0.0f;
    for (size_t i = 0; i < full.size(); i += 4)
    {
        // The float index divided by 4 is the pixel number, which splits into column and row: at a
        // width of 692, i = 2800 is pixel 700, so x = 8 and y = 1.
        const auto x = (float) ((i / 4) % view.light.buffer.width), y = (float) ((i / 4) / view.light.buffer.width);
        const float more = full[i] + full[i + 1] + full[i + 2] - none[i] - none[i + 1] - none[i + 2];
        (centre.getDistanceFrom ({ x, y }) <= outer ? added : stray) += std::abs (more);
    }
    EXPECT_GT (added, 1.0f);
    EXPECT_LT (stray, 1.0e-3f); // float sums taken in another order

}

TEST_F (LightTest, VenomRaysOnlyWhileTheStingIsAboveFiveHundredths)
{
    auto& view = *rig.view;
    // The limit itself draws no rays, so 0.05 is still dark and 0.06 lights all five. The number
    // does not grow with the sting, as 0.88 gives five as well.
    for (const auto& [sting, rays] : { std::pair { 0.0f, 0 }, std::pair { 0.05f, 0 }, std::pair { 0.06f, 5 }, std::pair { 0.88f, 5 } })
    {
        SCOPED_TRACE (sting);
        // Set by hand and rendered without a tick, so the animation cannot move the value before
        // it is drawn.
        view.sting = sting;
        view.renderLight (drawingArea (view), 1.0f);
        EXPECT_EQ (view.light.drawn[Light::rays], rays);
    }
}

TEST_F (LightTest, MutedLegsAreDimAndThinWithoutFlashes)
{
    auto& view = *rig.view;
    // A strong glow on all four tracks shows that muting wins over it. Eight legs with three edges
    // each give 24; muting one track takes its two legs out of the count and leaves 18 edges and 6
    // feet.
    view.glow = { 0.9f, 0.9f, 0.9f, 0.9f };
    view.renderLight (drawingArea (view), 1.0f);
    EXPECT_EQ (view.light.drawn[Light::legEdges], 8 * 3);
    EXPECT_EQ (view.light.drawn[Light::feet], 8);
    rig.setPlain (paramIndex (1, kMute), 1.0f);
    view.renderLight (drawingArea (view), 1.0f);
    EXPECT_EQ (view.light.drawn[Light::legEdges], 6 * 3);
    EXPECT_EQ (view.light.drawn[Light::feet], 6);
}

TEST_F (LightTest, AJoltDrawsTheAnimalInTheFieldColour)
{
    for (const int skin : { 0, 1, 2 })
    {
        SCOPED_TRACE (skin);
        currentSkin = skin;
        const auto field = juce::Colour (getPalette (skin).colours[3]);
        auto& view = *rig.view;
        // The two values lie on either side of 0.5. Above it every lit pixel must have the field
        // colour; below it more than half must not, which shows that the check can tell the two
        // apart.
        for (const float jolt : { 0.4f, 0.6f })
        {
            view.jolt = jolt;
            view.renderLight (drawingArea (view), 1.0f);
            const auto& img = view.light.image;
            int lit = 0, offField = 0;
            juce::Image::BitmapData data (img, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < img.getHeight(); ++y)
                for (int x = 0; x < img.getWidth(); ++x)
                {
                    const auto* px = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
                    const int a = px->getAlpha();
                    if (a == 0)
                        continue;
                    ++lit;
                    // Image pixels are premultiplied, so the field colour has to be scaled by
                    // alpha before comparing. With alpha 128 and a field channel of 51 the
                    // expected value is 128 * 51 / 255 = 25, and 24 to 26 pass to allow for
                    // rounding.
                    const auto near = [a] (int channel, int fieldChannel) { return std::abs (channel - a * fieldChannel / 255) <= 1; };
                    if (! (near (px->getRed(), field.getRed()) && near (px->getGreen(), field.getGreen()) && near (px->getBlue(), field.getBlue())))
                        ++offField;
                }
            // Without a minimum of lit pixels an empty picture would pass the colour check.
            EXPECT_GT (lit, 1000);
            if (jolt > 0.5f)
                EXPECT_EQ (offField, 0);
            else
                EXPECT_GT (offField, lit / 2);
        }
    }
}

TEST_F (LightTest, OnlyWrittenRowsAreClearedYetNothingLingers)
{
    // This view has drawn no busy frame, so its quiet frame shows what the reused buffer must look
    // like.
    ScorpionRig fresh;
    auto& view = *rig.view;
    const int cutoff = paramIndex (0, kCutoff);
    // A busy frame with the tail raised high, then a quiet one whose rows lie lower.
    view.sting = 1.0f;
    view.shock = 1.0f;
    rig.setKnob (cutoff, 0.0f);
    rig.setPlain (paramIndex (0, kResonance), 1.0f);
    view.renderLight (drawingArea (view), 1.0f);
    // Read now, because the next render replaces the range of written rows.
    const int busyTop = view.light.buffer.dirtyTop;

    rig.setKnob (cutoff, 1.0f);
    rig.setPlain (paramIndex (0, kResonance), 0.0f);
    view.sting = view.shock = 0.0f;
    view.renderLight (drawingArea (view), 1.0f);
    fresh.setKnob (cutoff, 1.0f);
    fresh.setPlain (paramIndex (0, kResonance), 0.0f);
    fresh.view->renderLight (drawingArea (*fresh.view), 1.0f);
    // The busy frame must reach higher than the quiet one. Otherwise the quiet frame would cover
    // all the old rows and the test could not detect leftovers.
    EXPECT_LT (busyTop, view.light.buffer.dirtyTop);
    EXPECT_EQ (bufferOf (view.light), bufferOf (fresh.view->light));
    EXPECT_TRUE (vesk::test::samePixels (view.light.image, fresh.view->light.image));
    EXPECT_TRUE (vesk::test::samePixels (view.light.glowImage, fresh.view->light.glowImage));
}

TEST_F (LightTest, AFlatAreaDrawsNothingVisible)
{
    auto& view = *rig.view;
    // A height of 70 px is all strip, so the drawing area has no height at all.
    view.setSize (692, 70);
    juce::Image img (juce::Image::ARGB, 692, 70, true);
    {
        // The inner scope ends the graphics context before the pixels are read back.
        juce::Graphics g (img);
        view.paintScorpion (g, { 0.0f, 0.0f, 692.0f, 0.0f });
    }
    // The buffer keeps at least one row even for an empty area, and that row must not show in the
    // image.
    EXPECT_EQ (view.light.buffer.height, 1u);
    for (int y = 0; y < img.getHeight(); ++y)
        for (int x = 0; x < img.getWidth(); ++x)
            ASSERT_EQ (img.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
    // The whole view still paints: only the strip and the plates remain.
    EXPECT_EQ (paintView (view, 1.0f).getHeight(), 70);
}

TEST_F (LightTest, ThePixelScaleIsClampedToOneAndTwo)
{
    auto& view = *rig.view;
    for (const auto& [k, width] : { std::pair { 0.5f, 692u }, std::pair { 1.0f, 692u }, std::pair { 1.5f, 1038u },
                                   std::pair { 2.0f, 1384u }, std::pair { 3.0f, 1384u } })
    {
        SCOPED_TRACE (k);
        view.renderLight (drawingArea (view), k);
        EXPECT_EQ (view.light.buffer.width, width);
        EXPECT_EQ (view.light.image.getWidth(), (int) width);
        // The glow image has a quarter of the width, rounded up: 692 gives 173, and 1038, which is
        // 259.5 quarters, gives 260.
        EXPECT_EQ (view.light.glowImage.getWidth(), (int) (width + 3) / 4);
    }
}

TEST_F (LightTest, AfterTheFirstFrameTickingAndRenderingAllocateNothing)
{
    auto& view = *rig.view;
    rig.processor->loadFactoryPreset (3);
    double now = 1000.0;
    const auto area = drawingArea (view);
    // These ticks and the render let buffers and images reach their size before counting starts.
    // Both calls in the loop fall inside the counted span, so anything the play helper allocated
    // would be counted too.
    play (view, 2, now);
    view.renderLight (area, 1.0f);
    vesk::test::AllocationCounter counter;
    for (int i = 0; i < 30; ++i)
    {
        play (view, 1, now);
        view.renderLight (area, 1.0f);
    }
    EXPECT_EQ (counter.count(), 0u);
}

//==============================================================================
TEST (ScorpionLightPen, StrokesAndThePixelRule)
{
    // Declared first so that it is destroyed last: the framework has to stay up for as long as the
    // Light holds images.
    juce::ScopedJuceInitialiser_GUI gui;
    Light light;
    const juce::Rectangle<float> area { 0.0f, 0.0f, 40.0f, 40.0f };
    auto frame = [&] { light.begin (area, 1.0f, { 0.0f, 0.0f, 0.0f, 0 }); }; // no tearing at all
    const juce::Colour white (0xffffffff);

    frame();
    const Point one[] { { 10.0f, 10.0f } };
    light.stroke (Light::head, one, 1, white, 3, true, 1.0f);
    // A top below the bottom is how the buffer marks that no row was written.
    EXPECT_GT (light.buffer.dirtyTop, light.buffer.dirtyBottom); // a single point draws nothing

    const std::array<Point, 2> two { { { 5.0f, 20.5f }, { 30.0f, 20.5f } } };
    frame();
    // Strokes add up, so a closing segment drawn back over the same line would make it brighter
    // than the open one. That is why the buffers are compared for equality, with a new frame in
    // between to drop the first stroke.
    light.stroke (Light::head, two, white, 2, false, 1.0f);
    const auto open = light.buffer.pixels;
    frame();
    light.stroke (Light::head, two, white, 2, true, 1.0f);
    EXPECT_EQ (light.buffer.pixels, open); // two points have no closing segment

    // Faint light vanishes, bright light clamps, and channels never pass the alpha.
    frame();
    light.lineRaw ({ 2.0f, 5.0f }, { 30.0f, 5.0f }, 0.002f, 0.002f, 0.002f, 0.002f);
    // Red at 4.0 has to stop at full, green at 0.5 lands near 0x80, and blue stays at zero. Alpha
    // is 1, so premultiplying does not alter the values read below.
    light.lineRaw ({ 2.0f, 30.0f }, { 30.0f, 30.0f }, 4.0f, 0.5f, 0.0f, 1.0f);
    light.gain = 0.0f; // no glow
    light.finish (false, juce::Colours::black);
    EXPECT_FALSE (light.glowMade);
    EXPECT_EQ (light.image.getPixelAt (10, 5).getAlpha(), 0);
    juce::Image::BitmapData data (light.image, juce::Image::BitmapData::readOnly);
    const auto* px = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (10, 30));
    EXPECT_EQ (px->getAlpha(), 0xff);
    EXPECT_EQ (px->getRed(), 0xff);
    EXPECT_NEAR (px->getGreen(), 0x80, 1);
    EXPECT_EQ (px->getBlue(), 0);
}

TEST (ScorpionLightPen, TheBandsTearNowAndThen)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Light light;
    const juce::Rectangle<float> area { 0.0f, 0.0f, 100.0f, 240.0f };
    struct Case { float shock; float share; float reach; };
    // At rest about 2.7 % of the bands move, by up to 7 px; on a strong hit about 17 %, up to 27 px.
    const Case cases[] { { 0.0f, 0.027f, 7.0f }, { 0.4f, 0.167f, 27.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shock);
        int moved = 0, total = 0;
        float widest = 0.0f;
        // Frames are taken in pairs, an even one and the odd one after it. That makes 2000 pairs
        // with 24 bands, or 48000 decisions per case, of which about 1296 should move at rest and
        // about 8016 on the hit.
        for (int f = 0; f < 4000; f += 2)
        {
            light.begin (area, 1.0f, { 0.25f, c.shock, 0.0f, f });
            std::array<bool, 24> first {};
            for (int b = 0; b < 24; ++b)
                first[(size_t) b] = light.bandShift (b) != 0.0f;
            light.begin (area, 1.0f, { 0.25f, c.shock, 0.0f, f + 1 });
            for (int b = 0; b < 24; ++b)
            {
                // A band keeps its decision for two frames.
                EXPECT_EQ (light.bandShift (b) != 0.0f, first[(size_t) b]);
                moved += first[(size_t) b] ? 1 : 0;
                widest = juce::jmax (widest, std::abs (light.bandShift (b)));
                ++total;
            }
        }
        EXPECT_NEAR ((float) moved / (float) total, c.share, 0.01f);
        EXPECT_LE (widest, c.reach + 1.0e-4f);
        // The largest shift must also come close to the limit, beyond 5.6 px at rest and 21.6 px
        // on the hit, so bands that barely move would fail.
        EXPECT_GT (widest, 0.8f * c.reach);
    }
}

TEST (ScorpionLightPen, ValueNoiseIsSmoothAndOnTheLattice)
{
    for (int u = -2; u < 3; ++u)
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ (ui::valueNoise ((float) u, (float) v),
                       ui::hash01 ((std::uint32_t) u * 374761393u + (std::uint32_t) v * 668265263u + 198677742u));
    // The walk crosses four lattice cells in steps of 0.01, at a height between two lattice rows
    // so that both axes are interpolated. A jump at a cell border would break the 0.03 limit.
    float previous = ui::valueNoise (0.0f, 0.35f);
    for (int i = 1; i <= 400; ++i)
    {
        const float n = ui::valueNoise (0.01f * (float) i, 0.35f);
        EXPECT_GE (n, 0.0f);
        EXPECT_LE (n, 1.0f);
        EXPECT_LT (std::abs (n - previous), 0.03f);
        previous = n;
    }
}

// The picture goes down whole, though only the part that can hold light is drawn.
TEST_F (LightTest, CompositingLaysDownThePictureUncut)
{
    auto& view = *rig.view;
    view.sting = 1.0f;
    view.glow = { 1.0f, 0.5f, 0.0f, 0.3f };
    const auto area = drawingArea (view);
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        // The target starts fully transparent and has the size of the drawing area in pixels, 1384
        // x 584 at scale 2. Whatever the view lays down can therefore be compared directly with
        // the light image, and a part left out by too tight a clip would show up as a difference.
        juce::Image out (juce::Image::ARGB, juce::roundToInt (692 * scale), juce::roundToInt (292 * scale), true);
        {
            juce::Graphics g (out);
            g.addTransform (juce::AffineTransform::scale (scale));
            view.paintScorpion (g, area);
        }
        ASSERT_EQ (view.light.image.getBounds(), out.getBounds());
        EXPECT_TRUE (vesk::test::samePixels (out, view.light.image));
        // Glow reaches past the sharp lines: some pixels carry light the buffer does not.
        int glowOnly = 0;
        const auto& b = view.light.buffer;
        for (std::uint32_t y = 0; y < b.height; ++y)
            for (std::uint32_t x = 0; x < b.width; ++x)
                if (b.pixel (x, y)[3] == 0.0f && out.getPixelAt ((int) x, (int) y).getAlpha() > 0)
                    ++glowOnly;
        EXPECT_GT (glowOnly, 1000);
    }
}
