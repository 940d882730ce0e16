/*
 * Renders noise bursts, impulses and sine tones through vesk::SpaceReverb and checks buffer sizes,
 * decay times, pre-delay, freeze, the shimmer's octave and the mono sum of the input. The helpers
 * build a signal, push it through process in blocks and measure peaks, decay or the power at one
 * frequency. A reverb has to be prepared before it sounds and keeps its tail between calls, so
 * some tests render twice on one instance to see what new settings do to a ringing tail. The last
 * two compare the five non-spring characters with a plain per-sample model and across instruction
 * sets.
 */
#include "engine/SpaceReverb.h"
#include "support/EveryTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// There is no range check, so t must lie in 0 to 5.
const char* typeName (int t)
{
    static const char* names[] = { "HALL", "ROOM", "PLATE", "SPRING", "SHIMMER", "CLOUD" };
    return names[t];
}

struct Stereo
{
    std::vector<float> left, right;
};

// The reverb's state carries over from block to block and from one render call to the next, so a
// second call on the same instance hears the tail of the first. inR must be at least as long as
// inL, whose length sets the loop.
Stereo render (vesk::SpaceReverb& r, const std::vector<float>& inL, const std::vector<float>& inR,
               const vesk::SpaceReverb::Params& p)
{
    Stereo out;
    out.left.assign (inL.size(), 0.0f);
    out.right.assign (inL.size(), 0.0f);
    for (std::size_t pos = 0; pos < inL.size(); pos += kBlock)
    {
        const int n = static_cast<int> (std::min<std::size_t> (kBlock, inL.size() - pos));
        r.process (inL.data() + pos, inR.data() + pos, out.left.data() + pos, out.right.data() + pos, n, p);
    }
    return out;
}

// The same seed gives the same samples again, so two reverbs can be fed alike. burst must not
// exceed total, as the writes are unchecked; the rest stays exactly zero.
std::vector<float> noiseBurst (std::size_t burst, std::size_t total, unsigned seed = 3)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> v (total, 0.0f);
    for (std::size_t i = 0; i < burst; ++i)
        v[i] = dist (rng);
    return v;
}

// Seconds after `from` at which the 10 ms window peak of both channels last stays above
// `reference` × 10^(-60/20).
double timeTo60dB (const Stereo& s, std::size_t from, float reference)
{
    const float threshold = reference * 1e-3f;
    const std::size_t window = 480;
    std::size_t lastLoud = from;
    for (std::size_t w = from; w + window <= s.left.size(); w += window)
    {
        float m = 0.0f;
        for (std::size_t i = w; i < w + window; ++i)
            m = std::max ({ m, std::abs (s.left[i]), std::abs (s.right[i]) });
        // Keeping the last loud window, not stopping at the first quiet one, means a tail that
        // dips and swells again counts in full. The result is 0 when no window is loud.
        if (m > threshold)
            lastLoud = w + window;
    }
    return static_cast<double> (lastLoud - from) / kRate;
}

float peakOf (const Stereo& s, std::size_t from, std::size_t to)
{
    float m = 0.0f;
    for (std::size_t i = from; i < to; ++i)
        m = std::max ({ m, std::abs (s.left[i]), std::abs (s.right[i]) });
    return m;
}

// Goertzel's recurrence measures one frequency without a whole FFT. The result is not divided by
// n, so only powers taken over equally long stretches can be compared.
double goertzelPower (const std::vector<float>& x, std::size_t from, std::size_t n, double hz)
{
    const double w = 2.0 * M_PI * hz / kRate;
    const double coeff = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = from; i < from + n; ++i)
    {
        const double s = x[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}
} // namespace

