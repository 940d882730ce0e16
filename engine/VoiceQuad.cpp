// Compiled once per instruction set (Highway's foreach_target); the render picks the best
// one the machine has at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/VoiceQuad.cpp"
#include <hwy/foreach_target.h>

#include "engine/Lanes-inl.h"
#include "engine/VoiceQuad.h"
#include "engine/VoiceQuadFilterInputs-inl.h"
#include "engine/VoiceQuadFilters-inl.h"
#include "engine/VoiceQuadHalving-inl.h"
#include "engine/VoiceQuadModulation-inl.h"
#include "engine/VoiceQuadOscillators-inl.h"
#include "engine/VoiceQuadRecurrences-inl.h"
#include "engine/VoiceQuadState-inl.h"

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
// One quad's side of a pair render.
struct Lanes
{
    Voice* const* voices;
    const Voice::Block* blocks;
    const bool* rendering;
    float* output;
    float* peaks;
    float* scratch;
    VoiceQuad::KeptConsts* kept;
};

#if HWY_TARGET == HWY_SCALAR
// No four-lane vectors on this target: each voice runs its plain sample loop.
void renderLanes (Voice* const* voices, const Voice::Block* blocks, const bool* rendering, float* output, float* peaks,
                  float*, VoiceQuad::KeptConsts*, int numOs) noexcept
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

void renderLanesPair (const Lanes& a, const Lanes& b, VoiceQuad::KeptConsts*, VoiceQuad::KeptConsts*, int numOs) noexcept
{
    renderLanes (a.voices, a.blocks, a.rendering, a.output, a.peaks, a.scratch, a.kept, numOs);
    renderLanes (b.voices, b.blocks, b.rendering, b.output, b.peaks, b.scratch, b.kept, numOs);
}
#else
using namespace quad;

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
    int count = 0;
    for (int l = 0; l < L; ++l)
        count += rendering[l] ? 1 : 0;
    if (count <= 2)
    {
        halveApart (high, low, output, outs, numSamples);
        for (int l = 0; l < L; ++l)
            if (rendering[l])
                voices[l]->peak = std::max (peaks[l], voices[l]->peak * 0.93f);
        return;
    }
    float* const mid = scratch;                                  // [2 numSamples][lane]
    float* const last = mid + (2 * Voice::maxSubBlock + 4) * L;  // [numSamples][lane]
    float* const work = last + (Voice::maxSubBlock + 4) * L;
    halve (high, output, mid, 2 * numSamples, work);
    halve (low, mid, last, numSamples, work);
    // Back to one run per lane, four samples of every lane at a time (a lane that does
    // not render writes into the sink); the last few one by one, outs holding numSamples.
    float sink[Voice::maxSubBlock];
    float* dest[L];
    for (int l = 0; l < L; ++l)
        dest[l] = rendering[l] ? outs[l] : sink;
    int i = 0;
    for (; i + L <= numSamples; i += L)
    {
        VF v[L];
        hn::LoadInterleaved4 (DF(), last + i * L, v[0], v[1], v[2], v[3]);
        for (int l = 0; l < L; ++l)
            hn::StoreU (v[l], DF(), dest[l] + i);
    }
    for (; i < numSamples; ++i)
        for (int l = 0; l < L; ++l)
            if (rendering[l])
                outs[l][i] = last[i * L + l];
    for (int l = 0; l < L; ++l)
        if (rendering[l])
            voices[l]->peak = std::max (peaks[l], voices[l]->peak * 0.93f);
}

