#include "lookandfeel/LookAndFeel.h"

#include "lookandfeel/EmbeddedFace.h"

#include <VeskFonts.h>

namespace vesk::pelquen
{
using juce::uint8;

const std::array<LookAndFeel::ColourEntry, 18> LookAndFeel::colourTable { {
    { juce::ResizableWindow::backgroundColourId, 0, 0xff },
    { juce::PopupMenu::backgroundColourId, 3, 0xff },
    { juce::PopupMenu::textColourId, 8, 0xff },
    { juce::PopupMenu::headerTextColourId, 7, 0xff },
    { juce::PopupMenu::highlightedBackgroundColourId, 8, 0xd9 },
    { juce::PopupMenu::highlightedTextColourId, 3, 0xff },
    { juce::TooltipWindow::backgroundColourId, 3, 0xff },
    { juce::TooltipWindow::textColourId, 8, 0xff },
    { juce::AlertWindow::backgroundColourId, 1, 0xff },
    { juce::AlertWindow::textColourId, 8, 0xff },
    { juce::TextEditor::backgroundColourId, 3, 0xff },
    { juce::TextEditor::textColourId, 8, 0xff },
    { juce::TextEditor::outlineColourId, 6, 0xff },
    { juce::TextEditor::focusedOutlineColourId, 8, 0xff },
    { juce::TextButton::buttonColourId, 4, 0xff },
    { juce::TextButton::textColourOffId, 8, 0xff },
    { juce::BubbleComponent::backgroundColourId, 3, 0xff },
    { juce::BubbleComponent::outlineColourId, 2, 0xff },
} };

namespace
{
// Every live instance, oldest first: a host may hold several editors at once.
juce::Array<LookAndFeel*>& liveInstances()
{
    static juce::Array<LookAndFeel*> live;
    return live;
}
} // namespace

LookAndFeel::LookAndFeel()
    : bodyTypeface (makeEmbeddedFace (VeskFonts::SairaCondensedSemiBold_ttf,
                                      (size_t) VeskFonts::SairaCondensedSemiBold_ttfSize))
{
    liveInstances().add (this);
    setDefaultSansSerifTypeface (bodyTypeface);
    applyColours();
}

LookAndFeel::~LookAndFeel()
{
    liveInstances().removeFirstMatchingValue (this);
    // Fonts resolve through the default look and feel: when this one is it, hand the
    // part to another live instance (another editor still open) before going.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
    {
        if (auto* next = liveInstances().getLast())
            next->makeDefault();
        else
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    setDefaultSansSerifTypeface (nullptr);
    bodyTypeface.reset();
}

void LookAndFeel::makeDefault()
{
    juce::LookAndFeel::setDefaultLookAndFeel (this);
    // Setting the default does not clear faces cached under the old default.
    juce::Typeface::clearTypefaceCache();
}

void LookAndFeel::applyColours()
{
    const auto& p = palette();
    for (auto& entry : colourTable)
        setColour (entry.id, p.colour (entry.colour, entry.alpha));
}

//==============================================================================
juce::Font LookAndFeel::font (float size)
{
    // The default sans-serif name resolves to the embedded face for every style.
    return juce::Font (juce::jmax (14.0f, size), juce::Font::plain).withExtraKerningFactor (0.06f);
}

namespace
{
const juce::Typeface::Ptr& syncopate()
{
    static const juce::Typeface::Ptr face = makeEmbeddedFace (VeskFonts::SyncopateBold_ttf,
                                                              (size_t) VeskFonts::SyncopateBold_ttfSize);
    return face;
}
} // namespace

juce::Font LookAndFeel::heading (float size)
{
    if (palette().syncopateHeadings)
        return juce::Font (syncopate()).withHeight (juce::jmax (10.0f / 1.155f, 0.72f * size)).withExtraKerningFactor (0.2f);
    return font (size < 16.0f ? 1.3f * size : size);
}

juce::Typeface::Ptr LookAndFeel::getTypefaceForFont (const juce::Font& f)
{
    // A heading font that lost its face (a copy restyled, say) finds it again by
    // name: the embedded face is installed nowhere the system would look.
    if (f.getTypefaceName() == syncopate()->getName())
        return syncopate();
    return juce::LookAndFeel_V4::getTypefaceForFont (f);
}

juce::Font LookAndFeel::data (float size)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), "Regular", juce::jmax (10.0f, size))
        .withExtraKerningFactor (0.04f);
}

juce::TextLayout LookAndFeel::tooltipLayout (const juce::String& text, float width)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::topLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.setLineSpacing (0.0f);
    s.append (text, font (13.5f), palette().colour (8));

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, width);
    return layout;
}
} // namespace vesk::pelquen
