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

void renderLanesPair (const Lanes& a, const Lanes& b, VoiceQuad::KeptConsts*, int numOs) noexcept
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

// Both quads' rendering lanes as the lanes of one quad, A's first, B's after them: each lane
// computes only from its own voice and block, so where it sits gives it the same bits.
void renderJoined (const Lanes& a, const Lanes& b, VoiceQuad::KeptConsts* kept, int numOs) noexcept
{
    Voice* voices[L] {};
    Voice::Block blocks[L];
    bool rendering[L] {};
    int32_t fromA[L], fromB[L]; // per lane of a quad: the joined lane it came from
    int n = 0;
    for (int l = 0; l < L; ++l)
    {
        fromA[l] = n;
        if (a.rendering[l])
        {
            voices[n] = a.voices[l];
            blocks[n] = a.blocks[l];
            rendering[n++] = true;
        }
    }
    for (int l = 0; l < L; ++l)
    {
        fromB[l] = n;
        if (b.rendering[l])
        {
            voices[n] = b.voices[l];
            blocks[n] = b.blocks[l];
            rendering[n++] = true;
        }
    }
    alignas (64) float output[Voice::maxOsSamples * L];
    alignas (16) float peaks[L];
    renderLanes (voices, blocks, rendering, output, peaks, a.scratch, kept, numOs);

    // Each quad's lanes back in place, zeros where a lane does not render.
    const DI di;
    const auto idxA = hn::IndicesFromVec (DF(), hn::Min (hn::LoadU (di, fromA), hn::Set (di, L - 1)));
    const auto idxB = hn::IndicesFromVec (DF(), hn::Min (hn::LoadU (di, fromB), hn::Set (di, L - 1)));
    alignas (16) float onA[L], onB[L];
    for (int l = 0; l < L; ++l)
    {
        onA[l] = a.rendering[l] ? 1.0f : 0.0f;
        onB[l] = b.rendering[l] ? 1.0f : 0.0f;
    }
    const MF maskA = hn::Load (DF(), onA) > hn::Zero (DF()), maskB = hn::Load (DF(), onB) > hn::Zero (DF());
    for (int i = 0; i < numOs; ++i)
    {
        const VF v = hn::Load (DF(), output + i * L);
        hn::Store (hn::IfThenElseZero (maskA, hn::TableLookupLanes (v, idxA)), DF(), a.output + i * L);
        hn::Store (hn::IfThenElseZero (maskB, hn::TableLookupLanes (v, idxB)), DF(), b.output + i * L);
    }
    for (int l = 0; l < L; ++l)
    {
        if (a.rendering[l])
            a.peaks[l] = peaks[fromA[l]];
        if (b.rendering[l])
            b.peaks[l] = peaks[fromB[l]];
    }
}

void renderLanesPair (const Lanes& a, const Lanes& b, VoiceQuad::KeptConsts* joined, int numOs) noexcept
{
    int count = 0;
    for (int l = 0; l < L; ++l)
        count += (a.rendering[l] ? 1 : 0) + (b.rendering[l] ? 1 : 0);
    if (count <= L)
    {
        renderJoined (a, b, joined, numOs);
        return;
    }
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
                     float* scratchB, VoiceQuad::KeptConsts* keptB, VoiceQuad::KeptConsts* keptJoined, int numOs)
{
    renderLanesPair ({ voicesA, blocksA, renderingA, outputA, peaksA, scratchA, keptA },
                     { voicesB, blocksB, renderingB, outputB, peaksB, scratchB, keptB }, keptJoined, numOs);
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
                                           &a.keptJoined, numOs);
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
