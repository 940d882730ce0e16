/*
 * Supplies the fixture that the pad tests share: a processor that does no audio work, a parameter
 * tree built from the instrument's own specs, and an engine created on that tree on request. A
 * test builds the rig, calls make, then moves parameters or axes and calls tick, which advances
 * the clock by hand and passes the time to the engine. The engine works on the rig's tree, so its
 * effects show in the PAD node, the undo manager and the gesture counts. Calls that reach through
 * the engine, such as axis or tick, need make first.
 */
#pragma once

// A small processor with the instrument's 254 parameters and the four pad axes,
// plus a pad engine on it, driven by hand-made clocks instead of its timer.

#include "model/PelquenParams.h"
#include "pad/PadEngine.h"
#include "pad/PelquenPadSetup.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

namespace vesk::test
{
// What DISPLAY holds in programs that open no window. Without DISPLAY the framework tries :0,
// which a window test running beside them may own and take down at any moment; this name
// parses as no display at all.
constexpr const char* kNoDisplay = "none";
// Runs as a static initialiser, and being inline it is one variable however many test files
// include the header. The overwrite flag of 1 matters when DISPLAY is set but empty: with 0,
// setenv would leave the empty value in place. A display that is already named is kept.
inline const bool displayKeptAway = [] {
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == 0)
        setenv ("DISPLAY", kNoDisplay, 1);
    return true;
}();

class BareProcessor : public juce::AudioProcessor
{
public:
    const juce::String getName() const override { return "pad rig"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// With readableTexts, real parameters show short value texts ("1200", "0.35", "35%") as the
// instrument's do, instead of the framework's seven decimals.
inline juce::AudioProcessorValueTreeState::ParameterLayout padRigLayout (bool readableTexts = false)
{
    using namespace vesk::pelquen;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (int i = 0; i < kNumParams; ++i)
    {
        // Parameters are added in spec order, so the loop index is also the position in the
        // processor's list, and the four axes follow at kNumParams to kNumParams + 3.
        const auto& s = getParamSpec (i);
        const juce::ParameterID id { s.id, 1 };
        switch (s.kind)
        {
            case kReal:
            {
                auto attributes = juce::AudioParameterFloatAttributes().withLabel (s.unit);
                if (readableTexts)
                    attributes = attributes.withStringFromValueFunction ([percent = s.unit == "%"] (float v, int) {
                        if (percent)
                            return juce::String (juce::roundToInt (v * 100.0f)) + "%";
                        // 1200 gives "1200" and 0.35 gives "0.35"; abs applies the same limit to
                        // negative values, so -150 has no decimals either.
                        return juce::String (v, std::abs (v) >= 100.0f ? 0 : 2);
                    });
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    id, s.name, juce::NormalisableRange<float> (s.min, s.max), s.def, attributes));
                break;
            }
            case kInteger:
                layout.add (std::make_unique<juce::AudioParameterInt> (
                    id, s.name, (int) s.min, (int) s.max, (int) s.def,
                    juce::AudioParameterIntAttributes().withLabel (s.unit)));
                break;
            case kToggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (id, s.name, s.def > 0.5f));
                break;
            default:
                // Any kind not named above becomes a choice, with the default read as an index
                // into s.choices.
                layout.add (std::make_unique<juce::AudioParameterChoice> (id, s.name, s.choices, (int) s.def));
                break;
        }
    }
    const char* letters[4] = { "X", "Y", "Z", "W" };
    // X and Y start in the middle of their range, Z and W at the bottom.
    const float defaults[4] = { 0.5f, 0.5f, 0.0f, 0.0f };
    for (int i = 0; i < 4; ++i)
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { juce::String ("pad") + letters[i], 1 }, juce::String ("WXYZ ") + letters[i],
            juce::NormalisableRange<float> (0.0f, 1.0f), defaults[i]));
    return layout;
}

// Counts open change gestures per parameter index, and how many were begun.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    std::map<int, int> open, begun;
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override
    {
        // A missing map entry starts at 0, so a begin and its end bring the count back to 0, while
        // begun only ever grows.
        open[index] += starting ? 1 : -1;
        if (starting)
            ++begun[index];
    }
    int openTotal() const
    {
        int n = 0;
        for (const auto& [i, c] : open)
            n += c;
        return n;
    }
};

struct PadRig
{
    // Declared first, so the framework is up before the processor and tree are built and is shut
    // down after they are gone.
    juce::ScopedJuceInitialiser_GUI gui;
    BareProcessor processor;
    juce::UndoManager undo { 30000, 50 };
    juce::AudioProcessorValueTreeState apvts { processor, &undo, "VESK_PELQUEN", padRigLayout() };
    GestureLog gestures;
    std::unique_ptr<pad::Engine> engine;
    double nowMs = 1000.0; // hand-made clock; 0 would read as "no tick yet"

    explicit PadRig (bool readableTexts = false)
        : apvts (processor, &undo, "VESK_PELQUEN", padRigLayout (readableTexts))
    {
        // The list holds the instrument's parameters and the axes, so gestures on both are
        // counted.
        for (auto* p : processor.getParameters())
            p->addListener (&gestures);
    }

    ~PadRig()
    {
        // The engine goes first, while the tree it works on and the log are still whole. The log
        // is destroyed before the processor, so its listeners must be removed here or the
        // parameters would keep pointers to a dead object.
        engine.reset();
        for (auto* p : processor.getParameters())
            p->removeListener (&gestures);
    }

    pad::Engine& make (pad::Engine::Setup setup)
    {
        // The new engine is built before the old one is destroyed. After a second call, references
        // from the first are no longer valid.
        engine = std::make_unique<pad::Engine> (apvts, std::move (setup));
        return *engine;
    }

    pad::Engine& make() { return make (pelquen::makePadSetup (apvts)); }

    // Gives an invalid tree when there is no PAD child; a valid one shares its data with the state
    // and is not a copy.
    juce::ValueTree padNode() { return apvts.state.getChildWithName ("PAD"); }

    juce::RangedAudioParameter* param (int index) { return apvts.getParameter (pelquen::getParamSpec (index).id); }
    // Values here and in setValue are normalised, from 0 to 1, not in the parameter's own unit.
    float value (int index) { return param (index)->getValue(); }
    void setValue (int index, float v) { param (index)->setValueNotifyingHost (v); }
    int gestureIndex (int index) { return param (index)->getParameterIndex(); }

    juce::RangedAudioParameter* axis (int i) { return engine->axes[i]; }
    float axisValue (int i) { return axis (i)->getValue(); }
    void moveAxis (int i, float v) { axis (i)->setValueNotifyingHost (v); }

    // One timer tick, `stepMs` after the previous one.
    void tick (double stepMs = pad::Engine::kTickMs)
    {
        nowMs += stepMs;
        // The second argument is the same clock in whole milliseconds. Going through a 64-bit
        // integer makes a time beyond the 32-bit range wrap, where a direct conversion from double
        // would be undefined.
        engine->tick (nowMs, (juce::uint32) (juce::int64) nowMs);
    }
};
} // namespace vesk::test
