#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

// Fitting the editor's fixed design surface into windows and displays. The pure functions
// take plain rectangles so they are tested without a display; freeArea asks the desktop.
namespace vesk::fit
{
constexpr int kDesignWidth = 1200;
constexpr int kDesignHeight = 1100;
constexpr float kMinScale = 0.5f;
constexpr float kMaxScale = 1.75f;

// One display as the desktop reports it: the whole area and the part free of menu bar and dock.
struct DisplayArea
{
    juce::Rectangle<int> total;
    juce::Rectangle<int> user;
};

// Which display holds a component (its screen rectangle, when it is showing) or, without one,
// the mouse pointer; -1 when there are no displays.
int chooseDisplay (const std::vector<DisplayArea>& displays,
                   std::optional<juce::Rectangle<int>> component,
                   juce::Point<int> mouse);

// The free area of the display holding `c` (or the mouse pointer's when `c` is null or hidden);
// the main display's when there are none listed, else empty.
juce::Rectangle<int> freeArea (const juce::Component* c);

// The largest scale (at least 0.5, at most `scale`) that leaves room for a title bar and a
// margin inside `free`; `scale` itself when the free area is empty.
float fittedScale (float scale, juce::Rectangle<int> free);

// The editor's first size from the stored scale (clamped to 0.5..1.75) and the free area.
juce::Point<int> initialSize (float storedScale, juce::Rectangle<int> free);

// Scale, then floored centring offsets, that put the design surface into a w x h editor.
juce::AffineTransform surfaceTransform (int width, int height);

// A window rectangle moved and shrunk into the free area below a 32 px title strip; unchanged
// when the free area leaves no room.
juce::Rectangle<int> fitBelowTitle (juce::Rectangle<int> window, juce::Rectangle<int> free);

// The diagnostic line of the standalone window check.
juce::String fitReport (juce::Rectangle<int> window, juce::Rectangle<int> editor);
} // namespace vesk::fit
