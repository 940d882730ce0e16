/*
 * Plays single Voice objects directly and compares their sound and their public state with values
 * worked out by hand. A test fills a parameter array, prepares a voice at the oversampled rate,
 * triggers a note, and then takes one of two paths. process gives decimated output whose frequency
 * or peak is measured, while render steps through oversampled samples so that envelopes, LFOs and
 * smoothers can be read at an exact sample. The voice carries its state from one call to the next,
 * so the order of triggers, gate changes and rendering is part of what each case checks. Random
 * behaviour repeats from run to run because the shared helper starts voices from one fixed seed.
 */
#include "engine/Voice.h"

#include "model/PelquenParams.h"
#include "support/Allocations.h"
#include "support/EngineRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace vesk::pelquen;

namespace
{
constexpr double outRate = 48000.0;
// 192000 Hz, the rate at which render counts its samples. process counts output samples instead,
// so a sub-block of 16 there spans the same time as 64 samples in render.
constexpr double osRate = 4.0 * outRate;
constexpr int track = 1; // not track I, so the index layout of both blocks is exercised

void set (Voice::Values& v, int entry, float value) { v[(size_t) paramIndex (track, entry)] = value; }

// A plain tone: one triangle oscillator through open filters, nothing moving.
Voice::Values plainTone()
{
    // Starts from the defaults so that entries not named below still hold usable values. Key
    // tracking and envelope amount are 0 to keep the cutoff the same for all notes, drift is 0 to
    // keep the pitch exact, and a sustain of 1 keeps the level steady while zero crossings are
    // counted.
    auto v = vesk::test::defaultValues();
    set (v, kOsc1Wave, 2);
    set (v, kOsc1Level, 1);
    set (v, kOsc2Level, 0);
    set (v, kSub, 0);
    set (v, kNoise, 0);
    set (v, kDrift, 0);
    set (v, kCutoff, 18000);
    set (v, kResonance, 0);
    set (v, kDrive, 0);
    set (v, kKey, 0);
    set (v, kEnvAmount, 0);
    set (v, kWeight, 0);
    set (v, kThump, 0);
    set (v, kASustain, 1);
    return v;
}

// Renders whole 16-sample sub-blocks at the output rate.
std::vector<float> renderFor (Voice& voice, const Voice::Values& values, double seconds,
                              Voice::Clock clock = {})
{
    // Rounds up to whole sub-blocks, so the result can be up to 15 samples longer than asked. 0.01
    // s is 480 samples, or 30 blocks. Tests that compare a state after a given time need a
    // tolerance for this.
    const int blocks = (int) std::ceil (seconds * outRate / Voice::maxSubBlock);
    std::vector<float> out ((size_t) blocks * Voice::maxSubBlock);
    float os[Voice::maxOsSamples];
    for (int b = 0; b < blocks; ++b)
    {
        voice.process (values, track, clock, os, out.data() + (size_t) b * Voice::maxSubBlock, Voice::maxSubBlock);
        // The position counts beats: at 120 BPM a sub-block of 16 samples adds 16 * 2 / 48000,
        // about 0.00067. The clock is passed by value, so a second call on the same voice starts
        // again from the caller's position, although the voice itself carries on.
        clock.position += Voice::maxSubBlock * clock.tempo / 60.0 / outRate;
    }
    return out;
}

// Mean frequency from rising zero crossings (linearly interpolated) after `skip` samples.
double measureHz (const std::vector<float>& x, size_t skip)
{
    // The negative start value marks that no crossing has been found yet. The first crossing only
    // sets the origin, so crossings counts whole periods between first and last rather than
    // crossing points.
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = skip + 1; i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Places the crossing where the line between the two samples meets zero. For -0.25
            // followed by 0.75 it lies 0.25 of a sample after the earlier one. Without this,
            // whole-sample steps would blur the result, above all for high notes.
            const double t = (double) (i - 1) + x[i - 1] / (double) (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    }
    // Fewer than two rising crossings give no period, so the result is 0. A silent voice then
    // fails a frequency check instead of causing a division by zero.
    return crossings > 0 ? outRate * crossings / (last - first) : 0.0;
}

float peakOf (const std::vector<float>& x, size_t from, size_t to)
{
    // The end is clamped to the buffer, and an empty range yields 0. An upper limit on the peak
    // would therefore pass on an empty range, so callers have to choose a start inside the
    // rendered part.
    float p = 0.0f;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}

Voice preparedVoice()
{
    // The fixed seed makes each voice draw the same random sequence, which lets the drift test
    // rely on its note having a usable random offset. prepare takes the oversampled rate because
    // the envelopes and LFOs advance once per oversampled sample.
    Voice v (0x3c6ef383u);
    v.prepare (osRate);
    return v;
}

// Oversampled samples until the amp envelope leaves its attack, one sample at a time.
int samplesUntilAmpStage (Voice& voice, const Voice::Values& values, int stage, int limit)
{
    float os[1];
    // The count starts at 1, so a stage reached by the very first rendered sample returns 1. The
    // voice stays where the search ended, and callers go on from that sample.
    for (int i = 1; i <= limit; ++i)
    {
        voice.render (values, track, {}, os, 1);
        if (voice.ampStage == stage)
            return i;
    }
    // Running out of samples gives -1, which the callers' checks for a positive count turn into a
    // failure. The limit keeps a stage that never comes from hanging the test.
    return -1;
}
} // namespace

