#pragma once

#include <vector>

namespace vesk
{
// Stereo delay with four characters. Adds its wet signal to the output buffers;
// never writes the dry signal. Audio thread only after prepare().
class TapeEcho
{
public:
    enum Type { tape = 0, digital = 1, bucket = 2, reverse = 3 };

    struct Params
    {
        double time = 24000.0;  // delay in samples
        float feedback = 0.4f;  // 0..1.05
        float tone = 4200.0f;   // feedback low-pass in Hz, 200..16000
        float wow = 0.25f;      // wow and flutter depth 0..1
        bool pingPong = false;  // left memory takes the mono input and the right feedback
        float level = 0.8f;     // wet gain
        int type = tape;        // 0..3
    };

    // Sizes both memories for 4 s (plus guard) at the rate and clears them. Allocates.
    void prepare (double sampleRate, int maxBlock = 0);

    // Clears the memories and every state as prepare does, keeping the rate and the type.
    void reset();

    // Runs n samples; null inputs read as silence. Does nothing before prepare(). Returns
    // true when it added nothing, its memories and input being silent (what it would have
    // added is exact zeros).
    bool process (const float* inL, const float* inR, float* outL, float* outR, int n, const Params& params);

    // Whether silence through silent memories is passed over without the reads and writes
    // (on by default; the output is the same either way).
    void setSkipSilence (bool skip) noexcept { skipSilence = skip; }
    // Whether the memories and filters hold nothing but zeros.
    bool isSilent() const noexcept { return silent(); }

    double getSampleRate() const { return sampleRate; }
    int getMemoryLength() const { return static_cast<int> (bufferL.size()); }
    int getCurrentType() const { return currentType; }
    double getDelay() const { return delay; }

private:
    // Silence: once nothing but zeros went into the memories for a whole memory length and
    // the filters hold zeros, the echo puts out exact zeros until its input is not silent.
    bool silent() const noexcept;
    void passSilence (int n, double target, double v, double wowStep, double flutterStep) noexcept;

    double sampleRate = 44100.0;
    std::vector<float> bufferL, bufferR;
    int writeIndex = 0;
    double delay = 0.0;  // 0 or less: the next block snaps it to its target
    double wowPhase = 0.0, flutterPhase = 0.0;
    float toneL = 0.0f, toneR = 0.0f;
    float lowCutL = 0.0f, lowCutR = 0.0f;
    float tone2L = 0.0f, tone2R = 0.0f;
    double reversePhase = 0.0;
    int currentType = tape;
    int quietRun = 0; // samples since something other than a zero went into the memories
    bool skipSilence = true;
    double glide[2] = { 0.0, 0.0 }; // per-sample glide of the delay: every character but DIGITAL, DIGITAL
};
} // namespace vesk