TEST (SpaceReverb, PreparedSizesFollowTheRate)
{
    vesk::SpaceReverb r;
    r.prepare (kRate);
    // Diffuser lengths are milliseconds turned into samples and rounded: 4.77 ms x 48 = 228.96
    // gives 229, and 3.59 ms x 48 = 172.32 gives 172.
    EXPECT_EQ (r.getDiffuserLength (0), 229);
    EXPECT_EQ (r.getDiffuserLength (1), 172);
    EXPECT_EQ (r.getDiffuserLength (2), 611);
    EXPECT_EQ (r.getDiffuserLength (3), 447);
    // Line lengths are cut to whole samples before the 64 spare ones are added: 2.2 x 29.7 x 48 =
    // 3136.32 becomes 3136 + 64 = 3200.
    EXPECT_EQ (r.getLineLength (0), static_cast<int> (2.2 * 29.7 * 48.0) + 64);
    EXPECT_EQ (r.getLineLength (7), static_cast<int> (2.2 * 73.1 * 48.0) + 64);
    EXPECT_EQ (r.getPreDelayLength(), 12488);
    r.prepare (-1.0);
    EXPECT_EQ (r.getSampleRate(), 44100.0);
}

// Every character's tail falls below -60 dB (from its loudest point) within its decay
// time, plus a margin for the pre-delay, the diffusers and the longest line at full
// size (16 ms + 26 ms + 161 ms), and the output filters; and it is still there at a
// quarter of the decay time, so the decay is not simply cut short.
TEST (SpaceReverb, EveryCharacterDecaysWithinItsDecayTime)
{
    struct Case
    {
        int type;
        float decay;
        double expected; // the decay the character actually applies
    };
    // ROOM and SPRING cap the decay: 3.5 s asked of ROOM must measure as 2.5 s, and 30 s asked of
    // SPRING as 6 s.
    const Case cases[] = {
        { vesk::SpaceReverb::hall, 2.0f, 2.0 },   { vesk::SpaceReverb::room, 3.5f, 2.5 },
        { vesk::SpaceReverb::plate, 2.0f, 2.0 },  { vesk::SpaceReverb::spring, 2.0f, 2.0 },
        { vesk::SpaceReverb::shimmer, 2.0f, 2.0 }, { vesk::SpaceReverb::cloud, 2.0f, 2.0 },
        { vesk::SpaceReverb::spring, 30.0f, 6.0 },
    };
    const double margin = 0.5;
    const std::size_t burst = 24000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << typeName (c.type) << " decay " << c.decay);
        vesk::SpaceReverb r;
        r.prepare (kRate);
        vesk::SpaceReverb::Params p;
        p.type = c.type;
        p.decay = c.decay;
        p.size = 0.6f;
        p.level = 1.0f;
        // The extra second past the limit leaves room to see a tail that is too long. ROOM gets
        // 0.5 s of burst plus 2.5 + 0.5 + 1.0 s, 4.5 s in all.
        const auto total = burst + static_cast<std::size_t> ((c.expected + margin + 1.0) * kRate);
        const auto in = noiseBurst (burst, total);
        const auto out = render (r, in, in, p);
        const float loudest = peakOf (out, 0, out.left.size());
        ASSERT_GT (loudest, 0.01f);
        const double t60 = timeTo60dB (out, burst, loudest);
        EXPECT_LE (t60, c.expected + margin);
        EXPECT_GE (t60, 0.25 * c.expected);
    }
}

TEST (SpaceReverb, StereoInputIsSummedToMono)
{
    for (int type = 0; type < 6; ++type)
    {
        SCOPED_TRACE (typeName (type));
        vesk::SpaceReverb::Params p;
        p.type = type;
        const auto burst = noiseBurst (4800, 24000);
        const std::vector<float> silence (burst.size(), 0.0f);
        vesk::SpaceReverb a, b;
        a.prepare (kRate);
        b.prepare (kRate);
        // The same burst goes in on one side only, first left, then right. A mono sum cannot tell
        // the two apart, so the outputs must match to the bit.
        const auto left = render (a, burst, silence, p);
        const auto right = render (b, silence, burst, p);
        EXPECT_EQ (left.left, right.left);
        EXPECT_EQ (left.right, right.right);
        EXPECT_GT (peakOf (left, 0, left.left.size()), 0.001f);
    }
}

