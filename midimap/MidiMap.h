#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace vesk
{
// Links from MIDI controls (CC, note, NRPN) to targets: 0..253 parameters,
// 254..257 the pad axes, 100000 + n action n. The tables are atomic cells the
// audio thread reads without locks; the message thread rewrites them.
// Two layers: learned links (user) win over the loaded controller map's.
class MidiMap
{
public:
    enum class Source : int { cc = 0, note = 1, nrpn = 2 };

    enum Mode : int { absolute = 0, relativeTwos = 1, relativeOffset = 2, relativeSignbit = 3, fourteenBit = 4 };

    static constexpr int numSlots = 2048;     // (channel - 1) * 128 + number
    static constexpr int numNrpnSlots = 128;  // per layer
    static constexpr int numTargets = 258;    // parameters, then pad X, Y, Z, W
    static constexpr int actionBase = 100000;
    static constexpr int numActions = 13;
    static constexpr std::uint32_t learnedFlags = 0xFFF00000u; // absolute, 0..1

    struct NrpnSlot
    {
        std::atomic<int> key { 0 };    // (channel << 14 | number) + 1; 0 = free
        std::atomic<int> target { 0 }; // target + 1
        std::atomic<std::uint32_t> flags { 0 };
    };

    struct Layer
    {
        std::array<std::atomic<int>, numSlots> ccTarget {};   // target + 1; 0 = none
        std::array<std::atomic<int>, numSlots> noteTarget {}; // target + 1; 0 = none
        std::array<std::atomic<std::uint32_t>, numSlots> ccFlags {};
        std::array<NrpnSlot, numNrpnSlots> nrpn {};
    };

    struct Link
    {
        int channel = 1;
        int number = 0;
        int target = 0;
        Source source = Source::cc;
        int mode = absolute;
        float min = 0.0f;
        float max = 1.0f;
        bool invert = false;
        bool pickup = false;
        bool fromControllerMap = false;
    };

    struct Job
    {
        juce::String name; // upper case
        int target = 0;
    };

    struct ControlDef
    {
        Source source = Source::cc;
        int channel = 1;
        int number = 0;
        int mode = absolute;
    };

    struct LoadResult
    {
        bool ok = false;
        int linked = 0;
        int skipped = 0;
        juce::String name;
        juce::String message;
    };

    // A flags word taken apart; a word of 0 reads as absolute 0..1.
    struct Flags
    {
        int mode = absolute;
        bool invert = false;
        bool pickup = false;
        float min = 0.0f;
        float max = 1.0f;
    };

    // What one message-thread tick took from the mailboxes.
    struct Feedback
    {
        bool learned = false;
        Link link;        // the learned link (CC or note, absolute 0..1)
        int action = -1;  // pending action 0..; -1 none
        int program = -1; // last program change 0..127; -1 none
        int hint = 0;     // 0 none, 1 timed out with no MIDI, 2 a key that cannot learn, 3 timed out although MIDI arrived
    };

    MidiMap (std::vector<juce::RangedAudioParameter*> targetList, juce::String product);

    MidiMap (const MidiMap&) = delete;
    MidiMap& operator= (const MidiMap&) = delete;

    // ---- links (message thread unless noted)
    std::vector<Link> getLinks() const;
    // Also called on the audio thread when a learn catches a control.
    void linkUser (Source source, int channel, int number, int target) noexcept;
    void forget (int target);
    static juce::String describeControl (const Link& link);
    void startLearn (int target);
    void cancelLearn() noexcept;

    // ---- audio thread, once per block
    void applyMidi (const juce::MidiBuffer& events) noexcept;

    // ---- map file and saved state
    juce::ValueTree toTree() const;
    juce::ValueTree linkTree (const Link& link) const;
    void fromTree (const juce::ValueTree& tree, bool save);
    void readLink (const juce::ValueTree& tree, Layer& layer, Source source);
    static int parseMode (const juce::String& text);
    void saveDefault() const;
    juce::File defaultFile() const;
    // Reads the map file at start without writing it back; false when nothing was read.
    bool loadDefault();

    // ---- controller map files
    LoadResult loadControllerMap (const juce::var& json, const juce::String& name);
    bool fitsProduct (const juce::var& json) const;
    int matchesProduct (const juce::var& product) const;
    std::vector<juce::File> findControllerMaps() const;
    static juce::File controllersFolder();

    // ---- feedback: empties the mailboxes, picks a learn hint, writes the file after a learn
    Feedback collectFeedback (juce::uint32 nowMs);

    // ---- flags words
    static int encodeRangeEnd (float v) noexcept;
    static std::uint32_t makeFlags (int mode, float min, float max, bool invert, bool pickup) noexcept;
    static Flags decodeFlags (std::uint32_t word) noexcept;

    static int slotOf (int channel, int number) noexcept { return (channel - 1) * 128 + (number & 127); }
    static int nrpnKey (int channel, int number) noexcept { return ((channel << 14) | number) + 1; }

    // ---- members, in their fixed order
    std::vector<juce::RangedAudioParameter*> targets; // borrowed; 258 entries
    juce::String productName;
    juce::String controllerMapName;       // message thread
    std::vector<Job> jobs;                // message thread
    std::vector<juce::File> controllerMapFiles; // message thread: the files the menu listed last
    Layer userLayer;
    Layer controllerLayer;
    juce::ValueTree previousTree;         // message thread: one-step undo
    bool persist = true;

    // audio thread only
    std::array<std::uint8_t, numSlots> lastCc {};
    std::array<bool, numSlots> caught {};
    std::array<float, numSlots> lastSent {};
    std::array<bool, 2 * numNrpnSlots> nrpnCaught {};
    std::array<float, 2 * numNrpnSlots> nrpnLastSent {};
    std::array<int, 16> nrpnSelect {};
    std::array<std::uint8_t, 16> dataEntryMsb {};
    int seenGeneration = -1;

    std::atomic<int> arrivals { 0 };         // audio blocks that carried MIDI
    std::atomic<int> notesDuringLearn { 0 }; // note-ons a waiting learn could not take

    // message thread only
    juce::uint32 learnStartMs = 0;
    int arrivalsAtLearnStart = 0;
    int notesAtLearnStart = 0;
    int learnTimeoutMs = 4000;
    bool timeoutShown = false;
    bool keyHintShown = false;

    std::atomic<int> learnTarget { -1 };   // armed learn target; -1 none
    std::atomic<int> learnedNotice { 0 };  // mailbox: (slot + 1) | source << 16; 0 empty
    std::atomic<int> pendingAction { -1 }; // mailbox: action index; -1 empty
    std::atomic<int> programChange { -1 }; // mailbox: program 0..127; -1 empty
    std::atomic<int> nrpnLinkCount { 0 };  // occupied NRPN slots of both layers
    std::atomic<int> generation { 0 };     // moves on with every wholesale change

private:
    juce::RangedAudioParameter* targetAt (int target) const noexcept;
    static bool isToggle (const juce::RangedAudioParameter& p) noexcept;
    int findTargetById (const juce::String& id) const;

    static void clearLayer (Layer& layer) noexcept;
    static void clearTarget (Layer& layer, int target) noexcept;
    static bool placeNrpn (Layer& layer, int key, int target, std::uint32_t flags) noexcept;
    static int countLinks (const Layer& layer) noexcept;
    void recountNrpn() noexcept;

    void handleNote (int channel, int number) noexcept;
    void handleController (int channel, int number, int value) noexcept;
    void applyAbsolute (int slot, int target, std::uint32_t flags, int prev, int value) noexcept;
    void applyLsb (int partnerSlot, int target, std::uint32_t flags, int value) noexcept;
    void applyRelative (int target, std::uint32_t flags, int value) noexcept;
    void applyNrpn (int layerIndex, int slotIndex, int value14) noexcept;
    static void applyWithPickup (juce::RangedAudioParameter& p, float y, bool pickup, bool& isCaught, float& last) noexcept;
    static void toggle (juce::RangedAudioParameter& p) noexcept;
    void postAction (int target) noexcept;
    void endLearn (int armed) noexcept;
};
} // namespace vesk
