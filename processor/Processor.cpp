#include "processor/Processor.h"

#include "model/PatternTree.h"
#include "model/PelquenPresets.h"
#include "processor/ParameterLayout.h"

using namespace vesk::pelquen;

VeskPelquenProcessor::VeskPelquenProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, "VESK_PELQUEN", createLayout()),
      patterns (tree::make())
{
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& spec = getParamSpec (i);
        params[(size_t) i] = apvts.getParameter (spec.id);
        rawValues[(size_t) i] = apvts.getRawParameterValue (spec.id);
        jassert (params[(size_t) i] != nullptr && rawValues[(size_t) i] != nullptr);
        values[(size_t) i] = spec.def;
        lastBlockValues[(size_t) i].store (spec.def, std::memory_order_relaxed);
    }

    // The MIDI map and the pad engine join here once they exist.

    putPatternsTree (tree::make());
    setPatternTo (getFactoryPresets().front().pattern, {});
    undoManager.clearUndoHistory();

    startTimer (33);
}

VeskPelquenProcessor::~VeskPelquenProcessor()
{
    stopTimer();
    patterns.removeListener (this);
}

juce::AudioProcessorValueTreeState::ParameterLayout VeskPelquenProcessor::createLayout()
{
    return makeParameterLayout();
}

//==============================================================================
const juce::String VeskPelquenProcessor::getName() const { return "VESK HALVORINE"; }
double VeskPelquenProcessor::getTailLengthSeconds() const { return 6.0; }
bool VeskPelquenProcessor::acceptsMidi() const { return true; }
bool VeskPelquenProcessor::producesMidi() const { return false; }
bool VeskPelquenProcessor::isMidiEffect() const { return false; }
bool VeskPelquenProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* VeskPelquenProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool VeskPelquenProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.inputBuses.getReference (0);
    if (input.size() > 0)
        return false;
    const auto output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.outputBuses.getReference (0);
    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
}

//==============================================================================
// Minimal state for now: the parameter tree only.
void VeskPelquenProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void VeskPelquenProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (apvts.state.getType()))
            apvts.replaceState (juce::ValueTree::fromXml (*xml));
}

//==============================================================================
void VeskPelquenProcessor::timerCallback()
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    // The MIDI map's mailboxes are drained first here once the map exists.

    const bool on = rawValues[kPlay]->load() > 0.5f;
    if (on != lastPlay)
    {
        lastPlay = on;
        if (isStandalone())
        {
            if (on)
                playing.store (true);
            else
                stopPlaying();
        }
    }

    recordTick();
    refreshIfDirty();
}

void VeskPelquenProcessor::status (const juce::String& message)
{
    if (onStatus)
        onStatus (message);
}