TEST (SpaceReverb, SilenceStaysSilent)
{
    for (int type = 0; type < 6; ++type)
    {
        SCOPED_TRACE (typeName (type));
        vesk::SpaceReverb r;
        r.prepare (kRate);
        vesk::SpaceReverb::Params p;
        p.type = type;
        const std::vector<float> silence (48000, 0.0f);
        const auto out = render (r, silence, silence, p);
        EXPECT_EQ (peakOf (out, 0, out.left.size()), 0.0f);
    }
}

TEST (SpaceReverb, PreDelayShiftsTheOnset)
{
    // 16 ms at 48 kHz hold the input back 768 samples; 1000 ms is held to 250 ms. The
    // network is otherwise the same, except that HALL's line modulation (6 samples deep at
    // 0.31 Hz) has moved on by up to 6 x 2 pi x 0.31 x 0.25 s = 2.9 samples by then.
    for (int type : { (int) vesk::SpaceReverb::hall, (int) vesk::SpaceReverb::spring })
    {
        SCOPED_TRACE (typeName (type));
        std::vector<float> in (20000, 0.0f);
        in[0] = 1.0f;
        // Each call starts from a fresh reverb, so the onsets differ only through the pre-delay. A
        // return of -1 means nothing rose above 1e-6. HALL's first line is about 1853 samples at
        // size 0.5 (29.7 ms x 1.3 x 48), so even 12000 samples of pre-delay keep its onset inside
        // the buffer.
        auto onset = [&] (float ms) {
            vesk::SpaceReverb r;
            r.prepare (kRate);
            vesk::SpaceReverb::Params p;
            p.type = type;
            p.size = 0.5f; // where the smoothed size starts: no glide to shift the lines
            p.preDelay = ms;
            const auto out = render (r, in, in, p);
            for (std::size_t i = 0; i < out.left.size(); ++i)
                if (std::abs (out.left[i]) > 1e-6f || std::abs (out.right[i]) > 1e-6f)
                    return static_cast<long> (i);
            return -1L;
        };
        // Subtracting this onset removes the network's own travel time and leaves the pre-delay
        // alone.
        const long direct = onset (0.0f);
        ASSERT_GE (direct, 0);
        EXPECT_NEAR (onset (16.0f) - direct, 768, 1);
        EXPECT_NEAR (onset (1000.0f) - direct, 12000, 3);
    }
}

TEST (SpaceReverb, ChangingTheCharacterCutsTheTail)
{
    for (int from = 0; from < 6; ++from)
    {
        // Three steps round a ring of six cannot land on the same character: 1 goes to 4, 5 goes
        // to 2.
        const int to = (from + 3) % 6;
        SCOPED_TRACE (testing::Message() << typeName (from) << " -> " << typeName (to));
        vesk::SpaceReverb r;
        r.prepare (kRate);
        vesk::SpaceReverb::Params p;
        p.type = from;
        // With a 10 s decay the old tail would still ring through the 0.2 s of silence, so an
        // output of exactly zero shows that the switch dropped it.
        p.decay = 10.0f;
        const auto in = noiseBurst (9600, 9600);
        render (r, in, in, p);
        p.type = to;
        const std::vector<float> silence (9600, 0.0f);
        const auto out = render (r, silence, silence, p);
        EXPECT_EQ (peakOf (out, 0, out.left.size()), 0.0f);
    }
}

