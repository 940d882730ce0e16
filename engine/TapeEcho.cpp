// The echo's set-up and calls. Its per-sample loop (TapeEchoLanes-inl.h) is compiled once
// per instruction set (Highway's foreach_target, which includes this file once per target);
// the echo picks the best one the machine has at run time.
#undef HWY_TARGET_INCLUDE
// foreach_target includes this path once per instruction set, so it has to resolve to this very
// file: moving or renaming the file means changing the string too.
#define HWY_TARGET_INCLUDE "engine/TapeEcho.cpp"
#include <hwy/foreach_target.h>

#include "engine/TapeEcho.h"
#include "engine/TapeEchoLanes-inl.h"
#include "engine/TapeEchoPair-inl.h"
#include "engine/TapeEchoShared.h"

#include "engine/Dsp.h"
#include "engine/PhaseSteps.h"

#include <hwy/highway.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

// Functions from here to HWY_AFTER_NAMESPACE are compiled with the current target's instructions
// enabled; vector code outside the pair would not be.
HWY_BEFORE_NAMESPACE();
namespace vesk::HWY_NAMESPACE
{

// Highway's export macros want a plain function per target.
void EchoLanes (TapeEcho::State& s, const TapeEcho::Block& b, const float* inL, const float* inR, float* outL, float* outR,
                int n)
{
    runEcho (s, b, inL, inR, outL, outR, n);
}

void EchoPairLanes (TapeEcho::State& sa, const TapeEcho::Block& ba, const float* const (&inA)[2], float* const (&outA)[2],
                    TapeEcho::State& sb, const TapeEcho::Block& bb, const float* const (&inB)[2], float* const (&outB)[2],
                    int n)
{
    runEchoPair (sa, ba, inA, outA, sb, bb, inB, outB, n);
}
} // namespace vesk::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vesk
{
// Each export builds a table of the per-target forms for HWY_DYNAMIC_DISPATCH to choose from. It
// sits under HWY_ONCE because one table has to cover the forms of every pass.
HWY_EXPORT (EchoLanes);
HWY_EXPORT (EchoPairLanes);

void TapeEcho::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    // At 44100 Hz this gives 176416 frames. The 16 extra leave room for the 8 frames startCall
    // keeps back from the longest delay.
    s.length = static_cast<int> (4.0 * sampleRate) + 16;
    // Frame f starts at float 2 (f + 1), so this comes to length + 4 frames of two floats: one
    // guard in front, the ring, three guards behind.
    s.memory.assign (static_cast<std::size_t> (frameAt (s.length + 3)), 0.0f);
    // Time constants of 120 ms and 10 ms: at 44100 Hz the first closes about 63 % of the gap to a
    // new delay in 5292 samples.
    glide[0] = 1.0 - std::exp (-1.0 / (0.12 * sampleRate));
    glide[1] = 1.0 - std::exp (-1.0 / (0.01 * sampleRate));
    const double sr = sampleRate;
    phaseSteps.wow[0] = 0.55 / sr;
    phaseSteps.wow[1] = 0.9 / sr;
    phaseSteps.flutter = 6.3 / sr;
    // Has to follow the sizing, since reset takes the quiet run from s.length.
    reset();
}

float TapeEcho::OnePoleCoeff::at (double newHz, double newRate) noexcept
{
    // The starting hz of -1 matches no frequency asked for here, so the first call always works
    // the coefficient out.
    if (newHz != hz || newRate != rate)
    {
        hz = newHz;
        rate = newRate;
        g = static_cast<float> (dsp::onePoleFromHz (hz, rate));
    }
    return g;
}

void TapeEcho::reset()
{
    std::fill (s.memory.begin(), s.memory.end(), 0.0f);
    s.writeIndex = 0;
    s.delay = 0.0;
    s.wowPhase = s.flutterPhase = 0.0;
    s.toneL = s.toneR = s.lowCutL = s.lowCutR = s.tone2L = s.tone2R = 0.0f;
    s.reversePhase = 0.0;
    // Cleared memories count as a full length of silence, so a fresh echo can pass silence over at
    // once.
    quietRun = s.length;
}

