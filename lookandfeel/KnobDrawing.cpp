/*
 * Paints rotary sliders as a flat knob with a ring of ticks or as a metal knob with dots and
 * knurls, as the palette asks. drawRotarySlider turns the slider's state into one Knob value, and
 * the two painters draw from that without looking at the slider. The pointer shows where the knob
 * is set, while the marker and the flat ring show the "heard" value when there is one. Later
 * shapes cover earlier ones, so the drawing order matters.
 */
#include "lookandfeel/Drawing.h"
#include "lookandfeel/LookAndFeel.h"

namespace vesk::pelquen
{
using namespace drawing;

namespace
{
// Angles are in radians clockwise from twelve o'clock, and R is half of D. heardAngle is valid
// even when heard is false, as it then equals angle.
struct Knob
{
    juce::Point<float> centre;
    float D, R;
    float angle, originAngle, heardAngle;
    bool heard, bipolar, hover, enabled;
    float start, range;
};

void drawFlatKnob (juce::Graphics& g, const Palette& p, const Knob& k, juce::Colour ring, juce::Colour marker)
{
    const int ticks = k.D > 44.0f ? 28 : 20;
    // On a bipolar knob the heard angle can fall on either side of the origin, so the two are put
    // in order first.
    const auto lo = juce::jmin (k.heardAngle, k.originAngle);
    const auto hi = juce::jmax (k.heardAngle, k.originAngle);
    const auto quiet = p.colour (6).brighter (0.3f);

    for (int i = 0; i < ticks; ++i)
    {
        // Each tick sits in the middle of its slice: 20 ticks over a range of 5 are 0.25 apart,
        // the first 0.125 past the start. At the lowest value of a knob that is not bipolar, none
        // lights up.
        const float theta = k.start + ((float) i + 0.5f) * k.range / (float) ticks;
        if (k.enabled && lo <= theta && theta <= hi)
        {
            g.setColour (ring);
            spoke (g, k.centre, theta, k.R - 1, k.R - 6, 2.0f);
        }
        else
        {
            g.setColour (quiet);
            spoke (g, k.centre, theta, k.R - 1, k.R - 3.5f, 1.0f);
        }
    }

    if (k.heard)
    {
        g.setColour (marker);
        spoke (g, k.centre, k.heardAngle, k.R + 1, k.R - 7, 2.2f);
    }

    // A knob with a radius under 9 has no room for a body inside the ring, so the size stops at
    // zero.
    const float body = juce::jmax (0.0f, k.R - 9);
    g.setColour (p.colour (3));
    disc (g, k.centre, 2 * body);
    g.setColour (k.hover ? p.colour (8, 0x99) : p.colour (2).brighter (0.2f));
    // disc() skips an empty circle by itself, but drawEllipse needs this test.
    if (body > 0.0f)
        g.drawEllipse (k.centre.x - body, k.centre.y - body, 2 * body, 2 * body, 1.0f);

    g.setColour (p.colour (8, (juce::uint8) (k.enabled ? 0xf2 : 0x59)));
    spoke (g, k.centre, k.angle, 0.25f * body, 0.92f * body, 1.6f);
}

void drawMetalKnob (juce::Graphics& g, const Palette& p, const Knob& k, juce::Colour marker)
{
    const float kR = 0.74f * k.R;
    const auto c = k.centre;

    for (int i = 0; i <= 10; ++i)
    {
        // The two end dots stand out, and on a bipolar knob so does dot 5, which marks the middle
        // of the sweep.
        const bool bright = i == 0 || i == 10 || (k.bipolar && i == 5);
        g.setColour (p.colour (8, (juce::uint8) (! k.enabled ? 0x40 : bright ? 0xe6 : 0x80)));
        disc (g, polar (c, k.start + (float) i * k.range / 10.0f, k.R - 1.5f), 1.8f);
    }

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
    // Sits 1.5 lower than the cap and is drawn before it, leaving a shadow along the bottom.
    disc (g, { c.x, c.y + 1.5f }, 2 * kR);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2b2c2e), c.x - 0.4f * kR, c.y - 0.6f * kR,
                                             juce::Colour (0xff050505), c.x + 0.5f * kR, c.y + kR, true));
    disc (g, c, 2 * kR);

    const int knurls = k.D > 40.0f ? 36 : 24;
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (k.hover ? 0x38 : 0x1a)));
    // The knurls go round the full circle and do not turn with the value.
    for (int i = 0; i < knurls; ++i)
        spoke (g, c, (float) i * juce::MathConstants<float>::twoPi / (float) knurls, 0.86f * kR, kR, 0.7f);

    g.setColour (juce::Colour (0xff141516));
    // This disc reaches 0.75 of the cap's radius, inside the knurls that begin at 0.86, so they
    // stay visible as a rim.
    disc (g, c, 1.5f * kR);

    g.setColour (k.enabled ? p.colour (8) : p.colour (8, 0x59));
    spoke (g, c, k.angle, 0.3f * kR, 0.92f * kR, k.D > 40.0f ? 2.2f : 1.7f);

    if (k.heard)
    {
        // Uses the radius of the scale dots, so the marker travels along the scale.
        const auto at = polar (c, k.heardAngle, k.R - 1.5f);
        g.setColour (marker.withAlpha ((juce::uint8) 0x59));
        disc (g, at, 6.0f);
        g.setColour (marker);
        disc (g, at, 3.2f);
    }
}
} // namespace

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float position, float startAngle, float endAngle, juce::Slider& knob)
{
    const auto& p = palette();
    const bool bipolar = static_cast<bool> (knob.getProperties().getWithDefault ("bipolar", false));
    const bool rollSide = textProperty (knob, "side", "text") == "roll";
    const auto lit = rollSide ? p.colour (9) : p.colour (8, 0xcc);
    const auto marker = lit == p.colour (10) ? p.colour (8) : p.colour (10);

    // The margin of 2 leaves room for the flat knob's marker, which reaches 1 beyond R.
    const auto area = box ((float) x + 2, (float) y + 2, (float) width - 4, (float) height - 4);

    Knob k;
    k.centre = area.getCentre();
    k.D = juce::jmin (area.getWidth(), area.getHeight());
    k.R = k.D / 2;
    k.start = startAngle;
    k.range = endAngle - startAngle;
    k.angle = startAngle + position * k.range;
    // With angles from -2.5 to 2.5, a bipolar knob has its origin at 0. Position 0.75 gives 1.25,
    // and with 20 ticks and nothing else heard, five of them light up.
    k.originAngle = bipolar ? (startAngle + endAngle) / 2 : startAngle;
    k.bipolar = bipolar;
    k.enabled = knob.isEnabled();
    k.hover = knob.isMouseOverOrDragging();

    const auto heard = heardNumber (knob);
    k.heard = heard.has_value();
    // Falling back to the knob's own angle lets the flat ring follow the pointer when there is no
    // heard value.
    k.heardAngle = k.heard ? startAngle + juce::jlimit (0.0f, 1.0f, *heard) * k.range : k.angle;

    if (k.D <= 0.0f)
        return;

    if (p.metal)
        drawMetalKnob (g, p, k, marker);
    else
        drawFlatKnob (g, p, k, k.enabled ? lit : p.colour (7, 0x80), marker);
}
} // namespace vesk::pelquen
