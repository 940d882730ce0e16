/*
 * Keeps one component pointer per slot and, in layoutContent, moves the registered components to
 * the rectangles of the layout table. Components have to be placed before layoutContent runs,
 * because empty slots are skipped there. The pad switch is read once at the start, so all slots in
 * one pass use the same layout.
 */
#include "editor/Editor.h"

#include "lookandfeel/Lettering.h"

using namespace vesk::pelquen;
using namespace vesk::pelquen::layout;

void VeskPelquenEditor::place (Slot s, juce::Component& c)
{
    slots[(size_t) s] = &c;
}

juce::Component* VeskPelquenEditor::placed (Slot s) const
{
    return slots[(size_t) s];
}

// Does nothing for a slot without a component, so callers need no check of their own.
void VeskPelquenEditor::repaintSlot (Slot s)
{
    if (auto* c = placed (s))
        c->repaint();
}

void VeskPelquenEditor::layoutContent()
{
    const int wordmark = wordmarkWidth (vesk::mark::wordUnits ("VESK"), vesk::mark::wordUnits ("HALVORINE"));
    const bool pad = processorRef.rawValues[kVivuriPad]->load() > 0.5f;
    padShown = pad;

    scorpionArea = sectionBounds (scorpionSection);
    oscArea = sectionBounds (oscSection);
    filterArea = sectionBounds (filterSection);
    envelopesArea = sectionBounds (envelopesSection);
    lfoArea = sectionBounds (lfoSection);
    bottomArea = sectionBounds (bottomSection);
    trackArea = sectionBounds (trackSection);
    sequenceArea = sectionBounds (sequenceSection);
    echoSpaceArea = sectionBounds (echoSpaceSection);
    mixerArea = sectionBounds (mixerSection);
    vivuriArea = sectionBounds (vivuriSection);
    trigsArea = sectionBounds (trigsSection);

    for (int k = 0; k < kNumTracks; ++k)
        trackKeys[(size_t) k].setBounds (trackKeyBounds (k));
    for (auto& c : trackControls)
        c.widget->setBounds (trackEntryBounds (c.entry));

    for (int i = 0; i < kNumSlots; ++i)
    {
        auto* c = slots[(size_t) i];
        if (c == nullptr)
            continue;
        const auto s = (Slot) i;
        const auto r = slotBounds (s, wordmark, pad);
        // Only slots that belong to one of the two layouts get their visibility here; the others
        // keep theirs. A control hidden this way keeps its old bounds.
        if (hasLayoutVisibility (s))
            c->setVisible (r.has_value());
        if (r)
            c->setBounds (*r);
    }

    // In the pad layout PAD Y and the ZUVUVI controls lie inside the strip's rectangle.
    if (pad)
        for (auto s : kPadFront)
            if (auto* c = placed (s))
                c->toFront (false);

    if (auto* tempo = placed (Slot::tempo))
        tempo->setEnabled (processorRef.isStandalone());
}
