#pragma once

#include <cstdint>
#include <vector>

namespace vesk::anima
{
// A software light buffer: glowing lines are added into float RGBA sums per pixel
// (row-major, no upper limit), and the rows written are tracked so a frame clears and
// composites only those. Sized once per view size; nothing here allocates after resize.
class Light
{
public:
    std::vector<float> pixels;      // width * height * 4: red, green, blue, alpha sums
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t dirtyTop = 0;      // smallest and largest row written since the last reset;
    std::int32_t dirtyBottom = -1;  // empty when top > bottom
    // Optional horizon, one value per column: rows at or below it are not written.
    // Empty means none; a column past its end has no horizon.
    std::vector<float> horizon;

    // Makes the buffer w x h, all dark, with an empty dirty range and no horizon. Allocates
    // only when the size changes.
    void resize (std::uint32_t w, std::uint32_t h);

    // The start of a frame: the written rows go dark, the dirty range is emptied and the
    // horizon removed (its storage is kept).
    void reset();

    bool dirty() const { return dirtyTop <= dirtyBottom; }

    float* pixel (std::uint32_t x, std::uint32_t y) { return pixels.data() + ((std::size_t) y * width + x) * 4; }
    const float* pixel (std::uint32_t x, std::uint32_t y) const { return pixels.data() + ((std::size_t) y * width + x) * 4; }

    // Adds an anti-aliased line of colour (r, g, b, a) from (x0, y0) to (x1, y1), in pixels.
    // Along its major axis the line covers the pixels i with ceil (start) <= i < ceil (end)
    // (the end points get no special treatment); each step is split between the two pixels
    // the line passes between and weighted by sqrt (1 + slope^2), so a diagonal carries as
    // much light per unit length as a straight line. Rows and columns outside the buffer
    // are skipped; a non-finite end point draws nothing.
    void line (float x0, float y0, float x1, float y1, float r, float g, float b, float a);

private:
    void add (std::int64_t x, std::int64_t y, float weight, float r, float g, float b, float a);
};
} // namespace vesk::anima
