/*
 * Adds mono track voices, with level, pan and mute applied, into a stereo mix bus and the stereo
 * sends of an echo and a space effect. It then finishes the mix through overdrive, both effects,
 * width, output gain, DC blocking and a limiter. After prepare, each sub-block goes through
 * beginBlock, then mixTrack for the tracks, then finishBlock, or finishPair for two mixers at
 * once. The dirty flags record which buses may hold something other than zeros, so clears and
 * scans can be left out. Glides, fades and snapshots of resting tracks carry over from one
 * sub-block to the next.
 */
#include "engine/Mixer.h"

#include "engine/Dsp.h"
#include "model/PelquenParams.h"
#include "model/PelquenPattern.h"

#include <algorithm>
#include <cmath>

namespace vesk::pelquen
{
namespace
{
constexpr int panDestination = 8; // LFO DEST choice "PAN"
constexpr float panLaw = 1.4142f; // not sqrt(2): the centre sits a hair below unity
// A level entry of 1 comes out as a gain of 0.85 ahead of the pan.
constexpr float levelLaw = 0.85f;
constexpr float smoothingSeconds = 0.004f;
constexpr float muteRampSeconds = 0.01f;
constexpr float fadeSeconds = 0.02f;
constexpr float masterGlide = 0.002f;  // per sample, independent of the rate
constexpr float driveGlide = 0.005f;   // per sample, independent of the rate
constexpr float limiterKnee = 0.9f;
constexpr float limiterCeiling = 0.99999994f; // the float just below 1: tanh rounds to 1 early
constexpr float peakDecay = 0.85f;

// Equal power: the squares of the two gains add up to about 2 at every position. At p = 0.5 the
// left gain is 1.4142 * sqrt(0.25) = 0.707 and the right 1.4142 * sqrt(0.75) = 1.225.
inline void panGains (float p, float& gL, float& gR)
{
    // An LFO added to the pan can push p past either end, where one of the square roots would get
    // a negative argument and return NaN.
    p = dsp::clamp (p, -1.0f, 1.0f);
    gL = panLaw * std::sqrt ((1.0f - p) * 0.5f);
    gR = panLaw * std::sqrt ((1.0f + p) * 0.5f);
}

// The curve meets the straight part at the knee with the same value and a slope of 1, so no corner
// is heard. An input of 1.0 gives 0.9 + 0.1 * tanh(1) = 0.976. NaN fails the comparison and comes
// back as it was.
inline float limit (float y)
{
    const float m = std::abs (y);
    if (m > limiterKnee)
        return std::copysign (std::min (limiterKnee + 0.1f * std::tanh ((m - limiterKnee) * 10.0f), limiterCeiling), y);
    return y;
}

// The bus work of a whole sub-block (the engine's every call) with its count known to
// the compiler, else of n samples.
constexpr int subBlockLength = 16;

inline void clear (float* x, int n) noexcept
{
    if (n == subBlockLength)
        std::fill_n (x, subBlockLength, 0.0f);
    else
        std::fill_n (x, n, 0.0f);
}

// The __restrict pointers promise that the two buses do not overlap; passing overlapping ranges is
// undefined behaviour.
inline void add (const float* __restrict from, float* __restrict to, int n) noexcept
{
    if (n == subBlockLength)
        for (int i = 0; i < subBlockLength; ++i)
            to[i] += from[i];
    else
        for (int i = 0; i < n; ++i)
            to[i] += from[i];
}

// Whether any of the n samples of a or b is infinite or NaN.
inline bool anyNonFinite (const float* a, const float* b, int n) noexcept
{
    // An all-ones exponent plus one carries into the sign bit.
    std::uint32_t carry = 0;
    // The largest finite exponent gives 0x7F000000 + 0x00800000 = 0x7F800000, which leaves the
    // sign bit clear, while infinity and NaN give 0x80000000. The results are gathered with OR, so
    // the loop has no branch per sample.
    auto look = [&] (int i) {
        carry |= ((dsp::bitsOf (a[i]) & 0x7F800000u) + 0x00800000u) | ((dsp::bitsOf (b[i]) & 0x7F800000u) + 0x00800000u);
    };
    if (n == subBlockLength)
        for (int i = 0; i < subBlockLength; ++i)
            look (i);
    else
        for (int i = 0; i < n; ++i)
            look (i);
    return (carry & 0x80000000u) != 0;
}

// Whether any of the n samples of a or b lies above limit in magnitude (or is NaN);
// limit is positive.
inline bool anyAbove (const float* a, const float* b, int n, float limit) noexcept
{
    // Magnitudes of floats order as their bits do.
    const std::uint32_t top = dsp::bitsOf (limit);
    // NaN is counted because its magnitude bits lie above those of infinity, and so above those of
    // a finite limit.
    std::uint32_t above = 0;
    for (int i = 0; i < n; ++i)
        above |= static_cast<std::uint32_t> ((dsp::bitsOf (a[i]) & 0x7FFFFFFFu) > top)
               | static_cast<std::uint32_t> ((dsp::bitsOf (b[i]) & 0x7FFFFFFFu) > top);
    return above != 0;
}

// The largest magnitude of n samples; NaNs are passed over as std::max passes them.
inline float peakOf (const float* x, int n) noexcept
{
    // Four running maxima let the loop work on four samples side by side. With n = 18, sixteen
    // samples go through them and the last two are folded into peak[0].
    float peak[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k)
        {
            const float m = std::abs (x[i + k]);
            peak[k] = m > peak[k] ? m : peak[k];
        }
    for (; i < n; ++i)
        peak[0] = std::max (peak[0], std::abs (x[i]));
    return std::max (std::max (peak[0], peak[1]), std::max (peak[2], peak[3]));
}

inline void scrub (float* a, int n)
{
    for (int i = 0; i < n; ++i)
        if (! std::isfinite (a[i]))
            a[i] = 0.0f;
}

// The steady part of a track's mix, samples [from, to): the same products per sample as
// the moving loop, over buses that do not overlap the voice's output.
// fixedCount > 0: the whole of [0, fixedCount), a count known to the compiler.
template <int fixedCount>
void addSteady (const float* voiceOut, float mute, float gL, float gR, float echoSend, float spaceSend,
                float* __restrict mL, float* __restrict mR, float* __restrict eL, float* __restrict eR,
                float* __restrict sL, float* __restrict sR, int from, int end) noexcept
{
    // With a fixed count, end is ignored, and from has to be 0 for the whole range to be covered.
    const int to = fixedCount > 0 ? fixedCount : end;
    if (voiceOut == nullptr)
    {
        // x is mute * 0: a zero (or NaN for an infinite gain) in every sample.
        const float x = mute * 0.0f;
        const float l = x * gL, r = x * gR;
        const float el = l * echoSend, er = r * echoSend, sl = l * spaceSend, sr = r * spaceSend;
        for (int i = from; i < to; ++i)
        {
            mL[i] += l;
            mR[i] += r;
            eL[i] += el;
            eR[i] += er;
            sL[i] += sl;
            sR[i] += sr;
        }
        return;
    }
    const float* __restrict v = voiceOut;
    for (int i = from; i < to; ++i)
    {
        const float x = mute * v[i];
        const float l = x * gL;
        const float r = x * gR;
        mL[i] += l;
        mR[i] += r;
        eL[i] += l * echoSend;
        eR[i] += r * echoSend;
        sL[i] += l * spaceSend;
        sR[i] += r * spaceSend;
    }
}

// A lock replaces the stored value when the bit numbered e is set in lockMask. Otherwise the value
// comes from the track's own run in the flat array: for track 2 that is index 2 * kTrackFirstBlock
// + e.
inline float entry (const float* values, int track, int e, const Mixer::TrackVoice& voice)
{
    if (voice.locks != nullptr && ((voice.lockMask >> e) & 1u) != 0)
        return voice.locks[e];
    return values[kTrackFirstBlock * track + e];
}

} // namespace

template <typename Get>
inline Mixer::TrackEntries Mixer::TrackEntries::read (Get get) noexcept
{
    // The values are matched to the members of TrackEntries by position, so this list and the
    // declaration must keep the same order.
    return { get (kLevel), get (kPan), get (kLfo1Dest), get (kLfo1Depth), get (kLfo2Dest),
             get (kLfo2Depth), get (kMute), get (kEcho), get (kSpace) };
}

inline Mixer::TrackEntries Mixer::readEntries (const float* values, int track, const TrackVoice& voice) noexcept
{
    // most sub-blocks hold no lock: the track's values are read straight
    const float* const plain = values + kTrackFirstBlock * track;
    return voice.locks != nullptr && voice.lockMask != 0
               ? TrackEntries::read ([&] (int e) { return entry (values, track, e, voice); })
               : TrackEntries::read ([plain] (int e) { return plain[e]; });
}

// Compares bit patterns rather than floats: an unchanged NaN counts as unchanged, and a change
// from +0 to -0 counts as a move, which merely costs one full pass. The known flag is not looked
// at here, so the caller has to test it first.
inline bool Mixer::RestingTrack::holds (const TrackEntries& t, const TrackVoice& voice) const noexcept
{
    RestingTrack now;
    now.keep (t, voice);
    // Each XOR is zero only for equal bits, and OR keeps any difference, so one test at the end
    // decides for all the entries.
    std::uint32_t moved = now.mute ^ mute;
    for (int k = 0; k < 2; ++k)
        moved |= (now.mixEntries[k] ^ mixEntries[k]) | (now.mixEntries[k + 2] ^ mixEntries[k + 2])
               | (now.lfo1Entries[k] ^ lfo1Entries[k]) | (now.lfo2Entries[k] ^ lfo2Entries[k]) | (now.lfos[k] ^ lfos[k]);
    return moved == 0;
}

// Takes in everything mixTrackOn derives its targets from. Both LFO values are included even when
// neither is routed to the pan, so a running LFO sends the track through mixTrackOn again.
void Mixer::RestingTrack::keep (const TrackEntries& t, const TrackVoice& voice) noexcept
{
    known = true;
    const float mix[4] { t.level, t.pan, t.echo, t.space };
    for (int k = 0; k < 4; ++k)
        mixEntries[k] = dsp::bitsOf (mix[k]);
    lfo1Entries[0] = dsp::bitsOf (t.lfo1Depth);
    lfo1Entries[1] = dsp::bitsOf (t.lfo1Dest);
    lfo2Entries[0] = dsp::bitsOf (t.lfo2Depth);
    lfo2Entries[1] = dsp::bitsOf (t.lfo2Dest);
    lfos[0] = dsp::bitsOf (voice.lfo1);
    lfos[1] = dsp::bitsOf (voice.lfo2);
    mute = dsp::bitsOf (t.mute);
}

Mixer::Mixer() = default;

// Sizes the buses, which may allocate, and fills them with zeros, which is what allows the dirty
// flags to start out false. The effects are prepared before reset is called, because reset goes on
// to reset them too.
void Mixer::prepare (double newSampleRate, int newMaxBlock)
{
    // A rate of zero, below zero or NaN falls back to 48000.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    maxBlock = std::max (1, newMaxBlock);
    // The stored echo delay depends on the sample rate, which is not part of its lookup key, so it
    // has to be dropped here.
    echoDelay = EchoDelay {};
    for (auto* bus : { &mixL, &mixR, &echoSendL, &echoSendR, &spaceSendL, &spaceSendR, &fxL, &fxR })
        bus->assign (static_cast<std::size_t> (maxBlock), 0.0f);
    mixDirty = sendsDirty = fxDirty = false;
    echo.prepare (sampleRate, maxBlock);
    space.prepare (sampleRate, maxBlock);
    const float sr = static_cast<float> (sampleRate);
    // At 48000 Hz this is exp(-1 / 192) = 0.9948, so a glide covers about 0.5 % of its remaining
    // distance per sample. The mute step below is 1 / 480, a full ramp in 480 samples.
    smoothingCoeff = std::exp (-1.0f / (smoothingSeconds * sr));
    muteStep = 1.0f / (muteRampSeconds * sr);
    reset();
}

// Switches the mixer's own shortcuts for silence and those of both effects together.
void Mixer::setSkipSilence (bool skip) noexcept
{
    skipSilence = skip;
    echo.setSkipSilence (skip);
    space.setSkipSilence (skip);
}

void Mixer::reset()
{
    dcIn[0] = dcIn[1] = dcOut[0] = dcOut[1] = 0.0f;
    driveAmount = 0.0f;
    for (int t = 0; t < numTracks; ++t)
    {
        // A negative value marks a gain as not yet set, so the next mixTrackOn jumps to its target
        // instead of gliding. panPosition needs no mark, since it is loaded together with the
        // level. Forgetting the resting snapshot makes sure that mixTrackOn is reached.
        muteGain[t] = levelGain[t] = -1.0f;
        resting[t].known = false;
    }
    // Width and fades use the same negative mark: endFinish takes the width over at once, and
    // openEffect starts an effect fully on or fully off.
    widthAmount = -1.0f;
    echoFade = spaceFade = -1.0f;
    clearEcho();
    space.reset();
}

void Mixer::clearEcho()
{
    echo.reset();
}

// Has to run before the tracks are mixed, because they add to what the buses hold. With maxBlock
// 512 and n = 16 the first 16 samples are cleared and the flag stays up; only a clear of the full
// length lowers it.
void Mixer::beginBlock (int n)
{
    n = std::min (n, maxBlock);
    if (n <= 0)
        return;
    // a clear of part of the buses leaves the rest as it was
    if (mixDirty)
    {
        clear (mixL.data(), n);
        clear (mixR.data(), n);
        mixDirty = n < maxBlock;
    }
    if (sendsDirty)
    {
        for (auto* bus : { &echoSendL, &echoSendR, &spaceSendL, &spaceSendR })
            clear (bus->data(), n);
        sendsDirty = n < maxBlock;
    }
}

void Mixer::mixTrack (int track, const float* voiceOut, int offset, int length,
                      const float* values, const TrackVoice& voice)
{
    // The length is cut to the room left after offset: with maxBlock 64, offset 48 and length 32,
    // 16 samples are mixed.
    if (track < 0 || track >= numTracks || offset < 0 || std::min (length, maxBlock - offset) <= 0)
        return;
    // A null voice is silence known without a scan. If the track was at rest and its inputs still
    // have the same bits, it would add only zeros, so no target is worked out.
    if (voiceOut == nullptr && resting[track].known && skipSilence
        && resting[track].holds (readEntries (values, track, voice), voice))
        return;
    mixTrackOn (track, voiceOut, offset, std::min (length, maxBlock - offset), values, voice);
}

// Works out the track's targets and decides whether it can change the buses. To be left out it
// must be silent with level, pan and mute all arrived, and its gains must be finite, since an
// infinite gain times zero is NaN and has to show up in the buses.
void Mixer::mixTrackOn (int track, const float* voiceOut, int offset, int length, const float* values,
                        const TrackVoice& voice) noexcept
{
    const TrackEntries t = readEntries (values, track, voice);
    RestingTrack& rest = resting[track];
    TrackMix m;
    // Squaring gives finer control at low settings: a level of 0.5 becomes 0.25 * 0.85 = 0.2125.
    m.levelTarget = t.level * t.level * levelLaw;
    m.panTarget = t.pan;
    m.lfoPan = 0.0f;
    // Both LFOs may be routed to the pan, in which case their contributions add up.
    if (dsp::roundHalfEven (t.lfo1Dest) == panDestination)
        m.lfoPan += voice.lfo1 * t.lfo1Depth;
    if (dsp::roundHalfEven (t.lfo2Dest) == panDestination)
        m.lfoPan += voice.lfo2 * t.lfo2Depth;
    m.muteTarget = t.mute >= 0.5f ? 0.0f : 1.0f;
    m.echoSend = t.echo;
    m.spaceSend = t.space;

    float& lev = levelGain[track];
    float& pan = panPosition[track];
    float& mute = muteGain[track];
    // First use since reset: level and pan start on their targets, so the track does not glide in
    // from an old setting.
    if (lev < 0.0f)
    {
        lev = m.levelTarget;
        pan = m.panTarget;
    }
    if (mute < 0.0f)
        mute = m.muteTarget;

    // These are the gains for a level and pan that have arrived. addTrack uses them as they are
    // when only the mute ramps, and works out its own per sample while level or pan still moves.
    restingPanGains (track, m.panTarget + m.lfoPan, m.gL, m.gR);
    m.gL *= m.levelTarget;
    m.gR *= m.levelTarget;
    // Silence at rest adds zeros to buses that hold no negative zero: nothing changes.
    if (skipSilence && lev == m.levelTarget && pan == m.panTarget && mute == m.muteTarget
        && std::isfinite (m.gL * m.echoSend + m.gR * m.spaceSend) && dsp::allZero (voiceOut, length))
    {
        // From now on a null voice with the same inputs leaves in mixTrack already.
        rest.keep (t, voice);
        return;
    }
    // A track that is still moving, or sounding, must not be skipped on the strength of an older
    // snapshot.
    rest.known = false;
    addTrack (track, voiceOut, offset, length, m);
}

void Mixer::addTrack (int track, const float* voiceOut, int offset, int length, TrackMix m) noexcept
{
    // Raised before anything is written, so that beginBlock clears these buses next time and
    // finishing does not take them for silence.
    mixDirty = sendsDirty = true;
    float& lev = levelGain[track];
    float& pan = panPosition[track];
    float& mute = muteGain[track];
    const float levelTarget = m.levelTarget, panTarget = m.panTarget, muteTarget = m.muteTarget;
    const float lfoPan = m.lfoPan, echoSend = m.echoSend, spaceSend = m.spaceSend;
    float gL = m.gL, gR = m.gR;
    const float c = smoothingCoeff;
    bool moving = lev != levelTarget || pan != panTarget;

    float* const mL = mixL.data() + offset;
    float* const mR = mixR.data() + offset;
    float* const eL = echoSendL.data() + offset;
    float* const eR = echoSendR.data() + offset;
    float* const sL = spaceSendL.data() + offset;
    float* const sR = spaceSendR.data() + offset;

    // While the mute ramps or a glide moves, sample by sample; then the gains stay put and
    // the rest of the sub-block is the same few products per sample.
    int i = 0;
    for (; i < length && (mute != muteTarget || moving); ++i)
    {
        // The ramp is linear, and min and max stop it exactly on the target. Without that exact
        // landing this loop would not end early and the track could not come to rest.
        if (mute != muteTarget)
            mute = mute < muteTarget ? std::min (mute + muteStep, muteTarget) : std::max (mute - muteStep, muteTarget);
        const float x = mute * (voiceOut != nullptr ? voiceOut[i] : 0.0f);

        if (moving)
        {
            // Each step closes a fixed share of the remaining gap. Such a glide need not reach its
            // target in float arithmetic, so it snaps once the gap is small, which the equality
            // tests here and in mixTrackOn depend on.
            lev += (levelTarget - lev) * (1.0f - c);
            if (std::abs (levelTarget - lev) <= 1.0e-6f)
                lev = levelTarget;
            pan += (panTarget - pan) * (1.0f - c);
            if (std::abs (panTarget - pan) <= 1.0e-5f)
                pan = panTarget;
            moving = lev != levelTarget || pan != panTarget;
            // Only the track's own pan is smoothed; the LFO part is a constant for the whole call.
            panGains (pan + lfoPan, gL, gR);
            gL *= lev;
            gR *= lev;
        }

        const float l = x * gL;
        const float r = x * gR;
        mL[i] += l;
        mR[i] += r;
        // The sends are taken after mute, level and pan, so muting a track also ramps down what it
        // feeds to the effects.
        eL[i] += l * echoSend;
        eR[i] += r * echoSend;
        sL[i] += l * spaceSend;
        sR[i] += r * spaceSend;
    }
    // The fixed-count version covers a whole sub-block from its start, so it is chosen only when
    // the loop above has handled no sample.
    if (i == 0 && length == subBlockLength)
        addSteady<subBlockLength> (voiceOut, mute, gL, gR, echoSend, spaceSend, mL, mR, eL, eR, sL, sR, 0, length);
    else if (i < length)
        addSteady<0> (voiceOut, mute, gL, gR, echoSend, spaceSend, mL, mR, eL, eR, sL, sR, i, length);
}

void Mixer::restingPanGains (int track, float p, float& gL, float& gR) noexcept
{
    // The same position as last time (most sub-blocks) gives the same gains.
    auto& cache = panCache[track];
    // Comparing bits lets a NaN position match itself. The gains depend on the position alone, so
    // the cache stays valid across reset.
    if (dsp::bitsOf (p) != dsp::bitsOf (cache.position))
    {
        cache.position = p;
        panGains (p, cache.left, cache.right);
    }
    gL = cache.left;
    gR = cache.right;
}

double Mixer::echoDelaySamples (double sr, float echoTime, double bpm, int beatsPerBar)
{
    // The inner clamp keeps the float within what an int can hold, as casting a value outside that
    // range is undefined. The cast drops the fraction, so 2.9 selects choice 2.
    const int choice = dsp::clamp (static_cast<int> (dsp::clamp (echoTime, -1.0f, 100.0f)), 0, 11);
    const double beats = choice == 11 ? static_cast<double> (beatsPerBar) : getEchoTimeBeats (choice, beatsPerBar);
    const double t = sr * beats * 60.0 / std::max (bpm, 20.0);
    // Written as a negation so that a NaN also ends up at the minimum.
    if (! (t >= 32.0))
        return 32.0;
    return std::min (t, 3.9 * sr);
}

// Works the delay out again only when one of its inputs has changed. A NaN tempo never equals the
// stored one and is worked out on each call.
double Mixer::echoDelayFor (float echoTime, double bpm, int beatsPerBar) noexcept
{
    auto& d = echoDelay;
    if (! d.known || dsp::bitsOf (echoTime) != d.timeBits || ! (bpm == d.bpm) || beatsPerBar != d.beatsPerBar)
    {
        d.known = true;
        d.timeBits = dsp::bitsOf (echoTime);
        d.bpm = bpm;
        d.beatsPerBar = beatsPerBar;
        d.samples = echoDelaySamples (sampleRate, echoTime, bpm, beatsPerBar);
    }
    return d.samples;
}

// finishBlock's stages, whole in it (and in finishPair), as they were before the split.
[[gnu::always_inline]] inline bool Mixer::openEffect (bool on, float& fade, int n) noexcept
{
    // The first call after reset takes the switch position without a ramp. Later changes ramp, and
    // an effect switched off keeps running until closeEffect has brought its fade down to 0.
    if (fade < 0.0f)
        fade = on ? 1.0f : 0.0f;
    if (! on && fade <= 0.0f)
        return false; // stopped: costs nothing

    // The wet signal always goes through the scratch bus, so a non-finite output can be
    // told apart from the dry mix and blamed on this effect.
    if (fxDirty)
    {
        clear (fxL.data(), n);
        clear (fxR.data(), n);
        fxDirty = n < maxBlock;
    }
    return true;
}

// Adds the effect's output to the mix and returns whether that output held a non-finite sample. It
// has to follow openEffect and the effect's own processing, with the same n.
template <typename Effect>
[[gnu::always_inline]] inline bool Mixer::closeEffect (Effect& effect, bool silent, bool on, float& fade, int n) noexcept
{
    // an effect that passes silence over adds nothing to the scratch bus
    fxDirty = fxDirty || ! silent;

    float* const mL = mixL.data();
    float* const mR = mixR.data();
    if (fade >= 1.0f && on)
    {
        if (silent)
            return false; // zeros added to the mix change nothing
        mixDirty = true;
        add (fxL.data(), mL, n);
        add (fxR.data(), mR, n);
    }
    else
    {
        mixDirty = true;
        // Linear fade over 20 ms, 960 samples at 48000 Hz. This branch runs even for a silent
        // effect, since the fade has to go on moving.
        const float step = 1.0f / (fadeSeconds * static_cast<float> (sampleRate));
        for (int i = 0; i < n; ++i)
        {
            fade = on ? std::min (fade + step, 1.0f) : std::max (fade - step, 0.0f);
            mL[i] += fade * fxL[i];
            mR[i] += fade * fxR[i];
        }
        // Once faded out, the effect is emptied so that an old tail does not return when it is
        // switched on again. Having just been reset, it need not be reported as non-finite.
        if (! on && fade <= 0.0f)
        {
            effect.reset();
            return false;
        }
    }
    return anyNonFinite (fxL.data(), fxR.data(), n);
}

template <typename Effect, typename Params>
[[gnu::always_inline]] inline bool Mixer::runWithFade (Effect& effect, const Params& params, const float* inL, const float* inR,
                                bool on, float& fade, int n)
{
    if (! openEffect (on, fade, n))
        return false;
    const bool silent = effect.process (inL, inR, fxL.data(), fxR.data(), n, params);
    return closeEffect (effect, silent, on, fade, n);
}

[[gnu::always_inline]] inline bool Mixer::startFinish (const float* values, double bpm, int beatsPerBar, const float* outL, int n,
                                                      Finishing& f, vesk::TapeEcho::Params& ep,
                                                      vesk::SpaceReverb::Params& sp) noexcept
{
    // f.n is the length all later stages work with. It is set only when this returns true, so a
    // caller must stop on false.
    n = std::min (n, maxBlock);
    if (n <= 0 || outL == nullptr)
        return false;
    f.n = n;

    float* const mL = mixL.data();
    float* const mR = mixR.data();

    // Overdrive on the mix.
    const float d = values[kOverdrive];
    // The second condition keeps the stage running after the control drops to 0, until the amount
    // has glided down. Only the mix bus is driven; the sends go to the effects without it.
    if (d > 0.0f || driveAmount > 0.001f)
    {
        mixDirty = true;
        for (int i = 0; i < n; ++i)
        {
            driveAmount += (d - driveAmount) * driveGlide;
            // The gain into tanh grows with the square of the amount, and norm takes back part of
            // the loudness. At 0.5, k = 4.5, wet = 1 and norm = 0.598, so a sample of 0.5 becomes
            // 1.2 * tanh(2.25) * 0.598 = 0.70. The blend is fully wet from an amount of 0.2.
            const float k = 1.0f + 14.0f * driveAmount * driveAmount;
            const float wet = std::min (5.0f * driveAmount, 1.0f);
            const float norm = 1.0f / (0.6f * std::sqrt (k) + 0.4f);
            const float xL = mL[i];
            const float xR = mR[i];
            mL[i] = xL + wet * (1.2f * std::tanh (k * xL) * norm - xL);
            mR[i] = xR + wet * (1.2f * std::tanh (k * xR) * norm - xR);
        }
    }

    // A non-finite send would live on in an effect's memory: keep it out.
    if (sendsDirty && anyNonFinite (echoSendL.data(), echoSendR.data(), n))
    {
        scrub (echoSendL.data(), n);
        scrub (echoSendR.data(), n);
    }
    if (sendsDirty && anyNonFinite (spaceSendL.data(), spaceSendR.data(), n))
    {
        scrub (spaceSendL.data(), n);
        scrub (spaceSendR.data(), n);
    }
    // sends that hold nothing go in as silence (null), which the effects see without a look
    f.echoIn[0] = sendsDirty ? echoSendL.data() : nullptr;
    f.echoIn[1] = sendsDirty ? echoSendR.data() : nullptr;
    f.spaceIn[0] = sendsDirty ? spaceSendL.data() : nullptr;
    f.spaceIn[1] = sendsDirty ? spaceSendR.data() : nullptr;

    ep.time = echoDelayFor (values[kEchoTime], bpm, beatsPerBar);
    ep.feedback = values[kEchoFeedback];
    ep.tone = 4200.0f;
    ep.wow = 0.25f;
    ep.pingPong = false;
    ep.level = values[kEchoLevel];
    // As with the echo time, the clamp comes before the cast to keep the conversion defined.
    ep.type = static_cast<int> (dsp::clamp (values[kEchoType], -1.0f, 100.0f));
    f.echoOn = values[kEchoOn] > 0.5f;
    f.echoBad = false;

    sp.size = values[kSpaceSize];
    sp.decay = values[kSpaceDecay];
    sp.damping = 0.5f;
    sp.preDelay = 16.0f;
    sp.freeze = false;
    sp.level = values[kSpaceLevel];
    sp.type = static_cast<int> (dsp::clamp (values[kSpaceType], -1.0f, 100.0f));
    f.spaceOn = values[kSpaceOn] > 0.5f;
    f.spaceBad = false;
    return true;
}

[[gnu::always_inline]] inline void Mixer::endFinish (const float* values, float* outL, float* outR, const Finishing& f) noexcept
{
    const int n = f.n;
    const float out = values[kOutput];
    // The power is worked out only when the setting changes. -20 gives a gain of 0.1, and -100 or
    // less gives exact silence.
    if (out != lastOutput)
    {
        lastOutput = out;
        lastOutputGain = out > -100.0f ? std::pow (10.0f, out / 20.0f) : 0.0f;
    }
    const float g = lastOutputGain;
    const float width = values[kWidth];
    if (widthAmount < 0.0f)
        widthAmount = width;

    // The shortcut is tried only if neither effect reported a non-finite sample. If it applies, it
    // has already written the outputs and updated the peak.
    if (! (f.echoBad || f.spaceBad) && passSilence (g, width, outL, outR, n))
        return;

    float peak = 0.0f;
    // runMaster keeps its working samples in arrays of masterChunk elements, so no call may be
    // longer than that.
    for (int done = 0; done < n; done += masterChunk)
        peak = std::max (peak, runMaster (g, width, outL + done, outR != nullptr ? outR + done : nullptr, done,
                                          std::min (masterChunk, n - done)));
    // The peak falls by a fixed factor per call, not per second: after 1.0, silence gives 0.85,
    // then 0.7225.
    outputPeak = std::max (peak, peakDecay * outputPeak);

    // An effect that put out a non-finite sample starts over empty.
    if (f.echoBad)
        clearEcho();
    if (f.spaceBad)
        space.reset();
}

void Mixer::finishBlock (const float* values, double bpm, int beatsPerBar, float* outL, float* outR, int n)
{
    Finishing f;
    vesk::TapeEcho::Params ep;
    vesk::SpaceReverb::Params sp;
    if (! startFinish (values, bpm, beatsPerBar, outL, n, f, ep, sp))
        return;
    // Echo and space share one scratch bus, so the first must be added to the mix before the
    // second opens. Each hears only its own send, so the space effect does not process the echo's
    // output.
    f.echoBad = runWithFade (echo, ep, f.echoIn[0], f.echoIn[1], f.echoOn, echoFade, f.n);
    f.spaceBad = runWithFade (space, sp, f.spaceIn[0], f.spaceIn[1], f.spaceOn, spaceFade, f.n);
    endFinish (values, outL, outR, f);
}

// Takes two mixers through the stages of finishBlock, each in the same order, with their echo
// stages brought together. The mixers must be two different objects, as both scratch buses are in
// use at once.
void Mixer::finishPair (Mixer& a, const float* aValues, double aBpm, int aBeatsPerBar, float* aOutL, float* aOutR,
                        Mixer& b, const float* bValues, double bBpm, int bBeatsPerBar, float* bOutL, float* bOutR, int n)
{
    Finishing fa {}, fb {};
    vesk::TapeEcho::Params aEchoParams, bEchoParams;
    vesk::SpaceReverb::Params aSpaceParams, bSpaceParams;
    const bool aRuns = a.startFinish (aValues, aBpm, aBeatsPerBar, aOutL, n, fa, aEchoParams, aSpaceParams);
    const bool bRuns = b.startFinish (bValues, bBpm, bBeatsPerBar, bOutL, n, fb, bEchoParams, bSpaceParams);

    // Each mixer's echo into its own scratch bus; the echoes take both calls at once.
    const bool aEcho = aRuns && a.openEffect (fa.echoOn, a.echoFade, fa.n);
    const bool bEcho = bRuns && b.openEffect (fb.echoOn, b.echoFade, fb.n);
    bool aSilent = false, bSilent = false;
    // The lengths differ when one mixer's maxBlock cuts n shorter: limits of 16 and 64 with n = 32
    // give 16 and 32. Each echo then runs on its own.
    if (aEcho && bEcho && fa.n == fb.n)
        vesk::TapeEcho::processPair (a.echo, fa.echoIn[0], fa.echoIn[1], a.fxL.data(), a.fxR.data(), aEchoParams, aSilent,
                                     b.echo, fb.echoIn[0], fb.echoIn[1], b.fxL.data(), b.fxR.data(), bEchoParams, bSilent, fa.n);
    else
    {
        if (aEcho)
            aSilent = a.echo.process (fa.echoIn[0], fa.echoIn[1], a.fxL.data(), a.fxR.data(), fa.n, aEchoParams);
        if (bEcho)
            bSilent = b.echo.process (fb.echoIn[0], fb.echoIn[1], b.fxL.data(), b.fxR.data(), fb.n, bEchoParams);
    }
    // Both echoes are closed before either space effect opens, because opening clears the scratch
    // bus the echo has written to.
    if (aEcho)
        fa.echoBad = a.closeEffect (a.echo, aSilent, fa.echoOn, a.echoFade, fa.n);
    if (bEcho)
        fb.echoBad = b.closeEffect (b.echo, bSilent, fb.echoOn, b.echoFade, fb.n);

    if (aRuns)
        fa.spaceBad = a.runWithFade (a.space, aSpaceParams, fa.spaceIn[0], fa.spaceIn[1], fa.spaceOn, a.spaceFade, fa.n);
    if (bRuns)
        fb.spaceBad = b.runWithFade (b.space, bSpaceParams, fb.spaceIn[0], fb.spaceIn[1], fb.spaceOn, b.spaceFade, fb.n);

    if (aRuns)
        a.endFinish (aValues, aOutL, aOutR, fa);
    if (bRuns)
        b.endFinish (bValues, bOutL, bOutR, fb);
}

float Mixer::runMaster (float g, float width, float* outL, float* outR, int from, int n) noexcept
{
    // A whole chunk, the engine's every call, with its count known to the compiler.
    return n == masterChunk ? runMasterOf<masterChunk> (g, width, outL, outR, from, masterChunk)
                            : runMasterOf<0> (g, width, outL, outR, from, n);
}

template <int fixedCount>
float Mixer::runMasterOf (float g, float width, float* outL, float* outR, int from, int count) noexcept
{
    const int n = fixedCount > 0 ? fixedCount : count;
    // The glides, sample by sample; at rest each step gives back what it was given.
    float gain[masterChunk], wide[masterChunk];
    const float c = smoothingCoeff;
    // The gain glide has no snap and can stall just short of g, when the step becomes too small to
    // change the float. Rest is therefore tested by whether a step would alter the value, not by
    // equality with g.
    if (widthAmount == width && masterGain + (g - masterGain) * masterGlide == masterGain)
    {
        std::fill_n (gain, n, masterGain);
        std::fill_n (wide, n, widthAmount);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            masterGain += (g - masterGain) * masterGlide;
            if (widthAmount != width)
            {
                widthAmount += (width - widthAmount) * (1.0f - c);
                if (std::abs (width - widthAmount) <= 1.0e-5f)
                    widthAmount = width;
            }
            gain[i] = masterGain;
            wide[i] = widthAmount;
        }
    }

