/*
 * Runs a full-window sheet that fades in, scrolls and closes on a click or key. resized() lays the
 * credits table out into items and fits each text once. The timer advances the clock, and paint()
 * combines the stored layout with clock, scroll and hover to draw a frame. The vectors items,
 * fitted and textWidths share one index, so they have to be rebuilt together. Mouse and key
 * handlers change just scroll or hover, or end in close().
 */
#include "views/Credits.h"

#include <cmath>

namespace vesk::thanks
{
namespace
{
// nextTimerPeriod recognises this period as the fast one and replaces it by 66 ms after the
// fade-in.
constexpr int kFadeInPeriodMs = 33;

const juce::Colour labelInk (0xff56544e);
const juce::Colour sentenceInk (0xff8a877e);
const juce::Colour nameInk (0xffdcd8cc);

// Titles and names share the default ink. kWordmark needs no case, because paintItem returns for
// it before asking for a colour.
juce::Colour baseColour (Style style)
{
    switch (style)
    {
        case kLabelLine: return labelInk;
        case kSentenceLine: return sentenceInk;
        default: return nameInk;
    }
}
} // namespace

//==============================================================================
Page::Page (const juce::String& productTitle) : title (productTitle), header (headerText (productTitle))
{
    // An opaque component must cover its whole area itself; paint() does so with the first
    // gradient, whose two colours have full alpha.
    setOpaque (true);
    setWantsKeyboardFocus (true);
}

Page::~Page() = default;

juce::Font Page::engraved (float size, float kerning) { return thanks::engraved (size, kerning); }

void Page::showOver (juce::Component& parent)
{
    // The page is added hidden, so it becomes visible only once it has its bounds.
    if (getParentComponent() != &parent)
        parent.addChildComponent (this);
    // A callback set by the owner before this call is kept. The lambda captures this, and the page
    // itself stores it, so it goes when the page goes.
    if (! onClose)
        onClose = [this]
        {
            stopTimer();
            setVisible (false);
        };
    // JUCE calls resized() only when the size changes, so showing the page again at the same size
    // reuses the existing layout.
    setBounds (parent.getLocalBounds());
    setVisible (true);
    scroll = 0.0f;
    elapsed = 0.0f;
    startTimer (kFadeInPeriodMs);
    toFront (true);
    // JUCE gives focus only to a component that is showing, so this has to follow setVisible.
    grabKeyboardFocus();
}

void Page::close()
{
    // The timer stops here as well as in the default callback, so an owner's callback that merely
    // hides the page leaves no timer running.
    stopTimer();
    if (onClose)
        onClose();
}

void Page::scrollTo (float position)
{
    // Every scroll request passes through this clamp, so callers may add any step to the present
    // position without checking the ends.
    scroll = juce::jlimit (0.0f, scrollLimit (contentHeight, (float) getHeight()), position);
    repaint();
}

//==============================================================================
void Page::timerCallback()
{
    const int period = getTimerInterval();
    if (period <= 0)
        return; // not running: a stopped page keeps its clock
    // The clock counts nominal periods, not real time: 91 ticks of 33 ms make 3.003 s. Late ticks
    // slow the animation instead of making it jump.
    elapsed += (float) period / 1000.0f;
    const int next = nextTimerPeriod (elapsed, period);
    // Restarting the timer also restarts its countdown, so it is done only when the period really
    // changes.
    if (next != period)
        startTimer (next);
    repaint();
}

void Page::resized()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // Without an area the previous layout stays in place.
    if (w <= 0.0f || h <= 0.0f)
        return;
    auto layout = fit (entries.data(), entries.size(), title, w, h);
    items = std::move (layout.items);
    contentHeight = layout.contentHeight;
    // The new layout may be shorter than the old one, which could leave the scroll past its new
    // end.
    scroll = juce::jlimit (0.0f, scrollLimit (contentHeight, h), scroll);
    if (hover >= (int) items.size())
        hover = -1;

    // Drawing the same text at every frame would overflow the framework's own cache of
    // fitted text (three draws a line), so each line is fitted once here.
    fitted.assign (items.size(), {});
    // Entries for the wordmark stay empty but keep their slots, so one index serves all three
    // vectors.
    textWidths.assign (items.size(), 0.0f);
    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];
        if (item.style == kWordmark)
            continue;
        // The glyphs are placed at the rounded box, and paintItem rounds item.y the same way to
        // work out how far to move them.
        const auto box = item.box().toNearestInt();
        fitted[i].addFittedText (item.font, item.text, (float) box.getX(), (float) box.getY(), (float) box.getWidth(),
                                 (float) box.getHeight(), juce::Justification::centred, 3, 0.9f);
        textWidths[i] = item.font.getStringWidthFloat (item.text);
    }
}

//==============================================================================
void Page::mouseMove (const juce::MouseEvent& e)
{
    const int now = nameAt (items, scroll, e.position);
    if (now != hover)
    {
        hover = now;
        repaint();
    }
}

void Page::mouseExit (const juce::MouseEvent&)
{
    if (hover != -1)
    {
        hover = -1;
        repaint();
    }
}

void Page::mouseUp (const juce::MouseEvent&) { close(); }

void Page::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A positive deltaY means the wheel moved up, towards the start. A deltaY of -0.5 scrolls 80
    // pixels down.
    scrollTo (scroll - 160.0f * wheel.deltaY);
}

