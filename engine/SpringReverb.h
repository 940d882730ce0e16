#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace vesk
{
// A spring tank: four short wandering lines whose feedback runs through a long
// all-pass chain (the chirp), an outer loop with its own all-passes, band limits
// at input and output and soft saturation in every loop. Adds its wet signal.
class SpringReverb
{
public:
    struct Params
    {
        float size = 0.5f;      // 0..1, glides at 2 Hz
        float decay = 3.5f;     // seconds, held to 0.2..6
        float damping = 0.5f;   // 0..1: line low-pass 7 kHz .. 3 kHz
        float preDelay = 16.0f; // ms, 0..250
        bool freeze = false;    // mutes the input, loops ring on
        float level = 0.8f;     // wet gain
    };

    static constexpr int dispersionStages = 80;
    static constexpr int dispersionSlots = 32;
    static constexpr int numLines = 4;
    static constexpr int tankAllpasses = 16;

    // Sizes every memory for the rate and resets. Allocates.
    void prepare (double sampleRate);

    // Zeroes memories and states; keeps the sizes and the random state.
    void reset();

    // Runs n samples; null inputs read as silence. smoothedSize is the size state the
    // owner keeps across character changes. Does nothing before prepare(). Returns true
    // when it added nothing, its memories and input being silent (what it would have added
    // is exact zeros).
    bool process (const float* inL, const float* inR, float* outL, float* outR, int n,
                  const Params& params, float& smoothedSize);

    // Whether silence through silent memories is passed over without the reads and writes
    // (on by default; the output is the same either way).
    void setSkipSilence (bool skip) noexcept { skipSilence = skip; }
    // Whether the memories and filters hold nothing but zeros.
    bool isSilent() const noexcept { return quiet(); }

    int getLineLength() const { return s.lineLength; }
    int getTankLength() const { return static_cast<int> (s.tank.size()); }
    // The delay of one dispersion stage, in samples.
    int getStageDelay() const;

    // The input drive curve: tanh to within a few float roundings (error below 1.5e-7).
    // Four at a time; the spring uses it for every sample.
    static void driveCurve (const float* in, float* out) noexcept;

    // What holds still for one block (SpringReverb.cpp).
    struct Block;

    struct SvfState
    {
        float s1 = 0.0f, s2 = 0.0f;
    };

    // The tank's memories and states; its lanes (SpringReverb.cpp, one form per instruction
    // set) run on them.
    struct State
    {
        std::vector<float> preDelayLine;
        int preDelayIndex = 0;

        // The four spring lines, one after another in one block, sharing write index and mask
        // (they always move together). Per line: loop low-pass, wander offset and step (samples,
        // samples per sample) and the countdown to the next wander target.
        std::vector<float> lineMemory;
        int lineLength = 0;
        int lineIndex = 0;
        int lineMask = 0;
        float lineLowPass[numLines] = {};
        float wanderOffset[numLines] = {};
        float wanderStep[numLines] = {};
        int countdown[numLines] = {};

        // [row][slot][line], rows 0..80: row 0 holds the chain inputs, row j + 1 the outputs of
        // stage j, which are also the inputs of stage j + 1. The four lines of a slot sit side by
        // side so they load as one vector.
        std::vector<float> dispersion;
        int dispersionSlot = 0;

        std::vector<float> tank;
        int tankIndex = 0;
        int tankMask = 0;
        float tankApIn[tankAllpasses] = {};
        float tankApOut[tankAllpasses] = {};
        float tankSplit = 0.0f;   // 2 kHz low-pass that splits off the input's highs
        float tankLowPass = 0.0f; // 7 kHz loop low-pass

        SvfState inputFilter[3];
        // Three stages for left and right side by side: [stage][s1, s2][left, right, unused 2].
        float outputFilter[3][2][4] = {};

        juce::Random random { 11 }; // fixed start: two instances wander alike
        std::uint32_t writtenBits = 0; // of everything written this block, ORed
    };

private:
    // Silence: once nothing but zeros went into the pre-delay, the lines and the tank for
    // their longest length, the dispersion holds zeros and every filter state is zero, the
    // spring puts out exact zeros until its input is not silent.
    bool quiet() const noexcept;
    void passSilence (int n, const Block& b, float& smoothedSize);
    // What a block wrote: notes whether it was all zeros and lets tiny filter states go.
    void noteWritten (int n);
    // Calls fn on every filter and loop state of r.
    template <typename Self, typename Fn>
    static void eachState (Self& r, Fn fn);

    // What the block's set-up takes from the library (exp, pow, tan), kept while its inputs
    // hold: the same calls on the same inputs give the same bits. The rate's part is set in
    // prepare.
    struct KeptSetUp
    {
        int stageDelay = 1;
        float sizeCoeff = 0.0f, splitCoeff = 0.0f, tankCoeff = 0.0f;
        float inHighTan = 0.0f, inLowTan = 0.0f, outHighTan = 0.0f, outLowTan = 0.0f;

        bool dampingKnown = false;
        std::uint32_t dampingBits = 0;
        float lineCoeff = 0.0f;

        bool gainsKnown = false;
        std::uint32_t decayBits = 0, sizeBits = 0, levelBits = 0;
        bool freeze = false;
        float lineGain[numLines] = {};
        float tankGain = 1.0f, outGain = 0.0f;
    };
    // Fills the block's gains from kept (working them out again where an input moved).
    void setUpGains (Block& b, float decay, float smoothedSize, float level);

    double sampleRate = 44100.0;
    KeptSetUp kept;
    bool skipSilence = true;
    int quietRun = 0;              // samples since something other than a zero went in
    int quietLength = 0;           // the longest of those memories
    bool dispersionZero = true;    // the dispersion was found all zeros since the last full block
    State s;
};
} // namespace vesk
