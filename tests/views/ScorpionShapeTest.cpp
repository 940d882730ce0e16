/*
 * Checks the scorpion's geometry and its mouse handling against numbers worked out by hand. Most
 * tests need no window or processor: they fill a Pose, turn it into a Shape with shapeOf and
 * compare points, angles and lengths, or pass points and drag distances straight to the view's
 * static functions. The last test builds a live view through ScorpionRig and asks its registered
 * zones which points they accept. Lengths are fractions of the shape's scale, so the expected
 * pixels follow from the view's size, and y grows downwards, so a negative angle points up.
 */
#include "ScorpionRig.h"

#include <cmath>
#include <limits>

using namespace vesk::pelquen;
using vesk::test::ScorpionRig;
using View = vesk::pelquen::ui::ScorpionView;
using Point = View::Point;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Sets the size and leaves the other fields at their defaults, so the tests also rely on those
// defaults meaning rest: closed cutoff, no glow, no sting, not running.
View::Pose restPose (float width = 692.0f, float height = 362.0f)
{
    View::Pose p;
    p.width = width;
    p.height = height;
    return p;
}

// The result lies between -pi and pi, so a direction that has turned further comes back a whole
// turn off.
float angleOf (Point from, Point to) { return std::atan2 (to.y - from.y, to.x - from.x); }

void expectNear (Point got, Point want, float tolerance = 0.01f)
{
    EXPECT_NEAR (got.x, want.x, tolerance);
    EXPECT_NEAR (got.y, want.y, tolerance);
}

// The curl, read back from the first tail segment's direction (-C / 12).
float curlOf (const View::Shape& s) { return -12.0f * angleOf (s.tail[0], s.tail[1]); }
} // namespace