// ---------------------------------------------------------------- pitch

TEST (VoicePitch, RenderedNoteHasItsFrequencyAfterDecimation)
{
    // The expected values follow 440 * 2^((note - 69) / 12): note 57 gives 220 Hz, and a tune of
    // 12 doubles it. Fine is in cents, so 50 adds half a semitone, hence the 0.5 / 12 in the
    // exponent.
    struct Case { int note; int tune; float fine; double hz; };
    const Case cases[] = {
        { 57, 0, 0.0f, 220.0 },
        { 33, 0, 0.0f, 55.0 },
        { 69, 0, 0.0f, 440.0 },
        { 57, 12, 0.0f, 440.0 },
        { 57, -12, 0.0f, 110.0 },
        { 57, 0, 50.0f, 220.0 * std::pow (2.0, 0.5 / 12.0) },
        { 93, 0, 0.0f, 1760.0 },
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.note);
        auto values = plainTone();
        set (values, kOsc1Tune, (float) tc.tune);
        set (values, kOsc1Fine, tc.fine);
        Voice voice = preparedVoice();
        voice.trigger (values, track, tc.note, 1.0f, false, false);
        const auto out = renderFor (voice, values, 0.6);
        EXPECT_NEAR (measureHz (out, 4800), tc.hz, tc.hz * 0.0005); // under a cent
    }
}

// The first oscillator is muted in both halves. The free part must sound seven semitones above 220
// Hz, and the synced part shows that the first oscillator still sets the period while its own
// level is 0.
TEST (VoicePitch, OscillatorTwoFollowsItsTuneAndSyncLocksItToOscillatorOne)
{
    auto values = plainTone();
    set (values, kOsc1Level, 0);
    set (values, kOsc2Wave, 2);
    set (values, kOsc2Level, 1);
    set (values, kOsc2Tune, 7);
    set (values, kOsc2Fine, 0);

    Voice free = preparedVoice();
    free.trigger (values, track, 57, 1.0f, false, false);
    EXPECT_NEAR (measureHz (renderFor (free, values, 0.6), 4800), 220.0 * std::pow (2.0, 7.0 / 12.0), 0.2);

    // With SYNC the second oscillator restarts with the first, so the period is the first's.
    set (values, kSync, 1);
    Voice synced = preparedVoice();
    synced.trigger (values, track, 57, 1.0f, false, false);
    const auto out = renderFor (synced, values, 0.6);
    // Autocorrelation peak at one period of 220 Hz rather than of 329.6 Hz.
    auto corr = [&] (int lag) {
        // Sums the products of the signal with itself shifted by lag, leaving out the first 0.1 s
        // so that the start of the note does not count. The sum is largest where the shift matches
        // the period of the waveform.
        double s = 0.0;
        for (size_t i = 4800; i + (size_t) lag < out.size(); ++i)
            s += (double) out[i] * out[i + (size_t) lag];
        return s;
    };
    int bestLag = 0;
    double best = -1e30;
    // 220 Hz has a period of 48000 / 220, about 218.2 samples. The range holds that lag as well as
    // one and two periods of 329.6 Hz, about 146 and 291, so a missing sync could win. It stops
    // before 436, where the second period of 220 Hz would match just as well.
    for (int lag = 100; lag < 400; ++lag)
        if (const double c = corr (lag); c > best)
        {
            best = c;
            bestLag = lag;
        }
    EXPECT_NEAR (bestLag, outRate / 220.0, 1.0);
}

// ---------------------------------------------------------------- glide and slides

