#include "engine/Engine.h"

#include "engine/Dsp.h"

#include <algorithm>
#include <cmath>

namespace vesk::pelquen
{
namespace
{
constexpr float flashDecay = 0.985f;          // per sub-block
constexpr float outputPeakDecay = 0.85f;      // per block
constexpr double log2CutoffSpan = 9.813781;   // log2 (18000 / 20)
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

void Engine::mixVoice (const Values& values, int track, int offset, int length, const float* samples, float lfo1,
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

void Engine::mixTaken (const Values& values, int track, int offset, int length, const KeptVoice& kept) noexcept
{
    mixVoice (values, track, offset, length, kept.samples, kept.lfo1, kept.lfo2);
}

const Engine::KeptVoice* Engine::takenVoice (int track) const noexcept
{
    if (! takeVoice[track] || voicesFrom == nullptr || subBlocksDone >= voicesFrom->keptCount)
        return nullptr;
    return &voicesFrom->keptVoices[static_cast<size_t> (subBlocksDone * numTracks + track)];
}

void Engine::keepVoice (int track, const float* samples, int length) noexcept
{
    const auto at = static_cast<size_t> (subBlocksDone * numTracks + track);
    if (! keepVoices || at >= keptVoices.size())
        return;
    auto& kept = keptVoices[at];
    std::copy (samples, samples + std::min (length, static_cast<int> (subBlock)), kept.samples);
    kept.lfo1 = voices[track].lfo1Value;
    kept.lfo2 = voices[track].lfo2Value;
}

void Engine::renderVoices (const Values& values, const Voice::Clock& clock, int offset, int length) noexcept
{
    // A voice's render reads nothing of the other voices or of the mixer, so rendering all
    // four before mixing any gives what rendering and mixing each in turn gives.
    length = std::clamp (length, 0, Voice::maxSubBlock);
    if (length == 0)
        return;
    const int numOs = Voice::oversampling * length;
    dsp::ScopedFlushDenormals noDenormals;
    const KeptVoice* taken[numTracks];
    bool rendering[numTracks] {};
    int numRendering = 0;
    for (int t = 0; t < numTracks; ++t)
    {
        taken[t] = takenVoice (t);
        rendering[t] = taken[t] == nullptr && voices[t].wantsRender (values, t);
        numRendering += rendering[t] ? 1 : 0;
    }
    if (! sideBySide)
    {
        for (int t = 0; t < numTracks; ++t)
        {
            if (taken[t] != nullptr)
                mixTaken (values, t, offset, length, *taken[t]);
            else
                renderTrack (values, t, clock, offset, length);
        }
        return;
    }

    for (int t = 0; t < numTracks; ++t)
        if (rendering[t])
            quadBlocks[t] = voices[t].prepareBlock (values, t, clock);
    Voice* lanesOf[numTracks] { &voices[0], &voices[1], &voices[2], &voices[3] };
    float* const outs[numTracks] { laneOut[0], laneOut[1], laneOut[2], laneOut[3] };
    if (numRendering > 0)
    {
        quad.render (lanesOf, quadBlocks, rendering, numOs);
        quad.finish (lanesOf, rendering, outs, length);
    }

    float* const silent = voiceOut.data() + offset;
    for (int t = 0; t < numTracks; ++t)
    {
        if (taken[t] != nullptr)
        {
            mixTaken (values, t, offset, length, *taken[t]);
            continue;
        }
        if (! rendering[t])
            voices[t].skipRender (silent, length);
        const float* samples = rendering[t] ? laneOut[t] : silent;
        keepVoice (t, samples, length);
        mixVoice (values, t, offset, length, samples, voices[t].lfo1Value, voices[t].lfo2Value);
    }
}

void Engine::process (const Values& values, juce::AudioBuffer<float>& buffer,
                      const juce::MidiBuffer& midi, const Transport& transport)
{
    buffer.clear();
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numSamples <= 0 || numChannels <= 0)
        return;

    takePendingBank();
    const BlockClock clock = startBlockClock (values, transport);
    // Denormals flushed everywhere, as the host's audio threads have them: a tail then dies
    // into exact zeros, which the effects and the master chain pass over.
    dsp::ScopedFlushDenormals noDenormals;

    // Before prepare there are no buses: nothing renders.
    const int n = voiceOut.empty() ? 0 : std::min (numSamples, maxBlock);
    float* const left = buffer.getWritePointer (0);
    float* const right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    subBlocksDone = 0;
    keptCount = 0;
    int done = takeAhead (left, right, n);
    MidiCursor cursor { midi.cbegin(), midi.cend() };
    double s0 = clock.position;
    while (done < n)
    {
        // A window never ends before it starts, even where the host stepped back a little.
        const double e0 = clockRunning ? std::max (s0, gridPpq + static_cast<double> (gridCells + 1) * clock.window) : s0;
        renderSubBlock (values, clock, cursor, done, s0, e0);
        done += takeAhead (left + done, right != nullptr ? right + done : nullptr, n - done);
        if (clockRunning)
        {
            s0 = e0;
            ++gridCells;
        }
    }

    // s0 is now where the next window starts.
    if (clockRunning)
    {
        lastPpq = s0;
        if (! clock.hostRunning)
            internalPpq = s0;
    }

    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::abs (left[i]));
    outputPeak = std::max (peak, outputPeakDecay * outputPeak);

    publishDisplay (values, clock, clockRunning ? lastPpq - aheadCount * clock.beatsPerSample : clock.position);
}

void Engine::renderSubBlock (const Values& values, const BlockClock& clock, MidiCursor& cursor,
                             int offset, double s0, double e0) noexcept
{
    mixer.beginBlock (subBlock);

    if (clockRunning)
    {
        // Instants are compared a hair early, so one that falls on a window edge lands in
        // the window it starts, whatever rounding the edge carries.
        const double slack = clock.beatsPerSample * (1.0 / 1024.0);
        changePatternAtBar (clock, s0 - slack, e0 - slack);
        playSteps (values, s0 - slack, e0 - slack);
    }

    handleMidi (values, cursor, offset + subBlock, s0);

    Voice::Clock voiceClock;
    voiceClock.tempo = clock.tempo;
    voiceClock.beatsPerBar = static_cast<int> (clock.beatsPerBar);
    voiceClock.position = s0;
    renderVoices (values, voiceClock, 0, subBlock);

    for (auto& lane : lanes)
    {
        lane.trigFlash *= flashDecay;
        lane.accentFlash *= flashDecay;
    }

    mixer.finishBlock (values.data(), clock.tempo, static_cast<int> (clock.beatsPerBar), aheadL, aheadR, subBlock);
    aheadStart = 0;
    aheadCount = subBlock;
    ++subBlocksDone;
    if (keepVoices)
        keptCount = subBlocksDone;
}

int Engine::takeAhead (float* left, float* right, int n) noexcept
{
    const int count = std::min (n, static_cast<int> (aheadCount));
    const float* l = aheadL + aheadStart;
    const float* r = aheadR + aheadStart;
    if (right != nullptr)
    {
        std::copy (l, l + count, left);
        std::copy (r, r + count, right);
    }
    else
    {
        for (int i = 0; i < count; ++i)
            left[i] = (l[i] + r[i]) * 0.5f;
    }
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
