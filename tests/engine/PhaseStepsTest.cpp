// Moving a phase on by many steps at once must give the bits of the steps taken one after
// another, wraps, powers of two and rounding ties included.

#include "engine/Dsp.h"
#include "engine/PhaseSteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace
{
// The sample loops' own form.
double oneByOne (double phase, double step, int n)
{
    for (int i = 0; i < n; ++i)
    {
        phase += step;
        if (phase >= 1.0)
            phase -= 1.0;
    }
    return phase;
}

void expectSameBits (double phase, double step, int n)
{
    const double want = oneByOne (phase, step, n);
    const double got = vesk::dsp::stepPhase (phase, step, n);
    EXPECT_EQ (std::memcmp (&want, &got, sizeof want), 0)
        << std::hexfloat << "phase " << phase << " step " << step << " n " << n << ": " << got << " for " << want;
}

// The unit of the last place of doubles in [2^e, 2^(e+1)).
double unitAt (int e) { return std::ldexp (1.0, e - 52); }
} // namespace

TEST (PhaseSteps, ManyStepsGiveTheBitsOfOneAfterAnother)
{
    struct Row
    {
        const char* name;
        double phase, step;
        int n;
    };
    const double u = unitAt (-2); // of phases in 0.25..0.5
    const Row rows[] = {
        { "the echo's flutter", 0.3, 6.3 / 48000.0, 16 },
        { "the reverb's modulation", 0.71, 0.31 / 48000.0, 16 },
        { "from zero", 0.0, 0.17 / 48000.0, 16 },
        { "across a power of two", 0.5 - 3.0e-6, 1.0e-6, 16 },
        { "onto a power of two", 0.5 - 16.0 * unitAt (-2), unitAt (-2), 16 },
        { "wrapping past 1", 1.0 - 2.0e-5, 6.3 / 48000.0, 16 },
        { "onto 1", 1.0 - 4.0 * unitAt (-1), unitAt (-1), 4 },
        { "a tie with an even start", 0.25, 3.0 * u + 0.5 * u, 16 },
        { "a tie with an odd start", 0.25 + u, 3.0 * u + 0.5 * u, 16 },
        { "a step below half a unit", 0.3, 0.25 * u, 16 },
        { "a step of half a unit", 0.3, 0.5 * u, 16 },
        { "no step", 0.3, 0.0, 16 },
        { "one step", 0.9, 0.05, 1 },
        { "a long run", 0.01, 1.0e-7, 100000 },
        { "a tiny phase", 1.0e-300, 1.0e-302, 16 },
        { "no steps at all", 0.4, 0.01, 0 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        expectSameBits (row.phase, row.step, row.n);
        // the same again on the audio thread's flushing of denormals
        vesk::dsp::ScopedFlushDenormals noDenormals;
        expectSameBits (row.phase, row.step, row.n);
    }
}

TEST (PhaseSteps, RandomPhasesAndStepsOfEveryMagnitude)
{
    std::mt19937_64 rng (17);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::uniform_int_distribution<int> magnitude (-40, -1);
    for (int c = 0; c < 200000; ++c)
    {
        const double phase = std::ldexp (unit (rng), magnitude (rng) / 4);
        // steps from a few units of the phase's last place up to a tenth of a turn, some of
        // them on a tie
        double step = std::ldexp (unit (rng), magnitude (rng));
        if (c % 7 == 0)
        {
            int e = 0;
            std::frexp (phase, &e);
            const double u = unitAt (e - 1);
            step = (std::floor (step / u) + 0.5) * u;
        }
        const int n = c % 5 == 0 ? 1 + c % 97 : 16;
        expectSameBits (phase, step, n);
        if (HasFailure())
            return;
    }
}
