#include "engine/Mixer.h"
#include "engine/TapeEcho.h"
#include "support/EveryTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

struct Run
{
    std::vector<float> left, right;
};

// Feeds `in` (left and right alike unless rightSilent) through the echo in 512-sample blocks.
Run render (vesk::TapeEcho& echo, const std::vector<float>& in, const vesk::TapeEcho::Params& p, bool rightSilent = false)
{
    Run r;
    r.left.assign (in.size(), 0.0f);
    r.right.assign (in.size(), 0.0f);
    const std::vector<float> silence (in.size(), 0.0f);
    for (std::size_t pos = 0; pos < in.size(); pos += 512)
    {
        const int n = static_cast<int> (std::min<std::size_t> (512, in.size() - pos));
        echo.process (in.data() + pos, (rightSilent ? silence.data() : in.data()) + pos, r.left.data() + pos,
                      r.right.data() + pos, n, p);
    }
    return r;
}

std::vector<float> impulse (std::size_t length, float amplitude = 1.0f)
{
    std::vector<float> v (length, 0.0f);
    v[0] = amplitude;
    return v;
}

std::size_t argmaxAbs (const std::vector<float>& v)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < v.size(); ++i)
        if (std::abs (v[i]) > std::abs (v[best]))
            best = i;
    return best;
}

const char* typeName (int t)
{
    static const char* names[] = { "TAPE", "DIGITAL", "BUCKET", "REVERSE" };
    return names[t];
}
} // namespace

TEST (TapeEcho, PreparedMemoryHoldsFourSecondsPlusGuard)
{
    vesk::TapeEcho echo;
    echo.prepare (kRate);
    EXPECT_EQ (echo.getMemoryLength(), 192016);
    echo.prepare (0.0);
    EXPECT_EQ (echo.getSampleRate(), 44100.0);
    EXPECT_EQ (echo.getMemoryLength(), 176416);
}

TEST (TapeEcho, UnpreparedEchoLeavesTheOutputAlone)
{
    vesk::TapeEcho echo;
    std::vector<float> in (64, 1.0f), outL (64, 0.25f), outR (64, 0.25f);
    echo.process (in.data(), in.data(), outL.data(), outR.data(), 64, {});
    EXPECT_TRUE (std::all_of (outL.begin(), outL.end(), [] (float x) { return x == 0.25f; }));
}

// Every character and every ECHO TIME choice at 120 BPM in 4/4: the first repeat of an
// impulse arrives at the tempo-synced delay. DIGITAL has no wow, so it lands on the sample;
// TAPE and BUCKET swing by their wow depth (and BUCKET's output filters lag a few samples);
// REVERSE's strongest reading from a cleared echo comes when its full-weight head passes
// the impulse, one window H after it was written.
TEST (TapeEcho, FirstRepeatArrivesAtTheSyncedDelayForEveryCharacter)
{
    const double tapeSwing = 0.25 * (0.0035 + 0.0006) * kRate;        // about 49 samples
    const double bucketSwing = 0.35 * 0.25 * (0.0035 + 0.0006) * kRate; // about 17 samples
    for (int type = 0; type < 4; ++type)
        for (int choice = 0; choice < 12; ++choice)
        {
            SCOPED_TRACE (testing::Message() << typeName (type) << " choice " << choice);
            const double delay = vesk::pelquen::Mixer::echoDelaySamples (kRate, static_cast<float> (choice), 120.0, 4);
            vesk::TapeEcho::Params p;
            p.time = delay;
            p.feedback = 0.0f;
            p.level = 1.0f;
            p.type = type;
            vesk::TapeEcho echo;
            echo.prepare (kRate);
            const auto expectedDelay = type == vesk::TapeEcho::reverse ? std::min (delay, 96000.0) - 1.0 : delay;
            const auto out = render (echo, impulse (static_cast<std::size_t> (expectedDelay) + 400), p);
            const auto at = static_cast<double> (argmaxAbs (out.left));
            switch (type)
            {
                case vesk::TapeEcho::digital:
                    EXPECT_EQ (at, delay);
                    EXPECT_FLOAT_EQ (out.left[static_cast<std::size_t> (at)], 1.0f);
                    break;
                case vesk::TapeEcho::tape: EXPECT_NEAR (at, delay, tapeSwing + 2.0); break;
                case vesk::TapeEcho::bucket: EXPECT_NEAR (at, delay, bucketSwing + 8.0); break;
                default: EXPECT_NEAR (at, expectedDelay, 2.0); break;
            }
            EXPECT_EQ (argmaxAbs (out.right), static_cast<std::size_t> (at)) << "both channels alike";
        }
}

