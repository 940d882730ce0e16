/*
 * Turns the view's size, the sound's values and the animation state into the scorpion's geometry,
 * and answers hit tests and drag maths on it. pose() gathers the inputs, shapeOf() computes the
 * outline from them alone, and legHit() rebuilds the shape on each call so that hits match the
 * current pose. stripOf() lays the step strip into the bottom 70 pixels; shapeOf() and upKnob()
 * subtract the same 70, so the three must change together.
 */
#include "views/ScorpionView.h"

#include "model/KnobMapping.h"
#include "model/PelquenParams.h"
#include "processor/Processor.h"

#include <cmath>

namespace vesk::pelquen::ui
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

ScorpionView::Point polar (float length, float angle) noexcept
{
    return { length * std::cos (angle), length * std::sin (angle) };
}

float clamp01 (float v) noexcept { return juce::jlimit (0.0f, 1.0f, v); }
} // namespace

int ScorpionView::indexOf (int track, int entry) noexcept
{
    return paramIndex (track, entry);
}

int ScorpionView::chosenTrack() const
{
    return juce::jlimit (0, kNumTracks - 1, processor.currentTrack.load());
}

// Prefers the last audio block's value while its stamp is at most 399 ms old, otherwise the raw
// parameter; a stamp of 0 counts as no block.
float ScorpionView::heard (int index) const
{
    const auto i = (size_t) juce::jlimit (0, kNumParams - 1, index);
    const auto last = processor.lastBlockMs.load();
    const auto now = juce::Time::getMillisecondCounter();
    // Unsigned difference: a block stamped after `now` was read looks very old, never fresh.
    if (last != 0 && now - last <= 399u)
        return processor.lastBlockValues[i].load (std::memory_order_relaxed);
    return processor.rawValues[i]->load();
}

ScorpionView::Pose ScorpionView::pose() const
{
    const int t = chosenTrack();
    Pose p;
    p.width = (float) getWidth();
    p.height = (float) getHeight();
    const int cutoff = indexOf (t, kCutoff);
    p.cutoffKnob = toKnob (cutoff, heard (cutoff));
    p.filterEnv = shown.filterEnv[t];
    p.sting = sting;
    p.phase = phase;
    p.glow = glow;
    p.running = shown.running;
    p.drive = heard (indexOf (t, kDrive));
    return p;
}

ScorpionView::Shape ScorpionView::shape() const
{
    return shapeOf (pose());
}

ScorpionView::Shape ScorpionView::shapeOf (const Pose& in)
{
    Shape out;
    // Height left above the strip. A 600 x 370 view gives hd = 300, s = min (276, 240) = 240 and c
    // = (240, 162); at a height of 70 or less s is 0 and the animal shrinks to a point.
    const float hd = juce::jmax (in.height - 70.0f, 0.0f);
    const float s = juce::jmin (0.46f * in.width, 0.8f * hd);
    const Point c { 0.4f * in.width, 0.54f * hd };
    out.scale = s;
    out.centre = c;
    out.body = juce::Rectangle<float>::leftTopRightBottom (c.x - 0.36f * s, c.y - 0.17f * s, c.x + 0.37f * s, c.y + 0.17f * s);

    // The tail starts pointing right and curls up and back over the body.
    const float curl = juce::jlimit (0.45f * pi, 1.62f * pi,
                                     pi / 2.0f + 0.72f * pi * clamp01 (in.cutoffKnob) + 0.22f * pi * in.filterEnv
                                         + 0.32f * pi * in.sting + 0.02f * pi * std::sin (0.9f * in.phase));
    static constexpr float lengths[6] { 0.12f, 0.12f, 0.13f, 0.13f, 0.15f, 0.13f };
    out.tail[0] = { c.x + 0.37f * s, c.y };
    for (int j = 0; j < 6; ++j)
    {
        // Each segment takes the middle of its sixth of the curl, negative because y grows
        // downwards. With cutoffKnob 0.5 and the rest 0, curl is 0.86 pi (155 degrees) and the
        // segments turn from -13 to -142 degrees.
        const float a = -((float) j + 0.5f) * curl / 6.0f;
        out.tail[(size_t) j + 1] = out.tail[(size_t) j] + polar (lengths[j] * s, a);
    }

    for (int i = 0; i < 4; ++i)
    {
        const float g = in.glow[(size_t) i];
        const float z = i < 2 ? -1.0f : 1.0f;
        const float x = c.x + (0.068f * (float) i - 0.3f) * s;
        // Lean from the vertical in radians: -0.65, -0.2, 0.25, 0.7. The first two pairs reach
        // towards the claws, the last two towards the tail.
        const float base = 0.45f * (float) i - 0.65f;
        const float phaseArg = 2.1f * in.phase + 1.7f * (float) i;

        // The outer two segments shrink with the glow, which pulls the foot in on a trig: at 0.86
        // they keep 0.90 and 0.70 of their length.
        auto leg = [s] (Point root, float a1, float a2, float a3, float gl)
        {
            std::array<Point, 4> pts;
            pts[0] = root;
            pts[1] = pts[0] + polar (0.21f * s, a1);
            pts[2] = pts[1] + polar ((1.0f - 0.12f * gl) * 0.21f * s, a2);
            pts[3] = pts[2] + polar ((1.0f - 0.35f * gl) * 0.13f * s, a3);
            return pts;
        };

        {
            const float sway = in.running ? 0.04f * std::sin (phaseArg) : 0.0f;
            const float a1 = base - pi / 2.0f + sway - 0.25f * z * g;
            const float a2 = a1 + 0.55f * z;
            const float a3 = a2 + 0.35f * z;
            // Even slots are upper legs, odd ones lower; legHitIn() halves the slot to get the
            // track.
            out.legs[(size_t) (2 * i)] = leg ({ x, c.y - 0.135f * s }, a1, a2, a3, g);
        }
        {
            const float g2 = 0.7f * g;
            const float sway = in.running ? 0.04f * std::sin (phaseArg + 3.1f) : 0.0f;
            // The upper leg's angles with their signs flipped, which mirrors it about the body's
            // axis; the sway alone is not negated.
            const float a1 = pi / 2.0f - base + sway + 0.25f * z * g2;
            const float a2 = a1 - 0.55f * z;
            const float a3 = a2 - 0.35f * z;
            out.legs[(size_t) (2 * i + 1)] = leg ({ x, c.y + 0.135f * s }, a1, a2, a3, g2);
        }
    }

    // The arms cross in front of the head: each hand lies across the centre line.
    const float open = 0.55f * clamp01 (in.drive) + 0.08f;
    // m is 1 for the left claw, -1 for its mirror image about y = c.y.
    auto claw = [s, c, open] (float m)
    {
        const Point p0 { c.x - 0.36f * s, c.y - m * 0.06f * s };
        // The constant pairs are unit vectors, so the last factor is the length. The left arm
        // starts 0.06 s above the centre line and reaches about 0.08 s below it at the elbow.
        const Point p1 = p0 + Point (-0.65998f, m * 0.75128f) * (0.19f * s);
        const Point p2 = p1 + Point (-0.98384f, m * 0.17903f) * (0.17f * s);
        const Point p3 = p2 + Point (-0.99281f, m * -0.11971f) * (0.14f * s);
        const Point p4 = p3 + Point (-0.99980f, m * -0.02000f) * (0.12f * s);
        const Point p5 = p3 + polar (0.12f * s, pi + m * (0.12f + open));
        // The hand comes twice so that one unbroken line runs to the fixed tip, back, and out to
        // the movable one.
        return std::array<Point, 7> { p0, p1, p2, p3, p4, p3, p5 };
    };
    out.clawLeft = claw (1.0f);
    out.clawRight = claw (-1.0f);
    return out;
}

