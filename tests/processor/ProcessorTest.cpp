/*
 * Pins what the processor shows its host without processing any audio: the start state, the fixed
 * answers to host queries, the accepted bus layouts, the program list and the round trip of the
 * saved state. Each test builds its own processors through the fixture's make, so a change made in
 * one test is not seen by another. Expected values come from the parameter specs and factory
 * presets where those exist, and from literals otherwise.
 */
#include "ProcessorFixture.h"

#include "model/PelquenPresets.h"

using namespace vesk::pelquen;

namespace
{
struct Lifecycle : vesk::test::ProcessorFixture {};

TEST_F (Lifecycle, AFreshProcessorHoldsTheStartState)
{
    auto p = make (true);
    EXPECT_EQ (p->presetName, "INIT");
    EXPECT_EQ (p->factoryIndex, 0);
    EXPECT_EQ (p->currentTrack.load(), 0);
    EXPECT_FALSE (p->undoManager.canUndo());
    EXPECT_FALSE (p->undoManager.canRedo());
    EXPECT_EQ (p->bank.patterns[0], getFactoryPresets().front().pattern);
    // Each engine holds its own pending copy of the bank. Comparing both here catches a start-up
    // that fills the processor's bank but forgets to hand it to one of them.
    EXPECT_EQ (p->engine.pendingBank, p->bank);
    EXPECT_EQ (p->crossingEngine.pendingBank, p->bank);
    for (int i = 0; i < kNumParams; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_FLOAT_EQ (p->values[(size_t) i], getParamSpec (i).def);
        EXPECT_FLOAT_EQ (p->lastBlockValues[(size_t) i].load(), getParamSpec (i).def);
    }
    EXPECT_EQ (p->midiChannel.load(), 0);
    EXPECT_EQ (p->midiOutChannel.load(), 1);
    EXPECT_TRUE (p->programChangePicksPresets.load());
    EXPECT_FALSE (p->midiThru.load());
    EXPECT_EQ (p->lastBlockMs.load(), 0u);
}

TEST_F (Lifecycle, FixedAnswersToTheHost)
{
    auto p = make (false);
    EXPECT_EQ (p->getName(), "VESK HALVORINE");
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_FALSE (p->isMidiEffect());
    EXPECT_TRUE (p->hasEditor());
    EXPECT_DOUBLE_EQ (p->getTailLengthSeconds(), 6.0);
    EXPECT_EQ (p->getTotalNumInputChannels(), 0);
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
}

TEST_F (Lifecycle, BusLayoutsTakeMonoOrStereoOutAndNoInput)
{
    using Set = juce::AudioChannelSet;
    struct Case { const char* what; juce::Array<Set> in, out; bool ok; };
    // An empty input list and a disabled input bus both count as no input. A mono or stereo input
    // is refused even though the same output alone would pass, and an empty output list is refused
    // as well.
    const Case cases[] = {
        { "stereo out", {}, { Set::stereo() }, true },
        { "mono out", {}, { Set::mono() }, true },
        { "disabled input, stereo out", { Set::disabled() }, { Set::stereo() }, true },
        { "stereo in", { Set::stereo() }, { Set::stereo() }, false },
        { "mono in", { Set::mono() }, { Set::mono() }, false },
        { "quad out", {}, { Set::quadraphonic() }, false },
        { "5.1 out", {}, { Set::create5point1() }, false },
        { "no output", {}, {}, false },
    };
    auto p = make (false);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.in;
        layout.outputBuses = c.out;
        EXPECT_EQ (p->isBusesLayoutSupported (layout), c.ok);
    }
}

TEST_F (Lifecycle, ProgramsAreTheFactoryPresets)
{
    auto p = make (false);
    const auto& presets = getFactoryPresets();
    ASSERT_EQ (p->getNumPrograms(), 34);
    for (int i = 0; i < 34; ++i)
        EXPECT_EQ (p->getProgramName (i), presets[(size_t) i].name) << i;
    EXPECT_EQ (p->getProgramName (0), "INIT");
    // Valid programs run from 0 to 33, so -1 and 34 sit just outside either end and must give an
    // empty name.
    EXPECT_TRUE (p->getProgramName (-1).isEmpty());
    EXPECT_TRUE (p->getProgramName (34).isEmpty());
    // Program names are fixed: the rename is accepted as a call but must have no effect.
    p->changeProgramName (3, "RENAMED");
    EXPECT_EQ (p->getProgramName (3), presets[3].name);
}

TEST_F (Lifecycle, TheParameterStateSurvivesASaveAndRestore)
{
    auto source = make (false);
    setPlain (*source, kTempo, 97.0f);
    setPlain (*source, paramIndex (2, kCutoff), 1234.0f);
    juce::MemoryBlock blob;
    source->getStateInformation (blob);

    auto target = make (false);
    target->setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_NEAR (plain (*target, kTempo), 97.0f, 1.0e-3f);
    EXPECT_NEAR (plain (*target, paramIndex (2, kCutoff)), 1234.0f, 0.05f);

    // Blobs that are not ours change nothing.
    const char junk[] = "VC2!\x05\x00\x00\x00<x/>";
    // The explicit size matters because the text has zero bytes inside it; sizeof also counts the
    // closing zero. The tempo check below covers both this call and the null one.
    target->setStateInformation (junk, (int) sizeof (junk));
    target->setStateInformation (nullptr, 0);
    EXPECT_NEAR (plain (*target, kTempo), 97.0f, 1.0e-3f);
}

} // namespace