// What process does on silence with silent memories, without the reads and writes: the
// delay, the heads and the phases move on.
void TapeEcho::passSilence (int n, double target, double v, double wowStep, double flutterStep) noexcept
{
    const int h = s.length;
    if (currentType == reverse)
    {
        for (int j = 0; j < n; ++j)
        {
            s.delay += (target - s.delay) * v;
            // The same 64-sample floor on the window as in the loop, so the reverse heads stand
            // where the loop would have left them.
            s.reversePhase += 1.0 / std::max (s.delay, 64.0);
            if (s.reversePhase >= 1.0)
                s.reversePhase -= 1.0;
        }
    }
    else if (s.delay + (target - s.delay) * v != s.delay) // else the glide has come to rest
    {
        for (int j = 0; j < n; ++j)
            s.delay += (target - s.delay) * v;
    }
    s.wowPhase = dsp::stepPhase (s.wowPhase, wowStep, n);
    s.flutterPhase = dsp::stepPhase (s.flutterPhase, flutterStep, n);
    // a sub-block is far shorter than the memory: the index steps on with a compare
    if (n < h)
        s.writeIndex = s.writeIndex + n >= h ? s.writeIndex + n - h : s.writeIndex + n;
    else
        s.writeIndex = static_cast<int> ((s.writeIndex + static_cast<long long> (n)) % h);
    // Held at the length, which is all silent() asks for, so a long silence cannot overflow the
    // count.
    quietRun = std::min (quietRun + n, h);
}

// process's steps, whole in it (and in processPair).
[[gnu::always_inline]] inline bool TapeEcho::startCall (const float* inL, const float* inR, int n, const Params& params, Block& b,
                                 bool& addedNothing) noexcept
{
    addedNothing = false;
    if (s.memory.empty())
        return false;

    const int type = params.type < tape ? tape : (params.type > reverse ? reverse : params.type);
    // A new character starts from cleared memories, so echoes recorded under the old one are cut
    // off rather than replayed. The reset also zeroes the delay, which then snaps to its target
    // below.
    if (type != currentType)
    {
        currentType = type;
        reset();
    }

    const int h = s.length;
    const int m = h - 8;
    // The reverse heads read up to twice the window plus one frame back, hence half the memory. At
    // 44100 Hz the longest window is 88200, so offsets stay within 176401, under m = 176408.
    const double longest = type == reverse ? h / 2 - 8 : m;
    // Written as a negated test so that a NaN time also becomes 1.
    const double target = ! (params.time >= 1.0) ? 1.0 : std::min (params.time, longest);
    if (s.delay <= 0.0)
        s.delay = target;

    // Comes after the character change and the snap, so both take effect even in an empty call.
    if (n < 1)
        return false;

    const double sr = sampleRate;
    const double v = glide[type == digital ? 1 : 0];
    const double wowStep = phaseSteps.wow[type == bucket ? 1 : 0];
    const double flutterStep = phaseSteps.flutter;
    // The echo's own state is tested first, so the input is scanned only when skipping is
    // possible.
    if (skipSilence && silent() && dsp::allZero (inL, n) && dsp::allZero (inR, n))
    {
        passSilence (n, target, v, wowStep, flutterStep);
        addedNothing = true;
        return false;
    }

    b.type = type;
    b.target = target;
    b.v = v;
    // once a step leaves the delay as it is, every later one does too
    b.resting = s.delay + (target - s.delay) * v == s.delay;
    b.wowStep = wowStep;
    b.flutterStep = flutterStep;

    float toneHz = params.tone;
    if (type == bucket)
        toneHz = std::min (toneHz, 3000.0f);
    toneHz = dsp::clamp (toneHz, 200.0f, 16000.0f);
    b.g = toneCoeff.at (toneHz, sr);

    const double lowCutHz = type == digital ? 30.0 : (type == bucket ? 140.0 : 90.0);
    b.lowCut = lowCutCoeff.at (lowCutHz, sr);

    double depth = 0.0;
    if (type == bucket)
        depth = params.wow < 0.0f ? 0.0 : (params.wow > 1.0f ? 0.35 : 0.35 * params.wow);
    else if (type != digital)
        depth = dsp::clamp (static_cast<double> (params.wow), 0.0, 1.0);

    b.k = type == bucket ? 1.8f : 1.1f;
    b.fb = dsp::clamp (params.feedback, 0.0f, 1.05f);
    // With feedback up to 1 the loop cannot grow by itself, so DIGITAL only clamps at plus or
    // minus 2. Above 1 it takes the saturating curve, which holds the build-up in check.
    b.linear = type == digital && b.fb <= 1.0f;
    b.pingPong = params.pingPong;
    b.level = params.level;

    // Peak swings in samples: TAPE at 44100 Hz with wow 0.25 gets about 38.6 from the wow and 6.6
    // from the flutter.
    b.wowSwing = 0.0035 * sr * depth;
    b.flutterSwing = 0.0006 * sr * depth;
    b.modulated = depth > 0.0;
    // The sines and cosines are taken again only when a step changes, as on a move between BUCKET
    // and TAPE or to a new rate. REVERSE is left out because its loop adds no swing to the delay.
    if (b.modulated && type != reverse && (wowStep != rotationFor[0] || flutterStep != rotationFor[1]))
    {
        rotationFor[0] = wowStep;
        rotationFor[1] = flutterStep;
        rotation[0] = std::sin (twoPi * wowStep);
        rotation[1] = std::cos (twoPi * wowStep);
        rotation[2] = std::sin (twoPi * flutterStep);
        rotation[3] = std::cos (twoPi * flutterStep);
    }
    std::copy (std::begin (rotation), std::end (rotation), std::begin (b.rotation));
    return true;
}