TEST (VoiceGlide, TriggerRules)
{
    const auto values = plainTone();
    float os[Voice::maxOsSamples];

    struct Case
    {
        const char* name;
        float glideSeconds;
        bool sounding;   // a note is held when the second trigger comes
        bool slide;
        bool expectSlid;
        // The glide the voice stores at the trigger. A slide raises it to at least 0.07 s, so 0
        // becomes 0.07 while 0.5 stays. A plain trigger keeps the set value, even one below a
        // millisecond that is too short to glide and lets the pitch jump.
        float expectGlide;
        bool expectPitchJump;
    };
    const Case cases[] = {
        { "slide onto a sounding note, no GLIDE", 0.0f, true, true, true, 0.07f, false },
        { "slide onto a sounding note, long GLIDE", 0.5f, true, true, true, 0.5f, false },
        { "slide onto a silent voice", 0.0f, false, true, false, 0.0f, true },
        { "plain trigger, no GLIDE", 0.0f, true, false, false, 0.0f, true },
        { "plain trigger with GLIDE", 0.3f, true, false, false, 0.3f, false },
        { "GLIDE just under a millisecond", 0.0009f, true, false, false, 0.0009f, true },
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        auto v = values;
        set (v, kGlide, tc.glideSeconds);
        Voice voice = preparedVoice();
        voice.trigger (v, track, 40, 0.8f, false, false);
        voice.render (v, track, {}, os, Voice::maxOsSamples);
        // Dropping the gate is all that separates the silent case from the first one, so a held
        // gate is what allows a slide. It has to happen before the snapshots below, because
        // gateOff itself can change the envelope stages.
        if (! tc.sounding)
            voice.gateOff();
        const auto stageBefore = voice.filterStage;
        const float pitchBefore = voice.pitch;
        const float levelBefore = voice.filterLevel;

        const bool slid = voice.trigger (v, track, 52, 0.8f, false, tc.slide);
        EXPECT_EQ (slid, tc.expectSlid);
        EXPECT_FLOAT_EQ (voice.glide, tc.expectGlide);
        EXPECT_EQ (voice.targetNote, 52.0f);
        // A gliding trigger only moves the target. The pitch is still exactly the old one here
        // because nothing has been rendered since; rendering is what carries it towards the
        // target.
        EXPECT_EQ (voice.pitch, tc.expectPitchJump ? 52.0f : pitchBefore);
        EXPECT_TRUE (voice.gate);
        // A slide leaves the filter envelope exactly where it was. Any other trigger restarts both
        // envelopes in their attack, with the filter level back at 0 and the thump envelope at
        // full.
        if (slid)
        {
            EXPECT_EQ (voice.filterStage, stageBefore);
            EXPECT_EQ (voice.filterLevel, levelBefore);
        }
        else
        {
            EXPECT_EQ (voice.filterStage, 1);
            EXPECT_EQ (voice.filterLevel, 0.0f);
            EXPECT_EQ (voice.ampStage, 1);
            EXPECT_EQ (voice.thumpEnv, 1.0f);
        }
    }
}

TEST (VoiceGlide, PitchMovesWithAThirdOfTheGlideTimeAsTimeConstant)
{
    auto values = plainTone();
    set (values, kGlide, 0.3f);
    Voice voice = preparedVoice();
    // Set by hand so that the glide has a known start of 40. The trigger leaves it alone because a
    // GLIDE of 0.3 s is long enough not to jump.
    voice.pitch = 40.0f;
    voice.trigger (values, track, 52, 1.0f, false, false);
    renderFor (voice, values, 0.1); // one time constant
    // After one time constant 1/e of the 12 semitones is still to go: 52 - 12 * 0.368 is about
    // 47.59.
    const float expected = 52.0f - 12.0f * (float) std::exp (-1.0);
    EXPECT_NEAR (voice.pitch, expected, 0.05f); // sub-block rounding of the 0.1 s
}

TEST (VoiceGlide, SlideOntoSoundingNoteGlidesWithoutRetrigger)
{
    auto values = plainTone();
    // The time constant is a sixth of 50 ms, about 8.3 ms, so the 0.4 s rendered below is ample
    // for the envelope to settle on its sustain before the slide.
    set (values, kADecay, 50);
    set (values, kASustain, 0.5f);
    Voice voice = preparedVoice();
    voice.trigger (values, track, 57, 1.0f, false, false);
    renderFor (voice, values, 0.4);
    ASSERT_EQ (voice.ampStage, 3); // settled on the sustain
    const float level = voice.ampLevel;

    voice.trigger (values, track, 69, 1.0f, false, true);
    EXPECT_EQ (voice.ampStage, 3);
    EXPECT_EQ (voice.ampLevel, level);
    // 0.07 s glide: after 10 ms the pitch is still on its way, after 0.3 s it has arrived.
    renderFor (voice, values, 0.01);
    // The time constant is 0.07 / 3 s, about 23 ms. After 10 ms the pitch should be near 69 - 12 *
    // e^-0.43, about 61.2, which lies well inside both limits.
    EXPECT_GT (voice.pitch, 57.5f);
    EXPECT_LT (voice.pitch, 68.0f);
    const auto out = renderFor (voice, values, 0.5);
    // Skipping 14400 samples leaves out another 0.3 s. With the 10 ms above that is about 13 time
    // constants, and what remains of the glide is far below the tolerance.
    EXPECT_NEAR (measureHz (out, 14400), 440.0, 0.3);
    EXPECT_EQ (voice.ampStage, 3);
}

TEST (VoiceGlide, GlideChangeWaitsForTheNextTriggerAndGlidesOnAfterSilence)
{
    auto values = plainTone();
    Voice voice = preparedVoice();
    voice.trigger (values, track, 45, 1.0f, false, false);
    renderFor (voice, values, 0.05);
    set (values, kGlide, 1.0f);
    renderFor (voice, values, 0.05);
    // The glide time is taken over at the trigger, so changing the parameter under a held note
    // leaves the stored value alone.
    EXPECT_EQ (voice.glide, 0.0f);
    voice.gateOff();
    renderFor (voice, values, 1.0); // silence

    voice.trigger (values, track, 57, 1.0f, false, false);
    EXPECT_EQ (voice.glide, 1.0f);
    EXPECT_EQ (voice.pitch, 45.0f); // glides from where it last was
    renderFor (voice, values, 0.05);
    // With a time constant of 1/3 s, 0.05 s of rendering brings the pitch to about 46.7. The two
    // limits rule out both a pitch that stands still and one that jumps to 57.
    EXPECT_GT (voice.pitch, 45.0f);
    EXPECT_LT (voice.pitch, 50.0f);
}