TEST (ScorpionShape, ScaleCentreAndBodyFollowTheDrawingArea)
{
    struct Case { float w, h; float scale; Point centre; };
    // The numbers fit a scale of the smaller of 0.46 W and 0.8 (H - 70), with the centre at 0.4 W
    // and 0.54 (H - 70). For 692 x 362 that is min (318.32, 233.6) = 233.6, and for 200 wide it is
    // 92. The strip takes the 70 px, and a view lower than that counts as having no drawing height
    // rather than a negative one.
    const Case cases[] {
        { 692.0f, 362.0f, 233.6f, { 276.8f, 157.68f } }, // the editor's section: height-bound
        { 200.0f, 362.0f, 92.0f, { 80.0f, 157.68f } },   // narrow: width-bound
        { 692.0f, 70.0f, 0.0f, { 276.8f, 0.0f } },       // no drawing height: a point
        { 692.0f, 40.0f, 0.0f, { 276.8f, 0.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        const auto s = View::shapeOf (restPose (c.w, c.h));
        EXPECT_NEAR (s.scale, c.scale, 1.0e-3f);
        expectNear (s.centre, c.centre, 1.0e-3f);
        // The body is not symmetrical about the centre: it reaches 0.36 of the scale to the head
        // and 0.37 to the tail. At a scale of 233.6 its left edge is at 276.8 - 84.096 = 192.704.
        EXPECT_NEAR (s.body.getX(), c.centre.x - 0.36f * c.scale, 1.0e-3f);
        EXPECT_NEAR (s.body.getRight(), c.centre.x + 0.37f * c.scale, 1.0e-3f);
        EXPECT_NEAR (s.body.getY(), c.centre.y - 0.17f * c.scale, 1.0e-3f);
        EXPECT_NEAR (s.body.getBottom(), c.centre.y + 0.17f * c.scale, 1.0e-3f);
        // Without drawing height the legs must collapse onto the centre, with no stray or
        // undefined points.
        if (c.scale == 0.0f)
            for (const auto& leg : s.legs)
                for (const auto& p : leg)
                    expectNear (p, c.centre, 1.0e-4f);
    }
}

TEST (ScorpionShape, TailCurlsByCutoffEnvelopeAndStingWithinItsBounds)
{
    struct Case { const char* what; float knob, env, sting, phase; float curl; };
    // The curl adds up from 0.5 pi at rest, 0.72 pi for the cutoff knob, 0.22 pi for the envelope,
    // 0.32 pi for a sting and 0.02 pi for the breath. Half cutoff and half envelope give 0.5 +
    // 0.36 + 0.11 = 0.97 pi. Everything at its highest would be 1.78 pi and is held at 1.62 pi,
    // while an envelope of -1 would give 0.28 pi and is held at 0.45 pi. The breath peaks at phase
    // pi / 1.8, a quarter of its cycle.
    const Case cases[] {
        { "at rest", 0.0f, 0.0f, 0.0f, 0.0f, 0.5f * pi },
        { "cutoff open", 1.0f, 0.0f, 0.0f, 0.0f, 1.22f * pi },
        { "cutoff past the knob range", 2.0f, 0.0f, 0.0f, 0.0f, 1.22f * pi },
        { "half cutoff, half envelope", 0.5f, 0.5f, 0.0f, 0.0f, 0.97f * pi },
        { "a sting", 0.0f, 0.0f, 1.0f, 0.0f, 0.82f * pi },
        { "the breath at its top", 0.0f, 0.0f, 0.0f, pi / 1.8f, 0.52f * pi },
        { "everything at its highest", 1.0f, 1.0f, 1.0f, pi / 1.8f, 1.62f * pi },
        { "below the lower bound", 0.0f, -1.0f, 0.0f, 0.0f, 0.45f * pi },
    };
    // Segment lengths as fractions of the scale, from the body to the tip. The curl must not
    // stretch them.
    static constexpr float lengths[6] { 0.12f, 0.12f, 0.13f, 0.13f, 0.15f, 0.13f };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto pose = restPose();
        pose.cutoffKnob = c.knob;
        pose.filterEnv = c.env;
        pose.sting = c.sting;
        pose.phase = c.phase;
        const auto s = View::shapeOf (pose);
        // The tail is rooted in the middle of the body's right edge, whatever the curl.
        expectNear (s.tail[0], { s.centre.x + 0.37f * s.scale, s.centre.y }, 1.0e-3f);
        EXPECT_NEAR (curlOf (s), c.curl, 1.0e-4f);
        for (int j = 0; j < 6; ++j)
        {
            // Segment j points at -(j + 0.5) C / 6, so the expected angle is added back and should
            // leave nothing.
            const float turn = angleOf (s.tail[(size_t) j], s.tail[(size_t) j + 1]) + ((float) j + 0.5f) * c.curl / 6.0f;
            // A strong curl turns the last segments past half a circle, where atan2 wraps: at C =
            // 1.62 pi the last one is at -1.485 pi but reads as 0.515 pi. The remainder removes
            // that whole turn.
            EXPECT_NEAR (std::remainder (turn, 2.0f * pi), 0.0f, 1.0e-4f);
            EXPECT_NEAR (s.tail[(size_t) j].getDistanceFrom (s.tail[(size_t) j + 1]), lengths[j] * s.scale, 1.0e-3f);
        }
    }
    // At rest the segments turn from -pi/24 to -11pi/24.
    const auto rest = View::shapeOf (restPose());
    EXPECT_NEAR (angleOf (rest.tail[0], rest.tail[1]), -pi / 24.0f, 1.0e-5f);
    EXPECT_NEAR (angleOf (rest.tail[5], rest.tail[6]), -11.0f * pi / 24.0f, 1.0e-5f);
}

TEST (ScorpionShape, LegPointsAtRest)
{
    // Worked out by hand from the geometry for a 692 x 362 view, no glow, not running.
    const std::array<std::array<Point, 4>, 4> upper { {
        { { { 206.72f, 126.144f }, { 177.032f, 87.091f }, { 131.31f, 69.315f }, { 100.948f, 68.684f } } },
        { { { 222.605f, 126.144f }, { 212.859f, 78.066f }, { 179.42f, 42.172f }, { 152.356f, 28.397f } } },
        { { { 238.49f, 126.144f }, { 250.626f, 78.613f }, { 285.817f, 44.435f }, { 313.536f, 32.03f } } },
        { { { 254.374f, 126.144f }, { 285.977f, 88.624f }, { 332.531f, 73.155f }, { 362.886f, 74.042f } } },
    } };
    auto pose = restPose();
    // A phase other than zero shows that the gate works: with running left false it must not move
    // the legs.
    pose.phase = 2.7f; // the sway waits for the sequencer
    const auto s = View::shapeOf (pose);
    const float cy = s.centre.y;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
        {
            SCOPED_TRACE ("track " + std::to_string (i) + " point " + std::to_string (k));
            // Legs are stored in pairs: track i has its upper leg at 2i and its lower one at 2i +
            // 1.
            expectNear (s.legs[(size_t) (2 * i)][(size_t) k], upper[(size_t) i][(size_t) k]);
            // Each pair's lower leg mirrors the upper one about the centre line.
            const auto m = upper[(size_t) i][(size_t) k];
            // The mirrored height is 2 cy - y, so a root at 126.144 has its partner at 315.36 -
            // 126.144 = 189.216.
            expectNear (s.legs[(size_t) (2 * i + 1)][(size_t) k], { m.x, 2.0f * cy - m.y });
        }
}

TEST (ScorpionShape, ATrigDrawsTheLegPairInAndTheSequencerSwaysIt)
{
    auto pose = restPose();
    pose.glow[2] = 1.0f;
    const auto s = View::shapeOf (pose);
    // A full glow turns the first segment by a quarter radian, here to straight up, and keeps its
    // length of 49.056 px. The second shrinks by 12 % to 43.17 px and the third by 35 % to 19.74
    // px.
    const std::array<Point, 4> drawnIn { { { 238.49f, 126.144f }, { 238.49f, 77.088f }, { 261.054f, 40.285f }, { 276.516f, 28.015f } } };
    for (int k = 0; k < 4; ++k)
        expectNear (s.legs[4][(size_t) k], drawnIn[(size_t) k]);
    // The lower leg moves by seven tenths of the glow, so it no longer mirrors.
    const float sc = s.scale;
    // Only the second and third segments are measured, since they are the ones that shorten. At
    // 0.7 of the glow their factors are 0.916 and 0.755.
    EXPECT_NEAR (s.legs[5][1].getDistanceFrom (s.legs[5][2]), (1.0f - 0.12f * 0.7f) * 0.21f * sc, 1.0e-3f);
    EXPECT_NEAR (s.legs[5][2].getDistanceFrom (s.legs[5][3]), (1.0f - 0.35f * 0.7f) * 0.13f * sc, 1.0e-3f);
    // Other tracks stay put.
    const auto rest = View::shapeOf (restPose());
    expectNear (s.legs[0][3], rest.legs[0][3], 1.0e-5f);

    // Sway is tested without glow, so the change of angle against the resting shape is the sway
    // alone.
    auto walking = restPose();
    walking.running = true;
    walking.phase = 0.5f;
    const auto w = View::shapeOf (walking);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        const float sway = 0.04f * std::sin (2.1f * 0.5f + 1.7f * (float) i);
        const float swayLow = 0.04f * std::sin (2.1f * 0.5f + 1.7f * (float) i + 3.1f);
        EXPECT_NEAR (angleOf (w.legs[(size_t) (2 * i)][0], w.legs[(size_t) (2 * i)][1])
                         - angleOf (rest.legs[(size_t) (2 * i)][0], rest.legs[(size_t) (2 * i)][1]),
                     sway, 1.0e-4f);
        EXPECT_NEAR (angleOf (w.legs[(size_t) (2 * i + 1)][0], w.legs[(size_t) (2 * i + 1)][1])
                         - angleOf (rest.legs[(size_t) (2 * i + 1)][0], rest.legs[(size_t) (2 * i + 1)][1]),
                     swayLow, 1.0e-4f);
    }
}