void renderLanes (Voice* const* voices, const Voice::Block* blocks, const bool* rendering, float* output, float* peaks,
                  float* scratch, VoiceQuad::KeptConsts* kept, int numOs) noexcept
{
    const Consts& c = keepConsts (*kept, blocks, rendering);
    State st;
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

// The passes of two sides at once, each side a quad's lanes.
void renderSides (const Lanes& a, const Lanes& b, int numOs) noexcept
{
    const Consts& ca = keepConsts (*a.kept, a.blocks, a.rendering);
    const Consts& cb = keepConsts (*b.kept, b.blocks, b.rendering);
    State sa, sb;
    gatherState (sa, a.voices, a.rendering);
    gatherState (sb, b.voices, b.rendering);
    const Work wa (a.scratch), wb (b.scratch);

    runRecurrencesPair (ca, sa, wa, cb, sb, wb, numOs);
    runModulation (ca, sa, wa, numOs);
    runModulation (cb, sb, wb, numOs);
    runOscillators (ca, sa, wa, numOs);
    runOscillators (cb, sb, wb, numOs);
    runFilterInputs (ca, sa, wa, numOs);
    runFilterInputs (cb, sb, wb, numOs);
    alignas (16) float peakA[L], peakB[L];
    runFiltersPair (ca, sa, wa, a.output, peakA, cb, sb, wb, b.output, peakB, numOs);

    scatterState (sa, a.voices, a.rendering);
    scatterState (sb, b.voices, b.rendering);
    for (int l = 0; l < L; ++l)
    {
        if (a.rendering[l])
            a.peaks[l] = peakA[l];
        if (b.rendering[l])
            b.peaks[l] = peakB[l];
    }
}

// A side made up of lanes taken from both quads, and where each quad's lanes went.
struct Regrouped
{
    Voice* voices[2][L] {};
    // copied in where a lane renders, left unset where none does (never read there)
    union Blocks
    {
        Blocks() noexcept {}
        Voice::Block of[2][L];
    } blocks;
    bool rendering[2][L] {};
    alignas (64) float output[2][Voice::maxOsSamples * L];
    alignas (16) float peaks[2][L];
    std::int32_t side[2][L] {}, lane[2][L] {}; // per quad and lane: where it renders
    int count[2] {};                            // rendering lanes per side

    // Quad A's rendering lanes first, then B's, four to the first side, the rest to the
    // second.
    Regrouped (const Lanes& a, const Lanes& b) noexcept
    {
        static_assert (std::is_trivially_copyable_v<Voice::Block>, "a block copied as bytes");
        const Lanes* quads[2] { &a, &b };
        for (int q = 0; q < 2; ++q)
            for (int l = 0; l < L; ++l)
                if (quads[q]->rendering[l])
                {
                    const int s = count[0] < L ? 0 : 1;
                    const int at = count[s]++;
                    voices[s][at] = quads[q]->voices[l];
                    std::memcpy (static_cast<void*> (&blocks.of[s][at]), &quads[q]->blocks[l], sizeof (Voice::Block));
                    rendering[s][at] = true;
                    side[q][l] = s;
                    lane[q][l] = at;
                }
    }

    Lanes sideOf (int s, float* scratch, VoiceQuad::KeptConsts* kept) noexcept
    {
        return { voices[s], blocks.of[s], rendering[s], output[s], peaks[s], scratch, kept };
    }

    // Each quad's lanes back in place, zeros where a lane does not render; whole vectors of
    // samples at a time (the arrays hold maxOsSamples, a multiple of every vector's samples).
    void giveBack (const Lanes& quad, int q, int numOs) const noexcept
    {
        constexpr int N = (int) hn::MaxLanes (DW());
        alignas (64) std::int32_t pick[N];
        alignas (64) float on[N], second[N];
        bool anySecond = false;
        for (int e = 0; e < N; ++e)
        {
            const int l = e % L;
            pick[e] = e - l + lane[q][l];
            on[e] = quad.rendering[l] ? 1.0f : 0.0f;
            second[e] = quad.rendering[l] && side[q][l] == 1 ? 1.0f : 0.0f;
            anySecond = anySecond || second[e] > 0.0f;
        }
        const auto idx = hn::SetTableIndices (DW(), pick);
        const MW rendering = hn::Load (DW(), on) > hn::Zero (DW());
        const MW fromSecond = hn::Load (DW(), second) > hn::Zero (DW());
        const float *const first = output[0], *const rest = output[1];
        float* const out = quad.output;
        for (int i = 0; i < numOs; i += wideStep())
        {
            VW v = hn::TableLookupLanes (hn::Load (DW(), first + i * L), idx);
            if (anySecond)
                v = hn::IfThenElse (fromSecond, hn::TableLookupLanes (hn::Load (DW(), rest + i * L), idx), v);
            hn::Store (hn::IfThenElseZero (rendering, v), DW(), out + i * L);
        }
        for (int l = 0; l < L; ++l)
            if (quad.rendering[l])
                quad.peaks[l] = peaks[side[q][l]][lane[q][l]];
    }
};

// Each lane computes only from its own voice and block, so the lane it sits in gives it the
// same bits. Unless a quad renders all four, the two quads' rendering lanes are regrouped:
// four to one side, the rest to the other (or none), so fewer vectors run part empty.
void renderLanesPair (const Lanes& a, const Lanes& b, VoiceQuad::KeptConsts* keptFirst,
                      VoiceQuad::KeptConsts* keptSecond, int numOs) noexcept
{
    int countA = 0, countB = 0;
    for (int l = 0; l < L; ++l)
    {
        countA += a.rendering[l] ? 1 : 0;
        countB += b.rendering[l] ? 1 : 0;
    }
    // Two sides of lanes from both pay where the oscillators' shapes run packed for a side of
    // one or two lanes; on the narrower targets the copies cost what the packed filter inputs save.
    constexpr bool shapesPack = hn::MaxLanes (osc::DW2()) >= 2 * L;
    if (countA == L || countB == L || (countA + countB > L && ! shapesPack))
    {
        renderSides (a, b, numOs);
        return;
    }
    Regrouped r (a, b);
    const Lanes first = r.sideOf (0, a.scratch, keptFirst);
    if (r.count[1] == 0)
    {
        renderLanes (first.voices, first.blocks, first.rendering, first.output, first.peaks, first.scratch,
                     first.kept, numOs);
    }
    else
    {
        renderSides (first, r.sideOf (1, b.scratch, keptSecond), numOs);
    }
    r.giveBack (a, 0, numOs);
    r.giveBack (b, 1, numOs);
}
#endif
} // namespace

