#include "engine/TapeEcho.h"

#include "engine/Dsp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vesk
{
namespace
{
constexpr double twoPi = 6.283185307179586;

inline float catmullRom (const float* memory, int h, double position)
{
    const int i = static_cast<int> (position);
    const float f = static_cast<float> (position - i);
    float y0, y1, y2, y3;
    if (i >= 1 && i + 2 < h)
    {
        y0 = memory[i - 1];
        y1 = memory[i];
        y2 = memory[i + 1];
        y3 = memory[i + 2];
    }
    else
    {
        y0 = memory[(i - 1 + h) % h];
        y1 = memory[i % h];
        y2 = memory[(i + 1) % h];
        y3 = memory[(i + 2) % h];
    }
    return y1 + f * (0.5f * (y2 - y0) + f * (y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3 + f * (0.5f * (y3 - y0) + 1.5f * (y1 - y2))));
}

inline double wrapRead (double position, int h)
{
    while (position < 0.0)
        position += h;
    return position;
}

inline float saturate (float y, float k)
{
    return dsp::saturate (y * k) / k;
}
} // namespace

void TapeEcho::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    const auto length = static_cast<std::size_t> (static_cast<int> (4.0 * sampleRate) + 16);
    bufferL.assign (length, 0.0f);
    bufferR.assign (length, 0.0f);
    glide[0] = 1.0 - std::exp (-1.0 / (0.12 * sampleRate));
    glide[1] = 1.0 - std::exp (-1.0 / (0.01 * sampleRate));
    reset();
}

void TapeEcho::reset()
{
    std::fill (bufferL.begin(), bufferL.end(), 0.0f);
    std::fill (bufferR.begin(), bufferR.end(), 0.0f);
    writeIndex = 0;
    delay = 0.0;
    wowPhase = flutterPhase = 0.0;
    toneL = toneR = lowCutL = lowCutR = tone2L = tone2R = 0.0f;
    reversePhase = 0.0;
    quietRun = static_cast<int> (bufferL.size());
}

bool TapeEcho::silent() const noexcept
{
    return quietRun >= static_cast<int> (bufferL.size()) && toneL == 0.0f && toneR == 0.0f && lowCutL == 0.0f
           && lowCutR == 0.0f && tone2L == 0.0f && tone2R == 0.0f;
}

// What process does on silence with silent memories, without the reads and writes: the
// delay, the heads and the phases move on. The phases stay in 0..1 and step by far less
// than a turn, so taking off their whole part is taking off 1 once they reach it.
void TapeEcho::passSilence (int n, double target, double v, double wowStep, double flutterStep) noexcept
{
    const int h = static_cast<int> (bufferL.size());
    if (currentType == reverse)
    {
        for (int j = 0; j < n; ++j)
        {
            delay += (target - delay) * v;
            reversePhase += 1.0 / std::max (delay, 64.0);
            if (reversePhase >= 1.0)
                reversePhase -= 1.0;
        }
    }
    else if (delay + (target - delay) * v != delay) // else the glide has come to rest
    {
        for (int j = 0; j < n; ++j)
            delay += (target - delay) * v;
    }
    for (int j = 0; j < n; ++j)
    {
        wowPhase += wowStep;
        if (wowPhase >= 1.0)
            wowPhase -= 1.0;
        flutterPhase += flutterStep;
        if (flutterPhase >= 1.0)
            flutterPhase -= 1.0;
    }
    writeIndex = static_cast<int> ((writeIndex + static_cast<long long> (n)) % h);
    quietRun = std::min (quietRun + n, h);
}