TEST (TapeEcho, ReverseReadsTheMemoryBackwards)
{
    // Two impulses, the second at half level 10 samples later. Played forward the loud one
    // comes first; REVERSE must give the quiet one first and nothing 10 samples after the loud.
    for (int type : { (int) vesk::TapeEcho::digital, (int) vesk::TapeEcho::reverse })
    {
        SCOPED_TRACE (typeName (type));
        vesk::TapeEcho::Params p;
        p.time = 2000.0;
        p.feedback = 0.0f;
        p.level = 1.0f;
        p.type = type;
        vesk::TapeEcho echo;
        echo.prepare (kRate);
        std::vector<float> in (6000, 0.0f);
        in[0] = 1.0f;
        in[10] = 0.5f;
        const auto out = render (echo, in, p);
        const std::size_t loud = argmaxAbs (out.left);
        ASSERT_GT (loud, 10u);
        const float before = out.left[loud - 10] / out.left[loud];
        const float after = out.left[loud + 10] / out.left[loud];
        if (type == vesk::TapeEcho::reverse)
        {
            EXPECT_NEAR (before, 0.5f, 0.02f);
            EXPECT_NEAR (after, 0.0f, 0.01f);
        }
        else
        {
            EXPECT_NEAR (before, 0.0f, 1e-6f);
            EXPECT_NEAR (after, 0.5f, 1e-6f);
        }
    }
}

TEST (TapeEcho, ReverseDelayIsCutToHalfTheMemory)
{
    vesk::TapeEcho::Params p;
    p.time = 150000.0;
    p.type = vesk::TapeEcho::reverse;
    vesk::TapeEcho echo;
    echo.prepare (kRate);
    float l = 0.0f, r = 0.0f;
    echo.process (nullptr, nullptr, &l, &r, 1, p);
    EXPECT_NEAR (echo.getDelay(), 96000.0, 1e-9);
    p.type = vesk::TapeEcho::tape;
    echo.process (nullptr, nullptr, &l, &r, 1, p);
    EXPECT_NEAR (echo.getDelay(), 150000.0, 1e-9);
}

TEST (TapeEcho, ChangingTheCharacterClearsTheMemory)
{
    for (int from = 0; from < 4; ++from)
    {
        const int to = (from + 1) % 4;
        SCOPED_TRACE (testing::Message() << typeName (from) << " -> " << typeName (to));
        vesk::TapeEcho::Params p;
        p.time = 3000.0;
        p.feedback = 0.9f;
        p.level = 1.0f;
        p.type = from;
        vesk::TapeEcho echo;
        echo.prepare (kRate);
        std::vector<float> burst (6000, 0.0f);
        std::fill (burst.begin(), burst.begin() + 200, 0.5f);
        const auto ringing = render (echo, burst, p);
        ASSERT_GT (std::abs (ringing.left[argmaxAbs (ringing.left)]), 0.05f);

        p.type = to;
        const auto after = render (echo, std::vector<float> (20000, 0.0f), p);
        EXPECT_EQ (echo.getCurrentType(), to);
        EXPECT_EQ (std::abs (after.left[argmaxAbs (after.left)]), 0.0f);
        EXPECT_EQ (std::abs (after.right[argmaxAbs (after.right)]), 0.0f);
    }
}