// Highway's export macros want a plain function per target.
void RenderQuad (Voice* const* voices, const Voice::Block* blocks, const bool* rendering, float* output, float* peaks,
                 float* scratch, VoiceQuad::KeptConsts* kept, int numOs)
{
    renderLanes (voices, blocks, rendering, output, peaks, scratch, kept, numOs);
}

void RenderQuadPair (Voice* const* voicesA, const Voice::Block* blocksA, const bool* renderingA, float* outputA,
                     float* peaksA, float* scratchA, VoiceQuad::KeptConsts* keptA, Voice* const* voicesB,
                     const Voice::Block* blocksB, const bool* renderingB, float* outputB, float* peaksB,
                     float* scratchB, VoiceQuad::KeptConsts* keptB, VoiceQuad::KeptConsts* keptFirst,
                     VoiceQuad::KeptConsts* keptSecond, int numOs)
{
    renderLanesPair ({ voicesA, blocksA, renderingA, outputA, peaksA, scratchA, keptA },
                     { voicesB, blocksB, renderingB, outputB, peaksB, scratchB, keptB }, keptFirst, keptSecond, numOs);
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
HWY_EXPORT (RenderQuadPair);
HWY_EXPORT (QuadTargetName);
HWY_EXPORT (FinishQuad);

void VoiceQuad::render (Voice* const (&voices)[lanes], const Voice::Block (&blocks)[lanes],
                        const bool (&rendering)[lanes], int numOs) noexcept
{
    numOs = std::clamp (numOs, 0, Voice::maxOsSamples);
    HWY_DYNAMIC_DISPATCH (RenderQuad) (voices, blocks, rendering, output, peaks, scratch, &kept, numOs);
}

void VoiceQuad::renderPair (VoiceQuad& a, Voice* const (&voicesA)[lanes], const Voice::Block (&blocksA)[lanes],
                            const bool (&renderingA)[lanes], VoiceQuad& b, Voice* const (&voicesB)[lanes],
                            const Voice::Block (&blocksB)[lanes], const bool (&renderingB)[lanes], int numOs) noexcept
{
    numOs = std::clamp (numOs, 0, Voice::maxOsSamples);
    HWY_DYNAMIC_DISPATCH (RenderQuadPair) (voicesA, blocksA, renderingA, a.output, a.peaks, a.scratch, &a.kept,
                                           voicesB, blocksB, renderingB, b.output, b.peaks, b.scratch, &b.kept,
                                           &a.keptJoined, &b.keptJoined, numOs);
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
