/*
 * Builds the echo, space, mixer and ZUVUVI controls and carries out KEEP. Each parameter control
 * is bound to a parameter index and registered at a layout slot in one go, so the processor holds
 * the values and the widgets only show and edit them. KEEP reads those values and the ferry's
 * position back from the processor, blends them in the 0..1 range, and writes the result as new
 * knob values in their own units.
 */
#include "editor/Editor.h"

#include "editor/Keep.h"
#include "model/UndoNames.h"

#include <cmath>

using namespace vesk::pelquen;

namespace
{
// Gives the value in the parameter's own units, not 0..1, which is why keepTheBlend converts it.
// The index is not checked and must be a valid parameter index.
float raw (const VeskPelquenProcessor& p, int index) { return p.rawValues[(size_t) index]->load(); }
} // namespace

void VeskPelquenEditor::buildEffectSections()
{
    // The three helpers tie binding to placing, so that no control is bound and then left without
    // a slot. place only registers the control; its rectangle comes later, from layoutContent.
    const auto key = [this] (Slot s, juce::Button& b, int index, const char* tip, const char* style)
    {
        toggle (b, index, tip, style);
        place (s, b);
    };
    const auto box = [this] (Slot s, juce::ComboBox& b, int index, const char* tip)
    {
        choice (b, index, tip);
        place (s, b);
    };
    const auto dial = [this] (Slot s, juce::Slider& k, int index, const char* caption, const char* tip, const char* side)
    {
        knob (k, index, caption, tip, side);
        place (s, k);
    };

    // 09
    key (Slot::echoKey, echoKey, kEchoOn,
         "ECHO: on / off. The suite's echo (TAPE, DIGITAL, BUCKET, REVERSE): each track's ECHO SEND feeds it", "roll");
    box (Slot::echoType, echoTypeBox, kEchoType,
         "ECHO TYPE: TAPE (wow, it darkens), DIGITAL (clean), BUCKET (dark and grainy), REVERSE");
    box (Slot::echoTime, echoTimeBox, kEchoTime, "ECHO TIME: in time with the song");
    dial (Slot::echoFeedback, echoFeedbackKnob, kEchoFeedback, "FEEDBACK", "ECHO FEEDBACK", "roll");
    dial (Slot::echoLevel, echoLevelKnob, kEchoLevel, "LEVEL", "ECHO LEVEL: how loud the echoes come back", "roll");
    key (Slot::spaceKey, spaceKey, kSpaceOn,
         "SPACE: on / off. The suite's space (HALL, ROOM, PLATE, SPRING, SHIMMER, CLOUD): each track's SPACE SEND feeds it",
         "roll");
    box (Slot::spaceType, spaceTypeBox, kSpaceType, "SPACE TYPE: HALL, ROOM, PLATE, SPRING, SHIMMER, CLOUD");
    dial (Slot::spaceSize, spaceSizeKnob, kSpaceSize, "SIZE", "SPACE SIZE", "roll");
    dial (Slot::spaceDecay, spaceDecayKnob, kSpaceDecay, "DECAY", "SPACE DECAY (0.2 .. 30 s)", "roll");
    dial (Slot::spaceLevel, spaceLevelKnob, kSpaceLevel, "LEVEL", "SPACE LEVEL", "roll");

    // 10
    dial (Slot::drive, driveKnob, kOverdrive, "DRIVE", "OVERDRIVE: the whole box pushed into its output stage", "text");
    dial (Slot::width, widthKnob, kWidth, "WIDTH", "WIDTH: HALVORINE from mono (0) to extra wide (200 %)", "text");
    dial (Slot::out, outKnob, kOutput, "OUT", "OUT: the level of everything that leaves HALVORINE", "text");
    key (Slot::mixLock, mixLockKey, kMixLock,
         "MIX LOCK: on = loading a preset leaves THE MIXER as it is (DRIVE, WIDTH, OUT)", "pill");

    // 11
    key (Slot::vivuriKey, vivuriKey, kVivuriOn,
         "ZUVUVI: ON = the sound crosses between SHORES (A is the knobs now, B .. H are presets you took). THE MIXER, "
         "the mutes and the patterns never cross. Every knob's lit ring shows what is heard. OFF = the knobs alone; "
         "the shores stay",
         "roll");
    box (Slot::route, routeBox, kVivuriRoute, "ROUTE: how many shores the ferry visits, in order (A, B, C ...)");
    box (Slot::crossing, crossingBox, kVivuriCrossing,
         "CROSSING: how long one shore-to-shore trip takes when you send the ferry. CUT = at once");
    key (Slot::tide, tideKey, kVivuriTide, "TIDE: the ferry crosses on its own, locked to the song", "roll");
    box (Slot::tideRate, tideRateBox, kVivuriTideRate, "TIDE RATE: how long one tide takes");
    box (Slot::tideShape, tideShapeBox, kVivuriTideShape, "TIDE SHAPE: SINE, RAMP, STEP, HOLD");
    key (Slot::padKey, padKey, kVivuriPad,
         "PAD: the shores on a square instead of a line. Corners W (the knobs), X (B), Y (C), Z (D): drag the puck",
         "pill");
    dial (Slot::padX, padXSlider, kVivuriPadX, "",
          "PAD X: the puck toward X (and Z). MIDI-learn it to play the pad from your controller", "text");
    // Set after dial, so that this style stands whatever knob() has chosen; the same goes for PAD
    // Y below.
    padXSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    dial (Slot::padY, padYSlider, kVivuriPadY, "", "PAD Y: the puck toward Y (and Z)", "text");
    padYSlider.setSliderStyle (juce::Slider::LinearVertical);
    dial (Slot::ferry, ferryKnob, kVivuriPos, "FERRY",
          "ZUVUVI: where the ferry goes, from shore A to the last shore of the route", "roll");

    // KEEP is an action with no parameter behind it, so it bypasses the helpers and gets its
    // style, tooltip and parent by hand.
    keepKey.getProperties().set ("style", "pill");
    keepKey.setTooltip ("KEEP: the blend you hear becomes the knobs (one undo step); the ferry rests at A");
    keepKey.onClick = [this] { keepTheBlend(); };
    content.addAndMakeVisible (keepKey);
    place (Slot::keep, keepKey);

    vivuriStrip.onSay = [this] (const juce::String& text) { say (text); };
    vivuriStrip.getProperties().set (namesOwnEditsProperty, true);
    content.addAndMakeVisible (vivuriStrip);
    place (Slot::vivuriStrip, vivuriStrip);
}