TEST (TapeEcho, FeedbackStaysBoundedForLoudInput)
{
    // Full-scale noise at four times over, maximum feedback: the stored signal is the input
    // plus a feedback of at most 2 (linear) or 1/k (saturator); the Catmull-Rom read can
    // overshoot its neighbours by a quarter of their spread.
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-4.0f, 4.0f);
    std::vector<float> noise (48000 * 3);
    for (auto& x : noise)
        x = dist (rng);
    noise.resize (48000 * 6, 0.0f);

    for (int type = 0; type < 4; ++type)
        for (float feedback : { 1.0f, 1.05f, 7.0f })
        {
            SCOPED_TRACE (testing::Message() << typeName (type) << " feedback " << feedback);
            vesk::TapeEcho::Params p;
            p.time = 700.0;
            p.feedback = feedback;
            p.level = 1.0f;
            p.type = type;
            vesk::TapeEcho echo;
            echo.prepare (kRate);
            const auto out = render (echo, noise, p);
            const float bound = (4.0f + 2.0f) * 2.0f;
            for (const auto* ch : { &out.left, &out.right })
                for (float x : *ch)
                {
                    ASSERT_TRUE (std::isfinite (x));
                    ASSERT_LT (std::abs (x), bound);
                }
        }
}

TEST (TapeEcho, DigitalUnityFeedbackKeepsALowBandToneAtLevel)
{
    // A 1 kHz tone sits well inside the 30 Hz .. 4.2 kHz feedback band: with feedback 1 its
    // repeats lose only what the one-pole tone filter takes (about 5% per pass at 1 kHz).
    vesk::TapeEcho::Params p;
    p.time = 4800.0;
    p.feedback = 1.0f;
    p.level = 1.0f;
    p.type = vesk::TapeEcho::digital;
    vesk::TapeEcho echo;
    echo.prepare (kRate);
    std::vector<float> in (4800 * 6, 0.0f);
    for (int i = 0; i < 2400; ++i)
        in[static_cast<std::size_t> (i)] = 0.5f * static_cast<float> (std::sin (2.0 * M_PI * 1000.0 * i / kRate));
    const auto out = render (echo, in, p);
    auto peakOfRepeat = [&] (int k) {
        float m = 0.0f;
        for (int i = 4800 * k + 1200; i < 4800 * k + 2400; ++i)
            m = std::max (m, std::abs (out.left[static_cast<std::size_t> (i)]));
        return m;
    };
    EXPECT_NEAR (peakOfRepeat (1), 0.5f, 1e-3f);
    const float second = peakOfRepeat (2);
    EXPECT_GT (second, 0.42f);
    EXPECT_LT (second, 0.5f);
    EXPECT_GT (peakOfRepeat (5), 0.3f);
}

TEST (TapeEcho, PingPongAlternatesSides)
{
    vesk::TapeEcho::Params p;
    p.time = 1000.0;
    p.feedback = 1.0f;
    p.tone = 16000.0f;
    p.level = 1.0f;
    p.pingPong = true;
    p.type = vesk::TapeEcho::digital;
    vesk::TapeEcho echo;
    echo.prepare (kRate);
    auto in = impulse (3500);
    const auto out = render (echo, in, p, true);
    auto energy = [] (const std::vector<float>& v, int from) {
        double e = 0.0;
        for (int i = from - 50; i < from + 200; ++i)
            e += v[static_cast<std::size_t> (i)] * v[static_cast<std::size_t> (i)];
        return e;
    };
    // Only the long, faint tail of the 30 Hz low-cut reaches the other side.
    EXPECT_NEAR (out.left[1000], 0.5f, 1e-6f); // the inputs are mixed to mono
    EXPECT_LT (energy (out.right, 1000), 1e-12);
    EXPECT_GT (energy (out.right, 2000), 1e4 * energy (out.left, 2000));
    EXPECT_GT (energy (out.left, 3000), 1e4 * energy (out.right, 3000));
    EXPECT_GT (energy (out.left, 3000), 0.01);
}

