#pragma once

#include "views/kit/Zone.h"

#include <vector>

namespace vesk::anima
{
// Routes the mouse of a drawn view to its zones and keeps the host informed of the
// parameter gestures the zones make. One per view; the view calls the gesture rules
// below from its mouse handlers and repaints when they say so. Message thread only.
//
// hover and active point into zones: build the zones once, before the first event.
class Touch
{
public:
    std::vector<Zone> zones;                                        // hit-test order: the first that hits wins
    std::function<void (const juce::String&)> onName;               // a gesture starts: open an undo step
    std::function<void (juce::RangedAudioParameter*, const juce::MouseEvent&)> onMenu; // popup click on a zone
    juce::String readout;     // left by a zone's drag for the view to show; cleared when the gesture ends
    float fine = 0.25f;       // movement factor while shift is held
    float wheelStep = 60.0f;  // pixels of movement per unit of wheel delta
    const Zone* hover = nullptr;
    const Zone* active = nullptr;
    bool started = false;     // the current gesture has begun (its undo step is open)
    Drag current;
    std::vector<juce::RangedAudioParameter*> touched; // parameters whose change gesture is open, each once

    Touch();

    // The first zone whose hit test accepts the point; null when none does.
    const Zone* zoneAt (juce::Point<float> p) const;

    // Sets a parameter from a zone's drag, value in the parameter's own units. The first set
    // of a parameter in a gesture begins its change gesture; the gesture's end ends it.
    void set (juce::RangedAudioParameter* parameter, float value);

    // A popup click: the right button, or ctrl held.
    static bool isPopup (const juce::ModifierKeys& mods);

    // The cursor to show: the hovered zone's, or the normal one.
    juce::MouseCursor::StandardCursorType cursor() const;

    // --- Gesture rules. Those returning bool return true when the view should repaint.

    // Mouse move: hover becomes the zone under the pointer. True when hover changed.
    bool hoverAt (juce::Point<float> p);

    // Mouse exit: hover is cleared unless a zone is active. True when hover changed.
    bool leave();

    // Mouse down without the popup modifiers. True when a zone was hit (the press counts).
    bool pressAt (juce::Point<float> p);

    // Mouse down with the popup modifiers: the zone's parameter for UP goes to onMenu.
    // No gesture starts and nothing moves.
    void popupAt (const juce::MouseEvent& e);

    // Mouse drag after a press on a zone. offset: the pointer's offset from the mouse-down
    // point. Nothing happens until the offset, scaled by fine with shift, decides the axis.
    bool dragBy (juce::Point<float> offset, const juce::ModifierKeys& mods);

    // One wheel step on the zone under the pointer: a whole gesture of its own, like an
    // upward drag of deltaY * wheelStep pixels. False when no zone there has a drag.
    bool wheelAt (juce::Point<float> p, float deltaY, bool shift);

    // Mouse up after a press: ends the gesture; hover becomes the zone under the pointer.
    void releaseAt (juce::Point<float> p);

    // Ends the change gesture of every touched parameter, in the order they were touched,
    // clears the readout and leaves the zone; hover is left as it is.
    void endGesture();
};
} // namespace vesk::anima
