// The voice's per-sub-block setup: the settings worked out from the track's entries and
// the note (kept with those inputs), the envelope coefficients, the frequency logs and
// FILTER 2's start values, and what moves from one sub-block to the next (glide, drift,
// synced LFOs, the smoothing targets).
#include "engine/Voice.h"

#include "engine/Dsp.h"
#include "engine/VoiceMaths.h"
#include "model/PelquenPattern.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace vesk::pelquen
{
namespace
{
using dsp::clamp;
using namespace voice;

constexpr float minEnvMs = 0.05f;

// Ids of worked-out settings, never repeated in a run: a voice copied into another engine
// takes its id along with the settings it names.
std::atomic<std::uint64_t> settingsIds { 0 };
} // namespace

void Voice::updateEnvCoeffs (const float (&times)[6]) noexcept
{
    for (int i = 0; i < 6; ++i)
    {
        if (times[i] == env.times[i])
            continue;
        env.times[i] = times[i];
        const bool isAttack = (i == 0 || i == 3);
        const double tau = std::max (times[i], minEnvMs) / 1000.0 / (isAttack ? 0.98 : 6.0);
        env.c[i] = (float) (1.0 - std::exp (-1.0 / (tau * osRate)));
    }
}

void Voice::updateSettings (const Values& values, int track, int beatsPerBar, std::uint64_t run) noexcept
{
    if (run != 0 && run == keyHeldFor && settings.valid)
        return; // nothing the key is made of has moved
    keyHeldFor = run;
    // The track's entries through the locks, as read() gives them.
    Settings::Key k;
    const int t = clamp (track, 0, kNumTracks - 1);
    const float* const firstBlock = values.data() + paramIndex (t, 0);
    const float* const secondBlock = values.data() + paramIndex (t, kTrackFirstBlock);
    std::copy (firstBlock, firstBlock + kTrackFirstBlock, k.entries);
    std::copy (secondBlock, secondBlock + (kNumTrackEntries - kTrackFirstBlock), k.entries + kTrackFirstBlock);
    for (std::uint64_t m = lockMask & ((std::uint64_t (1) << kNumTrackEntries) - 1); m != 0; m &= m - 1)
    {
        const int e = __builtin_ctzll (m);
        k.entries[e] = locks[e];
    }
    k.velocity = velocity;
    k.accent = accent;
    k.targetNote = targetNote;
    k.noteRandom = noteRandom[0];
    k.beatsPerBar = beatsPerBar;
    static_assert (sizeof (Settings::Key) == (kNumTrackEntries + 5) * 4, "no padding: keys compare as bytes");
    if (settings.valid && std::memcmp (&k, &settings.key, sizeof k) == 0)
        return;
    settings.key = k;
    settings.valid = true;
    computeSettings();
}

void Voice::computeSettings() noexcept
{
    Block& b = settings.block;
    const double F = osRate;
    const float* const e = settings.key.entries;
    auto raw = [e] (int entry) { return e[entry]; };
    auto P = [e] (int entry) { return finiteOr0 (e[entry]); };
    auto choice = [e] (int entry, int lo, int hi) { return clamp (dsp::roundHalfEven (e[entry]), lo, hi); };

    b.targetNote = targetNote;

    const float driftAmt = P (kDrift);
    settings.driftAmt = driftAmt;
    const float timeScale = 1.0f + driftAmt * 0.14f * noteRandom[0];
    {
        const float times[6] = { P (kFAttack) * timeScale, P (kFDecay) * timeScale, P (kFRelease) * timeScale,
                                 P (kAAttack), P (kADecay) * timeScale, P (kARelease) * timeScale };
        updateEnvCoeffs (times);
    }
    std::copy (env.c, env.c + 6, b.envCoeff);
    b.filterSustain = P (kFSustain);
    b.ampSustain = P (kASustain);

    // LFOs: synced ones take their phase from the clock (prepareBlock), free ones carry on.
    const int syncEntry[2] = { kLfo1Sync, kLfo2Sync };
    const int rateEntry[2] = { kLfo1Rate, kLfo2Rate };
    const int waveEntry[2] = { kLfo1Wave, kLfo2Wave };
    const int destEntry[2] = { kLfo1Dest, kLfo2Dest };
    for (int k = 0; k < 2; ++k)
    {
        auto& lfo = b.lfo[k];
        const double C = getLfoSyncBeats (choice (syncEntry[k], 0, 11), settings.key.beatsPerBar);
        settings.syncBeats[k] = C;
        lfo.wave = choice (waveEntry[k], 0, 5);
        lfo.dest = dsp::roundHalfEven (raw (destEntry[k]));
        lfo.synced = C > 0.0;
        lfo.start = 0.0;
        lfo.inc = lfo.synced ? 0.0 : P (rateEntry[k]) / F;
    }

    const float keyTrack = P (kKey) * (targetNote - 60.0f) / 12.0f;
    settings.keyTrack = keyTrack;
    b.filter2Type = dsp::roundHalfEven (raw (kF2Type));
    auto& logs = frequencyLogs;
    const float cutoffIn = P (kCutoff), f2In = P (kF2Freq);
    if (cutoffIn != logs.cutoff || f2In != logs.f2 || keyTrack != logs.keyTrack || b.filter2Type != logs.f2Type)
    {
        logs.cutoff = cutoffIn;
        logs.f2 = f2In;
        logs.keyTrack = keyTrack;
        logs.f2Type = b.filter2Type;
        logs.cutoffBase = std::log2 (std::max (cutoffIn, 20.0f));
        float f2 = f2In;
        if (b.filter2Type == 0)
        {
            f2 = clamp (f2, 20.0f, 18000.0f);
            if (f2 > 220.0f)
            {
                // The top of the range maps onto 0.7 x the tracked main cutoff; 220 Hz stays put.
                const double H = 0.7 * std::exp2 ((double) logs.cutoffBase + keyTrack);
                f2 = (float) (220.0 * std::pow (std::max (H / 220.0, 1.0), std::log (f2 / 220.0) / 4.4044995));
            }
        }
        logs.log2F2 = std::log2 (std::max (f2, 20.0f));
    }

    b.envDepth = P (kEnvAmount) * 8.0f * (0.6f + 0.4f * velocity) * (1.0f + 0.35f * accent);
    b.thumpAmount = P (kThump);
    b.thumpDepth = (10.0f + 6.0f * accent) * b.thumpAmount;
    b.maxCutoff = (float) std::min (0.3 * F, 20000.0);
    b.maxFilter2 = (float) (0.24 * F);
    b.filter2Damping = 2.0f - 1.9f * P (kF2Res);

    const float target[numSmoothed] = { logs.cutoffBase, P (kResonance), P (kDrive), logs.log2F2, P (kWeight),
                                        P (kLfo1Depth), P (kLfo2Depth), P (kResBass) };
    std::copy (target, target + numSmoothed, b.target);

    b.wave1 = choice (kOsc1Wave, 0, 2);
    b.wave2 = choice (kOsc2Wave, 0, 3);
    b.tune1 = P (kOsc1Tune) + P (kOsc1Fine) / 100.0f;
    b.tune2 = P (kOsc2Tune) + P (kOsc2Fine) / 100.0f;
    b.pw1 = P (kOsc1Pw);
    b.pw2 = P (kOsc2Pw);
    b.level1 = P (kOsc1Level);
    b.level2 = P (kOsc2Level);
    b.subLevel = P (kSub);
    b.noiseLevel = P (kNoise);
    const float fold1 = P (kFold1), fold2 = P (kFold2);
    b.fold1 = fold1 > 0.0005f;
    b.fold2 = fold2 > 0.0005f && b.wave2 != 3; // NOISE is never folded
    b.fold1Gain = 1.0f + 5.0f * fold1;
    b.fold1Mix = std::min (4.0f * fold1, 1.0f);
    b.fold2Gain = 1.0f + 5.0f * fold2;
    b.fold2Mix = std::min (4.0f * fold2, 1.0f);
    b.sync = raw (kSync) >= 0.5f;
    b.filterFm = P (kFilterFm);
    b.vca = choice (kVca, 0, 2);
    b.velocityGain = 0.35f + 0.65f * velocity;
    b.accentGain = 0.6f * (1.0f + 0.25f * accent);

    b.incScale = (float) (440.0 / F);
    b.piOverF = dsp::pi / (float) F;
    b.filter2Modulated = b.lfo[0].dest == destFilter2 || b.lfo[1].dest == destFilter2;
    settings.fastRate = b.maxCutoff <= 0.24f * (float) F;

    b.thumpDecay = thumpDecay;
    b.weightCoeff = weightCoeff;
    b.gateCoeff = gateCoeff;
    b.smoothCoeff = smoothCoeff;
    b.settingsId = settingsIds.fetch_add (1, std::memory_order_relaxed) + 1;
}

void Voice::prepareBlock (const Values& values, int track, const Clock& clock, Block& into, std::uint64_t run) noexcept
{
    const double F = osRate;
    updateSettings (values, track, clock.beatsPerBar, run);
    Block& b = into;
    if (b.settingsId != settings.block.settingsId)
        b = settings.block;

    b.glideCoeff = 1.0;
    if (glide >= 0.001f)
    {
        if (glide != cachedGlide)
        {
            cachedGlide = glide;
            glideCoeff = 1.0 - std::exp (-1.0 / (glide * F / 3.0));
        }
        b.glideCoeff = glideCoeff;
    }

    // Drift: new targets every 25 sub-blocks, approached by 4 % per sub-block.
    const std::int32_t oldCounter = driftCounter++;
    if (oldCounter > 23)
    {
        driftCounter = 0;
        for (auto& t : driftTarget)
            t = dsp::randomBipolar (seed);
    }
    for (int i = 0; i < 3; ++i)
        drift[i] += (driftTarget[i] - drift[i]) * 0.04f;

    for (int k = 0; k < 2; ++k)
    {
        auto& lfo = b.lfo[k];
        if (! lfo.synced)
            continue;
        const double C = settings.syncBeats[k];
        lfo.start = clock.position / C;
        lfo.inc = (clock.tempo / 60.0 / F) / C;
    }

    if (snap)
    {
        std::copy (b.target, b.target + numSmoothed, smoothed);
        snap = false;
    }
    b.smoothing = ! std::equal (b.target, b.target + numSmoothed, smoothed);

    const float driftAmt = settings.driftAmt;
    b.drift1 = 0.12f * driftAmt * drift[0];
    b.drift2 = 0.1f * driftAmt * drift[1];
    b.cutoffOffset = settings.keyTrack + driftAmt * (0.18f * drift[2] + 0.12f * noteRandom[1]);
    b.gateTarget = gate ? 1.0f : 0.0f;

    // The second filter's values at the block start, worked out again when what they come
    // from moves.
    auto& f2 = filter2Start;
    if (! f2.validG || dsp::bitsOf (smoothed[smFilter2]) != f2.f2)
    {
        f2.f2 = dsp::bitsOf (smoothed[smFilter2]);
        f2.validG = true;
        f2.g = filter2G (b, smoothed[smFilter2]);
    }
    const std::uint32_t drive = dsp::bitsOf (smoothed[smDrive]), res = dsp::bitsOf (smoothed[smResonance]),
                             resBass = dsp::bitsOf (smoothed[smResBass]);
    if (! f2.validGain || drive != f2.drive || res != f2.res || resBass != f2.resBass)
    {
        f2.drive = drive;
        f2.res = res;
        f2.resBass = resBass;
        f2.validGain = true;
        f2.gain = filter2Gain (smoothed);
    }
    b.filter2G = f2.g;
    b.filter2Gain = f2.gain;
    // Below G = 1/2 (cutoffs under a quarter of F) a stage's state never leaves the bounds of
    // its input and its start, and the first stage's clipper bounds the rest by 1.
    b.fastLadder = settings.fastRate && std::abs (ladder[0]) <= 2.8f && std::abs (ladder[1]) <= 2.8f
                   && std::abs (ladder[2]) <= 2.8f;
}
} // namespace vesk::pelquen
