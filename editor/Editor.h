#pragma once

#include "editor/LayoutTable.h"
#include "lookandfeel/Learnable.h"
#include "lookandfeel/LookAndFeel.h"
#include "processor/Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

// The plug-in's window. Everything lies on one fixed surface of 1200 x 1100 design
// pixels (Content), scaled as a whole into the editor; no layout ever reads the real
// window size. One class, split across editor/*.cpp by concern (see each group below).
// Message thread only.
class VeskPelquenEditor : public juce::AudioProcessorEditor,
                          private juce::Timer
{
public:
    explicit VeskPelquenEditor (VeskPelquenProcessor&);
    ~VeskPelquenEditor() override;

    using Knob = vesk::pelquen::ui::Learnable<juce::Slider>;
    using Key = vesk::pelquen::ui::Learnable<juce::TextButton>;
    using Slot = vesk::pelquen::layout::Slot;

    // The design surface; every control, view and panel is its child.
    struct Content : juce::Component
    {
        explicit Content (VeskPelquenEditor& e) : editor (e) {}
        void paint (juce::Graphics& g) override { editor.paintContent (g); }
        void resized() override { editor.layoutContent(); }
        VeskPelquenEditor& editor;
    };

    // A widget that edits one template entry of the chosen track (or the held step's lock).
    struct TrackControl
    {
        juce::Component* widget = nullptr; // an editor member, not owned here
        int entry = 0;                     // 0..55
        bool dragging = false;             // from a knob's drag start to its drag end
        int gestureIndex = -1;             // the parameter whose host gesture the drag began
    };

    //==============================================================================
    // Frame (Frame.cpp): construction, scaling, the settings file, the standalone window.
    void paint (juce::Graphics&) override;
    void resized() override;
    void fixStandaloneWindow();

    //==============================================================================
    // Binding (Binding.cpp): global controls through attachments, track controls by hand.
    void knob (juce::Slider&, int index, const juce::String& caption, const juce::String& tooltip, const juce::String& side);
    void toggle (juce::Button&, int index, const juce::String& tooltip, const juce::String& style);
    void choice (juce::ComboBox&, int index, const juce::String& tooltip);
    void trackKnob (juce::Slider&, int entry, const juce::String& caption, const juce::String& tooltip, const juce::String& side);
    void trackToggle (juce::Button&, int entry, const juce::String& tooltip);
    void trackChoice (juce::ComboBox&, int entry, const juce::String& tooltip);
    void writeTrack (TrackControl&, float value);
    void refreshTrackControls();
    void selectTrack (int track);
    void trackKeyClicked (int track);
    int chosenTrack() const;

    //==============================================================================
    // Voice sections (VoiceSections.cpp): the track keys and the 56 voice controls.
    void buildVoiceSections();

    //==============================================================================
    // Held step (HeldStep.cpp).
    void holdStep (int step);

    //==============================================================================
    // Status line and timer (Timer.cpp).
    void say (const juce::String& text);

    //==============================================================================
    // Layout (Layout.cpp). Controls of later sections register at their slot with place();
    // layoutContent then gives each its rectangle from the layout table.
    void layoutContent();
    void place (Slot, juce::Component&);
    juce::Component* placed (Slot) const;
    void repaintSlot (Slot);

    //==============================================================================
    // Painting (Paint.cpp).
    void paintContent (juce::Graphics&);

    //==============================================================================
    // Members, constructed in this order and destroyed in reverse. A later section adds
    // its controls in its own group, above the attachment lists (they must die first).

    VeskPelquenProcessor& processorRef;
    vesk::pelquen::LookAndFeel lookAndFeel;
    Content content { *this };

    // Voice sections: track keys I..IV, then the controls bound to the chosen track.
    std::array<juce::TextButton, 4> trackKeys;
    std::vector<TrackControl> trackControls; // 56 after construction, never shrinks
    int heldStep = -1;                       // 0..63 of the chosen track, -1 none
    bool refreshing = false;                 // writing model values into widgets
    juce::OwnedArray<Knob> voiceKnobs;
    juce::OwnedArray<juce::ComboBox> voiceBoxes;
    Key syncKey { "SYNC" };
    Key muteKey { "MUTE" };

    // Global controls marked with what the last audio block used (timer).
    std::vector<std::pair<juce::Slider*, int>> heardKnobs;
    std::vector<std::pair<juce::Button*, int>> heardToggles;
    std::vector<std::pair<juce::ComboBox*, int>> heardChoices;

    // Parameter attachments of the global controls, declared after every control.
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> comboAttachments;

    // Captions drawn under their controls while those are visible.
    std::vector<std::pair<juce::Component*, juce::String>> captions;

    juce::TooltipWindow tooltipWindow { nullptr, 650 };

    std::unique_ptr<juce::PropertiesFile> settings;

    // Status line and hint line.
    juce::String statusText;
    juce::uint32 statusMs = 0;
    juce::String hintText;

    // The engine's display snapshot as of the last tick.
    vesk::pelquen::Display display;

    // The twelve panels (design pixels), set by layoutContent.
    juce::Rectangle<int> scorpionArea, oscArea, filterArea, envelopesArea, lfoArea, bottomArea, trackArea,
        sequenceArea, echoSpaceArea, mixerArea, vivuriArea, trigsArea;
    bool padShown = false; // the ZUVUVI section's last layout was the pad one

    // Timer bookkeeping: what the panels were last painted from.
    std::array<bool, 7> shownStates {};
    int shownTrack = -1;

    // Built controls by layout slot; null where a control is not built.
    std::array<juce::Component*, vesk::pelquen::layout::kNumSlots> slots {};

private:
    void timerCallback() override;
    void bankChanged();
    void followChosenTrack();
    void updateShownStates();
    void expireStatus();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskPelquenEditor)
};
