/*
 * Renders the same four seconds of several presets in blocks of different lengths and demands
 * identical samples. render() makes a processor of its own for each pass and joins the blocks into
 * one left and one right stream. The test takes 16-sample blocks as the reference and reports the
 * first sample where another length differs.
 */
#include "ProcessorFixture.h"

#include "model/PelquenPresets.h"

#include <random>
#include <vector>

using namespace vesk::pelquen;

namespace
{
constexpr double rate = 48000.0;
constexpr int prepared = 512;
constexpr int seconds = 4;

// Matches the whole name and returns -1 when no preset has it, which render() reports as a
// failure.
int presetIndex (const char* name)
{
    const auto& presets = getFactoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name)
            return (int) i;
    return -1;
}

// A factory preset playing on the own clock, its effects on and fed by every track; the
// echo and space characters as the case asks.
struct Sound
{
    const char* preset;
    int echoType;
    int spaceType;
};

struct Rendered
{
    std::vector<float> left, right;
};

struct BlockSize : vesk::test::ProcessorFixture
{
    // blockLength 0: lengths drawn between 1 and the prepared size.
    Rendered render (const Sound& s, int blockLength)
    {
        auto p = make (true);
        const int index = presetIndex (s.preset);
        // EXPECT, since ASSERT returns without a value and cannot be used in a function that
        // returns Rendered.
        EXPECT_GE (index, 0) << s.preset;
        p->loadFactoryPreset (index);
        setPlain (*p, kSeqOn, 1.0f);
        setPlain (*p, kEchoOn, 1.0f);
        setPlain (*p, kSpaceOn, 1.0f);
        setPlain (*p, kEchoType, (float) s.echoType);
        setPlain (*p, kSpaceType, (float) s.spaceType);
        for (int t = 0; t < 4; ++t)
        {
            setPlain (*p, paramIndex (t, kEcho), 0.5f);
            setPlain (*p, paramIndex (t, kSpace), 0.5f);
        }
        p->prepareToPlay (rate, prepared);
        p->playing = true;

        Rendered r;
        const int total = seconds * (int) rate;
        juce::AudioBuffer<float> buffer (2, prepared);
        juce::MidiBuffer midi;
        // The fixed seed makes each random pass draw the same run of lengths.
        std::mt19937 random (7);
        std::uniform_int_distribution<int> length (1, prepared);
        for (int done = 0; done < total;)
        {
            // The last block is cut to what is left: 192000 samples in blocks of 17 make 11294
            // full ones and one of 2.
            const int n = juce::jmin (blockLength > 0 ? blockLength : length (random), total - done);
            // Refers to buffer's memory without copying, so the processor sees a block of exactly
            // n samples.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
            p->processBlock (view, midi);
            r.left.insert (r.left.end(), view.getReadPointer (0), view.getReadPointer (0) + n);
            r.right.insert (r.right.end(), view.getReadPointer (1), view.getReadPointer (1) + n);
            done += n;
        }
        return r;
    }
};

// Offline bounces run in long blocks, live play in short ones: both must sound the same.
TEST_F (BlockSize, EchoAndSpaceSoundTheSameAtEveryBlockSize)
{
    const Sound sounds[] = {
        { "INIT", vesk::TapeEcho::tape, vesk::SpaceReverb::hall },
        { "Arroyo Seco", vesk::TapeEcho::digital, vesk::SpaceReverb::plate },
        { "Night Freight", vesk::TapeEcho::bucket, vesk::SpaceReverb::hall },
        { "Malpais", vesk::TapeEcho::reverse, vesk::SpaceReverb::shimmer },
        { "Ruta 40", vesk::TapeEcho::tape, vesk::SpaceReverb::room },
        { "Durango Night", vesk::TapeEcho::tape, vesk::SpaceReverb::cloud },
        { "Caliche", vesk::TapeEcho::bucket, vesk::SpaceReverb::spring },
    };
    for (const auto& s : sounds)
    {
        SCOPED_TRACE (juce::String (s.preset) + ", echo " + juce::String (s.echoType) + ", space " + juce::String (s.spaceType));
        const auto reference = render (s, 16);
        float loudest = 0.0f;
        for (float x : reference.left)
            loudest = juce::jmax (loudest, std::abs (x));
        // Two silent renders would match as well, so the reference must be audible.
        EXPECT_GT (loudest, 0.01f);

        for (int blockLength : { 1, 17, 64, 512, 0 })
        {
            SCOPED_TRACE (blockLength == 0 ? juce::String ("random lengths") : juce::String (blockLength) + "-sample blocks");
            const auto r = render (s, blockLength);
            // Stops here on a length mismatch, since the loop below indexes both renders with one
            // counter.
            ASSERT_EQ (r.left.size(), reference.left.size());
            long long first = -1;
            // Compared exactly, without a tolerance; a NaN counts as a difference too, since it
            // never equals itself.
            for (size_t i = 0; i < r.left.size() && first < 0; ++i)
                if (r.left[i] != reference.left[i] || r.right[i] != reference.right[i])
                    first = (long long) i;
            EXPECT_EQ (first, -1) << "first difference at sample " << first;
        }
    }
}
} // namespace
