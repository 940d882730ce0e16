#pragma once

#include "pad/PadDrive.h"
#include "pad/PadTemplate.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

namespace vesk::pad
{
// What a save or delete of a user template came to. The panel turns it into its
// status line with templateFileMessage.
enum class FileResult
{
    done,        // written
    emptyName,   // nothing to save under
    unreadable,  // the file exists but does not parse; it is left untouched
    full,        // kMaxUserTemplates already stored
    writeFailed  // the folder or the file could not be written
};

// The templates menu numbers user entries 1000 + k and their deletes 2000 + k,
// so at most 999 of them fit between the built-ins and the save item.
constexpr int kMaxUserTemplates = 999;

// The status line text for a save ("saving", with the stored name) or a delete;
// empty for emptyName, which says nothing.
juce::String templateFileMessage (FileResult result, bool saving, const juce::String& name);

// One dot with four axes moving up to four parameters, AXES or CORNERS, with HOLD
// and a tempo-synced DRIVE. All values are normalised 0..1. Message thread, except
// parameterChanged (any thread) and setTransport (audio thread).
class Engine : private juce::Timer,
               private juce::AudioProcessorValueTreeState::Listener,
               private juce::ValueTree::Listener
{
public:
    struct Setup
    {
        std::vector<juce::RangedAudioParameter*> targets; // index = target slot
        std::function<juce::String (int)> groupName;      // menu heading of a slot
        std::vector<Template> builtIns;                    // menu order; the first is the default
        juce::File userFile;                               // the user templates file
        bool showRandom = false;                           // the panel offers RANDOM
        juce::String idPrefix;                             // axis ids: prefix + X, Y, Z, W
    };

    Engine (juce::AudioProcessorValueTreeState& parameterTree, Setup setupToUse);
    ~Engine() override;

    // Settings, read from the "PAD" node (created when missing) with their defaults.
    bool isOn() const;
    bool isCorners() const;
    bool isHold() const;
    bool isDriveOn() const;
    int driveRate() const;  // as stored; the drive clamps it
    int driveShape() const; // as stored; unknown shapes move like CIRCLE
    float driveSize() const;
    juce::String templateName() const;
    bool cornerDown (int k) const;

    // Target slots (index into setup.targets) named by the stored ids, or -1.
    int axisTarget (int i) const;
    int cornerTarget (int i) const;
    int target (int i) const; // the corner's in CORNERS mode, the axis's otherwise

    // Sets a "PAD" property through the tree's undo manager, joining whatever
    // transaction is open.
    void set (const juce::String& property, const juce::var& value);
    void setHold (bool on);
    void setDrive (bool on);
    void applyTemplate (const Template& t, bool undoable);
    void ensureSetup();

    // The target's value text for a normalised value, with its unit unless the text has it.
    juce::String valueText (int slot, float normalisedValue) const;

    // User templates file. Reading gives at most kMaxUserTemplates entries, none for a
    // missing or unreadable file. Writing refuses to replace a file that does not parse
    // and returns whether the file now holds the list.
    std::vector<Template> userTemplates() const;
    bool writeUserTemplates (const std::vector<Template>& list);
    // Stores the current pad under the trimmed, upper-cased name (replacing templates
    // of that name, the new one last) and names it in "template" when written.
    FileResult saveUserTemplate (const juce::String& enteredName);
    // Removes every user template with exactly this name.
    FileResult deleteUserTemplate (const juce::String& name);

    // Touches and the pointer (PadMotion.cpp).
    void beginTouch();
    void endTouch();
    void press();
    void release();

    // Audio thread, once per block: the tempo in use, the host position in quarter
    // notes, and whether a playing host gave that position.
    void setTransport (double bpm, double ppq, bool ppqValid) noexcept;

    // The work of one timer tick at the given clocks (high-resolution ms and the
    // 32-bit millisecond counter); the timer passes the real ones.
    void tick (double nowHiResMs, juce::uint32 nowMs);

    static constexpr int kTickMs = 16;

    // The panel reads these directly (message thread unless noted).
    Setup setup;
    juce::RangedAudioParameter* axes[4] { nullptr, nullptr, nullptr, nullptr }; // X, Y, Z, W; null when absent
    std::atomic<bool> dirty[4] { { false }, { false }, { false }, { false } }; // set from any thread, taken by the tick
    float last[4] { 0.0f, 0.0f, 0.0f, 0.0f };   // axis values the tick has taken in
    bool touching = false;                      // a touch runs: gestures open, start values kept
    bool held = false;                          // the pointer holds the pad
    std::atomic<bool> quiet { false };          // axis callbacks ignored while set
    std::atomic<bool> redirected { false };     // state tree replaced since the last tick
    float touchStart[2] { 0.5f, 0.5f };
    std::vector<std::pair<int, float>> touched; // (slot, value at touch start)
    juce::uint32 lastMoveMs = 0;
    juce::int32 changeCount = 0;                // the panel polls it
    std::atomic<double> hostBpm { 120.0 };      // written by the audio thread
    std::atomic<double> hostPpq { 0.0 };        // written by the audio thread
    std::atomic<bool> hostPpqValid { false };   // written by the audio thread
    float centre[2] { 0.5f, 0.5f };             // DRIVE centre
    double phase = 0.0;                         // DRIVE cycles on the own clock
    double lastTickMs = 0.0;                    // 0: no tick yet
    juce::int32 driftQuarter = -1;              // -1: DRIFT restarts from the centre
    float driftFrom[2] { 0.0f, 0.0f };
    float driftTo[2] { 0.0f, 0.0f };
    juce::Random random;

private:
    void timerCallback() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    juce::ValueTree padNode() const;
    juce::var property (const char* name, int index, const juce::var& fallback) const;
    int slotOfId (const juce::String& id) const;
    float axisValue (int axis) const;
    void writeAxis (int axis, float value);
    void applyMoves (const bool moved[4]);
    void driveStep (double dt);
    DrivePoint driftPoint (double J, float size);

    juce::AudioProcessorValueTreeState& apvts;
    juce::String axisIds[4]; // made once: the axis callback may run on the audio thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Engine)
};
} // namespace vesk::pad
