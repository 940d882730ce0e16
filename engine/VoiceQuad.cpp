// Compiled once per instruction set (Highway's foreach_target); the render picks the best
// one the machine has at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/VoiceQuad.cpp"
#include <hwy/foreach_target.h>

#include "engine/Lanes-inl.h"
#include "engine/VoiceQuad.h"

#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

HWY_BEFORE_NAMESPACE();
namespace vesk::pelquen::HWY_NAMESPACE
{
namespace
{
#if HWY_TARGET == HWY_SCALAR
// No four-lane vectors on this target: each voice runs its plain sample loop.
void renderLanes (Voice* const* voices, const Voice::Block* blocks, const bool* rendering, float* output, float* peaks,
                  float*, int numOs) noexcept
{
    float alone[Voice::maxOsSamples];
    for (int l = 0; l < VoiceQuad::lanes; ++l)
    {
        if (! rendering[l])
            continue;
        peaks[l] = voices[l]->renderSamples (blocks[l], alone, numOs);
        for (int i = 0; i < numOs; ++i)
            output[i * VoiceQuad::lanes + l] = alone[i];
    }
}

void finishLanes (Voice* const* voices, const bool* rendering, float* const* outs, const float* output, const float* peaks,
                  float*, int numSamples) noexcept
{
    float alone[Voice::maxOsSamples];
    for (int l = 0; l < VoiceQuad::lanes; ++l)
    {
        if (! rendering[l])
            continue;
        for (int i = 0; i < Voice::oversampling * numSamples; ++i)
            alone[i] = output[i * VoiceQuad::lanes + l];
        voices[l]->finishRender (peaks[l], alone, outs[l], numSamples);
    }
}
#else
using namespace vesk::lanes::HWY_NAMESPACE;
using namespace voice;
constexpr int L = VoiceQuad::lanes;
constexpr int stride = (Voice::maxOsSamples + 4) * L; // floats per scratch array, room to fill past the end

// Four per-lane values, read as four lanes (v) or repeated over a wide vector (w). Left
// unset on construction: the constants are all written each sub-block, the state is
// value-initialised (zeros for idle lanes).
struct Four
{
    alignas (16) float x[L];
    VF v() const noexcept { return hn::Load (DF(), x); }
    VW w() const noexcept { return wideLanes (x); }
};

struct FourD
{
    alignas (32) double x[L];
    VD v() const noexcept { return loadD (x); }
};

// A per-lane flag as a float mask (1 or 0 per lane), and whether any rendering lane has it.
struct Flag
{
    Four f;
    bool any = false;
    MF v() const noexcept { return f.v() > hn::Zero (DF()); }
    MW w() const noexcept { return f.w() > hn::Zero (DW()); }
    MD d() const noexcept { return toDoubleMask (v()); }
};

// One oscillator's lanes: SAW, PULSE or TRI per lane.
struct OscShape
{
    MD pulse, tri;
    bool hasPulse = false, hasStep = false; // some lane runs PULSE; some runs SAW or PULSE
};

// The LFO shapes per lane from x = the phase's fraction.
struct LfoShape
{
    Flag tri, square, saw, ramp, hold;
    bool hasSine = false;
};

// Everything of the sub-block that holds still, lane by lane; idle lanes hold zeros.
struct Consts
{
    Four target[numSmoothed], smoothCoeff;
    struct Lfo
    {
        Flag synced;
        FourD start, inc;
        LfoShape shape;
        Flag dest[destOtherDepth + 1];
    } lfo[2];
    bool smoothing = false;
    Flag filter2Moves;
    FourD glideCoeff, targetNote;
    Four envCoeff[6], filterSustain, ampSustain, envDepth, thumpAmount, thumpDepth, maxCutoff, maxFilter2, k2;
    Flag isHigh, isBand;
    Flag pulse1, tri1, pulse2, tri2, osc2Noise, fold1, fold2, sync, vcaEnv, vcaGate;
    OscShape shape1, shape2;
    Four tune1, tune2, pw1, pw2, level1, level2, subLevel, noiseLevel, fold1Gain, fold1Mix, fold2Gain, fold2Mix;
    Four filterFm4, velocityGain, accentGain, drift1, drift2, cutoffOffset, incScale, piOverF, gateTarget;
    Four thumpDecay, weightCoeff, gateCoeff, thump09;
    Four filter2G, filter2Gain; // at the block start
    bool fastLadder = false;
    bool rendering[L] {};
};

// The moving state of the four voices.
struct State
{
    FourD p1, p2, ps, lfoPhase[2], pitch;
    Four lfoHold[2], lfoOut[2], thump, gateSmooth, noise, fLevel, aLevel, fStage, aStage, sm[numSmoothed];
    Four s1, s2, s3, s4, ic1, ic2, wLow;
    alignas (16) std::uint32_t seeds[L] {};
    // Whether the second filter's coefficient and input gain move within the block.
    bool filter2Moves = false, filter2GainMoves = false;
    // Whether the glided pitch and THUMP stand still for the block, and with them (no LFO
    // on pitch) the oscillators' increments.
    bool pitchStill = false, incStill = false;
};

// The per-sample hand-over between the passes, lane l of sample i at [i * L + l].
struct Work
{
    float* sm[numSmoothed];
    float *lfoX[2], *lfoHold[2], *lfoNow[2]; // lfoNow holds the output before the block in front
    float *pitch, *thump, *noise, *draw, *fLevel, *aLevel, *gate;
    float *modCut, *modRes, *modDrive, *modF2, *amp, *modNoise, *inc1, *inc2, *pw1, *pw2;
    float *o1, *o2, *sub;
    float *G, *a, *b, *f2G, *f2Gain, *vca;

    explicit Work (float* scratch) noexcept
    {
        float* p = scratch;
        auto take = [&p] { float* r = p; p += stride; return r; };
        for (auto& s : sm)
            s = take();
        for (int k = 0; k < 2; ++k)
        {
            lfoX[k] = take();
            lfoHold[k] = take();
            lfoNow[k] = take();
        }
        for (float** q : { &pitch, &thump, &noise, &draw, &fLevel, &aLevel, &gate, &modCut, &modRes, &modDrive, &modF2,
                           &amp, &modNoise, &inc1, &inc2, &pw1, &pw2, &o1, &o2, &sub, &G, &a, &b, &f2G,
                           &f2Gain, &vca })
            *q = take();
    }
};
static_assert (numSmoothed + 6 + 27 <= VoiceQuad::scratchArrays, "room for every pass's arrays");

inline VF at (const float* a, int i) noexcept { return hn::LoadU (DF(), a + i * L); }
inline void put (float* a, int i, VF v) noexcept { hn::StoreU (v, DF(), a + i * L); }
inline VW atW (const float* a, int i) noexcept { return hn::LoadU (DW(), a + i * L); }
inline void putW (float* a, int i, VW v) noexcept { hn::StoreU (v, DW(), a + i * L); }
constexpr int wideStep() noexcept { return (int) hn::MaxLanes (DW()) / L; }

// ---------------------------------------------------------------------------------------
// Set-up: the blocks and voices, lane by lane.

// An idle lane computes from zeros; its results are never read.
const Voice::Block& idleBlock() noexcept
{
    static const Voice::Block zeros = [] {
        Voice::Block b;
        std::memset (static_cast<void*> (&b), 0, sizeof b);
        return b;
    }();
    return zeros;
}

// The four blocks as 32-bit words, word k of lane l at [k][l]: a float field of the block
// is then its four lanes in one row.
struct BlockWords
{
    static constexpr int count = (int) (sizeof (Voice::Block) / sizeof (float)) / L * L; // whole rows of four
    alignas (16) float row[count][L];

    explicit BlockWords (const Voice::Block* const (&src)[L]) noexcept
    {
        for (int k = 0; k < count; k += L)
        {
            VF v[L];
            for (int l = 0; l < L; ++l)
                v[l] = hn::LoadU (DF(), reinterpret_cast<const float*> (src[l]) + k);
            hn::StoreInterleaved4 (v[0], v[1], v[2], v[3], DF(), &row[k][0]);
        }
    }

