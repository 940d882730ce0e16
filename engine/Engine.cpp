#include "engine/Engine.h"

#include "engine/Dsp.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace vesk::pelquen
{
namespace
{
constexpr float flashDecay = 0.985f;          // per sub-block
constexpr float outputPeakDecay = 0.85f;      // per block
constexpr double log2CutoffSpan = 9.813781;   // log2 (18000 / 20)

// Ids of block runs, never repeated in a run of the program, whichever engine takes them.
std::atomic<std::uint64_t> blockRunIds { 0 };

// The largest magnitude of n samples, NaNs passed over as std::max passes them. Magnitudes
// of floats order as their bits do, and integers the compiler takes whole vectors at a time.
float peakOf (const float* x, int n) noexcept
{
    constexpr std::int32_t infinity = 0x7F800000;
    std::int32_t peak = 0;
    for (int i = 0; i < n; ++i)
    {
        const auto m = static_cast<std::int32_t> (dsp::bitsOf (x[i]) & 0x7FFFFFFFu);
        peak = std::max (peak, m > infinity ? 0 : m);
    }
    float magnitude;
    std::memcpy (&magnitude, &peak, sizeof magnitude);
    return magnitude;
}

// count samples of two channels; a whole sub-block with its count known to the compiler
template <typename Copy>
void copySamples (int count, Copy copy) noexcept
{
    if (count == Engine::subBlock)
        for (int i = 0; i < Engine::subBlock; ++i)
            copy (i);
    else
        for (int i = 0; i < count; ++i)
            copy (i);
}
} // namespace

Engine::Engine() = default;
Engine::~Engine() = default;

void Engine::prepare (double newSampleRate, int newMaxBlock)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    osRate = 4.0 * sampleRate;
    maxBlock = newMaxBlock < 2 ? 1 : newMaxBlock;

    osBuffer.assign (static_cast<size_t> (Voice::maxOsSamples), 0.0f);
    voiceOut.assign (static_cast<size_t> (subBlock), 0.0f);
    mixer.prepare (sampleRate, subBlock);
    aheadStart = aheadCount = 0;
    // A block renders at most one sub-block per subBlock samples, and one more that runs past its end.
    keptVoices.assign (static_cast<size_t> ((maxBlock / subBlock + 2) * numTracks), KeptVoice {});
    keptCount = subBlocksDone = 0;

    for (auto& voice : voices)
        voice.prepare (osRate);
    for (auto& lane : lanes)
        lane.reset();

    heldCount = 0;
    transpose = 0;
    clockRunning = false;
    running.store (false);
    internalPpq = 0.0;
    lastPpq = -1.0;
    queuedPattern = -1;
    patternStart = 0.0;
}

void Engine::pushBank (const Bank& bank)
{
    const juce::SpinLock::ScopedLockType hold (bankLock);
    pendingBank = bank;
    pendingVersion.fetch_add (1, std::memory_order_acq_rel);
}

Display Engine::readDisplay() const
{
    const juce::SpinLock::ScopedLockType hold (displayLock);
    return display;
}

void Engine::takePendingBank() noexcept
{
    const auto version = pendingVersion.load (std::memory_order_acquire);
    if (version == appliedVersion)
        return;
    if (! bankLock.tryEnter())
        return; // the message thread is writing; the next block tries again
    activeBank = pendingBank;
    appliedVersion = pendingVersion.load (std::memory_order_relaxed);
    bankLock.exit();
}

void Engine::trigger (const Values& values, int track, int note, float velocity,
                      bool accent, bool slide, bool sequenced) noexcept
{
    voices[track].trigger (values, track, note, velocity, accent, slide);
    startedNote (track, accent, sequenced);
}

void Engine::startedNote (int track, bool accent, bool sequenced) noexcept
{
    auto& lane = lanes[track];
    lane.trigFlash = 1.0f;
    if (accent)
        lane.accentFlash = 1.0f;
    lane.sequenced = sequenced;
    if (! sequenced)
        lane.noteOffAt = -1.0;
    triggerCount.fetch_add (1, std::memory_order_relaxed);
}

