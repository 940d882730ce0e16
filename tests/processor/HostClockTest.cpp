#include "ProcessorFixture.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace vesk::pelquen;
using vesk::test::FakePlayHead;

namespace
{
constexpr int cell = 16; // the engine's sub-block

// Four tracks at different speeds and lengths; every trig plays (condition ALWAYS), some
// late by micro timing. Notes are short so the voices rest between them.
Pattern busyPattern()
{
    Pattern p;
    const int speeds[4] = { 4, 5, 3, 6 };   // 1x, 1.5x, 0.75x, 2x
    const int lengths[4] = { 16, 12, 7, 5 };
    for (int t = 0; t < 4; ++t)
    {
        auto& track = p.tracks[(size_t) t];
        track.speed = speeds[t];
        track.length = lengths[t];
        for (int k = 0; k < track.length; ++k)
        {
            if ((k + t) % 3 == 1)
                continue;
            auto& step = track.steps[(size_t) k];
            step.trig = true;
            step.micro = (std::int8_t) ((k % 4 == 2) ? 7 * (t + 1) % 24 : 0);
            step.setLock (kLength, 1.0f);
            step.setLock (kARelease, 2.0f);
        }
    }
    return p;
}

// Every trig time of the pattern from `from` up to `to` beats, counted from beat 0.
std::vector<double> trigTimes (const Pattern& p, double swing, double from, double to)
{
    std::vector<double> times;
    for (const auto& track : p.tracks)
    {
        const double unit = 0.25 / getSpeedFactor (track.speed);
        const auto first = (std::int64_t) std::floor (from / unit) - 2;
        for (auto n = std::max<std::int64_t> (first, 0); n * unit < to + unit; ++n)
        {
            const auto& step = track.steps[(size_t) (n % track.length)];
            if (! step.trig)
                continue;
            const double t = (double) n * unit + ((n & 1) != 0 ? swing * unit : 0.0) + step.micro / 48.0 * unit;
            if (t >= from && t < to)
                times.push_back (t);
        }
    }
    std::sort (times.begin(), times.end());
    return times;
}

juce::AudioPlayHead::PositionInfo position (double bpm, double ppq, bool isPlaying)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (bpm);
    info.setPpqPosition (ppq);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    info.setIsPlaying (isPlaying);
    return info;
}

// A song as a host plays it: tempo changes and jumps at given samples.
struct Song
{
    double rate = 48000.0;
    double bpm = 120.0;
    double startPpq = 0.0;
    double seconds = 60.0;
    int prepared = 512;
    struct Change
    {
        long long at;     // host sample
        double bpm;       // tempo from here on
        double jumpTo;    // position from here on; NaN: goes on
    };
    std::vector<Change> changes;
};

// Block lengths: fixed, or drawn between 1 and the prepared size.
struct Blocks
{
    const char* name;
    int fixed;
    unsigned seed = 0;
};

struct Render
{
    std::vector<float> left, right;
    std::uint64_t triggers = 0;
    float swing = 0.0f; // the SWING value the engine played
    std::vector<long long> triggerCells; // with 16-sample blocks: the sub-block of each trigger
};

struct HostClock : vesk::test::ProcessorFixture
{
    // How the play head reports: a position in beats on every block; only where the host has
    // something new to say (the first block, a jump, a tempo change), as LV2 hosts do; or
    // on every block but in samples only, with no beats (as Ardour does for LV2).
    // Or in beats rounded to ticks of 1/1920 beat, as Ardour gives them to a VST3 plug-in.
    enum class Report { everyBlock, changes, samplesOnly, ticks };

