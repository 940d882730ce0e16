/*
 * Supplies real JUCE parameters and small MIDI buffers for driving the map. The constructor walks
 * the parameter table in index order and then appends the four pad axes, so a parameter's position
 * in owned is its target index. pointers() hands out raw pointers in that same order, so the
 * struct has to outlive whatever keeps them.
 */
#pragma once

// A stand-alone set of the 258 map targets, built from the parameter table,
// so the map can be driven without a processor.
#include "midimap/MidiMap.h"
#include "model/PelquenParams.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace vesk::test
{
struct TestTargets
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> owned;

    TestTargets()
    {
        using namespace vesk::pelquen;
        for (int i = 0; i < kNumParams; ++i)
        {
            const auto& s = getParamSpec (i);
            const juce::ParameterID id { s.id, 1 };
            switch (s.kind)
            {
                case kToggle:
                    owned.push_back (std::make_unique<juce::AudioParameterBool> (id, s.name, s.def > 0.5f));
                    break;
                case kChoice:
                    owned.push_back (std::make_unique<juce::AudioParameterChoice> (id, s.name, s.choices, (int) s.def));
                    break;
                case kInteger:
                    owned.push_back (std::make_unique<juce::AudioParameterInt> (id, s.name, (int) s.min, (int) s.max, (int) s.def));
                    break;
                // These ranges are linear and leave out the table's centre. Cutoff at 800 Hz is
                // therefore 780 / 17980 = 0.043 as a normalised value here, not the 0.5 its knob
                // shows.
                default:
                    owned.push_back (std::make_unique<juce::AudioParameterFloat> (id, s.name, juce::NormalisableRange<float> (s.min, s.max), s.def));
                    break;
            }
        }
        const float defaults[] = { 0.5f, 0.5f, 0.0f, 0.0f };
        const char* axes[] = { "X", "Y", "Z", "W" };
        // These must come after the whole table: with 254 parameters before them, the axes land on
        // 254..257, which tPadX relies on.
        for (int a = 0; a < 4; ++a)
            owned.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { juce::String ("pad") + axes[a], 1 },
                                                                         juce::String ("WXYZ ") + axes[a],
                                                                         juce::NormalisableRange<float> (0.0f, 1.0f), defaults[a]));
    }

    std::vector<juce::RangedAudioParameter*> pointers() const
    {
        std::vector<juce::RangedAudioParameter*> p;
        for (auto& o : owned)
            p.push_back (o.get());
        return p;
    }

    // Not range checked: target must be 0..257, so the 100000-range targets have no entry here.
    juce::RangedAudioParameter& operator[] (int target) { return *owned[(size_t) target]; }
};

// Raw bytes as one event, kept exactly as given (malformed ones included).
inline void addBytes (juce::MidiBuffer& buffer, std::initializer_list<int> bytes, int sample = 0)
{
    std::vector<juce::uint8> data;
    for (int b : bytes)
        data.push_back ((juce::uint8) b);
    buffer.addEvent (data.data(), (int) data.size(), sample);
}

inline juce::MidiBuffer cc (int channel, int number, int value)
{
    juce::MidiBuffer b;
    // Channels are 1..16 for callers but 0..15 in the status byte, so channel 10 gives 0xB9.
    addBytes (b, { 0xB0 | (channel - 1), number, value });
    return b;
}

// Velocity 0 makes this a note-off by MIDI convention.
inline juce::MidiBuffer noteOn (int channel, int number, int velocity = 100)
{
    juce::MidiBuffer b;
    addBytes (b, { 0x90 | (channel - 1), number, velocity });
    return b;
}

// Target indexes the tests lean on.
constexpr int tCutoff = 17;      // I CUTOFF, a continuous parameter
constexpr int tResonance = 18;   // I RESONANCE
constexpr int tMute = 0;         // I MUTE, a toggle
constexpr int tKeys = vesk::pelquen::kKeysMode; // a two-way choice
constexpr int tPattern = vesk::pelquen::kPattern;
constexpr int tPadX = 254;
} // namespace vesk::test
