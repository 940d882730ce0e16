/*
 * Checks what a host sees of the plug-in's parameters against the table behind getParamSpec. The
 * fixture builds a processor in host mode, and the layout tests look parameters up by list
 * position: the table entries come first, the four pad axes follow from kNumParams on. Ranges,
 * skew and defaults are compared through JUCE's normalised conversions, so the 0 to 1 scale a host
 * automates is what is tested. The skew and value text rules are first tried on hand-made
 * ParamSpec objects, then the texts are read again through real parameters.
 */
#include "ProcessorFixture.h"

#include "model/KnobMapping.h"
#include "processor/ParameterLayout.h"

using namespace vesk::pelquen;

namespace
{
struct HostSurface : vesk::test::ProcessorFixture
{
    // Built as a member initialiser, so each test gets its own processor with untouched defaults.
    std::unique_ptr<VeskPelquenProcessor> processor = make (false);

    // Finds a parameter by its place in the host's list, not by ID, which makes a changed order
    // show up as a failure.
    juce::RangedAudioParameter& hostParam (int position)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[position]);
        EXPECT_NE (p, nullptr);
        return *p;
    }
};

TEST_F (HostSurface, TableParametersComeInValueIndexOrderWithTheirTableAttributes)
{
    // Stops the test on a wrong count, because the loop below indexes the list by position.
    ASSERT_EQ (processor->getParameters().size(), kNumHostParams);

    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& spec = getParamSpec (i);
        SCOPED_TRACE (spec.id + " at " + juce::String (i));
        auto& p = hostParam (i);

        EXPECT_EQ (p.getParameterID(), spec.id);
        EXPECT_EQ (p.getName (100), spec.name);
        EXPECT_EQ (p.getVersionHint(), 1);
        EXPECT_TRUE (p.isAutomatable());
        // Compares addresses: the processor's own array has to point at the very object the host
        // moves, in the same order as the table.
        EXPECT_EQ (processor->params[(size_t) i], &p);

        const auto& range = p.getNormalisableRange();
        switch (spec.kind)
        {
            case kReal:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (&p), nullptr);
                EXPECT_FLOAT_EQ (range.start, spec.min);
                EXPECT_FLOAT_EQ (range.end, spec.max);
                EXPECT_EQ (range.interval, 0.0f);
                // The default is stored normalised, so it is converted back to plain units first.
                // The allowance is a thousandth of the range, for example 0.001 on a range of 0 to
                // 1, because the skewed conversion does not return the exact float.
                EXPECT_NEAR (p.convertFrom0to1 (p.getDefaultValue()), spec.def, 1.0e-3f * (spec.max - spec.min));
                EXPECT_EQ (p.getLabel(), spec.unit);
                break;
            case kInteger:
                EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (&p), nullptr);
                EXPECT_EQ ((int) range.start, (int) spec.min);
                EXPECT_EQ ((int) range.end, (int) spec.max);
                EXPECT_EQ (juce::roundToInt (p.convertFrom0to1 (p.getDefaultValue())), (int) spec.def);
                EXPECT_EQ (p.getLabel(), spec.unit);
                break;
            case kToggle:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&p), nullptr);
                // A toggle's normalised default is compared by side of 0.5, so only on or off
                // matters and not the exact float.
                EXPECT_EQ (p.getDefaultValue() > 0.5f, spec.def >= 0.5f);
                EXPECT_TRUE (p.getLabel().isEmpty());
                break;
            case kChoice:
            {
                auto* c = dynamic_cast<juce::AudioParameterChoice*> (&p);
                ASSERT_NE (c, nullptr);
                EXPECT_EQ (c->choices, spec.choices);
                // No one has moved the parameter yet, so its current index is still the default
                // from the table.
                EXPECT_EQ (c->getIndex(), (int) spec.def);
                EXPECT_TRUE (p.getLabel().isEmpty());
                break;
            }
            default:
                // A kind added to the table without a case here fails the test instead of passing
                // unchecked.
                ADD_FAILURE() << "unknown kind";
        }
    }
}