//==============================================================================
float ScorpionView::distanceToLine (Point p, const Point* points, int count) noexcept
{
    if (count < 2)
        return 1.0e9f;
    float best = 1.0e9f;
    for (int i = 1; i < count; ++i)
    {
        const Point a = points[i - 1], b = points[i];
        const Point d = b - a;
        const float len2 = d.x * d.x + d.y * d.y;
        float dist;
        // Position of the projected point, 0 at a and 1 at b; a zero-length segment gets -1 and is
        // measured by its ends. From (0, 0) to (10, 0), point (5, 3) gives 0.5 and distance 3;
        // point (13, 4) gives 1.3 and distance 5.
        const float u = len2 > 0.0f ? ((p.x - a.x) * d.x + (p.y - a.y) * d.y) / len2 : -1.0f;
        if (len2 > 0.0f && u >= 0.0f && u <= 1.0f)
            dist = p.getDistanceFrom (a + d * u);
        else
            dist = juce::jmin (p.getDistanceFrom (a), p.getDistanceFrom (b));
        best = juce::jmin (best, dist);
    }
    return best;
}

int ScorpionView::legHit (Point p) const
{
    return legHitIn (shape(), p);
}

// The nearest leg within 11 px wins; on an exact tie, the earlier leg.
int ScorpionView::legHitIn (const Shape& sh, Point p) noexcept
{
    float best = 11.0f;
    int leg = -1;
    for (int i = 0; i < 8; ++i)
    {
        const float d = distanceToLine (p, sh.legs[(size_t) i]);
        if (d < best)
        {
            best = d;
            leg = i;
        }
    }
    // The sign is tested first because -1 / 2 is 0 in integer division, which would name track 0.
    return leg < 0 ? -1 : leg / 2;
}

ScorpionView::Strip ScorpionView::stripOf (float width, float height) noexcept
{
    Strip s;
    s.height = juce::jmin (height, 70.0f);
    s.top = height - s.height;
    s.rowPitch = (juce::jmax (s.height - 12.0f, 0.0f) - 8.0f) / 3.0f;
    s.columnPitch = (juce::jmax (width - 16.0f, 0.0f) - 34.0f) / 16.0f;
    return s;
}

// The first dot in row order within reach wins, not the nearest. Row 2, column 5 on page 1 gives
// 128 + 16 + 5 = 149.
int ScorpionView::footHitAt (const Strip& strip, float width, int page, Point p) noexcept
{
    if (p.x < 0.0f || p.x >= width || p.y < strip.top || p.y >= strip.top + strip.height)
        return -1;
    const int q = juce::jlimit (0, 3, page);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 16; ++column)
            if (p.getDistanceFrom ({ strip.columnX (column), strip.rowY (row) }) < 8.0f)
                return row * 64 + q * 16 + column;
    return -1;
}

int ScorpionView::footHit (Point p) const
{
    const int page = getPage ? getPage() : 0;
    return footHitAt (stripOf ((float) getWidth(), (float) getHeight()), (float) getWidth(), page, p);
}

//==============================================================================
std::optional<float> ScorpionView::sidewaysKnob (float start, float dx, float width) noexcept
{
    // Dragging over 70 % of the width sweeps the whole knob: at width 800, 140 pixels add 0.25.
    const float extent = 0.7f * width;
    if (! (extent > 0.0f))
        return std::nullopt;
    return clamp01 (start + dx / extent);
}

std::optional<float> ScorpionView::upKnob (float start, float dy, float height) noexcept
{
    const float extent = 0.8f * juce::jmax (height - 70.0f, 0.0f);
    if (! (extent > 0.0f))
        return std::nullopt;
    return clamp01 (start - dy / extent);
}
} // namespace vesk::pelquen::ui