bool TapeEcho::process (const float* inL, const float* inR, float* outL, float* outR, int n, const Params& params)
{
    if (bufferL.empty())
        return false;

    const int type = params.type < tape ? tape : (params.type > reverse ? reverse : params.type);
    if (type != currentType)
    {
        currentType = type;
        reset();
    }

    const int h = static_cast<int> (bufferL.size());
    const int m = h - 8;
    const double longest = type == reverse ? h / 2 - 8 : m;
    const double target = ! (params.time >= 1.0) ? 1.0 : std::min (params.time, longest);
    if (delay <= 0.0)
        delay = target;

    if (n < 1)
        return false;

    const double sr = sampleRate;
    const double v = glide[type == digital ? 1 : 0];
    const double wowStep = (type == bucket ? 0.9 : 0.55) / sr;
    const double flutterStep = 6.3 / sr;
    if (skipSilence && silent() && dsp::allZero (inL, n) && dsp::allZero (inR, n))
    {
        passSilence (n, target, v, wowStep, flutterStep);
        return true;
    }

    float toneHz = params.tone;
    if (type == bucket)
        toneHz = std::min (toneHz, 3000.0f);
    toneHz = dsp::clamp (toneHz, 200.0f, 16000.0f);
    const float g = static_cast<float> (1.0 - std::exp (-twoPi * toneHz / sr));

    const double lowCutHz = type == digital ? 30.0 : (type == bucket ? 140.0 : 90.0);
    const float lowCutCoeff = static_cast<float> (1.0 - std::exp (-twoPi * lowCutHz / sr));

    double depth = 0.0;
    if (type == bucket)
        depth = params.wow < 0.0f ? 0.0 : (params.wow > 1.0f ? 0.35 : 0.35 * params.wow);
    else if (type != digital)
        depth = dsp::clamp (static_cast<double> (params.wow), 0.0, 1.0);

    const float k = type == bucket ? 1.8f : 1.1f;
    const float fb = dsp::clamp (params.feedback, 0.0f, 1.05f);
    const bool linear = type == digital && fb <= 1.0f;
    const float level = params.level;

    const double wowSwing = 0.0035 * sr * depth;
    const double flutterSwing = 0.0006 * sr * depth;
    const bool modulated = depth > 0.0;

    float* const bl = bufferL.data();
    float* const br = bufferR.data();
    std::uint32_t written = 0;

    // The two sines turn on by rotation from sample to sample; both are taken afresh from
    // the library at every call, so the rotation never runs far.
    double wowSin = 0.0, wowCos = 1.0, flutterSin = 0.0, flutterCos = 1.0;
    double wowRotSin = 0.0, wowRotCos = 1.0, flutterRotSin = 0.0, flutterRotCos = 1.0;
    if (modulated && type != reverse)
    {
        wowSin = std::sin (twoPi * wowPhase);
        wowCos = std::cos (twoPi * wowPhase);
        flutterSin = std::sin (twoPi * flutterPhase);
        flutterCos = std::cos (twoPi * flutterPhase);
        wowRotSin = std::sin (twoPi * wowStep);
        wowRotCos = std::cos (twoPi * wowStep);
        flutterRotSin = std::sin (twoPi * flutterStep);
        flutterRotCos = std::cos (twoPi * flutterStep);
    }

    for (int j = 0; j < n; ++j)
    {
        const int i = writeIndex;
        delay += (target - delay) * v;

        float eL, eR;
        if (type == reverse)
        {
            const double window = std::max (delay, 64.0);
            const double a = reversePhase - std::floor (reversePhase);
            double b = reversePhase + 0.5;
            b -= std::floor (b);
            const double offA = dsp::clamp (2.0 * a * window + 1.0, 1.0, static_cast<double> (m));
            const double offB = dsp::clamp (2.0 * b * window + 1.0, 1.0, static_cast<double> (m));
            const float wA = static_cast<float> (1.0 - std::abs (2.0 * a - 1.0));
            const float wB = static_cast<float> (1.0 - std::abs (2.0 * b - 1.0));
            const double posA = wrapRead (i - offA, h);
            const double posB = wrapRead (i - offB, h);
            eL = wA * catmullRom (bl, h, posA) + wB * catmullRom (bl, h, posB);
            eR = wA * catmullRom (br, h, posA) + wB * catmullRom (br, h, posB);
            reversePhase += 1.0 / window;
            reversePhase -= std::floor (reversePhase);
        }
        else
        {
            double d = delay;
            if (modulated)
            {
                d += wowSwing * wowSin + flutterSwing * flutterSin;
                const double ws = wowSin * wowRotCos + wowCos * wowRotSin;
                wowCos = wowCos * wowRotCos - wowSin * wowRotSin;
                wowSin = ws;
                const double fs = flutterSin * flutterRotCos + flutterCos * flutterRotSin;
                flutterCos = flutterCos * flutterRotCos - flutterSin * flutterRotSin;
                flutterSin = fs;
            }
            d = dsp::clamp (d, 1.0, static_cast<double> (m));
            const double pos = wrapRead (i - d, h);
            eL = catmullRom (bl, h, pos);
            eR = catmullRom (br, h, pos);
        }

        float xL = (toneL += (eL - toneL) * g);
        float xR = (toneR += (eR - toneR) * g);
        if (type == bucket)
        {
            xL = (tone2L += (xL - tone2L) * g);
            xR = (tone2R += (xR - tone2R) * g);
        }
        lowCutL += (xL - lowCutL) * lowCutCoeff;
        lowCutR += (xR - lowCutR) * lowCutCoeff;
        const float hL = xL - lowCutL;
        const float hR = xR - lowCutR;

        float fbL, fbR;
        if (linear)
        {
            fbL = dsp::clamp (fb * hL, -2.0f, 2.0f);
            fbR = dsp::clamp (fb * hR, -2.0f, 2.0f);
        }
        else
        {
            fbL = saturate (fb * hL, k);
            fbR = saturate (fb * hR, k);
        }

        const float sL = inL != nullptr ? inL[j] : 0.0f;
        const float sR = inR != nullptr ? inR[j] : 0.0f;
        if (params.pingPong)
        {
            bl[i] = (sL + sR) * 0.5f + fbR;
            br[i] = fbL;
        }
        else
        {
            bl[i] = sL + fbL;
            br[i] = sR + fbR;
        }
        written |= dsp::bitsOf (bl[i]) | dsp::bitsOf (br[i]);
        writeIndex = i + 1 == h ? 0 : i + 1;

        if (type == bucket)
        {
            outL[j] += hL * level;
            outR[j] += hR * level;
        }
        else
        {
            outL[j] += eL * level;
            outR[j] += eR * level;
        }

        wowPhase += wowStep;
        wowPhase -= std::floor (wowPhase);
        flutterPhase += flutterStep;
        flutterPhase -= std::floor (flutterPhase);
    }
    quietRun = (written & 0x7FFFFFFFu) == 0 ? std::min (quietRun + n, h) : 0;
    for (float* state : { &toneL, &toneR, &tone2L, &tone2R, &lowCutL, &lowCutR })
        *state = dsp::flushTiny (*state);
    return false;
}
} // namespace vesk
