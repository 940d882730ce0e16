/*
 * Holds the link tables that tie MIDI controls to targets, and the message-thread work on them:
 * learning, forgetting, listing and naming links. A target is stored as its number plus one, so a
 * zero cell means no link, while an NRPN slot is in use when its key is above zero. CC and NRPN
 * links also carry a packed flags word with mode, invert, pickup and range, built by makeFlags and
 * read back by decodeFlags. startLearn arms a target, the audio thread completes the learn through
 * linkUser, and forget removes the links of a target and saves the map.
 */
#include "midimap/MidiMap.h"

#include <cmath>

namespace vesk
{
MidiMap::MidiMap (std::vector<juce::RangedAudioParameter*> targetList, juce::String product)
    : targets (std::move (targetList)), productName (std::move (product))
{
    clearLayer (userLayer);
    clearLayer (controllerLayer);
    // -1 lies outside the 0..1 value range and means nothing was received yet, which
    // applyWithPickup and applyNrpn rely on.
    lastSent.fill (-1.0f);
    nrpnLastSent.fill (-1.0f);
}

//==============================================================================
int MidiMap::encodeRangeEnd (float v) noexcept
{
    // NaN and both infinities give 0, even for an upper range end; converting them to int would be
    // undefined.
    if (! std::isfinite (v))
        return 0;
    // Single precision, nearest with ties to even (the default rounding mode).
    const float count = std::nearbyint (v * 4095.0f);
    // 0.5 gives 2047.5, which rounds to the even count 2048.
    return (int) juce::jlimit (0.0f, 4095.0f, count);
}

std::uint32_t MidiMap::makeFlags (int mode, float min, float max, bool invert, bool pickup) noexcept
{
    // Bits 0-2 hold the mode, bit 3 invert, bit 4 pickup, bits 8-19 the minimum and bits 20-31 the
    // maximum. Absolute over 0..1 gives 4095 << 20 = 0xFFF00000, the same word as learnedFlags.
    const auto m = (std::uint32_t) juce::jlimit (0, 4, mode);
    return m | (invert ? 8u : 0u) | (pickup ? 16u : 0u)
         | ((std::uint32_t) encodeRangeEnd (min) << 8)
         | ((std::uint32_t) encodeRangeEnd (max) << 20);
}

MidiMap::Flags MidiMap::decodeFlags (std::uint32_t word) noexcept
{
    Flags f;
    // Without this return a zero word would decode to a maximum of 0 and pin the target to one
    // value.
    if (word == 0)
        return f;
    // Three bits can hold 5 to 7, which are no modes, so they fall back to 4.
    f.mode = juce::jmin (4, (int) (word & 7u));
    f.invert = (word & 8u) != 0;
    f.pickup = (word & 16u) != 0;
    f.min = (float) ((word >> 8) & 0xFFFu) / 4095.0f;
    f.max = (float) ((word >> 20) & 0xFFFu) / 4095.0f;
    return f;
}

//==============================================================================
juce::RangedAudioParameter* MidiMap::targetAt (int target) const noexcept
{
    // Action targets start at 100000 and so also give null here, as can an empty list entry;
    // callers test the result before use.
    if (target < 0 || target >= (int) targets.size())
        return nullptr;
    return targets[(size_t) target];
}

bool MidiMap::isToggle (const juce::RangedAudioParameter& p) noexcept
{
    return p.isBoolean() || p.getNumSteps() == 2;
}

int MidiMap::findTargetById (const juce::String& id) const
{
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets[i] != nullptr && targets[i]->getParameterID() == id)
            return (int) i;
    return -1;
}

void MidiMap::clearLayer (Layer& layer) noexcept
{
    for (int s = 0; s < numSlots; ++s)
    {
        layer.ccTarget[(size_t) s] = 0;
        layer.noteTarget[(size_t) s] = 0;
        layer.ccFlags[(size_t) s] = 0;
    }
    for (auto& n : layer.nrpn)
    {
        n.key = 0;
        n.target = 0;
        n.flags = 0;
    }
}

void MidiMap::clearTarget (Layer& layer, int target) noexcept
{
    // Several controls may point at one target, so the whole layer is scanned rather than stopping
    // at the first match.
    const int stored = target + 1;
    for (int s = 0; s < numSlots; ++s)
    {
        if (layer.ccTarget[(size_t) s].load() == stored)
        {
            layer.ccTarget[(size_t) s] = 0;
            layer.ccFlags[(size_t) s] = 0;
        }
        if (layer.noteTarget[(size_t) s].load() == stored)
            layer.noteTarget[(size_t) s] = 0;
    }
    // Zeroing the key is enough to free the slot; the old target and flags are ignored until
    // placeNrpn overwrites them.
    for (auto& n : layer.nrpn)
        if (n.key.load() > 0 && n.target.load() == stored)
            n.key = 0;
}

bool MidiMap::placeNrpn (Layer& layer, int key, int target, std::uint32_t flags) noexcept
{
    NrpnSlot* slot = nullptr;
    // A key already in the layer keeps its slot, so one NRPN number holds one link per layer.
    // Otherwise the first free slot is used, and a full layer is left unchanged.
    for (auto& n : layer.nrpn)
        if (n.key.load() == key) { slot = &n; break; }

    if (slot == nullptr)
        for (auto& n : layer.nrpn)
            if (n.key.load() == 0) { slot = &n; break; }

    if (slot == nullptr)
        return false;

    // The key goes in last, so the audio thread never finds a half-written link.
    slot->key = 0;
    slot->target = target + 1;
    slot->flags = flags;
    slot->key = key;
    return true;
}