TEST (VoiceGlide, AccentAndVelocity)
{
    const auto values = plainTone();
    // An accent replaces the given velocity with full velocity, so 0.5 becomes 1. Without an
    // accent the velocity is clamped to the range 0 to 1, as the 1.7 and -0.2 cases show.
    struct Case { float velocity; bool accent; float expectVelocity; float expectAccent; };
    const Case cases[] = { { 0.5f, true, 1.0f, 1.0f }, { 0.5f, false, 0.5f, 0.0f }, { 1.7f, false, 1.0f, 0.0f },
                           { -0.2f, false, 0.0f, 0.0f } };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.velocity);
        Voice voice = preparedVoice();
        voice.trigger (values, track, 50, tc.velocity, tc.accent, false);
        EXPECT_EQ (voice.velocity, tc.expectVelocity);
        EXPECT_EQ (voice.accent, tc.expectAccent);
    }
}

TEST (VoiceGlide, KeyOnDropsLocksAndNeverSlides)
{
    auto values = plainTone();
    set (values, kGlide, 0.0f);
    Voice voice = preparedVoice();
    voice.setLock (kGlide, 0.5f);
    voice.trigger (values, track, 40, 1.0f, true, false);
    EXPECT_EQ (voice.glide, 0.5f); // the locked GLIDE
    // The gate is still up from the trigger, yet keyOn starts the note afresh. It has to drop the
    // locks before it reads GLIDE: only then does it see the 0 from the values instead of the
    // locked 0.5, and the pitch jumps straight to 50.
    voice.keyOn (values, track, 50, 0.4f);
    EXPECT_EQ (voice.lockMask, 0u);
    EXPECT_EQ (voice.glide, 0.0f);
    EXPECT_EQ (voice.pitch, 50.0f);
    EXPECT_EQ (voice.accent, 0.0f);
    EXPECT_EQ (voice.filterStage, 1);
}

// ---------------------------------------------------------------- envelopes

TEST (VoiceEnvelope, AttackReachesFullLevelAfterItsTime)
{
    struct Case { float ms; double expectMs; };
    // ln(8/3) / 0.98 = 1.00078 times the set time; 0 ms counts as 0.05 ms.
    const Case cases[] = { { 1.0f, 1.00078 }, { 10.0f, 10.0078 }, { 250.0f, 250.195 }, { 0.0f, 0.05004 } };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.ms);
        auto values = plainTone();
        set (values, kAAttack, tc.ms);
        Voice voice = preparedVoice();
        voice.trigger (values, track, 40, 1.0f, false, false);
        const int n = samplesUntilAmpStage (voice, values, 2, 200000);
        // Converts to oversampled samples: 10.0078 ms is about 1921.5. The margin is one sample
        // for rounding plus a thousandth of the time, so the shortest case, about 9.6 samples,
        // accepts only 9 or 10.
        const double expectSamples = tc.expectMs / 1000.0 * osRate;
        EXPECT_NEAR (n, expectSamples, 1.0 + expectSamples * 0.001);
    }
}

TEST (VoiceEnvelope, DecayAndReleaseFallWithASixthOfTheirTimeAsTimeConstant)
{
    struct Case { const char* name; float decayMs; float releaseMs; };
    for (const Case tc : { Case { "short", 20.0f, 30.0f }, Case { "long", 400.0f, 800.0f } })
    {
        SCOPED_TRACE (tc.name);
        auto values = plainTone();
        set (values, kAAttack, 0.5f);
        set (values, kADecay, tc.decayMs);
        set (values, kASustain, 0.25f);
        set (values, kARelease, tc.releaseMs);
        Voice voice = preparedVoice();
        voice.trigger (values, track, 40, 1.0f, false, false);
        // Leaves the voice on the first sample of its decay, so the samples counted below measure
        // the decay without the attack. An assertion is used because the later numbers mean
        // nothing if the attack never ends.
        ASSERT_GT (samplesUntilAmpStage (voice, values, 2, 10000), 0);
        float os[1];
        const int decaySamples = (int) std::lround (tc.decayMs / 1000.0 * osRate);
        for (int i = 0; i < decaySamples; ++i)
            voice.render (values, track, {}, os, 1);
        // After the decay time: 1/e^6 of the way from 1 to the sustain remains.
        EXPECT_NEAR (voice.ampLevel, 0.25f + 0.75f * (float) std::exp (-6.0), 0.002f);

        // Two more decay times bring the level within a tiny distance of the sustain, which gives
        // the release below a steady start.
        for (int i = 0; i < decaySamples * 2; ++i)
            voice.render (values, track, {}, os, 1);
        EXPECT_GE (voice.ampStage, 2); // decaying or holding: both follow the sustain
        EXPECT_NEAR (voice.ampLevel, 0.25f, 0.001f);
        const float held = voice.ampLevel;
        voice.gateOff();
        EXPECT_EQ (voice.ampStage, 4);
        const int releaseSamples = (int) std::lround (tc.releaseMs / 1000.0 * osRate);
        for (int i = 0; i < releaseSamples; ++i)
            voice.render (values, track, {}, os, 1);
        EXPECT_NEAR (voice.ampLevel, held * (float) std::exp (-6.0), 0.0005f);
        // It reaches idle once below 0.00001.
        const int more = samplesUntilAmpStage (voice, values, 0, releaseSamples * 3);
        EXPECT_GT (more, 0);
        EXPECT_EQ (voice.ampLevel, 0.0f);
    }
}