TEST (ScorpionShape, ClawsCrossAndDriveOpensTheMovableFinger)
{
    struct Case { float drive; Point movable; };
    // Shoulder, elbow, wrist, hand and fixed tip do not depend on DRIVE.
    const std::array<Point, 5> arm { { { 192.704f, 143.664f }, { 163.411f, 177.009f }, { 124.341f, 184.118f },
                                       { 91.872f, 180.203f }, { 63.846f, 179.643f } } };
    // The finger keeps its length of 28.03 px and turns about the hand, from 0.2 rad above the
    // horizontal when closed to 0.75 rad when fully open. A drive of 3 gives the same point as 1,
    // so the value is limited to the range.
    const Case cases[] { { 0.0f, { 64.399f, 174.634f } }, { 1.0f, { 71.362f, 161.096f } }, { 3.0f, { 71.362f, 161.096f } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.drive);
        auto pose = restPose();
        pose.drive = c.drive;
        const auto s = View::shapeOf (pose);
        const float cy = s.centre.y;
        for (int k = 0; k < 5; ++k)
            expectNear (s.clawLeft[(size_t) k], arm[(size_t) k]);
        // The hand is stored a second time, so points 5 and 6 form the movable finger as a line of
        // its own beside the arm in points 0 to 4.
        expectNear (s.clawLeft[5], arm[3]);
        expectNear (s.clawLeft[6], c.movable);
        // Comparing with the left claw just checked is enough: the right one is its reflection for
        // each drive.
        for (int k = 0; k < 7; ++k)
            expectNear (s.clawRight[(size_t) k], { s.clawLeft[(size_t) k].x, 2.0f * cy - s.clawLeft[(size_t) k].y }, 1.0e-3f);
        // The arms cross in front of the head.
        EXPECT_LT (s.clawLeft[0].y, cy);
        EXPECT_GT (s.clawLeft[3].y, cy);
        EXPECT_GT (s.clawRight[0].y, cy);
        EXPECT_LT (s.clawRight[3].y, cy);
    }
}