namespace
{
// The echo as the description has them, one sample at a time, with the library's sines for
// the wow and the flutter and a modulo on every memory index.
struct ReferenceEcho
{
    double sr;
    int type;
    std::vector<float> bl, br;
    int w = 0;
    double delay = 0, wow = 0, flutter = 0, reverse = 0;
    float toneL = 0, toneR = 0, tone2L = 0, tone2R = 0, lowL = 0, lowR = 0;

    ReferenceEcho (double rate, int t) : sr (rate), type (t), bl ((size_t) (int) (4 * rate) + 16), br (bl.size()) {}

    float read (const std::vector<float>& m, double p) const
    {
        const int h = (int) m.size(), I = (int) p;
        const float f = (float) (p - I);
        const float y0 = m[(size_t) ((I - 1 + h) % h)], y1 = m[(size_t) (I % h)], y2 = m[(size_t) ((I + 1) % h)],
                    y3 = m[(size_t) ((I + 2) % h)];
        return y1 + f * (0.5f * (y2 - y0) + f * (y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3 + f * (0.5f * (y3 - y0) + 1.5f * (y1 - y2))));
    }

    void run (const float* inL, const float* inR, float* outL, float* outR, int n, const vesk::TapeEcho::Params& p)
    {
        const int h = (int) bl.size(), m = h - 8;
        const bool isReverse = type == 3, bucket = type == 2, digital = type == 1;
        const double target = p.time < 1 ? 1.0 : std::min (p.time, isReverse ? h / 2 - 8.0 : (double) m);
        if (delay <= 0)
            delay = target;
        const double v = 1.0 - std::exp (-1.0 / ((digital ? 0.01 : 0.12) * sr));
        const float f = std::clamp (bucket ? std::min (p.tone, 3000.0f) : p.tone, 200.0f, 16000.0f);
        const float g = (float) (1.0 - std::exp (-2.0 * M_PI * f / sr));
        const float c = (float) (1.0 - std::exp (-2.0 * M_PI * (digital ? 30.0 : bucket ? 140.0 : 90.0) / sr));
        const double depth = digital ? 0.0 : bucket ? std::clamp (0.35 * p.wow, 0.0, 0.35) : std::clamp ((double) p.wow, 0.0, 1.0);
        const float k = bucket ? 1.8f : 1.1f, F = std::clamp (p.feedback, 0.0f, 1.05f);
        const bool linear = digital && F <= 1.0f;
        auto shape = [k, linear] (float y) {
            if (linear)
                return std::clamp (y, -2.0f, 2.0f);
            const float z = std::clamp (y * k, -3.0f, 3.0f);
            return z * (z * z + 27.0f) / (9.0f * z * z + 27.0f) / k;
        };
        auto wrap = [h] (double pos) {
            while (pos < 0)
                pos += h;
            return pos;
        };
        auto frac = [] (double x) { return x - std::floor (x); };
        for (int j = 0; j < n; ++j)
        {
            delay += (target - delay) * v;
            float eL, eR;
            if (isReverse)
            {
                const double H = std::max (delay, 64.0), a = frac (reverse), b = frac (reverse + 0.5);
                const double posA = wrap (w - std::clamp (2 * a * H + 1, 1.0, (double) m));
                const double posB = wrap (w - std::clamp (2 * b * H + 1, 1.0, (double) m));
                const float wA = (float) (1 - std::abs (2 * a - 1)), wB = (float) (1 - std::abs (2 * b - 1));
                eL = wA * read (bl, posA) + wB * read (bl, posB);
                eR = wA * read (br, posA) + wB * read (br, posB);
                reverse = frac (reverse + 1 / H);
            }
            else
            {
                double d = delay + depth * (0.0035 * sr * std::sin (2 * M_PI * wow) + 0.0006 * sr * std::sin (2 * M_PI * flutter));
                d = std::clamp (d, 1.0, (double) m);
                const double pos = wrap (w - d);
                eL = read (bl, pos);
                eR = read (br, pos);
            }
            float xL = (toneL += (eL - toneL) * g), xR = (toneR += (eR - toneR) * g);
            if (bucket)
            {
                xL = (tone2L += (xL - tone2L) * g);
                xR = (tone2R += (xR - tone2R) * g);
            }
            lowL += (xL - lowL) * c;
            lowR += (xR - lowR) * c;
            const float hL = xL - lowL, hR = xR - lowR;
            if (p.pingPong)
            {
                bl[(size_t) w] = (inL[j] + inR[j]) * 0.5f + shape (F * hR);
                br[(size_t) w] = shape (F * hL);
            }
            else
            {
                bl[(size_t) w] = inL[j] + shape (F * hL);
                br[(size_t) w] = inR[j] + shape (F * hR);
            }
            w = (w + 1) % h;
            outL[j] += (bucket ? hL : eL) * p.level;
            outR[j] += (bucket ? hR : eR) * p.level;
            wow = frac (wow + (bucket ? 0.9 : 0.55) / sr);
            flutter = frac (flutter + 6.3 / sr);
        }
    }
};

// Runs the echo and the reference above side by side over calls of `call` samples (`before`
// may change the parameters ahead of each call, given its first sample) and expects them
// within a relative 1e-5 of the reference's peak.
void expectFollowsReference (vesk::TapeEcho& echo, ReferenceEcho& ref, vesk::TapeEcho::Params p,
                             const std::vector<float>& inL, const std::vector<float>& inR, int call,
                             const std::function<void (int, vesk::TapeEcho::Params&)>& before = {})
{
    const int length = static_cast<int> (inL.size());
    std::vector<float> gotL (inL.size()), gotR (inL.size()), wantL (inL.size()), wantR (inL.size());
    for (int pos = 0; pos < length; pos += call)
    {
        const int n = std::min (call, length - pos);
        if (before)
            before (pos, p);
        echo.process (inL.data() + pos, inR.data() + pos, gotL.data() + pos, gotR.data() + pos, n, p);
        ref.run (inL.data() + pos, inR.data() + pos, wantL.data() + pos, wantR.data() + pos, n, p);
    }
    float peak = 0.0f;
    for (int i = 0; i < length; ++i)
        peak = std::max ({ peak, std::abs (wantL[(size_t) i]), std::abs (wantR[(size_t) i]) });
    ASSERT_GT (peak, 1.0e-2f);
    for (int i = 0; i < length; ++i)
    {
        ASSERT_NEAR (gotL[(size_t) i], wantL[(size_t) i], 1.0e-5f * peak) << "sample " << i;
        ASSERT_NEAR (gotR[(size_t) i], wantR[(size_t) i], 1.0e-5f * peak) << "sample " << i;
    }
}
} // namespace

