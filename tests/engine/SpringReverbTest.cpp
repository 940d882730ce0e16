/*
 * Checks vesk::SpringReverb on its own and as the SPRING character of vesk::SpaceReverb. The tests
 * mostly render seeded noise through a freshly prepared spring, then compare whole outputs to the
 * bit or energies between stretches of the tail. The smoothed size lives with the caller and goes
 * to process by reference, so each run carries its own size variable from block to block.
 * ReferenceSpring is a plain per-sample model that runs beside the real spring with the same
 * settings; the tests after it vary block size and instruction set and count allocations.
 */
#include "engine/SpaceReverb.h"
#include "engine/SpringReverb.h"
#include "support/Allocations.h"
#include "support/EveryTarget.h"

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

// process reads size and moves it on, so the caller keeps it between render calls along with the
// spring. The same input feeds both sides.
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
    // Lengths are rounded up to a power of two: at 48 kHz the line needs 0.12 x 48000 + 64 = 5824
    // samples and gets 8192. The stage delay is the rate over 8800, rounded: 48000 gives 5.45, so
    // 5, and 22050 gives 2.51, so 3.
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

    // Run one after the other, the two reverbs would differ here if their springs drew from one
    // shared random state.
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
    // reset cannot reach the caller's size, so it is put back by hand to start both runs alike.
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
    // A fresh spring each time starts the wander from the same seed, so equal effective decays
    // give equal bits.
    auto run = [&] (float decay) {
        vesk::SpringReverb s;
        s.prepare (kRate);
        p.decay = decay;
        float size = 0.5f;
        return render (s, in, p, size);
    };
    EXPECT_EQ (run (30.0f).left, run (6.0f).left);
    EXPECT_EQ (run (0.01f).left, run (0.2f).left);
    // Shows that decay matters at all in so short a render; otherwise the two checks above would
    // prove nothing.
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
        // Fills a spring unfrozen, then lets it ring through two seconds of silence. The block
        // above left p.freeze on, so it has to be switched off here before the burst goes in.
        auto tail = [&] (bool freeze) {
            vesk::SpringReverb s;
            s.prepare (kRate);
            float size = 0.5f;
            p.freeze = false;
            render (s, burst, p, size);
            p.freeze = freeze;
            const auto out = render (s, std::vector<float> (96000, 0.0f), p, size);
            // A fall of 60 dB is 1e-6 in energy. The later window is ten times as long as the
            // early one, so the limit of 1e-4 still leaves room.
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
            // A second of input far beyond the drive's range fills the lines first, so that freeze
            // then takes hold of a loud tail.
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
    // Dividing by the total takes the level out, so a tail that is only quieter does not count as
    // darker. Measuring starts at 9600, where the input has stopped.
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

TEST (SpringReverb, DriveCurveFollowsTanh)
{
    // The input drive uses its own tanh, two series that meet at 0.55 and a clamp at 9.
    struct Range
    {
        const char* name;
        float from, to;
    };
    // The ranges overlap at both seams, 0.55 and 9, so a step where one piece hands over to the
    // next falls inside a sweep. Near zero only the relative error tells anything, as the absolute
    // one is tiny there anyway.
    for (const auto& r : { Range { "tiny", -1.0e-3f, 1.0e-3f }, Range { "series", -0.6f, 0.6f },
                           Range { "exponential", 0.5f, 9.5f }, Range { "negative", -9.5f, -0.5f },
                           Range { "past the clamp", 8.0f, 40.0f } })
    {
        SCOPED_TRACE (r.name);
        constexpr int steps = 40000;
        double worstAbs = 0.0, worstRel = 0.0;
        for (int i = 0; i < steps; i += 4)
        {
            float x[4], y[4];
            for (int k = 0; k < 4; ++k)
                x[k] = r.from + (r.to - r.from) * static_cast<float> (i + k) / steps;
            vesk::SpringReverb::driveCurve (x, y);
            for (int k = 0; k < 4; ++k)
            {
                const double expected = std::tanh (static_cast<double> (x[k]));
                const double error = std::abs (y[k] - expected);
                worstAbs = std::max (worstAbs, error);
                if (expected != 0.0)
                    worstRel = std::max (worstRel, error / std::abs (expected));
            }
        }
        EXPECT_LT (worstAbs, 1.5e-7);
        EXPECT_LT (worstRel, 3.0e-7); // a few roundings of a float
    }
}

namespace
{
// The spring written out sample by sample in plain floats, in the order of its description.
// The optimised one regroups the sums and runs samples side by side, so they agree to a
// few roundings, not to the bit.
struct ReferenceSpring
{
    double sr;
    // Rings for the pre-delay, the four lines and the tank. dIn and dOut hold the past of 80
    // all-pass stages: 32 slots for each of 4 lines per stage, 10240 floats each.
    std::vector<float> pre, line[4], tank, dIn, dOut;
    int preIndex = 0, lineW = 0, tankW = 0, slot = 0;
    float lineLp[4] = {}, offset[4] = {}, step[4] = {};
    // Starting at zero makes each line draw a wander target on the very first sample.
    int count[4] = {};
    float apIn[16] = {}, apOut[16] = {}, split = 0.0f, tankLp = 0.0f;
    float inS[3][2] = {}, outS[6][2] = {};
    // Seed and order of draws must match the spring's own, two per redraw and in line order;
    // otherwise the delays wander apart and the comparison fails.
    juce::Random random { 11 };

    explicit ReferenceSpring (double rate) : sr (rate)
    {
        auto pow2 = [] (int n) { int p = 1; while (p < n) p <<= 1; return p; };
        pre.assign (static_cast<std::size_t> (static_cast<int> (0.26 * sr) + 8), 0.0f);
        for (auto& l : line)
            l.assign (static_cast<std::size_t> (pow2 (static_cast<int> (0.12 * sr) + 64)), 0.0f);
        tank.assign (static_cast<std::size_t> (pow2 (static_cast<int> (0.05 * sr) + 64)), 0.0f);
        dIn.assign (80 * 32 * 4, 0.0f);
        dOut.assign (80 * 32 * 4, 0.0f);
    }

    // A two-pole state-variable filter. s carries its two integrators between samples, so each
    // place in a cascade needs its own pair. g is the tangent-warped cutoff, and the damping of
    // 1.414 keeps the response free of a peak at the cutoff.
    static float svf (float x, float* s, float g, bool high)
    {
        const float hp = (x - (g + 1.4142135f) * s[0] - s[1]) / (1.0f + g * (g + 1.4142135f));
        const float bp = g * hp + s[0];
        const float lp = g * bp + s[1];
        s[0] = bp + g * hp;
        s[1] = lp + g * bp;
        return high ? hp : lp;
    }
    static float sat (float v)
    {
        v = std::min (std::max (v, -3.0f), 3.0f);
        return v * (v * v + 27.0f) / (9.0f * v * v + 27.0f);
    }
    static float clampf (float v, float lo, float hi) { return std::min (std::max (v, lo), hi); }
    float tanOf (double hz) const { return std::tan (3.14159265f * static_cast<float> (hz) / static_cast<float> (sr)); }

    void process (const float* in, float* outL, float* outR, int n, const vesk::SpringReverb::Params& p, float& size)
    {
        const float T[4] = { 29.3f, 36.7f, 44.9f, 40.3f }, O[4] = { 1.7f, 2.15f, 2.6f, 3.05f };
        const float e[4] = { 1.0f, -0.9f, 0.8f, -0.7f };
        const int N = std::min (std::max (static_cast<int> (std::round (sr / 8800.0)), 1), 31);
        const float D = clampf (p.decay, 0.2f, 6.0f);
        const float s = static_cast<float> (1.0 - std::exp (-4.0 * 3.141592653589793 / sr));
        const float target = clampf (p.size, 0.0f, 1.0f);
        // The gains come from the size at the start of the block, while the delays below follow it
        // sample by sample. That is why the block length matters while the size glides.
        const double F0 = 0.6 + 0.8 * size;
        const float a = static_cast<float> (1.0 - std::exp (-6.283185307179586 * std::min (7000.0 - 4000.0 * clampf (p.damping, 0.0f, 1.0f), 0.45 * sr) / sr));
        const float g1 = tanOf (90.0), g2 = tanOf (std::min (0.45 * sr, 4800.0)), g3 = tanOf (100.0), g4 = tanOf (std::min (0.45 * sr, 5000.0));
        const float c2 = static_cast<float> (1.0 - std::exp (-6.283185307179586 * 2000.0 / sr));
        const float c7 = static_cast<float> (1.0 - std::exp (-6.283185307179586 * std::min (0.45 * sr, 7000.0) / sr));
        const int len = static_cast<int> (pre.size());
        const int P = std::min (std::max (static_cast<int> (clampf (p.preDelay, 0.0f, 250.0f) * sr / 1000.0), 0), len - 2);
        float g[4] = { 1.0f, 1.0f, 1.0f, 1.0f }, tankGain = 1.0f;
        double avg = 10000.0;
        if (! p.freeze)
        {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
            {
                g[k] = static_cast<float> (std::pow (10.0, -3.0 * ((T[k] * F0 * 0.001 * sr + 120.0 * N) / sr) / D));
                // 1 / (1 - g^2) is the energy that a loop of gain g builds up. As g nears 1 it is
                // held to 10000, the value freeze uses too.
                const double h = 1.0 - static_cast<double> (g[k]) * g[k];
                sum += h <= 0.0001 ? 10000.0 : 1.0 / h;
            }
            avg = static_cast<float> (sum / 4);
            tankGain = static_cast<float> (std::pow (10.0, -3.0 * 10.841 * F0 * 0.001 / (0.45 * D)));
        }
        // Evens out the level between short and long decays: avg = 3 gives a factor of 1, while
        // freeze, with avg = 10000, gives 0.197, held to 0.3.
        const float out = clampf (static_cast<float> (std::pow (3.0 / avg, 0.2)), 0.3f, 1.3f) * 0.35f * p.level;
        const int lm = static_cast<int> (line[0].size()) - 1, tm = static_cast<int> (tank.size()) - 1;

        for (int i = 0; i < n; ++i)
        {
            size += (target - size) * s;
            const float F = 0.6f + 0.8f * size;
            // Freeze writes silence into the pre-delay but goes on reading it, so input that
            // entered before the freeze still comes through for P samples.
            pre[static_cast<std::size_t> (preIndex)] = p.freeze ? 0.0f : in[i];
            float x = pre[static_cast<std::size_t> ((preIndex - P + len) % len)];
            preIndex = (preIndex + 1) % len;
            x = svf (svf (svf (x, inS[0], g1, true), inS[1], g2, false), inS[2], g2, false);
            // Small signals pass at unity gain, since 0.625 x 1.6 = 1, and loud ones are held
            // within 0.625.
            const float K = 0.625f * std::tanh (1.6f * x);

            float L[4];
            for (int k = 0; k < 4; ++k)
            {
                const int c = count[k];
                count[k] = c - 1;
                // A ramp lasts exactly count samples: the draw itself uses the first step, and the
                // values from count down to 2 use the rest, so offset has reached its target when
                // the next draw comes.
                if (c < 2)
                {
                    const float u1 = std::min (random.nextFloat(), 0.9999999f);
                    count[k] = static_cast<int> ((u1 * 0.12 + 0.05) * sr);
                    const float u2 = std::min (random.nextFloat(), 0.9999999f);
                    // The new target lies within 0.08 ms either way, 3.84 samples at 48 kHz.
                    // Spreading the way from the present offset over the whole ramp keeps the
                    // delay from jumping.
                    step[k] = ((2.0f * u2 - 1.0f) * static_cast<float> (sr * 0.00008) - offset[k]) / static_cast<float> (count[k]);
                }
                offset[k] += step[k];
                // Reads M + 1 samples back, which is why M below has 1 taken off: M = 10.25 mixes
                // 0.75 of the sample 11 back with 0.25 of the one 12 back.
                auto tap = [&] (float M) {
                    const int q = static_cast<int> (M);
                    const float f = M - static_cast<float> (q);
                    const float near = line[k][static_cast<std::size_t> ((lineW - q - 1) & lm)];
                    return near + (line[k][static_cast<std::size_t> ((lineW - q - 2) & lm)] - near) * f;
                };
                // The 512 samples kept free at the top make room for the second tap, up to 3.05 ms
                // further back: 293 samples at 96 kHz.
                const float M = clampf (offset[k] + T[k] * F * static_cast<float> (0.001 * sr) - 1.0f, 1.0f, static_cast<float> (lm - 512));
                // The taps weigh 1 and 0.2, and 0.8333 brings their sum back to 1, so together
                // they add no gain to the loop.
                L[k] = e[k] * K + 0.8333333f * (tap (M) + 0.2f * tap (M + static_cast<float> (O[k] * sr / 1000.0)));
            }
            for (int j = 0; j < 80; ++j)
                for (int k = 0; k < 4; ++k)
                {
                    const auto nowAt = static_cast<std::size_t> ((j * 32 + slot) * 4 + k);
                    // Masking with 31 wraps inside the stage's own 32 slots: slot 2 with N = 5
                    // reads slot 29. N is held to 31 to fit. L[k] runs through the stages in turn,
                    // each feeding the next within the same sample.
                    const auto pastAt = static_cast<std::size_t> ((j * 32 + ((slot - N) & 31)) * 4 + k);
                    const float y = -0.6f * L[k] + dIn[pastAt] + 0.6f * dOut[pastAt];
                    dIn[nowAt] = L[k];
                    dOut[nowAt] = y;
                    L[k] = y;
                }
            for (int k = 0; k < 4; ++k)
            {
                lineLp[k] += (L[k] - lineLp[k]) * a;
                // Halving before sat and doubling after leaves small signals nearly as they are
                // and limits what is stored to 2. Freeze stores the signal from before the
                // low-pass, which would otherwise darken it on each pass.
                line[k][static_cast<std::size_t> (lineW)] = 2.0f * sat (clampf ((p.freeze ? L[k] : lineLp[k]) * g[k] * 0.5f, -3.0f, 3.0f));
            }
            lineW = (lineW + 1) & lm;

            // split follows the part of K below about 2 kHz, so K - split feeds the tank with what
            // lies above.
            split += (K - split) * c2;
            const float d = clampf (10.841f * F * static_cast<float> (0.001 * sr) - 1.0f, 1.0f, static_cast<float> (tm - 8));
            const int q = static_cast<int> (d);
            const float f = d - static_cast<float> (q);
            const float near = tank[static_cast<std::size_t> ((tankW - q - 1) & tm)];
            float V = near + (tank[static_cast<std::size_t> ((tankW - q - 2) & tm)] - near) * f + (K - split);
            for (int j = 0; j < 16; ++j)
            {
                const float y = 0.55f * V + apIn[j] - 0.55f * apOut[j];
                apIn[j] = V;
                apOut[j] = y;
                V = y;
            }
            tankLp += (V - tankLp) * c7;
            tank[static_cast<std::size_t> (tankW)] = 2.0f * sat (clampf ((p.freeze ? V : tankLp) * tankGain * 0.5f, -3.0f, 3.0f));
            tankW = (tankW + 1) & tm;

            float oL = L[0] + 0.6f * L[2] - 0.45f * L[3] + 0.35f * V;
            float oR = L[1] - 0.6f * L[2] + 0.45f * L[3] - 0.35f * V;
            oL = svf (svf (svf (oL, outS[0], g3, true), outS[1], g4, false), outS[2], g4, false);
            oR = svf (svf (svf (oR, outS[3], g3, true), outS[4], g4, false), outS[5], g4, false);
            outL[i] += oL * out;
            outR[i] += oR * out;
            slot = (slot + 1) & 31;
        }
    }
};
} // namespace

TEST (SpringReverb, MatchesThePlainPerSampleSpring)
{
    // Against the plain form at rates where samples run in groups (44.1, 48, 96 kHz) and one
    // where they cannot (22.05 kHz: stage delay 3), with block sizes that leave tails, a size
    // glide, freeze and full damping, and knobs that move between calls (the spring keeps
    // what it worked out for the last values).
    struct Case
    {
        double rate;
        int block;
        float size, startSize, decay, damping;
        bool freezeLater, knobsMove = false;
    };
    for (const auto& c : { Case { 48000.0, 512, 0.5f, 0.5f, 3.5f, 0.5f, false }, Case { 44100.0, 13, 0.9f, 0.1f, 6.0f, 0.0f, false },
                           Case { 96000.0, 100, 0.2f, 0.2f, 1.0f, 1.0f, true }, Case { 22050.0, 64, 0.5f, 0.5f, 3.0f, 0.5f, false },
                           Case { 48000.0, 16, 0.4f, 0.4f, 2.0f, 0.2f, false, true } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, blocks of " << c.block);
        const auto in = noise (8000, 11, 0.8f);
        vesk::SpringReverb spring;
        spring.prepare (c.rate);
        ReferenceSpring reference (c.rate);
        vesk::SpringReverb::Params p;
        p.size = c.size;
        p.decay = c.decay;
        p.damping = c.damping;
        float size = c.startSize, referenceSize = c.startSize;
        std::vector<float> l (in.size(), 0.0f), r (in.size(), 0.0f), rl (in.size(), 0.0f), rr (in.size(), 0.0f);
        float peak = 0.0f, worst = 0.0f;
        for (std::size_t pos = 0; pos < in.size(); pos += static_cast<std::size_t> (c.block))
        {
            const int n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (c.block), in.size() - pos));
            // Settings change only at block edges and both springs get the same blocks, since the
            // gains are worked out once per call.
            p.freeze = c.freezeLater && pos > 4000;
            if (c.knobsMove)
            {
                // damping and decay move, freeze comes and goes, the level drops
                p.damping = pos > 2000 ? 0.9f : c.damping;
                p.decay = pos > 3000 ? 0.5f * c.decay : c.decay;
                p.freeze = pos > 4000 && pos <= 5500;
                p.level = pos > 6000 ? 0.5f : 0.8f;
            }
            spring.process (in.data() + pos, in.data() + pos, l.data() + pos, r.data() + pos, n, p, size);
            reference.process (in.data() + pos, rl.data() + pos, rr.data() + pos, n, p, referenceSize);
        }
        for (std::size_t i = 0; i < in.size(); ++i)
        {
            peak = std::max ({ peak, std::abs (rl[i]), std::abs (rr[i]) });
            worst = std::max ({ worst, std::abs (l[i] - rl[i]), std::abs (r[i] - rr[i]) });
        }
        EXPECT_GT (peak, 0.05f);
        // Regrouped sums and the own tanh differ by roundings (about 1e-7 here); a wrong tap,
        // stage or ordering shows at the level of the signal.
        EXPECT_LT (worst, 2.0e-5f * peak);
        EXPECT_NEAR (size, referenceSize, 1.0e-6f);
    }
}