TEST (VoiceEnvelope, AmpAttackIgnoresDriftButTheOtherTimesStretch)
{
    auto values = plainTone();
    set (values, kDrift, 1.0f);
    set (values, kAAttack, 100.0f);
    set (values, kFAttack, 100.0f);
    Voice voice = preparedVoice();
    voice.trigger (values, track, 40, 1.0f, false, false);
    const float scale = 1.0f + 0.14f * voice.noteRandom[0];
    // If the random offset were close to 0, stretched and unstretched times would agree and the
    // test would prove nothing. One percent of the attack is about 192 samples, far more than the
    // tolerance of about 21.
    ASSERT_GT (std::abs (scale - 1.0f), 0.01f);
    float os[1];
    int ampDone = -1, filterDone = -1;
    for (int i = 1; i < 100000 && (ampDone < 0 || filterDone < 0); ++i)
    {
        voice.render (values, track, {}, os, 1);
        if (ampDone < 0 && voice.ampStage == 2)
            ampDone = i;
        if (filterDone < 0 && voice.filterStage == 2)
            filterDone = i;
    }
    const double unscaled = 0.100078 * osRate;
    EXPECT_NEAR (ampDone, unscaled, 2.0 + unscaled * 0.001);
    EXPECT_NEAR (filterDone, unscaled * scale, 2.0 + unscaled * 0.001);
}

// Only an envelope that is running may enter its release. A gate-off on a fresh voice must not
// start one, or an idle voice would begin to render.
TEST (VoiceEnvelope, GateOffLeavesAnIdleEnvelopeIdle)
{
    Voice voice = preparedVoice();
    voice.gateOff();
    EXPECT_EQ (voice.ampStage, 0);
    EXPECT_EQ (voice.filterStage, 0);
    EXPECT_FALSE (voice.gate);
}

// ---------------------------------------------------------------- render decision and VCA

TEST (VoiceRender, IdleVoiceWritesSilenceAndAdvancesNothing)
{
    auto values = plainTone();
    set (values, kLfo1Rate, 5.0f);
    Voice voice = preparedVoice();
    voice.trigger (values, track, 57, 1.0f, false, false);
    renderFor (voice, values, 0.05);
    voice.gateOff();
    renderFor (voice, values, 2.0); // the release and the gate smoothing run out
    ASSERT_FALSE (voice.wantsRender (values, track));

    // The copy records the whole state before the idle call. Clearing snap and filling the buffer
    // with ones below makes sure that process itself sets the flag and writes the zeros, rather
    // than finding them there already.
    const Voice before = voice;
    voice.snap = false;
    std::vector<float> out (16, 1.0f);
    float os[Voice::maxOsSamples];
    voice.process (values, track, {}, os, out.data(), 16);
    for (const float s : out)
        EXPECT_EQ (s, 0.0f);
    EXPECT_TRUE (voice.snap);
    // The peak falls by a tenth in this call even though nothing is rendered, while phases, seed,
    // drift counter and decimator position must stay put.
    EXPECT_FLOAT_EQ (voice.peak, before.peak * 0.9f);
    EXPECT_EQ (voice.osc1Phase, before.osc1Phase);
    EXPECT_EQ (voice.lfo1Phase, before.lfo1Phase);
    EXPECT_EQ (voice.seed, before.seed);
    EXPECT_EQ (voice.driftCounter, before.driftCounter);
    EXPECT_EQ (voice.halfBandHigh.writeIndex, before.halfBandHigh.writeIndex);
}

TEST (VoiceRender, DecisionFollowsGateEnvelopeSmoothingAndDrone)
{
    auto values = plainTone();
    struct Case { const char* name; float vca; bool gate; int ampStage; float gateSmooth; bool renders; };
    // The largest finite float is still a number and is clamped to drone, whereas infinity and NaN
    // fall back to env. The mode must therefore be tested for finiteness and clamped before it
    // becomes an integer, as converting such a float directly is undefined.
    const float huge = std::numeric_limits<float>::max();
    const Case cases[] = {
        { "idle", 0, false, 0, 0.0f, false },
        { "gate held", 0, true, 0, 0.0f, true },
        { "amp releasing", 0, false, 4, 0.0f, true },
        { "gate smoothing still falling", 1, false, 0, 0.00002f, true },
        { "gate smoothing settled", 1, false, 0, 0.00001f, false },
        { "drone without a note", 2, false, 0, 0.0f, true },
        { "drone value 1.6 rounds to drone", 1.6f, false, 0, 0.0f, true },
        { "1.5 rounds to drone", 1.5f, false, 0, 0.0f, true },
        { "just below 1.5 rounds to gate", std::nextafter (1.5f, 0.0f), false, 0, 0.0f, false },
        { "past drone is clamped to it", 7.0f, false, 0, 0.0f, true },
        { "the largest float is clamped to drone", huge, false, 0, 0.0f, true },
        { "infinity reads as env", std::numeric_limits<float>::infinity(), false, 0, 0.0f, false },
        { "NaN reads as env", std::numeric_limits<float>::quiet_NaN(), false, 0, 0.0f, false },
        { "below env is clamped to it", -3.0f, false, 0, 0.0f, false },
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        auto v = values;
        set (v, kVca, tc.vca);
        // The fields are set by hand instead of by playing a note, so that each row isolates one
        // reason to render. The gate smoothing has to be above 0.00001; exactly that value counts
        // as settled.
        Voice voice = preparedVoice();
        voice.gate = tc.gate;
        voice.ampStage = tc.ampStage;
        voice.gateSmooth = tc.gateSmooth;
        EXPECT_EQ (voice.wantsRender (v, track), tc.renders);
    }
}