    // The four lanes of the float at byte offset `offset`.
    void read (Four& f, std::size_t offset) const noexcept
    {
        hn::Store (hn::Load (DF(), row[offset / sizeof (float)]), DF(), f.x);
    }
};

void gatherConsts (Consts& c, const Voice::Block* blocks, const bool* rendering) noexcept
{
    const Voice::Block* src[L];
    for (int l = 0; l < L; ++l)
        src[l] = rendering[l] ? &blocks[l] : &idleBlock();
    const BlockWords words (src);
    auto each = [&] (Four& f, auto fn) {
        for (int l = 0; l < L; ++l)
            f.x[l] = (float) fn (*src[l]);
    };
    // A float field: its row of the words where the block has one, else lane by lane.
#define VESK_FLOAT_FIELD(four, field)                                                                                  \
    do                                                                                                                 \
    {                                                                                                                  \
        static_assert (std::is_same_v<std::decay_t<decltype (std::declval<const Voice::Block&>().field)>, float>, "a float field"); \
        constexpr std::size_t offset = offsetof (Voice::Block, field);                                                 \
        if constexpr (offset / sizeof (float) < (std::size_t) BlockWords::count)                                       \
            words.read (four, offset);                                                                                 \
        else                                                                                                           \
            each (four, [] (const Voice::Block& b) { return b.field; });                                               \
    } while (false)
    auto eachD = [&] (FourD& f, auto fn) {
        for (int l = 0; l < L; ++l)
            f.x[l] = (double) fn (*src[l]);
    };
    auto flag = [&] (Flag& f, auto fn) {
        f.any = false;
        for (int l = 0; l < L; ++l)
        {
            const bool on = rendering[l] && fn (*src[l]);
            f.f.x[l] = on ? 1.0f : 0.0f;
            f.any = f.any || on;
        }
    };
    using B = const Voice::Block&;

    static_assert (numSmoothed == 8, "the smoothed targets by name");
    VESK_FLOAT_FIELD (c.target[0], target[0]);
    VESK_FLOAT_FIELD (c.target[1], target[1]);
    VESK_FLOAT_FIELD (c.target[2], target[2]);
    VESK_FLOAT_FIELD (c.target[3], target[3]);
    VESK_FLOAT_FIELD (c.target[4], target[4]);
    VESK_FLOAT_FIELD (c.target[5], target[5]);
    VESK_FLOAT_FIELD (c.target[6], target[6]);
    VESK_FLOAT_FIELD (c.target[7], target[7]);
    VESK_FLOAT_FIELD (c.smoothCoeff, smoothCoeff);
    c.smoothing = false;
    for (int l = 0; l < L; ++l)
        c.smoothing = c.smoothing || (rendering[l] && blocks[l].smoothing);
    for (int k = 0; k < 2; ++k)
    {
        auto& f = c.lfo[k];
        flag (f.synced, [k] (B b) { return b.lfo[k].synced; });
        eachD (f.start, [k] (B b) { return b.lfo[k].start; });
        eachD (f.inc, [k] (B b) { return b.lfo[k].inc; });
        flag (f.shape.tri, [k] (B b) { return b.lfo[k].wave == 1; });
        flag (f.shape.square, [k] (B b) { return b.lfo[k].wave == 2; });
        flag (f.shape.saw, [k] (B b) { return b.lfo[k].wave == 3; });
        flag (f.shape.ramp, [k] (B b) { return b.lfo[k].wave == 4; });
        flag (f.shape.hold, [k] (B b) { return b.lfo[k].wave == 5; });
        Flag sine;
        flag (sine, [k] (B b) { return b.lfo[k].wave == 0; });
        f.shape.hasSine = sine.any;
        for (int d = 0; d <= destOtherDepth; ++d)
            flag (f.dest[d], [k, d] (B b) { return b.lfo[k].dest == d; });
    }
    flag (c.filter2Moves, [] (B b) { return b.filter2Modulated; });
    eachD (c.glideCoeff, [] (B b) { return b.glideCoeff; });
    eachD (c.targetNote, [] (B b) { return b.targetNote; });
    VESK_FLOAT_FIELD (c.envCoeff[0], envCoeff[0]);
    VESK_FLOAT_FIELD (c.envCoeff[1], envCoeff[1]);
    VESK_FLOAT_FIELD (c.envCoeff[2], envCoeff[2]);
    VESK_FLOAT_FIELD (c.envCoeff[3], envCoeff[3]);
    VESK_FLOAT_FIELD (c.envCoeff[4], envCoeff[4]);
    VESK_FLOAT_FIELD (c.envCoeff[5], envCoeff[5]);
    VESK_FLOAT_FIELD (c.filterSustain, filterSustain);
    VESK_FLOAT_FIELD (c.ampSustain, ampSustain);
    VESK_FLOAT_FIELD (c.envDepth, envDepth);
    VESK_FLOAT_FIELD (c.thumpAmount, thumpAmount);
    VESK_FLOAT_FIELD (c.thumpDepth, thumpDepth);
    VESK_FLOAT_FIELD (c.maxCutoff, maxCutoff);
    each (c.maxFilter2, [] (B b) { return std::min (b.maxCutoff, b.maxFilter2); });
    VESK_FLOAT_FIELD (c.k2, filter2Damping);
    flag (c.isHigh, [] (B b) { return b.filter2Type == 0; });
    flag (c.isBand, [] (B b) { return b.filter2Type == 1; });

    flag (c.pulse1, [] (B b) { return b.wave1 == 1; });
    flag (c.tri1, [] (B b) { return b.wave1 == 2; });
    flag (c.pulse2, [] (B b) { return b.wave2 == 1; });
    flag (c.tri2, [] (B b) { return b.wave2 == 2; });
    flag (c.osc2Noise, [] (B b) { return b.wave2 == 3; });
    Flag step1, step2;
    flag (step1, [] (B b) { return b.wave1 != 2; });
    flag (step2, [] (B b) { return b.wave2 == 0 || b.wave2 == 1; });
    c.shape1 = { c.pulse1.d(), c.tri1.d(), c.pulse1.any, step1.any };
    c.shape2 = { c.pulse2.d(), c.tri2.d(), c.pulse2.any, step2.any };
    VESK_FLOAT_FIELD (c.tune1, tune1);
    VESK_FLOAT_FIELD (c.tune2, tune2);
    VESK_FLOAT_FIELD (c.pw1, pw1);
    VESK_FLOAT_FIELD (c.pw2, pw2);
    VESK_FLOAT_FIELD (c.level1, level1);
    VESK_FLOAT_FIELD (c.level2, level2);
    VESK_FLOAT_FIELD (c.subLevel, subLevel);
    VESK_FLOAT_FIELD (c.noiseLevel, noiseLevel);
    flag (c.fold1, [] (B b) { return b.fold1; });
    flag (c.fold2, [] (B b) { return b.fold2; });
    VESK_FLOAT_FIELD (c.fold1Gain, fold1Gain);
    VESK_FLOAT_FIELD (c.fold1Mix, fold1Mix);
    VESK_FLOAT_FIELD (c.fold2Gain, fold2Gain);
    VESK_FLOAT_FIELD (c.fold2Mix, fold2Mix);
    flag (c.sync, [] (B b) { return b.sync; });
    each (c.filterFm4, [] (B b) { return 4.0f * b.filterFm; });
    flag (c.vcaEnv, [] (B b) { return b.vca == 0; });
    flag (c.vcaGate, [] (B b) { return b.vca == 1; });
    VESK_FLOAT_FIELD (c.velocityGain, velocityGain);
    VESK_FLOAT_FIELD (c.accentGain, accentGain);
    VESK_FLOAT_FIELD (c.drift1, drift1);
    VESK_FLOAT_FIELD (c.drift2, drift2);
    VESK_FLOAT_FIELD (c.cutoffOffset, cutoffOffset);
    VESK_FLOAT_FIELD (c.incScale, incScale);
    VESK_FLOAT_FIELD (c.piOverF, piOverF);
    VESK_FLOAT_FIELD (c.gateTarget, gateTarget);
    VESK_FLOAT_FIELD (c.thumpDecay, thumpDecay);
    VESK_FLOAT_FIELD (c.weightCoeff, weightCoeff);
    VESK_FLOAT_FIELD (c.gateCoeff, gateCoeff);
    each (c.thump09, [] (B b) { return 0.9f * b.thumpAmount; });
    VESK_FLOAT_FIELD (c.filter2G, filter2G);
    VESK_FLOAT_FIELD (c.filter2Gain, filter2Gain);
    for (int l = 0; l < L; ++l)
        c.rendering[l] = rendering[l];
    c.fastLadder = true;
    for (int l = 0; l < L; ++l)
        c.fastLadder = c.fastLadder && (! rendering[l] || blocks[l].fastLadder);
#undef VESK_FLOAT_FIELD
}

HWY_NOINLINE void gatherState (State& s, Voice* const* voices, const bool* rendering) noexcept
{
    for (int l = 0; l < L; ++l)
    {
        if (! rendering[l])
            continue; // zeros
        const Voice& v = *voices[l];
        s.p1.x[l] = v.osc1Phase;
        s.p2.x[l] = v.osc2Phase;
        s.ps.x[l] = v.subPhase;
        s.lfoPhase[0].x[l] = v.lfo1Phase;
        s.lfoPhase[1].x[l] = v.lfo2Phase;
        s.pitch.x[l] = v.glidePitch();
        s.lfoHold[0].x[l] = v.lfo1Hold;
        s.lfoHold[1].x[l] = v.lfo2Hold;
        s.lfoOut[0].x[l] = v.lfo1Value;
        s.lfoOut[1].x[l] = v.lfo2Value;
        s.thump.x[l] = v.thumpEnv;
        s.gateSmooth.x[l] = v.gateSmooth;
        s.noise.x[l] = v.noise;
        s.fLevel.x[l] = v.filterLevel;
        s.aLevel.x[l] = v.ampLevel;
        s.fStage.x[l] = (float) v.filterStage;
        s.aStage.x[l] = (float) v.ampStage;
        for (int j = 0; j < numSmoothed; ++j)
            s.sm[j].x[l] = v.smoothed[j];
        s.s1.x[l] = v.ladder[0];
        s.s2.x[l] = v.ladder[1];
        s.s3.x[l] = v.ladder[2];
        s.s4.x[l] = v.ladder[3];
        s.ic1.x[l] = v.svf[0];
        s.ic2.x[l] = v.svf[1];
        s.wLow.x[l] = v.weightLow;
        s.seeds[l] = v.seed;
    }
}

HWY_NOINLINE void scatterState (const State& s, Voice* const* voices, const bool* rendering) noexcept
{
    for (int l = 0; l < L; ++l)
    {
        if (! rendering[l])
            continue;
        Voice& v = *voices[l];
        v.osc1Phase = s.p1.x[l];
        v.osc2Phase = s.p2.x[l];
        v.subPhase = s.ps.x[l];
        v.lfo1Phase = s.lfoPhase[0].x[l];
        v.lfo2Phase = s.lfoPhase[1].x[l];
        v.setGlidePitch (s.pitch.x[l]);
        v.lfo1Hold = s.lfoHold[0].x[l];
        v.lfo2Hold = s.lfoHold[1].x[l];
        v.lfo1Value = s.lfoOut[0].x[l];
        v.lfo2Value = s.lfoOut[1].x[l];
        v.thumpEnv = s.thump.x[l];
        v.gateSmooth = s.gateSmooth.x[l];
        v.noise = s.noise.x[l];
        v.filterLevel = s.fLevel.x[l];
        v.ampLevel = s.aLevel.x[l];
        v.filterStage = (std::int32_t) s.fStage.x[l];
        v.ampStage = (std::int32_t) s.aStage.x[l];
        for (int j = 0; j < numSmoothed; ++j)
            v.smoothed[j] = s.sm[j].x[l];
        v.ladder[0] = s.s1.x[l];
        v.ladder[1] = s.s2.x[l];
        v.ladder[2] = s.s3.x[l];
        v.ladder[3] = s.s4.x[l];
        v.svf[0] = s.ic1.x[l];
        v.svf[1] = s.ic2.x[l];
        v.weightLow = s.wLow.x[l];
        v.seed = s.seeds[l];
    }
}

// ---------------------------------------------------------------------------------------
// Pass 1: the recurrences that need no oscillator: smoothing, LFO phases and their draws,
// glide, THUMP, noise, envelopes and the gate smoothing.

// One envelope on four lanes. Each lane's stage gives its level a target and a rate; they
// are worked out again only when some lane changes stage, which is rare.
struct EnvelopeLanes
{
    VF stage, level, sustain, attack, decay, release;
    VF target, rate;
    MF active, isAttack, isDecay, isRelease;

