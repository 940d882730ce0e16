#pragma once

#include "engine/HalfBand.h"
#include "model/PelquenParams.h"

#include <array>
#include <cstdint>
#include <limits>

namespace vesk::pelquen
{
// Names the voice and its side-by-side form share.
namespace voice
{
// Slots of Voice::smoothed.
enum Smoothed : int
{
    smCutoff = 0,   // log2 Hz
    smResonance,
    smDrive,
    smFilter2,      // log2 Hz
    smWeight,
    smDepth1,
    smDepth2,
    smResBass,
    numSmoothed
};

enum LfoDest : int
{
    destPitch = 0,
    destOsc2,
    destPw,
    destCutoff,
    destRes,
    destDrive,
    destFilter2,
    destAmp,
    destPan,
    destNoise,
    destOtherDepth
};

enum EnvStage : int
{
    stageIdle = 0,
    stageAttack,
    stageDecay,
    stageSustain,
    stageRelease
};
} // namespace voice

// One track's monophonic voice, run at four times the output rate: two band-limited
// oscillators with fold and sync, sub, noise and drift, a saturating four-pole ladder
// with RES BASS, a second state-variable filter, two envelopes, two LFOs, THUMP, WEIGHT
// and GLIDE. Plain, copyable state (the crossing engine copies whole voices).
//
// The engine drives it thus, per sub-block of at most 16 output samples:
//   trigger() / keyOn() / gateOff() / setLock() as the sequencer and the keys decide;
//   process(values, track, clock, osBuffer, voiceOut + offset, length).
// Audio thread only; nothing here allocates, locks or waits.
//
// Split by concern: Voice.cpp holds the notes and the state, VoiceBlock.cpp the
// per-sub-block setup and its caches, VoiceSamples.cpp the plain sample loop.
class Voice
{
public:
    using Values = std::array<float, kNumParams>;

    static constexpr int oversampling = 4;
    static constexpr int maxSubBlock = 16;                          // output samples
    static constexpr int maxOsSamples = oversampling * maxSubBlock; // 64

    // The clock at the start of the sub-block, for tempo-synced LFOs.
    struct Clock
    {
        double tempo = 120.0;   // BPM
        double position = 0.0;  // beats at the sub-block start; stands still while stopped
        int beatsPerBar = 4;
    };

    Voice() noexcept { setRate (osRate); }
    explicit Voice (std::uint32_t initialSeed) noexcept : seed (initialSeed) { setRate (osRate); }

    // Every field back to its constructed value except `seed`; sets the oversampled rate.
    void prepare (double oversampledRate) noexcept;
    // The same, keeping the current rate.
    void reset() noexcept { prepare (osRate); }
    double getOsRate() const noexcept { return osRate; }

    // Track entry e (0..55) through the locks: locks[e] when locked, else the track's value.
    float read (const Values& values, int track, int entry) const noexcept
    {
        if (entry < 0 || entry >= kNumTrackEntries)
            return 0.0f;
        if ((lockMask >> entry) & 1u)
            return locks[entry];
        return values[(size_t) paramIndex (track, entry)];
    }

    // Starts or slides a note (sequenced trig, or a key release gliding back).
    // Returns true when it slid onto the sounding note (no envelope restart).
    bool trigger (const Values& values, int track, int note, float velocity, bool accent, bool slide) noexcept;

    // A key press: clears the locks and starts the note with no accent and no slide.
    void keyOn (const Values& values, int track, int note, float velocity) noexcept;

    // Gate off: each running envelope goes to release; an idle one stays idle.
    void gateOff() noexcept;

    // Locks: a step's lock sets the value and its mask bit; a played trig clears them first.
    void setLock (int entry, float value) noexcept;
    void clearLocks() noexcept
    {
        lockMask = 0;
        keyHeldFor = 0;
    }

    // Whether the next sub-block renders: gate held, amp envelope running,
    // the gate smoothing not yet settled, or VCA DRONE. Asked of every voice every
    // sub-block, so here for the caller to inline.
    bool wantsRender (const Values& values, int track) const noexcept
    {
        if (gate || ampStage != voice::stageIdle || gateSmooth > 0.00001f)
            return true;
        // The choice rounds to DRONE (2, or more and clamped) from 1.5 up; a non-finite one reads as ENV.
        const float vca = read (values, track, kVca);
        return vca >= 1.5f && vca <= std::numeric_limits<float>::max();
    }

    // One sub-block of numSamples (1..16) output samples. Renders 4 * numSamples samples
    // at the oversampled rate into osBuffer (room for 64), decimates them into out and
    // updates `peak`. An idle voice writes zeros into out and leaves its state alone.
    void process (const Values& values, int track, const Clock& clock,
                  float* osBuffer, float* out, int numSamples) noexcept;

