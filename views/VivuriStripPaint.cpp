/*
 * Paints the strip in one of two layouts, picked anew on each paint by padMode(): eight cells
 * above a route line, or a square pad beside a list of four corners. Both take raw parameter
 * values for the hollow ring and, while crossingOn(), the ferry's atomics for the filled puck;
 * otherwise the puck sits on the ring. Positions pass through unit() before they become
 * coordinates. Stored shores are looked up through stored(), and slot 0 counts as present even
 * with nothing stored, since it stands for the knobs themselves.
 */
#include "views/VivuriStrip.h"

#include "lookandfeel/LookAndFeel.h"
#include "processor/Processor.h"

#include <array>
#include <cmath>

namespace vesk::pelquen::ui
{
namespace
{
const juce::String& letterOf (int k)
{
    // Built on the first call and kept, so a repaint hands out references instead of making new
    // strings.
    static const auto letters = []
    {
        std::array<juce::String, 8> a;
        for (int i = 0; i < 8; ++i)
            a[(size_t) i] = strip::shoreLetter (i);
        return a;
    }();
    // The clamp keeps the index inside the array: -1 gives entry 0 and 8 gives entry 7.
    return letters[(size_t) juce::jlimit (0, 7, k)];
}

const juce::String& cornerLetter (int i)
{
    static const juce::String letters[] = { "W", "X", "Y", "Z" };
    return letters[juce::jlimit (0, 3, i)];
}

// The finite test comes first because a NaN would pass through jlimit unchanged. Infinity
// therefore gives 0, not 1, while 1.3 gives 1.
float unit (float v) { return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f; }

// Clamped before the narrowing cast: 1.2 gives 306 and then 255, where a bare cast would wrap to
// 50.
juce::uint8 alphaOf (float a) { return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (255.0f * a)); }

const vivuri::Shore* stored (const VeskPelquenProcessor& p, int k)
{
    // The pointer leads into the processor's own slot, so it holds only while that slot is
    // unchanged. An index outside the container reads as an empty slot.
    return k >= 0 && k < (int) p.shores.size() && p.shores[(size_t) k].has_value() ? &*p.shores[(size_t) k] : nullptr;
}
} // namespace

void VivuriStrip::paint (juce::Graphics& g)
{
    if (padMode())
        paintPad (g);
    else
        paintLine (g);
}

void VivuriStrip::paintLine (juce::Graphics& g)
{
    static const juce::String knobsText ("KNOBS"), plus ("+");
    const auto& p = getPalette (currentSkin);
    const auto faint = faintText (p);
    const float w = (float) getWidth();
    const float cell = strip::cellWidth (w);
    const int shores = strip::shoresOnRoute (raw (kVivuriRoute));
    const bool on = crossingOn();

    for (int k = 0; k < 8; ++k)
    {
        const auto box = strip::cellBox (k, w);
        const auto* shore = stored (processor, k);
        // For k above 0, present implies a non-null shore. The subtitle below relies on this when
        // it reads the name, and tests k == 0 first.
        const bool present = k == 0 || shore != nullptr;
        const bool onRoute = k < shores;
        LookAndFeel::drawField (g, box, false);

        if (onRoute && present && on)
        {
            g.setColour (p.colour (9, 0x2e));
            g.fillRoundedRectangle (box.getX() + 1.0f, 1.0f, juce::jmax (0.0f, box.getWidth() - 2.0f), 28.0f, 3.0f);
        }

        g.setColour (onRoute ? p.colour (8) : faint);
        g.setFont (LookAndFeel::heading (11.0f));
        g.drawText (letterOf (k), juce::Rectangle<float> (box.getX(), 2.0f, juce::jmax (0.0f, box.getWidth()), 14.0f),
                    juce::Justification::centred, true);

        g.setFont (LookAndFeel::data (8.5f));
        const auto subtitle = juce::Rectangle<float> (box.getX() + 3.0f, 15.0f, juce::jmax (0.0f, box.getWidth() - 6.0f), 15.0f).toNearestInt();
        if (present)
        {
            // The name stays on one line and may be squeezed to 60 percent of its width before it
            // is cut short.
            g.setColour (onRoute ? p.colour (8, 0xcc) : faint);
            g.drawFittedText (k == 0 ? knobsText : shore->name.toUpperCase(), subtitle, juce::Justification::centred, 1, 0.6f);
        }
        else
        {
            g.setColour (faint);
            g.drawFittedText (plus, subtitle, juce::Justification::centred, 1, 0.6f);
        }
    }

    // Stops sit at cell centres, so the route spans one cell less than its count. With cells of 50
    // px and 4 shores the dots are at 25, 75, 125 and 175, and length is 150. With a single shore
    // length is 0 and both markers stay on the first dot.
    const float length = (float) (shores - 1) * cell;
    g.setColour (p.colour (6).brighter (0.3f));
    g.drawLine (cell / 2.0f, strip::kLineY, ((float) shores - 0.5f) * cell, strip::kLineY, 1.0f);
    for (int j = 0; j < shores; ++j)
        g.fillEllipse (((float) j + 0.5f) * cell - 2.0f, 41.0f, 4.0f, 4.0f);

    // The ring marks the parameter: in the example above, 0.5 puts its centre at 25 + 75 = 100.
    // Dots, ring and puck have fixed centres at y 43, so moving kLineY alone would part them from
    // the line.
    const float knob = unit (raw (kVivuriPos));
    g.setColour (p.colour (7));
    g.drawEllipse (cell / 2.0f + knob * length - 5.0f, 38.0f, 10.0f, 10.0f, 1.0f);

    // The puck shows what is heard: the ferry's live position while ZUVUVI crosses.
    const float heard = on ? unit (processor.ferry.shownPos.load (std::memory_order_relaxed)) : knob;
    // Drawn after the ring and 1 px smaller in radius, so the ring stays visible when both share a
    // position.
    g.setColour (on ? p.colour (9) : p.colour (7));
    g.fillEllipse (cell / 2.0f + heard * length - 4.0f, 39.0f, 8.0f, 8.0f);
}