    Render play (const Song& song, const Blocks& blocks, Report how = Report::everyBlock, float swingValue = 0.2f)
    {
        auto p = make (false);
        p->setPatternTo (busyPattern(), "busy");
        setPlain (*p, kSeqOn, 1.0f);
        setPlain (*p, kSwing, swingValue);
        // Timing only: the effects would only cost time here (another test covers them).
        setPlain (*p, kEchoOn, 0.0f);
        setPlain (*p, kSpaceOn, 0.0f);
        FakePlayHead head;
        p->setPlayHead (&head);
        p->prepareToPlay (song.rate, song.prepared);

        Render r;
        r.swing = plain (*p, kSwing);
        const auto total = (long long) std::llround (song.seconds * song.rate);
        r.left.reserve ((size_t) total);
        r.right.reserve ((size_t) total);
        juce::AudioBuffer<float> buffer (2, song.prepared);
        juce::MidiBuffer midi;
        std::mt19937 random (blocks.seed);
        std::uniform_int_distribution<int> length (1, song.prepared);

        double bpm = song.bpm;
        double anchorPpq = song.startPpq;
        long long anchorSample = 0;
        long long anchorFrame = std::llround (song.startPpq * 60.0 / bpm * song.rate);
        size_t nextChange = 0;
        bool report = true;
        long long done = 0;
        while (done < total)
        {
            int n = blocks.fixed > 0 ? blocks.fixed : length (random);
            n = (int) std::min<long long> (n, total - done);
            if (nextChange < song.changes.size() && done + n > song.changes[nextChange].at)
            {
                // The host starts a block where its tempo or position changes.
                const auto& c = song.changes[nextChange];
                if (done < c.at)
                    n = (int) (c.at - done);
                else
                {
                    anchorPpq = std::isnan (c.jumpTo) ? anchorPpq + (double) (done - anchorSample) / song.rate * bpm / 60.0
                                                      : c.jumpTo;
                    anchorFrame = std::isnan (c.jumpTo) ? anchorFrame + (done - anchorSample)
                                                        : std::llround (c.jumpTo * 60.0 / bpm * song.rate);
                    anchorSample = done;
                    bpm = c.bpm;
                    report = true;
                    ++nextChange;
                }
            }

            double ppq = anchorPpq + (double) (done - anchorSample) / song.rate * bpm / 60.0;
            if (how == Report::ticks)
                ppq = std::round (ppq * 1920.0) / 1920.0;
            if (how == Report::samplesOnly)
            {
                juce::AudioPlayHead::PositionInfo info;
                info.setBpm (bpm);
                info.setTimeInSamples (anchorFrame + (done - anchorSample));
                info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
                info.setIsPlaying (true);
                head.position = info;
            }
            else if (how == Report::everyBlock || report)
                head.position = position (bpm, ppq, true);
            else
                head.position = {};
            report = false;

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
            const auto before = p->engine.triggerCount.load();
            p->processBlock (view, midi);
            const auto added = p->engine.triggerCount.load() - before;
            r.triggers += added;
            if (blocks.fixed == cell)
                for (std::uint64_t k = 0; k < added; ++k)
                    r.triggerCells.push_back (done / cell);
            r.left.insert (r.left.end(), view.getReadPointer (0), view.getReadPointer (0) + n);
            r.right.insert (r.right.end(), view.getReadPointer (1), view.getReadPointer (1) + n);
            done += n;
        }
        p->setPlayHead (nullptr);
        return r;
    }

    // The largest difference between two renders, and where it first appears.
    static std::pair<float, long long> difference (const Render& a, const Render& b)
    {
        float most = 0.0f;
        long long first = -1;
        const size_t n = std::min (a.left.size(), b.left.size());
        for (size_t i = 0; i < n; ++i)
        {
            const float d = std::max (std::abs (a.left[i] - b.left[i]), std::abs (a.right[i] - b.right[i]));
            if (d > 0.0f && first < 0)
                first = (long long) i;
            most = std::max (most, d);
        }
        return { most, first };
    }
};

//==============================================================================
// Every trig of the pattern plays exactly once, in the sub-block that holds its time, for
// any block size a host sends: the same sound as 16-sample blocks.
struct HostCase
{
    const char* name;
    Song song;
    std::vector<Blocks> blocks;
};

const HostCase hostCases[] = {
    { "At48kHz90BpmIn480Blocks", { 48000.0, 90.0, 0.0, 60.0, 480 }, { { "480", 480 }, { "256", 256 } } },
    { "At44kHz120Bpm", { 44100.0, 120.0, 0.0, 60.0, 1024 }, { { "1024", 1024 }, { "random", 0, 1 } } },
    { "At44kHz174Bpm", { 44100.0, 174.0, 0.0, 60.0, 2048 }, { { "2048", 2048 }, { "17", 17 } } },
    { "At48kHz124Bpm", { 48000.0, 124.0, 0.0, 60.0, 4096 }, { { "4096", 4096 }, { "random", 0, 2 } } },
    { "At96kHz140Bpm", { 96000.0, 140.0, 0.0, 60.0, 480 }, { { "480", 480 }, { "random", 0, 3 } } },
    { "At192kHz300Bpm", { 192000.0, 300.0, 0.0, 60.0, 1000 }, { { "1000", 1000 } } },
    { "At44kHz20Bpm", { 44100.0, 20.0, 0.0, 60.0, 333 }, { { "random", 0, 4 } } },
    // Far into a song: a day at 140 BPM.
    { "ADayIntoTheSong", { 48000.0, 140.0, 201600.0, 60.0, 512 }, { { "480", 480 }, { "random", 0, 5 } } },
};

