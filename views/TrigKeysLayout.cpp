/*
 * Maps key indexes to kinds and boxes, and points back to keys. keyBox() and keyAt() both build on
 * spanOf(), so boxes and hits agree. Indexes are not checked: anything below 4 counts as a track
 * key.
 */
#include "views/TrigKeysLayout.h"

namespace vesk::pelquen::ui::trigkeys
{
Kind kindOf (int key) noexcept
{
    if (key < kFirstPageKey)
        return Kind::track;
    if (key < kFirstStepKey)
        return Kind::page;
    return Kind::step;
}

int numberOf (int key) noexcept
{
    switch (kindOf (key))
    {
        case Kind::track: return key - kFirstTrackKey;
        case Kind::page:  return key - kFirstPageKey;
        case Kind::step:  return key - kFirstStepKey;
    }
    return 0;
}

Span spanOf (int key, float width) noexcept
{
    const auto n = (float) numberOf (key);
    switch (kindOf (key))
    {
        case Kind::track: return { 4.0f + 38.0f * n, 34.0f };
        case Kind::page:  return { 166.0f + 46.0f * n, 42.0f };
        case Kind::step:
        {
            // The step keys share what the fixed left part leaves: at width 1170, u is 50 and the
            // last key runs from 1116 to 1162.
            const float u = (width - 370.0f) / (float) kStepsPerPage;
            return { 366.0f + n * u, u - 4.0f };
        }
    }
    return {};
}

juce::Rectangle<float> keyBox (int key, float width, float height) noexcept
{
    const auto s = spanOf (key, width);
    return { s.x, kKeyTop, s.width, keyHeight (height) };
}

int keyAt (juce::Point<float> p, float width, float height) noexcept
{
    const float kh = keyHeight (height);
    if (! (p.y >= kKeyTop && p.y < kKeyTop + kh))
        return -1;

    for (int key = 0; key < kNumKeys; ++key)
    {
        const auto s = spanOf (key, width);
        // Gaps hit nothing: x = 40 lies past key 0 (4 to 38) and before key 1 (from 42).
        if (s.x <= p.x && p.x < s.x + s.width)
            return key;
    }
    return -1;
}
} // namespace vesk::pelquen::ui::trigkeys
