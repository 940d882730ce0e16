// "MIDI Map.xml" and the "MIDI_MAP" tree of the saved state.
#include "midimap/MidiMap.h"

#include <cmath>

namespace vesk
{
namespace
{
// These identifiers are the element and attribute names of the saved format; changing one makes
// existing files lose that part when read.
const juce::Identifier mapType ("MIDI_MAP");
const juce::Identifier linkType ("LINK");
const juce::Identifier notesType ("NOTES");
const juce::Identifier nrpnsType ("NRPNS");
const juce::Identifier controllerType ("CONTROLLER_MAP");

const juce::Identifier versionId ("version");
const juce::Identifier channelId ("channel");
const juce::Identifier ccId ("cc");
const juce::Identifier paramId ("param");
const juce::Identifier actionId ("action");
const juce::Identifier modeId ("mode");
const juce::Identifier minId ("min");
const juce::Identifier maxId ("max");
const juce::Identifier invertId ("invert");
const juce::Identifier pickupId ("pickup");
const juce::Identifier sourceId ("source");
const juce::Identifier nameId ("name");

// A controller map read back under an empty name still needs one, or the next write drops it.
const juce::String unnamedControllerMap ("CONTROLLER MAP");

// Each text must be one that parseMode turns back into the same mode, otherwise a saved link
// changes its behaviour on reload.
const char* modeText (int mode)
{
    switch (mode)
    {
        case MidiMap::relativeTwos: return "relative-twos";
        case MidiMap::relativeOffset: return "relative-offset";
        case MidiMap::relativeSignbit: return "relative-signbit";
        case MidiMap::fourteenBit: return "14bit";
        default: return "absolute";
    }
}

// A range end as read from an attribute: missing or non-finite gives the default.
float readRangeEnd (const juce::ValueTree& tree, const juce::Identifier& id, float fallback)
{
    if (! tree.hasProperty (id))
        return fallback;
    const double v = (double) tree[id];
    if (! std::isfinite (v))
        return fallback;
    return (float) juce::jlimit (0.0, 1.0, v);
}

int readInt (const juce::ValueTree& tree, const juce::Identifier& id, int fallback)
{
    if (! tree.hasProperty (id))
        return fallback;
    const auto& v = tree[id];
    // Limiting before the cast matters, as converting NaN or an oversized double to int is
    // undefined. The cast drops the fraction, so 7.9 reads as 7.
    if (v.isDouble())
    {
        const double d = (double) v;
        return std::isfinite (d) ? (int) juce::jlimit (-2.0e9, 2.0e9, d) : fallback;
    }
    // Going through 64 bits lets a value such as 3000000000 be limited to 2000000000 instead of
    // wrapping to a negative int.
    return (int) juce::jlimit ((juce::int64) -2000000000, (juce::int64) 2000000000, (juce::int64) v);
}
} // namespace

int MidiMap::parseMode (const juce::String& text)
{
    // Case and outer spaces don't matter. A missing attribute arrives as empty text and, like an
    // unknown word, ends as absolute.
    const auto t = text.trim().toLowerCase();
    if (t == "relative" || t == "relative-twos" || t == "twos")
        return relativeTwos;
    if (t == "relative-offset" || t == "offset" || t == "binoffset")
        return relativeOffset;
    if (t == "relative-signbit" || t == "signbit" || t == "signed")
        return relativeSignbit;
    if (t == "14bit" || t == "14-bit" || t == "fine")
        return fourteenBit;
    return absolute;
}

juce::ValueTree MidiMap::linkTree (const Link& link) const
{
    juce::ValueTree t (linkType);
    t.setProperty (channelId, link.channel, nullptr);
    t.setProperty (ccId, link.number, nullptr);

    // Actions are saved by index and parameters by ID, so a parameter link doesn't depend on the
    // position in the target list. A target that is neither gets no attribute, and readLink then
    // drops the link.
    if (link.target >= actionBase)
        t.setProperty (actionId, link.target - actionBase, nullptr);
    else if (auto* p = targetAt (link.target))
        t.setProperty (paramId, p->getParameterID(), nullptr);

    // Default values are left out here and below; readLink fills in the same defaults when an
    // attribute is missing.
    if (link.mode != absolute)
        t.setProperty (modeId, modeText (link.mode), nullptr);
    // Written as the stored count, so a read gives back the same count.
    if (link.min > 0.0f)
        t.setProperty (minId, (double) encodeRangeEnd (link.min) / 4095.0, nullptr);
    // An end of 0.5 is count 2048, written as 2048 / 4095 or about 0.50012, which rounds to 2048
    // again on reading.
    if (link.max < 1.0f)
        t.setProperty (maxId, (double) encodeRangeEnd (link.max) / 4095.0, nullptr);
    if (link.invert)
        t.setProperty (invertId, true, nullptr);
    if (link.pickup)
        t.setProperty (pickupId, true, nullptr);

    // Learned notes and NRPNs are told apart by their parent element. Controller map links share
    // one parent that is read as CC, so the other two kinds must name their source.
    if (link.fromControllerMap && link.source != Source::cc)
        t.setProperty (sourceId, link.source == Source::note ? "note" : "nrpn", nullptr);

    return t;
}

juce::ValueTree MidiMap::toTree() const
{
    juce::ValueTree root (mapType);
    root.setProperty (versionId, 2, nullptr);
    juce::ValueTree notes (notesType);
    juce::ValueTree nrpns (nrpnsType);
    juce::ValueTree controller (controllerType);

    // CC links go directly under the root, which is how fromTree recognises them; the other kinds
    // are collected first and attached below when not empty.
    const auto links = getLinks();
    for (const auto& link : links)
    {
        if (link.fromControllerMap)
        {
            controller.appendChild (linkTree (link), nullptr);
            continue;
        }
        switch (link.source)
        {
            case Source::cc: root.appendChild (linkTree (link), nullptr); break;
            case Source::note: notes.appendChild (linkTree (link), nullptr); break;
            case Source::nrpn: nrpns.appendChild (linkTree (link), nullptr); break;
        }
    }

    if (notes.getNumChildren() > 0)
        root.appendChild (notes, nullptr);
    if (nrpns.getNumChildren() > 0)
        root.appendChild (nrpns, nullptr);

    if (controllerMapName.isNotEmpty())
    {
        controller.setProperty (nameId, controllerMapName, nullptr);
        root.appendChild (controller, nullptr);
    }

    return root;
}

void MidiMap::readLink (const juce::ValueTree& tree, Layer& layer, Source source)
{
    if (! tree.hasType (linkType))
        return;

    // The link's own source overrides the one implied by its parent; any other text leaves the
    // caller's choice in place.
    if (tree.hasProperty (sourceId))
    {
        const auto s = tree[sourceId].toString();
        if (s == "nrpn")
            source = Source::nrpn;
        else if (s == "note")
            source = Source::note;
    }

    // Out-of-range values are pulled to the nearest end, not rejected: CC 200 becomes 127. The
    // source has to be settled before this, because it decides the upper limit of the number.
    const int channel = juce::jlimit (1, 16, readInt (tree, channelId, 1));
    const int number = juce::jlimit (0, source == Source::nrpn ? 16383 : 127, readInt (tree, ccId, 0));

    int target = -1;
    // When both attributes are present the action wins and the parameter ID is not looked at.
    if (tree.hasProperty (actionId))
    {
        const int action = readInt (tree, actionId, -1);
        if (action < 0 || action >= numActions)
            return; // no such action
        target = actionBase + action;
    }
    else if (tree.hasProperty (paramId))
    {
        target = findTargetById (tree[paramId].toString());
    }
    // Covers a link without any target as well as a parameter ID that the list doesn't contain.
    if (target < 0)
        return;

    const auto flags = makeFlags (parseMode (tree[modeId].toString()),
                                  readRangeEnd (tree, minId, 0.0f),
                                  readRangeEnd (tree, maxId, 1.0f),
                                  (bool) tree.getProperty (invertId, false),
                                  (bool) tree.getProperty (pickupId, false));

    const int slot = slotOf (channel, number);
    switch (source)
    {
        case Source::cc:
            // Same order as in linkUser, flags before target. If two entries name the same
            // control, the later one replaces the earlier.
            layer.ccFlags[(size_t) slot] = flags;
            layer.ccTarget[(size_t) slot] = target + 1;
            break;
        case Source::note:
            layer.noteTarget[(size_t) slot] = target + 1;
            break;
        case Source::nrpn:
            // With all slots of the layer taken by other keys, placeNrpn returns false and this
            // link is left out.
            placeNrpn (layer, nrpnKey (channel, number), target, flags);
            break;
    }
}

void MidiMap::fromTree (const juce::ValueTree& tree, bool save)
{
    // A tree of another type must be turned away before the clearing below, so that it leaves the
    // current links untouched.
    if (! tree.hasType (mapType))
        return;

    clearLayer (userLayer);
    clearLayer (controllerLayer);
    controllerMapName = {};

    for (const auto child : tree)
    {
        if (child.hasType (linkType))
            readLink (child, userLayer, Source::cc);
        else if (child.hasType (notesType))
            for (const auto l : child)
                readLink (l, userLayer, Source::note);
        else if (child.hasType (nrpnsType))
            for (const auto l : child)
                readLink (l, userLayer, Source::nrpn);
        else if (child.hasType (controllerType))
        {
            controllerMapName = child[nameId].toString();
            if (controllerMapName.trim().isEmpty())
                controllerMapName = unnamedControllerMap;
            for (const auto l : child)
                readLink (l, controllerLayer, Source::cc);
        }
    }

    // The name stands for a map that has links; if none of its entries could be read, the name
    // goes too.
    if (countLinks (controllerLayer) == 0)
        controllerMapName = {};

    recountNrpn();
    // Raised after the tables are filled. The audio thread then drops its pickup state at its next
    // block; raised earlier, state gathered during the rewrite would survive.
    generation.fetch_add (1);

    if (save)
        saveDefault();
}

juce::File MidiMap::defaultFile() const
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory)
        .getChildFile ("Kelmoria")
        .getChildFile (productName)
        .getChildFile ("MIDI Map.xml");
}

void MidiMap::saveDefault() const
{
    // With persist off nothing is written, whichever caller asks for the save.
    if (! persist)
        return;

    const auto file = defaultFile();
    // An existing folder counts as success; if it can't be created, the save ends without a
    // report.
    if (! file.getParentDirectory().createDirectory())
        return;

    if (auto xml = toTree().createXml())
        xml->writeTo (file);
}

bool MidiMap::loadDefault()
{
    const auto file = defaultFile();
    if (! file.existsAsFile())
        return false;

    // Parsing gives null for malformed XML. All checks come before fromTree, so an unreadable file
    // leaves the links in memory as they are.
    auto xml = juce::XmlDocument::parse (file);
    if (xml == nullptr)
        return false;

    const auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.hasType (mapType))
        return false;

    // Passing false avoids writing back the file that was just read.
    fromTree (tree, false);
    return true;
}
} // namespace vesk
