#pragma once

// Drives one engine block by block for the engine tests. Header-only on purpose:
// every .cpp in tests/support is linked into every test program, and not all of
// them link the engine.

#include "engine/Engine.h"
#include "model/PelquenParams.h"
#include "model/PelquenPresets.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace vesk::test
{
using Values = pelquen::Engine::Values;

// A factory preset set up to play from pattern slot A with the sequencer on.
struct PresetSetup
{
    Values values;
    pelquen::Bank bank;
};

inline PresetSetup presetSetup (const pelquen::Preset& preset)
{
    PresetSetup p { preset.values, {} };
    p.values[pelquen::kPattern] = 0.0f;
    p.values[pelquen::kSeqOn] = 1.0f;
    p.bank.patterns[0] = preset.pattern;
    return p;
}

inline Values defaultValues()
{
    Values v {};
    for (int i = 0; i < pelquen::kNumParams; ++i)
        v[static_cast<size_t> (i)] = pelquen::getParamSpec (i).def;
    return v;
}

// One note start seen at the end of a block.
struct Hit
{
    int track = 0;
    long long sample = 0; // first sample of the block in which the note started
    float note = 0.0f;    // the voice's target note
    bool slid = false;    // the envelopes were not restarted
};

class EngineRig
{
public:
    explicit EngineRig (double sampleRate = 48000.0, int maxBlock = 512)
        : rate (sampleRate), values (defaultValues()), buffer (2, maxBlock)
    {
        engine = std::make_unique<pelquen::Engine>();
        engine->prepare (sampleRate, maxBlock);
        values[pelquen::kOutput] = 0.0f;
    }

    // Standalone clock at a tempo, playing.
    void play (double bpm)
    {
        values[pelquen::kTempo] = static_cast<float> (bpm);
        values[pelquen::kPlay] = 1.0f;
        values[pelquen::kSeqOn] = 1.0f;
    }

    void stop() { values[pelquen::kPlay] = 0.0f; }

    void setBank (const pelquen::Bank& bank) { engine->pushBank (bank); }

    // Queue a MIDI message at a sample offset of the next rendered block.
    void addMidi (const juce::MidiMessage& m, int offset) { midi.addEvent (m, offset); }

    double beatsPerSample() const { return tempoNow() / 60.0 / rate; }

    // Renders `samples` in blocks of `block` samples; records note starts per block.
    // With a host transport, the position of every block continues from the last one.
    void render (long long samples, int block = 16, const std::function<void (long long)>& beforeBlock = {})
    {
        long long done = 0;
        while (done < samples)
        {
            const int n = static_cast<int> (std::min<long long> (block, samples - done));
            if (beforeBlock)
                beforeBlock (now);
            renderBlock (n);
            done += n;
        }
    }

    // One block of n samples (n may exceed the prepared size; the buffer grows).
    void renderBlock (int n)
    {
        if (buffer.getNumSamples() < n)
            buffer.setSize (2, n);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);

        // Flashes are display state only: zeroing them marks the starts of this block.
        float thumpBefore[4];
        for (int t = 0; t < 4; ++t)
        {
            engine->lanes[t].trigFlash = 0.0f;
            thumpBefore[t] = engine->voices[t].thumpEnv;
        }

        engine->process (values, view, midi, transport);
        midi.clear();

        for (int t = 0; t < 4; ++t)
        {
            if (engine->lanes[t].trigFlash <= 0.0f)
                continue;
            Hit h;
            h.track = t;
            h.sample = now;
            h.note = engine->voices[t].targetNote;
            // A restart sets THUMP's envelope to 1; a slide lets it decay on. (Two restarts
            // in neighbouring sub-blocks read as a slide; the tests leave room between them.)
            h.slid = ! (engine->voices[t].thumpEnv > thumpBefore[t]);
            hits.push_back (h);
        }

        output.insert (output.end(), view.getReadPointer (0), view.getReadPointer (0) + n);
        if (transport.hostSync && transport.playing)
            transport.ppq += n * beatsPerSample();
        now += n;
    }

    std::vector<Hit> hitsOf (int track) const
    {
        std::vector<Hit> out;
        for (const auto& h : hits)
            if (h.track == track)
                out.push_back (h);
        return out;
    }

    double tempoNow() const
    {
        return transport.hostSync ? transport.bpm : static_cast<double> (values[pelquen::kTempo]);
    }

    double rate;
    std::unique_ptr<pelquen::Engine> engine;
    Values values;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    pelquen::Transport transport;
    long long now = 0;
    std::vector<Hit> hits;
    std::vector<float> output;
};
} // namespace vesk::test