// The wow and flutter of TAPE and BUCKET against the reference above, over 16-sample and
// 512-sample calls: within a relative 1e-5 of the signal's peak.
TEST (TapeEcho, WowAndFlutterFollowThePlainPerSampleReference)
{
    constexpr int length = 48000;
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> in (length, 0.0f);
    for (int i = 0; i < 4800; ++i)
        in[(size_t) i] = dist (rng);
    for (const int type : { 0, 2 })
        for (const int call : { 16, 512 })
        {
            SCOPED_TRACE (std::string (typeName (type)) + ", calls of " + std::to_string (call));
            vesk::TapeEcho echo;
            echo.prepare (kRate);
            ReferenceEcho ref (kRate, type);
            vesk::TapeEcho::Params p;
            p.type = type;
            p.time = 6000.0;
            p.feedback = 0.8f;
            p.tone = 4200.0f;
            p.wow = 1.0f;
            p.level = 1.0f;
            expectFollowsReference (echo, ref, p, in, in, call);
        }
}

// Every character against the reference above, with ping-pong, different left and right
// inputs, a delay that glides to a new time and comes to rest, and a memory that wraps
// (8 kHz keeps it at 32016 samples): within a relative 1e-5 of the signal's peak, over
// calls of 37 and 512 samples.
TEST (TapeEcho, EveryCharacterFollowsThePlainPerSampleReference)
{
    struct Case
    {
        const char* name;
        int type;
        bool pingPong;
        float feedback, wow;
    };
    const Case cases[] = {
        { "TAPE", 0, false, 0.8f, 0.6f },
        { "TAPE, ping-pong", 0, true, 0.9f, 1.0f },
        { "DIGITAL, unity feedback", 1, false, 1.0f, 0.25f },
        { "DIGITAL, saturating", 1, true, 1.05f, 0.25f },
        { "BUCKET, ping-pong", 2, true, 0.8f, 1.0f },
        { "REVERSE", 3, false, 0.7f, 0.25f },
        { "REVERSE, ping-pong", 3, true, 1.05f, 0.25f },
    };
    constexpr double rate = 8000.0;
    constexpr int length = 40000, retimeAt = 12000;
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> inL (length, 0.0f), inR (length, 0.0f);
    for (int i = 0; i < length; ++i)
        if (i < 2000 || (i >= 20000 && i < 21000))
        {
            inL[(size_t) i] = dist (rng);
            inR[(size_t) i] = i % 3 == 0 ? 0.0f : dist (rng);
        }
    for (const Case& c : cases)
        for (const int call : { 37, 512 })
        {
            SCOPED_TRACE (std::string (c.name) + ", calls of " + std::to_string (call));
            vesk::TapeEcho echo;
            echo.prepare (rate);
            ASSERT_LT (echo.getMemoryLength(), length);
            ReferenceEcho ref (rate, c.type);
            vesk::TapeEcho::Params p;
            p.type = c.type;
            p.feedback = c.feedback;
            p.wow = c.wow;
            p.pingPong = c.pingPong;
            p.level = 1.0f;
            expectFollowsReference (echo, ref, p, inL, inR, call,
                                    [&] (int pos, vesk::TapeEcho::Params& q) { q.time = pos < retimeAt ? 3000.0 : 4100.0; });
        }
}

