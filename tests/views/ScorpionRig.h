#pragma once

// Shared by the scorpion view's tests: a processor and its view inside a running
// message manager, and a private X server for the tests that need a real window.

#include "lookandfeel/PrivateDisplay.h"
#include "model/KnobMapping.h"
#include "model/PelquenParams.h"
#include "model/UndoNames.h"
#include "processor/Processor.h"
#include "views/ScorpionView.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
// The framework's own message pump on Linux (the modal dispatch loop is compiled out).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vesk::test
{
// Runs the message loop for a while: window events, timers, async calls.
inline void pumpMessages (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    do
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

// Every program of the view's tests gets its own X server: the product's look and feel,
// made the default for its fonts, opens the display, and a shared one (or another
// program's) may go away in the middle of a test.
inline auto* const scorpionDisplay = ::testing::AddGlobalTestEnvironment (new PrivateDisplay);

using View = pelquen::ui::ScorpionView;

struct ScorpionRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<VeskPelquenProcessor> processor;
    std::unique_ptr<View> view;

    explicit ScorpionRig (int width = 692, int height = 362)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<VeskPelquenProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        view = std::make_unique<View> (*processor);
        view->setSize (width, height);
    }

    ~ScorpionRig()
    {
        view.reset();
        processor.reset();
    }

    float plain (int index) const { return processor->rawValues[(size_t) index]->load(); }
    float knob (int index) const { return pelquen::toKnob (index, plain (index)); }

    void setPlain (int index, float value)
    {
        auto* p = processor->params[(size_t) index];
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        p->endChangeGesture();
    }

    void setKnob (int index, float knobPosition) { setPlain (index, pelquen::fromKnob (index, knobPosition)); }

    // The undo history's labels, newest first, after the parameter tree has written
    // every pending move into it.
    juce::StringArray history()
    {
        processor->apvts.copyState();
        juce::StringArray labels;
        for (const auto& d : processor->undoManager.getUndoDescriptions())
            labels.add (pelquen::ui::undoLabelOf (d));
        return labels;
    }
};
} // namespace vesk::test
