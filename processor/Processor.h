#pragma once

#include "engine/Engine.h"
#include "midimap/MidiMap.h"
#include "model/PelquenParams.h"
#include "model/PelquenPattern.h"
#include "pad/PadEngine.h"
#include "processor/FollowingTracks.h"
#include "processor/Shores.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The plug-in object: owns the parameters, both engines, the pattern tree, the undo
// history and the preset identity. Two threads touch it: the audio thread (prepareToPlay,
// processBlock) and the message thread (everything else). Each member says who writes it.
class VeskPelquenProcessor : public juce::AudioProcessor,
                             private juce::Timer,
                             private juce::ValueTree::Listener
{
public:
    using Values = std::array<float, vesk::pelquen::kNumParams>;
    using Shore = vesk::vivuri::Shore;

    // The held preset identity.
    struct Held
    {
        juce::String name;
        int factory = 0;
    };

    VeskPelquenProcessor();
    ~VeskPelquenProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The processor's 33 ms message-thread tick; does nothing on any other thread.
    void timerCallback() override;

    // Message thread, first in every tick: takes the MIDI map's mailboxes, performs the
    // pending action or program change and reports on the status line.
    void runMidi();
    void performMidiAction (int action);
    juce::String describeMidiTarget (int target) const;
    static juce::String getMidiActionName (int n);

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    //==============================================================================
    // Pattern edits (message thread). Track 0..3, step 0..63; the slot is PATTERN's.
    void setStep (int track, int step, const vesk::pelquen::Step& value, const juce::String& name, bool newTransaction);
    void toggleTrig (int track, int step);
    void clearLocks (int track, int step);
    void setPatternTo (const vesk::pelquen::Pattern& pattern, const juce::String& name);
    void putPatternsTree (const juce::ValueTree& tree);
    int patternSlot() const;
    // After a write to the pattern tree: decodes the bank and hands it to both engines.
    void refreshIfDirty();

    // Live recording (message thread).
    void toggleRecord();
    void recordTick();
    void stopPlaying();

    // Named value edits and presets (message thread).
    void setValues (const Values& newValues, const juce::String& name);
    void loadFactoryPreset (int index);
    void addHeldStep (const Held& before);
    // The RESET panel's act: the ticked parts back to their defaults as one undo step.
    // Returns the keys it reset; empty (and no undo step) when nothing would change.
    juce::StringArray applyReset (const juce::StringArray& keys);
    static juce::File getUserPresetFolder();
    std::optional<Values> filePresetValues (const juce::File& file) const;

    // ZUVUVI shores (message thread). putShores installs them and hands B..H to the
    // ferry outside the history; changeShores does the same as one named undo step.
    void putShores (const std::array<std::optional<Shore>, 8>& next);
    void changeShores (const std::array<std::optional<Shore>, 8>& next, const juce::String& name);

    // Saved state (message thread): the parameter tree's state with the held identity,
    // the core that user preset files share.
    juce::ValueTree makeStateTree();

    //==============================================================================
    // The clock record of one block, read from a play head. Standalone (hostSync false)
    // the tempo is the TEMPO value; positionValid: a playing host gave a position.
    struct BlockTransport
    {
        vesk::pelquen::Transport transport;
        bool positionValid = false;
        bool reported = false;      // the play head gave a position for this block
        bool hadPpq = false;        // ... with a position in beats
        bool hasSampleTime = false; // ... with a position in samples
        juce::int64 sampleTime = 0;
    };
    static BlockTransport readTransport (juce::AudioPlayHead* playHead, bool hostSync, float tempo);

    // Some hosts (LV2) report a position only when their transport changes. A block without
    // one, while the host was playing, goes on from the last position at its tempo,
    // signature and play state; a reported position wins. A position in samples without
    // beats gives the beats. Audio thread only.
    BlockTransport continueHostClock (const BlockTransport& read, int samples);

    // Keeps what the listening channel (0 = omni) and the program-change setting allow;
    // the filtered messages end up in `buffer` again, `scratch` is its work space.
    static void filterMidi (juce::MidiBuffer& buffer, juce::MidiBuffer& scratch, int channel, bool programChanges);

    bool isStandalone() const { return wrapperType == wrapperType_Standalone; }

    //==============================================================================
    // Message thread writes, message thread reads.
    std::function<void()> onChange;
    std::function<void (const juce::String&)> onStatus;

    // Message thread only; the parameter tree records parameter moves into it.
    juce::UndoManager undoManager { 30000, 50 };

    // Parameter values: written by the host, the message thread and (later) MIDI on the
    // audio thread; every side reads the atomics behind `rawValues`.
    juce::AudioProcessorValueTreeState apvts;
    // Set in the constructor, read-only afterwards.
    std::array<juce::RangedAudioParameter*, vesk::pelquen::kNumParams> params {};
    std::array<std::atomic<float>*, vesk::pelquen::kNumParams> rawValues {};

    // Audio thread only (and prepareToPlay): the plain values of the current block.
    Values values {};
    // Audio thread writes (relaxed), the editor reads: the values the last block used.
    std::array<std::atomic<float>, vesk::pelquen::kNumParams> lastBlockValues;
    // Audio thread writes, the editor reads: millisecond counter after the last block.
    std::atomic<juce::uint32> lastBlockMs { 0 };

    // Audio thread renders; the message thread hands banks over (pushBank, spin lock)
    // and sets the atomic flags.
    vesk::pelquen::Engine engine;
    vesk::pelquen::Engine crossingEngine;
    // Audio thread only (sized in prepareToPlay): the crossing engine's output.
    juce::AudioBuffer<float> crossingBuffer;
    // Audio thread only: what the crossing engine plays, and its crossfade state.
    Values crossingValues {};
    // Audio thread only: ZUVUVI's knob positions of this block and of each engine.
    Values knobNow {}, morphMain {}, morphSecond {};
    bool crossingActive = false;
    float crossingGain = 0.0f;
    // Audio thread only: the tracks the crossing engine takes from the main one.
    vesk::vivuri::FollowingTracks following;
    // prepareToPlay writes, the message thread may read: the rate both engines run at.
    double sampleRate = 48000.0;
    // prepareToPlay writes, the audio thread reads: the longest block the engines take.
    int preparedBlock = 512;

    // Message thread only: the eight patterns and their decoded copy.
    juce::ValueTree patterns;
    vesk::pelquen::Bank bank;
    std::optional<vesk::pelquen::Pattern> copiedPattern;

    // Message thread writes, the audio thread reads (atomic): the chosen track 0..3.
    std::atomic<int> currentTrack { 0 };
    // Message thread only.
    bool fillOn = false;
    bool recording = false;
    bool patternsDirty = false;
    // Message thread writes, the audio thread reads (atomic): the standalone transport runs.
    std::atomic<bool> playing { false };
    // Message thread only: PLAY at the previous tick, and the open recording pass.
    bool lastPlay = false;
    bool passOpen = false;
    bool wasRunning = false;
    juce::String passName;
    int passActions = 0;

    // The message thread hands shores over (spin lock); the audio thread takes them with
    // one try per block and keeps the morph state.
    vesk::vivuri::Ferry ferry;
    // Message thread only: shores A..H; A is always the knobs and never handed over.
    vesk::vivuri::ShoreSet shores;

    // Message thread only: the held preset identity.
    juce::String presetName { "INIT" };
    int factoryIndex = 0;

    // Message thread only: what was heard before the first random roll, and the last roll.
    struct Original
    {
        std::optional<Values> values;
        std::optional<Held> held;
        std::optional<vesk::pelquen::Pattern> pattern;
    } original;
    struct Rolled
    {
        Values values {};
        vesk::pelquen::Pattern pattern;
        Held held { "INIT", 0 };
    } rolled;
    bool atOriginal = false;
    juce::Random random;

    // Built in the constructor, never null afterwards. The audio thread reads its tables
    // and fills its mailboxes; the message thread rewrites links and drains the mailboxes.
    std::unique_ptr<vesk::MidiMap> midiMap;

    // Message thread writes, the audio thread reads (atomic): the MIDI settings.
    std::atomic<int> midiChannel { 0 };
    std::atomic<int> midiOutChannel { 1 };
    std::atomic<bool> programChangePicksPresets { true };
    std::atomic<bool> midiThru { false };
    // Audio thread only (reserved in prepareToPlay): the channel filter's work buffer.
    juce::MidiBuffer midiScratch;
    // Audio thread only (reserved in prepareToPlay): one chunk's MIDI of a long block.
    juce::MidiBuffer chunkMidi;
    // Audio thread only (reset in prepareToPlay): the host clock where the last block ended.
    BlockTransport heldHostClock;

    // Built in the constructor, never null afterwards; declared late so that it goes first
    // on destruction (it listens to the parameter tree). The audio thread only stores its
    // transport fields.
    std::unique_ptr<vesk::pad::Engine> pad;

    // Message thread only: set by the MIDI action RANDOM, consumed by the editor.
    bool midiRandomRequest = false;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    void refreshBank();
    void closePass();
    void openPass (int pattern);
    void status (const juce::String& message);
    void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, const vesk::pelquen::Transport& transport);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskPelquenProcessor)
};
