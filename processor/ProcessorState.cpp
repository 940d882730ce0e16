#include "processor/Processor.h"

#include "model/PatternTree.h"
#include "model/PelquenPresets.h"

#include <cmath>
#include <map>

using namespace vesk::pelquen;

namespace
{
const juce::Identifier midiMapType ("MIDI_MAP");
const juce::Identifier midiSettingsType ("MIDI_SETTINGS");
const juce::Identifier vivuriType ("VIVURI");
const juce::Identifier shoreType ("SHORE");
const juce::Identifier paramType ("PARAM");

const juce::Identifier presetNameId ("presetName");
const juce::Identifier factoryId ("factory");
const juce::Identifier versionId ("version");
const juce::Identifier trackId ("track");
const juce::Identifier channelId ("channel");
const juce::Identifier programChangeId ("programChange");
const juce::Identifier thruId ("thru");
const juce::Identifier outChannelId ("outChannel");
const juce::Identifier indexId ("index");
const juce::Identifier nameId ("name");
const juce::Identifier valuesId ("values");
const juce::Identifier valueId ("value");
const juce::Identifier paramIdId ("id");

constexpr const char* stateVersion = "0.4.11";

// Takes the first child of a type out of the tree; invalid when there is none.
juce::ValueTree takeChild (juce::ValueTree& root, const juce::Identifier& type)
{
    auto child = root.getChildWithName (type);
    if (child.isValid())
        root.removeChild (child, nullptr);
    return child;
}

// The framework reads "nan" and "inf" as numbers and its range conversion passes NaN on
// to the parameter; such a value counts as absent, so the parameter takes its default.
void dropNonFiniteValues (juce::ValueTree& root)
{
    for (auto child : root)
    {
        if (! child.hasType (paramType) || ! child.hasProperty (valueId))
            continue;
        if (! std::isfinite ((double) child[valueId]))
            child.removeProperty (valueId, nullptr);
    }
}

// The framework's binary XML, read as its own reader does (at least 9 bytes, the magic,
// a length above 0, at most the bytes there are), but refusing text that is not UTF-8:
// the framework's string code walks a damaged multi-byte sequence past the end of its
// buffer.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int size)
{
    if (data == nullptr || size < 9)
        return {};
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != juce::ByteOrder::littleEndianInt ("VC2!"))
        return {};
    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};
    const int textBytes = juce::jmin (size - 8, (int) length);
    if (! juce::CharPointer_UTF8::isValidString (bytes + 8, textBytes))
        return {};
    return juce::parseXML (juce::String::fromUTF8 (bytes + 8, textBytes));
}

int clampedInt (const juce::ValueTree& tree, const juce::Identifier& id, int absent, int lo, int hi)
{
    return juce::jlimit (lo, hi, (int) tree.getProperty (id, absent));
}
} // namespace

//==============================================================================
juce::ValueTree VeskPelquenProcessor::makeStateTree()
{
    auto state = apvts.copyState();

    // The parameter tree writes a value only when it moves: after a restore that gave none
    // (or one out of range) its node would keep that. Every PARAM carries what it holds.
    std::map<juce::String, juce::ValueTree> nodes;
    for (auto child : state)
        if (child.hasType (paramType))
            nodes.emplace (child[paramIdId].toString(), child);
    for (auto* parameter : getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (p == nullptr)
            continue;
        auto& node = nodes[p->paramID];
        if (! node.isValid())
        {
            node = juce::ValueTree (paramType);
            node.setProperty (paramIdId, p->paramID, nullptr);
            state.appendChild (node, nullptr);
        }
        node.setProperty (valueId, p->convertFrom0to1 (p->getValue()), nullptr);
    }

    state.setProperty (presetNameId, presetName, nullptr);
    state.setProperty (factoryId, factoryIndex, nullptr);
    state.setProperty (versionId, stateVersion, nullptr);
    return state;
}

void VeskPelquenProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // An undo or redo since the last tick: save (and play) the patterns as they are now.
    refreshIfDirty();

    auto state = makeStateTree();
    state.setProperty (trackId, currentTrack.load(), nullptr);
    state.appendChild (patterns.createCopy(), nullptr);
    state.appendChild (midiMap->toTree(), nullptr);

    juce::ValueTree settings (midiSettingsType);
    settings.setProperty (channelId, midiChannel.load(), nullptr);
    settings.setProperty (programChangeId, programChangePicksPresets.load(), nullptr);
    settings.setProperty (thruId, midiThru.load(), nullptr);
    settings.setProperty (outChannelId, midiOutChannel.load(), nullptr);
    state.appendChild (settings, nullptr);

    juce::ValueTree vivuri (vivuriType);
    for (int k = 1; k < vesk::vivuri::kNumShores; ++k)
    {
        const auto& shore = shores[(size_t) k];
        if (! shore.has_value())
            continue;
        juce::ValueTree node (shoreType);
        node.setProperty (indexId, k, nullptr);
        node.setProperty (nameId, shore->name, nullptr);
        node.setProperty (valuesId, vesk::vivuri::shoreValuesText (shore->values), nullptr);
        vivuri.appendChild (node, nullptr);
    }
    state.appendChild (vivuri, nullptr);

    destData.reset();
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VeskPelquenProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Too short, another magic, no length, broken text or no XML: nothing to restore.
    const auto xml = readStateXml (data, sizeInBytes);
    if (xml == nullptr)
        return;

    // Every plug-in's blob has the same magic; a state of another root is someone
    // else's and must not erase our patterns, shores and history.
    if (! xml->hasTagName (apvts.state.getType().toString()))
        return;

    auto state = juce::ValueTree::fromXml (*xml);
    if (! state.isValid())
        return;

    const auto mapTree = takeChild (state, midiMapType);
    const auto settings = takeChild (state, midiSettingsType);
    const auto vivuri = takeChild (state, vivuriType);
    const auto patternsTree = takeChild (state, tree::ids::patterns);

    // MIDI settings; without the node, the defaults.
    midiChannel.store (clampedInt (settings, channelId, 0, 0, 16));
    programChangePicksPresets.store ((bool) settings.getProperty (programChangeId, true));
    midiThru.store ((bool) settings.getProperty (thruId, false));
    midiOutChannel.store (clampedInt (settings, outChannelId, 1, 1, 16));

    // Preset identity, chosen track and parameters.
    presetName = state.getProperty (presetNameId, "INIT").toString();
    const int presets = (int) getFactoryPresets().size();
    factoryIndex = clampedInt (state, factoryId, 0, 0, juce::jmax (0, presets - 1));
    const int track = clampedInt (state, trackId, 0, 0, kNumTracks - 1);
    currentTrack.store (track);
    engine.selectedTrack.store (track);

    dropNonFiniteValues (state);
    apvts.replaceState (state);
    undoManager.clearUndoHistory();
    original.values.reset();
    atOriginal = false;

    if (mapTree.isValid())
        midiMap->fromTree (mapTree, true);

    // Shores: only what the state holds; a later node for a slot replaces an earlier one.
    vesk::vivuri::ShoreSet next;
    for (const auto& node : vivuri)
    {
        if (! node.hasType (shoreType))
            continue;
        const int k = (int) node.getProperty (indexId, 0);
        if (k < 1 || k >= vesk::vivuri::kNumShores)
            continue;
        next[(size_t) k] = Shore { node[nameId].toString(), vesk::vivuri::readShoreValues (node[valuesId].toString()) };
    }
    putShores (next);

    putPatternsTree (patternsTree);
    undoManager.clearUndoHistory();
}
