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
#include <cstdint>
#include <cstring>
#include <new>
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
    int renderingLanes = 0; // how many of rendering are set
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
    // Whether the pulse widths stand still (no LFO on them): only the first sample's are written.
    bool pwStill = false;
};

// What a held array was last filled with: four lanes' values repeated over `covered`
// samples (0: written otherwise since, or never filled).
struct Held
{
    alignas (16) std::uint32_t bits[L];
    int covered;
};

// The held arrays' records, one per array that the recurrences fill with a value held still.
struct HeldRecords
{
    Held sm[numSmoothed], pitch, thump, gate, fLevel, aLevel;
};

// The per-sample hand-over between the passes, lane l of sample i at [i * L + l].
// The arrays a held value fills sit at the scratch's end with their records, out of the
// way of the decimators' use of its start, so a fill still in place from the sub-block
// before need not be written again.
struct Work
{
    float* sm[numSmoothed];
    float *lfoX[2], *lfoHold[2], *lfoNow[2]; // lfoNow holds the output before the block in front
    float *pitch, *thump, *noise, *draw, *fLevel, *aLevel, *gate;
    float *modCut, *modRes, *modDrive, *modF2, *amp, *modNoise, *inc1, *inc2, *pw1, *pw2;
    float *o1, *o2, *sub;
    float *G, *a, *b, *f2G, *f2Gain, *vca;
    HeldRecords* held;

    static constexpr int heldArrays = numSmoothed + 5;

    explicit Work (float* scratch) noexcept
    {
        float* p = scratch;
        auto take = [&p] { float* r = p; p += stride; return r; };
        for (int k = 0; k < 2; ++k)
        {
            lfoX[k] = take();
            lfoHold[k] = take();
            lfoNow[k] = take();
        }
        for (float** q : { &noise, &draw, &modCut, &modRes, &modDrive, &modF2, &amp, &modNoise, &inc1, &inc2, &pw1,
                           &pw2, &o1, &o2, &sub, &G, &a, &b, &f2G, &f2Gain, &vca })
            *q = take();
        p = scratch + (VoiceQuad::scratchArrays - heldArrays - 1) * stride;
        for (auto& s : sm)
            s = take();
        for (float** q : { &pitch, &thump, &gate, &fLevel, &aLevel })
            *q = take();
        held = reinterpret_cast<HeldRecords*> (take());
    }
};
static_assert (6 + 21 + Work::heldArrays + 1 <= VoiceQuad::scratchArrays, "room for every pass's arrays");
static_assert (sizeof (HeldRecords) <= stride * sizeof (float) && std::is_trivially_copyable_v<HeldRecords>,
               "the records in one array, zeros meaning nothing held");

inline VF at (const float* a, int i) noexcept { return hn::LoadU (DF(), a + i * L); }
inline void put (float* a, int i, VF v) noexcept { hn::StoreU (v, DF(), a + i * L); }
inline VW atW (const float* a, int i) noexcept { return hn::LoadU (DW(), a + i * L); }
inline void putW (float* a, int i, VW v) noexcept { hn::StoreU (v, DW(), a + i * L); }
constexpr int wideStep() noexcept { return (int) hn::MaxLanes (DW()) / L; }

// ---------------------------------------------------------------------------------------
// Set-up: the blocks and voices, lane by lane.

// The part of a rendering lane's column that prepareBlock sets per sub-block, and the flags
// all lanes make up from it.
inline void gatherMoving (Consts& c, const Voice::Block& b, int l) noexcept
{
    c.smoothing = c.smoothing || b.smoothing;
    for (int k = 0; k < 2; ++k)
    {
        c.lfo[k].start.x[l] = b.lfo[k].start;
        c.lfo[k].inc.x[l] = b.lfo[k].inc;
    }
    c.glideCoeff.x[l] = b.glideCoeff;
    c.drift1.x[l] = b.drift1;
    c.drift2.x[l] = b.drift2;
    c.cutoffOffset.x[l] = b.cutoffOffset;
    c.gateTarget.x[l] = b.gateTarget;
    c.filter2G.x[l] = b.filter2G;
    c.filter2Gain.x[l] = b.filter2Gain;
    c.fastLadder = c.fastLadder && b.fastLadder;
}

