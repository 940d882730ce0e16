#pragma once

#include "engine/Display.h"
#include "engine/HalfBand.h"
#include "engine/Mixer.h"
#include "engine/RecordedRing.h"
#include "engine/Sequencer.h"
#include "engine/Transport.h"
#include "engine/Voice.h"
#include "engine/VoiceQuad.h"
#include "model/PelquenParams.h"
#include "model/PelquenPattern.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace vesk::pelquen
{
// The whole sound engine of the instrument as one plain record. The audio thread runs
// prepare/process; the message thread hands over banks (pushBank), sets the atomic flags,
// copies the display (readDisplay) and drains the recorded ring.
struct Engine
{
    using Voice = vesk::pelquen::Voice;
    using HalfBand = vesk::pelquen::HalfBand;
    using Lane = vesk::pelquen::Lane;
    using Display = vesk::pelquen::Display;
    using Recorded = vesk::pelquen::Recorded;
    using RecordedRing = vesk::pelquen::RecordedRing;
    using Values = std::array<float, kNumParams>;

    static constexpr int numTracks = 4;
    static constexpr int subBlock = 16;   // output samples per timing decision and per effect step
    static constexpr int maxHeld = 16;

    Engine();
    ~Engine();

    Engine (const Engine&) = delete;
    Engine& operator= (const Engine&) = delete;

    // Audio setup; allocates. Stops every note and the clock, keeps patterns and settings.
    void prepare (double sampleRate, int maxBlock);

    // Renders one block into buffer. Audio thread only; never locks, waits or allocates.
    void process (const Values& values, juce::AudioBuffer<float>& buffer,
                  const juce::MidiBuffer& midi, const Transport& transport);

    // The two engines of a crossing, each giving what its own process gives when `main`
    // renders its block first and `crossing` after it, but walked sub-block by sub-block
    // together so that both quads' voices render in one VoiceQuad::renderPair and both
    // echoes run in one Mixer::finishPair. Audio thread only; never locks, waits or allocates.
    static void processPair (Engine& main, const Values& mainValues, juce::AudioBuffer<float>& mainBuffer,
                             Engine& crossing, const Values& crossingValues, juce::AudioBuffer<float>& crossingBuffer,
                             const juce::MidiBuffer& midi, const Transport& transport);

    // Starts or slides a note on one voice.
    void trigger (const Values& values, int track, int note, float velocity,
                  bool accent, bool slide, bool sequenced) noexcept;

    // Message thread: hands a bank to the audio thread (spins on bankLock).
    void pushBank (const Bank& bank);

    // Message thread: a copy of the last published snapshot.
    Display readDisplay() const;

    //==============================================================================
    double sampleRate = 48000.0;
    double osRate = 4.0 * 48000.0;
    std::int32_t maxBlock = 512;

    Voice voices[numTracks] { Voice { 0x9e3779cau }, Voice { 0x3c6ef383u }, Voice { 0xdaa66d3cu }, Voice { 0x78dde6f5u } };
    Lane lanes[numTracks];

    Bank activeBank;                        // audio thread only
    Bank pendingBank;                       // guarded by bankLock
    juce::SpinLock bankLock;
    std::atomic<std::int32_t> pendingVersion { 0 };
    std::int32_t appliedVersion = -1;

    std::int32_t playingPattern = 0;
    std::int32_t queuedPattern = -1;
    double patternStart = 0.0;
    std::int64_t loopCount = 0;
    double internalPpq = 0.0;
    double lastPpq = -1.0;
    bool clockRunning = false;
    std::atomic<bool> running { false };
    std::atomic<std::int32_t> selectedTrack { 0 };
    std::atomic<bool> fill { false };
    std::atomic<bool> recording { false };
    std::uint32_t condRng = 0x1234567u;

    std::int32_t heldNotes[maxHeld] {};
    std::int32_t heldCount = 0;
    std::int32_t keysTrack = 0;
    std::int32_t transpose = 0;
    std::atomic<std::uint64_t> triggerCount { 0 };

    RecordedRing recorded;

    std::vector<float> osBuffer;
    std::vector<float> voiceOut;

    // The engine renders whole sub-blocks on its own grid, whatever the host's blocks: the
    // samples of the last sub-block that went past the end of a block wait here for the next.
    float aheadL[subBlock] {};
    float aheadR[subBlock] {};
    std::int32_t aheadStart = 0;
    std::int32_t aheadCount = 0;
    // While the clock runs, sub-block k after the anchor ends at gridPpq + (k + 1) windows:
    // one product from the anchor, so the edges carry no rounding piled up over a song.
    double gridPpq = 0.0;
    std::int64_t gridCells = 0;
    double gridWindow = 0.0;

    VoiceQuad quad;                         // the four voices side by side
    Voice::Block quadBlocks[numTracks];     // their sub-block set-up
    float laneOut[numTracks][Voice::maxSubBlock] {}; // their sub-block at the output rate
    bool sideBySide = true;                 // false: each voice renders alone (the plain form)
    static constexpr int voiceLength = subBlock < Voice::maxSubBlock ? subBlock : Voice::maxSubBlock;

    Mixer mixer;                            // mix and send buses, effects, master chain

    // A crossing engine renders again what the main engine renders for every track whose
    // voice hears the same in both. The main engine keeps each track's voice output of its
    // block (keepVoices); the crossing engine mixes that in for the tracks set in
    // takeVoice instead of rendering them, from `voicesFrom`, which renders the same block
    // before it or beside it (processPair). A taken track's own voice stands still meanwhile.
    struct KeptVoice
    {
        float samples[subBlock];
        float lfo1, lfo2;                   // what the mixer pans and moves by
    };
    bool keepVoices = false;
    std::vector<KeptVoice> keptVoices;      // [sub-block * numTracks + track], sized in prepare
    std::int32_t keptCount = 0;             // sub-blocks kept in this block, the one begun included
    const Engine* voicesFrom = nullptr;
    bool takeVoice[numTracks] {};
    std::int32_t subBlocksDone = 0;         // sub-blocks rendered in this block

    // The voices of the sub-block between beginSubBlock and endSubBlock.
    struct VoicesInFlight
    {
        Voice::Clock clock;
        const KeptVoice* taken[numTracks] {};
        bool rendering[numTracks] {};
        std::int32_t numRendering = 0;
    };
    VoicesInFlight inFlight;

    juce::SpinLock displayLock;
    Display display;
    float outputPeak = 0.0f;

    //==============================================================================
    // The stages of process, each in the file of its unit.

    // Where a step of MIDI input stopped within the block.
    struct MidiCursor
    {
        juce::MidiBufferIterator it;
        juce::MidiBufferIterator end;
    };

    // Sequencer.cpp
    BlockClock startBlockClock (const Values& values, const Transport& transport) noexcept;
    void changePatternAtBar (const BlockClock& clock, double s0, double e0) noexcept;
    void playSteps (const Values& values, double s0, double e0) noexcept;
    void startGrid (double at, const BlockClock& clock) noexcept;
    bool conditionPlays (int track, int cond, std::int64_t pass, double r) const noexcept;
    void applyLocks (int track, const Step& step) noexcept;
    void cutSequencedNotes() noexcept;
    static int selectedPatternOf (const Values& values) noexcept;

    // Keys.cpp
    void handleMidi (const Values& values, MidiCursor& cursor, int subBlockEnd, double s0) noexcept;
    void keyDown (const Values& values, int note, float velocity, double s0) noexcept;
    void keyUp (const Values& values, int note) noexcept;
    void allKeysOff() noexcept;
    void removeHeld (int note) noexcept;
    void capture (int note, float velocity, double s0) noexcept;

    // Engine.cpp
    void startedNote (int track, bool accent, bool sequenced) noexcept;
    void takePendingBank() noexcept;
    void renderTrack (const Values& values, int track, const Voice::Clock& clock,
                      int offset, int length) noexcept;
    // A sub-block's voices in three steps, so that two engines can render theirs together:
    // which tracks render or are taken and their set-up (prepareVoices), the quad's render
    // (renderQuad, when rendersQuad), then decimation and each track into the mixer in track
    // order (mixVoices); the same result as renderTrack for each track in turn.
    void prepareVoices (const Values& values, const Voice::Clock& clock, std::uint64_t runId) noexcept;
    bool rendersQuad() const noexcept { return sideBySide && inFlight.numRendering > 0; }
    void renderQuad() noexcept;
    void mixVoices (const Values& values) noexcept;
    // The kept voice of a track in this block's current sub-block, or null when it is not
    // taken from voicesFrom.
    const KeptVoice* takenVoice (int track) const noexcept;
    void keepVoice (int track, const float* samples, int length) noexcept;
    // One track's sub-block of voice output (length samples) into the mixer.
    // lfo1 and lfo2 are what the mixer pans and moves by.
    void mixVoice (const Values& values, int track, int offset, int length, const float* samples, float lfo1,
                   float lfo2) noexcept;
    // Whether the mixer would pass over a silent sub-block of the track's voice at once.
    bool restsOn (const Values& values, int track) const noexcept;
    // A track's sub-block taken from voicesFrom into the mixer.
    void mixTaken (const Values& values, int track, int offset, int length, const KeptVoice& kept) noexcept;
    // What process carries from one sub-block to the next.
    struct BlockRun
    {
        BlockClock clock;
        MidiCursor cursor;
        float* left = nullptr;
        float* right = nullptr;
        int n = 0;          // samples of the block that render
        int done = 0;       // samples of the block written
        double s0 = 0.0;    // clock window of the sub-block: [s0, e0)
        double e0 = 0.0;
        std::uint64_t id = 0; // unique across engines: the voices' run of one block's values
    };
    // The block's set-up; false when the buffer holds nothing to render.
    bool startBlock (const Values& values, juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                     const Transport& transport, BlockRun& run) noexcept;
    // One sub-block of subBlock samples at block offset run.done (it may run past the block's
    // end), into the mixer's output cell: beginSubBlock runs the steps, the keys and the
    // voices' set-up (false: the block is done), the voices render, endSubBlock mixes.
    bool beginSubBlock (const Values& values, BlockRun& run) noexcept;
    void endSubBlock (const Values& values, BlockRun& run) noexcept;
    // endSubBlock in three steps, so that two engines can run their effects together: the
    // voices into the mixer (mixSubBlock), the mixer's effects and master chain into the
    // sub-block's samples (finishSubBlock, or Mixer::finishPair for two engines), then the
    // samples into the block and the clock on (closeSubBlock).
    void mixSubBlock (const Values& values) noexcept;
    void finishSubBlock (const Values& values, const BlockRun& run) noexcept;
    void closeSubBlock (BlockRun& run) noexcept;
    void endBlock (const Values& values, const BlockRun& run) noexcept;
    int takeAhead (float* left, float* right, int n) noexcept;
    void publishDisplay (const Values& values, const BlockClock& clock, double endPpq) noexcept;
};
} // namespace vesk::pelquen
