#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk::anima
{
class Touch;

// A drag handed to a zone.
struct Drag
{
    juce::Point<float> start;   // mouse-down point, or the mouse point of a wheel step
    juce::Point<float> delta;   // movement since start, already scaled by the fine factor
    juce::Point<float> now;     // start + delta; the mouse point for a wheel step
    int axis = 0;               // 0 undecided, 1 UP, 2 SIDEWAYS
    bool wheel = false;         // one wheel step
};

// An interactive region of a drawn picture. Every function is optional but hit.
struct Zone
{
    static constexpr int undecided = 0, up = 1, sideways = 2;

    juce::String id;
    juce::String help;                                   // shown while hovering
    std::function<bool (juce::Point<float>)> hit;        // true when the point lies in the zone
    bool twoAxes = false;                                // a drag first decides UP or SIDEWAYS
    int cursor = juce::MouseCursor::NormalCursor;        // a juce::MouseCursor::StandardCursorType
    std::function<void (juce::Point<float>)> press;      // on press and before each wheel step
    std::function<void (const Drag&, Touch&)> drag;      // moves parameters through Touch::set
    std::function<juce::String (int axis)> name;         // the undo name of a gesture on that axis
    std::function<juce::RangedAudioParameter* (int axis)> param; // the parameter behind an axis
};
} // namespace vesk::anima
