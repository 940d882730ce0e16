// Lanes, constants, state and the passes' hand-over arrays of the voices side by side,
// and the set-up that gathers them from the voices and scatters the state back.
// Included once per instruction set by VoiceQuad.cpp; the guard toggles with the target.

#if defined(VESK_ENGINE_VOICE_QUAD_STATE_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VESK_ENGINE_VOICE_QUAD_STATE_INL_H_
#undef VESK_ENGINE_VOICE_QUAD_STATE_INL_H_
#else
#define VESK_ENGINE_VOICE_QUAD_STATE_INL_H_
#endif

#include "engine/Lanes-inl.h"
#include "engine/VoiceQuad.h"

#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#if HWY_TARGET != HWY_SCALAR
HWY_BEFORE_NAMESPACE();
namespace vesk::pelquen::HWY_NAMESPACE::quad
{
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
    bool hasTri = false;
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
    // The four lanes of the 32-bit word at byte offset `offset`.
    auto wordAt = [&] (std::size_t offset) {
        if (offset / sizeof (float) < (std::size_t) BlockWords::count)
            return hn::BitCast (DU(), hn::Load (DF(), words.row[offset / sizeof (float)]));
        alignas (16) std::uint32_t four[L];
        for (int l = 0; l < L; ++l)
            std::memcpy (&four[l], reinterpret_cast<const char*> (src[l]) + offset, sizeof four[l]);
        return hn::Load (DU(), four);
    };
    // A double field: its low and high words side by side.
    auto eachD = [&] (FourD& f, std::size_t offset) {
        const VU lo = wordAt (offset), hi = wordAt (offset + sizeof (float));
        alignas (16) std::uint32_t bits[2 * L];
        hn::Store (hn::InterleaveLower (DU(), lo, hi), DU(), bits);
        hn::Store (hn::InterleaveUpper (DU(), lo, hi), DU(), bits + L);
        std::memcpy (f.x, bits, sizeof f.x);
    };
    alignas (16) float renderingLanes[L];
    for (int l = 0; l < L; ++l)
        renderingLanes[l] = rendering[l] ? 1.0f : 0.0f;
    const MF live = hn::Load (DF(), renderingLanes) > hn::Zero (DF());
    auto flag = [&] (Flag& f, MF on) {
        on = hn::And (on, live);
        hn::Store (hn::IfThenElseZero (on, all (1.0f)), DF(), f.f.x);
        f.any = ! hn::AllFalse (DF(), on);
    };
    // The lanes of an int field equal to v, and those of a bool field that are set.
    auto equals = [&] (std::size_t offset, int v) {
        return hn::RebindMask (DF(), wordAt (offset) == hn::Set (DU(), (std::uint32_t) v));
    };
    auto isSet = [&] (std::size_t offset) {
        const std::size_t byte = offset % sizeof (float);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        const int shift = (int) (8 * (sizeof (float) - 1 - byte));
#else
        const int shift = (int) (8 * byte);
#endif
        const VU b = hn::And (hn::ShiftRightSame (wordAt (offset - byte), shift), hn::Set (DU(), 0xFFu));
        return hn::RebindMask (DF(), b != hn::Zero (DU()));
    };
#define VESK_INT_FIELD(field) offsetof (Voice::Block, field)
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
        const std::size_t at = offsetof (Voice::Block, lfo) + (std::size_t) k * sizeof (Voice::Block::Lfo);
        flag (f.synced, isSet (at + offsetof (Voice::Block::Lfo, synced)));
        eachD (f.start, at + offsetof (Voice::Block::Lfo, start));
        eachD (f.inc, at + offsetof (Voice::Block::Lfo, inc));
        const std::size_t wave = at + offsetof (Voice::Block::Lfo, wave), dest = at + offsetof (Voice::Block::Lfo, dest);
        flag (f.shape.tri, equals (wave, 1));
        flag (f.shape.square, equals (wave, 2));
        flag (f.shape.saw, equals (wave, 3));
        flag (f.shape.ramp, equals (wave, 4));
        flag (f.shape.hold, equals (wave, 5));
        Flag sine;
        flag (sine, equals (wave, 0));
        f.shape.hasSine = sine.any;
        for (int d = 0; d <= destOtherDepth; ++d)
            flag (f.dest[d], equals (dest, d));
    }
    flag (c.filter2Moves, isSet (VESK_INT_FIELD (filter2Modulated)));
    eachD (c.glideCoeff, VESK_INT_FIELD (glideCoeff));
    eachD (c.targetNote, VESK_INT_FIELD (targetNote));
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
    flag (c.isHigh, equals (VESK_INT_FIELD (filter2Type), 0));
    flag (c.isBand, equals (VESK_INT_FIELD (filter2Type), 1));

    const std::size_t wave1 = VESK_INT_FIELD (wave1), wave2 = VESK_INT_FIELD (wave2);
    flag (c.pulse1, equals (wave1, 1));
    flag (c.tri1, equals (wave1, 2));
    flag (c.pulse2, equals (wave2, 1));
    flag (c.tri2, equals (wave2, 2));
    flag (c.osc2Noise, equals (wave2, 3));
    Flag step1, step2;
    flag (step1, hn::Not (equals (wave1, 2)));
    flag (step2, hn::Or (equals (wave2, 0), equals (wave2, 1)));
    c.shape1 = { c.pulse1.d(), c.tri1.d(), c.pulse1.any, step1.any, c.tri1.any };
    c.shape2 = { c.pulse2.d(), c.tri2.d(), c.pulse2.any, step2.any, c.tri2.any };
    VESK_FLOAT_FIELD (c.tune1, tune1);
    VESK_FLOAT_FIELD (c.tune2, tune2);
    VESK_FLOAT_FIELD (c.pw1, pw1);
    VESK_FLOAT_FIELD (c.pw2, pw2);
    VESK_FLOAT_FIELD (c.level1, level1);
    VESK_FLOAT_FIELD (c.level2, level2);
    VESK_FLOAT_FIELD (c.subLevel, subLevel);
    VESK_FLOAT_FIELD (c.noiseLevel, noiseLevel);
    flag (c.fold1, isSet (VESK_INT_FIELD (fold1)));
    flag (c.fold2, isSet (VESK_INT_FIELD (fold2)));
    VESK_FLOAT_FIELD (c.fold1Gain, fold1Gain);
    VESK_FLOAT_FIELD (c.fold1Mix, fold1Mix);
    VESK_FLOAT_FIELD (c.fold2Gain, fold2Gain);
    VESK_FLOAT_FIELD (c.fold2Mix, fold2Mix);
    flag (c.sync, isSet (VESK_INT_FIELD (sync)));
    each (c.filterFm4, [] (B b) { return 4.0f * b.filterFm; });
    flag (c.vcaEnv, equals (VESK_INT_FIELD (vca), 0));
    flag (c.vcaGate, equals (VESK_INT_FIELD (vca), 1));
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
#undef VESK_INT_FIELD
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
} // namespace vesk::pelquen::HWY_NAMESPACE::quad
HWY_AFTER_NAMESPACE();
#endif // HWY_TARGET != HWY_SCALAR

#endif