    // The render alone, without the render decision and the decimation:
    // numOsSamples (1..64) samples at the oversampled rate. Returns the block's peak.
    float render (const Values& values, int track, const Clock& clock,
                  float* osBuffer, int numOsSamples) noexcept;

    // ---- the render in steps, so that the four voices can run side by side (VoiceQuad) ----

    // Whatever holds still for one sub-block (the per-sub-block preparation).
    struct Block
    {
        struct Lfo
        {
            bool synced = false;
            double start = 0.0, inc = 0.0; // synced: phase = start + i * inc
            int wave = 0, dest = 0;
        };
        Lfo lfo[2];
        double glideCoeff = 1.0;
        double targetNote = 36.0;
        float envCoeff[6] {};          // 1 - c: F ATTACK, F DECAY, F RELEASE, A ATTACK, A DECAY, A RELEASE
        float filterSustain = 0.0f, ampSustain = 0.0f;
        float target[8] {};            // targets of `smoothed`
        bool smoothing = false;        // some smoothed value is off its target
        float envDepth = 0.0f;         // octaves of filter envelope
        float thumpAmount = 0.0f, thumpDepth = 0.0f;
        float maxCutoff = 20000.0f, maxFilter2 = 20000.0f;
        float filter2Damping = 2.0f;   // k2
        int filter2Type = 2;           // 0 HIGH, 1 BAND, else LOW
        bool filter2Modulated = false; // an LFO moves FILTER 2, so its coefficient moves per sample
        float filter2G = 0.0f, filter2Gain = 1.0f; // at the block start
        bool fastLadder = false;       // the ladder's clamps after the first stage cannot act
        int wave1 = 0, wave2 = 0;
        float tune1 = 0.0f, tune2 = 0.0f; // semitones, FINE included
        float pw1 = 0.5f, pw2 = 0.5f;
        float level1 = 0.0f, level2 = 0.0f, subLevel = 0.0f, noiseLevel = 0.0f;
        bool fold1 = false, fold2 = false; // fold 2 is off for NOISE
        float fold1Gain = 1.0f, fold1Mix = 0.0f, fold2Gain = 1.0f, fold2Mix = 0.0f;
        bool sync = false;
        float filterFm = 0.0f;
        int vca = 0;
        float velocityGain = 1.0f, accentGain = 0.6f;
        float drift1 = 0.0f, drift2 = 0.0f; // semitones
        float cutoffOffset = 0.0f;          // key tracking and drift, octaves
        float incScale = 0.0f;              // 440 / F
        float piOverF = 0.0f;
        float gateTarget = 0.0f;
        // rate constants
        float thumpDecay = 0.0f, weightCoeff = 0.0f, gateCoeff = 0.0f, smoothCoeff = 0.0f;
        // The settings the block was copied from, unique across voices and engines (0: none).
        // Blocks of one id agree in every field but those prepareBlock sets per sub-block.
        std::uint64_t settingsId = 0;
    };

    // The per-sub-block preparation of a rendering voice: advances the drift, snaps the
    // smoothed values when due and returns what the sample loop needs.
    Block prepareBlock (const Values& values, int track, const Clock& clock) noexcept
    {
        Block b;
        prepareBlock (values, track, clock, b);
        return b;
    }
    // The same, written into `into` (no Block handed back and copied again). An `into` that
    // holds this voice's current settings (as a block this call wrote) takes only what moves
    // from one sub-block to the next. `run` names a run of calls with the same values, track
    // and beats per bar, unique across engines (0: none): within it the track's entries are
    // read again only after a lock or a note changed the voice.
    void prepareBlock (const Values& values, int track, const Clock& clock, Block& into,
                       std::uint64_t run = 0) noexcept;

    // The sample loop of one voice alone, the plain form: numOsSamples (0..64) samples into
    // out. Returns their peak.
    float renderSamples (const Block& block, float* out, int numOsSamples) noexcept;

    // After numSamples * 4 samples were written into osBuffer: decimates them into out and
    // updates `peak` with the sub-block's peak.
    void finishRender (float blockPeak, float* osBuffer, float* out, int numSamples) noexcept;

    // The same decision process() makes for an idle voice: zeros out (unless out is null)
    // and lets the meter fall.
    void skipRender (float* out, int numSamples) noexcept
    {
        if (out != nullptr)
            for (int i = 0; i < numSamples; ++i)
                out[i] = 0.0f;
        peak *= 0.9f;
        snap = true;
    }

    // The glide's exact pitch (`pitch` is its rounded copy; a write to `pitch` wins).
    double glidePitch() const noexcept { return (float) pitchExact != pitch ? (double) pitch : pitchExact; }
    void setGlidePitch (double p) noexcept
    {
        pitchExact = p;
        pitch = (float) p;
    }