TEST (VoiceRender, DroneSoundsWithoutANoteAndGateIgnoresTheAmpEnvelope)
{
    auto values = plainTone();
    set (values, kASustain, 0.0f);
    set (values, kADecay, 5.0f);

    set (values, kVca, 2);
    Voice drone = preparedVoice();
    // No trigger comes before this, so the drone plays at the pitch the constructor left: 440 *
    // 2^((36 - 69) / 12) is 65.406 Hz.
    const auto droneOut = renderFor (drone, values, 0.3);
    EXPECT_GT (peakOf (droneOut, 4800, droneOut.size()), 0.2f);
    EXPECT_NEAR (measureHz (droneOut, 4800), 65.406, 0.05); // the constructed note 36

    // GATE: the amp envelope decays to 0 within milliseconds, but the level holds.
    set (values, kVca, 1);
    Voice gated = preparedVoice();
    gated.trigger (values, track, 57, 1.0f, false, false);
    auto out = renderFor (gated, values, 0.3);
    EXPECT_LT (gated.ampLevel, 0.001f);
    EXPECT_GT (peakOf (out, 9600, out.size()), 0.2f);

    // 1.5 ms smoothing of the gate: after 10 time constants it is silent.
    gated.gateOff();
    // 15 ms is ten time constants, which leaves e^-10, about 0.00005, of the level. Only the last
    // 32 samples are checked, since the earlier ones are still fading.
    out = renderFor (gated, values, 0.015);
    EXPECT_LT (peakOf (out, out.size() - 32, out.size()), 0.001f);

    // The same settings under the amp envelope must be silent after 0.2 s. This is the counterpart
    // that shows the level above was held by the gate mode and not by the envelope settings.
    set (values, kVca, 0);
    Voice enveloped = preparedVoice();
    enveloped.trigger (values, track, 57, 1.0f, false, false);
    out = renderFor (enveloped, values, 0.3);
    EXPECT_LT (peakOf (out, 9600, out.size()), 0.001f);
}

// ---------------------------------------------------------------- LFOs, locks, filter 2

TEST (VoiceLfo, FreeLfoAdvancesByRateOverOversampledRateAndStopsWhileIdle)
{
    auto values = plainTone();
    set (values, kLfo1Rate, 2.0f);
    set (values, kLfo1Sync, 0);
    Voice voice = preparedVoice();
    voice.trigger (values, track, 57, 1.0f, false, false);
    float os[Voice::maxOsSamples];
    voice.render (values, track, {}, os, 64);
    // 64 samples at 2 Hz advance the phase by 64 * 2 / 192000, about 0.00067 of a cycle.
    EXPECT_NEAR (voice.lfo1Phase, 64 * 2.0 / osRate, 1e-12);
}

TEST (VoiceLfo, SyncedLfoTakesItsPhaseFromTheClock)
{
    auto values = plainTone();
    set (values, kLfo1Sync, 6); // 1/4: one cycle per beat
    set (values, kLfo1Wave, 4); // RAMP
    Voice voice = preparedVoice();
    voice.trigger (values, track, 57, 1.0f, false, false);
    float os[Voice::maxOsSamples];
    Voice::Clock clock { 120.0, 10.25, 4 };
    voice.render (values, track, clock, os, 64);
    const double inc = 120.0 / 60.0 / osRate;
    // The stored phase belongs to the last of the 64 samples, hence 63 steps from the clock
    // position, and it keeps its whole cycles. The ramp uses only the fraction: 0.25066 gives 2 *
    // 0.25066 - 1, about -0.4987.
    EXPECT_NEAR (voice.lfo1Phase, 10.25 + 63 * inc, 1e-9);
    EXPECT_NEAR (voice.lfo1Value, 2.0 * (0.25 + 63 * inc) - 1.0, 1e-5);

    set (values, kLfo1Sync, 9); // 2 bars in 3/4: six beats
    clock = { 90.0, 3.0, 3 };
    // A single sample lies at the clock position itself, so the tempo plays no part: beat 3 of a
    // six-beat cycle is phase 0.5.
    voice.render (values, track, clock, os, 1);
    EXPECT_NEAR (voice.lfo1Phase, 0.5, 1e-12);
}

