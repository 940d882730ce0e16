/*
 * Advances the scorpion's animation by one step from the engine's display. Rises of the trig and
 * accent flashes and jumps of the output peak excite glow, sting, shock and jolt, which otherwise
 * fade. Rises are found against the previous display, so shown may be replaced only after that
 * loop.
 */
#include "views/ScorpionView.h"

namespace vesk::pelquen::ui
{
float ScorpionView::draw (std::uint64_t& state) noexcept
{
    constexpr std::uint64_t mask = (std::uint64_t (1) << 48) - 1;
    state = (state * 0x5DEECE66DULL + 11u) & mask;
    const double r = (double) (std::uint32_t) (state >> 16) * (1.0 / 4294967296.0);
    // Without the cap, the largest draws would round to 1.0 as float.
    return (float) juce::jmin (0.9999999, r);
}

void ScorpionView::tick (const Display& d, double nowMs)
{
    tick (d, nowMs, isShowing());
}

void ScorpionView::tick (const Display& d, double nowMs, bool showing)
{
    // Only rises count: two flashes of one track within a tick are one hit.
    for (size_t t = 0; t < 4; ++t)
    {
        if (d.trigFlash[t] > shown.trigFlash[t] + 0.05f)
            glow[t] = 0.86f;
        else
            glow[t] *= 0.86f;

        if (d.accentFlash[t] > shown.accentFlash[t] + 0.05f)
        {
            sting = 1.0f;
            shock = juce::jmax (shock, juce::jmin (1.6f * liveliness, 1.0f) * 0.35f);
            const float r = draw (rng);
            if (0.25f * liveliness * 0.35f > r)
                jolt = 1.0f;
        }
    }
    sting *= 0.88f;
    shown = d;

    // Clamped so that a stall moves the phase by 0.2 s at most and a backward clock not at all.
    double dt = lastTick == 0.0 ? 1.0 / 30.0 : juce::jlimit (0.0, 0.2, (nowMs - lastTick) / 1000.0);
    lastTick = nowMs;
    if (showing)
    {
        clock += dt;
        phase += (float) dt;
    }
    else
    {
        dt = 0.0;
    }

    const int before = frameCount++;
    const float peak = juce::jlimit (0.0f, 1.0f, 1.3f * d.outputPeak);
    // Hidden ticks still decay at the display rate.
    const float k = juce::jmin (dt > 0.0 ? (float) dt : 1.0f / 30.0f, 0.2f);

    if (before >= 2)
    {
        // Compared with the level before it follows this peak: at level 0.2, a peak above 0.44
        // counts as a jump.
        if (peak > 1.9f * level + 0.06f)
        {
            const float m = 0.5f + 0.5f * peak;
            shock = juce::jmax (shock, juce::jmin (1.6f * liveliness, 1.0f) * m);
            const float r = draw (rng);
            if (0.25f * liveliness * m > r)
                jolt = 1.0f;
        }
    }
    else
    {
        level = peak;
    }
    level += juce::jmin (3.0f * k, 1.0f) * (peak - level);

    shock = juce::jmax (shock - 2.5f * k, 0.0f);
    jolt = juce::jmax (jolt - 12.0f * k, 0.0f);
}
} // namespace vesk::pelquen::ui