void Engine::renderTrack (const Values& values, int track, const Voice::Clock& clock,
                          int offset, int length) noexcept
{
    voices[track].process (values, track, clock, osBuffer.data(), voiceOut.data() + offset, length);
    keepVoice (track, voiceOut.data() + offset, length);
    mixVoice (values, track, offset, length, voiceOut.data() + offset, voices[track].lfo1Value, voices[track].lfo2Value);
}

// mixVoice, mixTaken, takenVoice and keepVoice: the steps of a sub-block's voices, this
// file's alone, inline in them.
inline void Engine::mixVoice (const Values& values, int track, int offset, int length, const float* samples, float lfo1,
                       float lfo2) noexcept
{
    // The locks are the track's own, also for a voice taken from the main engine: the same
    // steps set them in both engines.
    const auto& voice = voices[track];
    Mixer::TrackVoice mixVoice;
    mixVoice.lockMask = voice.lockMask;
    mixVoice.locks = voice.locks;
    mixVoice.lfo1 = lfo1;
    mixVoice.lfo2 = lfo2;
    mixer.mixTrack (track, samples, offset, length, values.data(), mixVoice);
}

// Whether the mixer passes over this track's silent sub-block at once.
inline bool Engine::restsOn (const Values& values, int track) const noexcept
{
    const auto& voice = voices[track];
    Mixer::TrackVoice v;
    v.lockMask = voice.lockMask;
    v.locks = voice.locks;
    v.lfo1 = voice.lfo1Value;
    v.lfo2 = voice.lfo2Value;
    return mixer.restsOn (track, values.data(), v);
}

inline void Engine::mixTaken (const Values& values, int track, int offset, int length, const KeptVoice& kept) noexcept
{
    mixVoice (values, track, offset, length, kept.samples, kept.lfo1, kept.lfo2);
}

inline const Engine::KeptVoice* Engine::takenVoice (int track) const noexcept
{
    if (! takeVoice[track] || voicesFrom == nullptr || subBlocksDone >= voicesFrom->keptCount)
        return nullptr;
    return &voicesFrom->keptVoices[static_cast<size_t> (subBlocksDone * numTracks + track)];
}

inline void Engine::keepVoice (int track, const float* samples, int length) noexcept
{
    const auto at = static_cast<size_t> (subBlocksDone * numTracks + track);
    if (! keepVoices || at >= keptVoices.size())
        return;
    auto& kept = keptVoices[at];
    const int count = std::min (length, static_cast<int> (subBlock));
    if (samples != nullptr)
        std::copy (samples, samples + count, kept.samples);
    else
        std::fill (kept.samples, kept.samples + count, 0.0f);
    kept.lfo1 = voices[track].lfo1Value;
    kept.lfo2 = voices[track].lfo2Value;
}

void Engine::prepareVoices (const Values& values, const Voice::Clock& clock, std::uint64_t runId) noexcept
{
    inFlight.clock = clock;
    inFlight.numRendering = 0;
    for (int t = 0; t < numTracks; ++t)
    {
        inFlight.taken[t] = takenVoice (t);
        inFlight.rendering[t] = inFlight.taken[t] == nullptr && voices[t].wantsRender (values, t);
        inFlight.numRendering += inFlight.rendering[t] ? 1 : 0;
    }
    if (! sideBySide)
        return;
    for (int t = 0; t < numTracks; ++t)
        if (inFlight.rendering[t])
            voices[t].prepareBlock (values, t, clock, quadBlocks[t], runId);
}

void Engine::renderQuad() noexcept
{
    if (! rendersQuad())
        return;
    Voice* lanesOf[numTracks] { &voices[0], &voices[1], &voices[2], &voices[3] };
    quad.render (lanesOf, quadBlocks, inFlight.rendering, Voice::oversampling * voiceLength);
}

