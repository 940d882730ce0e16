#pragma once

#include <juce_core/juce_core.h>

namespace vesk::pelquen
{
// One parameter's description. Values are plain units (Hz, ms, s, st, ct, dB,
// BPM, fractions where the unit is "%", or a choice index).
struct ParamSpec
{
    juce::String id;
    juce::String name;
    juce::String unit;
    int kind = 0; // ParamKind
    float min = 0.0f;
    float max = 1.0f;
    float def = 0.0f;
    float centre = 0.0f; // the value at mid-knob; 0 where none is given
    juce::StringArray choices;
};

enum ParamKind : int
{
    kReal = 0,
    kInteger = 1,
    kToggle = 2,
    kChoice = 3
};

// Layout of the 254-float parameter value array: each track's entries 0..50
// first (51 per track), then the 30 globals, then each track's entries 51..55.
constexpr int kNumParams = 254;
constexpr int kNumTracks = 4;
constexpr int kNumTrackEntries = 56;
constexpr int kTrackFirstBlock = 51;  // entries 0..50
constexpr int kTrackSecondBlock = 5;  // entries 51..55
constexpr int kFirstGlobal = 204;
constexpr int kNumGlobals = 30;
constexpr int kSecondBlockStart = 234;

// Entries of the per-track template; step locks and the engine's voice use them.
enum TrackEntry : int
{
    kMute = 0,
    kNote = 1,
    kVelocity = 2,
    kLength = 3,
    kOsc1Wave = 4,
    kOsc1Tune = 5,
    kOsc1Fine = 6,
    kOsc1Pw = 7,
    kOsc1Level = 8,
    kOsc2Wave = 9,
    kOsc2Tune = 10,
    kOsc2Fine = 11,
    kOsc2Pw = 12,
    kOsc2Level = 13,
    kSub = 14,
    kNoise = 15,
    kDrift = 16,
    kCutoff = 17,
    kResonance = 18,
    kDrive = 19,
    kKey = 20,
    kEnvAmount = 21,
    kF2Type = 22,
    kF2Freq = 23,
    kF2Res = 24,
    kFAttack = 25,
    kFDecay = 26,
    kFSustain = 27,
    kFRelease = 28,
    kAAttack = 29,
    kADecay = 30,
    kASustain = 31,
    kARelease = 32,
    kVca = 33,
    kLfo1Wave = 34,
    kLfo1Rate = 35,
    kLfo1Sync = 36,
    kLfo1Depth = 37,
    kLfo1Dest = 38,
    kLfo2Wave = 39,
    kLfo2Rate = 40,
    kLfo2Sync = 41,
    kLfo2Depth = 42,
    kLfo2Dest = 43,
    kGlide = 44,
    kThump = 45,
    kWeight = 46,
    kLevel = 47,
    kPan = 48,
    kEcho = 49,  // ECHO SEND
    kSpace = 50, // SPACE SEND
    kFold1 = 51,
    kFold2 = 52,
    kSync = 53,
    kFilterFm = 54,
    kResBass = 55
};

// Value indexes of the 30 global parameters.
enum GlobalIndex : int
{
    kSeqOn = 204,
    kPlay = 205,
    kPattern = 206,
    kSwing = 207,
    kKeysMode = 208,
    kEchoOn = 209,
    kEchoType = 210,
    kEchoTime = 211,
    kEchoFeedback = 212,
    kEchoLevel = 213,
    kSpaceOn = 214,
    kSpaceType = 215,
    kSpaceSize = 216,
    kSpaceDecay = 217,
    kSpaceLevel = 218,
    kOverdrive = 219,
    kWidth = 220,
    kOutput = 221,
    kMixLock = 222,
    kVivuriOn = 223,
    kVivuriPos = 224,
    kVivuriRoute = 225,
    kVivuriTide = 226,
    kVivuriTideRate = 227,
    kVivuriTideShape = 228,
    kVivuriCrossing = 229,
    kVivuriPad = 230,
    kVivuriPadX = 231,
    kVivuriPadY = 232,
    kTempo = 233
};

// Value index of a track's template entry; track is clamped to 0..3, entry to 0..55.
constexpr int paramIndex (int track, int entry) noexcept
{
    const int t = track < 0 ? 0 : (track > kNumTracks - 1 ? kNumTracks - 1 : track);
    const int e = entry < 0 ? 0 : (entry > kNumTrackEntries - 1 ? kNumTrackEntries - 1 : entry);
    return e < kTrackFirstBlock ? kTrackFirstBlock * t + e
                                : kSecondBlockStart + kTrackSecondBlock * t + (e - kTrackFirstBlock);
}

// The track 0..3 a value index belongs to, or -1 for a global or an index outside 0..253.
constexpr int trackOfIndex (int index) noexcept
{
    if (index >= 0 && index < kFirstGlobal)
        return index / kTrackFirstBlock;
    if (index >= kSecondBlockStart && index < kNumParams)
        return (index - kSecondBlockStart) / kTrackSecondBlock;
    return -1;
}

// The template entry 0..55 of a value index, or -1 for a global or an index outside 0..253.
constexpr int entryOfIndex (int index) noexcept
{
    if (index >= 0 && index < kFirstGlobal)
        return index % kTrackFirstBlock;
    if (index >= kSecondBlockStart && index < kNumParams)
        return kTrackFirstBlock + (index - kSecondBlockStart) % kTrackSecondBlock;
    return -1;
}

// The record of a value index (clamped into 0..253). Built once on first use.
const ParamSpec& getParamSpec (int index);

// The template record of a track entry (clamped into 0..55), without track prefix.
const ParamSpec& getTrackSpec (int entry);

// "I", "II", "III" or "IV"; the track is clamped into 0..3.
juce::String getTrackName (int track);

// Sharp note name and octave, e.g. 36 -> "C2", 61 -> "C#4"; note clamped into 0..127.
juce::String noteName (int note);
} // namespace vesk::pelquen
