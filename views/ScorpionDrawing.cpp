// The animal as the view strokes it into its light: what each part shows of the chosen track.
#include "views/ScorpionView.h"

#include "lookandfeel/Skin.h"
#include "model/PelquenParams.h"
#include "processor/Processor.h"

#include <cmath>

namespace vesk::pelquen::ui
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// The angle is in radians. As y grows downward, positive angles turn clockwise on screen.
ScorpionLight::Point polar (float length, float angle) noexcept
{
    return { length * std::cos (angle), length * std::sin (angle) };
}

// Each channel c of the colour becomes 255 - (255 - c) / d: toward white as d grows.
juce::Colour towardWhite (juce::Colour c, float d) noexcept
{
    // d = 1 leaves the channel as it is; with d = 1.35, 95 becomes 255 - 160 / 1.35, rounded to
    // 136. A d below 1 would darken instead and could fall under 0, outside the byte.
    auto ch = [d] (juce::uint8 v) { return (juce::uint8) juce::roundToInt (255.0f - (255.0f - (float) v) / d); };
    return juce::Colour (ch (c.getRed()), ch (c.getGreen()), ch (c.getBlue()));
}
} // namespace

void ScorpionView::paintScorpion (juce::Graphics& g, juce::Rectangle<float> area)
{
    // The clip keeps the light inside the area, and restoreState lifts it again for whatever is
    // painted next. The physical pixel scale goes along so the light can match the screen's real
    // resolution.
    g.saveState();
    g.reduceClipRegion (area.toNearestInt());
    renderLight (area, g.getInternalContext().getPhysicalPixelScaleFactor());
    light.composite (g);
    g.restoreState();
}