int MidiMap::countLinks (const Layer& layer) noexcept
{
    int n = 0;
    for (int s = 0; s < numSlots; ++s)
    {
        n += layer.ccTarget[(size_t) s].load() > 0 ? 1 : 0;
        n += layer.noteTarget[(size_t) s].load() > 0 ? 1 : 0;
    }
    for (auto& slot : layer.nrpn)
        n += slot.key.load() > 0 ? 1 : 0;
    return n;
}

void MidiMap::recountNrpn() noexcept
{
    int n = 0;
    for (const Layer* layer : { &userLayer, &controllerLayer })
        for (auto& slot : layer->nrpn)
            n += slot.key.load() > 0 ? 1 : 0;
    nrpnLinkCount = n;
}

//==============================================================================
void MidiMap::linkUser (Source source, int channel, int number, int target) noexcept
{
    // The old links of this target must go first; clearing after the switch would wipe out the new
    // link as well.
    clearTarget (userLayer, target);
    clearTarget (controllerLayer, target);

    // The limit keeps the slot inside 0..2047. Channel 2, number 7 gives 1 * 128 + 7 = 135.
    channel = juce::jlimit (1, 16, channel);
    const int slot = slotOf (channel, number);

    switch (source)
    {
        case Source::cc:
            // Flags go in before the target, so a reader that sees the new target also sees its
            // flags.
            userLayer.ccFlags[(size_t) slot] = learnedFlags;
            userLayer.ccTarget[(size_t) slot] = target + 1;
            controllerLayer.ccTarget[(size_t) slot] = 0; // the learned control hides the map's link
            break;
        case Source::note:
            userLayer.noteTarget[(size_t) slot] = target + 1;
            break;
        case Source::nrpn:
            placeNrpn (userLayer, nrpnKey (channel, number & 16383), target, learnedFlags);
            break;
    }
}

void MidiMap::forget (int target)
{
    // The snapshot has to be taken before the links are cleared, or there would be nothing to go
    // back to.
    previousTree = toTree();
    clearTarget (userLayer, target);
    clearTarget (controllerLayer, target);
    recountNrpn();
    saveDefault();
}

void MidiMap::startLearn (int target)
{
    learnStartMs = juce::Time::getMillisecondCounter();
    arrivalsAtLearnStart = arrivals.load();
    notesAtLearnStart = notesDuringLearn.load();
    timeoutShown = false;
    keyHintShown = false;
    // Arming comes last. Once it is set, the audio thread may count unusable notes at once, and a
    // baseline read afterwards would swallow them.
    learnTarget = target;
}

void MidiMap::cancelLearn() noexcept
{
    learnTarget = -1;
}

//==============================================================================
std::vector<MidiMap::Link> MidiMap::getLinks() const
{
    std::vector<Link> links;

    for (const Layer* layer : { &userLayer, &controllerLayer })
    {
        const bool fromMap = layer == &controllerLayer;

        for (int s = 0; s < numSlots; ++s)
        {
            const int t = layer->ccTarget[(size_t) s].load();
            if (t <= 0)
                continue;
            const auto f = decodeFlags (layer->ccFlags[(size_t) s].load());
            // Reverses slotOf: slot 135 gives channel 135 / 128 + 1 = 2 and number 135 % 128 = 7.
            links.push_back ({ s / 128 + 1, s % 128, t - 1, Source::cc, f.mode, f.min, f.max, f.invert, f.pickup, fromMap });
        }

        for (int s = 0; s < numSlots; ++s)
        {
            const int t = layer->noteTarget[(size_t) s].load();
            // Notes store no flags word, so the link reports the plain defaults.
            if (t > 0)
                links.push_back ({ s / 128 + 1, s % 128, t - 1, Source::note, absolute, 0.0f, 1.0f, false, false, fromMap });
        }

        for (auto& slot : layer->nrpn)
        {
            const int key = slot.key.load();
            if (key <= 0)
                continue;
            const auto f = decodeFlags (slot.flags.load());
            // Undoes nrpnKey: channel 3, number 300 is stored as 49453; taking off one and
            // shifting by 14 gives 3, and the low 14 bits give 300.
            links.push_back ({ (key - 1) >> 14, (key - 1) & 16383, slot.target.load() - 1, Source::nrpn,
                               f.mode, f.min, f.max, f.invert, f.pickup, fromMap });
        }
    }

    return links;
}

juce::String MidiMap::describeControl (const Link& link)
{
    juce::String text;
    juce::String suffix;

    switch (link.source)
    {
        case Source::note:
            // The last argument sets the octave of middle C, so note 60 reads as C3.
            text = "NOTE " + juce::MidiMessage::getMidiNoteName (juce::jlimit (0, 127, link.number), true, true, 3);
            break;
        case Source::nrpn:
            text = "NRPN " + juce::String (link.number);
            break;
        case Source::cc:
            text = "CC " + juce::String (link.number);
            // This range test needs the three relative modes to stay next to each other in the
            // enum.
            if (link.mode >= relativeTwos && link.mode <= relativeSignbit)
                suffix = "  ENDLESS";
            else if (link.mode == fourteenBit)
                suffix = "  14-BIT";
            break;
    }

    return text + "  ch " + juce::String (link.channel) + suffix;
}
} // namespace vesk
