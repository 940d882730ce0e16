// The map's work on the audio thread: no locks, no waits, no allocation.
#include "midimap/MidiMap.h"

#include <cmath>

namespace vesk
{
namespace
{
constexpr float pickupWindow = 0.03f;

// Bytes a channel message needs, by status; 0 for anything the map ignores.
int channelMessageLength (int status) noexcept
{
    // The low four bits carry the channel and are masked off. Note-off, aftertouch and pitch bend
    // end in the default and are skipped.
    switch (status & 0xF0)
    {
        case 0xC0: return 2;
        case 0x90:
        case 0xB0: return 3;
        default: return 0;
    }
}
} // namespace

void MidiMap::applyMidi (const juce::MidiBuffer& events) noexcept
{
    const int gen = generation.load();
    // Runs before the empty check, so the reset happens even in a block without MIDI. lastCc is
    // kept, because the physical controls haven't moved and edge detection and 14-bit pairs still
    // need their last values.
    if (gen != seenGeneration)
    {
        seenGeneration = gen;
        caught.fill (false);
        nrpnCaught.fill (false);
        lastSent.fill (-1.0f);
        nrpnLastSent.fill (-1.0f);
    }

    if (events.isEmpty())
        return;

    // Counts blocks, not messages, and includes blocks whose events are all ignored below.
    arrivals.fetch_add (1);

    for (const auto event : events)
    {
        if (event.data == nullptr || event.numBytes < 1)
            continue;

        const int status = event.data[0];
        const int needed = channelMessageLength (status);
        if (status < 0x80 || needed == 0 || event.numBytes < needed)
            continue; // system messages, other channel messages, truncated ones

        // Data bytes above 0x7F would index past the tables.
        const int d1 = event.data[1] & 0x7F;
        const int d2 = needed > 2 ? (event.data[2] & 0x7F) : 0;
        const int channel = (status & 15) + 1;

        switch (status & 0xF0)
        {
            // The mailbox holds one value, so of two program changes before the next pickup the
            // later one remains.
            case 0xC0: programChange.exchange (d1); break;
            // A note-on with velocity 0 is a note-off in MIDI and must not trigger anything.
            case 0x90: if (d2 > 0) handleNote (channel, d1); break;
            case 0xB0: handleController (channel, d1, d2); break;
            default: break;
        }
    }
}

void MidiMap::endLearn (int armed) noexcept
{
    // Only the learn that was caught ends; one armed again meanwhile stays.
    learnTarget.compare_exchange_strong (armed, -1);
}

void MidiMap::postAction (int target) noexcept
{
    // An action not yet collected is replaced by the newer one.
    pendingAction.exchange (target - actionBase);
}

void MidiMap::toggle (juce::RangedAudioParameter& p) noexcept
{
    p.setValueNotifyingHost (p.getValue() >= 0.5f ? 0.0f : 1.0f);
}

void MidiMap::handleNote (int channel, int number) noexcept
{
    const int slot = slotOf (channel, number);
    const int lt = learnTarget.load();

    if (lt >= 0)
    {
        // A note has no position to send, so it can be learned for an action or a two-state
        // parameter but not for a continuous one.
        bool learnable = lt >= actionBase;
        if (! learnable)
            if (auto* p = targetAt (lt))
                learnable = isToggle (*p);

        if (learnable)
        {
            linkUser (Source::note, channel, number, lt);
            // Posted after linkUser, so whoever reads the notice finds the link in place. Note 60
            // on channel 1 is slot 60 and gives 61 | 0x10000 = 65597.
            learnedNotice.exchange ((slot + 1) | 0x10000);
            endLearn (lt);
            return;
        }

        // The learn stays armed, and the note goes on to trigger whatever it is already linked to.
        notesDuringLearn.fetch_add (1);
    }

    int v = userLayer.noteTarget[(size_t) slot].load();
    if (v <= 0)
        v = controllerLayer.noteTarget[(size_t) slot].load();
    if (v <= 0)
        return;

    const int t = v - 1;
    if (t >= actionBase)
        postAction (t);
    else if (auto* p = targetAt (t))
        toggle (*p);
}

void MidiMap::handleController (int channel, int number, int value) noexcept
{
    const int slot = slotOf (channel, number);
    const int ch = channel - 1;
    // The previous value is read before it is overwritten, since applyAbsolute needs both to see a
    // rising edge. Storing happens for every controller, which also gives applyLsb the coarse half
    // of a pair.
    const int prev = lastCc[(size_t) slot];
    lastCc[(size_t) slot] = (std::uint8_t) value;

    // CC 99 sets the upper seven bits of the selected NRPN and CC 98 the lower seven: 2 and 44
    // select 2 * 128 + 44 = 300. Neither returns, so both can still act as ordinary controllers
    // below.
    if (number == 98)
        nrpnSelect[(size_t) ch] = (nrpnSelect[(size_t) ch] & 0x3F80) | value;
    else if (number == 99)
        nrpnSelect[(size_t) ch] = (nrpnSelect[(size_t) ch] & 0x7F) | (value << 7);
    else if ((number == 6 || number == 38) && nrpnLinkCount.load() > 0)
    {
        // CC 6 alone moves the value in coarse steps with the low bits at zero, 64 giving 8192; a
        // following CC 38 of 5 refines it to 8197.
        int value14 = 0;
        if (number == 6)
        {
            dataEntryMsb[(size_t) ch] = (std::uint8_t) value;
            value14 = value << 7;
        }
        else
        {
            value14 = (dataEntryMsb[(size_t) ch] << 7) | value;
        }

        // Must match nrpnKey. The learned layer is searched first, and a hit returns, so a linked
        // data entry is neither learned nor treated as a plain CC.
        const int key = ((channel << 14) | nrpnSelect[(size_t) ch]) + 1;
        const Layer* layers[] = { &userLayer, &controllerLayer };
        for (int l = 0; l < 2; ++l)
            for (int i = 0; i < numNrpnSlots; ++i)
                if (layers[l]->nrpn[(size_t) i].key.load() == key)
                {
                    applyNrpn (l, i, value14);
                    return;
                }
    }

    const int lt = learnTarget.load();
    // The message that completes a learn doesn't move the target; the next one does.
    if (lt >= 0)
    {
        linkUser (Source::cc, channel, number, lt);
        learnedNotice.exchange (slot + 1);
        endLearn (lt);
        return;
    }

    // MIDI pairs CC 32..63 as the fine halves of CC 0..31, so the partner is 32 slots lower on the
    // same channel. If that partner is linked in 14-bit mode, it takes the message ahead of any
    // link on this number itself.
    if (number >= 32 && number <= 63)
    {
        const int p = slot - 32;
        int pt = userLayer.ccTarget[(size_t) p].load();
        std::uint32_t pf = userLayer.ccFlags[(size_t) p].load();
        if (pt <= 0)
        {
            pt = controllerLayer.ccTarget[(size_t) p].load();
            pf = controllerLayer.ccFlags[(size_t) p].load();
        }
        // Bit 2 is enough to recognise 14-bit mode, because the other modes are 0 to 3.
        if (pt > 0 && (pf & 4u) != 0)
        {
            applyLsb (p, pt - 1, pf, value);
            return;
        }
    }

    int t = userLayer.ccTarget[(size_t) slot].load();
    std::uint32_t flags = userLayer.ccFlags[(size_t) slot].load();
    // Target and flags are replaced together, as one layer's flags don't describe the other
    // layer's link.
    if (t <= 0)
    {
        t = controllerLayer.ccTarget[(size_t) slot].load();
        flags = controllerLayer.ccFlags[(size_t) slot].load();
    }
    if (t <= 0)
        return;

    const int mode = decodeFlags (flags).mode;
    if (mode >= relativeTwos && mode <= relativeSignbit)
        applyRelative (t - 1, flags, value);
    else
        applyAbsolute (slot, t - 1, flags, prev, value);
}

void MidiMap::applyAbsolute (int slot, int target, std::uint32_t flags, int prev, int value) noexcept
{
    // Fires on the way up through 64: 0 then 127 triggers once, while 127 then 100 doesn't. lastCc
    // starts at 0, so a first press counts.
    const bool rising = prev < 64 && value >= 64;

    if (target >= actionBase)
    {
        if (rising)
            postAction (target);
        return;
    }

    auto* p = targetAt (target);
    if (p == nullptr)
        return;

    if (isToggle (*p))
    {
        if (rising)
            toggle (*p);
        return;
    }

    const auto f = decodeFlags (flags);
    // In 14-bit mode the coarse byte alone reaches 16256 / 16383, about 0.992; the fine byte
    // supplies the rest.
    float x = f.mode == fourteenBit ? (float) (value << 7) / 16383.0f : (float) value / 127.0f;
    if (f.invert)
        x = 1.0f - x;
    // A minimum above the maximum reverses the travel: 0.8 to 0.2 at x = 0.25 gives 0.65.
    const float y = f.min + (f.max - f.min) * x;
    applyWithPickup (*p, y, f.pickup, caught[(size_t) slot], lastSent[(size_t) slot]);
}

void MidiMap::applyLsb (int partnerSlot, int target, std::uint32_t flags, int value) noexcept
{
    auto* p = target < actionBase ? targetAt (target) : nullptr;
    if (p == nullptr)
        return;

    const auto f = decodeFlags (flags);
    // The coarse half is the last value of the partner controller: 64 with a fine value of 5 gives
    // 8197 / 16383.
    float x = (float) ((lastCc[(size_t) partnerSlot] << 7) | value) / 16383.0f;
    if (f.invert)
        x = 1.0f - x;
    const float y = f.min + (f.max - f.min) * x;
    // Uses the partner's pickup state, so both halves count as one control and are caught
    // together.
    applyWithPickup (*p, y, f.pickup, caught[(size_t) partnerSlot], lastSent[(size_t) partnerSlot]);
}

void MidiMap::applyRelative (int target, std::uint32_t flags, int value) noexcept
{
    const auto f = decodeFlags (flags);
    int delta = 0;
    switch (f.mode)
    {
        // One step back arrives as 127 in twos, 63 in offset and 65 in signbit mode; all three
        // give -1.
        case relativeTwos: delta = value < 64 ? value : value - 128; break;
        case relativeOffset: delta = value - 64; break;
        default: delta = (value & 64) != 0 ? -(value & 63) : (value & 63); break;
    }

    if (delta == 0)
        return;

    if (target >= actionBase)
    {
        // Any movement triggers once per message, whatever its direction or size; the same holds
        // for the toggle below.
        postAction (target);
        return;
    }

    auto* p = targetAt (target);
    if (p == nullptr)
        return;

    if (isToggle (*p))
    {
        toggle (*p);
        return;
    }

    // Sorted ends keep the limits below valid when the minimum is above the maximum.
    const float hi = juce::jmax (f.min, f.max);
    const float lo = juce::jmin (f.min, f.max);
    // The factor is 1/128, so 128 single steps cross the link's range.
    float step = (hi - lo) * 0.0078125f;
    if (f.invert)
        step = -step;
    float y = p->getValue() + (float) delta * step;
    // A parameter that stood outside the link's range is pulled to the nearest end or into the
    // range by the first step.
    y = y < lo ? lo : juce::jmin (y, hi);
    p->setValueNotifyingHost (y);
}

void MidiMap::applyNrpn (int layerIndex, int slotIndex, int value14) noexcept
{
    const Layer& layer = layerIndex == 0 ? userLayer : controllerLayer;
    const auto& slot = layer.nrpn[(size_t) slotIndex];
    const int target = slot.target.load() - 1;
    const auto f = decodeFlags (slot.flags.load());
    // The controller layer uses the upper half of the state arrays: its slot 5 has index 128 + 5 =
    // 133.
    const size_t k = (size_t) (layerIndex * numNrpnSlots + slotIndex);
    const float x = (float) value14 / 16383.0f;

    auto* p = target < actionBase ? targetAt (target) : nullptr;
    const bool edgeTriggered = target >= actionBase || (p != nullptr && isToggle (*p));

    if (edgeTriggered)
    {
        // For actions and toggles this cell keeps the raw position instead of a sent value. It
        // starts at -1, so a first message at or above half fires, and further ones up there don't
        // until the value has dropped below half.
        const float old = nrpnLastSent[k];
        nrpnLastSent[k] = x;
        if (x >= 0.5f && old < 0.5f)
        {
            if (target >= actionBase)
                postAction (target);
            else
                toggle (*p);
        }
        return;
    }

    if (p == nullptr)
        return;

    const float xi = f.invert ? 1.0f - x : x;
    const float y = f.min + (f.max - f.min) * xi;
    applyWithPickup (*p, y, f.pickup, nrpnCaught[k], nrpnLastSent[k]);
}

void MidiMap::applyWithPickup (juce::RangedAudioParameter& p, float y, bool pickup, bool& isCaught, float& last) noexcept
{
    if (pickup && ! isCaught)
    {
        const float cur = p.getValue();
        const float old = last;
        // Remembered even when the value is held back, since the next message needs it to detect a
        // crossing.
        last = y;
        // With the parameter at 0.5, positions 0.2 then 0.4 give a positive product and are
        // ignored; 0.2 then 0.6 gives -0.3 * 0.1, so the control takes over.
        if (std::abs (y - cur) > pickupWindow)
        {
            // Take over only when the control reached or crossed the parameter since its last message.
            const bool crossed = old >= 0.0f && (old - cur) * (y - cur) <= 0.0f;
            if (! crossed)
                return;
        }
    }

    // Once caught, the control drives the parameter directly until applyMidi sees a new
    // generation, even if the parameter is moved elsewhere meanwhile.
    if (pickup)
        isCaught = true;
    last = y;
    p.setValueNotifyingHost (y);
}
} // namespace vesk