void PrintTo (const HostCase& c, std::ostream* os)
{
    *os << c.name;
}

struct HostBlocks : HostClock, ::testing::WithParamInterface<HostCase>
{
};

TEST_P (HostBlocks, EveryTrigPlaysOnceInItsSubBlockWhateverTheBlockSize)
{
    const auto& s = GetParam().song;
    const auto pattern = busyPattern();

    const auto reference = play (s, { "16", cell });
    const double beatsPerSample = s.bpm / 60.0 / s.rate;
    const double end = s.startPpq + std::llround (s.seconds * s.rate) * beatsPerSample;
    const auto cells = std::llround (s.seconds * s.rate) / cell;
    std::vector<long long> expected;
    for (const double t : trigTimes (pattern, reference.swing, s.startPpq, end))
    {
        // A time on a sub-block's first sample belongs to that sub-block.
        const auto at = (long long) std::floor ((t - s.startPpq) / beatsPerSample / cell + 1.0e-7);
        if (at < cells)
            expected.push_back (at);
    }
    ASSERT_EQ (reference.triggerCells.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
        ASSERT_EQ (reference.triggerCells[k], expected[k]) << "trig " << k;

    for (const auto& b : GetParam().blocks)
    {
        SCOPED_TRACE (b.name);
        const auto r = play (s, b);
        EXPECT_EQ (r.triggers, reference.triggers);
        const auto [most, first] = difference (r, reference);
        EXPECT_EQ (most, 0.0f) << "first at sample " << first;
    }
}

INSTANTIATE_TEST_SUITE_P (HostClock, HostBlocks, ::testing::ValuesIn (hostCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// An LV2 host sends a position only when its transport changes: the blocks between carry
// on from the last one reported.
TEST_F (HostClock, APlayHeadThatReportsOnlyChangesPlaysAsOneThatReportsEveryBlock)
{
    Song song { 48000.0, 124.0, 0.0, 20.0, 512 };
    song.changes = {
        { 48000 * 4 + 100, 124.0, 32.0 },             // a jump forwards
        { 48000 * 8 + 7, 97.0, std::nan ("") },     // a tempo change
        { 48000 * 12 + 300, 97.0, 3.0 },             // a jump back
        { 48000 * 16 + 11, 160.0, std::nan ("") },
    };
    for (const Blocks& b : { Blocks { "512", 512 }, Blocks { "random", 0, 9 } })
    {
        SCOPED_TRACE (b.name);
        const auto every = play (song, b, Report::everyBlock);
        const auto changes = play (song, b, Report::changes);
        EXPECT_GT (every.triggers, 100u);
        EXPECT_EQ (changes.triggers, every.triggers);
        const auto [most, first] = difference (changes, every);
        EXPECT_EQ (most, 0.0f) << "first at sample " << first;
    }
}
// Ardour gives an LV2 plug-in its position in samples, and no beats: the beats follow
// from the samples, and carry on through a tempo change. It gives a VST3 plug-in beats
// rounded to ticks: the sequencer keeps its own grid through the rounding.
TEST_F (HostClock, PositionsInSamplesOrTicksPlayAsExactBeats)
{
    Song song { 48000.0, 120.0, 0.0, 20.0, 512 };
    song.changes = {
        { 48000 * 4 + 100, 120.0, 32.0 },           // a locate
        { 48000 * 8 + 7, 97.0, std::nan ("") },     // a tempo change
        { 48000 * 14 + 11, 160.0, std::nan ("") },
    };
    for (const Blocks& b : { Blocks { "512", 512 }, Blocks { "random", 0, 11 } })
    {
        SCOPED_TRACE (b.name);
        const auto beats = play (song, b, Report::everyBlock);
        EXPECT_GT (beats.triggers, 100u);
        for (const auto how : { Report::samplesOnly, Report::ticks })
        {
            SCOPED_TRACE (how == Report::ticks ? "ticks" : "samples");
            const auto other = play (song, b, how);
            EXPECT_EQ (other.triggers, beats.triggers);
            const auto [most, first] = difference (other, beats);
            EXPECT_EQ (most, 0.0f) << "first at sample " << first;
        }
    }
}
} // namespace