TEST (SpaceReverb, FreezeHoldsAHallTailAndIgnoresTheInput)
{
    vesk::SpaceReverb r;
    r.prepare (kRate);
    vesk::SpaceReverb::Params p;
    p.type = vesk::SpaceReverb::hall;
    p.decay = 1.0f;
    p.size = 0.5f;
    const auto in = noiseBurst (24000, 24000);
    render (r, in, in, p);
    p.freeze = true;
    // Loud input while frozen must not get in; the tail keeps its energy.
    const auto loud = noiseBurst (96000, 96000, 9);
    const auto out = render (r, loud, loud, p);
    auto rms = [&] (std::size_t from) {
        double e = 0.0;
        for (std::size_t i = from; i < from + 9600; ++i)
            e += out.left[i] * out.left[i] + out.right[i] * out.right[i];
        return std::sqrt (e / 19200.0);
    };
    // Unfrozen, 1.8 s of a 1 s decay would take the tail down by 108 dB. Frozen, only the
    // fractional line reads (linear interpolation, a gentle low-pass per pass) wear it down.
    const double early = rms (4800), late = rms (86400);
    ASSERT_GT (early, 1e-3);
    // The lower bound catches a frozen loop that leaks, the upper one a loop that gains energy as
    // it goes round.
    EXPECT_GT (late / early, 0.5);
    EXPECT_LT (late / early, 1.05);

    // p still has freeze on, so nothing gets in before the freeze and the lines have nothing to
    // hold: the output must be exactly zero.
    vesk::SpaceReverb fresh;
    fresh.prepare (kRate);
    const auto frozenFromStart = render (fresh, loud, loud, p);
    EXPECT_EQ (peakOf (frozenFromStart, 0, frozenFromStart.left.size()), 0.0f);
}

TEST (SpaceReverb, ShimmerAddsAnOctaveAboveTheInput)
{
    // A 300 Hz tone: HALL is linear, so what it puts out at 600 Hz is leakage only; SHIMMER's
    // pitch shifter adds a real component there (measured about 400 times as strong).
    std::vector<float> in (48000 * 2);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = 0.3f * static_cast<float> (std::sin (2.0 * M_PI * 300.0 * static_cast<double> (i) / kRate));
    auto octavePower = [&] (int type) {
        vesk::SpaceReverb r;
        r.prepare (kRate);
        vesk::SpaceReverb::Params p;
        p.type = type;
        p.decay = 3.0f;
        const auto out = render (r, in, in, p);
        // The first second is skipped while the tail builds up; the second one holds 600 whole
        // cycles of the octave.
        const std::size_t from = 48000, n = 48000;
        return goertzelPower (out.left, from, n, 600.0);
    };
    const double hall = octavePower (vesk::SpaceReverb::hall);
    const double shimmer = octavePower (vesk::SpaceReverb::shimmer);
    EXPECT_GT (shimmer, 50.0 * hall);
}

TEST (SpaceReverb, UnpreparedReverbLeavesTheOutputAlone)
{
    vesk::SpaceReverb r;
    // The outputs start at 0.5 rather than zero, so clearing them would show up as well as adding
    // to them.
    std::vector<float> in (64, 1.0f), outL (64, 0.5f), outR (64, 0.5f);
    r.process (in.data(), in.data(), outL.data(), outR.data(), 64, {});
    EXPECT_TRUE (std::all_of (outL.begin(), outL.end(), [] (float x) { return x == 0.5f; }));
}

namespace
{
// The eight-line network as the description has it, one sample at a time with the
// library's sines and exponentials.
struct ReferenceNetwork
{
    static constexpr double lineMs[8] = { 29.7, 37.1, 41.1, 43.7, 53.3, 59.1, 67.9, 73.1 };
    // a + b x size scales the line lengths, c is the diffuser coefficient and d the modulation
    // depth in samples; damp weighs the damping knob and maxDecay caps the decay in seconds.
    struct Row { double a, b; float c, d, damp, maxDecay; };
    // Rows are indexed by type, so their order must follow the character numbers. HALL's scale
    // runs from 0.4 at size 0 to 0.4 + 1.8 = 2.2 at size 1, the limit applied in run.
    static constexpr Row shapes[6] = { { 0.4, 1.8, 0.65f, 6, 1, 30 },   { 0.22, 0.55, 0.6f, 2, 1.15f, 2.5f },
                                      { 0.35, 0.75, 0.78f, 3, 0.35f, 30 }, { 0.18, 0.3, 0.55f, 1, 0.6f, 6 },
                                      { 0.6, 1.55, 0.7f, 8, 0.7f, 30 },  { 0.8, 1.4, 0.8f, 28, 0.9f, 30 } };
    double sr;
    int type;
    std::vector<float> pre, diff[4], line[8], shim;
    int preIndex = 0, diffIndex[4] {}, lineIndex[8] {}, shimIndex = 0;
    float damp[8] {}, size = 0.5f, wetMono = 0, shimLow = 0, shimOut = 0;
    double modPhase = 0, shimPhase = 0;

