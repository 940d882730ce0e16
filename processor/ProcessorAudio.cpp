#include "processor/Processor.h"

using namespace vesk::pelquen;

namespace
{
constexpr int midiReserveBytes = 8192;

// A MIDI flood larger than the reserve of the processor's own MIDI buffers is cut short
// rather than grown: growing would allocate on the audio thread. Each event costs its
// bytes plus a six-byte header.
bool fitsReserve (const juce::MidiBuffer& b, int numBytes)
{
    return b.data.size() + numBytes + 6 <= midiReserveBytes;
}
} // namespace

void VeskPelquenProcessor::prepareToPlay (double newSampleRate, int blockSize)
{
    midiScratch.ensureSize (midiReserveBytes);
    chunkMidi.ensureSize (midiReserveBytes);

    for (size_t i = 0; i < (size_t) kNumParams; ++i)
    {
        values[i] = rawValues[i]->load();
        lastBlockValues[i].store (values[i], std::memory_order_relaxed);
    }

    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    preparedBlock = juce::jmax (1, blockSize);

    engine.prepare (sampleRate, preparedBlock);
    crossingEngine.prepare (sampleRate, preparedBlock);
    engine.pushBank (bank);
    crossingEngine.pushBank (bank);

    crossingBuffer.setSize (2, preparedBlock, false, true, false);
    heldHostClock = {};
    crossingActive = false;
    crossingGain = 0.0f;

    setLatencySamples (0);
}

void VeskPelquenProcessor::releaseResources() {}

VeskPelquenProcessor::BlockTransport VeskPelquenProcessor::readTransport (juce::AudioPlayHead* playHead,
                                                                          bool hostSync, float tempo)
{
    BlockTransport result;
    auto& t = result.transport;
    t.hostSync = hostSync;
    bool hadPpq = false;

    if (playHead != nullptr)
    {
        if (const auto position = playHead->getPosition())
        {
            result.reported = true;
            if (const auto bpm = position->getBpm())
                t.bpm = *bpm;
            if (const auto ppq = position->getPpqPosition())
            {
                t.ppq = *ppq;
                hadPpq = true;
            }
            if (const auto time = position->getTimeInSamples())
            {
                result.sampleTime = *time;
                result.hasSampleTime = true;
            }
            if (const auto signature = position->getTimeSignature())
                t.beatsPerBar = signature->numerator < 2 ? 1 : signature->numerator;
            t.playing = position->getIsPlaying();
        }
    }

    if (! hostSync)
        t.bpm = (double) tempo;

    result.hadPpq = hadPpq;
    result.positionValid = hostSync && hadPpq && t.playing;
    return result;
}

VeskPelquenProcessor::BlockTransport VeskPelquenProcessor::continueHostClock (const BlockTransport& read, int samples)
{
    auto& held = heldHostClock;
    const bool wasPlaying = held.reported && held.transport.playing && held.positionValid;
    BlockTransport result = read;

    if (read.transport.hostSync && ! read.reported && wasPlaying)
    {
        result = held;
    }
    else if (read.transport.hostSync && read.reported && read.transport.playing && ! read.hadPpq && read.hasSampleTime)
    {
        // A position in samples only (an LV2 host that sends no beat): the beats go on
        // where the samples go on, so a tempo change keeps its place; elsewhere (the
        // start, a locate) they are worked out from the sample time at this tempo.
        const double bpm = read.transport.bpm;
        result.transport.ppq = wasPlaying && held.hasSampleTime && held.sampleTime == read.sampleTime
                                   ? held.transport.ppq
                                   : (double) read.sampleTime / sampleRate * bpm / 60.0;
        result.positionValid = true;
    }

    held = result;
    if (result.transport.playing && result.positionValid && samples > 0)
    {
        held.transport.ppq += (double) samples * result.transport.bpm / 60.0 / sampleRate;
        held.sampleTime += samples;
    }
    return result;
}

void VeskPelquenProcessor::filterMidi (juce::MidiBuffer& buffer, juce::MidiBuffer& scratch, int channel, bool programChanges)
{
    if (channel == 0 && programChanges)
        return;

    scratch.clear();
    for (const auto meta : buffer)
    {
        const auto* data = meta.data;
        if (meta.numBytes <= 0)
            continue;
        const int statusByte = data[0];
        if (statusByte < 0xF0)
        {
            if (channel != 0 && (statusByte & 0x0F) + 1 != channel)
                continue;
            if ((statusByte & 0xF0) == 0xC0 && ! programChanges)
                continue;
        }
        if (! fitsReserve (scratch, meta.numBytes))
            break;
        scratch.addEvent (data, meta.numBytes, meta.samplePosition);
    }

    // Copied back rather than swapped: the host's buffer keeps its capacity and the
    // scratch keeps its reserve, so neither side ever has to grow on the audio thread.
    buffer.clear();
    buffer.addEvents (scratch, 0, -1, 0);
}

void VeskPelquenProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;

    for (size_t i = 0; i < (size_t) kNumParams; ++i)
        values[i] = rawValues[i]->load (std::memory_order_relaxed);

    filterMidi (midiMessages, midiScratch, midiChannel.load (std::memory_order_relaxed),
                programChangePicksPresets.load (std::memory_order_relaxed));

    // Sets mapped parameters now; the engines hear them from the next block's snapshot.
    midiMap->applyMidi (midiMessages);

    const int samples = buffer.getNumSamples();
    const auto clock = continueHostClock (readTransport (getPlayHead(), ! isStandalone(), values[kTempo]), samples);

    const double bpm = clock.transport.bpm;
    pad->setTransport (bpm > 1.0 ? bpm : 120.0, clock.transport.ppq, clock.positionValid);

    // ZUVUVI: blends the shores into values, fills crossingValues and gives the crossing
    // engine's target gain. The crossing engine runs only when the block fits its buffer.
    float gain = 0.0f;
    bool cross = false;
    if (values[kVivuriOn] >= 0.5f)
    {
        gain = ferry.morph (values, crossingValues, knobNow, morphMain, morphSecond,
                            { samples, sampleRate, clock.transport.bpm, clock.transport.ppq, clock.positionValid });
        cross = samples <= crossingBuffer.getNumSamples() && buffer.getNumChannels() <= 2;
    }
    else
    {
        ferry.follow (values);
    }

    const float play = playing.load (std::memory_order_relaxed) ? 1.0f : 0.0f;
    values[kPlay] = play;
    crossingValues[kPlay] = play;

    const int track = juce::jlimit (0, 3, currentTrack.load (std::memory_order_relaxed));
    engine.selectedTrack.store (track, std::memory_order_relaxed);
    crossingEngine.selectedTrack.store (track, std::memory_order_relaxed);

    // A new crossing starts from the main engine's playing state, at its target gain.
    if (cross)
    {
        if (! crossingActive)
        {
            vesk::vivuri::startCrossing (engine, crossingEngine);
            following.start();
            crossingGain = gain;
            crossingActive = true;
        }
        following.beforeBlock (values, crossingValues, engine, crossingEngine);
    }
    else
    {
        crossingActive = false;
        crossingGain = 0.0f;
        following.stop (engine, crossingEngine);
    }

    if (cross)
    {
        // The block fits the engines' prepared size (the crossing buffer's), so it needs no
        // chunks: the two engines render it side by side.
        jassert (samples <= preparedBlock);
        juce::AudioBuffer<float> view (crossingBuffer.getArrayOfWritePointers(), buffer.getNumChannels(), samples);
        Engine::processPair (engine, values, buffer, crossingEngine, crossingValues, view, midiMessages, clock.transport);
        vesk::vivuri::crossfade (buffer, view, crossingGain, gain);
        crossingGain = gain;
    }
    else
    {
        render (buffer, midiMessages, clock.transport);
    }

    for (size_t i = 0; i < (size_t) kNumParams; ++i)
        lastBlockValues[i].store (values[i], std::memory_order_relaxed);
    lastBlockMs.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);

    midiMessages.clear();
}

// A block longer than the engines were prepared for is rendered in chunks of at most the
// prepared size: each chunk gets its own MIDI events and a host position advanced to its
// start, so the sound, the clock and every note-off carry on across the chunks.
void VeskPelquenProcessor::render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, const Transport& transport)
{
    const int total = buffer.getNumSamples();
    if (total <= preparedBlock)
    {
        engine.process (values, buffer, midi, transport);
        return;
    }

    const double beatsPerSample = transport.bpm / 60.0 / sampleRate;
    for (int start = 0; start < total; start += preparedBlock)
    {
        const int length = juce::jmin (preparedBlock, total - start);
        const int end = start + length;

        chunkMidi.clear();
        for (const auto meta : midi)
        {
            // Events outside the block land on its first or last sample.
            const int at = juce::jlimit (0, total - 1, meta.samplePosition);
            if (at >= end)
                break;
            if (at >= start && ! fitsReserve (chunkMidi, meta.numBytes))
                break;
            if (at >= start)
                chunkMidi.addEvent (meta.data, meta.numBytes, at - start);
        }

        Transport chunkTransport = transport;
        if (transport.hostSync && transport.playing)
            chunkTransport.ppq = transport.ppq + (double) start * beatsPerSample;

        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        engine.process (values, view, chunkMidi, chunkTransport);
    }
}
