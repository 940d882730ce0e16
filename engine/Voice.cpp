// The voice's notes and state: rate, reset, locks, note start and slide and gate off (the
// render decision is in Voice.h). The per-sub-block setup is in VoiceBlock.cpp, the sample
// loop in VoiceSamples.cpp.
#include "engine/Voice.h"

#include "engine/Dsp.h"
#include "engine/VoiceMaths.h"

#include <algorithm>
#include <cmath>

namespace vesk::pelquen
{
namespace
{
using dsp::clamp;
using namespace voice;
} // namespace

void Voice::setRate (double rate) noexcept
{
    osRate = rate > 0.0 ? rate : 4.0 * 48000.0;
    const double F = osRate;
    thumpDecay = (float) std::exp (-1.0 / (0.007 * F));
    weightCoeff = (float) dsp::onePoleFromHz (110.0, F);
    gateCoeff = (float) dsp::onePoleCoeff (0.0015, F);
    smoothCoeff = (float) dsp::onePoleCoeff (0.004, F);
    env = EnvCoeffs {};
    settings.valid = false;
    filter2Start.validG = filter2Start.validGain = false;
    cachedGlide = -1.0f;
    glideCoeff = 1.0;
}

void Voice::prepare (double oversampledRate) noexcept
{
    const std::uint32_t keptSeed = seed;
    *this = Voice (keptSeed);
    setRate (oversampledRate);
}

void Voice::setLock (int entry, float value) noexcept
{
    if (entry < 0 || entry >= kNumTrackEntries)
        return;
    locks[entry] = value;
    lockMask |= (std::uint64_t) 1 << entry;
    keyHeldFor = 0;
}

void Voice::startNote() noexcept
{
    filterStage = stageAttack;
    filterLevel = 0.0f;
    ampStage = stageAttack; // the attack restarts from the current level
    thumpEnv = 1.0f;
    noteRandom[0] = dsp::randomBipolar (seed);
    noteRandom[1] = dsp::randomBipolar (seed);
}

bool Voice::trigger (const Values& values, int track, int note, float vel, bool accented, bool slide) noexcept
{
    const bool slides = gate && slide;
    keyHeldFor = 0; // the note, velocity, accent and the note's random values are in the key
    targetNote = (float) clamp (note, 0, 127);
    const float g = finiteOr0 (read (values, track, kGlide));

    if (slides)
    {
        // A slide keeps envelopes, pitch, THUMP and the note's random values going.
        glide = std::max (g, 0.07f);
    }
    else
    {
        glide = g;
        if (g < 0.001f)
            pitch = targetNote;
        startNote();
    }

    gate = true;
    snap = true;
    const float v = (accented && vel < 1.0f) ? 1.0f : vel;
    velocity = clamp (v, 0.0f, 1.0f);
    accent = accented ? 1.0f : 0.0f;
    return slides;
}

void Voice::keyOn (const Values& values, int track, int note, float vel) noexcept
{
    clearLocks();
    trigger (values, track, note, vel, false, false);
}

void Voice::gateOff() noexcept
{
    gate = false;
    if (filterStage != stageIdle)
        filterStage = stageRelease;
    if (ampStage != stageIdle)
        ampStage = stageRelease;
}
} // namespace vesk::pelquen