//==============================================================================
TEST (ScorpionHits, DistanceToALine)
{
    const std::array<Point, 3> bent { { { 0.0f, 0.0f }, { 10.0f, 0.0f }, { 10.0f, 10.0f } } };
    const std::array<Point, 2> dot { { { 5.0f, 5.0f }, { 5.0f, 5.0f } } };
    struct Case { const char* what; Point p; float d; };
    // The distance is to the segments, not to the endless lines through them: (-3, -4) lies before
    // the start, so it is measured to the first point as a 3-4-5 triangle. Past the corner the
    // nearest point is the corner itself, 2 px off in each direction.
    const Case onBent[] {
        { "on the line", { 4.0f, 0.0f }, 0.0f },
        { "above the first segment", { 3.0f, -4.0f }, 4.0f },
        { "beyond the start", { -3.0f, -4.0f }, 5.0f },
        { "nearest the second segment", { 13.0f, 6.0f }, 3.0f },
        { "at the corner", { 12.0f, -2.0f }, std::sqrt (8.0f) },
    };
    for (const auto& c : onBent)
    {
        SCOPED_TRACE (c.what);
        EXPECT_NEAR (View::distanceToLine (c.p, bent), c.d, 1.0e-5f);
    }
    // Start and end are the same point, so projecting onto the segment would divide by zero. The
    // distance to that point is expected instead, from 3 across and 4 down.
    EXPECT_NEAR (View::distanceToLine ({ 8.0f, 9.0f }, dot), 5.0f, 1.0e-5f); // a segment without length
    // Fewer than two points make no segment. The huge distance keeps such a line from coming
    // within reach of a touch.
    EXPECT_EQ (View::distanceToLine ({ 0.0f, 0.0f }, bent.data(), 1), 1.0e9f);
    EXPECT_EQ (View::distanceToLine ({ 0.0f, 0.0f }, bent.data(), 0), 1.0e9f);
}

