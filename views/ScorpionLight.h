#pragma once

#include "views/kit/Light.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace vesk::pelquen::ui
{
// A 0..1 channel as a byte, rounded.
inline juce::uint8 toByte01 (float v) noexcept { return (juce::uint8) (v * 255.0f + 0.5f); }

// The scorpion's light: strokes accumulate into a float buffer at the physical pixel
// scale, shaken by a slow noise and torn sideways in 24 bands; the frame then becomes a
// soft glow (a reduced, blurred copy) and a sharp image, both laid over the area.
// Buffers and images are kept between frames and remade only when the size changes.
class ScorpionLight
{
public:
    using Point = juce::Point<float>;

    // What a stroke belongs to; counted per frame so a frame can be read back by part.
    enum Part
    {
        head, eyes, midline, segments, edges, ribs,
        legs, legEdges, feet,
        arms, hands, fingers,
        tail, tailJoints, bulb, halo, stinger, rays,
        numParts
    };

    // The frame's tearing and shaking inputs.
    struct Motion
    {
        float liveliness = 0.25f;
        float shock = 0.0f;
        float phase = 0.0f;
        int frameCount = 0;
    };

    // Starts a frame over `area` (view pixels) at physical scale k (clamped to 1..2):
    // sizes the buffer, clears the rows the last frame wrote, works out the band shifts.
    void begin (juce::Rectangle<float> area, float k, const Motion& motion);

    // One accumulated line (view pixels) with the band shift of its first end; the
    // colour's alpha is ignored, its red, green and blue are scaled by the intensity.
    void line (Part part, Point a, Point b, juce::Colour colour, float intensity) noexcept;
    // The same with the channels given as 0..1 floats and an alpha of its own.
    void lineRaw (Point a, Point b, float r, float g, float b2, float alpha) noexcept;
    // A shaken polyline of `passes` offset passes; the middle pass is the brightest.
    void stroke (Part part, const Point* points, int count, juce::Colour colour, int passes, bool closed, float intensity) noexcept;
    template <size_t N>
    void stroke (Part part, const std::array<Point, N>& points, juce::Colour colour, int passes, bool closed, float intensity) noexcept
    {
        stroke (part, points.data(), (int) N, colour, passes, closed, intensity);
    }
    void countLine (Part part) noexcept { ++drawn[(size_t) part]; }

    // Ends the frame: makes the glow, then the picture: the sharp light by the pixel
    // rule over the glow stretched to the buffer's size. While `cutOut` is set the light
    // takes the field colour instead of its own.
    void finish (bool cutOut, juce::Colour field);
    // Lays the picture over the area.
    void composite (juce::Graphics& g) const;

    // The pixel rule: light sums (r, g, b, a) at gain g to premultiplied 0..1 channels.
    static inline void lightUp (const float* in, float* out, float g, bool cutOut, juce::Colour field) noexcept;
    static inline void put (juce::PixelARGB& out, const float* sharp, const float* a, const float* b, float fx,
                            bool cutOut, juce::Colour field) noexcept;

    // Band shift in view pixels of band 0..23 for this frame.
    float bandShift (int band) const noexcept { return shifts[(size_t) juce::jlimit (0, 23, band)]; }

    vesk::anima::Light buffer;
    float gain = 0.55f;
    juce::Rectangle<float> area;
    juce::Image image;                  // the light: sharp over glow, premultiplied
    std::vector<float> glow, glowTemp;
    int glowWidth = 0, glowHeight = 0;
    juce::Image glowImage;
    int lastTop = 0, lastBottom = -1;   // rows of the picture that may hold light
    int colLeft = 0, colRight = -1;     // and its columns this frame
    float scale = 1.0f;
    bool glowMade = false;
    // Strokes and lines drawn in the current frame, by part.
    std::array<int, numParts> drawn {};

private:
    Point toBuffer (Point p) const noexcept { return { (p.x - area.getX()) * scale, (p.y - area.getY()) * scale }; }
    int bandOf (float y) const noexcept;
    void fillImage (juce::Image& target, const float* cells, int width, int top, int bottom, float g, bool cutOut, juce::Colour field);

    std::vector<int> columnCell;     // per buffer column: the glow cell left of it
    std::vector<float> columnWeight; // and how far toward the next one
    std::vector<float> glowRow;      // the glow's cells blended down to one row
    std::vector<bool> cellLit;       // and whether any light lies under each
    std::vector<int> cellStart;      // first buffer column sampling each cell
    std::array<float, 24> shifts {};
    float phaseY = 0.0f;
    float litLeft = 0.0f, litRight = -1.0f; // buffer columns this frame's lines may have lit
};

inline void ScorpionLight::lightUp (const float* in, float* out, float g, bool cutOut, juce::Colour field) noexcept
{
    const float r = juce::jmin (g * in[0], 1.0f);
    const float gr = juce::jmin (g * in[1], 1.0f);
    const float b = juce::jmin (g * in[2], 1.0f);
    const float a = juce::jmax (r, gr, b);
    if (a <= 0.002f)
    {
        out[0] = out[1] = out[2] = out[3] = 0.0f;
        return;
    }
    // Added light over the dark field; a jolt cuts the animal out in the field colour.
    if (cutOut)
    {
        out[0] = a * (float) field.getRed() / 255.0f;
        out[1] = a * (float) field.getGreen() / 255.0f;
        out[2] = a * (float) field.getBlue() / 255.0f;
    }
    else
    {
        out[0] = r;
        out[1] = gr;
        out[2] = b;
    }
    out[3] = a;
}

// One picture pixel: the sharp light by the pixel rule, over the glow between two cells.
inline void ScorpionLight::put (juce::PixelARGB& out, const float* sharp, const float* a, const float* b, float fx, bool cutOut,
                         juce::Colour field) noexcept
{
    float px[4] { 0.0f, 0.0f, 0.0f, 0.0f };
    if (sharp[3] > 0.0f)
        lightUp (sharp, px, 1.0f, cutOut, field);
    if (a != nullptr)
    {
        const float under = 1.0f - px[3];
        for (int ch = 0; ch < 4; ++ch)
            px[ch] += (a[ch] + fx * (b[ch] - a[ch])) * under;
    }
    if (px[3] > 0.0f)
        out.setARGB (toByte01 (px[3]), toByte01 (px[0]), toByte01 (px[1]), toByte01 (px[2]));
}

// The shared hash: a 32-bit value to 0..1 (wrapping arithmetic).
inline float hash01 (std::uint32_t v) noexcept
{
    const std::uint32_t h = (v ^ (v >> 13)) * 1274126177u;
    return (float) ((h & 0xFFFFFFu) ^ (h >> 16)) * (1.0f / 16777216.0f);
}

// Smooth value noise in 0..1 on the hash's integer lattice.
float valueNoise (float x, float y) noexcept;
} // namespace vesk::pelquen::ui