void ScorpionView::renderLight (juce::Rectangle<float> area, float pixelScale)
{
    using P = ScorpionLight;
    // Every stroke below belongs between this call and light.finish at the end; paintScorpion
    // composites only after both.
    light.begin (area, pixelScale, { liveliness, shock, phase, frameCount });

    const auto& palette = getPalette ((Skin) currentSkin);
    const auto field = juce::Colour (palette.colours[3]);
    const auto text = juce::Colour (palette.colours[8]);
    const auto lit = palette.metal ? juce::Colour (palette.colours[9]) : juce::Colour (0xff5ff0c8);
    const auto amber = juce::Colour (0xffffb02a);

    const int t = chosenTrack();
    const auto sh = shape();
    const float s = sh.scale;
    const auto c = sh.centre;
    // Silence gives 0.85 of the brightness and a peak of 0.5 gives 0.85 + 0.15 * 0.9 = 0.985. From
    // about 0.56 upward it stays at full.
    const auto body = lit.withMultipliedBrightness (0.85f + 0.15f * juce::jlimit (0.0f, 1.0f, 1.8f * shown.voicePeak[t]));
    // Turns offsets in body units into view positions: the head lies at negative x, the tail end
    // at positive x, and y mirrors about the midline. Sizes multiplied by s grow with the animal.
    auto at = [s, c] (float dx, float dy) { return Point (c.x + dx * s, c.y + dy * s); };

    // Head, eyes and the body's outline.
    light.stroke (P::head, std::array<Point, 6> { at (-0.36f, -0.085f), at (-0.31f, -0.14f), at (-0.08f, -0.155f),
                                                  at (-0.08f, 0.155f), at (-0.31f, 0.14f), at (-0.36f, 0.085f) },
                  body, 3, true, 0.85f);
    for (const float side : { -1.0f, 1.0f })
    {
        std::array<Point, 11> eye;
        const auto centre = at (-0.27f, side * 0.022f);
        // Ten steps but eleven points: the last falls on the first and closes the circle, as the
        // hands, bulb and halos do with sixteen steps.
        for (int m = 0; m <= 10; ++m)
            eye[(size_t) m] = centre + polar (0.012f * s, 2.0f * pi * (float) m / 10.0f);
        light.stroke (P::eyes, eye, text, 1, false, 0.7f);
        light.line (P::eyes, at (-0.34f, side * 0.07f), at (-0.325f, side * 0.075f), text, 0.6f);
    }
    light.stroke (P::midline, std::array<Point, 2> { at (-0.31f, 0.0f), at (-0.1f, 0.0f) }, body, 1, false, 0.25f);

    // Full body widths at eight stations, 0.064 apart from x = -0.08 to 0.368. hk halves them, so
    // station 3 reaches 0.18 to each side.
    static constexpr float widths[8] { 0.30f, 0.33f, 0.35f, 0.36f, 0.35f, 0.30f, 0.22f, 0.11f };
    auto xk = [] (int k) { return 0.064f * (float) k - 0.08f; };
    auto hk = [] (int k) { return 0.5f * widths[k]; };
    for (int k = 1; k <= 6; ++k)
        light.stroke (P::segments, std::array<Point, 3> { at (xk (k), -hk (k)), at (xk (k) + 0.012f, 0.0f), at (xk (k), hk (k)) },
                      body, 2, false, 0.55f);
    std::array<Point, 8> back, belly;
    for (int k = 0; k < 8; ++k)
    {
        back[(size_t) k] = at (xk (k), -hk (k));
        belly[(size_t) k] = at (xk (k), hk (k));
    }
    light.stroke (P::edges, back, body, 3, false, 0.9f);
    light.stroke (P::edges, belly, body, 3, false, 0.9f);

    // Ribs: WEIGHT sets how many, SUB how bright.
    const float weight = juce::jlimit (0.0f, 1.0f, heard (indexOf (t, kWeight)));
    const float sub = juce::jlimit (0.0f, 1.0f, heard (indexOf (t, kSub)));
    // From 3 ribs at no WEIGHT to 17 at full; half gives 10. The clamp above keeps the count in
    // that range.
    const int ribs = (int) std::floor (14.0f * weight) + 3;
    for (int i = 0; i < ribs; ++i)
    {
        const float u = 0.4f * (float) i / (float) ribs - 0.06f;
        // Half the rib's length: 0.12 at u = 0.13, where the body is broad, and about 0.065 at the
        // first rib, u = -0.06.
        const float l = 0.12f * (1.0f - 2.4f * std::abs (u - 0.13f));
        if (l > 0.01f)
            light.line (P::ribs, at (u, -l), at (u + 0.03f, l), body, 0.12f + 0.12f * sub);
    }

    // Legs: a pair per track, brighter as the voice sounds, drawn in on a trig.
    const auto chosenLeg = towardWhite (lit, 27.0f / 20.0f);
    const auto otherLeg = lit.interpolatedWith (text, 0.35f);
    for (int i = 0; i < 4; ++i)
    {
        const float g = glow[(size_t) i];
        const float p = juce::jlimit (0.0f, 1.0f, 2.0f * shown.voicePeak[i]);
        const bool muted = processor.rawValues[(size_t) indexOf (i, kMute)]->load() >= 0.5f;
        juce::Colour colour = text;
        int passes = 1;
        // A muted track keeps these defaults: one dim pass in the text colour that ignores both
        // voice and trig.
        float in = 0.18f;
        if (! muted)
        {
            // The chosen track stands out in colour, passes and strength. Silent it has 0.75,
            // while another track at full voice without glow reaches only 0.63.
            colour = i == t ? chosenLeg : otherLeg;
            passes = i == t ? 3 : 2;
            in = (i == t ? 0.75f : 0.38f) + 0.25f * p + 0.2f * g;
        }
        for (int side = 0; side < 2; ++side)
        {
            // Legs are stored in pairs, so track 2 owns entries 4 and 5.
            const auto& leg = sh.legs[(size_t) (2 * i + side)];
            light.stroke (P::legs, leg, colour, passes, false, in);
            if (muted)
                continue;
            for (int j = 1; j <= 3; ++j)
            {
                const auto a = leg[(size_t) j - 1], b = leg[(size_t) j];
                // The offset of the edge line shrinks toward the foot: 0.010, 0.006, then 0.002 of
                // the scale. The 0.001 floor below prevents a division by zero when two joints
                // coincide.
                const float th = (0.014f - 0.004f * (float) j) * s;
                const auto n = Point (-(b.y - a.y), b.x - a.x) / juce::jmax (a.getDistanceFrom (b), 0.001f) * th;
                light.line (P::legEdges, a + n, b + n * 0.6f, colour, in / 2.0f);
            }
            if (g > 0.2f)
            {
                // lineRaw isn't told which part it draws, so the line is counted for the feet
                // separately. The spark is 4 units wide at any scale, and its channels keep
                // amber's proportions while g fades them.
                light.countLine (P::feet);
                const auto foot = leg[3];
                light.lineRaw ({ foot.x - 2.0f, foot.y }, { foot.x + 2.0f, foot.y }, g, 0.6901961f * g, 0.16470589f * g, g);
            }
        }
    }

    // Claws: DRIVE opens and whitens the movable fingers.
    const float drive = juce::jlimit (0.0f, 1.0f, heard (indexOf (t, kDrive)));
    // With no DRIVE the divisor is 1 and the finger has the body's colour; full DRIVE gives 1.2.
    // The opening itself is already in the points from shape().
    const auto finger = towardWhite (body, 1.0f + 0.2f * drive);
    for (const auto* claw : { &sh.clawLeft, &sh.clawRight })
    {
        const auto& q = *claw;
        light.stroke (P::arms, q.data(), 4, body, 3, false, 0.8f);
        const auto m = (q[2] + q[3]) / 2.0f;
        const float len = q[2].getDistanceFrom (q[3]);
        const float theta = std::atan2 (q[3].y - q[2].y, q[3].x - q[2].x);
        const float ct = std::cos (theta), st = std::sin (theta);
        std::array<Point, 17> hand;
        for (int k = 0; k <= 16; ++k)
        {
            const float phi = 2.0f * pi * (float) k / 16.0f;
            // An ellipse along the line from q[2] to q[3]. Its half length of 0.62 exceeds half
            // that distance, so the hand covers both joints; the next line turns it by theta.
            const Point e { 0.62f * len * std::cos (phi), 0.36f * len * std::sin (phi) };
            hand[(size_t) k] = m + Point (e.x * ct - e.y * st, e.x * st + e.y * ct);
        }
        light.stroke (P::hands, hand, body, 2, false, 0.75f);
        light.stroke (P::fingers, std::array<Point, 2> { q[3], q[4] }, body, 3, false, 0.9f);
        light.stroke (P::fingers, std::array<Point, 2> { q[3], q[6] }, finger, 3, false, 0.9f);
    }

    // Tail: five armoured segments, then the venom bulb with RESONANCE's halos.
    const auto& q = sh.tail;
    for (int j = 1; j <= 5; ++j)
    {
        const auto a = q[(size_t) j - 1], b = q[(size_t) j];
        const auto d = b - a;
        const float len = juce::jmax (d.getDistanceFromOrigin(), 0.001f);
        // Half the segment's width, from 0.046 down to 0.030. Each far end narrows by 0.92 to meet
        // the next segment: 0.046 * 0.92 is 0.0423, and the second starts at 0.042.
        const float w = (0.05f - 0.004f * (float) j) * s;
        const auto n = Point (-d.y, d.x) / len * w;
        light.stroke (P::tail, std::array<Point, 2> { a + n, b + n * 0.92f }, body, 3, false, 0.85f);
        light.stroke (P::tail, std::array<Point, 2> { a - n, b - n * 0.92f }, body, 3, false, 0.85f);
        light.stroke (P::tailJoints, std::array<Point, 2> { b + n * 0.92f, b - n * 0.92f }, body, 2, false, 0.5f);
        light.line (P::tailJoints, a + d * 0.5f + n * 0.6f, a + d * 0.5f - n * 0.6f, body, 0.18f);
    }

    const float res = juce::jlimit (0.0f, 1.0f, heard (indexOf (t, kResonance)));
    const auto d = q[6] - q[5];
    const float len = juce::jmax (d.getDistanceFromOrigin(), 0.001f);
    const float theta = std::atan2 (d.y, d.x);
    const float ct = std::cos (theta), st = std::sin (theta);
    const auto haloColour = lit.interpolatedWith (amber, 0.25f * res);
    // Ring 0 is the bulb and is drawn even without RESONANCE; the others are halos. At 0.5 there
    // are two, the outer one 1.44 times the bulb's size with strength 0.32 * 0.5 / 2 = 0.08.
    const int rings = (int) std::floor (4.0f * res);
    for (int m = 0; m <= rings; ++m)
    {
        const float grow = 1.0f + 0.22f * (float) m;
        std::array<Point, 17> ring;
        for (int k = 0; k <= 16; ++k)
        {
            const float phi = 2.0f * pi * (float) k / 16.0f;
            const Point e { 0.42f * len * grow * std::cos (phi), 0.055f * s * grow * std::sin (phi) };
            ring[(size_t) k] = q[5] + d * 0.42f + Point (e.x * ct - e.y * st, e.x * st + e.y * ct);
        }
        // Handling ring 0 apart also keeps the division by m below from meeting zero.
        if (m == 0)
            light.stroke (P::bulb, ring, body, 3, false, 0.9f);
        else
            light.stroke (P::halo, ring, haloColour, 1, false, 0.32f * res / (float) m);
    }

    std::array<Point, 7> sting7;
    // The bulb's centre is at 0.42 of d and its half length is 0.42, so the stinger starts exactly
    // at its far end.
    sting7[0] = q[5] + d * 0.84f;
    // Six short steps, each turned 0.25 radians further than the one before, make the hook. A
    // sting turns the whole hook by up to 0.3 more, in the same direction, when it is 1.
    for (int j = 0; j < 6; ++j)
        sting7[(size_t) j + 1] = sting7[(size_t) j] + polar (0.022f * s, theta - 0.25f * (float) j - 0.3f * sting);
    // At sting = 1 the stinger is pure amber, at 0.75 a quarter of the body colour is mixed in,
    // and at 0.1 or less it is just the body colour.
    const auto stingColour = sting > 0.1f ? amber.interpolatedWith (body, 1.0f - sting) : body;
    light.stroke (P::stinger, sting7, stingColour, 3, false, 0.9f + 0.1f * sting);

    if (sting > 0.05f)
    {
        const auto tip = sting7[6];
        for (int i = 0; i < 5; ++i)
        {
            light.countLine (P::rays);
            // Five rays fan out from 1.4 radians before the bulb's direction up to that direction
            // itself, each longer than the last: 12 to 20 units at full sting.
            const auto end = tip + polar ((0.6f + 0.1f * (float) i) * (14.0f * sting + 6.0f), theta - 1.4f + 0.35f * (float) i);
            const float v = 0.5f * sting;
            light.lineRaw (tip, end, v, v * 0.6901961f, v * 0.16470589f, v);
        }
    }

    light.finish (jolt > 0.5f, field);
}
} // namespace vesk::pelquen::ui
