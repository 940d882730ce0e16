#include "engine/HalfBand.h"

#include <cmath>

namespace vesk::pelquen
{
namespace
{
struct Taps
{
    float c[HalfBand::numTaps];

    Taps() noexcept
    {
        constexpr int n = HalfBand::numTaps;
        constexpr int centre = n / 2;
        const double pi = 3.14159265358979323846;
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double w = 0.42 - 0.5 * std::cos (2.0 * pi * i / (n - 1)) + 0.08 * std::cos (4.0 * pi * i / (n - 1));
            double s = 1.0;
            if ((i - centre) % 2 == 0 && i != centre)
                s = 0.0; // the sinc's zeros, made exact so the sums can skip them
            else if (i != centre)
            {
                const double x = (i - centre) * pi / 2.0;
                s = std::sin (x) / x;
            }
            c[i] = (float) (w * s);
            sum += (double) c[i];
        }
        for (int i = 0; i < n; ++i)
            c[i] = (float) ((double) c[i] / sum);
    }
};

// Every tap an even distance from the centre, other than the centre, is exactly zero.
constexpr bool isLiveTap (int k) noexcept { return ((k - HalfBand::numTaps / 2) & 1) != 0 || k == HalfBand::numTaps / 2; }
} // namespace

const float* HalfBand::coefficients() noexcept
{
    static const Taps taps; // one-time, thread-safe initialisation
    return taps.c;
}

void HalfBand::reset() noexcept
{
    for (auto& h : history)
        h = 0.0f;
    writeIndex = 0;
}

float HalfBand::push (float a, float b) noexcept
{
    const float* coeffs = coefficients();
    int w = writeIndex;
    history[w] = a;
    history[w + numTaps] = a;
    w = w + 1 == numTaps ? 0 : w + 1;
    history[w] = b;
    history[w + numTaps] = b;
    w = w + 1 == numTaps ? 0 : w + 1;
    writeIndex = w;

    const float* h = history + w; // oldest first
    float acc = 0.0f;
    for (int k = 0; k < numTaps; ++k)
        if (isLiveTap (k))
            acc += coeffs[k] * h[k];
    return acc;
}

void HalfBand::process (const float* in, float* out, int numOut) noexcept
{
    // Same sums as push(), term by term in tap order, but computed for a run of outputs
    // at once: the window is split into even and odd samples so the inner loop over
    // outputs has unit stride and vectorises.
    constexpr int chunk = 32;
    const float* coeffs = coefficients();

    while (numOut > 0)
    {
        const int n = numOut < chunk ? numOut : chunk;
        float x[numTaps + 2 * chunk];
        for (int k = 0; k < numTaps; ++k)
            x[k] = history[writeIndex + k];
        for (int i = 0; i < 2 * n; ++i)
            x[numTaps + i] = in[i];

        float even[(numTaps + 2 * chunk + 1) / 2];
        float odd[(numTaps + 2 * chunk) / 2];
        const int total = numTaps + 2 * n;
        for (int m = 0; 2 * m < total; ++m)
            even[m] = x[2 * m];
        for (int m = 0; 2 * m + 1 < total; ++m)
            odd[m] = x[2 * m + 1];

        // out[j] = sum over k of coeffs[k] * x[2j + 2 + k]
        float acc[chunk];
        for (int j = 0; j < n; ++j)
            acc[j] = 0.0f;
        for (int k = 0; k < numTaps; ++k)
        {
            if (! isLiveTap (k))
                continue;
            const float c = coeffs[k];
            const float* src = (k & 1) == 0 ? even + 1 + k / 2 : odd + 1 + (k - 1) / 2;
            for (int j = 0; j < n; ++j)
                acc[j] += c * src[j];
        }

        // Store the newest inputs where push() would have put them.
        const int fresh = 2 * n;
        int w = writeIndex;
        const int skip = fresh > numTaps ? fresh - numTaps : 0;
        w = (w + skip) % numTaps;
        for (int i = skip; i < fresh; ++i)
        {
            history[w] = x[numTaps + i];
            history[w + numTaps] = x[numTaps + i];
            w = w + 1 == numTaps ? 0 : w + 1;
        }
        writeIndex = w;

        for (int j = 0; j < n; ++j)
            out[j] = acc[j];

        in += 2 * n;
        out += n;
        numOut -= n;
    }
}
} // namespace vesk::pelquen
