// The scorpion view's frame as the editor's timer runs it 30 times a second: one tick
// with the engine's display, then a paint, at pixel scale 1 and 2. The displays are
// recorded once from a factory preset playing through the processor and replayed, so
// every run draws the same frames. Time per iteration is time per frame.

#include "lookandfeel/LookAndFeel.h"
#include "lookandfeel/Skin.h"
#include "model/PelquenPresets.h"
#include "processor/Processor.h"
#include "views/ScorpionView.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
using namespace vesk::pelquen;
using View = ui::ScorpionView;

constexpr double frameMs = 1000.0 / 30.0;

// Holds what the view needs to run without an editor. Members are built from top to bottom and
// destroyed in reverse, so JUCE is initialised before the look and feel and shut down after it.
struct Scene
{
    juce::ScopedJuceInitialiser_GUI gui;
    LookAndFeel lnf;
    std::unique_ptr<VeskPelquenProcessor> processor;
    std::unique_ptr<View> view;
    std::vector<View::Display> displays;

    Scene()
    {
        lnf.makeDefault();
        currentSkin = 1;
        // A processor picks up this type in its constructor, so it is set just before the
        // construction and put back right after, leaving later processors unaffected.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<VeskPelquenProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        view = std::make_unique<View> (*processor);
        view->setSize (692, 362); // section 01 of the editor

        const auto& presets = getFactoryPresets();
        // Looked up by name, so the preset's place in the table may change. If no preset has the
        // name, nothing is loaded and the recording uses the processor's initial sound.
        for (size_t i = 0; i < presets.size(); ++i)
            if (presets[i].name == "Alacran")
                processor->loadFactoryPreset ((int) i);
        processor->prepareToPlay (48000.0, 400);
        processor->playing = true;
        juce::AudioBuffer<float> buffer (2, 400);
        juce::MidiBuffer midi;
        // Four blocks of 400 samples a tick: 8 s of frames.
        for (int b = 0; b < 4 * 240; ++b)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            if (b % 4 == 3)
                displays.push_back (processor->engine.readDisplay());
        }
    }

    // The default look and feel is cleared while lnf still exists, so JUCE is not left pointing at
    // a destroyed object. The view goes before the processor because it was built with a reference
    // to it.
    ~Scene()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        view.reset();
        processor->releaseResources();
        processor.reset();
    }
};

// Built by the first benchmark that asks for it and shared by the later ones, so the 8 s are
// rendered once and outside the timed loops. Nothing is built while the benchmarks are being
// registered.
Scene& scene()
{
    static Scene s;
    return s;
}

void frames (benchmark::State& state, bool wholeView)
{
    auto& s = scene();
    const float scale = (float) state.range (0);
    auto& view = *s.view;
    // The image has real pixels, 1384 x 724 at scale 2, while the transform below lets the view
    // draw in its own 692 x 362 coordinates.
    juce::Image image (juce::Image::ARGB, juce::roundToInt (692 * scale), juce::roundToInt (362 * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    const juce::Rectangle<float> area { 0.0f, 0.0f, 692.0f, 292.0f };
    double now = 1000.0;
    size_t i = 0;
    for (auto _ : state)
    {
        // The displays start again after 240 frames, but the time keeps rising by one frame a
        // tick, so the view never sees it jump back.
        view.tick (s.displays[i++ % s.displays.size()], now += frameMs, true);
        if (wholeView)
            view.paintEntireComponent (g, false);
        else
            view.paintScorpion (g, area);
        // Makes the compiler treat the drawn pixels as used, so the painting cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetLabel (wholeView ? "tick + whole view" : "tick + animal in light");
    state.counters["fps"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}

// Uses the same ticks and the same 692 x 292 area as the animal benchmark, but hands the scale
// straight to renderLight and has no Graphics to draw into.
void lightOnly (benchmark::State& state)
{
    auto& s = scene();
    auto& view = *s.view;
    double now = 1000.0;
    size_t i = 0;
    for (auto _ : state)
    {
        view.tick (s.displays[i++ % s.displays.size()], now += frameMs, true);
        view.renderLight ({ 0.0f, 0.0f, 692.0f, 292.0f }, (float) state.range (0));
        benchmark::ClobberMemory();
    }
    state.SetLabel ("tick + light buffer, glow and images, no compositing");
}

void wholeView (benchmark::State& state) { frames (state, true); }
void animal (benchmark::State& state) { frames (state, false); }
} // namespace

// The argument is the pixel scale.
BENCHMARK (wholeView)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (animal)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (lightOnly)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
