// Every factory preset, played from its own pattern, must come out audible, finite
// and below full scale at the common sample rates.

#include "engine/Engine.h"
#include "support/EngineRig.h"
#include "model/PelquenParams.h"
#include "model/PelquenPresets.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk::pelquen;

namespace
{
struct Case
{
    int preset;
    double rate;
};

// Gives 102 cases, 34 presets at three rates each. The test body checks the real list against the
// same literal 34, so adding a preset means changing both numbers.
std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (int p = 0; p < 34; ++p)
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
            cases.push_back ({ p, rate });
    return cases;
}

class FactoryPresetRender : public ::testing::TestWithParam<Case>
{
};
} // namespace

TEST_P (FactoryPresetRender, IsAudibleFiniteAndBelowFullScale)
{
    const auto [index, rate] = GetParam();
    const auto& presets = getFactoryPresets();
    // A fatal check: a shorter list stops the case here, before the index below can run past its
    // end.
    ASSERT_EQ (presets.size(), 34u);
    const auto& preset = presets[(size_t) index];
    SCOPED_TRACE (preset.name.toStdString());

    auto [values, bank] = vesk::test::presetSetup (preset);

    constexpr int block = 512;
    auto engine = std::make_unique<Engine>();
    // Has to come before process, because an unprepared engine renders silence and the rms check
    // at the end would fail.
    engine->prepare (rate, block);
    engine->pushBank (bank);

    juce::AudioBuffer<float> buffer (2, block);
    const juce::MidiBuffer midi;
    const Transport transport;

    // Stopped for one block, then playing: the clock starts at the pattern's beginning.
    values[kPlay] = 0.0f;
    engine->process (values, buffer, midi, transport);
    values[kPlay] = 1.0f;

    // Two bars at the preset's own tempo.
    const double tempo = std::max (1.0f, values[kTempo]);
    // Eight quarter notes: at 120 BPM and 48000 Hz that is 4 seconds, or 192000 samples.
    const auto samples = (long long) (2 * 4 * 60.0 / tempo * rate);

    float peak = 0.0f;
    double energy = 0.0;
    long long nonFinite = 0;
    // Only whole blocks are rendered, so the last may run past the end: at 120 BPM and 44100 Hz,
    // 176400 samples take 345 blocks, or 176640 samples.
    for (long long done = 0; done < samples; done += block)
    {
        engine->process (values, buffer, midi, transport);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* x = buffer.getReadPointer (ch);
            for (int i = 0; i < block; ++i)
            {
                // Bad samples are counted and left out, since one NaN added to the energy would
                // make the rms NaN as well.
                if (! std::isfinite (x[i]))
                {
                    ++nonFinite;
                    continue;
                }
                peak = std::max (peak, std::abs (x[i]));
                energy += (double) x[i] * x[i];
            }
        }
    }

    const double rms = std::sqrt (energy / (2.0 * (double) samples));
    EXPECT_EQ (nonFinite, 0);
    EXPECT_LT (peak, 1.0f);
    EXPECT_GT (rms, 1.0e-3) << "peak " << peak; // about -60 dBFS: clearly sounding
}

INSTANTIATE_TEST_SUITE_P (AllPresetsAndRates, FactoryPresetRender, ::testing::ValuesIn (allCases()),
                          [] (const ::testing::TestParamInfo<Case>& info)
                          {
                              // GoogleTest accepts only letters, digits and underscores in these
                              // names, so the rate goes through int: preset 3 at 44100.0 becomes
                              // preset3_44100.
                              return "preset" + std::to_string (info.param.preset) + "_"
                                     + std::to_string ((int) info.param.rate);
                          });