// Delays shorter than the stretch the echo works through at once, where a read needs what
// the same call just wrote, and a memory shorter than that stretch (a rate of 10 Hz): every
// character against the reference above, over calls of 512 samples.
TEST (TapeEcho, ShortDelaysAndAShortMemoryFollowTheReference)
{
    struct Case
    {
        double rate, time;
    };
    const Case cases[] = { { 8000.0, 2.5 }, { 8000.0, 20.0 }, { 8000.0, 70.0 }, { 10.0, 5.0 }, { 10.0, 40.0 } };
    constexpr int length = 6000;
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> inL (length, 0.0f), inR (length, 0.0f);
    for (int i = 0; i < 300; ++i)
    {
        inL[(size_t) i] = dist (rng);
        inR[(size_t) i] = dist (rng);
    }
    for (const Case& c : cases)
        for (int type = 0; type < 4; ++type)
        {
            if (type == 2 && c.rate < 100.0)
                continue; // BUCKET's 140 Hz low cut leaves nothing at 10 Hz
            SCOPED_TRACE (std::string (typeName (type)) + " at " + std::to_string (c.rate) + " Hz, delay "
                          + std::to_string (c.time));
            vesk::TapeEcho echo;
            echo.prepare (c.rate);
            ReferenceEcho ref (c.rate, type);
            vesk::TapeEcho::Params p;
            p.type = type;
            p.time = c.time;
            p.feedback = 0.9f;
            p.wow = 1.0f;
            p.level = 1.0f;
            expectFollowsReference (echo, ref, p, inL, inR, 512);
        }
}

