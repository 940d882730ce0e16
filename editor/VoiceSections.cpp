/*
 * Creates the track keys, then turns the table from voice::controls into knobs, combo boxes and
 * toggles bound to their entries. A single set of widgets is made, not one per track.
 */
#include "editor/Editor.h"

#include "editor/VoiceControls.h"

using namespace vesk::pelquen;

void VeskPelquenEditor::buildVoiceSections()
{
    for (int k = 0; k < kNumTracks; ++k)
    {
        auto& key = trackKeys[(size_t) k];
        key.setButtonText (voice::trackKeyText (k));
        key.getProperties().set ("style", "pill");
        // A click does not flip the key by itself; it calls trackKeyClicked, and the lit state is
        // left to code.
        key.setClickingTogglesState (false);
        key.setTooltip (voice::trackKeyTooltip (k));
        // k is captured by value, so each key keeps its own track number after the loop ends.
        key.onClick = [this, k] { trackKeyClicked (k); };
        content.addAndMakeVisible (key);
    }

    for (const auto& c : voice::controls())
    {
        switch (c.kind)
        {
            case voice::Kind::knob:
            {
                // The list keeps the new knob, and its position there follows the table's order.
                auto* k = voiceKnobs.add (new Knob());
                trackKnob (*k, c.entry, c.text, c.tooltip, "text");
                if (c.bipolar)
                    k->getProperties().set ("bipolar", true);
                break;
            }
            case voice::Kind::choice:
                trackChoice (*voiceBoxes.add (new juce::ComboBox()), c.entry, c.tooltip);
                break;
            case voice::Kind::toggle:
                // Whatever toggle is not MUTE is bound to syncKey, which suits the two in the
                // table; a third would need a key of its own here.
                trackToggle (c.entry == kMute ? muteKey : syncKey, c.entry, c.tooltip);
                break;
        }
    }
}