bool Page::keyPressed (const juce::KeyPress& key)
{
    // Keys with a modifier are left unhandled, so a shortcut such as Ctrl+Return can still reach
    // the parent.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::escapeKey || code == juce::KeyPress::spaceKey)
    {
        close();
        return true;
    }
    const struct
    {
        int code;
        float by;
    } moves[] = { { juce::KeyPress::upKey, -120.0f },
                  { juce::KeyPress::downKey, 120.0f },
                  { juce::KeyPress::pageUpKey, -500.0f },
                  { juce::KeyPress::pageDownKey, 500.0f } };
    for (const auto& m : moves)
        if (code == m.code)
        {
            // The key counts as handled even when the page is already at its end and the clamp
            // leaves the scroll as it was.
            scrollTo (scroll + m.by);
            return true;
        }
    return false;
}

//==============================================================================
void Page::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight(), t = elapsed;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff161615), 0.0f, 0.0f, juce::Colour (0xff0c0c0b), 0.0f, h, false));
    g.fillAll();

    // A soft band of light drifting across the sheet.
    const float bandX = lightBand (t) * w;
    // This gradient is radial, centred on the band with a radius of 0.55 of the width. Both ends
    // have the same RGB, so only the alpha falls off and the sheet shows through.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x12fff4dc), bandX, 0.35f * h, juce::Colour (0x00fff4dc),
                                             bandX + 0.55f * w, 0.35f * h, true));
    g.fillAll();

    // Engraved rules: a dark cut with a faint lit edge beside it.
    for (const float quarter : { 0.25f, 0.5f, 0.75f })
    {
        // Rounding keeps the one-pixel lines sharp: at width 1001 the first falls at 250.25 and is
        // drawn at 250.
        const float x = std::round (quarter * w);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
        g.fillRect (x, 0.0f, 1.0f, h);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x06));
        g.fillRect (x + 1.0f, 0.0f, 1.0f, h);
    }

    // The items come before the hint and the note, so those two lie on top of any line scrolled
    // beneath them.
    for (size_t i = 0; i < items.size(); ++i)
        paintItem (g, i, t, bandX);

    g.setColour (labelInk.withAlpha (hintAlpha (t)));
    g.setFont (engraved (10.0f, 0.0f));
    // The test matches scrollLimit being above 0, so the hint mentions scrolling exactly when the
    // page can move.
    g.drawText (hintText (contentHeight > h - kHintStrip), juce::Rectangle<float> (0.0f, h - 24.0f, w, 16.0f),
                juce::Justification::centred, false);

    // Only name items carry a sub, and one without a note gets no bar. The bar ends at h - 28,
    // just above the hint text at h - 24.
    if (hover >= 0 && hover < (int) items.size() && items[(size_t) hover].sub.isNotEmpty())
    {
        g.setColour (juce::Colour (0xe0121110));
        g.fillRect (0.0f, h - 62.0f, w, 34.0f);
        g.setColour (sentenceInk);
        g.setFont (engraved (13.0f, 0.0f));
        g.drawFittedText (items[(size_t) hover].sub, 24, getHeight() - 60, juce::jmax (0, getWidth() - 48), 30,
                          juce::Justification::centred, 2, 0.9f);
    }
}

void Page::paintItem (juce::Graphics& g, size_t index, float t, float bandX)
{
    const auto& item = items[index];
    const float top = item.y - scroll;
    // Lines wholly above or below the page are skipped before any text is drawn.
    if (top + item.h < 0.0f || top > (float) getHeight())
        return;
    const float f = fade (t, item.order);
    if (f <= 0.0f)
        return;

    if (item.style == kWordmark)
    {
        // The stored box is in page coordinates; drawHeader expects it with the scroll already
        // taken off.
        drawHeader (g, item.box().withY (top), header, f);
        return;
    }

    const float centreX = item.x + item.w / 2.0f;
    const float lift = lineBrightness ((int) index == hover, centreX, bandX, (float) getWidth());
    const auto ink = baseColour (item.style).withMultipliedBrightness (lift);

    // The text sits at its whole-pixel box, as it was fitted, moved by whole pixels.
    const float dy = (float) (juce::roundToInt (top) - juce::roundToInt (item.y));
    const auto& text = fitted[index];
    // Dark glyphs one pixel up and faint light ones one pixel down form the engraved edge. The ink
    // is drawn last so that it covers both.
    g.setColour (juce::Colours::black.withAlpha (0.75f * f));
    text.draw (g, juce::AffineTransform::translation (0.0f, dy - 1.0f));
    g.setColour (juce::Colours::white.withAlpha (0.05f * f));
    text.draw (g, juce::AffineTransform::translation (0.0f, dy + 1.0f));
    g.setColour (ink.withAlpha (f));
    text.draw (g, juce::AffineTransform::translation (0.0f, dy));

    if (item.style == kLabelLine)
    {
        const float half = textWidths[index] / 2.0f, middle = top + item.h / 2.0f;
        g.setColour (labelInk.withAlpha (0.6f * f));
        // Each rule is 56 long and stands 18 from the text, hence 74. For a text 100 wide centred
        // at 500, the rules run from 376 to 432 and from 568 to 624.
        g.fillRect (centreX - half - 74.0f, middle, 56.0f, 1.0f);
        g.fillRect (centreX + half + 18.0f, middle, 56.0f, 1.0f);
    }
}

//==============================================================================
NameSpot::NameSpot() = default;
NameSpot::~NameSpot() = default;

void NameSpot::mouseUp (const juce::MouseEvent& e)
{
    // In mouseUp, JUCE's modifiers still include the button being released, so the left-button
    // test works here. Ctrl is tested separately because isPopupMenu covers it only on macOS.
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown() || ! e.mods.isLeftButtonDown())
        return;
    // JUCE sends the release to the component that was pressed, even if the pointer has left it,
    // so dragging away cancels the click.
    if (getLocalBounds().toFloat().contains (e.position) && onClick)
        onClick();
}
} // namespace vesk::thanks