    ReferenceNetwork (double rate, int t) : sr (rate), type (t)
    {
        pre.assign ((size_t) (int) (0.26 * sr) + 8, 0.0f);
        const double dms[4] = { 4.77, 3.59, 12.73, 9.31 };
        for (int k = 0; k < 4; ++k)
            diff[k].assign ((size_t) std::max (1, (int) std::round (dms[k] * sr / 1000.0)), 0.0f);
        for (int j = 0; j < 8; ++j)
            line[j].assign ((size_t) (int) (2.2 * lineMs[j] * sr / 1000.0) + 64, 0.0f);
        shim.assign ((size_t) (int) (0.1 * sr) + 8, 0.0f);
    }

    // p must already be wrapped into the ring; only the neighbour above it wraps here. Position
    // 10.25 gives 0.75 x m[10] + 0.25 x m[11].
    static float lerpRead (const std::vector<float>& m, double p)
    {
        const int i = (int) p;
        const float f = (float) (p - i);
        return m[(size_t) i] + (m[(size_t) (i + 1) % m.size()] - m[(size_t) i]) * f;
    }

    void run (const float* inL, const float* inR, float* outL, float* outR, int n, const vesk::SpaceReverb::Params& p)
    {
        const auto& s = shapes[type];
        const float S = std::clamp (p.size, 0.0f, 1.0f), sc = (float) (1.0 - std::exp (-4.0 * M_PI / sr));
        float h = p.decay > s.maxDecay ? s.maxDecay : p.decay;
        h = h < 0.2f ? 0.2f : h;
        // A g of 1 lets the line signal pass untouched, as freeze needs; smaller values low-pass
        // it. HALL with damping at 1 gets 1 - 0.85 = 0.15.
        const float g = p.freeze ? 1.0f : 1.0f - 0.85f * std::clamp (std::clamp (p.damping, 0.0f, 1.0f) * s.damp, 0.0f, 1.0f);
        const float u = (float) (1.0 - std::exp (-2.0 * M_PI * 300.0 / sr));
        const int P = std::clamp ((int) (std::clamp (p.preDelay, 0.0f, 250.0f) * sr / 1000.0), 0, (int) pre.size() - 2);
        const double W = 0.045 * sr, r = type == 5 ? 0.17 : 0.31;
        for (int i = 0; i < n; ++i)
        {
            size += (S - size) * sc;
            const double scale = std::min (size * s.b + s.a, 2.2);
            float x = p.freeze ? 0.0f : (inL[i] + inR[i]) * 0.5f;
            shimOut = 0;
            if (type == 4 && ! p.freeze)
            {
                // wetMono still holds the previous sample's output here, as it is set at the end
                // of the loop; the feedback needs that one-sample delay to be computable.
                shim[(size_t) shimIndex] = wetMono;
                // Two read heads half a cycle apart. The phase grows by 1 / W per sample, so each
                // delay shrinks by one sample while the write index moves on by one: a head
                // advances two samples at a time and plays an octave up.
                const double a = shimPhase - std::floor (shimPhase), b = (shimPhase + 0.5) - std::floor (shimPhase + 0.5);
                double pa = shimIndex - ((1 - a) * W + 2), pb = shimIndex - ((1 - b) * W + 2);
                while (pa < 0) pa += (double) shim.size();
                while (pb < 0) pb += (double) shim.size();
                // The triangular weights add up to 1, and a head weighs 0 where its delay jumps
                // back by W samples, which hides the jump. With a = 0.25 and b = 0.75 both weigh
                // 0.5.
                const float q = (float) (1 - std::abs (2 * a - 1)) * lerpRead (shim, pa) + (float) (1 - std::abs (2 * b - 1)) * lerpRead (shim, pb);
                shimIndex = (shimIndex + 1) % (int) shim.size();
                shimPhase += 1.0 / W;
                shimPhase -= std::floor (shimPhase);
                shimLow += (q - shimLow) * u;
                shimOut = q - shimLow;
                // At v = 3 the curve gives 3 x 36 / 108 = 1, so it meets the clamp at its limit
                // and the feedback stays bounded.
                const float v = std::clamp (2.0f * shimOut, -3.0f, 3.0f);
                x += v * (v * v + 27.0f) / (9.0f * v * v + 27.0f);
            }
            pre[(size_t) preIndex] = x;
            float y = pre[(size_t) ((preIndex - P + (int) pre.size()) % (int) pre.size())];
            preIndex = (preIndex + 1) % (int) pre.size();
            for (int k = 0; k < 4; ++k)
            {
                // An all-pass stage: the ring supplies the value from one diffuser length ago, and
                // using the coefficient twice with opposite signs smears the sound without
                // favouring any frequency.
                const float o = diff[k][(size_t) diffIndex[k]] - s.c * y;
                diff[k][(size_t) diffIndex[k]] = y + s.c * o;
                diffIndex[k] = (diffIndex[k] + 1) % (int) diff[k].size();
                y = o;
            }
            const double s1 = std::sin (2 * M_PI * modPhase), s2 = std::sin (1.53 * 2 * M_PI * modPhase + 1.1);
            modPhase += r / sr;
            modPhase -= std::floor (modPhase);
            float v[8];
            for (int j = 0; j < 8; ++j)
            {
                double t = lineMs[j] * scale * sr / 1000.0;
                if (type == 5)
                    t += (0.08 * j + 0.6) * ((j & 1) ? s1 : s2) * s.d;
                else if (j == 0 || j == 5)
                    t += (j == 0 ? s1 : s2) * s.d;
                // At least 2 samples keep both interpolated neighbours behind the slot about to be
                // written, which still holds the oldest sample.
                t = t < 2 ? 2 : std::min (t, (double) line[j].size() - 4);
                double pos = lineIndex[j] - t;
                if (pos < 0)
                    pos += (double) line[j].size();
                damp[j] += (lerpRead (line[j], pos) - damp[j]) * g;
                // Each pass loses what a fall of 60 dB in h seconds asks for over t samples: t =
                // 4800 at 48 kHz with h = 2 gives 10^-0.15 = 0.71, or 3 dB in 0.1 s.
                v[j] = damp[j] * (p.freeze ? 1.0f : (float) std::pow (10.0, -3.0 * t / (sr * h)));
            }
            const float L = 0.3f * (v[0] + v[2] + v[4] + v[6]), R = 0.3f * (v[1] + v[3] + v[5] + v[7]);
            for (int j = 0; j < 8; ++j)
            {
                // The sign is the parity of the bits that j and k share, which makes an 8 x 8
                // Hadamard matrix: 3 and 1 share one bit, so minus. Scaled by 1 / sqrt(8) it keeps
                // the energy, leaving the decay to the line gains. It needs the whole of v read
                // before the first line is written.
                float sum = 0;
                for (int k = 0; k < 8; ++k)
                    sum += (__builtin_popcount (j & k) & 1 ? -1.0f : 1.0f) * v[k];
                line[j][(size_t) lineIndex[j]] = sum * 0.35355338f + ((j & 1) ? -0.35f * y : 0.35f * y);
                lineIndex[j] = (lineIndex[j] + 1) % (int) line[j].size();
            }
            wetMono = (L + R) * 0.5f;
            const float sh = type == 4 ? 0.7f * shimOut : 0.0f;
            outL[i] += p.level * (L + sh);
            outR[i] += p.level * (R + sh);
        }
    }
};
} // namespace

