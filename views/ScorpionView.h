#pragma once

#include "engine/Engine.h"
#include "views/ScorpionLight.h"
#include "views/kit/Touch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class VeskPelquenProcessor;

namespace vesk::pelquen::ui
{
// Section 01: the chosen track's sound as an animal drawn in light, its parts as
// controls, with the four tracks' steps as a strip of dots beneath it. The editor's
// 33 ms timer hands it the engine's display through tick() and repaints it; it has no
// timer of its own. Message thread only.
class ScorpionView : public juce::Component
{
public:
    using Point = juce::Point<float>;
    using Display = vesk::pelquen::Engine::Display;

    // One frame's geometry, fresh from every call of shape().
    struct Shape
    {
        float scale = 0.0f;
        Point centre;
        std::array<Point, 7> tail {};               // root to venom bulb
        std::array<std::array<Point, 4>, 8> legs {}; // root, two joints, foot; 2t and 2t + 1 are track t's
        std::array<Point, 7> clawLeft {}, clawRight {}; // shoulder, elbow, wrist, hand, fixed tip, hand, movable tip
        juce::Rectangle<float> body;
    };

    // What the geometry depends on, gathered from the view and the processor.
    struct Pose
    {
        float width = 0.0f, height = 0.0f;
        float cutoffKnob = 0.0f; // heard CUTOFF as a knob position
        float filterEnv = 0.0f;
        float sting = 0.0f;
        float phase = 0.0f;
        std::array<float, 4> glow {};
        bool running = false;
        float drive = 0.0f; // heard DRIVE
    };

    // Where the step strip's dots lie for a view of this size.
    struct Strip
    {
        float top = 0.0f, height = 0.0f; // T and S
        float rowPitch = 0.0f, columnPitch = 0.0f;

        float rowY (int row) const noexcept { return top + 12.0f + (float) row * rowPitch; }
        float columnX (int column) const noexcept { return 42.0f + ((float) column + 0.5f) * columnPitch; }
    };

    explicit ScorpionView (VeskPelquenProcessor& processor);
    ~ScorpionView() override;

    //==============================================================================
    // The editor's timer, every 33 ms: takes the display copied at this tick, with the
    // high-resolution millisecond time.
    void tick (const Display& display, double nowMs);
    // The same step with the showing state given (offscreen renders, tests).
    void tick (const Display& display, double nowMs, bool showing);

    Shape shape() const;
    Pose pose() const;
    static Shape shapeOf (const Pose& pose);

    void paint (juce::Graphics& g) override;
    // The animal, as light, into the given area.
    void paintScorpion (juce::Graphics& g, juce::Rectangle<float> area);
    // The light of one frame at the given physical pixel scale, without compositing.
    void renderLight (juce::Rectangle<float> area, float pixelScale);

    //==============================================================================
    // Hit tests on the current frame's geometry.
    int legHit (Point p) const;  // track 0..3 of the nearest leg within 11 px, or -1
    int footHit (Point p) const; // row * 64 + step of the strip dot within 8 px, or -1

    static int legHitIn (const Shape& shape, Point p) noexcept;
    static Strip stripOf (float width, float height) noexcept;
    static int footHitAt (const Strip& strip, float width, int page, Point p) noexcept;
    // Distance from a point to a polyline; 1e9 for fewer than two points.
    static float distanceToLine (Point p, const Point* points, int count) noexcept;
    template <size_t N>
    static float distanceToLine (Point p, const std::array<Point, N>& line) noexcept { return distanceToLine (p, line.data(), (int) N); }

    // Drag maths: the knob a drag reaches from its start, or nothing when the extent it
    // divides by is 0.
    static std::optional<float> sidewaysKnob (float start, float dx, float width) noexcept;
    static std::optional<float> upKnob (float start, float dy, float height) noexcept;

    // The value index of a track entry (track clamped to 0..3).
    static int indexOf (int track, int entry) noexcept;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    //==============================================================================
    // Installed by the owner after construction; each may stay empty.
    std::function<void (int track)> onTrack;
    std::function<void (int step)> onHold; // -1 lets go
    std::function<int()> getHeldStep;
    std::function<int()> getPage;
    std::function<void (int parameter, juce::Component*)> onMidiMenu;

    VeskPelquenProcessor& processor;

    // Animation state: only tick() writes it, the painting reads it.
    Display shown;
    float sting = 0.0f;              // accent flash, x 0.88 a tick
    std::array<float, 4> glow {};    // trig flash per track, x 0.86 a tick
    float phase = 0.0f;              // seconds of animation while showing

    vesk::anima::Touch touch;

    float liveliness = 0.25f;        // strength of the random effects
    float shock = 0.0f;              // tearing, falls by 2.5 a second
    float jolt = 0.0f;               // flash, falls by 12 a second
    float level = 0.0f;              // smoothed output level
    int frameCount = 0;
    std::uint64_t rng = 7;           // 48-bit generator state
    double lastTick = 0.0;           // ms, 0 = none yet
    double clock = 0.0;              // seconds shown, for the clock plate
    ScorpionLight light;             // the light buffer and its compositing
    std::array<juce::Image, 4> grain;

    // Controls.
    int legTrack = -1;
    int hoverStep = -1;
    juce::String hoverHelp;
    float startSideways = 0.0f;
    float startUp = 0.0f;
    bool pressed = false;

    // The plates' texts: the chosen track's (top left), the pattern's (top right), the clock.
    juce::String trackPlateText() const;
    static juce::String patternPlateText (const Display& d);
    static juce::String clockText (double seconds);

    // One draw of the view's generator, 0..0.9999999.
    static float draw (std::uint64_t& state) noexcept;

    // A parameter's value as the audio heard it (the last block's, when fresh).
    float heard (int index) const;
    int chosenTrack() const;

private:
    void addZone (const juce::String& id, const juce::String& help, int sidewaysEntry, int upEntry,
                  const juce::String& title, std::function<bool (Point)> hit);
    void addLegs();
    void openStep (const juce::String& name);
    void flushToHistory();
    void showCursor (int kind);

    void makeGrain();
    void paintField (juce::Graphics& g);
    void paintStrip (juce::Graphics& g);
    void paintPlates (juce::Graphics& g);

    int cursorKind = -1;
    juce::Image background; // the field and its tint at the physical scale
    juce::Image field;      // the same with this frame's grain
    std::vector<int> fieldColumn; // view column of each physical column
    std::vector<std::uint16_t> fieldWeights; // the grain's weight for each byte of a row
    juce::Point<int> backgroundSize; // the view size, skin colours the pictures were made for
    juce::Colour backgroundField, backgroundTint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScorpionView)
};
} // namespace vesk::pelquen::ui
