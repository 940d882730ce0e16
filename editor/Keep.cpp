/*
 * One set of knob positions is worked out from the knobs and the stored shores, either by the
 * pad's four corners or by a place on the line. The result starts as a copy of the knobs, so
 * parameters that never cross need no handling.
 */
#include "editor/Keep.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace vesk::pelquen::keep
{
namespace
{
float unit (float v) { return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f; }

// Shore k's values, or the knobs where it is A or not stored.
const Values& shoreOr (const Values& knobs, const Shores& shores, int k)
{
    // The result refers to the caller's data, so both arguments must outlive its use.
    if (k <= 0 || k >= (int) shores.size() || ! shores[(size_t) k].has_value())
        return knobs;
    return *shores[(size_t) k];
}

int modeOf (const std::vector<int>& modes, size_t i) { return i < modes.size() ? modes[i] : 0; }
} // namespace

Values blend (const Values& knobs, const Shores& shores, const std::vector<int>& modes, const Where& where)
{
    Values out = knobs;

    if (where.pad)
    {
        const float x = unit (where.padX), y = unit (where.padY);
        // The weights sum to 1: x 0.25 and y 0.5 give 0.375, 0.125, 0.375, 0.125. Corner 0 then
        // wins the tie, as only a strictly greater weight replaces it.
        const std::array<float, 4> w { (1.0f - x) * (1.0f - y), x * (1.0f - y), (1.0f - x) * y, x * y };
        int heaviest = 0;
        for (int c = 1; c < 4; ++c)
            if (w[(size_t) c] > w[(size_t) heaviest])
                heaviest = c;

        const Values* corner[4] { &knobs, &shoreOr (knobs, shores, 1), &shoreOr (knobs, shores, 2), &shoreOr (knobs, shores, 3) };
        for (size_t i = 0; i < out.size(); ++i)
        {
            const int mode = modeOf (modes, i);
            if (mode == 1)
                out[i] = w[0] * (*corner[0])[i] + w[1] * (*corner[1])[i] + w[2] * (*corner[2])[i] + w[3] * (*corner[3])[i];
            else if (mode == 2)
                out[i] = (*corner[heaviest])[i];
        }
        return out;
    }

    // Route 2 has three stretches, so position 0.5 gives v 1.5, k 1 and f 0.5, halfway from B to
    // C. At position 1, k is held at 2 and f becomes 1, which lands fully on D.
    const int d = std::isfinite (where.route) ? juce::jlimit (0, 6, (int) where.route) : 0;
    const float v = (float) (d + 1) * unit (where.position);
    const int k = juce::jlimit (0, d, (int) std::floor (v));
    const float f = juce::jlimit (0.0f, 1.0f, v - (float) k);
    const auto& p = shoreOr (knobs, shores, k);
    const auto& q = shoreOr (knobs, shores, k + 1);

    for (size_t i = 0; i < out.size(); ++i)
    {
        const int mode = modeOf (modes, i);
        if (mode == 1)
            out[i] = p[i] + (q[i] - p[i]) * f;
        else if (mode == 2)
            out[i] = f < 0.5f ? p[i] : q[i];
    }
    return out;
}

void restAtShoreA (Values& plain)
{
    // Zero means shore A on both paths: the line gets k 0 and f 0, the pad a first weight of 1.
    for (int i : { kVivuriOn, kVivuriPos, kVivuriTide, kVivuriPadX, kVivuriPadY })
        plain[(size_t) i] = 0.0f;
}
} // namespace vesk::pelquen::keep
