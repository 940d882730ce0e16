#pragma once

#include <juce_core/juce_core.h>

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
    // owner keeps across character changes. Does nothing before prepare().
    void process (const float* inL, const float* inR, float* outL, float* outR, int n,
                  const Params& params, float& smoothedSize);

    int getLineLength() const { return static_cast<int> (lines[0].memory.size()); }
    int getTankLength() const { return static_cast<int> (tank.size()); }
    // The delay of one dispersion stage, in samples.
    int getStageDelay() const;

private:
    struct Line
    {
        std::vector<float> memory;
        int writeIndex = 0;
        int mask = 0;
        float lowPass = 0.0f;
        float wanderOffset = 0.0f;
        float wanderStep = 0.0f;
        int countdown = 0;
    };

    struct SvfState
    {
        float s1 = 0.0f, s2 = 0.0f;
    };

    double sampleRate = 44100.0;

    std::vector<float> preDelayLine;
    int preDelayIndex = 0;

    Line lines[numLines];
    // [stage][slot][line]: the four lines of a stage sit side by side.
    std::vector<float> dispersionIn, dispersionOut;
    int dispersionSlot = 0;

    std::vector<float> tank;
    int tankIndex = 0;
    int tankMask = 0;
    float tankApIn[tankAllpasses] = {};
    float tankApOut[tankAllpasses] = {};
    float tankSplit = 0.0f;   // 2 kHz low-pass that splits off the input's highs
    float tankLowPass = 0.0f; // 7 kHz loop low-pass

    SvfState inputFilter[3];
    SvfState outputFilter[6]; // left stages 0..2, right stages 3..5

    juce::Random random { 11 }; // fixed start: two instances wander alike
};
} // namespace vesk
