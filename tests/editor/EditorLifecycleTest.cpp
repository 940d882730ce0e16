/*
 * Opens and closes editors on a living processor and watches what is left behind. The first case
 * goes through the host's route, createEditorIfNeeded and editorBeingDeleted, and expects the
 * processor to hold no callback or editor pointer afterwards. The second runs processBlock on a
 * thread of its own while editors come and go on the test thread, and expects no allocation there.
 * The two threads talk only through atomics and the processor itself.
 */
#include "support/EditorRig.h"

#include "support/Allocations.h"

#include <atomic>
#include <thread>

using namespace vesk::pelquen;
using vesk::test::EditorRig;

struct EditorLifecycle : EditorRig
{
};

TEST_F (EditorLifecycle, OpensAndClosesTwentyTimesInOneProcess)
{
    // The wrapper type is picked up by the next processor constructed, so it is set just before
    // and put back to undefined just after, or later processors would become standalone too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    processor = std::make_unique<VeskPelquenProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    vesk::test::forgiveXErrors();

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> e (processor->createEditorIfNeeded());
        ASSERT_NE (e, nullptr);
        e->addToDesktop (0);
        e->setVisible (true);
        auto* editorOf = dynamic_cast<VeskPelquenEditor*> (e.get());
        ASSERT_NE (editorOf, nullptr);
        editorOf->holdStep (round % 64); // some state of its own to let go of
        ASSERT_TRUE (waitFor ([&] { return editorOf->ticksRun >= 1; })); // a tick of its timer
        // This must come before the editor is destroyed: it makes the processor forget its active
        // editor, which createEditorIfNeeded would otherwise hand out again in the next round.
        processor->editorBeingDeleted (e.get());
        e.reset();
        EXPECT_FALSE ((bool) processor->onStatus);
        EXPECT_FALSE ((bool) processor->onChange);
        EXPECT_EQ (processor->getActiveEditor(), nullptr);
    }
    // Gives messages left over from the closed editors a chance to run while no editor exists.
    pump (20);
}

TEST_F (EditorLifecycle, OpeningTheEditorWhileAudioRunsAllocatesNothingOnTheAudioThread)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    processor = std::make_unique<VeskPelquenProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    vesk::test::forgiveXErrors();

    processor->prepareToPlay (48000.0, 512);
    processor->playing = true;

    std::atomic<bool> counting { false }, stop { false };
    std::atomic<std::size_t> allocations { 0 };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // Warm up outside the count: the first blocks set the engines going.
        for (int b = 0; b < 64; ++b)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
        }
        std::unique_ptr<vesk::test::AllocationCounter> counter;
        while (! stop.load())
        {
            // The counter is made on the audio thread itself, once, at the first pass that sees
            // counting set; blocks before that are not counted.
            if (counting.load() && counter == nullptr)
                counter = std::make_unique<vesk::test::AllocationCounter>();
            buffer.clear();
            processor->processBlock (buffer, midi);
            if (counter != nullptr)
            {
                allocations = counter->count();
                ++blocks;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    while (! counting.load())
    {
        pump (20);
        counting = true;
    }
    for (int round = 0; round < 3; ++round)
    {
        // Constructed directly, so the processor does not register it as its active editor and a
        // plain reset is enough to close it.
        auto e = std::make_unique<VeskPelquenEditor> (*processor);
        e->addToDesktop (0);
        e->setVisible (true);
        e->holdStep (3);
        e->selectTrack (round);
        // The editor's ticks read the audio thread's values meanwhile.
        ASSERT_TRUE (waitFor ([&] { return e->ticksRun >= 4; }));
        e.reset();
    }
    stop = true;
    // Joined before releaseResources, so no block can run on released resources.
    audio.join();

    // Zero allocations mean something only if enough blocks ran under the counter.
    EXPECT_GT (blocks.load(), 10);
    EXPECT_EQ (allocations.load(), 0u);
    processor->releaseResources();
}
