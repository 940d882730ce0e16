#pragma once

#include "editor/Fill.h"
#include "editor/GestureNaming.h"
#include "editor/LayoutTable.h"
#include "editor/ModuleMenu.h"
#include "editor/PanelState.h"
#include "editor/TopBarText.h"
#include "lookandfeel/IconKey.h"
#include "lookandfeel/Learnable.h"
#include "lookandfeel/LookAndFeel.h"
#include "lookandfeel/SkinButton.h"
#include "pad/panel/PadPanel.h"
#include "processor/Processor.h"
#include "views/Credits.h"
#include "views/HistoryPanel.h"
#include "views/MidiMenuModel.h"
#include "views/RandomDock.h"
#include "views/ScorpionView.h"
#include "views/TrigKeys.h"
#include "views/VivuriStrip.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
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
    using IconKey = vesk::pelquen::ui::IconKey;
    using LearnableIconKey = vesk::pelquen::ui::Learnable<IconKey>;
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
    // Scorpion view (ScorpionWiring.cpp): section 01, its slots and its animation step.
    void buildScorpionView();
    void animateScorpion();
    int stepKeysPage() const;

    //==============================================================================
    // Echo, space, mixer and ZUVUVI (EffectSections.cpp).
    void buildEffectSections();
    void keepTheBlend();

    // Sequence and transport (SequenceSection.cpp).
    void buildSequenceSection();
    void patternClicked (int k);
    void stepsChanged();
    void speedChanged();
    void fillStateChanged();
    void fillClicked();
    void applyFill (vesk::pelquen::fill::Input);
    void copyPattern();
    void pastePattern();
    void clearPattern();
    void refreshSequenceControls();

    //==============================================================================
    // Mouse, keys and gesture naming (Mouse.cpp, Keys.cpp).
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void nameGesture();
    // Names the transaction of a global choice changed outside a mouse gesture (its menu).
    void nameChoice (int index);
    // Remembers the current undo transaction, so a press can tell whether its control opened one.
    void noteTransaction();
    // The last duty of every tick: the values and the transaction a press compares with.
    void rememberTick();
    void escape();
    void listenToMouse();
    void takeFocusInTheApp();
    vesk::pelquen::gesture::Values plainValues() const;
    // Moves the parameter tree has not recorded yet go into the transaction open now.
    void flushParameters();
    // Views that open and name their own undo steps carry this property (true); the
    // editor opens no transaction for a press inside them.
    static constexpr const char* namesOwnEditsProperty = "namesOwnEdits";
    static bool namesOwnEdits (const juce::Component*);
    // The nearest "midiTarget" at or above a component, up to the editor; none without one.
    std::optional<int> nearestMidiTarget (const juce::Component*) const;

    //==============================================================================
    // Module menu (Modules.cpp).
    using ModuleZone = vesk::pelquen::modules::Zone;
    void collectModule (const ModuleZone&, std::vector<int>& params, std::vector<int>& switches) const;
    void showModuleMenu (const ModuleZone&);
    void chooseModuleItem (const juce::String& name, const vesk::pelquen::modules::Collected&, int id);

    //==============================================================================
    // Step keys and the held step (HeldStep.cpp), the held-step row (StepDetail.cpp).
    void buildStepKeys();
    void buildStepDetail();
    void holdStep (int step);
    void refreshStepDetail();
    // Writes the held step of the chosen track; does nothing when none is held.
    void writeHeldStep (const std::function<void (vesk::pelquen::Step&)>& change, const juce::String& label);

    //==============================================================================
    // Status line and timer (Timer.cpp), the hint line (Hints.cpp), the heard marks
    // (HeardMarks.cpp).
    void say (const juce::String& text);

    // One duty of the tick; the tick runs them in the order of tickDuties().
    struct TickDuty
    {
        const char* name;
        void (VeskPelquenEditor::*run)();
    };
    static const std::vector<TickDuty>& tickDuties();

    //==============================================================================
    // Top bar (TopBar.cpp): its keys, the MIDI key's menu and the credits page.
    void buildTopBar();
    void showMidiLinks();
    void openThanks();
    void undoFromKey (bool redo);

    // Presets (Presets.cpp): stepping, the PRESETS menu, SAVE.
    void stepPreset (int delta);
    void showPresetMenu();
    void choosePreset (const vesk::pelquen::ui::MenuModel& menu, const juce::Array<juce::File>& files, int id);
    void savePreset();
    void saveChosenFile (const juce::File& chosen);
    void saveUserPreset (const juce::File& file);

    // View menu and skins (Skins.cpp).
    void showViewMenu();
    void chooseView (int id, juce::Rectangle<int> freeArea); // the free area of the display at that moment
    void applySkin (vesk::pelquen::Skin skin);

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
    // Panels (Panels.cpp; the two docks in Docks.cpp): RANDOM, RESET, HISTORY and the pad,
    // at most one open, each built when it opens. A panel never closes itself: its close
    // key and Esc post the toggle to the message loop.
    using Panel = vesk::pelquen::panels::Panel;
    void toggleRandomDock();
    void toggleResetPanel();
    void toggleHistory();
    void toggleVeskPad();
    bool isOpen (Panel) const;
    void togglePanel (Panel);
    void closeOpenPanels(); // before the credits page covers the surface
    void rebuildPadPanel(); // after a skin change: a new pad panel in the new colours
    void placePanels();     // layoutContent's part
    void lightWxyzKey();    // timer duties
    void followRandomDock();

    //==============================================================================
    // Members, constructed in this order and destroyed in reverse. A later section adds
    // its controls in its own group, above the attachment lists (they must die first).

    VeskPelquenProcessor& processorRef;
    vesk::pelquen::LookAndFeel lookAndFeel;
    Content content { *this };

    // Scorpion view (ScorpionWiring.cpp).
    vesk::pelquen::ui::ScorpionView scorpionView { processorRef };

    // Voice sections: track keys I..IV, then the controls bound to the chosen track.
    std::array<juce::TextButton, 4> trackKeys;
    std::vector<TrackControl> trackControls; // 56 after construction, never shrinks
    int heldStep = -1;                       // 0..63 of the chosen track, -1 none
    bool refreshing = false;                 // writing model values into widgets
    juce::OwnedArray<Knob> voiceKnobs;
    juce::OwnedArray<juce::ComboBox> voiceBoxes;
    Key syncKey { "SYNC" };
    Key muteKey { "MUTE" };

    // Sequence and transport (SequenceSection.cpp). Every key ignores popup clicks, which
    // only open its MIDI menu.
    Key seqKey { "SEQ" }, recKey { "REC" }, playKey { "PLAY" }, stopKey { "STOP" };
    std::array<Key, 8> patternKeys;
    Knob swingKnob, tempoKnob, stepsKnob;
    juce::ComboBox keysBox, speedBox;
    Key fillKey { "FILL" }, copyKey { "COPY" }, pasteKey { "PASTE" }, clearKey { "CLEAR" };
    bool fillKeyDown = false; // the FILL key's last press or release

    // Step keys and the held-step row (HeldStep.cpp, StepDetail.cpp); the row shows only
    // while a step is held.
    vesk::pelquen::ui::TrigKeys<VeskPelquenProcessor> stepKeys { processorRef };
    juce::ComboBox conditionBox;
    Knob microSlider;
    Key accentKey { "ACCENT" };
    Key slideKey { "SLIDE" };
    Key clearLocksKey { "CLEAR LOCKS" };
    Key letGoKey { "LET GO" };

    // Top bar (TopBar.cpp). The icon keys take their tooltips as their names.
    Key prevPresetKey { "<" };
    juce::TextButton presetKey;
    Key nextPresetKey { ">" };
    juce::TextButton saveKey { "SAVE" };
    IconKey midiKey { "MIDI", IconKey::kMidi };
    vesk::pelquen::ui::SkinButton skinButton { "skin" };
    LearnableIconKey randomKey { vesk::pelquen::topbar::randomTip, IconKey::kRandom };
    LearnableIconKey undoKey { vesk::pelquen::topbar::undoTip, IconKey::kUndo };
    LearnableIconKey redoKey { vesk::pelquen::topbar::redoTip, IconKey::kRedo };
    LearnableIconKey historyKey { vesk::pelquen::topbar::historyTip, IconKey::kHistory };
    LearnableIconKey resetKey { vesk::pelquen::topbar::resetTip, IconKey::kReset };
    IconKey wxyzKey { vesk::pelquen::topbar::wxyzTip, IconKey::kPad };
    vesk::thanks::NameSpot nameSpot;
    vesk::thanks::Page thanksPage { "VESK HALVORINE" };

    // Echo, space, mixer and ZUVUVI (EffectSections.cpp).
    Key echoKey { "ECHO" }, spaceKey { "SPACE" };
    juce::ComboBox echoTypeBox, echoTimeBox, spaceTypeBox;
    Knob echoFeedbackKnob, echoLevelKnob, spaceSizeKnob, spaceDecayKnob, spaceLevelKnob;
    Knob driveKnob, widthKnob, outKnob;
    Key mixLockKey { "LOCK" };
    Key vivuriKey { "ZUVUVI" }, tideKey { "TIDE" }, padKey { "PAD" };
    Knob padXSlider, padYSlider;
    juce::ComboBox routeBox, crossingBox, tideRateBox, tideShapeBox;
    Knob ferryKnob;
    juce::TextButton keepKey { "KEEP" };
    vesk::pelquen::ui::VivuriStrip vivuriStrip { processorRef };

    // Global controls marked with what the last audio block used (timer).
    std::vector<std::pair<juce::Slider*, int>> heardKnobs;
    std::vector<std::pair<juce::Button*, int>> heardToggles;
    std::vector<std::pair<juce::ComboBox*, int>> heardChoices;

    // Panels (Panels.cpp, Docks.cpp): sole owners of the open panels, null while closed.
    std::unique_ptr<vesk::pelquen::ui::RandomDock> randomDock;
    std::unique_ptr<vesk::pelquen::ui::RandomDock> resetPanel;
    std::unique_ptr<vesk::pelquen::ui::HistoryPanel> historyPanel;
    std::unique_ptr<vesk::pad::Panel> padPanel;

    // Parameter attachments of the global controls, declared after every control.
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> comboAttachments;

    // Captions drawn under their controls while those are visible.
    std::vector<std::pair<juce::Component*, juce::String>> captions;

    juce::TooltipWindow tooltipWindow { nullptr, 650 };

    std::unique_ptr<juce::PropertiesFile> settings;

    // Gesture naming (Mouse.cpp): the values at the last gesture start and at the last tick.
    vesk::pelquen::gesture::Values gestureStart {};
    int gestureCount = 0;
    vesk::pelquen::gesture::Values tickValues {};
    // The naming once more, 300 ms after a release; it dies with the editor, so a late
    // call never outlives it (nor the message loop).
    struct OneShot : juce::Timer
    {
        std::function<void()> call;
        void timerCallback() override
        {
            stopTimer();
            if (call)
                call();
        }
    } nameAgain;
    int releasedGesture = 0; // gestureCount at the last release
    juce::String transactionBefore; // the current undo transaction's name at the last tick or move

    // The SAVE dialog (Presets.cpp): the pending one, replaced by the next SAVE.
    std::unique_ptr<juce::FileChooser> presetChooser;

    // Status line and hint line.
    juce::String statusText;
    juce::uint32 ticksRun = 0; // timer ticks so far, for whoever must know one has run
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
    // The pattern marks as of the tick before (playing, waiting, running).
    struct PatternMarks
    {
        int playing = 0, queued = -1;
        bool running = false;
        bool operator!= (const PatternMarks& o) const { return playing != o.playing || queued != o.queued || running != o.running; }
    } patternMarksBefore;

    // Built controls by layout slot; null where a control is not built.
    std::array<juce::Component*, vesk::pelquen::layout::kNumSlots> slots {};

private:
    void openPanel (Panel);
    void closePanel (Panel);
    void closeLater (Panel);
    juce::Component* panelOf (Panel) const;
    void lightPanelKey (Panel, bool lit);
    void openDock (Panel);
    void closeDock (Panel);
    void openHistory();
    void openPad();
    void rollDock (const juce::StringArray& keys, float amount);
    void flipOriginal();
    void resetParts (const juce::StringArray& keys);

    void timerCallback() override;
    void bankChanged();

    // Tick duties, in the tick's order.
    void showPresetName();
    void lightMidiKey();
    void takeSnapshot();
    void moveStepKeys();
    void followChosenTrack();
    void followVivuriLayout();
    void glowTitle();
    void lightTransport();
    void lightFill();
    void lightPatternKeys();
    void showPatternChange();
    void showHint();
    void markHeard();
    void updateShownStates();
    void expireStatus();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskPelquenEditor)
};