// One rendering lane's column of the constants. A flag's `any` is set here; the passes read
// only what is set here, the rest stays zero.
inline void gatherLane (Consts& c, const Voice::Block& b, int l) noexcept
{
    gatherMoving (c, b, l);
    auto set = [l] (Flag& f) {
        f.f.x[l] = 1.0f;
        f.any = true;
    };
    for (int j = 0; j < numSmoothed; ++j)
        c.target[j].x[l] = b.target[j];
    c.smoothCoeff.x[l] = b.smoothCoeff;
    for (int k = 0; k < 2; ++k)
    {
        auto& f = c.lfo[k];
        const auto& lfo = b.lfo[k];
        if (lfo.synced)
            set (f.synced);
        switch (lfo.wave)
        {
            case 0: f.shape.hasSine = true; break;
            case 1: set (f.shape.tri); break;
            case 2: set (f.shape.square); break;
            case 3: set (f.shape.saw); break;
            case 4: set (f.shape.ramp); break;
            case 5: set (f.shape.hold); break;
            default: break;
        }
        if (lfo.dest >= 0 && lfo.dest <= destOtherDepth)
            set (f.dest[lfo.dest]);
    }
    if (b.filter2Modulated)
        set (c.filter2Moves);
    c.targetNote.x[l] = b.targetNote;
    for (int j = 0; j < 6; ++j)
        c.envCoeff[j].x[l] = b.envCoeff[j];
    c.filterSustain.x[l] = b.filterSustain;
    c.ampSustain.x[l] = b.ampSustain;
    c.envDepth.x[l] = b.envDepth;
    c.thumpAmount.x[l] = b.thumpAmount;
    c.thumpDepth.x[l] = b.thumpDepth;
    c.maxCutoff.x[l] = b.maxCutoff;
    c.maxFilter2.x[l] = std::min (b.maxCutoff, b.maxFilter2);
    c.k2.x[l] = b.filter2Damping;
    if (b.filter2Type == 0)
        set (c.isHigh);
    else if (b.filter2Type == 1)
        set (c.isBand);
    switch (b.wave1)
    {
        case 1: set (c.pulse1); break;
        case 2: set (c.tri1); break;
        default: break;
    }
    switch (b.wave2)
    {
        case 1: set (c.pulse2); break;
        case 2: set (c.tri2); break;
        case 3: set (c.osc2Noise); break;
        default: break;
    }
    c.shape1.hasStep = c.shape1.hasStep || b.wave1 != 2;
    c.shape2.hasStep = c.shape2.hasStep || b.wave2 == 0 || b.wave2 == 1;
    c.tune1.x[l] = b.tune1;
    c.tune2.x[l] = b.tune2;
    c.pw1.x[l] = b.pw1;
    c.pw2.x[l] = b.pw2;
    c.level1.x[l] = b.level1;
    c.level2.x[l] = b.level2;
    c.subLevel.x[l] = b.subLevel;
    c.noiseLevel.x[l] = b.noiseLevel;
    if (b.fold1)
        set (c.fold1);
    if (b.fold2)
        set (c.fold2);
    c.fold1Gain.x[l] = b.fold1Gain;
    c.fold1Mix.x[l] = b.fold1Mix;
    c.fold2Gain.x[l] = b.fold2Gain;
    c.fold2Mix.x[l] = b.fold2Mix;
    if (b.sync)
        set (c.sync);
    c.filterFm4.x[l] = 4.0f * b.filterFm;
    if (b.vca == 0)
        set (c.vcaEnv);
    else if (b.vca == 1)
        set (c.vcaGate);
    c.velocityGain.x[l] = b.velocityGain;
    c.accentGain.x[l] = b.accentGain;
    c.incScale.x[l] = b.incScale;
    c.piOverF.x[l] = b.piOverF;
    c.thumpDecay.x[l] = b.thumpDecay;
    c.weightCoeff.x[l] = b.weightCoeff;
    c.gateCoeff.x[l] = b.gateCoeff;
    c.thump09.x[l] = 0.9f * b.thumpAmount;
    c.rendering[l] = true;
    ++c.renderingLanes;
}