//==============================================================================
void VeskPelquenEditor::keepTheBlend()
{
    // Switches are stored as floats, hence the threshold of 0.5. When off, the knobs alone are
    // heard, so the early return writes nothing and leaves no undo step.
    if (raw (processorRef, kVivuriOn) < 0.5f)
    {
        say ("ZUVUVI IS OFF  |  NOTHING TO KEEP");
        return;
    }

    // Two views of the same knobs: now in their own units, for writing back exactly, and knobs in
    // 0..1, the scale on which the blend is computed.
    keep::Values now {}, knobs {};
    for (size_t i = 0; i < now.size(); ++i)
    {
        now[i] = raw (processorRef, (int) i);
        knobs[i] = processorRef.params[i]->convertTo0to1 (now[i]);
    }

    keep::Shores shores;
    // Starts at 1 because shore A is the knobs themselves, which go to the blend separately. Entry
    // 0 stays empty, as does any shore that has not been taken.
    for (size_t k = 1; k < shores.size(); ++k)
        if (const auto& shore = processorRef.shores[k])
        {
            auto& s = shores[k].emplace();
            // A stored value that is not finite is replaced by the knob's own, so that shore
            // agrees with the knob there and NaN cannot spread into the blend. With the knob at
            // 0.3, a NaN on the shore counts as 0.3.
            for (size_t i = 0; i < s.size(); ++i)
                s[i] = std::isfinite (shore->values[i]) ? processorRef.params[i]->convertTo0to1 (shore->values[i]) : knobs[i];
        }

    // Where the audio last carried the ferry, not where the FERRY knob points.
    const auto& ferry = processorRef.ferry;
    // Relaxed loads are enough, as each position is a single number that guards no other data.
    const keep::Where where { raw (processorRef, kVivuriPad) >= 0.5f, raw (processorRef, kVivuriRoute),
                              ferry.shownPos.load (std::memory_order_relaxed),
                              ferry.shownPadX.load (std::memory_order_relaxed),
                              ferry.shownPadY.load (std::memory_order_relaxed) };

    const auto blended = keep::blend (knobs, shores, ferry.modes, where);
    keep::Values out {};
    // Brings the result back to the parameters' own units. On a linear 0..200 range with the knob
    // at 50 (0.25), a blend of 0.5 writes 100, while a blend of 0.25 copies the 50 from now.
    for (size_t i = 0; i < out.size(); ++i)
        // A blend that lands on the knob keeps its exact value: no round trip through the range.
        out[i] = blended[i] == knobs[i] ? now[i] : processorRef.params[i]->convertFrom0to1 (blended[i]);
    // Must follow the loop, which would otherwise overwrite it, and precede setValues. If the
    // ferry stayed where it was, the crossing would be applied again on top of the new knobs:
    // halfway between 0 and 1 the blend is 0.5, and a linear crossing from there would then sound
    // at 0.75.
    keep::restAtShoreA (out);

    // Knobs and ferry go in through one named call, so a single UNDO brings both back together.
    processorRef.setValues (out, ui::undoName ("ZUVUVI  KEEP"));

    // The RANDOM dock's ORIGINAL was heard before this blend.
    processorRef.original.values.reset();
    // Cleared along with the snapshot, because the dock is always given the two as a pair.
    processorRef.atOriginal = false;

    say ("ZUVUVI  |  KEPT  |  THE KNOBS ARE THE BLEND NOW (UNDO TAKES IT BACK)");
}
