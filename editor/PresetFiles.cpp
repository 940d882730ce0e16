/*
 * Turns the sound and the current pattern into a preset file and back. Saving builds a separate
 * tree from copies of the processor's state and writes it as XML. Loading checks the file's values
 * first, merges them with the ones a preset may not change, then replaces the pattern and last the
 * preset's identity. The old values and identity must be read before the new ones are set, or the
 * merge and the undo step would see the new preset instead.
 */
#include "editor/PresetFiles.h"

#include "model/PatternTree.h"
#include "model/UndoNames.h"

namespace vesk::pelquen::presets
{
namespace
{
const juce::Identifier presetNameId ("presetName");
const juce::Identifier factoryId ("factory");
const juce::Identifier versionId ("version");

bool looksLikeExtension (const juce::String& tail)
{
    // The extension without its dot has 7 letters, more than the limit of 5 below, so it needs
    // this test of its own.
    if (tail.equalsIgnoreCase (juce::String (kExtension).substring (1)))
        return true;
    if (tail.isEmpty() || tail.length() > 5)
        return false;
    bool letter = false;
    for (auto c : tail)
    {
        if (! juce::CharacterFunctions::isLetterOrDigit (c))
            return false;
        letter = letter || juce::CharacterFunctions::isLetter (c);
    }
    return letter;
}

bool keptByEveryPreset (int index)
{
    // The ranges rely on the order of the parameter enum: one inserted between kSeqOn and
    // kKeysMode is kept as well. Track parameters repeat in blocks, so kTrackFirstBlock + kMute
    // leaves the remainder kMute and counts as a mute. The kFirstGlobal limit stops a global with
    // the same remainder from matching.
    return (index >= kSeqOn && index <= kKeysMode) || index == kMixLock
        || (index >= kVivuriOn && index <= kVivuriPadY) || index == kTempo
        || (index < kFirstGlobal && index % kTrackFirstBlock == kMute);
}
} // namespace

juce::File withPresetExtension (const juce::File& chosen)
{
    const auto name = chosen.getFileName();
    const int dot = name.lastIndexOfChar ('.');
    const auto stem = dot >= 0 && looksLikeExtension (name.substring (dot + 1)) ? name.substring (0, dot) : name;
    return chosen.getSiblingFile (stem + kExtension);
}

SaveDialog saveDialogFor (const juce::File& folder, const juce::String& presetName)
{
    using Flags = juce::FileBrowserComponent::FileChooserFlags;
    return { "Save these settings", folder.getChildFile (juce::File::createLegalFileName (presetName) + kExtension),
             juce::String ("*") + kExtension, Flags::saveMode | Flags::canSelectFiles | Flags::warnAboutOverwriting };
}

juce::Array<juce::File> listUserPresets (const juce::File& folder)
{
    if (! folder.isDirectory())
        return {};
    return folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + kExtension);
}

VeskPelquenProcessor::Values keepUnchanged (VeskPelquenProcessor::Values values, const VeskPelquenProcessor::Values& current)
{
    for (int i = 0; i < kNumParams; ++i)
        if (keptByEveryPreset (i))
            values[(size_t) i] = current[(size_t) i];
    // The lock is read from the current values, so a preset saved with it on cannot lock or unlock
    // the mix here.
    if (current[kMixLock] >= 0.5f)
        for (int i : { (int) kOverdrive, (int) kWidth, (int) kOutput })
            values[(size_t) i] = current[(size_t) i];
    return values;
}

juce::ValueTree makePresetTree (VeskPelquenProcessor& processor, const juce::String& name)
{
    const auto state = processor.makeStateTree();

    // A fresh root: a restored state leaves properties of its own (the chosen track, say)
    // on the parameter tree, and a file carries exactly these three, in this order.
    juce::ValueTree root (state.getType());
    root.setProperty (presetNameId, name, nullptr);
    root.setProperty (factoryId, state.getProperty (factoryId), nullptr);
    root.setProperty (versionId, state.getProperty (versionId), nullptr);
    // A tree node has one parent at a time, so the children are copied rather than taken out of
    // the processor's state.
    for (const auto& child : state)
        root.appendChild (child.createCopy(), nullptr);

    const int slot = processor.patternSlot();
    juce::ValueTree patterns (tree::ids::patterns);
    // All tracks of the slot go into a temporary tree first; only the finished pattern node is
    // copied to the root, after the parameter children.
    for (int t = 0; t < kNumTracks; ++t)
        tree::writeTrack (patterns, slot, t, processor.bank.patterns[(size_t) slot].tracks[(size_t) t], nullptr);
    root.appendChild (tree::patternNode (patterns, slot).createCopy(), nullptr);
    return root;
}

bool writePresetFile (const juce::ValueTree& tree, const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;
    const auto xml = tree.createXml();
    return xml != nullptr && xml->writeTo (file);
}

bool loadUserPreset (VeskPelquenProcessor& processor, const juce::File& file)
{
    const auto fromFile = processor.filePresetValues (file);
    if (! fromFile)
        return false;

    VeskPelquenProcessor::Values current {};
    for (size_t i = 0; i < current.size(); ++i)
        current[i] = processor.rawValues[i]->load();

    const auto name = file.getFileNameWithoutExtension();
    // Taken before the name and index are overwritten below, so that addHeldStep can record what
    // undo has to bring back.
    const VeskPelquenProcessor::Held before { processor.presetName, processor.factoryIndex };

    processor.setValues (keepUnchanged (*fromFile, current), ui::undoName ("PRESET  " + name));

    // The file is parsed again because the first read gave only the parameter values. Without a
    // pattern node the current pattern stays as it is.
    if (const auto xml = juce::XmlDocument::parse (file))
    {
        const auto root = juce::ValueTree::fromXml (*xml);
        const auto node = root.getChildWithName (tree::ids::pattern);
        if (node.isValid())
        {
            // Whatever slot it was saved from, it lands in the slot that is current now.
            auto copy = node.createCopy();
            // readBank files a pattern by its index, and patterns[0] is the one used below. A node
            // saved from slot 5 would otherwise land in slot 5 of this temporary bank and be
            // missed.
            copy.setProperty (tree::ids::index, 0, nullptr);
            juce::ValueTree patterns (tree::ids::patterns);
            patterns.appendChild (copy, nullptr);
            Bank bank;
            tree::readBank (patterns, bank);
            processor.setPatternTo (bank.patterns[0], {});
        }
    }

    processor.presetName = name;
    processor.factoryIndex = 0;
    processor.addHeldStep (before);

    // The RANDOM dock's ORIGINAL belongs to the sound that was there before.
    processor.original.values.reset();
    processor.atOriginal = false;
    return true;
}
} // namespace vesk::pelquen::presets