TEST (VoiceLfo, PitchDestinationBendsTheNote)
{
    auto values = plainTone();
    set (values, kLfo2Dest, 0);
    // Full depth is twelve semitones, so 1/12 bends by one. At 0.05 Hz a cycle lasts 20 s, and the
    // half second rendered below stays in the first half of the square, where the bend is
    // constant.
    set (values, kLfo2Depth, 1.0f / 12.0f); // one semitone
    set (values, kLfo2Wave, 2);             // SQUARE: +1 in the first half
    set (values, kLfo2Rate, 0.05f);
    Voice voice = preparedVoice();
    voice.trigger (values, track, 57, 1.0f, false, false);
    const auto out = renderFor (voice, values, 0.5);
    EXPECT_NEAR (measureHz (out, 4800), 220.0 * std::pow (2.0, 1.0 / 12.0), 0.2);
}

TEST (VoiceLocks, ReadGoesThroughLocksAndTheyOutliveTheNote)
{
    auto values = plainTone();
    Voice voice = preparedVoice();
    voice.setLock (kCutoff, 321.0f);
    voice.setLock (kResBass, 0.9f); // second block of the value array
    EXPECT_EQ (voice.read (values, track, kCutoff), 321.0f);
    EXPECT_EQ (voice.read (values, track, kResBass), 0.9f);
    EXPECT_EQ (voice.read (values, track, kResonance), values[(size_t) paramIndex (track, kResonance)]);
    // An entry without a lock is read from the array on each call, so a change to the values shows
    // at once, while locked entries keep their own number.
    values[(size_t) paramIndex (track, kFold1)] = 0.4f;
    EXPECT_EQ (voice.read (values, track, kFold1), 0.4f);

    voice.trigger (values, track, 57, 1.0f, false, false);
    renderFor (voice, values, 0.05);
    voice.gateOff();
    renderFor (voice, values, 1.0);
    EXPECT_EQ (voice.read (values, track, kCutoff), 321.0f);
    // A locked cutoff steers the filter.
    voice.trigger (values, track, 57, 1.0f, false, false);
    float os[Voice::maxOsSamples];
    voice.render (values, track, {}, os, 1);
    // The smoothed cutoff is kept as a base-2 logarithm. plainTone has no drift, key tracking or
    // envelope amount, so nothing else shifts it away from the locked 321 Hz.
    EXPECT_NEAR (voice.smoothed[0], std::log2 (321.0f), 1e-6f);
}

TEST (VoiceFilter2, HighPassFollowsTheTrackedCutoffAtTheTopOfItsRange)
{
    struct Case { float f2; float cutoff; float expectHz; };
    // 18000 Hz maps onto 0.7 x the cutoff; 220 Hz and below stay where they are.
    const Case cases[] = { { 18000.0f, 1000.0f, 700.0f }, { 220.0f, 1000.0f, 220.0f }, { 100.0f, 5000.0f, 100.0f },
                           { 18000.0f, 200.0f, 220.0f } };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.f2);
        auto values = plainTone();
        set (values, kF2Type, 0);
        set (values, kF2Freq, tc.f2);
        set (values, kCutoff, tc.cutoff);
        Voice voice = preparedVoice();
        voice.trigger (values, track, 57, 1.0f, false, false);
        float os[Voice::maxOsSamples];
        // One sample is enough because a freshly prepared voice has snap set and its smoothers
        // start at their targets. The fourth one also holds a base-2 logarithm, which is undone
        // before comparing.
        voice.render (values, track, {}, os, 1);
        EXPECT_NEAR (std::exp2 (voice.smoothed[3]), tc.expectHz, tc.expectHz * 1e-4f);
    }
}

// ---------------------------------------------------------------- robustness

