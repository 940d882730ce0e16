/*
 * Draws the panel behind its child keys: frame and texts first, then the pad surface, and on it
 * the trail, the drive path, the corner or axis display, the dot and, when off, a veil. The order
 * is the stacking order, so later steps cover earlier ones. Positions go through padToPointer,
 * which keeps the trail, path and dot on one scale. The helpers share one scratch path, so each
 * clears it before use, and they inherit the font and clip region that paint has set.
 */
#include "pad/panel/PadLayout.h"
#include "pad/panel/PadPanel.h"
#include "pad/panel/PadTexts.h"

namespace vesk::pad
{
namespace
{
constexpr float kCorner = 3.0f;
constexpr float kLabelFont = 10.5f;
constexpr int kDrivePathPoints = 97;
constexpr float kRingRadius = 16.0f;
constexpr float kPi = juce::MathConstants<float>::pi;

// Alpha here runs from 0 to 255, unlike the float withAlpha used elsewhere, which runs from 0 to
// 1.
juce::Colour at (juce::Colour c, int alpha) { return c.withAlpha ((juce::uint8) alpha); }
} // namespace

juce::Point<float> Panel::dotPosition() const
{
    return padToPointer (padArea, axisValue (0), axisValue (1));
}

void Panel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (at (style.background, 0xf5));
    g.fillRoundedRectangle (bounds, kCorner);

    if (style.frame)
    {
        // A custom frame draws the title too, so the fallback title is left out in this case.
        style.frame (g, bounds, style.title);
    }
    else
    {
        g.setColour (style.line);
        g.drawRoundedRectangle (bounds.reduced (0.5f), kCorner, 1.0f);
        g.setColour (style.text);
        g.setFont (style.makeFont (14.0f));
        g.drawText (style.title, juce::Rectangle<int> (14, 12, 200, 24), juce::Justification::centredLeft, true);
    }

    g.setColour (style.dim);
    g.setFont (style.makeFont (11.0f));
    // The text starts at 64 and ends 86 before the right edge: a width of 600 gives 450. jmax
    // keeps a very narrow panel from asking for a negative width.
    g.drawText (hintText (engine.templateName()), juce::Rectangle<int> (64, 12, juce::jmax (0, getWidth() - 150), 24),
                juce::Justification::centredLeft, true);
    const auto slider = sizeSlider.getBounds();
    g.drawText (sizeText (engine.driveSize()), juce::Rectangle<int> (slider.getX(), slider.getY() - 16, slider.getWidth(), 14),
                juce::Justification::centredLeft, true);

    const auto inner = innerSquare (padArea);
    paintSurface (g, inner);

    // What lies on the pad stays on it: the timer repaints only the pad, so anything drawn
    // beyond it (rings and labels of a dot at the edge) would be left behind as it moves.
    juce::Graphics::ScopedSaveState onThePad (g);
    g.reduceClipRegion (padArea);

    for (const auto& p : trail)
    {
        // An age of 1 or more has faded out. Below that the opacity falls in a straight line: age
        // 0 gives 0.35, age 0.5 gives 0.175.
        if (p.age >= 1.0f)
            continue;
        const auto c = padToPointer (padArea, p.x, p.y);
        g.setColour (style.accent.withAlpha ((1.0f - p.age) * 0.35f));
        g.fillEllipse (c.x - 2.5f, c.y - 2.5f, 5.0f, 5.0f);
    }

    if (engine.isDriveOn())
        paintDrivePath (g);

    // Set once for both displays; paintRing measures its letter with this current font.
    g.setFont (style.makeFont (kLabelFont));
    const auto dot = dotPosition();
    if (engine.isCorners())
        paintCorners (g, inner, dot);
    else
        paintAxes (g, inner, dot);

    // Drawn after the lines and rings, so the dot hides where they meet.
    g.setColour (engine.held ? style.accent : style.text);
    g.fillEllipse (dot.x - 6.0f, dot.y - 6.0f, 12.0f, 12.0f);

