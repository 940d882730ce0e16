/*
 * Accumulates anti-aliased lines as float sums. line() clips along the major axis and splits each
 * step between two pixels; add() applies the bounds and the horizon, sums the colour and widens
 * the dirty range. reset() relies on that range to clear just the written rows, so a write made
 * directly through pixel() is not cleared by it unless the range covers its row.
 */
#include "views/kit/Light.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vesk::anima
{
void Light::resize (std::uint32_t w, std::uint32_t h)
{
    // The cast comes first so the whole product is computed in size_t, not in 32 bits.
    const auto size = (std::size_t) w * h * 4;
    if (w == width && h == height && pixels.size() == size)
        std::fill (pixels.begin(), pixels.end(), 0.0f);
    else
        pixels.assign (size, 0.0f);
    width = w;
    height = h;
    // An empty range that needs no special case: the first row added becomes both the minimum and
    // the maximum.
    dirtyTop = (std::int32_t) h;
    dirtyBottom = -1;
    horizon.clear();
}

void Light::reset()
{
    if (dirty())
    {
        const auto first = (std::size_t) dirtyTop * width * 4;
        // dirtyBottom is inclusive, hence the + 1. With width 10 and rows 2 to 3, the floats 80 up
        // to 160 are cleared.
        const auto last = (std::size_t) (dirtyBottom + 1) * width * 4;
        std::fill (pixels.begin() + (std::ptrdiff_t) first, pixels.begin() + (std::ptrdiff_t) last, 0.0f);
    }
    dirtyTop = (std::int32_t) height;
    dirtyBottom = -1;
    horizon.clear();
}

void Light::add (std::int64_t x, std::int64_t y, float weight, float r, float g, float b, float a)
{
    if (x < 0 || y < 0 || x >= (std::int64_t) width || y >= (std::int64_t) height)
        return;
    // With a horizon of 5.5, row 5 is written and row 6 is not. The negated test also makes a NaN
    // horizon block its column.
    if ((std::size_t) x < horizon.size() && ! ((float) y < horizon[(std::size_t) x]))
        return;

    float* p = pixel ((std::uint32_t) x, (std::uint32_t) y);
    p[0] += weight * r;
    p[1] += weight * g;
    p[2] += weight * b;
    p[3] += weight * a;
    dirtyTop = std::min (dirtyTop, (std::int32_t) y);
    dirtyBottom = std::max (dirtyBottom, (std::int32_t) y);
}

void Light::line (float x0, float y0, float x1, float y1, float r, float g, float b, float a)
{
    // Checked before anything becomes an index: a NaN or infinite end has no pixels.
    if (! (std::isfinite (x0) && std::isfinite (y0) && std::isfinite (x1) && std::isfinite (y1)))
        return;

    // Walks the major axis u over whole pixels, the minor axis v following the line.
    // Every float is range-checked before it becomes an index.
    auto walk = [] (float u0, float v0, float u1, float v1, std::uint32_t uSize, std::uint32_t vSize,
                        auto&& plot)
    {
        if (u0 > u1)
        {
            std::swap (u0, u1);
            std::swap (v0, v1);
        }
        const float du = u1 - u0;
        const float k = du > 0.0f ? (v1 - v0) / du : 0.0f;
        const float w = std::sqrt (1.0f + k * k);
        const float from = std::max (0.0f, std::ceil (u0));
        // Rounding up both ends makes the range half open: 2.3 to 5 covers pixels 3 and 4, and a
        // segment continuing from 5 begins at 5, so the joint is not lit twice.
        const float to = std::min ((float) uSize, std::ceil (u1));
        if (! (from < to))
            return;

        for (auto i = (std::int64_t) from; i < (std::int64_t) to; ++i)
        {
            const float v = v0 + ((float) i - u0) * k;
            const float j = std::floor (v);
            // Row -1 is let through because its lower neighbour, row 0, still receives a share;
            // add() drops the outside half.
            if (! (j >= -1.0f && j < (float) vSize))
                continue;
            // For v = 7.25, row 7 gets 0.75 and row 8 gets 0.25, both times w.
            const float f = v - j;
            plot (i, (std::int64_t) j, (1.0f - f) * w);
            plot (i, (std::int64_t) j + 1, f * w);
        }
    };

    // Choosing the longer axis keeps the slope within 1, so the steps leave no gaps. The steep
    // case swaps x and y going in, and its lambda swaps them back.
    if (std::abs (x1 - x0) >= std::abs (y1 - y0))
        walk (x0, y0, x1, y1, width, height,
              [&] (std::int64_t i, std::int64_t j, float weight) { add (i, j, weight, r, g, b, a); });
    else
        walk (y0, x0, y1, x1, height, width,
              [&] (std::int64_t j, std::int64_t i, float weight) { add (i, j, weight, r, g, b, a); });
}
} // namespace vesk::anima