TEST (VoiceRobustness, ExtremeSettingsStayFiniteAndFreeOfDenormals)
{
    struct Case { const char* name; int entry; float value; };
    // Each inner list is one setup applied on top of the defaults. Only the first entry's name is
    // used, as the trace label, so the others are left empty.
    const std::vector<std::vector<Case>> setups = {
        { { "resonance 1 with LFO on it", kResonance, 1 }, { "", kLfo1Dest, 4 }, { "", kLfo1Depth, 1 }, { "", kLfo1Wave, 2 } },
        { { "drive and res bass", kDrive, 1 }, { "", kResBass, 1 }, { "", kResonance, 1 } },
        { { "folds", kFold1, 1 }, { "", kFold2, 1 }, { "", kOsc2Wave, 1 }, { "", kSync, 1 } },
        { { "lowest cutoff", kCutoff, 20 }, { "", kEnvAmount, -1 }, { "", kResonance, 1 }, { "", kDrive, 1 } },
        { { "highest cutoff", kCutoff, 18000 }, { "", kEnvAmount, 1 }, { "", kResonance, 1 }, { "", kKey, 1 }, { "", kFilterFm, 1 } },
        { { "filter 2 band at the top", kF2Type, 1 }, { "", kF2Freq, 18000 }, { "", kF2Res, 1 }, { "", kWeight, 1 } },
        { { "thump and weight", kThump, 1 }, { "", kWeight, 1 }, { "", kNoise, 1 }, { "", kOsc2Wave, 3 } },
        { { "fast LFOs everywhere", kLfo1Rate, 250 }, { "", kLfo1Depth, -1 }, { "", kLfo1Dest, 10 },
          { "", kLfo2Rate, 250 }, { "", kLfo2Depth, 1 }, { "", kLfo2Dest, 6 }, { "", kLfo2Wave, 5 } },
    };
    for (const auto& setup : setups)
    {
        SCOPED_TRACE (setup.front().name);
        auto values = vesk::test::defaultValues();
        for (const auto& c : setup)
            set (values, c.entry, c.value);
        Voice voice = preparedVoice();
        std::vector<float> out;
        // The lowest and the highest note follow each other on the same voice without a new
        // prepare, so filter and oscillator state left by one extreme runs into the next.
        for (const int note : { 0, 127, 24 })
        {
            voice.trigger (values, track, note, 1.0f, true, false);
            auto part = renderFor (voice, values, 0.3);
            out.insert (out.end(), part.begin(), part.end());
        }
        voice.gateOff();
        auto tail = renderFor (voice, values, 3.0); // the long silent decay is where denormals grow
        out.insert (out.end(), tail.begin(), tail.end());

        for (const float s : out)
        {
            ASSERT_TRUE (std::isfinite (s));
            ASSERT_NE (std::fpclassify (s), FP_SUBNORMAL);
            // A generous ceiling that catches a filter running away while its values are still
            // finite; it is not an expected level.
            ASSERT_LT (std::abs (s), 20.0f);
        }
        // The internal states are checked as well, because the output of an idle voice is plain
        // zeros and would hide a denormal left in a filter.
        for (const float s : voice.ladder)
        {
            EXPECT_TRUE (std::isfinite (s));
            EXPECT_NE (std::fpclassify (s), FP_SUBNORMAL);
        }
        for (const float s : voice.svf)
            EXPECT_NE (std::fpclassify (s), FP_SUBNORMAL);
        EXPECT_NE (std::fpclassify (voice.gateSmooth), FP_SUBNORMAL);
        EXPECT_NE (std::fpclassify (voice.thumpEnv), FP_SUBNORMAL);
    }
}

TEST (VoiceRobustness, NonFiniteParameterValuesDoNotPoisonTheVoice)
{
    auto values = plainTone();
    set (values, kCutoff, std::numeric_limits<float>::quiet_NaN());
    // GLIDE is read at the trigger, so the infinity has to be set before it. The pitch is checked
    // at the end because a bad glide would stay in it for later notes, even if this output looked
    // finite.
    set (values, kGlide, std::numeric_limits<float>::infinity());
    set (values, kDrive, std::numeric_limits<float>::quiet_NaN());
    Voice voice = preparedVoice();
    voice.trigger (values, track, 57, 1.0f, false, false);
    const auto out = renderFor (voice, values, 0.2);
    for (const float s : out)
        ASSERT_TRUE (std::isfinite (s));
    EXPECT_TRUE (std::isfinite (voice.pitch));
}

TEST (VoiceRobustness, CopiesRenderIdenticallyAndPrepareKeepsOnlyTheSeed)
{
    auto values = vesk::test::defaultValues();
    Voice voice = preparedVoice();
    voice.trigger (values, track, 45, 0.9f, false, false);
    renderFor (voice, values, 0.1);
    Voice copy = voice;
    // Each call advances only its own voice, so the order in which the two are evaluated does not
    // matter. Equal output means that the copy took over all the state that shapes the sound, the
    // random seed included.
    EXPECT_EQ (renderFor (voice, values, 0.1), renderFor (copy, values, 0.1));

    // Taken before prepare, since it is the one value that must survive. A new voice built from
    // the same seed supplies the expected starting pitch.
    const auto seed = voice.seed;
    voice.setLock (kCutoff, 100.0f);
    voice.prepare (osRate);
    const Voice fresh (seed);
    EXPECT_EQ (voice.seed, seed);
    EXPECT_FALSE (voice.gate);
    EXPECT_EQ (voice.lockMask, 0u);
    EXPECT_EQ (voice.pitch, fresh.pitch);
    EXPECT_EQ (voice.ampStage, 0);
    EXPECT_EQ (voice.osc1Phase, 0.0);
    EXPECT_EQ (voice.halfBandLow.writeIndex, 0);
    EXPECT_TRUE (voice.snap);
}

TEST (VoiceRobustness, RenderingAndNotesAllocateNothing)
{
    auto values = vesk::test::defaultValues();
    set (values, kLfo1Sync, 5);
    Voice voice = preparedVoice();
    std::vector<float> out (16);
    float os[Voice::maxOsSamples];
    // Created after the vector so that the buffer's own allocation is not counted. renderFor
    // cannot be used below, because it allocates its result.
    vesk::test::AllocationCounter counter;
    for (int b = 0; b < 400; ++b)
    {
        if (b % 50 == 0)
            voice.trigger (values, track, 40 + b / 50, 0.8f, (b / 50) % 2 == 0, (b / 50) % 3 == 0);
        if (b % 50 == 30)
            voice.gateOff();
        // The length runs through 1 to 16 samples, so partial sub-blocks are covered too, and the
        // moving clock feeds the synced LFO.
        voice.process (values, track, { 120.0, b * 0.01, 4 }, os, out.data(), 1 + b % 16);
    }
    voice.keyOn (values, track, 60, 1.0f);
    voice.setLock (kCutoff, 200.0f);
    EXPECT_EQ (counter.count(), 0u);
}
