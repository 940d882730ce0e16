/*
 * Turns presets into parameter values, a pattern and a held identity (name and factory index), and
 * answers the host's program calls from the factory list. loadFactoryPreset builds a full value
 * set and hands it to setValues, which opens the named undo transaction. The pattern and the
 * identity follow without a name of their own, so the order of these calls matters. Preset files
 * take another path: filePresetValues only returns values and leaves applying them to its caller.
 */
#include "processor/Processor.h"

#include "model/PelquenPresets.h"
#include "model/UndoNames.h"

#include <cmath>

using namespace vesk::pelquen;

namespace
{
// Takes the held preset identity back and forth with undo and redo. The first perform
// happens when the caller has already set the new identity, so it changes nothing.
class HeldSwap : public juce::UndoableAction
{
public:
    // The processor is held by reference, so it must outlive the undo history that owns this
    // action.
    HeldSwap (VeskPelquenProcessor& p, VeskPelquenProcessor::Held b, VeskPelquenProcessor::Held a)
        : processor (p), before (std::move (b)), after (std::move (a)) {}

    bool perform() override
    {
        if (! first)
        {
            processor.presetName = after.name;
            processor.factoryIndex = after.factory;
        }
        first = false;
        return true;
    }

    bool undo() override
    {
        processor.presetName = before.name;
        processor.factoryIndex = before.factory;
        return true;
    }

private:
    VeskPelquenProcessor& processor;
    VeskPelquenProcessor::Held before, after;
    bool first = true;
};

// Picks the parameters a factory preset leaves alone. The ranges include both ends and depend on
// the order of the enum, so a parameter inserted between two ends becomes kept as well. Mute is
// compared by entry, which matches it on whichever track the index belongs to.
bool kept (int index)
{
    return (index >= kSeqOn && index <= kKeysMode)
        || (index >= kVivuriOn && index <= kVivuriPadY)
        || index == kMixLock || index == kTempo
        || entryOfIndex (index) == kMute;
}
} // namespace

// Takes plain values, not normalised ones. An empty name opens no transaction, so the changes join
// the one already open.
void VeskPelquenProcessor::setValues (const Values& newValues, const juce::String& name)
{
    if (name.isNotEmpty())
        undoManager.beginNewTransaction (name);

    for (size_t i = 0; i < (size_t) kNumParams; ++i)
    {
        auto* param = params[i];
        const float current = param->convertFrom0to1 (param->getValue());
        // Parameters that already hold their value send no gesture to the host. From 0.5, a target
        // of 0.5000005 is skipped and 0.50001 is written.
        if (std::abs (newValues[i] - current) > 1.0e-6f)
        {
            param->beginChangeGesture();
            param->setValueNotifyingHost (param->convertTo0to1 (newValues[i]));
            param->endChangeGesture();
        }
    }

    // Writes the new values into the parameter tree now, inside the open transaction.
    apvts.copyState();

    // A whole new set of values: pickup links must meet their parameters again.
    if (midiMap != nullptr)
        ++midiMap->generation;
}

void VeskPelquenProcessor::loadFactoryPreset (int index)
{
    const auto& presets = getFactoryPresets();
    // As unsigned, -1 becomes a huge number, so this one comparison rejects both ends.
    if ((unsigned) index >= presets.size())
        return;
    const auto& preset = presets[(size_t) index];

    // Must be copied before the members change below; addHeldStep takes the new identity from
    // those same members.
    const Held before { presetName, factoryIndex };

    Values next = preset.values;
    for (int i = 0; i < kNumParams; ++i)
        if (kept (i))
            next[(size_t) i] = rawValues[(size_t) i]->load();

    if (rawValues[kMixLock]->load() >= 0.5f)
        for (int i : { (int) kOverdrive, (int) kWidth, (int) kOutput })
            next[(size_t) i] = rawValues[(size_t) i]->load();

    // Comes after the kept values are copied back, so swing is the preset's own even where a kept
    // range covers it.
    next[kSwing] = preset.values[kSwing];

    setValues (next, ui::undoName ("PRESET  " + preset.name));
    setPatternTo (preset.pattern, {});

    presetName = preset.name;
    factoryIndex = index;
    addHeldStep (before);

    // Drops the snapshot from before an earlier roll, so originalCallback does nothing until the
    // next roll.
    original.values.reset();
    atOriginal = false;
}

void VeskPelquenProcessor::addHeldStep (const Held& before)
{
    // The undo manager takes ownership of the action and performs it at once, which is why
    // HeldSwap ignores its first perform.
    undoManager.perform (new HeldSwap (*this, before, Held { presetName, factoryIndex }));
}

//==============================================================================
int VeskPelquenProcessor::getNumPrograms() { return (int) getFactoryPresets().size(); }
int VeskPelquenProcessor::getCurrentProgram() { return factoryIndex; }

void VeskPelquenProcessor::setCurrentProgram (int index)
{
    // Choosing the program already held does not reload it, so edits made on top of it stay.
    if (index != factoryIndex)
        loadFactoryPreset (index);
}

const juce::String VeskPelquenProcessor::getProgramName (int index)
{
    const auto& presets = getFactoryPresets();
    if ((unsigned) index >= presets.size())
        return {};
    return presets[(size_t) index].name;
}

void VeskPelquenProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
juce::File VeskPelquenProcessor::getUserPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory)
        .getChildFile ("Kelmoria")
        .getChildFile ("VESK PELQUEN")
        .getChildFile ("Presets");
}

std::optional<VeskPelquenProcessor::Values> VeskPelquenProcessor::filePresetValues (const juce::File& file) const
{
    auto xml = juce::XmlDocument::parse (file);
    if (xml == nullptr)
        return std::nullopt;

    const auto root = juce::ValueTree::fromXml (*xml);
    if (! root.hasType (apvts.state.getType()))
        return std::nullopt;

    // Starts from the defaults, so a parameter the file leaves out gets its default and not its
    // current value.
    Values result {};
    for (int i = 0; i < kNumParams; ++i)
        result[(size_t) i] = getParamSpec (i).def;

    static const juce::Identifier idKey ("id"), valueKey ("value");
    for (const auto& child : root)
    {
        if (! child.hasProperty (idKey) || ! child.hasProperty (valueKey))
            continue;
        const auto id = child.getProperty (idKey).toString();
        // An id that matches no parameter is ignored, and when an id occurs twice the later finite
        // value wins.
        for (int i = 0; i < kNumParams; ++i)
        {
            const auto& spec = getParamSpec (i);
            if (spec.id != id)
                continue;
            // Files are outside input: a value that is not a finite number keeps the default.
            const auto v = (double) child.getProperty (valueKey);
            // The limit is applied as a double, before narrowing: 1e300 is finite here and becomes
            // spec.max, but would not fit a float.
            if (std::isfinite (v))
                result[(size_t) i] = (float) juce::jlimit ((double) spec.min, (double) spec.max, v);
            break;
        }
    }
    return result;
}
