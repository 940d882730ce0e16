#pragma once

#include "editor/Editor.h"
#include "editor/EditorSettings.h"
#include "support/MessagePump.h"
#include "support/PrivateDisplay.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace vesk::test
{
// A processor (as the standalone app's or a host's) and its editor, in a home of their own;
// the process-wide skin and default look and feel are put back afterwards.
struct EditorRig : ::testing::Test, MessageLoop
{
    juce::ScopedJuceInitialiser_GUI gui;
    TempHome home;
    int savedSkin = pelquen::currentSkin;
    std::unique_ptr<VeskPelquenProcessor> processor;
    std::unique_ptr<VeskPelquenEditor> editor;

    ~EditorRig() override
    {
        editor.reset();
        processor.reset();
        pelquen::currentSkin = savedSkin;
    }

    void open (bool standalone = true)
    {
        forgiveXErrors();
        juce::AudioProcessor::setTypeOfNextNewPlugin (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                                 : juce::AudioProcessor::wrapperType_VST3);
        processor = std::make_unique<VeskPelquenProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        editor = std::make_unique<VeskPelquenEditor> (*processor);
    }

    // Runs the loop until the editor's timer has ticked `count` more times (a loaded machine
    // ticks late: waiting a fixed time may see none).
    bool waitForTicks (int count = 1, int maxMs = kPatienceMs)
    {
        const auto target = editor->ticksRun + (juce::uint32) count;
        return waitFor ([this, target] { return editor->ticksRun >= target; }, maxMs);
    }

    // Past the naming once more after a release: at least that long, then until it has run
    // (a loaded machine fires it late) and a tick came after it.
    bool settleNaming (int atLeastMs = 350)
    {
        pump (atLeastMs);
        return waitFor ([this] { return ! editor->nameAgain.isTimerRunning(); }) && waitForTicks (1);
    }

    // Writes the editor's settings file before the editor opens.
    static void storeSettings (const juce::String& skin, const juce::String& scale)
    {
        juce::PropertiesFile file (pelquen::settings::options());
        if (skin.isNotEmpty())
            file.setValue ("skin", skin);
        if (scale.isNotEmpty())
            file.setValue ("scale", scale);
        ASSERT_TRUE (file.saveIfNeeded());
    }

    VeskPelquenEditor::TrackControl& controlOf (int entry)
    {
        for (auto& c : editor->trackControls)
            if (c.entry == entry)
                return c;
        throw std::runtime_error ("no control for the entry");
    }

    template <typename Widget>
    Widget& widgetOf (int entry)
    {
        auto* w = dynamic_cast<Widget*> (controlOf (entry).widget);
        if (w == nullptr)
            throw std::runtime_error ("the control is of another kind");
        return *w;
    }

    float plain (int index) const { return processor->rawValues[(size_t) index]->load(); }

    void setPlain (int index, float value)
    {
        auto* param = processor->params[(size_t) index];
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    const pelquen::Step& stepOf (int track, int step) const
    {
        return processor->bank.patterns[(size_t) processor->patternSlot()].tracks[(size_t) track].steps[(size_t) step];
    }

    // Undo and redo reach the pattern tree; the processor's tick decodes the bank again.
    void undo()
    {
        processor->undoManager.undo();
        processor->timerCallback();
    }
};

// Host gestures and parameter changes as a host sees them, by parameter index.
struct HostView : juce::AudioProcessorListener
{
    juce::Array<int> begins, ends, changes;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override { changes.add (i); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { begins.add (i); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { ends.add (i); }
};
} // namespace vesk::test
