/*
 * Draws one step key from a finished KeyLook and hands out the label strings the keys show.
 * paintKey works back to front, so each layer covers the one before: group line, label, shadow,
 * body, LED bar, marks, then sub-label. The label functions build their tables on first use and
 * return references into them, which stay valid until the program ends. The painter keeps no state
 * between calls; whatever differs from key to key comes in through the KeyLook.
 */
#include "views/TrigKeysPaint.h"

#include "lookandfeel/LookAndFeel.h"
#include "model/PelquenParams.h"
#include "model/PelquenPattern.h"

#include <array>

namespace vesk::pelquen::ui::trigkeys
{
namespace
{
const juce::Colour heldAmber (0xffffb02a);

void roundedFill (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    if (! r.isEmpty())
        g.fillRoundedRectangle (r, corner);
}

// Grows by the same amount on each side, so the centre stays put: a 20 by 5 bar grown by 3 becomes
// 26 by 11. A negative amount shrinks it, with the size stopped at zero.
juce::Rectangle<float> grown (juce::Rectangle<float> r, float by)
{
    return { r.getX() - by, r.getY() - by, juce::jmax (0.0f, r.getWidth() + 2 * by), juce::jmax (0.0f, r.getHeight() + 2 * by) };
}
} // namespace

const juce::String& trackLabel (int track)
{
    static const auto labels = []
    {
        std::array<juce::String, 4> a;
        for (int t = 0; t < 4; ++t)
            a[(size_t) t] = getTrackName (t);
        return a;
    }();
    // Out-of-range tracks take the nearest entry, so -1 reads the first name and 9 the fourth.
    return labels[(size_t) juce::jlimit (0, 3, track)];
}

const juce::String& conditionLabel (int condition)
{
    static const auto labels = []
    {
        std::array<juce::String, kNumConditions> a;
        for (int c = 0; c < kNumConditions; ++c)
            a[(size_t) c] = conditionNames[c];
        return a;
    }();
    // Static because the function returns a reference: a local empty string would be gone before
    // the caller read it.
    static const juce::String none;
    return condition >= 0 && condition < kNumConditions ? labels[(size_t) condition] : none;
}

const juce::String& stepLabel (int step)
{
    static const auto labels = []
    {
        std::array<juce::String, kNumSteps> a;
        for (int i = 0; i < kNumSteps; ++i)
            a[(size_t) i] = juce::String (i + 1);
        return a;
    }();
    return labels[(size_t) juce::jlimit (0, kNumSteps - 1, step)];
}

const juce::String& pageLabel (int page)
{
    static const auto labels = []
    {
        std::array<juce::String, 4> a;
        // Pages count from 0 and the printed steps from 1, so page 1 gives 17-32.
        for (int p = 0; p < 4; ++p)
            a[(size_t) p] = juce::String (16 * p + 1) + "-" + juce::String (16 * p + 16);
        return a;
    }();
    return labels[(size_t) juce::jlimit (0, 3, page)];
}

const juce::String& microLabel (int micro)
{
    static const auto labels = []
    {
        std::array<juce::String, 2 * kMaxMicro + 1> a;
        // Shifting by kMaxMicro turns the signed offset into an index: the lowest offset sits at 0
        // and zero at kMaxMicro. Zero gets no sign, and negative numbers bring their own.
        for (int m = -kMaxMicro; m <= kMaxMicro; ++m)
            a[(size_t) (m + kMaxMicro)] = (m > 0 ? "+" : "") + juce::String (m);
        return a;
    }();
    return labels[(size_t) (juce::jlimit (-kMaxMicro, kMaxMicro, micro) + kMaxMicro)];
}

void paintKey (juce::Graphics& g, const KeyLook& k, const Palette& p, juce::Colour secondaryText)
{
    const float x = k.x;
    const float kh = k.keyHeight;
    const auto labelAlpha = (juce::uint8) (k.dim ? 0x66 : 0xd9);
    const auto ledAlpha = (juce::uint8) (k.dim ? 0x0d : 0x1f);

    // A thin line to the left of slots 0, 4, 8 and 12 splits the steps into groups of four. Track
    // and page keys get none.
    if (k.kind == Kind::step && k.number % 4 == 0)
    {
        g.setColour (p.colour (8, 0x59));
        g.fillRect (x - 3.0f, 4.0f, 1.0f, kh + 12.0f);
    }

    g.setColour (p.colour (8, labelAlpha));
    g.setFont (LookAndFeel::font (10.5f));
    g.drawText (k.label, juce::Rectangle<float> (x, 3.0f, juce::jmax (0.0f, k.width), 12.0f), juce::Justification::centred, true);

    // The body is one pixel in from each side. Stopping at zero keeps a very narrow key from
    // giving a negative size.
    const float bw = juce::jmax (0.0f, k.width - 2.0f);
    const float bh = juce::jmax (0.0f, kh - 2.0f);
    const juce::Rectangle<float> body (x + 1.0f, 17.0f, bw, bh);

    // The shadow has the body's size but sits 1.5 pixels lower, so just its bottom rim shows once
    // the body is drawn over it. The cast picks the 8-bit overload of withAlpha; a plain int would
    // be ambiguous with the float one.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    roundedFill (g, { x + 1.0f, 18.5f, bw, bh }, 4.0f);

    if (! body.isEmpty())
    {
        const auto top = k.pressed ? p.colour (4) : p.colour (4).brighter (0.18f);
        g.setGradientFill (juce::ColourGradient (top, 0.0f, body.getY(), p.colour (4).darker (0.4f), 0.0f, body.getBottom(), false));
        g.fillRoundedRectangle (body, 4.0f);

        // Held wins over hover: a held key gets the amber tint and thicker outline whether or not
        // the mouse is on it.
        if (k.held)
        {
            g.setColour (juce::Colour (0x47ffb02a));
            g.fillRoundedRectangle (body, 4.0f);
            g.setColour (heldAmber);
            g.drawRoundedRectangle (body, 4.0f, 1.8f);
        }
        else
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (k.hover ? 0x38 : 0x17)));
            g.drawRoundedRectangle (body, 4.0f, 0.8f);
        }
    }

    // The bar is half the body's width and centred on it: a key 42 wide has a body of 40 and a bar
    // of 20 starting at x + 11.
    const juce::Rectangle<float> led (x + 1.0f + bw / 4.0f, 23.5f, bw / 2.0f, 5.0f);
    // Flash wins over lit. Each branch draws its glow first and then leaves the bar's own colour
    // set, because the fill after the branches uses whatever colour is current.
    if (k.flash)
    {
        g.setColour (p.colour (9, 0x80));
        roundedFill (g, grown (led, 5.0f), 4.0f);
        g.setColour (p.colour (9).brighter (0.5f));
    }
    else if (k.lit)
    {
        g.setColour (p.colour (9, 0x38));
        roundedFill (g, grown (led, 3.0f), 4.0f);
        g.setColour (p.colour (9));
    }
    else
        g.setColour (p.colour (9, ledAlpha));
    roundedFill (g, led, 2.0f);

    if (k.locks)
    {
        g.setColour (heldAmber);
        g.fillEllipse (x + 1.0f + bw - 8.0f, 17.0f + bh - 8.0f, 4.0f, 4.0f);
    }
    if (k.accent)
    {
        g.setColour (p.colour (8, 0xcc));
        g.fillRect (x + 6.0f, 17.0f + bh - 7.0f, 0.35f * bw, 2.0f);
    }
    if (k.slide)
    {
        g.setColour (p.colour (8, 0xcc));
        g.drawLine (x + 6.0f, 17.0f + bh - 4.0f, x + 14.0f, 33.0f, 1.0f);
    }

    if (k.subLabel.isNotEmpty())
    {
        // The text box reaches 6 pixels past the key on both sides, so a sub-label may be wider
        // than its key.
        g.setColour (secondaryText);
        g.setFont (LookAndFeel::data (8.5f));
        g.drawText (k.subLabel, juce::Rectangle<float> (x - 6.0f, kKeyTop + kh + 1.0f, juce::jmax (0.0f, k.width + 12.0f), 11.0f),
                    juce::Justification::centred, true);
    }
}
} // namespace vesk::pelquen::ui::trigkeys