    void stageChanged() noexcept
    {
        isAttack = stage == all ((float) stageAttack);
        isDecay = stage == all ((float) stageDecay);
        const MF isSustain = stage == all ((float) stageSustain);
        isRelease = stage == all ((float) stageRelease);
        active = hn::Or (hn::Or (isAttack, isDecay), hn::Or (isSustain, isRelease));
        target = select (isAttack, all (1.6f), select (isRelease, hn::Zero (DF()), sustain));
        rate = select (isAttack, attack, select (isRelease, release, decay));
    }

    // The sample's level, stage changes included (an idle lane stays at 0).
    VF tick() noexcept
    {
        VF l = hn::IfThenElseZero (active, level + (target - level) * rate);
        const MF toDecay = hn::And (isAttack, l >= all (1.0f));
        const MF toSustain = hn::And (isDecay, hn::Abs (l - sustain) < all (0.0001f));
        const MF toIdle = hn::And (isRelease, l < all (0.00001f));
        if (any (hn::Or (hn::Or (toDecay, toSustain), toIdle)))
        {
            l = select (toDecay, all (1.0f), hn::IfThenZeroElse (toIdle, l));
            stage = select (toDecay, all ((float) stageDecay), stage);
            stage = select (toSustain, all ((float) stageSustain), stage);
            stage = hn::IfThenZeroElse (toIdle, stage);
            stageChanged();
        }
        level = l;
        return l;
    }
};

// Fills numOs samples of a per-sample array with four per-lane values.
inline void fill (float* a, VF v, int numOs) noexcept
{
    alignas (16) float four[L];
    hn::Store (v, DF(), four);
    const VW x = wideLanes (four);
    for (int i = 0; i < numOs; i += wideStep())
        putW (a, i, x);
}

// Whether a one-pole x += (target - x) * coeff stands still: x is its own next value.
inline bool still (VF x, VF target, VF coeff) noexcept { return every (x + (target - x) * coeff == x); }

HWY_NOINLINE void runRecurrences (const Consts& c, State& st, const Work& w, int numOs) noexcept
{
    VF sm[numSmoothed], target[numSmoothed];
    for (int j = 0; j < numSmoothed; ++j)
    {
        sm[j] = st.sm[j].v();
        target[j] = c.target[j].v();
    }
    // Only the values some lane holds off its target move (one on its target stays there),
    // and each settles for good within the block, the targets holding still.
    const VF smoothCoeff = c.smoothCoeff.v();
    int moving[numSmoothed];
    int numMoving = 0;
    for (int j = 0; j < numSmoothed; ++j)
    {
        if (c.smoothing && ! every (sm[j] == target[j]))
            moving[numMoving++] = j;
        else
            fill (w.sm[j], sm[j], numOs);
    }
    auto moves = [&] (int j) { return std::find (moving, moving + numMoving, j) != moving + numMoving; };
    st.filter2Moves = c.filter2Moves.any || moves (smFilter2);
    st.filter2GainMoves = moves (smDrive) || moves (smResonance) || moves (smResBass);

    // LFOs: all free, all synced (idle lanes count as either), a mix, or some free phase
    // handed over negative.
    enum LfoMode { lfoFree, lfoSynced, lfoMixed, lfoAny };
    VD lastWhole[2]; // the whole part of the phase before
    VD lfoPhase[2] = { st.lfoPhase[0].v(), st.lfoPhase[1].v() };
    VF lfoHold[2] = { st.lfoHold[0].v(), st.lfoHold[1].v() };
    MD synced[2];
    VD start[2], inc[2];
    LfoMode mode[2];
    for (int k = 0; k < 2; ++k)
    {
        synced[k] = c.lfo[k].synced.d();
        start[k] = c.lfo[k].start.v();
        inc[k] = c.lfo[k].inc.v();
        bool allSynced = true, negative = false;
        for (int l = 0; l < L; ++l)
        {
            allSynced = allSynced && (! c.rendering[l] || c.lfo[k].synced.f.x[l] > 0.0f);
            negative = negative || st.lfoPhase[k].x[l] < 0.0;
        }
        mode[k] = negative ? lfoAny : (allSynced ? lfoSynced : (c.lfo[k].synced.any ? lfoMixed : lfoFree));
        lastWhole[k] = floorD (lfoPhase[k]);
    }
    VU rng = hn::Load (DU(), st.seeds);
    const MF everyLane = hn::FirstN (DF(), L);

    // The one-poles and envelopes that stand still for the whole block are written once.
    VD pitch = st.pitch.v();
    const VD glideCoeff = c.glideCoeff.v(), targetNote = c.targetNote.v();
    bool gliding = false;
    {
        const MD moves = pitch + (targetNote - pitch) * glideCoeff != pitch;
        gliding = any (moves);
    }
    VF thump = st.thump.v(), noise = st.noise.v(), gate = st.gateSmooth.v();
    const VF thumpDecay = c.thumpDecay.v(), gateTarget = c.gateTarget.v(), gateCoeff = c.gateCoeff.v();
    const bool thumping = ! every (thump * thumpDecay == thump);
    const bool gating = ! still (gate, gateTarget, gateCoeff);
    EnvelopeLanes envelope[2];
    bool enveloping[2];
    for (int e = 0; e < 2; ++e)
    {
        auto& en = envelope[e];
        en.stage = e == 0 ? st.fStage.v() : st.aStage.v();
        en.level = e == 0 ? st.fLevel.v() : st.aLevel.v();
        en.sustain = e == 0 ? c.filterSustain.v() : c.ampSustain.v();
        en.attack = c.envCoeff[3 * e].v();
        en.decay = c.envCoeff[3 * e + 1].v();
        en.release = c.envCoeff[3 * e + 2].v();
        en.stageChanged();
        // idle at 0, or sustaining at the fixed point of the decay's one-pole
        const MF idle = hn::And (hn::Not (en.active), en.level == hn::Zero (DF()));
        const MF held = hn::And (en.stage == all ((float) stageSustain),
                                 en.level + (en.sustain - en.level) * en.decay == en.level);
        enveloping[e] = ! every (hn::Or (idle, held));
    }
    // THUMP bends the pitch by its depth times its level squared: nothing at no depth.
    st.pitchStill = ! gliding && (! thumping || every (c.thumpDepth.v() == hn::Zero (DF())));
    if (! gliding)
        fill (w.pitch, toFloat (pitch), numOs);
    if (! thumping)
        fill (w.thump, thump, numOs);
    if (! gating)
        fill (w.gate, gate, numOs);
    if (! enveloping[0])
        fill (w.fLevel, envelope[0].level, numOs);
    if (! enveloping[1])
        fill (w.aLevel, envelope[1].level, numOs);
    float* const levelOut[2] = { w.fLevel, w.aLevel };

    for (int i = 0; i < numOs; ++i)
    {
        // 1. parameter smoothing; a settled lane is left exactly where it is
        for (int m = 0; m < numMoving;)
        {
            const int j = moving[m];
            const VF eps = all ((j == smCutoff || j == smFilter2) ? 0.0001f : 0.00001f);
            const VF v = sm[j] + (target[j] - sm[j]) * smoothCoeff;
            const MF settled = hn::Abs (target[j] - v) < eps;
            sm[j] = select (settled, target[j], v);
            put (w.sm[j], i, sm[j]);
            if (every (settled))
            {
                fill (w.sm[j] + (i + 1) * L, sm[j], numOs - i - 1);
                moving[m] = moving[--numMoving];
            }
            else
            {
                ++m;
            }
        }

        // 2. LFO phases; a wrap (free) or a new cycle (synced) draws the hold value
        const VD iD = allD ((double) i);
        for (int k = 0; k < 2; ++k)
        {
            VD ph;
            VF x;
            if (mode[k] == lfoFree)
            {
                ph = lfoPhase[k] + inc[k];
                const MD wrapped = ph >= allD (1.0);
                if (any (wrapped))
                {
                    ph = select (wrapped, ph - floorD (ph), ph);
                    const MF draw = toFloatMask (wrapped);
                    lfoHold[k] = select (draw, randomBipolar (rng, draw), lfoHold[k]);
                }
                x = toFloat (ph);
            }
            else if (mode[k] == lfoSynced)
            {
                ph = start[k] + iD * inc[k];
                const VD whole = floorD (ph);
                const MD crossed = whole != lastWhole[k];
                if (any (crossed))
                {
                    const MF draw = toFloatMask (crossed);
                    lfoHold[k] = select (draw, randomBipolar (rng, draw), lfoHold[k]);
                }
                lastWhole[k] = whole;
                x = toFloat (ph - whole);
            }
            else if (mode[k] == lfoMixed)
            {
                const VD syncedPhase = start[k] + iD * inc[k];
                const VD whole = floorD (syncedPhase);
                VD freePhase = lfoPhase[k] + inc[k];
                const MD wrapped = andNot (synced[k], freePhase >= allD (1.0));
                const MD draws = (synced[k] & (whole != lastWhole[k])) | wrapped;
                if (any (draws))
                {
                    freePhase = select (wrapped, freePhase - floorD (freePhase), freePhase);
                    const MF draw = toFloatMask (draws);
                    lfoHold[k] = select (draw, randomBipolar (rng, draw), lfoHold[k]);
                }
                lastWhole[k] = whole;
                ph = select (synced[k], syncedPhase, freePhase);
                x = toFloat (select (synced[k], syncedPhase - whole, freePhase));
            }
            else
            {
                const VD syncedPhase = start[k] + iD * inc[k];
                VD freePhase = lfoPhase[k] + inc[k];
                const MD wrapped = freePhase >= allD (1.0);
                freePhase = select (wrapped, freePhase - floorD (freePhase), freePhase);
                const MD crossed = floorD (syncedPhase) != floorD (lfoPhase[k]);
                ph = select (synced[k], syncedPhase, freePhase);
                const MF draw = toFloatMask ((synced[k] & crossed) | andNot (synced[k], wrapped));
                if (any (draw))
                    lfoHold[k] = select (draw, randomBipolar (rng, draw), lfoHold[k]);
                // A free phase is already 0..1 unless it was handed over negative.
                x = toFloat (select (synced[k] | (ph < allD (0.0)), ph - floorD (ph), ph));
            }
            lfoPhase[k] = ph;
            put (w.lfoX[k], i, x);
            put (w.lfoHold[k], i, lfoHold[k]);
        }

        // 5.-6. glide and THUMP
        if (gliding)
        {
            pitch = pitch + (targetNote - pitch) * glideCoeff;
            put (w.pitch, i, toFloat (pitch));
        }
        if (thumping)
        {
            thump = thump * thumpDecay;
            put (w.thump, i, thump);
        }

        // 11. noise, after the LFOs' draws
        const VF r = randomBipolar (rng, everyLane);
        noise = noise + (r - noise) * all (0.45f);
        put (w.draw, i, r);
        put (w.noise, i, noise);

        // 15. envelopes, filter then amp; 17. gate smoothing
        for (int e = 0; e < 2; ++e)
            if (enveloping[e])
                put (levelOut[e], i, envelope[e].tick());
        if (gating)
        {
            gate = gate + (gateTarget - gate) * gateCoeff;
            put (w.gate, i, gate);
        }
    }

    for (int j = 0; j < numSmoothed; ++j)
        hn::Store (sm[j], DF(), st.sm[j].x);
    for (int k = 0; k < 2; ++k)
    {
        storeD (lfoPhase[k], st.lfoPhase[k].x);
        hn::Store (lfoHold[k], DF(), st.lfoHold[k].x);
    }
    hn::Store (rng, DU(), st.seeds);
    storeD (pitch, st.pitch.x);
    hn::Store (thump, DF(), st.thump.x);
    hn::Store (noise, DF(), st.noise.x);
    hn::Store (gate, DF(), st.gateSmooth.x);
    hn::Store (envelope[0].level, DF(), st.fLevel.x);
    hn::Store (envelope[1].level, DF(), st.aLevel.x);
    hn::Store (envelope[0].stage, DF(), st.fStage.x);
    hn::Store (envelope[1].stage, DF(), st.aStage.x);
}

// ---------------------------------------------------------------------------------------
// Pass 2: LFO outputs, depths and destinations, and the oscillators' increments, several
// samples at a time.

inline VW lfoValue (const LfoShape& s, VW x, VW hold) noexcept
{
    const VW four = wide (4.0f);
    VW v = s.hasSine ? sinQuarterTurns (four * x) : hn::Zero (DW());
    if (s.tri.any)
    {
        const VW tri = select (x < wide (0.25f), four * x, select (x < wide (0.75f), wide (2.0f) - four * x, four * x - four));
        v = select (s.tri.w(), tri, v);
    }
    if (s.square.any)
        v = select (s.square.w(), select (x < wide (0.5f), wide (1.0f), wide (-1.0f)), v);
    if (s.saw.any)
        v = select (s.saw.w(), wide (1.0f) - wide (2.0f) * x, v);
    if (s.ramp.any)
        v = select (s.ramp.w(), wide (2.0f) * x - wide (1.0f), v);
    if (s.hold.any)
        v = select (s.hold.w(), hold, v);
    return v;
}

HWY_NOINLINE void runModulation (const Consts& c, State& st, const Work& w, int numOs) noexcept
{
    const int step = wideStep();
    for (int k = 0; k < 2; ++k)
    {
        put (w.lfoNow[k], 0, st.lfoOut[k].v()); // the output before the block, in front
        for (int i = 0; i < numOs; i += step)
            putW (w.lfoNow[k], i + 1, lfoValue (c.lfo[k].shape, atW (w.lfoX[k], i), atW (w.lfoHold[k], i)));
        hn::Store (at (w.lfoNow[k], numOs), DF(), st.lfoOut[k].x);
    }

    const auto& dest1 = c.lfo[0].dest;
    const auto& dest2 = c.lfo[1].dest;
    auto uses = [&] (int d) { return dest1[d].any || dest2[d].any; };
    const bool pitchMoves = uses (destPitch), osc2Moves = uses (destOsc2), pwMoves = uses (destPw);
    const bool ampMoves = uses (destAmp);
    const bool pulses = c.pulse1.any || c.pulse2.any;
    const VW zero = hn::Zero (DW()), one = wide (1.0f);
    const VW thumpDepth = c.thumpDepth.w(), drift1 = c.drift1.w(), drift2 = c.drift2.w();
    const VW tune1 = c.tune1.w(), tune2 = c.tune2.w(), incScale = c.incScale.w();
    const VW pw1 = c.pw1.w(), pw2 = c.pw2.w();
    // Without glide, THUMP or an LFO on them the increments and widths are the same every
    // sample: worked out once, from the first sample's values, and repeated.
    st.incStill = st.pitchStill && ! pitchMoves && ! osc2Moves;
    const bool pwStill = ! pwMoves;

    // One step of `step` samples; notes: whether it works out the increments and widths.
    auto modulate = [&] (int i, auto notes) HWY_ATTR __attribute__ ((always_inline)) {
        const VW now[2] = { atW (w.lfoNow[0], i + 1), atW (w.lfoNow[1], i + 1) };
        const VW before[2] = { hn::LoadU (DW(), w.lfoNow[0] + i * L), hn::LoadU (DW(), w.lfoNow[1] + i * L) };

        // 3. depths, cross-modulated by the other LFO's previous output
        const VW sm1 = atW (w.sm[smDepth1], i), sm2 = atW (w.sm[smDepth2], i);
        VW d[2] = { sm1, sm2 };
        if (dest2[destOtherDepth].any)
            d[0] = select (dest2[destOtherDepth].w(), clamp (sm1 + sm2 * before[1], -1.0f, 1.0f), sm1);
        if (dest1[destOtherDepth].any)
            d[1] = select (dest1[destOtherDepth].w(), clamp (sm2 + sm1 * before[0], -1.0f, 1.0f), sm2);

        // 4. destinations, LFO 1 then LFO 2 as the voice alone adds them
        const VW vd[2] = { now[0] * d[0], now[1] * d[1] };
        auto sum = [&] (int dest, float scale) {
            VW m = zero;
            for (int k = 0; k < 2; ++k)
                if (c.lfo[k].dest[dest].any)
                    m = m + hn::IfThenElseZero (c.lfo[k].dest[dest].w(), wide (scale) * vd[k]);
            return m;
        };
        auto sumPlain = [&] (int dest) {
            VW m = zero;
            for (int k = 0; k < 2; ++k)
                if (c.lfo[k].dest[dest].any)
                    m = m + hn::IfThenElseZero (c.lfo[k].dest[dest].w(), vd[k]);
            return m;
        };
        putW (w.modCut, i, sum (destCutoff, 5.0f));
        putW (w.modRes, i, sumPlain (destRes));
        putW (w.modDrive, i, sumPlain (destDrive));
        putW (w.modF2, i, sum (destFilter2, 5.0f));
        VW amp = one;
        if (ampMoves)
            for (int k = 0; k < 2; ++k)
                if (c.lfo[k].dest[destAmp].any)
                {
                    const VW sigma = select (d[k] >= zero, one, wide (-1.0f));
                    const VW factor = hn::Max (one - wide (0.5f) * hn::Abs (d[k]) * (one - now[k] * sigma), zero);
                    amp = amp * select (c.lfo[k].dest[destAmp].w(), factor, one);
                }
        putW (w.amp, i, amp);
        VW noise = zero;
        for (int k = 0; k < 2; ++k)
            if (c.lfo[k].dest[destNoise].any)
                noise = noise + hn::IfThenElseZero (c.lfo[k].dest[destNoise].w(), wide (0.5f) * vd[k] + wide (0.5f) * hn::Abs (d[k]));
        putW (w.modNoise, i, noise);

        // 5.-7. notes: THUMP's bend, drift and the LFOs, then the increments
        if constexpr (notes.value)
        {
            const VW thump = atW (w.thump, i);
            const VW bend = thumpDepth * thump * thump;
            const VW modPitch = pitchMoves ? sum (destPitch, 12.0f) : zero;
            const VW base = atW (w.pitch, i) + modPitch + bend + drift1 - wide (69.0f);
            const VW twelfth = wide (1.0f / 12.0f);
            putW (w.inc1, i, exp2 ((base + tune1) * twelfth) * incScale);
            const VW modOsc2 = osc2Moves ? sum (destOsc2, 12.0f) : zero;
            putW (w.inc2, i, exp2 ((base + tune2 + modOsc2 + drift2) * twelfth) * incScale);
        }
        if (pulses && (notes.value || ! pwStill))
        {
            const VW modPw = pwMoves ? sum (destPw, 0.45f) : zero;
            putW (w.pw1, i, clamp (pw1 + modPw, 0.03f, 0.97f));
            putW (w.pw2, i, clamp (pw2 + modPw, 0.03f, 0.97f));
        }
    };
    if (st.incStill && pwStill)
    {
        if (numOs > 0)
            modulate (0, std::true_type {});
        for (int i = step; i < numOs; i += step)
            modulate (i, std::false_type {});
    }
    else
    {
        for (int i = 0; i < numOs; i += step)
            modulate (i, std::true_type {});
    }
    if (st.incStill)
    {
        fill (w.inc1, at (w.inc1, 0), numOs);
        fill (w.inc2, at (w.inc2, 0), numOs);
    }
    if (pulses && pwStill)
    {
        fill (w.pw1, at (w.pw1, 0), numOs);
        fill (w.pw2, at (w.pw2, 0), numOs);
    }
}

// ---------------------------------------------------------------------------------------
// Pass 3: the oscillators' phases, with SYNC, and their band-limited shapes (in double,
// where the phases need it).

// The band-limited step correction for phases t with increments dt, 1 - dt given.
inline VD blep (const VD& t, const VD& dt, const VD& oneMinusDt) noexcept
{
    const MD low = t < dt;
    const MD high = t > oneMinusDt;
    if (! any (low | high))
        return allD (0.0);
    const VD one = allD (1.0), two = allD (2.0);
    const VD y = select (low, t, t - one) / dt;
    const VD lowValue = two * y - y * y - one;
    const VD highValue = y * y + two * y + one;
    return select (low, lowValue, select (high, highValue, allD (0.0)));
}

// fracOf for x in -1..1
inline VD wrapUnit (const VD& x) noexcept { return select (x < allD (0.0), x + allD (1.0), x); }

inline VF oscillator (const OscShape& shape, const VD& t, const VD& dt, VF width) noexcept
{
    const VD one = allD (1.0), two = allD (2.0);
    VD out = allD (0.0);
    if (shape.hasStep)
    {
        const VD oneMinusDt = one - dt;
        const VD step = blep (t, dt, oneMinusDt);
        out = (two * t - one) - step; // SAW
        if (shape.hasPulse)
        {
            const VD w = toDouble (width);
            const VD naive = select (t < w, one, allD (-1.0));
            const VD pulse = naive + step - blep (wrapUnit (t - w), dt, oneMinusDt) - (two * w - one);
            out = select (shape.pulse, pulse, out);
        }
    }
    const VD tri = allD (4.0) * absD (t - allD (0.5)) - one;
    return toFloat (select (shape.tri, tri, out));
}

// still: the increments are the same every sample (read once).
template <bool still>
inline void runOscillatorsAs (const Consts& c, State& st, const Work& w, int numOs) noexcept
{
    VD p1 = st.p1.v(), p2 = st.p2.v(), ps = st.ps.v();
    const MD sync = c.sync.d();
    const MF osc2Noise = c.osc2Noise.v();
    const VD one = allD (1.0), half = allD (0.5);
    const bool pulses = c.pulse1.any || c.pulse2.any;
    const VD inc1Still = clampD (toDouble (at (w.inc1, 0)), 1e-7, 0.45);
    const VD inc2Still = clampD (toDouble (at (w.inc2, 0)), 1e-7, 0.45);
    for (int i = 0; i < numOs; ++i)
    {
        const VD inc1 = still ? inc1Still : clampD (toDouble (at (w.inc1, i)), 1e-7, 0.45);
        const VD inc2 = still ? inc2Still : clampD (toDouble (at (w.inc2, i)), 1e-7, 0.45);

        // 8. phases; with SYNC oscillator 2 restarts at the exact point oscillator 1 wrapped
        p1 = p1 + inc1;
        const MD wrap1 = p1 >= one;
        p1 = select (wrap1, p1 - one, p1);
        VD next2 = p2 + inc2;
        if (c.sync.any)
        {
            const MD restart = wrap1 & sync;
            if (any (restart))
                next2 = select (restart, (p1 / maxD (inc1, 1e-9)) * inc2, next2);
        }
        p2 = select (next2 >= one, next2 - floorD (next2), next2);
        ps = ps + inc1 * half;
        ps = select (ps >= one, ps - one, ps);

        // 10.-13. oscillators and sub
        const VF w1 = pulses ? at (w.pw1, i) : hn::Zero (DF());
        const VF w2 = pulses ? at (w.pw2, i) : hn::Zero (DF());
        put (w.o1, i, oscillator (c.shape1, p1, inc1, w1));
        const VF o2 = oscillator (c.shape2, p2, inc2, w2);
        put (w.o2, i, c.osc2Noise.any ? select (osc2Noise, all (1.6f) * at (w.noise, i), o2) : o2);
        const VD dtSub = inc1 * half;
        const VD oneMinusDtSub = one - dtSub;
        const VD subWave = select (ps < half, one, allD (-1.0)) + blep (ps, dtSub, oneMinusDtSub)
                           - blep (wrapUnit (ps - half), dtSub, oneMinusDtSub);
        put (w.sub, i, toFloat (subWave));
    }
    storeD (p1, st.p1.x);
    storeD (p2, st.p2.x);
    storeD (ps, st.ps.x);
}

HWY_NOINLINE void runOscillators (const Consts& c, State& st, const Work& w, int numOs) noexcept
{
    if (st.incStill)
        runOscillatorsAs<true> (c, st, w, numOs);
    else
        runOscillatorsAs<false> (c, st, w, numOs);
}

// ---------------------------------------------------------------------------------------
// Pass 4: folds, the mix and everything the filter stage takes of a sample, several
// samples at a time.

inline VW filter2G (VW log2Freq, VW maxFreq, VW piOverF) noexcept
{
    return lanes::HWY_NAMESPACE::tan (piOverF * clamp (exp2 (log2Freq), wide (20.0f), maxFreq));
}

HWY_NOINLINE void runFilterInputs (const Consts& c, const State& st, const Work& w, int numOs) noexcept
{
    const int step = wideStep();
    const VW one = wide (1.0f), zero = hn::Zero (DW());
    const VW level1 = c.level1.w(), level2 = c.level2.w(), subLevel = c.subLevel.w(), noiseLevel = c.noiseLevel.w();
    const VW fold1Gain = c.fold1Gain.w(), fold1Mix = c.fold1Mix.w(), fold2Gain = c.fold2Gain.w(), fold2Mix = c.fold2Mix.w();
    const VW cutoffOffset = c.cutoffOffset.w(), envDepth = c.envDepth.w(), filterFm4 = c.filterFm4.w();
    const VW maxCutoff = c.maxCutoff.w(), maxFilter2 = c.maxFilter2.w(), piOverF = c.piOverF.w();
    const VW accentGain = c.accentGain.w(), thump09 = c.thump09.w(), velocityGain = c.velocityGain.w();
    const bool f2Moves = st.filter2Moves;

    for (int i = 0; i < numOs; i += step)
    {
        // 14. folds (never on NOISE)
        VW o1 = atW (w.o1, i), o2 = atW (w.o2, i);
        if (c.fold1.any)
            o1 = select (c.fold1.w(), o1 + (sinQuarterTurns (o1 * fold1Gain) - o1) * fold1Mix, o1);
        if (c.fold2.any)
            o2 = select (c.fold2.w(), o2 + (sinQuarterTurns (o2 * fold2Gain) - o2) * fold2Mix, o2);

        // 16. mix
        const VW noise = atW (w.noise, i);
        const VW mix = o1 * level1 + o2 * level2 + atW (w.sub, i) * subLevel
                       + clamp (noiseLevel + atW (w.modNoise, i), 0.0f, 1.0f) * noise * wide (1.4f);

        // 18.-19. cutoff, resonance, drive and the ladder's input
        const VW cutOct = atW (w.sm[smCutoff], i) + cutoffOffset + envDepth * atW (w.fLevel, i) + atW (w.modCut, i)
                          + filterFm4 * o2;
        const VW g = lanes::HWY_NAMESPACE::tan (piOverF * clamp (exp2 (cutOct), wide (20.0f), maxCutoff));
        const VW G = g / (one + g);
        const VW kRes = wide (4.0f) * clamp (wide (1.05f) * (atW (w.sm[smResonance], i) + atW (w.modRes, i)), 0.0f, 1.08f);
        const VW drive = atW (w.sm[smDrive], i), modDrive = atW (w.modDrive, i);
        const VW D = select (modDrive != zero, clamp (drive + modDrive, 0.0f, 1.0f), drive);
        const VW x = mix * (one + wide (6.0f) * D * D) * accentGain + atW (w.draw, i) * wide (0.0001f);
        const VW resGain = one + wide (0.9f) * kRes * atW (w.sm[smResBass], i);
        // u = a - b (G^3 s1 + G^2 s2 + G s3 + s4): the ladder's only division leaves its chain
        const VW G2 = G * G;
        const VW inv = one / (one + kRes * G2 * G2);
        putW (w.G, i, G);
        putW (w.a, i, x * resGain * inv);
        putW (w.b, i, kRes * (one - G) * inv);

        // 20. the second filter's coefficient and input gain, where they move
        if (f2Moves)
        {
            putW (w.f2G, i, filter2G (atW (w.sm[smFilter2], i) + atW (w.modF2, i), maxFilter2, piOverF));
        }
        if (st.filter2GainMoves)
        {
            const VW d = atW (w.sm[smDrive], i);
            putW (w.f2Gain, i, (one + wide (0.9f) * atW (w.sm[smResonance], i) * (one - atW (w.sm[smResBass], i)))
                                   / (wide (0.55f) + wide (0.45f) * hn::Sqrt (one + wide (6.0f) * d * d)));
        }

        // 22. VCA
        const VW a = select (c.vcaEnv.w(), atW (w.aLevel, i), select (c.vcaGate.w(), atW (w.gate, i), one));
        putW (w.vca, i, (one + thump09 * atW (w.thump, i)) * atW (w.amp, i) * a * velocityGain);
    }
}

// ---------------------------------------------------------------------------------------
// Pass 5: the ladder, the second filter, WEIGHT and the VCA, sample by sample.
//
// Each ladder stage is y = s (1 - G) + G sat (c t) / c of its input t (c = 1 for the first,
// 1.05 for the others). In the fast form the stages pass their outputs on as a numerator
// and a denominator, so no division stands between one sample's last stage and the
// next sample's first; the divisions that give the stages' outputs hang off the chain.
// The soft clipper's clamp of the later stages is left out there: with G at most 1/2 and
// the states within 2.8 it can never act (each stage's output then stays within its
// input's and its state's bounds, and the clipper keeps the first stage within 1).
template <bool fast>
HWY_NOINLINE void runFilters (const Consts& c, State& st, const Work& w, float* output, float* peaks, int numOs) noexcept
{
    const VF one = all (1.0f), two = all (2.0f), zero = hn::Zero (DF());
    const VF k2 = c.k2.v(), weightCoeff = c.weightCoeff.v();
    const MF isHigh = c.isHigh.v(), isBand = c.isBand.v();
    const bool f2Moves = st.filter2Moves;
    const VF f2GConst = c.filter2G.v(), f2GainConst = c.filter2Gain.v();

    VF s1 = st.s1.v(), s2 = st.s2.v(), s3 = st.s3.v(), s4 = st.s4.v();
    // The fast form reaches the next sample's first stage without dividing: with the states
    // at a sample's start p and after it s = 2 N / D' - p (N, D' a stage's numerator and
    // denominator), D times the feedback sum is 2 scale (G^3 R1 + G^2 R2 + G R3) U4 + 2 scale N4
    // minus D times the same sum over p, R holding each stage's numerator times the later
    // stages' denominator factors U. Before the first sample: nothing carried, p = -s.
    VF p1 = hn::Neg (s1), p2 = hn::Neg (s2), p3 = hn::Neg (s3), p4 = hn::Neg (s4);
    VF R1 = zero, R2 = zero, R3 = zero, U4 = one, N4 = zero, D4 = one;
    VF y4 = zero;
    VF ic1 = st.ic1.v(), ic2 = st.ic2.v(), wLow = st.wLow.v();
    VF blockPeak = zero;

    for (int i = 0; i < numOs; ++i)
    {
        const VF G = at (w.G, i), a = at (w.a, i), b = at (w.b, i);
        const VF P = one - G;
        VF y1, y2, y3;
        if constexpr (fast)
        {
            // u = n / D, with D the last denominator scaled to 0.5..1 (exact; keeps the sums in
            // range). The sums over the states run in Horner form, the fewest products.
            const VF scale = unitScale (D4);
            const VF D = D4 * scale;
            const VF sumP = ((G * p1 + p2) * G + p3) * G + p4;
            const VF sumR = ((G * R1 + R2) * G + R3) * G;
            const VF n = D * (a + b * sumP) - (b + b) * scale * (sumR * U4 + N4);

            // stage 1: sat (u) = u (u^2 + 27) / (9 u^2 + 27), clamped beyond |u| = 3 (a NaN as -3).
            // Its numerator A D (n^2 / 3 + D^2) + G n (n^2 / 27 + D^2), A = s1 (1 - G), is
            // gathered by powers of n: (n^2 / 3) (A D + G n / 9) + D^2 (A D + G n).
            const VF G9 = G * all (1.0f / 9.0f);
            const VF AP = s1 * P, AD1 = AP * D;
            const VF nn3 = n * n * all (1.0f / 3.0f), DD = D * D;
            const MF inside = hn::Abs (n) <= all (3.0f) * D;
            const VF N1 = select (inside, nn3 * (AD1 + G9 * n) + DD * (AD1 + G * n), AP + select (n > zero, G, hn::Neg (G)));
            const VF D1 = select (inside, D * (nn3 + DD), one);

            // stages 2..4: U = c N^2 + D^2 (c = 1.05^2 / 3) is the factor the denominator takes
            // on; the numerator A D U + G N (c N^2 / 9 + D^2), A = s (1 - G), by powers of N:
            // c N^2 (A D + G N / 9) + D^2 (A D + G N)
            const VF c1 = all (1.05f * 1.05f / 3.0f);
            auto stage = [&] (VF s, VF Nin, VF Din, VF& Nout, VF& Dout) {
                const VF qc = Nin * Nin * c1, r = Din * Din;
                const VF AD = s * P * Din;
                const VF U = qc + r;
                Dout = Din * U;
                Nout = qc * (AD + G9 * Nin) + r * (AD + G * Nin);
                return U;
            };
            VF N2, D2, N3, D3;
            const VF U2 = stage (s2, N1, D1, N2, D2);
            const VF U3 = stage (s3, N2, D2, N3, D3);
            U4 = stage (s4, N3, D3, N4, D4);
            R1 = N1 * U2 * U3;
            R2 = N2 * U3;
            R3 = N3;
            y1 = N1 / D1;
            y2 = N2 / D2;
            y3 = N3 / D3;
            y4 = N4 / D4;
        }
        else
        {
            const VF stageGain = all (1.05f), inv105 = all (1.0f / 1.05f);
            const VF G2 = G * G, G3 = G2 * G;
            const VF u = a - b * (G3 * s1 + G2 * s2 + G * s3 + s4);
            y1 = s1 + (saturate (u) - s1) * G;
            y2 = s2 + (saturate (stageGain * y1) * inv105 - s2) * G;
            y3 = s3 + (saturate (stageGain * y2) * inv105 - s3) * G;
            y4 = s4 + (saturate (stageGain * y3) * inv105 - s4) * G;
        }
        p1 = s1;
        p2 = s2;
        p3 = s3;
        p4 = s4;
        s1 = y1 + y1 - s1;
        s2 = y2 + y2 - s2;
        s3 = y3 + y3 - s3;
        s4 = y4 + y4 - s4;

        // second filter (trapezoidal state-variable)
        const VF f2G = f2Moves ? at (w.f2G, i) : f2GConst;
        const VF x2 = y4 * (st.filter2GainMoves ? at (w.f2Gain, i) : f2GainConst);
        const VF band = (ic1 + f2G * (x2 - ic2)) / (one + f2G * (f2G + k2));
        const VF low = ic2 + f2G * band;
        ic1 = band + band - ic1;
        ic2 = low + low - ic2;
        VF z = select (isHigh, x2 - k2 * band - low, select (isBand, k2 * band, low));

        // 21. WEIGHT: saturate the signal with its own low band added
        const VF W = at (w.sm[smWeight], i);
        wLow = wLow + (z - wLow) * weightCoeff;
        const MF heavy = W > zero;
        if (any (heavy))
        {
            const VF h = saturate (clamp ((one + all (0.7f) * W) * (z + all (1.7f) * W * wLow), -3.0f, 3.0f))
                         / (one + all (0.35f) * W);
            z = select (heavy, h, z);
        }

        VF out = z * at (w.vca, i);
        // 23. Extreme settings can blow the filters up: clear them and carry on. Behind a
        // branch that is all but never taken, so the next sample does not wait for this one.
        const MF ok = finite (out);
        if (! every (ok))
        {
            for (VF* v : { &s1, &s2, &s3, &s4, &p1, &p2, &p3, &p4, &R1, &R2, &R3, &N4 })
                *v = hn::IfThenElseZero (ok, *v);
            U4 = select (ok, U4, one);
            D4 = select (ok, D4, one);
            ic1 = hn::IfThenElseZero (ok, ic1);
            ic2 = hn::IfThenElseZero (ok, ic2);
            out = hn::IfThenElseZero (ok, out);
        }
        put (output, i, out);
        blockPeak = hn::Max (hn::Abs (out), blockPeak);
    }

    hn::Store (s1, DF(), st.s1.x);
    hn::Store (s2, DF(), st.s2.x);
    hn::Store (s3, DF(), st.s3.x);
    hn::Store (s4, DF(), st.s4.x);
    hn::Store (ic1, DF(), st.ic1.x);
    hn::Store (ic2, DF(), st.ic2.x);
    hn::Store (wLow, DF(), st.wLow.x);
    hn::Store (blockPeak, DF(), peaks);
}

// ---------------------------------------------------------------------------------------
// The two halvings of every lane at once: each decimator's last 31 inputs, then the new
// ones, lane by lane as the render leaves them; the sums run in the same tap order as
// HalfBand::process, over several outputs of all four lanes at a time.

// The taps that are not the sinc's zeros, in order (every other one, and the centre).
struct LiveTaps
{
    int k[HalfBand::numTaps];
    int count = 0;
    constexpr LiveTaps() noexcept : k {}
    {
        for (int t = 0; t < HalfBand::numTaps; ++t)
            if (((t - HalfBand::numTaps / 2) & 1) != 0 || t == HalfBand::numTaps / 2)
                k[count++] = t;
    }
};
constexpr LiveTaps liveTaps;
static_assert (liveTaps.count == 17, "16 odd-distance taps and the centre");

// numOut outputs of one halving from 2 * numOut inputs `in` ([sample][lane]) into `out`,
// through the lanes' decimators `bands` (null for a lane that does not render).
void halve (HalfBand* const (&bands)[L], const float* in, float* out, int numOut, float* scratch) noexcept
{
    constexpr int taps = HalfBand::numTaps;
    const int numIn = 2 * numOut;
    static const float none[2 * taps] {};

    // The histories, oldest first, lane by lane ([sample][lane], one sample to spare).
    float* const x = scratch;                                     // history, then the tail
    float* const even = x + (taps + 1) * L;                       // samples 0, 2, 4 ... of history + input
    float* const odd = even + ((taps + Voice::maxOsSamples) / 2 + 4) * L;
    const float* h[L];
    for (int l = 0; l < L; ++l)
        h[l] = bands[l] != nullptr ? bands[l]->history + bands[l]->writeIndex : none;
    for (int k = 0; k < taps; k += L)
        hn::StoreInterleaved4 (hn::LoadU (DF(), h[0] + k), hn::LoadU (DF(), h[1] + k), hn::LoadU (DF(), h[2] + k),
                               hn::LoadU (DF(), h[3] + k), DF(), x + k * L);
    auto sample = [&] (int k) { return k < taps ? x + k * L : in + (k - taps) * L; };
    for (int k = 0; k < taps + numIn; ++k)
        hn::StoreU (hn::LoadU (DF(), sample (k)), DF(), ((k & 1) == 0 ? even : odd) + (k / 2) * L);

    // out[j] = sum over k of coeffs[k] * x[2j + 2 + k]: even k read even[j + 1 + k/2], odd k odd[j + 1 + (k-1)/2]
    const float* coeffs = HalfBand::coefficients();
    VW c[liveTaps.count];
    for (int t = 0; t < liveTaps.count; ++t)
        c[t] = wide (coeffs[liveTaps.k[t]]);
    for (int j = 0; j < numOut; j += wideStep())
    {
        VW acc = hn::Zero (DW());
        for (int t = 0; t < liveTaps.count; ++t)
        {
            const int k = liveTaps.k[t];
            const float* src = (k & 1) == 0 ? even + (j + 1 + k / 2) * L : odd + (j + 1 + k / 2) * L;
            acc = acc + c[t] * hn::LoadU (DW(), src);
        }
        hn::StoreU (acc, DW(), out + j * L);
    }

    // The newest 31 samples become the history, oldest first from position 0.
    for (int k = 0; k < taps; ++k)
        hn::StoreU (hn::LoadU (DF(), sample (numIn + k)), DF(), x + k * L);
    for (int k = 0; k < taps; k += L)
    {
        VF v[L];
        hn::LoadInterleaved4 (DF(), x + k * L, v[0], v[1], v[2], v[3]);
        for (int l = 0; l < L; ++l)
        {
            if (bands[l] == nullptr)
                continue;
            float* const hist = bands[l]->history;
            if (k + L <= taps)
            {
                hn::StoreU (v[l], DF(), hist + k);
                hn::StoreU (v[l], DF(), hist + k + taps);
                continue;
            }
            alignas (16) float four[L];
            hn::Store (v[l], DF(), four);
            for (int m = 0; k + m < taps; ++m)
                hist[k + m] = hist[k + m + taps] = four[m];
        }
    }
    for (int l = 0; l < L; ++l)
        if (bands[l] != nullptr)
            bands[l]->writeIndex = 0;
}

void finishLanes (Voice* const* voices, const bool* rendering, float* const* outs, const float* output, const float* peaks,
                  float* scratch, int numSamples) noexcept
{
    HalfBand* high[L];
    HalfBand* low[L];
    for (int l = 0; l < L; ++l)
    {
        high[l] = rendering[l] ? &voices[l]->halfBandHigh : nullptr;
        low[l] = rendering[l] ? &voices[l]->halfBandLow : nullptr;
    }
    float* const mid = scratch;                                  // [2 numSamples][lane]
    float* const last = mid + (2 * Voice::maxSubBlock + 4) * L;  // [numSamples][lane]
    float* const work = last + (Voice::maxSubBlock + 4) * L;
    halve (high, output, mid, 2 * numSamples, work);
    halve (low, mid, last, numSamples, work);
    for (int l = 0; l < L; ++l)
    {
        if (! rendering[l])
            continue;
        for (int i = 0; i < numSamples; ++i)
            outs[l][i] = last[i * L + l];
        voices[l]->peak = std::max (peaks[l], voices[l]->peak * 0.93f);
    }
}

void renderLanes (Voice* const* voices, const Voice::Block* blocks, const bool* rendering, float* output, float* peaks,
                  float* scratch, int numOs) noexcept
{
    Consts c;
    gatherConsts (c, blocks, rendering);
    State st {};
    gatherState (st, voices, rendering);
    const Work w (scratch);

    runRecurrences (c, st, w, numOs);
    runModulation (c, st, w, numOs);
    runOscillators (c, st, w, numOs);
    runFilterInputs (c, st, w, numOs);
    alignas (16) float peak[L];
    if (c.fastLadder)
        runFilters<true> (c, st, w, output, peak, numOs);
    else
        runFilters<false> (c, st, w, output, peak, numOs);

    scatterState (st, voices, rendering);
    for (int l = 0; l < L; ++l)
        if (rendering[l])
            peaks[l] = peak[l];
}
#endif
} // namespace

// Highway's export macros want a plain function per target.
void RenderQuad (Voice* const* voices, const Voice::Block* blocks, const bool* rendering, float* output, float* peaks,
                 float* scratch, int numOs)
{
    renderLanes (voices, blocks, rendering, output, peaks, scratch, numOs);
}

void FinishQuad (Voice* const* voices, const bool* rendering, float* const* outs, const float* output, const float* peaks,
                 float* scratch, int numSamples)
{
    finishLanes (voices, rendering, outs, output, peaks, scratch, numSamples);
}

const char* QuadTargetName() { return hwy::TargetName (HWY_TARGET); }
} // namespace vesk::pelquen::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vesk::pelquen
{
HWY_EXPORT (RenderQuad);
HWY_EXPORT (QuadTargetName);
HWY_EXPORT (FinishQuad);

void VoiceQuad::render (Voice* const (&voices)[lanes], const Voice::Block (&blocks)[lanes],
                        const bool (&rendering)[lanes], int numOs) noexcept
{
    numOs = std::clamp (numOs, 0, Voice::maxOsSamples);
    HWY_DYNAMIC_DISPATCH (RenderQuad) (voices, blocks, rendering, output, peaks, scratch, numOs);
}

void VoiceQuad::finish (Voice* const (&voices)[lanes], const bool (&rendering)[lanes], float* const (&outs)[lanes],
                        int numSamples) noexcept
{
    numSamples = std::clamp (numSamples, 0, Voice::maxSubBlock);
    HWY_DYNAMIC_DISPATCH (FinishQuad) (voices, rendering, outs, output, peaks, scratch, numSamples);
}

void VoiceQuad::laneOutput (int lane, float* dest, int numOs) const noexcept
{
    numOs = std::clamp (numOs, 0, Voice::maxOsSamples);
    for (int i = 0; i < numOs; ++i)
        dest[i] = output[i * lanes + lane];
}

const char* VoiceQuad::targetName() noexcept { return HWY_DYNAMIC_DISPATCH (QuadTargetName)(); }
} // namespace vesk::pelquen
#endif
