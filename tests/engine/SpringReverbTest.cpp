#include "engine/SpaceReverb.h"
#include "engine/SpringReverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

std::vector<float> noise (std::size_t n, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v (n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

struct Stereo
{
    std::vector<float> left, right;
};

Stereo render (vesk::SpringReverb& s, const std::vector<float>& in, const vesk::SpringReverb::Params& p, float& size)
{
    Stereo out;
    out.left.assign (in.size(), 0.0f);
    out.right.assign (in.size(), 0.0f);
    for (std::size_t pos = 0; pos < in.size(); pos += 512)
    {
        const int n = static_cast<int> (std::min<std::size_t> (512, in.size() - pos));
        s.process (in.data() + pos, in.data() + pos, out.left.data() + pos, out.right.data() + pos, n, p, size);
    }
    return out;
}

double energy (const Stereo& s, std::size_t from, std::size_t to)
{
    double e = 0.0;
    for (std::size_t i = from; i < to; ++i)
        e += s.left[i] * s.left[i] + s.right[i] * s.right[i];
    return e;
}
} // namespace

TEST (SpringReverb, MemorySizesAndStageDelayFollowTheRate)
{
    struct Case
    {
        double rate;
        int line, tank, stage;
    };
    for (const auto& c : { Case { 44100.0, 8192, 4096, 5 }, Case { 48000.0, 8192, 4096, 5 },
                           Case { 96000.0, 16384, 8192, 11 }, Case { 22050.0, 4096, 2048, 3 } })
    {
        SCOPED_TRACE (c.rate);
        vesk::SpringReverb s;
        s.prepare (c.rate);
        EXPECT_EQ (s.getLineLength(), c.line);
        EXPECT_EQ (s.getTankLength(), c.tank);
        EXPECT_EQ (s.getStageDelay(), c.stage);
    }
}

TEST (SpringReverb, TwoInstancesWanderAlike)
{
    // The wander draws from a fixed start seed, so two springs fed the same input agree
    // to the bit, whether used alone or as the SPRING character of two reverbs.
    const auto in = noise (48000, 1);
    vesk::SpringReverb a, b;
    a.prepare (kRate);
    b.prepare (kRate);
    float sizeA = 0.5f, sizeB = 0.5f;
    vesk::SpringReverb::Params p;
    const auto outA = render (a, in, p, sizeA);
    const auto outB = render (b, in, p, sizeB);
    EXPECT_EQ (outA.left, outB.left);
    EXPECT_EQ (outA.right, outB.right);
    EXPECT_GT (energy (outA, 0, in.size()), 1.0);

    vesk::SpaceReverb ra, rb;
    ra.prepare (kRate);
    rb.prepare (kRate);
    vesk::SpaceReverb::Params sp;
    sp.type = vesk::SpaceReverb::spring;
    std::vector<float> la (in.size(), 0.0f), lb (in.size(), 0.0f), xa (in.size(), 0.0f), xb (in.size(), 0.0f);
    ra.process (in.data(), in.data(), la.data(), xa.data(), static_cast<int> (in.size()), sp);
    rb.process (in.data(), in.data(), lb.data(), xb.data(), static_cast<int> (in.size()), sp);
    EXPECT_EQ (la, lb);
    EXPECT_EQ (xa, xb);
}

TEST (SpringReverb, ResetKeepsTheWanderGoing)
{
    // reset clears the sound but not the random state: a reset spring wanders on from
    // where it was, so its output differs from a fresh one's even on the same input.
    const auto in = noise (24000, 2);
    vesk::SpringReverb used, fresh;
    used.prepare (kRate);
    fresh.prepare (kRate);
    vesk::SpringReverb::Params p;
    float s1 = 0.5f, s2 = 0.5f;
    render (used, in, p, s1);
    used.reset();
    s1 = 0.5f;
    const auto a = render (used, in, p, s1);
    const auto b = render (fresh, in, p, s2);
    EXPECT_NE (a.left, b.left);
    // Same sound otherwise: energies within a few percent.
    EXPECT_NEAR (energy (a, 0, in.size()) / energy (b, 0, in.size()), 1.0, 0.1);
}

TEST (SpringReverb, DecayIsHeldToSixSeconds)
{
    const auto in = noise (9600, 3);
    vesk::SpringReverb::Params p;
    auto run = [&] (float decay) {
        vesk::SpringReverb s;
        s.prepare (kRate);
        p.decay = decay;
        float size = 0.5f;
        return render (s, in, p, size);
    };
    EXPECT_EQ (run (30.0f).left, run (6.0f).left);
    EXPECT_EQ (run (0.01f).left, run (0.2f).left);
    EXPECT_NE (run (3.0f).left, run (6.0f).left);
}

TEST (SpringReverb, FreezeMutesTheInputAndKeepsTheTail)
{
    vesk::SpringReverb::Params p;
    p.decay = 1.0f;
    const auto burst = noise (24000, 4);
    const auto loud = noise (96000, 5, 2.0f);

    {
        SCOPED_TRACE ("frozen from the start");
        vesk::SpringReverb s;
        s.prepare (kRate);
        p.freeze = true;
        float size = 0.5f;
        const auto out = render (s, loud, p, size);
        EXPECT_EQ (energy (out, 0, out.left.size()), 0.0);
    }
    {
        SCOPED_TRACE ("frozen tail versus a 1 s decay");
        auto tail = [&] (bool freeze) {
            vesk::SpringReverb s;
            s.prepare (kRate);
            float size = 0.5f;
            p.freeze = false;
            render (s, burst, p, size);
            p.freeze = freeze;
            const auto out = render (s, std::vector<float> (96000, 0.0f), p, size);
            return energy (out, 48000, 96000) / energy (out, 0, 4800);
        };
        // One second later the unfrozen tail has fallen by 60 dB; the frozen one has not.
        EXPECT_LT (tail (false), 1e-4);
        EXPECT_GT (tail (true), 0.1);
    }
}

TEST (SpringReverb, LoudInputStaysBounded)
{
    for (float decay : { 0.2f, 6.0f })
        for (bool freeze : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "decay " << decay << " freeze " << freeze);
            vesk::SpringReverb s;
            s.prepare (kRate);
            vesk::SpringReverb::Params p;
            p.decay = decay;
            p.level = 1.0f;
            float size = 1.0f;
            render (s, noise (48000, 6, 100.0f), p, size);
            p.freeze = freeze;
            const auto out = render (s, noise (48000 * 2, 7, 100.0f), p, size);
            for (const auto* ch : { &out.left, &out.right })
                for (float x : *ch)
                {
                    ASSERT_TRUE (std::isfinite (x));
                    ASSERT_LT (std::abs (x), 20.0f);
                }
        }
}

TEST (SpringReverb, DampingDarkensTheTail)
{
    // damping 1 takes the line low-pass from 7 kHz down to 3 kHz: less high band in the tail.
    auto in = noise (9600, 8);
    in.resize (48000, 0.0f);
    auto highShare = [&] (float damping) {
        vesk::SpringReverb s;
        s.prepare (kRate);
        vesk::SpringReverb::Params p;
        p.damping = damping;
        float size = 0.5f;
        auto out = render (s, in, p, size);
        double total = 0.0, high = 0.0;
        float prev = 0.0f;
        for (std::size_t i = 9600; i < out.left.size(); ++i)
        {
            total += out.left[i] * out.left[i];
            const float d = out.left[i] - prev; // first difference leans on the highs
            high += d * d;
            prev = out.left[i];
        }
        return high / total;
    };
    EXPECT_LT (highShare (1.0f), highShare (0.0f));
}
