/*
 * Sets up the plug-in object and runs its message-thread tick. The constructor binds the parameter
 * pointers first, because loading the start pattern reads PATTERN through them, then builds the
 * pad and the MIDI map, and starts the timer last. A tick handles MIDI requests, follows PLAY in
 * the standalone, records, and hands changed patterns to the engines.
 */
#include "processor/Processor.h"

#include "midimap/ControllerJobs.h"
#include "model/PatternTree.h"
#include "model/PelquenPresets.h"
#include "pad/PelquenPadSetup.h"
#include "processor/ParameterLayout.h"
#include "model/UndoNames.h"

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

    pad = std::make_unique<vesk::pad::Engine> (apvts, makePadSetup (apvts));

    // MIDI targets: the parameters by value index, then the pad axes X, Y, Z, W.
    std::vector<juce::RangedAudioParameter*> targets (params.begin(), params.end());
    // With 254 table parameters the axes become targets 254 to 257, so the order of this list
    // fixes what a target index means.
    for (auto* axis : pad->axes)
        targets.push_back (axis);
    midiMap = std::make_unique<vesk::MidiMap> (std::move (targets), "VESK PELQUEN");
    midiMap->loadDefault(); // reads the map file without writing it back

    midiMap->jobs = makeControllerJobs();
    writeProductDescription (*midiMap);

    // The tree from the initialiser list has no listener yet; this call replaces it, registers the
    // listener and gives both engines a bank.
    putPatternsTree (tree::make());
    // The empty name opens no transaction, but the writes still go through the undo manager, so
    // the history is cleared next and the first undo can't remove the start pattern.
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

// createEditor is defined by the editor library (editor/CreateEditor.cpp); programs
// that test the processor alone link the generic stand-in instead.

bool VeskPelquenProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A missing bus counts as an empty channel set: having no input bus passes, having no output
    // bus is refused.
    const auto input = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.inputBuses.getReference (0);
    if (input.size() > 0)
        return false;
    const auto output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet() : layouts.outputBuses.getReference (0);
    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
}

//==============================================================================
void VeskPelquenProcessor::putShores (const std::array<std::optional<Shore>, 8>& next)
{
    vesk::vivuri::putShores (shores, next, ferry);
}

void VeskPelquenProcessor::changeShores (const std::array<std::optional<Shore>, 8>& next, const juce::String& name)
{
    vesk::vivuri::changeShores (shores, ferry, undoManager, next, ui::undoName (name));
}

//==============================================================================
void VeskPelquenProcessor::timerCallback()
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    runMidi();

    const bool on = rawValues[kPlay]->load() > 0.5f;
    // Acts on a change only, so a tick with PLAY held still leaves playing as other code set it.
    // Inside a host the change is remembered but playing is untouched.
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
    // Comes last so that tree changes made earlier in the tick, or by an undo since the previous
    // one, reach the engines now.
    refreshIfDirty();
}

void VeskPelquenProcessor::status (const juce::String& message)
{
    if (onStatus)
        onStatus (message);
}
