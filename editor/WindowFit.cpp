/*
 * Turns display geometry into a scale, a size and a position for an editor drawn on a fixed design
 * surface. freeArea copies the desktop's displays into plain rectangles and lets chooseDisplay
 * pick one by index; the sizing functions then work on whatever free rectangle they are given. No
 * state is kept between calls, and only freeArea asks the desktop.
 */
#include "editor/WindowFit.h"

#include <cmath>

namespace vesk::fit
{
namespace
{
juce::int64 areaOf (juce::Rectangle<int> r)
{
    // Widened before multiplying, so the product is formed in 64 bits.
    return r.isEmpty() ? 0 : (juce::int64) r.getWidth() * r.getHeight();
}

bool holds (juce::Rectangle<int> r, juce::Point<int> p)
{
    // Right and bottom edges are excluded, so a pointer at x = 1920 between side-by-side displays
    // belongs to the right one alone.
    return r.getX() <= p.x && p.x < r.getRight() && r.getY() <= p.y && p.y < r.getBottom();
}
} // namespace

int chooseDisplay (const std::vector<DisplayArea>& displays,
                   std::optional<juce::Rectangle<int>> component,
                   juce::Point<int> mouse)
{
    const int n = (int) displays.size();
    if (n == 0)
        return -1;

    if (component.has_value())
    {
        int best = 0;
        // Starts below any real area, so even a component that overlaps nothing gets a valid
        // index: all areas tie at 0 and the last display wins.
        juce::int64 bestArea = -1;
        for (int i = 0; i < n; ++i)
        {
            const auto a = areaOf (displays[(size_t) i].total.getIntersection (*component));
            if (a >= bestArea) // ties go to the later display
            {
                bestArea = a;
                best = i;
            }
        }
        return best;
    }

    for (int i = 0; i < n; ++i)
        if (holds (displays[(size_t) i].total, mouse))
            return i;

    // The pointer lies on no display, so the nearest centre decides. Squared distances order the
    // same as true ones, and the negative start marks that none has been measured yet.
    int best = 0;
    double bestDistance = -1.0;
    for (int i = 0; i < n; ++i)
    {
        const auto c = displays[(size_t) i].total.toDouble().getCentre();
        const double dx = c.x - mouse.x, dy = c.y - mouse.y;
        const double d = dx * dx + dy * dy;
        if (bestDistance < 0.0 || d <= bestDistance)
        {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

juce::Rectangle<int> freeArea (const juce::Component* c)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();

    // Filled in the desktop's order, because the chosen index is used to look up the user area
    // again.
    std::vector<DisplayArea> areas;
    for (const auto& d : displays.displays)
        areas.push_back ({ d.totalArea, d.userArea });

    std::optional<juce::Rectangle<int>> on;
    if (c != nullptr && c->isShowing())
        on = c->getScreenBounds();

    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    const int i = chooseDisplay (areas, on, mouse);
    if (i >= 0)
        return areas[(size_t) i].user;

    if (const auto* primary = displays.getPrimaryDisplay())
        return primary->userArea;
    return {};
}

float fittedScale (float scale, juce::Rectangle<int> free)
{
    if (free.getWidth() < 1 || free.getHeight() < 1)
        return scale;
    const float byHeight = (float) (free.getHeight() - 64) / (float) kDesignHeight;
    const float byWidth = (float) (free.getWidth() - 16) / (float) kDesignWidth;
    // The minimum is applied last and wins even where it does not fit. A 1920 x 1040 free area at
    // scale 1 gives 976 / 1100 = 0.887 by height and 1904 / 1200 = 1.587 by width, so 0.887.
    return juce::jmax (kMinScale, juce::jmin (scale, byHeight, byWidth));
}

juce::Point<int> initialSize (float storedScale, juce::Rectangle<int> free)
{
    float s = storedScale < kMinScale ? kMinScale : juce::jmin (storedScale, kMaxScale);
    s = fittedScale (s, free);
    return { juce::roundToInt ((float) kDesignWidth * s), juce::roundToInt ((float) kDesignHeight * s) };
}

juce::AffineTransform surfaceTransform (int width, int height)
{
    const float s = (width < 1 || height < 1)
                        ? 1.0f
                        : juce::jmin ((float) width / (float) kDesignWidth, (float) height / (float) kDesignHeight);
    // A hair of tolerance: 1200 x (w / 1200) can come out a rounding error above w, and a
    // floor of -0.00003 would push the surface a whole pixel out of the editor.
    constexpr float slack = 1.0e-3f;
    const float dx = std::floor (((float) width - (float) kDesignWidth * s) / 2.0f + slack);
    const float dy = std::floor (((float) height - (float) kDesignHeight * s) / 2.0f + slack);
    // The offsets are added after scaling, so they are in editor pixels: 1400 x 1100 gives scale 1
    // and dx 100.
    return juce::AffineTransform::scale (s).translated (dx, dy);
}

juce::Rectangle<int> fitBelowTitle (juce::Rectangle<int> r, juce::Rectangle<int> free)
{
    if (free.getWidth() <= 0 || free.getHeight() - 32 <= 0)
        return r;

    const juce::Rectangle<int> a (free.getX(), free.getY() + 32, free.getWidth(), free.getHeight() - 32);
    const int w = juce::jmin (r.getWidth(), a.getWidth());
    const int h = juce::jmin (r.getHeight(), a.getHeight());
    // The upper limit never drops below the lower one, so an oversized window is pinned to the
    // left edge, as it is to the top below.
    const int x = juce::jlimit (a.getX(), a.getX() + juce::jmax (0, a.getWidth() - r.getWidth()), r.getX());
    const int y = juce::jlimit (a.getY(), a.getY() + juce::jmax (0, a.getHeight() - r.getHeight()), r.getY());
    return { x, y, w, h };
}

juce::String fitReport (juce::Rectangle<int> window, juce::Rectangle<int> editor)
{
    const bool inside = window.getX() <= editor.getX() && window.getY() <= editor.getY()
                     && window.getRight() >= editor.getRight() && window.getBottom() >= editor.getBottom();
    return "VESK FIT  window " + window.toString() + "  editor " + editor.toString() + "  inside "
         + (inside ? "yes" : "NO");
}
} // namespace vesk::fit
