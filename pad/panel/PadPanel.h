#pragma once

#include "pad/PadEngine.h"
#include "pad/panel/PadGestures.h"
#include "pad/panel/PadStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vesk::pad
{
// The window of the pad: target keys and settings on the left, the pad surface in the
// middle, the DRIVE on the right. It works the engine only through its public operations
// and follows it by polling changeCount every 33 ms. It never deletes itself: CLOSE and
// Esc ask the owner through onClose.
class Panel : public juce::Component, public juce::Timer
{
public:
    using MidiMenu = std::function<void (std::vector<int>, const juce::String&, juce::Component*)>;
    using Say = std::function<void (const juce::String&)>;

    Panel (Engine& engine, Style style, MidiMenu midiMenu, Say say);
    ~Panel() override;

    std::function<void()> onClose;

    // Brings every key in line with the engine and repaints the whole panel.
    void refresh();

    // The keys' commands.
    void toggleOn();
    void toggleMode();
    void toggleHold();
    void toggleDrive();
    void resetPad();
    void randomTargets();
    void flipCorner (int corner);
    void pickShape (int shape); // the two picks leave the refresh to their menu
    void pickRate (int rate);
    void setDriveSize (double size);

    // Menus and the save dialog, shown asynchronously; their results come back through
    // the handlers below only while the panel still exists. A result of 0 or less is a dismissal.
    void showTargetMenu (int slot);
    void showChoice (juce::Button& key, const juce::String& title, int count, int current,
                     std::function<juce::String (int)> name, std::function<void (int)> pick);
    void showTemplates();
    void askTemplateName();

    void targetChosen (int slot, int result);
    void templateChosen (int result, const std::vector<Template>& shownUserTemplates);
    void templateNamed (int result, const juce::String& enteredName);

    // Read-outs of the pad surface's state.
    juce::Rectangle<int> getPadArea() const { return padArea; }
    const Trail& getTrail() const { return trail; }
    int getDragAxis() const { return dragAxis; }

    // RANDOM draws from this generator; a fixed seed repeats its picks.
    void seedRandom (juce::int64 seed) { random.setSeed (seed); }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void timerCallback() override; // every 33 ms: the trail, then a refresh or a repaint of the pad

private:

    void moveDotTo (juce::Point<float> pointer);
    float axisValue (int axis) const;
    juce::Point<float> dotPosition() const;
    void paintSurface (juce::Graphics& g, juce::Rectangle<int> inner);
    void paintDrivePath (juce::Graphics& g);
    void paintCorners (juce::Graphics& g, juce::Rectangle<int> inner, juce::Point<float> dot);
    void paintAxes (juce::Graphics& g, juce::Rectangle<int> inner, juce::Point<float> dot);
    void paintRing (juce::Graphics& g, juce::Point<float> dot, float start, float sweep, float value,
                    const juce::String& label, float labelOffset);

    Engine& engine;
    Style style;
    MidiMenu midiMenu;
    Say say;

    juce::TextButton targetKeys[4];
    juce::TextButton cornerKeys[4];
    juce::TextButton onKey { "ON" };
    juce::TextButton modeKey { "AXES" };
    juce::TextButton holdKey { "HOLD" };
    juce::TextButton resetKey { "RESET" };
    juce::TextButton templatesKey { "TEMPLATES" };
    juce::TextButton randomKey { "RANDOM" };
    juce::TextButton closeKey { "CLOSE" };
    juce::TextButton driveKey { "DRIVE" };
    juce::TextButton shapeKey;
    juce::TextButton rateKey;
    juce::Slider sizeSlider;

    juce::Rectangle<int> padArea;
    juce::Random random;
    int dragAxis = -1;
    int dragStartY = 0;
    int seenChangeCount = -1;
    float dragStartValue = 0.0f;
    bool laidOutCorners = false;
    Trail trail;
    int trailHead = 0;
    juce::Point<float> lastDot { -1.0f, -1.0f };

    juce::Path scratch; // reused by paint, which runs at the timer's rate
    juce::Component::SafePointer<juce::AlertWindow> nameDialog; // the open save dialog, if any

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};
} // namespace vesk::pad