    float* const mL = mixL.data() + from;
    float* const mR = mixR.data() + from;
    float chL[masterChunk], chR[masterChunk];
    for (int i = 0; i < n; ++i)
    {
        // Width scales the difference between the channels: 0 gives mono and 1 leaves them as they
        // are. With left 0.8, right 0.2 and width 2, mid is 0.5 and side 0.6, giving 1.1 and -0.1
        // before the gain.
        const float mid = (mL[i] + mR[i]) * 0.5f;
        const float side = (mL[i] - mR[i]) * 0.5f * wide[i];
        chL[i] = (mid + side) * gain[i];
        chR[i] = (mid - side) * gain[i];
    }

    // The DC blockers run sample by sample. A non-finite sample must not reach their memory.
    if (anyNonFinite (chL, chR, n))
    {
        for (int i = 0; i < n; ++i)
        {
            float* const ch[2] = { chL + i, chR + i };
            for (int k = 0; k < 2; ++k)
                if (! std::isfinite (*ch[k]))
                {
                    *ch[k] = 0.0f;
                    // Only the channel with the bad sample loses its blocker memory; the other
                    // carries on undisturbed.
                    dcIn[k] = dcOut[k] = 0.0f;
                }
            dcBlock (*ch[0], *ch[1]);
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
            dcBlock (chL[i], chR[i]);
    }

    // limit returns samples up to the knee unchanged, so skipping the pass for a quiet chunk gives
    // the same result.
    if (anyAbove (chL, chR, n, limiterKnee))
        for (int i = 0; i < n; ++i)
        {
            chL[i] = limit (chL[i]);
            chR[i] = limit (chR[i]);
        }

    // The finished signal also goes back into the mix bus, so that bus is dirty again and has to
    // be cleared before the next tracks are added.
    mixDirty = true;
    std::copy_n (chL, n, mL);
    std::copy_n (chR, n, mR);
    if (outR != nullptr)
    {
        std::copy_n (chL, n, outL);
        std::copy_n (chR, n, outR);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            outL[i] = (chL[i] + chR[i]) * 0.5f;
    }
    return peakOf (outL, n);
}

// Returns true after writing the silent output itself, and false with nothing changed. The bus
// scans come last in the condition, so they are reached only when the cheaper tests on state have
// passed.
bool Mixer::passSilence (float g, float width, float* outL, float* outR, int n) noexcept
{
    // With silent buses, a DC blocker holding zeros and no glide under way, every stage
    // puts out zeros and keeps its state.
    if (! skipSilence || dcIn[0] != 0.0f || dcIn[1] != 0.0f || dcOut[0] != 0.0f
        || dcOut[1] != 0.0f || widthAmount != width || masterGain + (g - masterGain) * masterGlide != masterGain
        || (mixDirty && (! dsp::allZero (mixL.data(), n) || ! dsp::allZero (mixR.data(), n))))
        return false;
    // The comparisons above also accept -0, so the memory is set to +0 here.
    dcIn[0] = dcIn[1] = dcOut[0] = dcOut[1] = 0.0f;
    if (mixDirty)
    {
        // the master would have put +0 in place of any -0
        clear (mixL.data(), n);
        clear (mixR.data(), n);
        mixDirty = n < maxBlock;
    }
    clear (outL, n);
    if (outR != nullptr)
        clear (outR, n);
    // The same decay as in endFinish with a peak of 0, so the reading falls at the same pace on
    // either path.
    outputPeak = std::max (0.0f, peakDecay * outputPeak);
    return true;
}

// Runs the whole sequence for blocks of any length by cutting them into pieces of at most
// maxBlock. With maxBlock 512, a call for 1200 samples is handled as 512, 512 and 176.
void Mixer::process (const float* const* voiceOut, const float* values, float* outL, float* outR, int n,
                     double bpm, int beatsPerBar)
{
    const TrackVoice plain;
    int done = 0;
    while (done < n)
    {
        const int len = std::min (n - done, maxBlock);
        // A piece without length would leave done where it is and the loop would not end.
        if (len <= 0)
            return;
        beginBlock (len);
        // A missing table or a missing entry in it is passed on as a null voice, which counts as
        // silence, so glides and mute ramps still advance.
        for (int t = 0; t < numTracks; ++t)
            mixTrack (t, voiceOut != nullptr && voiceOut[t] != nullptr ? voiceOut[t] + done : nullptr, 0, len, values, plain);
        finishBlock (values, bpm, beatsPerBar, outL + done, outR != nullptr ? outR + done : nullptr, len);
        done += len;
    }
}
} // namespace vesk::pelquen