void VivuriStrip::paintPad (juce::Graphics& g)
{
    static const juce::String theKnobs ("THE KNOBS"), aPreset ("+  A PRESET");
    const auto& p = getPalette (currentSkin);
    const float w = (float) getWidth();
    const float q = strip::padSide ((float) getHeight());
    const bool on = crossingOn();

    const juce::Point<float> knob (unit (raw (kVivuriPadX)), unit (raw (kVivuriPadY)));
    // X and Y are separate relaxed loads, so one frame may pair values from two moments; they only
    // place the drawing.
    const juce::Point<float> heard = on ? juce::Point<float> (unit (processor.ferry.shownPadX.load (std::memory_order_relaxed)),
                                                              unit (processor.ferry.shownPadY.load (std::memory_order_relaxed)))
                                        : knob;
    const float a = on ? 1.0f : 0.4f;
    // Computed outside the square's block because the corner rows below need the weights even when
    // the pad has no size.
    const auto weights = strip::cornerWeights (heard);

    if (q > 0.0f)
    {
        const juce::Rectangle<float> square (0.5f, 0.5f, q, q);
        g.setColour (p.colour (3).darker (0.4f));
        g.fillRect (square);

        g.setColour (p.colour (8, 0x12));
        // Seven inner lines split each side into eighths; the outer edges come from drawRect.
        for (int n = 1; n < 8; ++n)
        {
            const float t = (float) n / 8.0f;
            g.fillRect (0.5f + t * q, 0.5f, 0.6f, q);
            g.fillRect (0.5f, 0.5f + t * q, q, 0.6f);
        }

        g.setColour (p.colour (8, 0x59));
        g.drawRect (square, 0.8f);

        // The order is W, X, Y, Z and must match cornerWeights, the shore slots and the rows,
        // which all share the index i.
        static const juce::Point<float> corners[4] = { { 0.0f, 0.0f }, { 1.0f, 0.0f }, { 0.0f, 1.0f }, { 1.0f, 1.0f } };
        // Each offset leaves the 16 x 14 letter box 2 px clear of its corner point. W and X move
        // up and Y and Z move down, which suits a pad whose y 0 is at the bottom.
        static const juce::Point<float> letterOffsets[4] = { { 2.0f, -16.0f }, { -18.0f, -16.0f }, { 2.0f, 2.0f }, { -18.0f, 2.0f } };
        const auto secondary = secondaryText (p);
        for (int i = 0; i < 4; ++i)
        {
            const auto at = strip::padToScreen (corners[i], q);
            if (weights[(size_t) i] * a > 0.01f)
            {
                // A radial glow that fades out at 0.6 of the side, so neighbouring corners overlap
                // midway. A weight of 0.25 while crossing gives 0.1375, an alpha of 35; when off,
                // the factor 0.4 dims it further.
                g.setGradientFill (juce::ColourGradient (p.colour (9, alphaOf (weights[(size_t) i] * a * 0.55f)), at.x, at.y,
                                                         p.colour (9, 0), at.x + 0.6f * q, at.y, true));
                g.fillRect (square);
            }
            g.setColour (i == 0 || stored (processor, i) != nullptr ? p.colour (8) : secondary);
            g.setFont (LookAndFeel::heading (11.0f));
            const auto box = juce::Rectangle<float> (16.0f, 14.0f).withPosition (at + letterOffsets[i]);
            g.drawText (cornerLetter (i), box, juce::Justification::centred, false);
        }

        if (raw (kVivuriTide) > 0.5f)
        {
            const int shape = (int) raw (kVivuriTideShape);
            tidePath.clear();
            // Runs to 96 inclusive, so the 97 points cover the phase from 0 through 1 and the last
            // segment reaches the end of the shape. The shape is laid out from the knob position,
            // not from the live one.
            for (int n = 0; n <= 96; ++n)
            {
                const auto pt = strip::padToScreen (strip::tidePoint (shape, (float) n / 96.0f, knob), q);
                if (n == 0)
                    tidePath.startNewSubPath (pt);
                else
                    tidePath.lineTo (pt);
            }
            g.setColour (p.colour (9, 0x59));
            g.strokePath (tidePath, juce::PathStrokeType (1.0f));
        }

        // The cross hairs follow the heard position, while the ring stays at the parameters, so
        // the gap between them shows how far the ferry has moved away.
        const auto puck = strip::padToScreen (heard, q);
        g.setColour (p.colour (8, 0x40));
        g.fillRect (0.5f, puck.y, q, 0.6f);
        g.fillRect (puck.x, 0.5f, 0.6f, q);

        const auto ring = strip::padToScreen (knob, q);
        g.setColour (p.colour (7));
        g.drawEllipse (ring.x - 6.0f, ring.y - 6.0f, 12.0f, 12.0f, 1.0f);

        g.setColour (on ? p.colour (9) : p.colour (7));
        g.fillEllipse (puck.x - 4.5f, puck.y - 4.5f, 9.0f, 9.0f);
    }

    const auto faint = faintText (p);
    for (int i = 0; i < 4; ++i)
    {
        const auto row = strip::cornerRow (i, w);
        const auto* shore = stored (processor, i);
        const bool present = i == 0 || shore != nullptr;
        LookAndFeel::drawField (g, row, false);

        if (on && present)
        {
            const float weight = weights[(size_t) i];
            // The tint strengthens with the weight but never vanishes: 0 still gives 0.1, and 0.5
            // gives 0.275, an alpha of 70.
            g.setColour (p.colour (9, alphaOf (0.35f * weight + 0.1f)));
            // The bar keeps 8 percent of its length at weight 0 and ends 1 px before the right
            // edge at weight 1. With w = 362 a weight of 0.5 gives 0.54 * 200 = 108 px.
            g.fillRect (161.0f, row.getY() + 1.0f, juce::jmax (0.0f, (0.92f * weight + 0.08f) * (w - 162.0f)), 17.0f);
        }

        g.setColour (p.colour (8));
        g.setFont (LookAndFeel::heading (10.5f));
        g.drawText (cornerLetter (i), juce::Rectangle<float> (strip::kCornerListX, row.getY(), 20.0f, 19.0f), juce::Justification::centred, false);

        g.setFont (LookAndFeel::data (8.5f));
        const auto textBox = juce::Rectangle<float> (184.0f, row.getY(), juce::jmax (0.0f, w - 186.0f), 19.0f).toNearestInt();
        if (present)
        {
            g.setColour (p.colour (8, 0xcc));
            // Row 0 has its own text and may have no shore, so the index test must come before the
            // name is read.
            g.drawFittedText (i == 0 ? theKnobs : shore->name.toUpperCase(), textBox, juce::Justification::centredLeft, 1, 0.7f);
        }
        else
        {
            g.setColour (faint);
            g.drawFittedText (aPreset, textBox, juce::Justification::centredLeft, 1, 0.7f);
        }
    }
}
} // namespace vesk::pelquen::ui
