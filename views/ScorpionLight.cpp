/*
 * Collects a frame's lines as float light in a buffer and turns them into a picture laid over the
 * view. Each frame must run in the order begin, then lines and strokes, then finish, then
 * composite. Lines widen the range of lit columns while the buffer keeps the range of written
 * rows, and finish uses both to confine its work to where light fell. Those ranges outlive the
 * frame: the next begin needs them to clear the buffer, and the next finish needs the picture's
 * last rows to darken the ones no longer lit.
 */
#include "views/ScorpionLight.h"

#include <cmath>
#include <cstring>

namespace vesk::pelquen::ui
{
namespace
{
constexpr std::uint32_t bandStep = 374761393u;
constexpr std::uint32_t frameStep = 668265263u;

// Converting to unsigned first lets the hash products wrap, where the same multiplication on
// signed values could overflow.
std::uint32_t wrap (int v) noexcept { return (std::uint32_t) v; }
} // namespace

float valueNoise (float x, float y) noexcept
{
    // Floor, not a plain cast, keeps the fractions in 0..1 for negative input: -0.25 lies in cell
    // -1 at 0.75.
    const float fu = std::floor (x), fv = std::floor (y);
    const int u = (int) fu, v = (int) fv;
    const float fx = x - fu, fy = y - fv;
    // The weight is flat at both ends, so the noise has no creases where cells meet. A fraction of
    // 0.25 gives 0.0625 * 2.5 = 0.156.
    const float wx = fx * fx * (3.0f - 2.0f * fx);
    const float wy = fy * fy * (3.0f - 2.0f * fy);
    auto lattice = [] (int a, int b) { return hash01 (wrap (a) * 374761393u + wrap (b) * 668265263u + 198677742u); };
    const float l00 = lattice (u, v), l10 = lattice (u + 1, v);
    const float l01 = lattice (u, v + 1), l11 = lattice (u + 1, v + 1);
    const float a = l00 + wx * (l10 - l00);
    const float b = l01 + wx * (l11 - l01);
    return a + wy * (b - a);
}

//==============================================================================
void ScorpionLight::begin (juce::Rectangle<float> frameArea, float k, const Motion& motion)
{
    // The gain returns to its default at every begin, so another value has to be set between begin
    // and finish and lasts for that frame.
    gain = 0.55f;
    area = frameArea;
    // A scale that is not finite is replaced by 1 before clamping, because NaN would break the
    // sizes worked out from it.
    scale = juce::jlimit (1.0f, 2.0f, std::isfinite (k) ? k : 1.0f);
    const int w = juce::jmax (1, juce::roundToInt (area.getWidth() * scale));
    const int h = juce::jmax (1, juce::roundToInt (area.getHeight() * scale));

    if ((int) buffer.width == w && (int) buffer.height == h && image.getWidth() == w && image.getHeight() == h)
    {
        // The rows the last frame wrote go dark; only its lit columns held light.
        if (buffer.dirty())
        {
            // litLeft and litRight still describe the last frame here, so this has to come before
            // they are reset at the end of begin. The extra 1 makes `to` an exclusive end.
            const int from = juce::jlimit (0, w, (int) std::floor (litLeft));
            const int to = juce::jlimit (0, w, (int) std::ceil (litRight) + 1);
            for (int y = buffer.dirtyTop; y <= buffer.dirtyBottom && from < to; ++y)
                std::memset (buffer.pixel ((std::uint32_t) from, (std::uint32_t) y), 0, (size_t) (to - from) * 4 * sizeof (float));
        }
        // A top below the bottom marks an empty range, which finish reads as nothing written.
        buffer.dirtyTop = h;
        buffer.dirtyBottom = -1;
        buffer.horizon.clear();
    }
    else
    {
        buffer.resize ((std::uint32_t) w, (std::uint32_t) h);
        image = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        // Where each column samples the glow's cells when stretched over the buffer.
        const int w4 = (w + 3) / 4;
        columnCell.resize ((size_t) w);
        columnWeight.resize ((size_t) w);
        for (int x = 0; x < w; ++x)
        {
            // Finds where the column's centre falls among the cell centres. With w = 8 and two
            // cells, column 3 gives 3.5 * 2 / 8 - 0.5 = 0.375: cell 0, with 0.375 of the way to
            // cell 1.
            const float gx = juce::jmax (0.0f, ((float) x + 0.5f) * (float) w4 / (float) w - 0.5f);
            columnCell[(size_t) x] = juce::jmin ((int) gx, w4 - 1);
            columnWeight[(size_t) x] = gx - (float) columnCell[(size_t) x];
        }
        glowRow.assign ((size_t) w4 * 4, 0.0f);
        cellLit.assign ((size_t) w4, false);
        // The first column of each cell's run (columns sample cells in order).
        cellStart.assign ((size_t) w4 + 1, w);
        // Running backwards leaves the lowest column of each cell as the last one written. With w
        // = 8 the starts become 0, 6 and the end mark 8.
        for (int x = w - 1; x >= 0; --x)
            cellStart[(size_t) columnCell[(size_t) x]] = x;
        // A cell that no column samples takes the start of the next one, which makes its run
        // empty.
        for (int c = w4 - 1; c >= 0; --c)
            cellStart[(size_t) c] = juce::jmin (cellStart[(size_t) c], cellStart[(size_t) c + 1]);
        // The new image is already clear, so no old rows are left for finish to darken.
        lastTop = h;
        lastBottom = -1;
    }

    // A band keeps its decision for two frames; its amount changes every frame.
    const float e = juce::jlimit (0.0f, 1.5f, 0.08f * motion.liveliness + motion.shock);
    for (int band = 0; band < 24; ++band)
    {
        const auto b = wrap (band) * bandStep;
        // Halving the frame count holds the decision for a pair: frames 10 and 11 both hash 5. At
        // a liveliness of 0.25 with no shock, e is 0.02 and about 2.7 % of bands move; at the
        // limit of 1.5 it is about 54 %.
        const bool moves = hash01 (b + wrap (motion.frameCount / 2) * frameStep - 1452111551u) <= 0.35f * e + 0.02f;
        // The hash is spread to -1..1, so a band can go either way: up to 7 view pixels when e is
        // 0.02 and up to 81 when it is 1.5.
        shifts[(size_t) band] = moves ? (50.0f * e + 6.0f) * (2.0f * hash01 (b + wrap (motion.frameCount) * frameStep - 1849467035u) - 1.0f)
                                      : 0.0f;
    }
    // The phase is the second noise coordinate in stroke, so the shaking drifts smoothly as the
    // phase advances.
    phaseY = 0.35f * motion.phase;
    // Starts as an empty range, so the first line sets both ends.
    litLeft = (float) w;
    litRight = -1.0f;
    drawn.fill (0);
    glowMade = false;
}

int ScorpionLight::bandOf (float y) const noexcept
{
    const float rel = (y - area.getY()) / juce::jmax (area.getHeight(), 1.0f) * 24.0f;
    // Written as a negated test so that NaN also lands in band 0, along with everything at or
    // above the top of the area.
    if (! (rel > 0.0f))
        return 0;
    // The limit is applied before the cast, so a point far below the area cannot overflow the int.
    // In an area 240 high a band is 10 high, and a point 35 below the top falls in band 3.
    return (int) juce::jmin (23.0f, rel);
}

void ScorpionLight::lineRaw (Point a, Point b, float r, float g, float bl, float alpha) noexcept
{
    // Both ends move by the first end's shift. The line keeps its slope even when it crosses
    // bands, and the tear shows between one line and the next.
    const float shift = shifts[(size_t) bandOf (a.y)];
    const auto p = toBuffer ({ a.x + shift, a.y });
    const auto q = toBuffer ({ b.x + shift, b.y });
    // Columns a line may touch: its ends' and the neighbour its light spills into.
    litLeft = juce::jmin (litLeft, juce::jmin (p.x, q.x) - 1.0f);
    // The range may run past the buffer when a line does, so begin and finish clamp it before
    // using it as an index.
    litRight = juce::jmax (litRight, juce::jmax (p.x, q.x) + 2.0f);
    buffer.line (p.x, p.y, q.x, q.y, r, g, bl, alpha);
}

void ScorpionLight::line (Part part, Point a, Point b, juce::Colour colour, float intensity) noexcept
{
    countLine (part);
    // Brings channels of 0..255 to 0..1 and applies the intensity in one factor: full red at
    // intensity 0.5 adds 0.5.
    const float k = intensity / 255.0f;
    lineRaw (a, b, colour.getRed() * k, colour.getGreen() * k, colour.getBlue() * k, intensity);
}

void ScorpionLight::stroke (Part part, const Point* points, int count, juce::Colour colour, int passes, bool closed,
                            float intensity) noexcept
{
    if (count < 2)
        return;
    // Counts the whole stroke once, whatever its number of passes or points. A stroke of fewer
    // than two points has already returned and is not counted.
    countLine (part);
    const int n = juce::jmax (1, passes);
    const float cr = colour.getRed() / 255.0f, cg = colour.getGreen() / 255.0f, cb = colour.getBlue() / 255.0f;
    for (int i = 0; i < n; ++i)
    {
        // With three passes the second is at full strength and the outer two at 0.45. With an even
        // number, such as four, the third is the bright one.
        const float f = i == n / 2 ? 1.0f : 0.45f;
        // Centres the passes on the path: three passes get offsets -1, 0 and 1, two get -0.5 and
        // 0.5.
        const float o = (float) i - (float) (n - 1) / 2.0f;
        const float level = intensity * f;
        auto shaken = [&] (int j)
        {
            // Neighbouring points sit 0.7 apart in the noise, under one cell, so they tend to move
            // together and the line bends rather than jitters. Each pass reads another stretch,
            // 3.1 further on.
            const float u = valueNoise (3.1f * (float) i + 0.7f * (float) j, phaseY) - 0.5f;
            return points[j] + Point (0.8f * u + 0.7f * o, -0.6f * u + 0.5f * o);
        };
        const Point first = shaken (0);
        Point prev = first;
        for (int j = 1; j < count; ++j)
        {
            const Point next = shaken (j);
            lineRaw (prev, next, cr * level, cg * level, cb * level, level);
            prev = next;
        }
        // Two points are not closed, since that would draw the same segment again and double its
        // light.
        if (closed && count >= 3)
            lineRaw (prev, first, cr * level, cg * level, cb * level, level);
    }
}

//==============================================================================
void ScorpionLight::fillImage (juce::Image& target, const float* cells, int width, int top, int bottom, float g,
                               bool cutOut, juce::Colour field)
{
    juce::Image::BitmapData data (target, juce::Image::BitmapData::writeOnly);
    for (int y = top; y <= bottom; ++y)
    {
        auto* out = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y));
        // Cells are stored row by row with four floats each, so `width` must be the full row
        // length of the data and not just the part wanted.
        const float* in = cells + (size_t) y * (size_t) width * 4;
        for (int x = 0; x < width; ++x, in += 4)
        {
            float px[4];
            lightUp (in, px, g, cutOut, field);
            out[x].setARGB (toByte01 (px[3]), toByte01 (px[0]), toByte01 (px[1]), toByte01 (px[2]));
        }
    }
}

