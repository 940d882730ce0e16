#pragma once

// Shared by the scorpion view's tests: a processor and its view inside a running
// message manager, on the program's private X server for the tests that need a real window.

#include "model/KnobMapping.h"
#include "model/PelquenParams.h"
#include "model/UndoNames.h"
#include "processor/Processor.h"
#include "support/MessagePump.h"
#include "support/PrivateDisplay.h"
#include "views/ScorpionView.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vesk::test
{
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
