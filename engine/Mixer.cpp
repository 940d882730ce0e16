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
constexpr float levelLaw = 0.85f;
constexpr float smoothingSeconds = 0.004f;
constexpr float muteRampSeconds = 0.01f;
constexpr float fadeSeconds = 0.02f;
constexpr float masterGlide = 0.002f;  // per sample, independent of the rate
constexpr float driveGlide = 0.005f;   // per sample, independent of the rate
constexpr float dcPole = 0.9995f;
constexpr float limiterKnee = 0.9f;
constexpr float limiterCeiling = 0.99999994f; // the float just below 1: tanh rounds to 1 early
constexpr float peakDecay = 0.85f;

inline void panGains (float p, float& gL, float& gR)
{
    p = dsp::clamp (p, -1.0f, 1.0f);
    gL = panLaw * std::sqrt ((1.0f - p) * 0.5f);
    gR = panLaw * std::sqrt ((1.0f + p) * 0.5f);
}

inline float limit (float y)
{
    const float m = std::abs (y);
    if (m > limiterKnee)
        return std::copysign (std::min (limiterKnee + 0.1f * std::tanh ((m - limiterKnee) * 10.0f), limiterCeiling), y);
    return y;
}

// 0 for finite buses, NaN when any of the n samples is infinite or NaN.
inline float nonFiniteProbe (const float* a, const float* b, int n)
{
    float probe = 0.0f;
    for (int i = 0; i < n; ++i)
        probe += a[i] * 0.0f + b[i] * 0.0f;
    return probe;
}

inline void scrub (float* a, int n)
{
    for (int i = 0; i < n; ++i)
        if (! std::isfinite (a[i]))
            a[i] = 0.0f;
}

inline float entry (const float* values, int track, int e, const Mixer::TrackVoice& voice)
{
    if (voice.locks != nullptr && ((voice.lockMask >> e) & 1u) != 0)
        return voice.locks[e];
    return values[kTrackFirstBlock * track + e];
}
} // namespace

Mixer::Mixer() = default;

void Mixer::prepare (double newSampleRate, int newMaxBlock)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    maxBlock = std::max (1, newMaxBlock);
    for (auto* bus : { &mixL, &mixR, &echoSendL, &echoSendR, &spaceSendL, &spaceSendR, &fxL, &fxR })
        bus->assign (static_cast<std::size_t> (maxBlock), 0.0f);
    echo.prepare (sampleRate, maxBlock);
    space.prepare (sampleRate, maxBlock);
    const float sr = static_cast<float> (sampleRate);
    smoothingCoeff = std::exp (-1.0f / (smoothingSeconds * sr));
    muteStep = 1.0f / (muteRampSeconds * sr);
    reset();
}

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
        muteGain[t] = levelGain[t] = -1.0f;
    widthAmount = -1.0f;
    echoFade = spaceFade = -1.0f;
    clearEcho();
    space.reset();
}

void Mixer::clearEcho()
{
    echo.reset();
}

void Mixer::beginBlock (int n)
{
    n = std::min (n, maxBlock);
    if (n <= 0)
        return;
    for (auto* bus : { &mixL, &mixR, &echoSendL, &echoSendR, &spaceSendL, &spaceSendR })
        std::fill_n (bus->data(), n, 0.0f);
}