void Engine::mixVoices (const Values& values) noexcept
{
    // A voice's render reads nothing of the other voices or of the mixer, so rendering all
    // four before mixing any gives what rendering and mixing each in turn gives.
    constexpr int offset = 0;
    constexpr int length = voiceLength;
    const auto& taken = inFlight.taken;
    if (! sideBySide)
    {
        for (int t = 0; t < numTracks; ++t)
        {
            if (taken[t] != nullptr)
                mixTaken (values, t, offset, length, *taken[t]);
            else
                renderTrack (values, t, inFlight.clock, offset, length);
        }
        return;
    }

    const auto& rendering = inFlight.rendering;
    if (inFlight.numRendering > 0)
    {
        Voice* lanesOf[numTracks] { &voices[0], &voices[1], &voices[2], &voices[3] };
        float* const outs[numTracks] { laneOut[0], laneOut[1], laneOut[2], laneOut[3] };
        quad.finish (lanesOf, rendering, outs, length);
    }

    // a voice that does not render hands on silence as null, which the mixer sees without a look
    for (int t = 0; t < numTracks; ++t)
    {
        if (taken[t] != nullptr)
        {
            mixTaken (values, t, offset, length, *taken[t]);
            continue;
        }
        if (! rendering[t])
            voices[t].skipRender (nullptr, length);
        const float* samples = rendering[t] ? laneOut[t] : nullptr;
        keepVoice (t, samples, length);
        if (samples == nullptr && restsOn (values, t))
            continue;
        mixVoice (values, t, offset, length, samples, voices[t].lfo1Value, voices[t].lfo2Value);
    }
}

bool Engine::startBlock (const Values& values, juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                         const Transport& transport, BlockRun& run) noexcept
{
    buffer.clear();
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numSamples <= 0 || numChannels <= 0)
        return false;

    takePendingBank();
    run.clock = startBlockClock (values, transport);

    // Before prepare there are no buses: nothing renders.
    run.n = voiceOut.empty() ? 0 : std::min (numSamples, maxBlock);
    run.left = buffer.getWritePointer (0);
    run.right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    subBlocksDone = 0;
    keptCount = 0;
    run.id = blockRunIds.fetch_add (1, std::memory_order_relaxed) + 1;
    run.done = takeAhead (run.left, run.right, run.n);
    run.cursor = { midi.cbegin(), midi.cend() };
    run.s0 = run.clock.position;
    return true;
}

void Engine::process (const Values& values, juce::AudioBuffer<float>& buffer,
                      const juce::MidiBuffer& midi, const Transport& transport)
{
    BlockRun run;
    if (! startBlock (values, buffer, midi, transport, run))
        return;
    // Denormals flushed everywhere, as the host's audio threads have them: a tail then dies
    // into exact zeros, which the effects and the master chain pass over.
    dsp::ScopedFlushDenormals noDenormals;
    while (beginSubBlock (values, run))
    {
        renderQuad();
        endSubBlock (values, run);
    }
    endBlock (values, run);
}

void Engine::endBlock (const Values& values, const BlockRun& run) noexcept
{
    // s0 is now where the next window starts.
    if (clockRunning)
    {
        lastPpq = run.s0;
        if (! run.clock.hostRunning)
            internalPpq = run.s0;
    }

    // silence (a few bits ORed per sample) has no peak to look for
    const float peak = dsp::allZero (run.left, run.n) ? 0.0f : peakOf (run.left, run.n);
    outputPeak = std::max (peak, outputPeakDecay * outputPeak);

    publishDisplay (values, run.clock, clockRunning ? lastPpq - aheadCount * run.clock.beatsPerSample : run.clock.position);
}

bool Engine::beginSubBlock (const Values& values, BlockRun& run) noexcept
{
    if (run.done >= run.n)
        return false;
    const auto& clock = run.clock;
    const double s0 = run.s0;
    // A window never ends before it starts, even where the host stepped back a little.
    const double e0 = clockRunning ? std::max (s0, gridPpq + static_cast<double> (gridCells + 1) * clock.window) : s0;
    run.e0 = e0;

    mixer.beginBlock (subBlock);

    if (clockRunning)
    {
        // Instants are compared a hair early, so one that falls on a window edge lands in
        // the window it starts, whatever rounding the edge carries.
        const double slack = clock.beatsPerSample * (1.0 / 1024.0);
        changePatternAtBar (clock, s0 - slack, e0 - slack);
        playSteps (values, s0 - slack, e0 - slack);
    }

    handleMidi (values, run.cursor, run.done + subBlock, s0);

    // The sub-block begun is kept by its end: an engine taking from this one may decide
    // on it now, and reads it once endSubBlock has run.
    if (keepVoices)
        keptCount = subBlocksDone + 1;

    Voice::Clock voiceClock;
    voiceClock.tempo = clock.tempo;
    voiceClock.beatsPerBar = static_cast<int> (clock.beatsPerBar);
    voiceClock.position = s0;
    prepareVoices (values, voiceClock, run.id);
    return true;
}