    // ---- state (field order as the engine record documents it) ----
    bool gate = false;
    float targetNote = 36.0f;    // MIDI note being played
    float pitch = 36.0f;         // current pitch in MIDI notes, glides toward targetNote
    float glide = 0.0f;          // seconds, for the current note
    float velocity = 0.8f;
    float accent = 0.0f;         // 1 when accented
    double osc1Phase = 0.0;
    double osc2Phase = 0.0;
    double subPhase = 0.0;
    std::int32_t filterStage = 0; // 0 idle, 1 attack, 2 decay, 3 sustain, 4 release
    float filterLevel = 0.0f;
    std::int32_t ampStage = 0;
    float ampLevel = 0.0f;
    float ladder[4] {};
    float svf[2] {};
    float weightLow = 0.0f;
    float thumpEnv = 0.0f;
    float gateSmooth = 0.0f;
    float noise = 0.0f;
    float drift[3] {};
    float driftTarget[3] {};
    std::int32_t driftCounter = 0;
    double lfo1Phase = 0.0;
    double lfo2Phase = 0.0;
    float lfo1Hold = 0.0f;
    float lfo2Hold = 0.0f;
    float lfo1Value = 0.0f;      // output at the last oversampled sample (the mixer pans by it)
    float lfo2Value = 0.0f;
    std::uint32_t seed = 0x9e3779cau;
    float locks[kNumTrackEntries] {};
    std::uint64_t lockMask = 0;
    float peak = 0.0f;
    HalfBand halfBandLow;        // 2x to 1x
    HalfBand halfBandHigh;       // 4x to 2x
    float noteRandom[2] {};      // drawn at each new note, -1..1
    // log2 CUTOFF, RESONANCE, DRIVE, log2 FILTER 2, WEIGHT, LFO 1 DEPTH, LFO 2 DEPTH, RES BASS
    float smoothed[8] {};
    bool snap = true;            // the next render starts `smoothed` at its targets

private:
    // Envelope coefficients depend only on times that rarely move: kept with their inputs.
    struct EnvCoeffs
    {
        float times[6] { -1, -1, -1, -1, -1, -1 }; // F A, F D, F R, A A, A D, A R (ms, scaled)
        float c[6] {};
    };

    void setRate (double rate) noexcept;
    void startNote() noexcept;
    void updateEnvCoeffs (const float (&times)[6]) noexcept;

    double osRate = 4.0 * 48000.0;
    // Rate-only constants, set by prepare().
    float thumpDecay = 0.0f, weightCoeff = 0.0f, gateCoeff = 0.0f, smoothCoeff = 0.0f;
    EnvCoeffs env;
    // The glide runs in double: in float a slow glide stalls short of its note
    // (at 2 s by half a semitone). `pitch` is its rounded copy; a write to `pitch` wins.
    double pitchExact = 36.0;
    float cachedGlide = -1.0f;
    double glideCoeff = 1.0;
    // The cutoff's and FILTER 2's logarithms, worked out again only when what they come
    // from changes (NaN keys: nothing cached yet).
    struct FrequencyLogs
    {
        float cutoff = std::numeric_limits<float>::quiet_NaN(), f2 = cutoff, keyTrack = cutoff;
        int f2Type = -1;
        float cutoffBase = 0.0f, log2F2 = 0.0f;
    };
    FrequencyLogs frequencyLogs;

    // What prepareBlock works out from the track's entries (through the locks) and the note
    // alone, kept with those inputs and worked out again only when one of them changes bit
    // for bit (or the rate does).
    struct Settings
    {
        struct Key
        {
            float entries[kNumTrackEntries];
            float velocity, accent, targetNote, noteRandom;
            std::int32_t beatsPerBar;
        };
        Key key {};
        bool valid = false;
        Block block;          // the fields that depend on the key alone
        double syncBeats[2] {}; // each LFO's cycle in beats, 0 when free
        float driftAmt = 0.0f, keyTrack = 0.0f;
        bool fastRate = false;  // the rate keeps every cutoff under a quarter of it
    };
    Settings settings;
    // FILTER 2's coefficient and input gain at the block start, kept with the bits of the
    // smoothed values they come from.
    struct Filter2Start
    {
        std::uint32_t f2 = 0, drive = 0, res = 0, resBass = 0;
        bool validG = false, validGain = false;
        float g = 0.0f, gain = 1.0f;
    };
    Filter2Start filter2Start;
    // The run in which the settings' key was last checked, with no lock or note since (0: none).
    std::uint64_t keyHeldFor = 0;

    void updateSettings (const Values& values, int track, int beatsPerBar, std::uint64_t run) noexcept;
    void computeSettings() noexcept;
};
} // namespace vesk::pelquen