// Two echoes run by one processPair call give each what its own process gives, on every
// instruction set: one character or two, REVERSE beside another, one of them silent and
// passed over, ping-pong with feedback past unity, a change of character, delays shorter
// than a piece (its reads wait on its writes) and two memory lengths; in engine-sized and
// ragged blocks.
TEST (TapeEcho, PairGivesEachEchoWhatItGivesAlone)
{
    struct Case
    {
        const char* name;
        double rateB;            // the first echo runs at 48 kHz
        int typeA, typeB, typeBLater; // typeB changes to typeBLater halfway
        double timeA, timeB;
        float feedbackB;
        bool pingPongB, silentB;
    };
    const Case cases[] = {
        { "one character", kRate, 0, 0, 0, 12000.0, 9000.0, 0.6f, false, false },
        { "two characters", kRate, 0, 1, 1, 7000.0, 3000.0, 0.6f, false, false },
        { "BUCKET twice", kRate, 2, 2, 2, 5000.0, 6100.0, 0.8f, false, false },
        { "REVERSE beside TAPE", kRate, 3, 0, 0, 9000.0, 4000.0, 0.6f, false, false },
        { "one silent", kRate, 0, 1, 1, 4000.0, 4000.0, 0.6f, false, true },
        { "ping-pong past unity", kRate, 2, 0, 0, 3000.0, 2500.0, 1.05f, true, false },
        { "a change of character", kRate, 0, 1, 3, 8000.0, 5000.0, 0.7f, false, false },
        { "short delays", kRate, 0, 1, 2, 5.0, 20.0, 0.9f, false, false },
        { "two memory lengths", 44100.0, 0, 0, 0, 6000.0, 6000.0, 0.6f, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        constexpr std::size_t length = 24000;
        std::mt19937 rng (5);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        std::vector<float> inL (length, 0.0f), inR (length, 0.0f);
        for (std::size_t i = 0; i < length / 4; ++i)
        {
            inL[i] = dist (rng);
            inR[i] = dist (rng);
        }
        auto renderBoth = [&]
        {
            vesk::TapeEcho pairA, pairB, aloneA, aloneB;
            pairA.prepare (kRate);
            aloneA.prepare (kRate);
            pairB.prepare (c.rateB);
            aloneB.prepare (c.rateB);
            std::vector<float> out[8];
            for (auto& o : out)
                o.assign (length, 0.0f);
            vesk::TapeEcho::Params pa, pb;
            pa.type = c.typeA;
            pa.time = c.timeA;
            pb.time = c.timeB;
            pb.feedback = c.feedbackB;
            pb.pingPong = c.pingPongB;
            int block = 16;
            for (std::size_t pos = 0; pos < length; pos += static_cast<std::size_t> (block))
            {
                // engine-sized blocks, ragged ones in the second quarter
                block = pos >= length / 4 && pos < length / 2 ? 1 + static_cast<int> ((pos * 7919) % 37) : 16;
                const int n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (block), length - pos));
                pb.type = pos < length / 2 ? c.typeB : c.typeBLater;
                pa.time = pos < length / 3 ? c.timeA : c.timeA * 0.75; // the delay glides
                const float* const bL = c.silentB ? nullptr : inL.data() + pos;
                const float* const bR = c.silentB ? nullptr : inR.data() + pos;
                bool silentA = false, silentB = false;
                vesk::TapeEcho::processPair (pairA, inL.data() + pos, inR.data() + pos, out[0].data() + pos, out[1].data() + pos, pa,
                                             silentA, pairB, bL, bR, out[2].data() + pos, out[3].data() + pos, pb, silentB, n);
                EXPECT_EQ (silentA, aloneA.process (inL.data() + pos, inR.data() + pos, out[4].data() + pos, out[5].data() + pos, n, pa));
                EXPECT_EQ (silentB, aloneB.process (bL, bR, out[6].data() + pos, out[7].data() + pos, n, pb));
            }
            std::vector<float> all;
            for (int k = 0; k < 4; ++k)
            {
                EXPECT_EQ (std::memcmp (out[k].data(), out[k + 4].data(), length * sizeof (float)), 0) << "output " << k;
                all.insert (all.end(), out[k].begin(), out[k].end());
            }
            const float peakB = *std::max_element (out[2].begin(), out[2].end());
            if (c.silentB)
                EXPECT_EQ (peakB, 0.0f);
            else
                EXPECT_GT (peakB, 1.0e-3f);
            return all;
        };
        vesk::test::expectSameBitsOnEveryTarget (renderBoth);
    }
}
