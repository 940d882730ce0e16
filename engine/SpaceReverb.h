#pragma once

#include "engine/SpringReverb.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace vesk
{
// Stereo reverb with six characters. HALL, ROOM, PLATE, SHIMMER and CLOUD share an
// eight-line feedback delay network; SPRING runs its own tank (SpringReverb).
// Adds its wet signal to the output buffers. Audio thread only after prepare().
class SpaceReverb
{
public:
    enum Type { hall = 0, room = 1, plate = 2, spring = 3, shimmer = 4, cloud = 5 };

    struct Params
    {
        float size = 0.6f;      // 0..1, glides at 2 Hz
        float decay = 3.5f;     // seconds to fall by 60 dB, capped per character
        float damping = 0.5f;   // 0..1
        float preDelay = 16.0f; // ms, 0..250
        bool freeze = false;    // mutes the input, endless tail
        float level = 0.8f;     // wet gain
        int type = hall;        // 0..5
    };

    static constexpr int numLines = 8;
    static constexpr int numDiffusers = 4;

    // Sizes every memory for the rate, then reset(). Allocates.
    void prepare (double sampleRate, int maxBlock = 0);

    // Zeroes memories, indices and states; keeps sizes, smoothed size and type.
    void reset();

    // Runs n samples; null inputs read as silence. Does nothing before prepare(). Returns
    // true when it added nothing, the network's memories and input being silent (what it
    // would have added is exact zeros).
    bool process (const float* inL, const float* inR, float* outL, float* outR, int n, const Params& params);

    // Whether silence through silent memories is passed over without the reads and writes
    // (on by default; the output is the same either way).
    void setSkipSilence (bool skip) noexcept
    {
        skipSilence = skip;
        springTank.setSkipSilence (skip);
    }
    // Whether the character at work (the network or the spring) holds nothing but zeros.
    bool isSilent() const noexcept { return currentType == spring ? springTank.isSilent() : networkSilent(); }

    double getSampleRate() const { return sampleRate; }
    int getCurrentType() const { return currentType; }
    int getDiffuserLength (int k) const { return diffuserLength[k]; }
    int getLineLength (int j) const { return lineLength[j]; }
    int getPreDelayLength() const { return static_cast<int> (preDelayLine.size()); }

    // What holds still for one call of the eight-line network.
    struct NetworkBlock
    {
        float sizeTarget, sizeCoeff, dampGain, shimmerCoeff, level, diffusion;
        double a, b;                      // line-length scale = min (size * b + a, 2.2)
        int preDelay;
        double shimmerWindow, modStep;
        double log2Decay;                 // log2 of the decay gain per sample of line delay
        double rotation[4];               // sin and cos of one modulation step, of each sine
        double samplesPerMs[numLines], maxDelay[numLines];
        double modWeight1[numLines], modWeight2[numLines]; // of the two modulation sines
        bool modulated[numLines];                          // either weight is not zero
        bool freeze, shimmer;
    };

    // ---- state; the network (SpaceReverbNetwork-inl.h, one form per instruction set) runs on it ----
    double sampleRate = 44100.0;

    std::vector<float> preDelayLine;
    int preDelayIndex = 0;

    std::vector<float> diffusers[numDiffusers];
    int diffuserIndex[numDiffusers] = {};
    int diffuserLength[numDiffusers] = {};

    // The eight lines one after another in one memory (so that their reads can be gathered).
    std::vector<float> lineMemory;
    int lineStart[numLines] = {};
    int lineLength[numLines] = {};
    int lineIndex[numLines] = {};

    float dampState[numLines] = {};
    // The gain of each line's last held delay and the exponent it was taken for (a pure
    // function of it, so it needs no reset): a delay that holds still keeps its gain.
    static constexpr double noExponent = std::numeric_limits<double>::quiet_NaN();
    double heldExponent[numLines] = { noExponent, noExponent, noExponent, noExponent,
                                      noExponent, noExponent, noExponent, noExponent };
    float heldGain[numLines] = {};
    double modPhase = 0.0;
    double rotationStep = -1.0; // the modulation step `rotation` was taken for
    double rotation[4] = {};
    float smoothedSize = 0.5f;

    SpringReverb springTank;

    std::vector<float> shimmerLine;
    int shimmerIndex = 0;
    double shimmerPhase = 0.0;
    float wetMono = 0.0f;
    float shimmerLow = 0.0f;
    float shimmerOut = 0.0f;

    int currentType = hall;
    // Silence: once nothing but zeros went into the network's memories for its longest
    // memory and its states hold zeros, it puts out exact zeros until its input is not silent.
    int quietRun = 0;        // samples since something other than a zero went in
    int quietLength = 0;     // the longest memory of the network
    int shimmerQuietRun = 0; // the same for SHIMMER's line, counting only the samples it was written
    bool networkSilent() const noexcept;
    // After n samples of the network: the bits of everything written into its memories and
    // of what went into SHIMMER's line, ORed together.
    void noteWritten (std::uint32_t bits, std::uint32_t shimmerBits, int n, bool shimmerWritten) noexcept;

private:
    bool processNetwork (const float* inL, const float* inR, float* outL, float* outR, int n, const Params& params);
    // The network's block for the parameters, worked out again only when they (or the
    // character) change: the mixer calls with the same ones sub-block after sub-block.
    const NetworkBlock& networkBlockFor (const Params& params) noexcept;
    void workOutBlock (const Params& params) noexcept;
    void passSilence (int n, const NetworkBlock& b) noexcept;

    bool skipSilence = true;
    NetworkBlock heldBlock {};
    Params heldParams;
    int heldType = -1; // the character heldBlock is for; -1: none (after prepare)
    float sizeCoeff = 0.0f, shimmerCoeff = 0.0f; // per-rate constants
};
} // namespace vesk