void ScorpionLight::finish (bool cutOut, juce::Colour field)
{
    const int w = (int) buffer.width, h = (int) buffer.height;
    const int top = buffer.dirtyTop, bottom = buffer.dirtyBottom;
    const bool wrote = top <= bottom;

    // With almost no gain or no written rows the glow is skipped, and glowMade stays false as
    // begin left it.
    if (gain > 0.001f && wrote)
    {
        const int w4 = (w + 3) / 4, h4 = (h + 3) / 4;
        const auto cells = (size_t) w4 * (size_t) h4 * 4;
        if (glow.size() != cells)
        {
            glow.assign (cells, 0.0f);
            glowTemp.assign (cells, 0.0f);
        }
        else
        {
            // Only the glow needs zeroing, because the sums below add to it. The blur overwrites
            // every value in glowTemp.
            std::fill (glow.begin(), glow.end(), 0.0f);
        }
        glowWidth = w4;
        glowHeight = h4;

        // Columns outside the lit ones hold no light.
        const int firstColumn = juce::jlimit (0, w, (int) std::floor (litLeft));
        const int lastColumn = juce::jlimit (-1, w - 1, (int) std::ceil (litRight));
        for (int y = top; y <= bottom; ++y)
        {
            const float* in = buffer.pixels.data() + ((size_t) y * (size_t) w + (size_t) firstColumn) * 4;
            float* cellRow = glow.data() + (size_t) (y / 4) * (size_t) w4 * 4;
            for (int x = firstColumn; x <= lastColumn; ++x, in += 4)
            {
                // Alpha marks whether a pixel holds light, so unlit ones are passed over.
                if (in[3] > 0.0f)
                {
                    float* cell = cellRow + (size_t) (x / 4) * 4;
                    cell[0] += in[0];
                    cell[1] += in[1];
                    cell[2] += in[2];
                    cell[3] += in[3];
                }
            }
        }
        // Turns sums over 4 by 4 pixels into averages. Cells cut short by the right or bottom edge
        // are divided by 16 as well, so they come out a little dimmer.
        for (auto& v : glow)
            v *= 1.0f / 16.0f;

        auto at = [w4] (std::vector<float>& v, int x, int y) { return v.data() + ((size_t) y * (size_t) w4 + (size_t) x) * 4; };
        // Blurs across with weights 1, 2, 1, repeating the edge cell at the borders. The result
        // goes to a second buffer so that neighbours are still read unblurred.
        for (int y = 0; y < h4; ++y)
            for (int x = 0; x < w4; ++x)
            {
                const float* c = at (glow, x, y);
                const float* l = at (glow, juce::jmax (x - 1, 0), y);
                const float* r = at (glow, juce::jmin (x + 1, w4 - 1), y);
                float* o = at (glowTemp, x, y);
                for (int ch = 0; ch < 4; ++ch)
                    o[ch] = (2.0f * c[ch] + l[ch] + r[ch]) / 4.0f;
            }
        // The same blur downwards, with a lift of 1.6. A lone cell of 1 keeps 0.5 after the first
        // pass and 0.25 * 1.6 = 0.4 after this one.
        for (int y = 0; y < h4; ++y)
            for (int x = 0; x < w4; ++x)
            {
                const float* c = at (glowTemp, x, y);
                const float* u = at (glowTemp, x, juce::jmax (y - 1, 0));
                const float* d = at (glowTemp, x, juce::jmin (y + 1, h4 - 1));
                float* o = at (glow, x, y);
                for (int ch = 0; ch < 4; ++ch)
                    o[ch] = (2.0f * c[ch] + u[ch] + d[ch]) / 4.0f * 1.6f;
            }

        if (glowImage.getWidth() != w4 || glowImage.getHeight() != h4)
            glowImage = juce::Image (juce::Image::ARGB, w4, h4, true, juce::SoftwareImageType());
        fillImage (glowImage, glow.data(), w4, 0, h4 - 1, gain, cutOut, field);
        // The same cells as lit floats, for laying the glow under the sharp light.
        for (size_t i = 0; i < cells; i += 4)
            lightUp (glow.data() + i, glowTemp.data() + i, gain, cutOut, field);
        // From here on glowTemp holds the finished colours and glow still holds the raw sums. The
        // row loop blends the first and tests the second for light.
        glowMade = true;
    }

    // The glow reaches under three cells past the lit pixels (one of blur, one of
    // resampling), so the picture is made over that much more; outside it is clear.
    const int reach = glowMade ? 12 : 0;
    const int rowTop = wrote ? juce::jmax (0, top - reach) : h;
    const int rowBottom = wrote ? juce::jmin (h - 1, bottom + reach) : -1;
    colLeft = juce::jlimit (0, w, (int) std::floor (litLeft) - reach);
    colRight = juce::jlimit (-1, w - 1, (int) std::ceil (litRight) + reach);

    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    // Rows lit last frame but not this one go dark.
    for (int y = lastTop; y <= lastBottom; ++y)
        if (y < rowTop || y > rowBottom)
            std::memset (data.getLinePointer (y), 0, (size_t) w * 4);
    // Must follow the loop above, which needs the previous frame's rows. composite then uses the
    // new ones for its clip.
    lastTop = rowTop;
    lastBottom = rowBottom;

    const float ry = (float) glowHeight / (float) h;
    for (int y = rowTop; y <= rowBottom; ++y)
    {
        auto* out = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y));
        // The whole row is cleared because `put` leaves a pixel untouched when it has no light,
        // and last frame's lit columns may lie outside this frame's.
        std::memset (out, 0, (size_t) w * 4);
        const float* sharp = buffer.pixels.data() + (size_t) y * (size_t) w * 4;

        if (! glowMade)
        {
            // Null cell pointers tell `put` that there is no glow to lay under the sharp light.
            for (int x = colLeft; x <= colRight; ++x)
                if (sharp[(size_t) x * 4 + 3] > 0.0f)
                    put (out[x], sharp + (size_t) x * 4, nullptr, nullptr, 0.0f, cutOut, field);
            continue;
        }

        // The glow's cells blended down to this row (bilinear, like medium resampling).
        const float gy = juce::jmax (0.0f, ((float) y + 0.5f) * ry - 0.5f);
        const int y0 = juce::jmin ((int) gy, glowHeight - 1);
        const int y1 = juce::jmin (y0 + 1, glowHeight - 1);
        const float fy = gy - (float) y0;
        const float* row0 = glowTemp.data() + (size_t) y0 * (size_t) glowWidth * 4;
        const float* row1 = glowTemp.data() + (size_t) y1 * (size_t) glowWidth * 4;
        const float* raw0 = glow.data() + (size_t) y0 * (size_t) glowWidth * 4;
        const float* raw1 = glow.data() + (size_t) y1 * (size_t) glowWidth * 4;
        const int c0 = columnCell[(size_t) colLeft];
        const int cLast = columnCell[(size_t) colRight];
        // One cell past the last is blended too, because the last columns lean toward it. At the
        // right edge there is none, and the last cell stands in as its own neighbour.
        const int c1 = juce::jmin (cLast + 1, glowWidth - 1);
        for (int c = c0; c <= c1; ++c)
        {
            float* v = glowRow.data() + (size_t) c * 4;
            for (int ch = 0; ch < 4; ++ch)
                v[ch] = row0[c * 4 + ch] + fy * (row1[c * 4 + ch] - row0[c * 4 + ch]);
            // Any light at all under these cells, however faint: every lit pixel has some.
            cellLit[(size_t) c] = raw0[c * 4 + 3] > 0.0f || raw1[c * 4 + 3] > 0.0f;
        }

        // Columns between two unlit cells stay clear: skip them a cell at a time.
        for (int c = c0; c <= cLast; ++c)
        {
            const int next = juce::jmin (c + 1, glowWidth - 1);
            if (! cellLit[(size_t) c] && ! cellLit[(size_t) next])
                continue;
            const float* a = glowRow.data() + (size_t) c * 4;
            const float* b = glowRow.data() + (size_t) next * 4;
            // The cell's run of columns is cut to the lit range, so the first and last cells may
            // be drawn in part.
            const int from = juce::jmax (colLeft, cellStart[(size_t) c]);
            const int to = juce::jmin (colRight, cellStart[(size_t) c + 1] - 1);
            for (int x = from; x <= to; ++x)
                put (out[x], sharp + (size_t) x * 4, a, b, columnWeight[(size_t) x], cutOut, field);
        }
    }
}

void ScorpionLight::composite (juce::Graphics& g) const
{
    if (lastTop > lastBottom || colLeft > colRight)
        return; // nothing lit: the picture is clear

    const float sx = area.getWidth() / (float) buffer.width, sy = area.getHeight() / (float) buffer.height;
    g.saveState();
    // colRight and lastBottom are inclusive, hence the added 1. Rounding outwards to whole pixels
    // keeps the edge of the glow from being cut off.
    g.reduceClipRegion (juce::Rectangle<float>::leftTopRightBottom (area.getX() + (float) colLeft * sx, area.getY() + (float) lastTop * sy,
                                                                    area.getX() + (float) (colRight + 1) * sx,
                                                                    area.getY() + (float) (lastBottom + 1) * sy)
                            .getSmallestIntegerContainer());
    g.setColour (juce::Colours::white); // images take the fill's opacity
    // The picture is scaled to view units first and then moved to the area. In the other order the
    // area's position would be scaled as well.
    g.drawImageTransformed (image, juce::AffineTransform::scale (sx, sy).translated (area.getX(), area.getY()));
    g.restoreState();
}
} // namespace vesk::pelquen::ui
