/*
 * Draws the editor's artwork and changing read-outs in one pass, back to front, so a later block
 * covers an earlier one: background, panels, captions, lock marks, labels, then the marks around
 * keys. What it shows is read from the processor, the display and the editor's own fields, and it
 * writes to none of them. Most positions come from the bounds of controls, so layout has to run
 * first; where placed() returns null, the decoration of that control is skipped. Font and colour
 * carry over from one block to the next, so check them when moving a block.
 */
#include "editor/Editor.h"

#include "editor/SurfaceArt.h"
#include "editor/SurfaceText.h"
#include "editor/TrackWrite.h"
#include "lookandfeel/Lettering.h"

using namespace vesk::pelquen;
using namespace vesk::pelquen::layout;
using LnF = vesk::pelquen::LookAndFeel;

namespace
{
const juce::Colour kAmber { 0xffffb02a };
const juce::Colour kTeal { 0xff5ff0c8 };
const juce::Colour kRecordNote { 0xffd86a3c };
const juce::Colour kRecordRing { 0xccd86a3c };

// Switches are stored as floats: above 0.5 is on, exactly 0.5 is off. The index must be a valid
// parameter index, as nothing checks it here.
bool on (const VeskPelquenProcessor& p, int index) { return p.rawValues[(size_t) index]->load() > 0.5f; }

// A read-out label centred under a control.
void labelUnder (juce::Graphics& g, juce::Rectangle<int> b, const juce::String& text, int gap = 1)
{
    // The box is as wide as the control and 11 high: a control ending at y 100 with gap 1 gets its
    // text in 101 to 112. Text too wide for it ends in an ellipsis.
    g.drawText (text, juce::Rectangle<int> (b.getX(), b.getBottom() + gap, b.getWidth(), 11), juce::Justification::centred, true);
}
} // namespace