// Idle lanes compute from zeros (their results are never read): everything starts at zero
// and each rendering lane writes its own column, so a sub-block with few voices sounding
// moves little.
void gatherConsts (Consts& c, const Voice::Block* blocks, const bool* rendering) noexcept
{
    static_assert (std::is_trivially_copyable_v<Consts>, "zeros are every constant's idle value");
    std::memset (static_cast<void*> (&c), 0, sizeof c);
    c.fastLadder = true;
    for (int l = 0; l < L; ++l)
        if (rendering[l])
            gatherLane (c, blocks[l], l);
    c.shape1 = { c.pulse1.d(), c.tri1.d(), c.pulse1.any, c.shape1.hasStep, c.tri1.any };
    c.shape2 = { c.pulse2.d(), c.tri2.d(), c.pulse2.any, c.shape2.hasStep, c.tri2.any };
}

// The constants in `kept`: gathered afresh, unless every lane renders or idles as in the
// last call, each rendering lane from the settings it had then, on the same instruction set.
// Then only what moves per sub-block is written again (idle lanes hold their zeros).
const Consts& keepConsts (VoiceQuad::KeptConsts& kept, const Voice::Block* blocks, const bool* rendering) noexcept
{
    static_assert (sizeof (Consts) <= sizeof kept.bytes && alignof (Consts) <= 64, "room for the constants");
    auto& c = *std::launder (reinterpret_cast<Consts*> (kept.bytes));
    bool same = kept.target == static_cast<std::int64_t> (HWY_TARGET);
    std::uint64_t ids[L];
    for (int l = 0; l < L; ++l)
    {
        ids[l] = rendering[l] ? blocks[l].settingsId : 0;
        same = same && ids[l] == kept.ids[l] && (ids[l] != 0 || ! rendering[l]);
    }
    if (! same)
    {
        gatherConsts (c, blocks, rendering);
        std::copy (ids, ids + L, kept.ids);
        kept.target = static_cast<std::int64_t> (HWY_TARGET);
        return c;
    }
    c.smoothing = false;
    c.fastLadder = true;
    for (int l = 0; l < L; ++l)
        if (rendering[l])
            gatherMoving (c, blocks[l], l);
    return c;
}

// Zeros into n = sizeof...(I) whole vectors at p, written out one by one: as a loop the
// compiler makes it a string store, whose start-up costs more than the stores at this size.
template <std::size_t... I>
inline void storeZeros (float* p, std::index_sequence<I...>) noexcept
{
    const VF zero = hn::Zero (DF());
    (hn::Store (zero, DF(), p + I * L), ...);
}

// The state of the rendering lanes, zeros in the others.
HWY_NOINLINE void gatherState (State& s, Voice* const* voices, const bool* rendering) noexcept
{
    constexpr std::size_t vectorBytes = L * sizeof (float);
    static_assert (std::is_trivially_copyable_v<State> && sizeof (State) % vectorBytes == 0,
                   "whole vectors of zeros are every field's idle value");
    storeZeros (reinterpret_cast<float*> (&s), std::make_index_sequence<sizeof (State) / vectorBytes>());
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

// fill, unless the array still holds v over numOs samples from an earlier fill.
inline void fillHeld (float* a, VF v, int numOs, Held& h) noexcept
{
    const VU bits = hn::BitCast (DU(), v);
    const int covered = (numOs + wideStep() - 1) / wideStep() * wideStep();
    if (h.covered >= covered && hn::AllTrue (DU(), bits == hn::Load (DU(), h.bits)))
        return;
    fill (a, v, numOs);
    hn::Store (bits, DU(), h.bits);
    h.covered = covered;
}

// Whether a one-pole x += (target - x) * coeff stands still: x is its own next value.
inline bool still (VF x, VF target, VF coeff) noexcept { return every (x + (target - x) * coeff == x); }
} // namespace vesk::pelquen::HWY_NAMESPACE::quad
HWY_AFTER_NAMESPACE();
#endif // HWY_TARGET != HWY_SCALAR

#endif