// The network against the reference above, per character, through a size glide or a held
// size (where the unmodulated lines' gains hold still), in whole and ragged blocks, and a
// frozen stretch: within a relative 1e-5 of the signal's peak.
TEST (SpaceReverb, NetworkFollowsThePlainPerSampleReference)
{
    constexpr int length = 24000; // 0.5 s
    const auto inL = noiseBurst (2400, length, 5), inR = noiseBurst (2400, length, 6);
    struct Run
    {
        bool glide;
        int block;
    };
    // Type 3 is left out because SPRING has a reference of its own. Blocks of 16 divide the length
    // evenly; blocks of 13 end in one of 2 samples.
    for (const Run run : { Run { true, 16 }, Run { false, 13 } })
        for (const int type : { 0, 1, 2, 4, 5 })
        {
            SCOPED_TRACE (testing::Message() << typeName (type) << (run.glide ? " gliding" : " held"));
            vesk::SpaceReverb r;
            r.prepare (kRate);
            ReferenceNetwork ref (kRate, type);
            vesk::SpaceReverb::Params p;
            p.type = type;
            p.decay = 2.0f;
            std::vector<float> gotL (length), gotR (length), wantL (length), wantR (length);
            for (int pos = 0; pos < length; pos += run.block)
            {
                const int n = std::min (run.block, length - pos);
                p.size = ! run.glide ? 0.5f : (pos < length / 2 ? 0.6f : 0.3f); // 0.5 is where the size starts
                p.freeze = pos >= length * 3 / 4;                                  // the tail freezes
                r.process (inL.data() + pos, inR.data() + pos, gotL.data() + pos, gotR.data() + pos, n, p);
                ref.run (inL.data() + pos, inR.data() + pos, wantL.data() + pos, wantR.data() + pos, n, p);
            }
            float peak = 0.0f;
            for (int i = 0; i < length; ++i)
                peak = std::max ({ peak, std::abs (wantL[(size_t) i]), std::abs (wantR[(size_t) i]) });
            ASSERT_GT (peak, 1.0e-3f);
            for (int i = 0; i < length; ++i)
            {
                ASSERT_NEAR (gotL[(size_t) i], wantL[(size_t) i], 1.0e-5f * peak) << "sample " << i;
                ASSERT_NEAR (gotR[(size_t) i], wantR[(size_t) i], 1.0e-5f * peak) << "sample " << i;
            }
        }
}