    if (! engine.isOn())
    {
        // 0xb2 is about 70 percent opaque, so the pad still shows faintly under the notice.
        g.setColour (at (style.background, 0xb2));
        g.fillRoundedRectangle (padArea.toFloat(), kCorner);
        g.setColour (style.dim);
        g.setFont (style.makeFont (14.0f));
        g.drawText ("PAD OFF  |  press ON", padArea, juce::Justification::centred, true);
    }
}

void Panel::paintSurface (juce::Graphics& g, juce::Rectangle<int> inner)
{
    g.setColour (style.fill);
    g.fillRoundedRectangle (padArea.toFloat(), kCorner);
    g.setColour (style.line);
    g.drawRoundedRectangle (padArea.toFloat().reduced (0.5f), kCorner, 1.0f);

    g.setColour (at (style.line, 0x80));
    // Three lines split each side into quarters: an inner square from 100 with a width of 200 gets
    // lines at 150, 200 and 250.
    for (int k = 1; k <= 3; ++k)
    {
        const int x = (int) ((float) inner.getX() + (float) k / 4.0f * (float) inner.getWidth());
        const int y = (int) ((float) inner.getY() + (float) k / 4.0f * (float) inner.getHeight());
        g.fillRect (x, inner.getY(), 1, inner.getHeight());
        g.fillRect (inner.getX(), y, inner.getWidth(), 1);
    }
}

void Panel::paintDrivePath (juce::Graphics& g)
{
    const int shape = engine.driveShape();
    const float size = engine.driveSize();
    scratch.clear();
    for (int k = 0; k < kDrivePathPoints; ++k)
    {
        // DRIFT has no fixed loop; drivePoint draws it as CIRCLE.
        const auto p = drivePoint (shape, (double) k / (double) (kDrivePathPoints - 1), size, engine.centre[0], engine.centre[1]);
        const auto pos = padToPointer (padArea, p.x, p.y);
        if (k == 0)
            scratch.startNewSubPath (pos);
        else
            scratch.lineTo (pos);
    }
    g.setColour (at (style.accent, 0x40));
    g.strokePath (scratch, juce::PathStrokeType (1.0f));
}

void Panel::paintCorners (juce::Graphics& g, juce::Rectangle<int> inner, juce::Point<float> dot)
{
    const float x = axisValue (0), y = axisValue (1);
    // Bilinear weights that sum to 1, with y growing upwards: x 0.25 and y 0.75 give 0.5625 top
    // left, 0.1875 top right, 0.1875 bottom left and 0.0625 bottom right. The order must match
    // cornerAt, place and the engine's corner numbers.
    const float weights[4] = { (1.0f - x) * y, x * y, (1.0f - x) * (1.0f - y), x * (1.0f - y) };
    const auto box = inner.toFloat();
    const juce::Point<float> cornerAt[4] = { box.getTopLeft(), box.getTopRight(), box.getBottomLeft(), box.getBottomRight() };
    const juce::Justification place[4] = { juce::Justification::topLeft, juce::Justification::topRight,
                                           juce::Justification::bottomLeft, juce::Justification::bottomRight };
    const auto labels = inner.reduced (4);

    for (int i = 0; i < 4; ++i)
    {
        const float w = weights[i];
        // The stronger the pull, the brighter and thicker the line: a weight of 0.5 gives opacity
        // 0.38 and thickness 2. The constant parts keep a corner of weight 0 visible.
        g.setColour (style.accent.withAlpha (0.08f + 0.6f * w));
        g.drawLine ({ dot, cornerAt[i] }, 1.0f + 2.0f * w);
        g.setColour (style.text.withAlpha (0.4f + 0.6f * w));
        g.drawText (cornerLetter (i) + (engine.cornerDown (i) ? " - " : " + ") + targetLabel (engine.setup, engine.cornerTarget (i)),
                    labels, place[i], true);
    }
}