TEST (ScorpionHits, TheNearestLegWithinElevenPixelsAndTiesToTheEarlierLeg)
{
    View::Shape s;
    // The legs not under test are moved far away, or points left at their defaults could be hit
    // near the origin.
    for (auto& leg : s.legs)
        leg.fill ({ -1000.0f, -1000.0f });
    // Lays a leg out flat, so the distance from a point above or below it is just the difference
    // in y.
    auto lay = [&s] (int leg, float y) { s.legs[(size_t) leg] = { { { 0.0f, y }, { 10.0f, y }, { 20.0f, y }, { 30.0f, y } } }; };
    lay (1, -5.0f); // track I's lower leg
    lay (2, 5.0f);  // track II's upper leg

    struct Case { const char* what; Point p; int track; };
    // The answer is a track, not a leg: leg 1 belongs to track 0 and leg 2 to track 1. At y = 0
    // both are 5 px away and the earlier leg keeps the hit; at 0.5 they are 5.5 and 4.5 px away.
    // The limit is strict, so 10.99 px hits and 11 px misses.
    const Case cases[] {
        { "exact tie between tracks I and II", { 15.0f, 0.0f }, 0 },
        { "nearer track II", { 15.0f, 0.5f }, 1 },
        { "just inside 11 px", { 15.0f, -15.99f }, 0 },
        { "exactly 11 px", { 15.0f, -16.0f }, -1 },
        { "nowhere near", { 300.0f, 300.0f }, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (View::legHitIn (s, c.p), c.track);
    }
    // A later leg does win when it is strictly nearer, here 4 px against 5.
    lay (7, 4.0f); // track IV even nearer
    EXPECT_EQ (View::legHitIn (s, { 15.0f, 0.0f }), 3);
}

TEST (ScorpionHits, StripDotsWithinEightPixels)
{
    const auto strip = View::stripOf (692.0f, 362.0f);
    EXPECT_EQ (strip.top, 292.0f);
    EXPECT_EQ (strip.height, 70.0f);
    // Four rows have three gaps over 50 px, starting 12 px below the strip's top. Neighbouring
    // rows are therefore over 16 px apart, and the 8 px circles round their dots never overlap.
    EXPECT_NEAR (strip.rowPitch, 50.0f / 3.0f, 1.0e-5f);
    // Sixteen columns share the 642 px from x = 42 to 684, with each dot in the middle of its
    // column: 42 + 3.5 x 40.125 = 182.4375 for column 3.
    EXPECT_NEAR (strip.columnPitch, 40.125f, 1.0e-5f);

    const Point dot { strip.columnX (3), strip.rowY (1) }; // row II, column 3
    EXPECT_NEAR (dot.x, 182.4375f, 1.0e-4f);
    EXPECT_NEAR (dot.y, 292.0f + 12.0f + 50.0f / 3.0f, 1.0e-4f);
    struct Case { const char* what; int page; Point p; int code; };
    // The code is 64 x row + 16 x page + column, so row II on page 1 at column 3 gives 83. A page
    // past the last is limited to 3, which keeps the code inside its own row's 64 values. A miss
    // is -1.
    const Case cases[] {
        { "the dot's centre, page 1", 1, dot, 64 + 16 + 3 },
        { "page 0", 0, dot, 64 + 3 },
        { "page 3", 3, dot, 64 + 48 + 3 },
        { "a page beyond the last shows the last", 7, dot, 64 + 48 + 3 },
        { "7.9 px off", 1, dot + Point (7.9f, 0.0f), 64 + 16 + 3 },
        { "8 px off", 1, dot + Point (0.0f, 8.0f), -1 },
        { "between two dots", 0, dot + Point (20.0f, 0.0f), -1 },
        { "above the strip", 0, { 182.0f, 291.9f }, -1 },
        { "left of the view", 0, { -0.5f, 304.0f }, -1 },
        { "row IV, column 15", 0, { strip.columnX (15), strip.rowY (3) }, 3 * 64 + 15 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (View::footHitAt (strip, 692.0f, c.page, c.p), c.code);
    }
}

TEST (ScorpionDrags, KnobMovesOverSevenTenthsOfTheWidthAndEightTenthsOfTheDrawingHeight)
{
    struct Case { const char* what; bool sideways; float start, move, extent; std::optional<float> knob; };
    // Sideways the knob moves by move / (0.7 W), and upwards by -move / (0.8 (H - 70)) because y
    // grows downwards. On 370 px the upward range is 240 px, so -6 px adds 0.025 and 24 px takes
    // off 0.1. Results are held between 0 and 1. Where the range would be zero or negative there
    // is no result, which avoids the division.
    const Case cases[] {
        { "right across 0.7 W", true, 0.3f, 0.7f * 692.0f, 692.0f, 1.0f },
        { "a quarter of the way", true, 0.3f, 0.175f * 692.0f, 692.0f, 0.55f },
        { "left past the start", true, 0.3f, -400.0f, 692.0f, 0.0f },
        { "no width: nothing", true, 0.3f, 10.0f, 0.0f, std::nullopt },
        { "up a wheel tenth on 370 px", false, 0.4f, -6.0f, 370.0f, 0.425f },
        { "down lowers", false, 0.4f, 24.0f, 370.0f, 0.3f },
        { "up past the top", false, 0.9f, -500.0f, 370.0f, 1.0f },
        { "70 px high: no drawing height, nothing", false, 0.4f, -6.0f, 70.0f, std::nullopt },
        { "lower still: nothing", false, 0.4f, -6.0f, 20.0f, std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto k = c.sideways ? View::sidewaysKnob (c.start, c.move, c.extent) : View::upKnob (c.start, c.move, c.extent);
        // This has to stop the case on a mismatch, since both values are read below.
        ASSERT_EQ (k.has_value(), c.knob.has_value());
        if (k)
        {
            EXPECT_NEAR (*k, *c.knob, 1.0e-5f);
            EXPECT_TRUE (std::isfinite (*k));
        }
    }
}

//==============================================================================
// The zones on a live view, tested in registration order.
TEST (ScorpionZones, EachPartAcceptsItsOwnNeighbourhood)
{
    ScorpionRig rig;
    auto& view = *rig.view;
    const auto& zones = view.touch.zones;
    // The checks below index the zones directly, so a wrong count must end the test here.
    ASSERT_EQ (zones.size(), 4u);
    EXPECT_EQ (zones[0].id, "legs");
    EXPECT_EQ (zones[1].id, "tail");
    EXPECT_EQ (zones[2].id, "claws");
    EXPECT_EQ (zones[3].id, "body");
    // The legs have a single axis, the level, which is why their cursor shows just up and down.
    EXPECT_FALSE (zones[0].twoAxes);
    EXPECT_TRUE (zones[1].twoAxes && zones[2].twoAxes && zones[3].twoAxes);
    EXPECT_EQ (zones[0].cursor, (int) juce::MouseCursor::UpDownResizeCursor);
    EXPECT_EQ (zones[1].cursor, (int) juce::MouseCursor::UpDownLeftRightResizeCursor);
    // The middle dot is not ASCII, so the text must be marked as UTF-8 for the string class to
    // read it properly.
    EXPECT_EQ (zones[0].help, juce::String (juce::CharPointer_UTF8 ("CLICK: THIS TRACK  \xc2\xb7  UP: ITS LEVEL  \xc2\xb7  DOUBLE-CLICK: MUTE")));
    EXPECT_EQ (zones[1].help, juce::String (juce::CharPointer_UTF8 ("SIDEWAYS: CUTOFF  \xc2\xb7  UP: RESONANCE  (THE TAIL)")));
    EXPECT_EQ (zones[2].help, juce::String (juce::CharPointer_UTF8 ("UP: DRIVE  \xc2\xb7  SIDEWAYS: ENV AMOUNT  (THE CLAWS)")));
    EXPECT_EQ (zones[3].help, juce::String (juce::CharPointer_UTF8 ("UP: WEIGHT  \xc2\xb7  SIDEWAYS: SUB  (THE BODY)")));

    // Each part's own test, just inside and at its threshold: beyond the tip of the
    // uncurled tail and beyond the left claw's fixed finger nothing else of the part lies nearer.
    rig.setKnob (paramIndex (0, kCutoff), 0.0f);
    // The shape is read after the cutoff has been set, so the points below belong to the tail in
    // the position being tested.
    const auto s = view.shape();
    // A step of known length along the last segment's own direction lies exactly that far from the
    // tip. The same is done for the finger.
    const auto tailDir = (s.tail[6] - s.tail[5]) / s.tail[5].getDistanceFrom (s.tail[6]);
    const auto fingerDir = (s.clawLeft[4] - s.clawLeft[3]) / s.clawLeft[3].getDistanceFrom (s.clawLeft[4]);
    const auto b = s.body;
    struct Case { const char* what; int zone; Point p; bool hit; };
    // The limits differ by part: 13 px for the tail, 12 for the claws and 11 for the legs, each
    // exclusive. The body has no margin: its top and left edges belong to it, its bottom and right
    // edges do not.
    const Case cases[] {
        { "12.9 px past the tail's tip", 1, s.tail[6] + tailDir * 12.9f, true },
        { "13 px past the tail's tip", 1, s.tail[6] + tailDir * 13.0f, false },
        { "11.9 px past the left fixed finger", 2, s.clawLeft[4] + fingerDir * 11.9f, true },
        { "12 px past it", 2, s.clawLeft[4] + fingerDir * 12.0f, false },
        { "the right claw counts too", 2, s.clawRight[2], true },
        { "the body's top left corner", 3, b.getTopLeft(), true },
        { "just inside its bottom right", 3, b.getBottomRight() - Point (0.01f, 0.01f), true },
        { "its right edge is outside", 3, { b.getRight(), s.centre.y }, false },
        { "its bottom edge is outside", 3, { s.centre.x, b.getBottom() }, false },
        { "10.9 px beside a foot", 0, s.legs[6][3] + Point (0.0f, 10.9f), true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (zones[(size_t) c.zone].hit (c.p), c.hit);
    }

    // The first zone that accepts a point wins: a leg's root over the body is the legs'.
    ASSERT_TRUE (zones[3].hit (s.legs[2][0]));
    // The address is compared, so it must be the registered zone itself and not an equal one.
    EXPECT_EQ (view.touch.zoneAt (s.legs[2][0]), &zones[0]);
    // A quarter of the scale to the right of the centre is inside the body but 28 px short of the
    // tail's root and far from the legs, so the search goes through to the last zone.
    EXPECT_EQ (view.touch.zoneAt (s.centre + Point (0.25f * s.scale, 0.0f)), &zones[3]);
}