[[gnu::always_inline]] inline void TapeEcho::endCall (int n) noexcept
{
    // The mask drops the sign bit, so a written -0 still counts as silence. One other value
    // anywhere in the block restarts the run at 0, even if the block ended in zeros, which errs
    // towards running the loop.
    quietRun = (s.written & 0x7FFFFFFFu) == 0 ? std::min (quietRun + n, s.length) : 0;
    // silent() needs these states to be exactly zero, and a decaying one-pole would otherwise
    // linger at tiny values long after the memories had emptied.
    for (float* state : { &s.toneL, &s.toneR, &s.tone2L, &s.tone2R, &s.lowCutL, &s.lowCutR })
        *state = dsp::flushTiny (*state);
}

bool TapeEcho::process (const float* inL, const float* inR, float* outL, float* outR, int n, const Params& params)
{
    Block b;
    bool addedNothing;
    if (! startCall (inL, inR, n, params, b, addedNothing))
        return addedNothing;
    HWY_DYNAMIC_DISPATCH (EchoLanes) (s, b, inL, inR, outL, outR, n);
    endCall (n);
    return false;
}

void TapeEcho::processPair (TapeEcho& a, const float* aInL, const float* aInR, float* aOutL, float* aOutR,
                            const Params& aParams, bool& aSilent, TapeEcho& b, const float* bInL, const float* bInR,
                            float* bOutL, float* bOutR, const Params& bParams, bool& bSilent, int n)
{
    Block aBlock, bBlock;
    // Both set-ups come before either loop, since only their results show whether the two can
    // share a call. Neither echo may therefore take the other's output of this call as its input.
    const bool aRuns = a.startCall (aInL, aInR, n, aParams, aBlock, aSilent);
    const bool bRuns = b.startCall (bInL, bInR, n, bParams, bBlock, bSilent);
    if (aRuns && bRuns)
    {
        const float* const aIn[2] { aInL, aInR };
        const float* const bIn[2] { bInL, bInR };
        float* const aOut[2] { aOutL, aOutR };
        float* const bOut[2] { bOutL, bOutR };
        HWY_DYNAMIC_DISPATCH (EchoPairLanes) (a.s, aBlock, aIn, aOut, b.s, bBlock, bIn, bOut, n);
    }
    else if (aRuns)
        HWY_DYNAMIC_DISPATCH (EchoLanes) (a.s, aBlock, aInL, aInR, aOutL, aOutR, n);
    else if (bRuns)
        HWY_DYNAMIC_DISPATCH (EchoLanes) (b.s, bBlock, bInL, bInR, bOutL, bOutR, n);
    // An echo that passed silence over has already moved its quiet run on. Calling endCall for it
    // would count the samples twice, or judge them by the written bits of an earlier loop.
    if (aRuns)
        a.endCall (n);
    if (bRuns)
        b.endCall (n);
}
} // namespace vesk
#endif