// endSubBlock's three steps, here to be inlined in it; processPair calls them one by one
// through the members below.
namespace
{
inline void mixSubBlockOf (Engine& e, const Engine::Values& values) noexcept
{
    e.mixVoices (values);

    for (auto& lane : e.lanes)
    {
        lane.trigFlash *= flashDecay;
        lane.accentFlash *= flashDecay;
    }
}

inline void finishSubBlockOf (Engine& e, const Engine::Values& values, const Engine::BlockRun& run) noexcept
{
    const auto& clock = run.clock;
    e.mixer.finishBlock (values.data(), clock.tempo, static_cast<int> (clock.beatsPerBar), e.aheadL, e.aheadR, Engine::subBlock);
}

inline void closeSubBlockOf (Engine& e, Engine::BlockRun& run) noexcept
{
    e.aheadStart = 0;
    e.aheadCount = Engine::subBlock;
    ++e.subBlocksDone;

    run.done += e.takeAhead (run.left + run.done, run.right != nullptr ? run.right + run.done : nullptr, run.n - run.done);
    if (e.clockRunning)
    {
        run.s0 = run.e0;
        ++e.gridCells;
    }
}
} // namespace

void Engine::endSubBlock (const Values& values, BlockRun& run) noexcept
{
    mixSubBlockOf (*this, values);
    finishSubBlockOf (*this, values, run);
    closeSubBlockOf (*this, run);
}

void Engine::mixSubBlock (const Values& values) noexcept { mixSubBlockOf (*this, values); }
void Engine::finishSubBlock (const Values& values, const BlockRun& run) noexcept { finishSubBlockOf (*this, values, run); }
void Engine::closeSubBlock (BlockRun& run) noexcept { closeSubBlockOf (*this, run); }

int Engine::takeAhead (float* left, float* right, int n) noexcept
{
    const int count = std::min (n, static_cast<int> (aheadCount));
    const float* l = aheadL + aheadStart;
    const float* r = aheadR + aheadStart;
    if (right != nullptr)
        copySamples (count, [=] (int i) {
            left[i] = l[i];
            right[i] = r[i];
        });
    else
        copySamples (count, [=] (int i) { left[i] = (l[i] + r[i]) * 0.5f; });
    aheadStart += count;
    aheadCount -= count;
    return count;
}

void Engine::publishDisplay (const Values& values, const BlockClock& clock, double endPpq) noexcept
{
    if (! displayLock.tryEnter())
        return; // the editor is copying; this block's snapshot is dropped

    const auto& pattern = activeBank.patterns[std::clamp (playingPattern, 0, 7)];
    for (int t = 0; t < numTracks; ++t)
    {
        const auto& voice = voices[t];
        display.currentStep[t] = lanes[t].currentStep;
        display.length[t] = std::clamp (pattern.tracks[t].length, 1, 64);
        display.trigFlash[t] = lanes[t].trigFlash;
        display.accentFlash[t] = lanes[t].accentFlash;
        display.voicePeak[t] = voice.peak;
        display.filterEnv[t] = std::clamp (voice.filterLevel, 0.0f, 1.0f);
        const double c = voice.read (values, t, kCutoff);
        const double knob = c > 20.0 ? std::log2 (c / 20.0) / log2CutoffSpan : 0.0;
        display.cutoff[t] = static_cast<float> (std::clamp (knob, 0.0, 1.0));
        display.pitch[t] = voice.pitch;
        display.gate[t] = voice.gate;
    }
    display.outputPeak = outputPeak;
    display.overdrive = values[kOverdrive];
    display.playingPattern = playingPattern;
    display.queuedPattern = queuedPattern;
    display.running = clockRunning;
    display.fill = fill.load (std::memory_order_relaxed);
    display.bpm = clock.tempo;
    display.ppq = endPpq;
    display.triggerCount = triggerCount.load (std::memory_order_relaxed);

    displayLock.exit();
}
} // namespace vesk::pelquen
