#pragma once

#include "engine/SpaceReverb.h"
#include "engine/TapeEcho.h"
#include "model/PelquenParams.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace vesk::pelquen
{
// The four tracks' mix and the master chain. The engine calls, per 16-sample sub-block
// (so that every step of the effects falls at the same place whatever the host's blocks):
//   beginBlock(16);
//   for each track: mixTrack(...) right after the voice rendered;
//   finishBlock(...).
// process() runs the whole thing for whole-block voice buffers (no LFO pan, no locks).
// Audio thread only; nothing here allocates after prepare().
class Mixer
{
public:
    static constexpr int numTracks = 4;

    // What the track mix reads of a voice besides its output samples.
    struct TrackVoice
    {
        std::uint64_t lockMask = 0;   // bit e set: track entry e reads locks[e]
        const float* locks = nullptr; // indexed by track entry; only read where the mask is set
        float lfo1 = 0.0f;            // the voice's current LFO outputs
        float lfo2 = 0.0f;
    };

    Mixer();

    // Sizes every bus and the effects for the rate; then reset(). Allocates.
    void prepare (double sampleRate, int maxBlock);

    // What the engine's prepare resets: DC memories, overdrive, mute, level, width and
    // effect fades; clears the echo and resets the reverb. Master gain and pan survive.
    void reset();

    // Clears the mix and send buses over n samples (n is limited to maxBlock).
    void beginBlock (int n);

    // Mixes one track's voice output of one sub-block into the mix and send buses at
    // [offset, offset + length). voiceOut points at the sub-block's first sample (length
    // samples; null is silence). values: the 254 parameter values in plain units.
    void mixTrack (int track, const float* voiceOut, int offset, int length,
                   const float* values, const TrackVoice& voice);

    // Whether mixTrack would pass over a silent voice's sub-block of this track (0..3) at
    // once: the track rested on the same values and LFOs last time, and holds no lock.
    // Here for the engine to inline for its every idle track.
    bool restsOn (int track, const float* values, const TrackVoice& voice) const noexcept
    {
        const RestingTrack& r = resting[track];
        if (! r.known || ! skipSilence || (voice.locks != nullptr && voice.lockMask != 0))
            return false;
        const float* const t = values + kTrackFirstBlock * track;
        // the entries lie side by side in runs: two at a time
        const float lfos[2] { voice.lfo1, voice.lfo2 };
        return (moved2 (t + kLevel, r.mixEntries) | moved2 (t + kEcho, r.mixEntries + 2)
                | moved2 (t + kLfo1Depth, r.lfo1Entries) | moved2 (t + kLfo2Depth, r.lfo2Entries) | moved2 (lfos, r.lfos)
                | moved1 (t[kMute], r.mute))
               == 0;
    }

    // Overdrive, echo, space, master gain, width, DC blocker, limiter and output.
    // outR == nullptr means a mono output: outL gets (L + R) / 2.
    // Writes n samples to the outputs (n is limited to maxBlock) and updates the peak.
    void finishBlock (const float* values, double bpm, int beatsPerBar,
                      float* outL, float* outR, int n);

    // finishBlock of two mixers (an engine pair's), each giving what its own finishBlock
    // gives: the stages before the effects of both, both echoes in one call, the space
    // reverbs, then the master chain of both.
    static void finishPair (Mixer& a, const float* aValues, double aBpm, int aBeatsPerBar, float* aOutL, float* aOutR,
                            Mixer& b, const float* bValues, double bBpm, int bBeatsPerBar, float* bOutL, float* bOutR, int n);

    // Whole block for four voice buffers of n samples each (a null buffer is silence).
    void process (const float* const* voiceOut, const float* values,
                  float* outL, float* outR, int n, double bpm, int beatsPerBar = 4);

    float getOutputPeak() const { return outputPeak; }
    float getEchoFade() const { return echoFade; }   // -1 unset, else 0..1
    float getSpaceFade() const { return spaceFade; } // -1 unset, else 0..1
    double getSampleRate() const { return sampleRate; }
    int getMaxBlock() const { return maxBlock; }

    // The echo delay in samples for ECHO TIME choice c at a tempo, as the master chain uses it.
    static double echoDelaySamples (double sampleRate, float echoTime, double bpm, int beatsPerBar);

    // The post-fader buses of the current block, for inspection.
    const float* getMixL() const { return mixL.data(); }
    const float* getMixR() const { return mixR.data(); }
    const float* getEchoSendL() const { return echoSendL.data(); }
    const float* getEchoSendR() const { return echoSendR.data(); }
    const float* getSpaceSendL() const { return spaceSendL.data(); }
    const float* getSpaceSendR() const { return spaceSendR.data(); }

    // Whether stages that would only turn zeros into zeros are passed over (on by default;
    // off renders everything, for comparing against).
    void setSkipSilence (bool skip) noexcept;
    bool getSkipSilence() const noexcept { return skipSilence; }

    vesk::TapeEcho& getEcho() { return echo; }
    vesk::SpaceReverb& getSpace() { return space; }

private:
    // What finishBlock carries from stage to stage.
    // (startFinish sets every member; the effects' parameters are apart, as the effects get
    // their addresses)
    struct Finishing
    {
        int n;
        const float* echoIn[2]; // the sends; null is silence
        const float* spaceIn[2];
        bool echoOn, spaceOn;
        bool echoBad, spaceBad; // the effect's wet output held a non-finite sample
    };
    // The overdrive, the sends kept finite and the effects' parameters; false: nothing to do.
    bool startFinish (const float* values, double bpm, int beatsPerBar, const float* outL, int n, Finishing& f,
                      vesk::TapeEcho::Params& ep, vesk::SpaceReverb::Params& sp) noexcept;
    // The master chain into the outputs, and the effects that went bad start over.
    void endFinish (const float* values, float* outL, float* outR, const Finishing& f) noexcept;

    // Runs one effect into the scratch bus with its fade and adds it to the mix.
    // Returns true when the effect's wet output held a non-finite sample.
    template <typename Effect, typename Params>
    bool runWithFade (Effect& effect, const Params& params, const float* inL, const float* inR,
                      bool on, float& fade, int n);
    // runWithFade in two steps around the effect's process: whether it runs (into a clear
    // scratch bus), then its output (silent: it added nothing) into the mix.
    bool openEffect (bool on, float& fade, int n) noexcept;
    template <typename Effect>
    bool closeEffect (Effect& effect, bool silent, bool on, float& fade, int n) noexcept;

    void clearEcho();

    // echoDelaySamples at this rate, kept while the choice, tempo and bar hold (the same
    // every sub-block but at a change).
    double echoDelayFor (float echoTime, double bpm, int beatsPerBar) noexcept;
    struct EchoDelay
    {
        bool known = false;
        std::uint32_t timeBits = 0;
        double bpm = 0.0;
        int beatsPerBar = 0;
        double samples = 0.0;
    };
    EchoDelay echoDelay;

    // The track entries the mix reads, with the voice's locks in place.
    struct TrackEntries
    {
        float level, pan, lfo1Dest, lfo1Depth, lfo2Dest, lfo2Depth, mute, echo, space;
        template <typename Get>
        static TrackEntries read (Get get) noexcept;
    };
    static TrackEntries readEntries (const float* values, int track, const TrackVoice& voice) noexcept;
    // mixTrack past its checks, for a length within the buses.
    void mixTrackOn (int track, const float* voiceOut, int offset, int length, const float* values,
                     const TrackVoice& voice) noexcept;

    // What a track's mix of one sub-block works with: its targets and resting gains.
    struct TrackMix
    {
        float levelTarget, panTarget, lfoPan, muteTarget, echoSend, spaceSend, gL, gR;
    };
    // The track's samples into the buses, gliding and ramping on the way; mixTrack's work
    // once it is not passing silence over.
    void addTrack (int track, const float* voiceOut, int offset, int length, TrackMix m) noexcept;

    // The pan law's gains for position p of a track, kept from the last call.
    void restingPanGains (int track, float p, float& gL, float& gR) noexcept;

    // Master gain, width, DC blocker and limiter over mix samples [from, from + n), n up to
    // masterChunk, into n output samples; returns their peak.
    static constexpr int masterChunk = 16;
    float runMaster (float g, float width, float* outL, float* outR, int from, int n) noexcept;
    template <int fixedCount>
    float runMasterOf (float g, float width, float* outL, float* outR, int from, int count) noexcept;
    void dcBlock (float& l, float& r) noexcept
    {
        const float yL = l - dcIn[0] + dcPole * dcOut[0];
        const float yR = r - dcIn[1] + dcPole * dcOut[1];
        dcIn[0] = l;
        dcIn[1] = r;
        dcOut[0] = l = yL;
        dcOut[1] = r = yR;
    }

    // The master chain over n samples of silent buses when nothing of it is on the move:
    // the outputs get zeros. Returns false (and does nothing) when it cannot.
    bool passSilence (float g, float width, float* outL, float* outR, int n) noexcept;

    double sampleRate = 48000.0;
    int maxBlock = 0;
    bool skipSilence = true;
    // per-rate constants
    float smoothingCoeff = 0.0f; // of the level, pan and width glides
    float muteStep = 0.0f;
    float lastOutput = 0.0f, lastOutputGain = 1.0f; // the OUTPUT value and its gain

    std::vector<float> mixL, mixR, echoSendL, echoSendR, spaceSendL, spaceSendR, fxL, fxR;
    // false: the buses hold +0 over their whole length (the mix, the four sends, the
    // effects' scratch), so their clears and scans can be passed over.
    bool mixDirty = false, sendsDirty = false, fxDirty = false;

    vesk::TapeEcho echo;
    vesk::SpaceReverb space;

    static constexpr float dcPole = 0.9995f;
    float dcIn[2] = { 0.0f, 0.0f };
    float dcOut[2] = { 0.0f, 0.0f };
    float masterGain = 1.0f;
    float driveAmount = 0.0f;
    float muteGain[numTracks] = { -1.0f, -1.0f, -1.0f, -1.0f };
    float levelGain[numTracks] = { -1.0f, -1.0f, -1.0f, -1.0f };
    float panPosition[numTracks] = { -1.0f, -1.0f, -1.0f, -1.0f };
    struct PanGains
    {
        float position = std::numeric_limits<float>::quiet_NaN(); // NaN: none yet
        float left = 0.0f, right = 0.0f;
    };
    PanGains panCache[numTracks];
    // What a track read when its silence at rest was last passed over (the bits of its
    // entries and LFOs): the same again, with a silent voice, is passed over at once, as
    // nothing it rests on can have moved meanwhile.
    static_assert (kPan == kLevel + 1 && kEcho == kLevel + 2 && kSpace == kLevel + 3 && kLfo1Dest == kLfo1Depth + 1
                   && kLfo2Dest == kLfo2Depth + 1);
    struct RestingTrack
    {
        bool known = false;
        std::uint32_t mixEntries[4] {};  // LEVEL, PAN, ECHO SEND, SPACE SEND
        std::uint32_t lfo1Entries[2] {}; // depth, destination
        std::uint32_t lfo2Entries[2] {};
        std::uint32_t lfos[2] {};        // the voice's LFO values
        std::uint32_t mute = 0;
        bool holds (const TrackEntries& t, const TrackVoice& voice) const noexcept;
        void keep (const TrackEntries& t, const TrackVoice& voice) noexcept;
    };
    RestingTrack resting[numTracks];
    // The bits that differ between float x and the bits `was`; between two floats from x
    // on and the two words from `was` on.
    static std::uint64_t moved1 (float x, std::uint32_t was) noexcept
    {
        std::uint32_t b;
        std::memcpy (&b, &x, sizeof b);
        return b ^ was;
    }
    static std::uint64_t moved2 (const float* x, const std::uint32_t* was) noexcept
    {
        std::uint64_t a, b;
        std::memcpy (&a, x, sizeof a);
        std::memcpy (&b, was, sizeof b);
        return a ^ b;
    }
    float widthAmount = -1.0f;
    float echoFade = -1.0f;
    float spaceFade = -1.0f;

    float outputPeak = 0.0f;
};
} // namespace vesk::pelquen