void Mixer::mixTrack (int track, const float* voiceOut, int offset, int length,
                      const float* values, const TrackVoice& voice)
{
    if (track < 0 || track >= numTracks || offset < 0)
        return;
    length = std::min (length, maxBlock - offset);
    if (length <= 0)
        return;

    const float level = entry (values, track, kLevel, voice);
    const float levelTarget = level * level * levelLaw;
    const float panTarget = entry (values, track, kPan, voice);
    float lfoPan = 0.0f;
    if (dsp::roundHalfEven (entry (values, track, kLfo1Dest, voice)) == panDestination)
        lfoPan += voice.lfo1 * entry (values, track, kLfo1Depth, voice);
    if (dsp::roundHalfEven (entry (values, track, kLfo2Dest, voice)) == panDestination)
        lfoPan += voice.lfo2 * entry (values, track, kLfo2Depth, voice);
    const float muteTarget = entry (values, track, kMute, voice) >= 0.5f ? 0.0f : 1.0f;
    const float echoSend = entry (values, track, kEcho, voice);
    const float spaceSend = entry (values, track, kSpace, voice);

    float& lev = levelGain[track];
    float& pan = panPosition[track];
    float& mute = muteGain[track];
    if (lev < 0.0f)
    {
        lev = levelTarget;
        pan = panTarget;
    }
    if (mute < 0.0f)
        mute = muteTarget;

    const float c = smoothingCoeff;

    bool moving = lev != levelTarget || pan != panTarget;
    float gL, gR;
    panGains (panTarget + lfoPan, gL, gR);
    gL *= levelTarget;
    gR *= levelTarget;
    // Silence at rest adds zeros to buses that hold no negative zero: nothing changes.
    if (skipSilence && ! moving && mute == muteTarget && std::isfinite (gL * echoSend + gR * spaceSend)
        && dsp::allZero (voiceOut, length))
        return;

    float* const mL = mixL.data() + offset;
    float* const mR = mixR.data() + offset;
    float* const eL = echoSendL.data() + offset;
    float* const eR = echoSendR.data() + offset;
    float* const sL = spaceSendL.data() + offset;
    float* const sR = spaceSendR.data() + offset;

    for (int i = 0; i < length; ++i)
    {
        if (mute != muteTarget)
            mute = mute < muteTarget ? std::min (mute + muteStep, muteTarget) : std::max (mute - muteStep, muteTarget);
        const float x = mute * (voiceOut != nullptr ? voiceOut[i] : 0.0f);

        if (moving)
        {
            lev += (levelTarget - lev) * (1.0f - c);
            if (std::abs (levelTarget - lev) <= 1.0e-6f)
                lev = levelTarget;
            pan += (panTarget - pan) * (1.0f - c);
            if (std::abs (panTarget - pan) <= 1.0e-5f)
                pan = panTarget;
            moving = lev != levelTarget || pan != panTarget;
            panGains (pan + lfoPan, gL, gR);
            gL *= lev;
            gR *= lev;
        }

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

double Mixer::echoDelaySamples (double sr, float echoTime, double bpm, int beatsPerBar)
{
    const int choice = dsp::clamp (static_cast<int> (dsp::clamp (echoTime, -1.0f, 100.0f)), 0, 11);
    const double beats = choice == 11 ? static_cast<double> (beatsPerBar) : getEchoTimeBeats (choice, beatsPerBar);
    const double t = sr * beats * 60.0 / std::max (bpm, 20.0);
    if (! (t >= 32.0))
        return 32.0;
    return std::min (t, 3.9 * sr);
}

template <typename Effect, typename Params>
bool Mixer::runWithFade (Effect& effect, const Params& params, const float* inL, const float* inR,
                         bool on, float& fade, int n)
{
    if (fade < 0.0f)
        fade = on ? 1.0f : 0.0f;
    if (! on && fade <= 0.0f)
        return false; // stopped: costs nothing

    // The wet signal always goes through the scratch bus, so a non-finite output can be
    // told apart from the dry mix and blamed on this effect.
    std::fill_n (fxL.data(), n, 0.0f);
    std::fill_n (fxR.data(), n, 0.0f);
    const bool silent = effect.process (inL, inR, fxL.data(), fxR.data(), n, params);

    float* const mL = mixL.data();
    float* const mR = mixR.data();
    if (fade >= 1.0f && on)
    {
        if (silent)
            return false; // zeros added to the mix change nothing
        for (int i = 0; i < n; ++i)
        {
            mL[i] += fxL[i];
            mR[i] += fxR[i];
        }
    }
    else
    {
        const float step = 1.0f / (fadeSeconds * static_cast<float> (sampleRate));
        for (int i = 0; i < n; ++i)
        {
            fade = on ? std::min (fade + step, 1.0f) : std::max (fade - step, 0.0f);
            mL[i] += fade * fxL[i];
            mR[i] += fade * fxR[i];
        }
        if (! on && fade <= 0.0f)
        {
            effect.reset();
            return false;
        }
    }
    return ! std::isfinite (nonFiniteProbe (fxL.data(), fxR.data(), n));
}

void Mixer::finishBlock (const float* values, double bpm, int beatsPerBar, float* outL, float* outR, int n)
{
    n = std::min (n, maxBlock);
    if (n <= 0 || outL == nullptr)
        return;

    float* const mL = mixL.data();
    float* const mR = mixR.data();

    // Overdrive on the mix.
    const float d = values[kOverdrive];
    if (d > 0.0f || driveAmount > 0.001f)
    {
        for (int i = 0; i < n; ++i)
        {
            driveAmount += (d - driveAmount) * driveGlide;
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
    if (! std::isfinite (nonFiniteProbe (echoSendL.data(), echoSendR.data(), n)))
    {
        scrub (echoSendL.data(), n);
        scrub (echoSendR.data(), n);
    }
    if (! std::isfinite (nonFiniteProbe (spaceSendL.data(), spaceSendR.data(), n)))
    {
        scrub (spaceSendL.data(), n);
        scrub (spaceSendR.data(), n);
    }

    const double sr = sampleRate;

    vesk::TapeEcho::Params ep;
    ep.time = echoDelaySamples (sr, values[kEchoTime], bpm, beatsPerBar);
    ep.feedback = values[kEchoFeedback];
    ep.tone = 4200.0f;
    ep.wow = 0.25f;
    ep.pingPong = false;
    ep.level = values[kEchoLevel];
    ep.type = static_cast<int> (dsp::clamp (values[kEchoType], -1.0f, 100.0f));
    const bool echoBad = runWithFade (echo, ep, echoSendL.data(), echoSendR.data(), values[kEchoOn] > 0.5f, echoFade, n);

    vesk::SpaceReverb::Params sp;
    sp.size = values[kSpaceSize];
    sp.decay = values[kSpaceDecay];
    sp.damping = 0.5f;
    sp.preDelay = 16.0f;
    sp.freeze = false;
    sp.level = values[kSpaceLevel];
    sp.type = static_cast<int> (dsp::clamp (values[kSpaceType], -1.0f, 100.0f));
    const bool spaceBad = runWithFade (space, sp, spaceSendL.data(), spaceSendR.data(), values[kSpaceOn] > 0.5f, spaceFade, n);

    const float out = values[kOutput];
    if (out != lastOutput)
    {
        lastOutput = out;
        lastOutputGain = out > -100.0f ? std::pow (10.0f, out / 20.0f) : 0.0f;
    }
    const float g = lastOutputGain;
    const float width = values[kWidth];
    if (widthAmount < 0.0f)
        widthAmount = width;
    const float c = smoothingCoeff;

    if (! (echoBad || spaceBad) && passSilence (g, width, outL, outR, n))
        return;

    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        masterGain += (g - masterGain) * masterGlide;
        if (widthAmount != width)
        {
            widthAmount += (width - widthAmount) * (1.0f - c);
            if (std::abs (width - widthAmount) <= 1.0e-5f)
                widthAmount = width;
        }
        const float mid = (mL[i] + mR[i]) * 0.5f;
        const float side = (mL[i] - mR[i]) * 0.5f * widthAmount;
        float ch[2] = { (mid + side) * masterGain, (mid - side) * masterGain };

        for (int k = 0; k < 2; ++k)
        {
            float x = ch[k];
            // Guard before the DC blocker: a non-finite sample must not reach its memory.
            if (! std::isfinite (x))
            {
                x = 0.0f;
                dcIn[k] = dcOut[k] = 0.0f;
            }
            const float y = x - dcIn[k] + dcPole * dcOut[k];
            dcIn[k] = x;
            dcOut[k] = y;
            ch[k] = limit (y);
        }
        mL[i] = ch[0];
        mR[i] = ch[1];

        if (outR != nullptr)
        {
            outL[i] = ch[0];
            outR[i] = ch[1];
        }
        else
        {
            outL[i] = (ch[0] + ch[1]) * 0.5f;
        }
        peak = std::max (peak, std::abs (outL[i]));
    }
    outputPeak = std::max (peak, peakDecay * outputPeak);

    // An effect that put out a non-finite sample starts over empty.
    if (echoBad)
        clearEcho();
    if (spaceBad)
        space.reset();
}

bool Mixer::passSilence (float g, float width, float* outL, float* outR, int n) noexcept
{
    // With silent buses, a DC blocker holding zeros and no glide under way, every stage
    // puts out zeros and keeps its state.
    if (! skipSilence || dcIn[0] != 0.0f || dcIn[1] != 0.0f || dcOut[0] != 0.0f
        || dcOut[1] != 0.0f || widthAmount != width || masterGain + (g - masterGain) * masterGlide != masterGain
        || ! dsp::allZero (mixL.data(), n) || ! dsp::allZero (mixR.data(), n))
        return false;
    dcIn[0] = dcIn[1] = dcOut[0] = dcOut[1] = 0.0f;
    std::fill_n (mixL.data(), n, 0.0f);
    std::fill_n (mixR.data(), n, 0.0f);
    std::fill_n (outL, n, 0.0f);
    if (outR != nullptr)
        std::fill_n (outR, n, 0.0f);
    outputPeak = std::max (0.0f, peakDecay * outputPeak);
    return true;
}

void Mixer::process (const float* const* voiceOut, const float* values, float* outL, float* outR, int n,
                     double bpm, int beatsPerBar)
{
    const TrackVoice plain;
    int done = 0;
    while (done < n)
    {
        const int len = std::min (n - done, maxBlock);
        if (len <= 0)
            return;
        beginBlock (len);
        for (int t = 0; t < numTracks; ++t)
            mixTrack (t, voiceOut != nullptr && voiceOut[t] != nullptr ? voiceOut[t] + done : nullptr, 0, len, values, plain);
        finishBlock (values, bpm, beatsPerBar, outL + done, outR != nullptr ? outR + done : nullptr, len);
        done += len;
    }
}
} // namespace vesk::pelquen
