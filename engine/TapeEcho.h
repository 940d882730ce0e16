#pragma once

#include <cstdint>
#include <cstring>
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

    // process of two echoes over n samples each (an engine pair's), each giving what its own
    // process gives and its return in aSilent / bSilent: where both run their loops, the two
    // run in one call side by side.
    static void processPair (TapeEcho& a, const float* aInL, const float* aInR, float* aOutL, float* aOutR,
                             const Params& aParams, bool& aSilent, TapeEcho& b, const float* bInL, const float* bInR,
                             float* bOutL, float* bOutR, const Params& bParams, bool& bSilent, int n);

    // Whether silence through silent memories is passed over without the reads and writes
    // (on by default; the output is the same either way).
    void setSkipSilence (bool skip) noexcept { skipSilence = skip; }
    // Whether the memories and filters hold nothing but zeros.
    bool isSilent() const noexcept { return silent(); }

    double getSampleRate() const { return sampleRate; }
    int getMemoryLength() const { return s.length; }
    int getCurrentType() const { return currentType; }
    double getDelay() const { return s.delay; }

    // What holds still for one call of the per-sample loop.
    struct Block
    {
        int type;
        double target, v;   // delay target and glide coefficient
        bool resting;       // the glide no longer moves the delay
        double wowStep, flutterStep;
        double wowSwing, flutterSwing;
        bool modulated;
        double rotation[4]; // sin and cos of one step of the wow, then of the flutter
        float g, lowCut, k, fb, level;
        bool linear, pingPong;
    };

    // The loop's state; its lanes (TapeEcho.cpp, one form per instruction set) run on it.
    struct State
    {
        // Both memories in one, the left and right sample of a position side by side. Frame f
        // sits at floats 2 (f + 1); a guard frame in front repeats the last frame and three
        // behind repeat the first three, so an interpolated read never wraps.
        std::vector<float> memory;
        int length = 0; // frames
        int writeIndex = 0;
        double delay = 0.0; // 0 or less: the next block snaps it to its target
        double wowPhase = 0.0, flutterPhase = 0.0;
        float toneL = 0.0f, toneR = 0.0f;
        float lowCutL = 0.0f, lowCutR = 0.0f;
        float tone2L = 0.0f, tone2R = 0.0f;
        double reversePhase = 0.0;
        std::uint32_t written = 0; // the bits of what went into the memories, ORed
    };

private:
    // Silence: once nothing but zeros went into the memories for a whole memory length and
    // the filters hold zeros, the echo puts out exact zeros until its input is not silent.
    bool silent() const noexcept
    {
        // the filters' states ORed: all zeros (of either sign) leave no bit but the signs
        std::uint32_t bits = 0;
        for (const float x : { s.toneL, s.toneR, s.lowCutL, s.lowCutR, s.tone2L, s.tone2R })
        {
            std::uint32_t b;
            std::memcpy (&b, &x, sizeof b);
            bits |= b;
        }
        return quietRun >= s.length && (bits & 0x7FFFFFFFu) == 0;
    }
    void passSilence (int n, double target, double v, double wowStep, double flutterStep) noexcept;
    // process up to its loop: the character, silence passed over, the block. False where
    // it is done, with process's return in `addedNothing`.
    bool startCall (const float* inL, const float* inR, int n, const Params& params, Block& b, bool& addedNothing) noexcept;
    // process after its loop: the quiet run and the filters' tiny values flushed.
    void endCall (int n) noexcept;

    double sampleRate = 44100.0;
    State s;
    int currentType = tape;
    int quietRun = 0; // samples since something other than a zero went into the memories
    bool skipSilence = true;
    double glide[2] = { 0.0, 0.0 }; // per-sample glide of the delay: every character but DIGITAL, DIGITAL
    // the phases' steps per sample at the rate: the wow of every character but BUCKET, BUCKET's, the flutter
    struct
    {
        double wow[2] = { 0.0, 0.0 };
        double flutter = 0.0;
    } phaseSteps;
    double rotationFor[2] = { -1.0, -1.0 }; // the wow and flutter steps `rotation` was taken for
    double rotation[4] = {};

    // A one-pole filter's coefficient (dsp::onePoleFromHz), kept for the last frequency
    // and rate it was taken for (the mixer asks for the same tone block after block).
    struct OnePoleCoeff
    {
        double hz = -1.0, rate = 0.0;
        float g = 0.0f;
        float at (double newHz, double newRate) noexcept;
    };
    OnePoleCoeff toneCoeff, lowCutCoeff;
};
} // namespace vesk
