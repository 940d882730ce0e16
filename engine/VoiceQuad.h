#pragma once

#include "engine/Voice.h"

#include <cstdint>

namespace vesk::pelquen
{
// The four tracks' voices side by side, one voice per lane. A voice's sample loop is a few
// short recurrences (phases, envelopes, glide), much arithmetic that depends on them but on
// no earlier sample, and one long chain: the ladder. So the render runs in passes over the
// sub-block: the recurrences lane by lane, the free arithmetic over the widest vectors the
// machine has (several samples of all four lanes at once), and last the ladder, whose
// chain from one sample to the next is kept short. Each lane computes what
// Voice::renderSamples computes for its voice alone, operation for operation.
//
// Per sub-block: each rendering voice prepares its block (Voice::prepareBlock), render runs
// the four lanes at the oversampled rate and finish decimates them. The instruction set is
// chosen once, at the first render.
// Audio thread only; nothing here allocates, locks or waits.
struct VoiceQuad
{
    static constexpr int lanes = 4;
    // Per-sample arrays the passes hand each other, lane l of sample i at [i * lanes + l].
    static constexpr int scratchArrays = 48;
    static constexpr int scratchFloats = scratchArrays * (Voice::maxOsSamples + 4) * lanes;

    // The lanes' output; lane l of sample i at [i * lanes + l].
    alignas (64) float output[Voice::maxOsSamples * lanes] {};
    float peaks[lanes] {};
    alignas (64) float scratch[scratchFloats] {};

    // The lanes' constants as the last render gathered them, with each lane's settings id
    // (0: not rendering) and the instruction set: a render whose lanes all render from the
    // same settings again writes only what moves from one sub-block to the next.
    struct KeptConsts
    {
        alignas (64) unsigned char bytes[4096] {};
        std::uint64_t ids[lanes] {};
        std::int64_t target = 0;
    };
    KeptConsts kept;
    // The same for a pair render whose quads' lanes are regrouped (renderPair).
    KeptConsts keptJoined;

    // Renders numOsSamples (0..64) for the lanes whose `rendering` flag is set; blocks[l]
    // is what voices[l].prepareBlock returned. A lane that is not rendering leaves its voice
    // alone (its block may be a default one).
    void render (Voice* const (&voices)[lanes], const Voice::Block (&blocks)[lanes],
                 const bool (&rendering)[lanes], int numOsSamples) noexcept;

    // After render of 4 * numSamples: each rendering lane's samples through its voice's two
    // decimators into outs[lane] (numSamples at the output rate), and the voice's peak
    // meter, as Voice::finishRender does for a voice alone.
    void finish (Voice* const (&voices)[lanes], const bool (&rendering)[lanes], float* const (&outs)[lanes],
                 int numSamples) noexcept;

    // Two quads at once (the two engines of a crossing): gives what a.render and then
    // b.render give. The passes whose time goes into one long chain from sample to sample
    // (the recurrences, the ladder) run for both in one loop, so the machine overlaps them;
    // unless a quad renders all four lanes, the rendering lanes of both are regrouped, as
    // many as fit into one quad's lanes and the rest beside them.
    static void renderPair (VoiceQuad& a, Voice* const (&voicesA)[lanes], const Voice::Block (&blocksA)[lanes],
                            const bool (&renderingA)[lanes], VoiceQuad& b, Voice* const (&voicesB)[lanes],
                            const Voice::Block (&blocksB)[lanes], const bool (&renderingB)[lanes], int numOsSamples) noexcept;

    // Copies lane l of `output` into dest (numOsSamples floats).
    void laneOutput (int lane, float* dest, int numOsSamples) const noexcept;

    // The instruction set the lanes run on (for the benchmarks' labels).
    static const char* targetName() noexcept;
};
} // namespace vesk::pelquen
