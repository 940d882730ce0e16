/*
 * Converts between pixels and route or pad positions, and decides what a press hits.
 * ferryPositionAt and ferryX undo each other within the route, as do padPointAt and padToScreen
 * within the square, provided both get the same size and shore count. hitTest repeats the numbers
 * of cellBox and cornerRow, so a change to either layout must be made in both places.
 */
#include "views/VivuriStripLayout.h"

#include <cmath>

namespace vesk::pelquen::ui::strip
{
int shoresOnRoute (float routeValue) noexcept
{
    // Turning a NaN or an infinity into an int is undefined, so those are caught here, and large
    // values are clamped before the cast. A route of 2.9 truncates to 2 and gives 4 shores.
    if (! std::isfinite (routeValue))
        return 2;
    return juce::jlimit (2, 8, (int) juce::jlimit (0.0f, 6.0f, routeValue) + 2);
}

juce::Rectangle<float> cellBox (int k, float width) noexcept
{
    const float cell = cellWidth (width);
    return { (float) k * cell + 2.0f, 0.0f, cell - 4.0f, 30.0f };
}

float ferryPositionAt (float x, float width, int shores) noexcept
{
    const float cell = cellWidth (width);
    // Shores sit at cell centres, so the line starts half a cell in. With width 800 and 5 shores a
    // cell is 100, and x = 250 gives (250 - 50) / 400 = 0.5. The floor of 1 keeps a strip without
    // width from dividing by zero.
    return juce::jlimit (0.0f, 1.0f, (x - cell / 2.0f) / juce::jmax (1.0f, (float) (shores - 1) * cell));
}

float ferryX (float position, float width, int shores) noexcept
{
    const float cell = cellWidth (width);
    return cell / 2.0f + position * (float) (shores - 1) * cell;
}

std::optional<juce::Point<float>> padPointAt (juce::Point<float> position, float side) noexcept
{
    // Written as a negation so that a NaN side is refused too.
    if (! (side > 0.0f))
        return std::nullopt;
    // Screen y grows downward and pad y upward, hence the flip. For a side of 100, the position
    // (50.5, 25.5) gives (0.5, 0.75).
    return juce::Point<float> (juce::jlimit (0.0f, 1.0f, (position.x - 0.5f) / side),
                               juce::jlimit (0.0f, 1.0f, (side + 0.5f - position.y) / side));
}

juce::Point<float> padToScreen (juce::Point<float> point, float side) noexcept
{
    return { 0.5f + point.x * side, 0.5f + side - point.y * side };
}

std::array<float, 4> cornerWeights (juce::Point<float> p) noexcept
{
    // Bilinear weights, which add up to 1 for any point: (0.5, 0.25) gives 0.375, 0.375, 0.125 and
    // 0.125.
    return { (1.0f - p.x) * (1.0f - p.y), p.x * (1.0f - p.y), (1.0f - p.x) * p.y, p.x * p.y };
}

juce::Rectangle<float> cornerRow (int i, float width) noexcept
{
    return { kCornerListX, 21.0f * (float) i, width - kCornerListX, 19.0f };
}

juce::Point<float> tidePoint (int shape, float phase, juce::Point<float> knobs) noexcept
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    static const juce::Point<float> corners[4] = { { 0.0f, 0.0f }, { 1.0f, 0.0f }, { 1.0f, 1.0f }, { 0.0f, 1.0f } };

    const float f = phase - std::floor (phase);
    // Keeping the centre 0.3 from each edge leaves room for the 0.3 swing of the round and
    // figure-eight paths.
    const juce::Point<float> c (juce::jlimit (0.3f, 0.7f, knobs.x), juce::jlimit (0.3f, 0.7f, knobs.y));
    // A tiny negative phase can round f up to exactly 1, which would index a fifth corner without
    // the limit.
    const int k = juce::jmin ((int) std::floor (4.0f * f), 3);

    juce::Point<float> p;
    switch (juce::jlimit (0, 3, shape))
    {
        case 1: p = c + juce::Point<float> (0.3f * std::sin (twoPi * f), 0.18f * std::sin (2.0f * twoPi * f)); break;
        case 2: p = corners[k]; break;
        case 3:
        {
            // The point rests on a corner for the first half of each quarter, then eases to the
            // next one. At f = 0.1875, t is 0.5 and the point is halfway along the first side.
            const float t = juce::jlimit (0.0f, 1.0f, (4.0f * f - (float) k - 0.5f) * 2.0f);
            const float eased = (3.0f - 2.0f * t) * t * t;
            const auto from = corners[k];
            const auto to = corners[(k + 1) % 4];
            p = from + (to - from) * eased;
            break;
        }
        default: p = c + juce::Point<float> (0.3f * std::cos (twoPi * f), 0.3f * std::sin (twoPi * f)); break;
    }
    return { juce::jlimit (0.0f, 1.0f, p.x), juce::jlimit (0.0f, 1.0f, p.y) };
}

Hit hitTest (juce::Point<float> position, float width, float height, bool padMode) noexcept
{
    using Kind = Hit::Kind;
    const float x = position.x;
    const float y = position.y;

    if (padMode)
    {
        const float q = padSide (height);
        // The margin makes a puck at the edge easier to grab. With the side at most 131 it ends at
        // 135.5, short of the corner list.
        if (q > 0.0f && x >= -3.5f && y >= -3.5f && x < q + 4.5f && y < q + 4.5f)
            return { Kind::puck, 0 };
        if (x >= kCornerListX && x < width)
        {
            if (y >= 0.0f && y < 19.0f)
                return { Kind::cornerW, 0 };
            for (int i = 1; i <= 3; ++i)
                if (y >= 21.0f * (float) i && y < 21.0f * (float) i + 19.0f)
                    return { Kind::shore, i };
        }
        return {};
    }

    if (y >= kFerryTop)
        return { Kind::ferry, 0 };
    if (y >= 0.0f && y < 30.0f)
    {
        const float cell = cellWidth (width);
        // The 4 pixel gaps between cells hit nothing, and neither does the band from y = 30 to 32
        // above the ferry area.
        for (int k = 0; k < 8; ++k)
            if (x >= (float) k * cell + 2.0f && x < (float) k * cell + cell - 2.0f)
                return k == 0 ? Hit { Kind::cellA, 0 } : Hit { Kind::shore, k };
    }
    return {};
}
} // namespace vesk::pelquen::ui::strip