TEST_F (HostSurface, PadAxesFollowTheTable)
{
    struct Axis { const char* id; const char* name; float def; };
    const Axis axes[] = { { "padX", "WXYZ X", 0.5f }, { "padY", "WXYZ Y", 0.5f },
                          { "padZ", "WXYZ Z", 0.0f }, { "padW", "WXYZ W", 0.0f } };
    for (int a = 0; a < 4; ++a)
    {
        SCOPED_TRACE (axes[a].id);
        // The axes sit directly behind the table, so padX is at kNumParams and padW at kNumParams
        // + 3. Moving them would shift the positions hosts see.
        auto& p = hostParam (kNumParams + a);
        EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (&p), nullptr);
        EXPECT_EQ (p.getParameterID(), axes[a].id);
        EXPECT_EQ (p.getName (100), axes[a].name);
        EXPECT_FLOAT_EQ (p.getNormalisableRange().start, 0.0f);
        EXPECT_FLOAT_EQ (p.getNormalisableRange().end, 1.0f);
        // A skew of 1 keeps the axis linear: a normalised value is the axis value itself.
        EXPECT_FLOAT_EQ (p.getNormalisableRange().skew, 1.0f);
        EXPECT_FLOAT_EQ (p.getDefaultValue(), axes[a].def);
        EXPECT_TRUE (p.getLabel().isEmpty());
    }
}

// A host's normalised value is the knob position, through the whole range.
TEST_F (HostSurface, RealRangesMatchTheKnobMapping)
{
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& spec = getParamSpec (i);
        // Only the continuous kind goes through this comparison; the other kinds are skipped.
        if (spec.kind != kReal)
            continue;
        SCOPED_TRACE (spec.id);
        auto& p = hostParam (i);
        for (float knob : { 0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f })
            EXPECT_NEAR (p.convertFrom0to1 (knob), fromKnob (i, knob), 1.0e-4f * (spec.max - spec.min));
        // A centre on or beyond an end gives no usable skew, so only a centre strictly inside the
        // range has to land at the middle of the knob.
        if (spec.centre > spec.min && spec.centre < spec.max)
        {
            EXPECT_NEAR (p.convertTo0to1 (spec.centre), 0.5f, 1.0e-4f);
        }
    }
}

// The skew follows from ln 0.5 / ln ((centre - min) / (max - min)). With a centre of 0.25 on 0 to
// 1 that is 0.693 / 1.386 = 0.5; with a centre of 0.5 it is 1. At an end the logarithm would be
// zero or infinite, hence the linear fallback.
TEST (HostSkew, IsLinearUnlessTheCentreLiesStrictlyInside)
{
    struct Case { float min, max, centre, skew; };
    const Case cases[] = {
        { 0.0f, 1.0f, 0.0f, 1.0f },      // centre at min
        { 0.0f, 1.0f, 1.0f, 1.0f },      // centre at max
        { 0.0f, 1.0f, 2.0f, 1.0f },      // outside
        { 0.0f, 1.0f, -1.0f, 1.0f },
        { 0.0f, 1.0f, 0.5f, 1.0f },      // the middle is already linear
        { 0.0f, 1.0f, 0.25f, 0.5f },     // ln 2 / ln 4
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.min) + ".." + juce::String (c.max) + " centre " + juce::String (c.centre));
        ParamSpec spec;
        spec.min = c.min;
        spec.max = c.max;
        spec.centre = c.centre;
        EXPECT_NEAR (hostSkew (spec), c.skew, 1.0e-5f);
    }
}