TEST (SpringReverb, BlockSizeDoesNotChangeTheSound)
{
    // Long blocks run samples in groups, single samples one by one; with the size at rest
    // (gains follow it per block) both give the same bits.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (bool freeze : { false, true })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, freeze " << freeze);
            const auto in = noise (6000, 12);
            vesk::SpringReverb::Params p;
            auto run = [&] (int block) {
                vesk::SpringReverb s;
                s.prepare (rate);
                float size = p.size;
                std::vector<float> l (in.size(), 0.0f), r (in.size(), 0.0f);
                for (std::size_t pos = 0; pos < in.size(); pos += static_cast<std::size_t> (block))
                {
                    const int n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (block), in.size() - pos));
                    // 3120 is 6 x 520 and 240 x 13, so freeze sets in at the same sample for each
                    // block length.
                    p.freeze = freeze && pos >= 3120; // a whole number of blocks of each size
                    s.process (in.data() + pos, in.data() + pos, l.data() + pos, r.data() + pos, n, p, size);
                }
                l.insert (l.end(), r.begin(), r.end());
                return l;
            };
            const auto whole = run (520);
            EXPECT_EQ (run (1), whole);
            EXPECT_EQ (run (13), whole);
        }
}

TEST (SpringReverb, EveryInstructionSetGivesTheSameBits)
{
    // The lanes and the scalar target's plain form are separate code; only one of them runs
    // on a given machine unless forced. Grouped (48 kHz) and one-by-one (22.05 kHz) paths,
    // a size glide, freeze, and the drive curve on its edges.
    auto render = [] (double rate) {
        vesk::SpringReverb s;
        s.prepare (rate);
        const auto in = noise (6000, 21, 1.5f);
        vesk::SpringReverb::Params p;
        p.size = 0.9f;
        p.damping = 0.8f;
        float size = 0.2f;
        // Left fills the first half and right the second; the final size and the drive curve's
        // values are appended, so one comparison covers them too.
        std::vector<float> out (2 * in.size(), 0.0f);
        for (std::size_t pos = 0; pos < in.size(); pos += 333)
        {
            const int n = static_cast<int> (std::min<std::size_t> (333, in.size() - pos));
            p.freeze = pos > 4000;
            s.process (in.data() + pos, nullptr, out.data() + pos, out.data() + in.size() + pos, n, p, size);
        }
        out.push_back (size);
        // Values on either side of the 0.55 join and of the clamp at 9, with both signs of zero,
        // since 0.0 and -0.0 differ in their bits.
        const float edges[] = { 0.0f, -0.0f, 0.549f, 0.551f, -3.0f, 8.9f, 9.1f, 1.0e-30f, -40.0f, 1.0e-4f, 2.0f, -0.6f };
        for (int k = 0; k < 12; k += 4)
        {
            float y[4];
            vesk::SpringReverb::driveCurve (edges + k, y);
            out.insert (out.end(), y, y + 4);
        }
        return out;
    };
    for (double rate : { 48000.0, 22050.0 })
    {
        SCOPED_TRACE (rate);
        vesk::test::expectSameBitsOnEveryTarget ([&] { return render (rate); });
    }
}

TEST (SpringReverb, ProcessDoesNotAllocate)
{
    // Grouped and one-by-one paths, wander redraws included (they come every 50..170 ms).
    for (double rate : { 22050.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        vesk::SpringReverb s;
        s.prepare (rate);
        const auto in = noise (512, 13);
        std::vector<float> l (512, 0.0f), r (512, 0.0f);
        vesk::SpringReverb::Params p;
        float size = 0.2f;
        // Counting starts here, after prepare and the buffers have taken their memory, so only
        // process is measured.
        vesk::test::AllocationCounter counter;
        for (int block = 0; block < 40; ++block)
        {
            p.freeze = block > 30;
            // The 40 blocks make 11780 samples, 0.245 s at 48 kHz. That is longer than the 0.17 s
            // a wander ramp can last, so a redraw falls inside the loop. Blocks 31 to 39 run
            // frozen.
            s.process (in.data(), nullptr, l.data(), r.data(), block % 2 ? 512 : 77, p, size);
        }
        EXPECT_EQ (counter.count(), 0u);
    }
}
