#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the 24 step keys lie and which one a point hits. Pure geometry: the component
// hands in its own size.
namespace vesk::pelquen::ui::trigkeys
{
// Key indexes: 0..3 the track keys I..IV, 4..7 the page keys, 8..23 the step keys.
constexpr int kFirstTrackKey = 0;
constexpr int kFirstPageKey = 4;
constexpr int kFirstStepKey = 8;
constexpr int kNumKeys = 24;
constexpr int kStepsPerPage = 16;

enum class Kind
{
    track,
    page,
    step
};

Kind kindOf (int key) noexcept;

// The track (0..3), page (0..3) or step slot (0..15) a key stands for.
int numberOf (int key) noexcept;

// Every key hangs 16 pixels below the top and leaves 14 below it for the sub-label.
constexpr float kKeyTop = 16.0f;
inline float keyHeight (float height) noexcept { return height - 30.0f; }

// Left edge and width of a key in a row of the given width.
struct Span
{
    float x = 0.0f;
    float width = 0.0f;
};
Span spanOf (int key, float width) noexcept;

// The key's box, from its left edge to its width and from kKeyTop for keyHeight.
juce::Rectangle<float> keyBox (int key, float width, float height) noexcept;

// The key under a point, the track keys tried first, then the page keys, then the step
// keys; -1 when none. A key holds its left and top edges, not its right and bottom ones.
int keyAt (juce::Point<float> p, float width, float height) noexcept;
} // namespace vesk::pelquen::ui::trigkeys
