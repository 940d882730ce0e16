#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk::thanks
{
// The page's timing and light as functions of t, the seconds since it was shown.

// Fade of a line: each line starts 18 ms after the one before it, after a quarter
// second, and takes 0.6 s to come up. 0..1.
float fade (float t, float order) noexcept;

// The hint appears 1.5 s after opening and reaches its full 0.8 at 2.3 s.
float hintAlpha (float t) noexcept;

// Where the band of light stands, as a fraction of the page width; it sweeps slowly
// between 0.08 and 0.92.
float lightBand (float t) noexcept;

// Brightness factor of a line: 1.25 on the hovered name, otherwise 0.86 far from the
// band of light up to 1.06 under it.
float lineBrightness (bool hovered, float centreX, float bandX, float pageWidth) noexcept;

// The timer's next period: 33 ms while the page fades in, 66 ms once it has shown
// for 3 s. A slower period than that is kept.
int nextTimerPeriod (float elapsed, int period) noexcept;

// What the hint says; it mentions scrolling only when the content scrolls.
juce::String hintText (bool scrolls);

// The wordmark header's text: "VESK " and the rest of the title for a title that
// starts with the family word and adds a name of its own, otherwise the family word
// alone, which marks its fourth letter and carries the flourish.
struct HeaderText
{
    juce::String text;
    bool familyOnly = true;
};
HeaderText headerText (const juce::String& title);

// Draws the header centred in the box (screen coordinates) at the fade: the family
// emblem, the text in the product's lettering and the maker word ending under it.
void drawHeader (juce::Graphics& g, juce::Rectangle<float> box, const HeaderText& header, float fade);
} // namespace vesk::thanks