// Unit and number of decimals are picked from the unrounded value, and rounding comes last. So
// 999.6 ms stays in ms and reads 1000 ms, and 9999 Hz becomes 9.999 kHz, keeps two decimals for
// being under 10, and reads 10.00 kHz. For "%" the maximum decides: with 2.0 the value 1.0 reads
// 100%, with 2.5 it reads 1.00.
TEST (RealValueText, FollowsTheUnitRules)
{
    struct Case { const char* unit; float max; float value; const char* text; };
    const Case cases[] = {
        { "BPM", 240.0f, 124.0f, "124.0 BPM" },
        { "ms", 10000.0f, 260.0f, "260 ms" },
        { "ms", 10000.0f, 2500.0f, "2.50 s" },
        { "ms", 10000.0f, 9.94f, "9.9 ms" },
        { "ms", 10000.0f, 10.0f, "10 ms" },
        { "ms", 10000.0f, 999.6f, "1000 ms" },   // rounded after the threshold test
        { "ms", 10000.0f, 1000.0f, "1.00 s" },
        { "ms", 10000.0f, 12.5f, "12 ms" },      // ties to even
        { "ms", 10000.0f, 13.5f, "14 ms" },
        { "s", 30.0f, 3.5f, "3.50 s" },
        { "s", 30.0f, 12.34f, "12.3 s" },
        { "Hz", 18000.0f, 800.0f, "800 Hz" },
        { "Hz", 18000.0f, 18000.0f, "18.0 kHz" },
        { "Hz", 18000.0f, 2.0f, "2.00 Hz" },
        { "Hz", 18000.0f, 999.7f, "1000 Hz" },
        { "Hz", 18000.0f, 1000.0f, "1.00 kHz" },
        { "Hz", 18000.0f, 9999.0f, "10.00 kHz" },
        { "Hz", 18000.0f, 10000.0f, "10.0 kHz" },
        { "ct", 50.0f, 7.0f, "+7 ct" },
        { "ct", 50.0f, 0.3f, "+0 ct" },          // the sign comes from the unrounded value
        { "ct", 50.0f, -0.3f, "0 ct" },
        { "ct", 50.0f, 0.0f, "0 ct" },
        { "ct", 50.0f, -12.0f, "-12 ct" },
        { "dB", 12.0f, -6.0f, "-6.0 dB" },
        { "dB", 12.0f, 0.0f, "0.0 dB" },
        { "dB", 12.0f, 3.26f, "+3.3 dB" },
        { "%", 1.0f, 0.45f, "45%" },
        { "%", 1.0f, -0.45f, "-45%" },
        { "%", 2.0f, 1.0f, "100%" },
        { "", 1.0f, 0.3f, "30%" },
        { "%", 2.5f, 1.0f, "1.00" },
        { "", 30.0f, 12.345f, "12.35" },
    };
    for (const auto& c : cases)
    {
        ParamSpec spec;
        spec.unit = c.unit;
        spec.max = c.max;
        SCOPED_TRACE (juce::String (c.unit) + " " + juce::String (c.value));
        EXPECT_EQ (realValueText (spec, c.value), juce::String (c.text));
    }
}

TEST_F (HostSurface, HostsShowTheValueTexts)
{
    struct Case { const char* id; float plain; const char* text; };
    const Case cases[] = {
        { "t1Cutoff", 700.0f, "700 Hz" },
        { "tempo", 124.0f, "124.0 BPM" },
        { "output", 0.0f, "0.0 dB" },
        { "t1Note", 36.0f, "C2" },
        { "t4Note", 61.0f, "C#4" },
        { "t2Osc1Tune", -5.0f, "-5" },           // a tune is a plain integer in "st"
        { "t3FDecay", 2500.0f, "2.50 s" },
        { "t1Velocity", 0.8f, "80%" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = processor->apvts.getParameter (c.id);
        ASSERT_NE (p, nullptr);
        // The plain value goes through the normalised scale first, as it would from a host, so the
        // text has to survive that round trip. Notes count octaves from -1: 61 / 12 is 5 with
        // remainder 1, which gives C#4.
        EXPECT_EQ (p->getText (p->convertTo0to1 (c.plain), 64), juce::String (c.text));
    }
    // The unit of a tune is carried by the label alone, which is why its text above is the bare
    // number.
    EXPECT_EQ (processor->apvts.getParameter ("t2Osc1Tune")->getLabel(), "st");
}
} // namespace