void Panel::paintAxes (juce::Graphics& g, juce::Rectangle<int> inner, juce::Point<float> dot)
{
    g.setColour (at (style.text, 0x2e));
    g.fillRect ((int) dot.x, inner.getY(), 1, inner.getHeight());
    g.fillRect (inner.getX(), (int) dot.y, inner.getWidth(), 1);

    const int xTarget = engine.axisTarget (0), yTarget = engine.axisTarget (1);
    const auto labels = inner.reduced (4);
    g.setColour (style.dim);
    g.drawText ("X  " + targetLabel (engine.setup, xTarget), labels, juce::Justification::bottomRight, true);
    g.drawText ("Y  " + targetLabel (engine.setup, yTarget), labels, juce::Justification::topLeft, true);

    // JUCE measures arc angles clockwise from the top. Z starts at 153 degrees and runs back to 27
    // on the right of the dot; W starts at 207 and runs on to 333 on the left. The opposite signs
    // of the sweeps make both rings fill upwards.
    paintRing (g, dot, 0.85f * kPi, -0.7f * kPi, axisValue (2), "Z", 25.0f);
    paintRing (g, dot, 1.15f * kPi, 0.7f * kPi, axisValue (3), "W", -25.0f);

    juce::String readOut;
    // Takes the slot as an index, so it is called only for a target of 0 or more.
    const auto describe = [this] (int slot) {
        return targetLabel (engine.setup, slot) + " " + engine.valueText (slot, engine.setup.targets[(size_t) slot]->getValue());
    };
    if (xTarget >= 0)
        readOut << describe (xTarget);
    if (yTarget >= 0)
        readOut << "   " << describe (yTarget);

    // Sits 34 above the dot, but at least 14 below the top edge and 30 above the bottom one, which
    // leaves room for the Y and X labels. With the top at 100 and the dot at 120, 86 becomes 114.
    const float top = dot.y - 34.0f < (float) inner.getY() + 14.0f ? (float) inner.getY() + 14.0f
                                                                    : juce::jmin (dot.y - 34.0f, (float) inner.getBottom() - 30.0f);
    const bool leftHalf = dot.x < (float) inner.getX() + 0.5f * (float) inner.getWidth();
    // The box is 236 wide and starts 26 right of the dot or ends 26 left of it, on the side with
    // more room and beyond the ring.
    const float left = leftHalf ? dot.x + 26.0f : dot.x - 262.0f;
    // Kept within the inner square, so a long read-out ends in an ellipsis instead of running off the pad.
    const auto box = juce::Rectangle<int> (juce::roundToInt (left), juce::roundToInt (top), 236, 12);
    // withLeft and withRight each leave the opposite edge in place, so the box is trimmed, not
    // shifted: 48 to 284 in a square starting at 100 becomes 100 to 284.
    const auto kept = box.withLeft (juce::jmax (box.getX(), inner.getX())).withRight (juce::jmin (box.getRight(), inner.getRight()));
    g.setColour (style.text);
    g.drawText (readOut, kept, leftHalf ? juce::Justification::centredLeft : juce::Justification::centredRight, true);
}

void Panel::paintRing (juce::Graphics& g, juce::Point<float> dot, float start, float sweep, float value,
                       const juce::String& label, float labelOffset)
{
    // First the faint full arc as a track, then a thicker arc over it for the value. The value is
    // limited to 0..1 so it cannot run past its track.
    scratch.clear();
    scratch.addCentredArc (dot.x, dot.y, kRingRadius, kRingRadius, 0.0f, start, start + sweep, true);
    g.setColour (at (style.text, 0x4c));
    g.strokePath (scratch, juce::PathStrokeType (2.5f));

    scratch.clear();
    scratch.addCentredArc (dot.x, dot.y, kRingRadius, kRingRadius, 0.0f, start, start + juce::jlimit (0.0f, 1.0f, value) * sweep, true);
    g.setColour (style.text);
    g.strokePath (scratch, juce::PathStrokeType (3.5f));

    // Centred on its point; widened when the letter is wider than 10, so it is never cut to nothing.
    const float width = juce::jmax (10.0f, g.getCurrentFont().getStringWidthFloat (label) + 2.0f);
    g.drawText (label, juce::Rectangle<float> (width, 12.0f).withCentre ({ dot.x + labelOffset, dot.y }),
                juce::Justification::centred, true);
}
} // namespace vesk::pad