void VeskPelquenEditor::paintContent (juce::Graphics& g)
{
    const auto& p = palette();
    const auto dim = secondaryText (p);
    const int track = chosenTrack();
    const int pattern = processorRef.patternSlot();
    const bool held = heldStep >= 0;

    art::paintBackground (g, content.getWidth(), content.getHeight(), p);

    // The product wordmark; its second word flashes toward teal with the accents.
    {
        float accent = 0.0f;
        // The strongest flash wins, and starting from 0 keeps the mix below from going negative.
        for (float a : display.accentFlash)
            accent = juce::jmax (accent, a);
        const auto c7 = p.colour (7);
        const float w1 = vesk::mark::word (g, "VESK", 24.0f, 35.5f, 15.0f, { c7, c7 }, { p.colour (9) }, false, {}, false);
        // The value returned for the first word places the second: 60 would put it at 24 + 60 +
        // 16.5 = 100.5. A flash of 1 mixes 45 percent teal into the first colour; a flash of 0
        // leaves the palette colour as it is.
        vesk::mark::word (g, "HALVORINE", 24.0f + w1 + 16.5f, 35.5f, 15.0f,
                          { p.colour (8).interpolatedWith (kTeal, 0.45f * accent), p.colour (9) }, { p.colour (9) }, true, {}, false);
    }

    // Status line: the message, else the recording note.
    {
        const juce::Rectangle<int> strip (240, 49, 720, 13);
        g.setFont (LnF::font (11.0f));
        if (statusText.isNotEmpty())
        {
            g.setColour (p.colour (8, 0xd9));
            g.drawFittedText (statusText, strip, juce::Justification::centred, 1, 0.7f);
        }
        else if (processorRef.recording)
        {
            // The standalone app keeps its running state in a different flag, so the note has to
            // ask the one that applies.
            const bool moves = processorRef.isStandalone() ? processorRef.playing.load() : processorRef.engine.running.load();
            g.setColour (kRecordNote);
            g.drawFittedText (surface::recordingNote (moves, display.playingPattern), strip, juce::Justification::centred, 1, 0.7f);
        }
    }

    // The field behind the preset name, from the "<" key's right edge to the ">" key's.
    if (auto* preset = placed (Slot::preset))
    {
        const auto b = preset->getBounds();
        // The field reaches 26 past the name on both sides: a preset box at x 300 and 200 wide
        // gives a field from 274 to 526.
        LnF::drawField (g, juce::Rectangle<int> (b.getX() - 26, b.getY(), juce::jmax (0, b.getWidth() + 52), juce::jmax (0, b.getHeight())).toFloat(), false);
        if (p.metal)
        {
            g.setColour (p.colour (9, 0x0f));
            // A box less than 12 high gives a height of 0 here instead of a negative one, so
            // nothing is filled.
            g.fillRect (juce::Rectangle<int> (b.getX() + 4, b.getY() + 6, juce::jmax (0, b.getWidth() - 8), juce::jmax (0, b.getHeight() - 12)));
        }
    }

    // The twelve panels.
    {
        // Indexed by Section, so the order must be that of the enum. An entry missing at the end
        // would be a null pointer, which the loop below dereferences.
        const juce::Rectangle<int>* areas[kNumSections] { &scorpionArea, &oscArea, &filterArea, &envelopesArea, &lfoArea,
                                                          &bottomArea, &trackArea, &sequenceArea, &echoSpaceArea,
                                                          &mixerArea, &vivuriArea, &trigsArea };
        const surface::Lights lights { on (processorRef, kSeqOn), on (processorRef, kEchoOn), on (processorRef, kSpaceOn),
                                       on (processorRef, kVivuriOn) };
        for (int s = 0; s < kNumSections; ++s)
            LnF::drawPanel (g, areas[s]->toFloat(), 0.0f, surface::panelTitle ((Section) s, track, heldStep, pattern),
                            surface::panelLit ((Section) s, lights));
    }

    // The metal skin's rails; their strands are paths, so a repaint elsewhere skips them.
    if (p.metal)
    {
        const int h = content.getHeight();
        if (g.clipRegionIntersects ({ 0, 0, 18, h }))
            art::paintRail (g, 0.0f, h, 31, 16.0f);
        if (g.clipRegionIntersects ({ 1182, 0, 18, h }))
            art::paintRail (g, 1184.0f, h, 47, 1182.0f);
    }

    // The hint line, in the title row of panel 01.
    if (hintText.isNotEmpty())
    {
        const auto a = scorpionArea;
        g.setFont (LnF::font (11.0f));
        g.setColour (p.colour (11));
        // The box starts 150 in, leaving room for the title, and ends 14 before the panel's right
        // edge, since 150 + (width - 164) = width - 14. The text is right-aligned, so a longer
        // hint grows to the left.
        g.drawText (hintText, juce::Rectangle<int> (a.getX() + 150, a.getY() + 8, a.getWidth() - 164, 14),
                    juce::Justification::centredRight, true);
    }

    // Captions under the visible controls.
    g.setFont (LnF::font (10.5f));
    g.setColour (dim);
    // A hidden control drops its caption too, so controls that share a place do not print their
    // captions over each other.
    for (const auto& [control, caption] : captions)
        if (control->isVisible())
        {
            const auto b = control->getBounds();
            g.drawText (caption, juce::Rectangle<int> (b.getX() - 18, b.getBottom() + 1, b.getWidth() + 36, 15),
                        juce::Justification::centredTop, true);
        }

    // A held step: a dot on every locked control, amber frames round the voice panels.
    if (held)
    {
        const auto& step = binding::heldStepRecord (processorRef, heldStep);
        g.setColour (kAmber);
        // Locks are matched to controls by track entry, not by full parameter index. The break
        // stops at the first match, so a control gets one dot.
        for (const auto& c : trackControls)
            for (const auto& lock : step.locks)
                if (lock.param == c.entry)
                {
                    const auto b = c.widget->getBounds().toFloat();
                    g.fillEllipse (b.getRight() - 2.0f, b.getY() - 1.0f, 6.0f, 6.0f);
                    break;
                }
        // The cast selects the overload that takes 0 to 255; a plain int would be ambiguous with
        // the float one. 0x8c is 140 of 255, about 55 percent.
        g.setColour (kAmber.withAlpha ((juce::uint8) 0x8c));
        for (const auto* a : { &oscArea, &filterArea, &envelopesArea, &lfoArea, &trackArea, &bottomArea })
        {
            const auto b = a->toFloat();
            // The 1.2 stroke lies half on either side of its path, which is 0.6, so the 1.5 inset
            // keeps the frame inside the panel.
            g.drawRoundedRectangle (b.getX() + 1.5f, b.getY() + 1.5f, juce::jmax (0.0f, b.getWidth() - 3.0f),
                                    juce::jmax (0.0f, b.getHeight() - 3.0f), 6.0f, 1.2f);
        }
    }

    // Row labels of the voice panels and the names under the choice boxes.
    {
        g.setColour (dim);
        g.setFont (LnF::heading (13.0f));
        const auto rowLabel = [&g] (const char* text, int x, int y)
        { g.drawText (text, juce::Rectangle<int> (x, y, 20, 22), juce::Justification::centredLeft, false); };
        rowLabel ("1", oscArea.getX() + 14, trackEntryBounds (kOsc1Wave).getY());
        rowLabel ("2", oscArea.getX() + 14, trackEntryBounds (kOsc2Wave).getY());
        rowLabel ("1", lfoArea.getX() + 16, trackEntryBounds (kLfo1Wave).getY());
        rowLabel ("2", lfoArea.getX() + 16, trackEntryBounds (kLfo2Wave).getY());

        // labelUnder sets no font or colour of its own, so this font has to be in place before the
        // names further down.
        g.setFont (LnF::data (9.0f));
        g.drawText ("FILTER", juce::Rectangle<int> (envelopesArea.getX() + 14, trackEntryBounds (kFAttack).getY() + 8, 56, 14),
                    juce::Justification::centredLeft, false);
        g.drawText ("AMP", juce::Rectangle<int> (envelopesArea.getX() + 14, trackEntryBounds (kAAttack).getY() + 8, 56, 14),
                    juce::Justification::centredLeft, false);

        labelUnder (g, trackEntryBounds (kVca), "VCA");
        labelUnder (g, trackEntryBounds (kF2Type), "FILTER 2");
        labelUnder (g, trackEntryBounds (kLength), "LENGTH");
        if (auto* keys = placed (Slot::keys))
            labelUnder (g, keys->getBounds(), "KEYS");
        if (auto* speed = placed (Slot::speed))
            labelUnder (g, speed->getBounds(), "SPEED");
        labelUnder (g, trackEntryBounds (kLfo2Wave), "WAVE");
        labelUnder (g, trackEntryBounds (kLfo2Sync), "SYNC");
        labelUnder (g, trackEntryBounds (kLfo2Dest), "DEST");
    }

    // Small hints beside the controls they explain.
    {
        g.setFont (LnF::data (9.0f));
        g.setColour (dim);
        if (auto* tempo = placed (Slot::tempo); tempo != nullptr && processorRef.isStandalone())
            g.drawText ("THE APP'S CLOCK", juce::Rectangle<int> (tempo->getX() - 30, tempo->getBottom() + 14, 90, 11),
                        juce::Justification::centred, false);
        if (auto* clear = placed (Slot::clear))
            g.drawText ("SHIFT-CLICK CLEAR: EVERY TRACK", juce::Rectangle<int> (sequenceArea.getX() + 14, clear->getBottom() + 4, 300, 11),
                        juce::Justification::centred, false);
        auto* ferry = placed (Slot::ferry);
        auto* padX = placed (Slot::padX);
        auto* tideShape = placed (Slot::tideShape);
        // Whether ferry is hidden or visible tells which set of controls is showing, and so picks
        // the hint. Without ferry neither hint is drawn.
        if (ferry != nullptr && ! ferry->isVisible() && padX != nullptr)
            g.drawText (juce::String (juce::CharPointer_UTF8 ("PAD X  \xc2\xb7  PAD Y   RIGHT-CLICK: MIDI LEARN")),
                        juce::Rectangle<int> (padX->getX(), padX->getBottom() + 1, 240, 11), juce::Justification::centredLeft, false);
        else if (ferry != nullptr && ferry->isVisible() && tideShape != nullptr)
            g.drawText ("FROM A TO THE LAST SHORE", juce::Rectangle<int> (ferry->getRight() + 16, tideShape->getY() + 6, 150, 12),
                        juce::Justification::centredLeft, false);
    }

    // The row under the step keys: how to hold a step, or the held step's title and locks.
    {
        const int y = slotBounds (Slot::condition, 0, false)->getY();
        const int x = trigsArea.getX() + 14;
        if (! held)
        {
            if (placed (Slot::stepKeys) != nullptr)
            {
                g.setFont (LnF::font (12.0f));
                g.setColour (dim);
                // The middle dot is two UTF-8 bytes, and a juce::String built from a plain char
                // pointer expects ASCII, so the text goes in through CharPointer_UTF8.
                g.drawText (juce::String (juce::CharPointer_UTF8 (
                                "SHIFT-CLICK A STEP (OR PRESS AND HOLD) TO LOCK KNOBS ON IT  \xc2\xb7  RIGHT-CLICK: ITS MENU")),
                            juce::Rectangle<int> (x, y, 900, 22), juce::Justification::centredLeft, true);
            }
        }
        else
        {
            const auto& step = binding::heldStepRecord (processorRef, heldStep);
            g.setFont (LnF::font (12.0f));
            g.setColour (kAmber);
            g.drawText (surface::heldStepTitle (heldStep, step.trig), juce::Rectangle<int> (x, y, 200, 22),
                        juce::Justification::centredLeft, true);

            g.setFont (LnF::data (9.0f));
            g.setColour (dim);
            if (auto* condition = placed (Slot::condition))
                labelUnder (g, condition->getBounds(), "CONDITION");
            if (auto* micro = placed (Slot::micro))
                labelUnder (g, micro->getBounds(), surface::microLabel (step.micro), 3);

            // Stored lock values are in the parameter's own units while getText wants 0 to 1, so
            // they are converted first. An entry is relative to the track: paramIndex finds the
            // real parameter, which then writes its own text, up to 16 characters.
            const auto list = surface::lockList (step, [this, track] (int entry, float value)
            {
                auto* param = processorRef.params[(size_t) paramIndex (track, entry)];
                return param->getText (param->convertTo0to1 (value), 16);
            });
            g.setFont (LnF::font (11.0f));
            g.setColour (surface::hasLocks (step) ? p.colour (8) : dim);
            g.drawFittedText (list, juce::Rectangle<int> (trigsArea.getX() + 634, y, 350, 22),
                              juce::Justification::centredLeft, 1, 0.6f);
        }
    }

    // REC ring while recording is armed.
    if (auto* rec = placed (Slot::rec); rec != nullptr && processorRef.recording)
    {
        // The path runs 3 outside the key and is 2 thick, so the ring covers 2 to 4 outside and
        // leaves the key's edge free.
        const auto b = rec->getBounds().toFloat();
        g.setColour (kRecordRing);
        g.drawRoundedRectangle (b.getX() - 3.0f, b.getY() - 3.0f, juce::jmax (0.0f, b.getWidth() + 6.0f),
                                juce::jmax (0.0f, b.getHeight() + 6.0f), 5.0f, 2.0f);
    }

    // The pattern that plays, and the one waiting for the bar.
    for (int k = 0; k < 8; ++k)
        if (auto* key = placed (patternSlot (k)))
        {
            const auto b = key->getBounds();
            // The two marks are tested apart, so one key can carry both. The bar needs a running
            // transport; the queued frame below does not, so a waiting pattern shows even when
            // stopped.
            if (display.running && k == display.playingPattern)
            {
                g.setColour (kTeal);
                g.fillRect (b.getX() + 4, b.getBottom() + 2, b.getWidth() - 8, 2);
            }
            if (k == display.queuedPattern)
            {
                g.setColour (kAmber);
                g.drawRect (b.getX() - 2, b.getY() - 2, juce::jmax (0, b.getWidth() + 4), juce::jmax (0, b.getHeight() + 4), 1);
            }
        }
}