// Every instruction set the network is built for gives the same bits: each character
// through a size glide, ragged blocks, a mono stretch and a freeze, at 48 kHz and at 4 kHz
// (where the shortest delays are shorter than 32 samples).
TEST (SpaceReverb, NetworkGivesTheSameBitsOnEveryInstructionSet)
{
    auto renderAll = [] (double rate)
    {
        const auto length = static_cast<std::size_t> (0.6 * rate);
        const auto inL = noiseBurst (length / 8, length, 7), inR = noiseBurst (length / 8, length, 8);
        std::vector<float> out;
        for (const int type : { 0, 1, 2, 4, 5 })
        {
            vesk::SpaceReverb r;
            r.prepare (rate);
            vesk::SpaceReverb::Params p;
            p.type = type;
            std::vector<float> left (length, 0.0f), right (length, 0.0f);
            int block = 1;
            for (std::size_t pos = 0; pos < length; pos += static_cast<std::size_t> (block))
            {
                // Block lengths from 1 to 97 look irregular but repeat on each run: position 0
                // gives 1, position 1 gives 1 + 7919 % 97 = 63.
                block = 1 + static_cast<int> ((pos * 7919) % 97);
                const int n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (block), length - pos));
                // Six equal parts: size 1 in parts 0 and 1, 0 in 2 and 3, then 0.45; part 3 passes
                // no right input and part 5 freezes.
                const std::size_t part = pos * 6 / length;
                p.size = part < 2 ? 1.0f : (part < 4 ? 0.0f : 0.45f);
                p.freeze = part == 5;
                r.process (inL.data() + pos, part == 3 ? nullptr : inR.data() + pos, left.data() + pos, right.data() + pos, n, p);
            }
            out.insert (out.end(), left.begin(), left.end());
            out.insert (out.end(), right.begin(), right.end());
        }
        return out;
    };
    for (const double rate : { kRate, 4000.0 })
    {
        SCOPED_TRACE (rate);
        vesk::test::expectSameBitsOnEveryTarget ([&] { return renderAll (rate); });
    }
}
