#pragma once

#include "processor/Processor.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <memory>

#if defined(__x86_64__) || defined(__i386__)
 #include <xmmintrin.h>
 #define VESK_HAS_MXCSR 1
#endif

namespace vesk::test
{
// Builds processors inside a running message manager, as the standalone wrapper or as a
// plug-in inside a host (the framework decides by the type of the next new plug-in).
struct ProcessorFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;

    static std::unique_ptr<VeskPelquenProcessor> make (bool standalone)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                                 : juce::AudioProcessor::wrapperType_VST3);
        auto p = std::make_unique<VeskPelquenProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return p;
    }

    // Sets a parameter to a plain value the way a host or the editor does.
    static void setPlain (VeskPelquenProcessor& p, int index, float plain)
    {
        auto* param = p.params[(size_t) index];
        param->beginChangeGesture();
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
        param->endChangeGesture();
    }

    static float plain (VeskPelquenProcessor& p, int index)
    {
        return p.rawValues[(size_t) index]->load();
    }

    // Every parameter's plain value.
    static VeskPelquenProcessor::Values valuesOf (const VeskPelquenProcessor& p)
    {
        VeskPelquenProcessor::Values v {};
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = p.rawValues[i]->load();
        return v;
    }

    // Equal within what the host's normalised round trip can lose.
    static bool near (float a, float b, int index)
    {
        const auto& s = vesk::pelquen::getParamSpec (index);
        return std::abs (a - b) <= 1.0e-4f * juce::jmax (1.0f, s.max - s.min);
    }
};

// A play head that reports what the test sets, and remembers the floating-point
// control word it was called under.
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    unsigned int controlWordSeen = 0;
    bool called = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
        auto& self = const_cast<FakePlayHead&> (*this);
        self.called = true;
       #if VESK_HAS_MXCSR
        self.controlWordSeen = _mm_getcsr();
       #endif
        return position;
    }
};
} // namespace vesk::test
