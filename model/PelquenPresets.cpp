/*
 * Turns compact text tables into finished presets: a full array of parameter values plus a
 * pattern. For each table row, build starts from the parameter defaults, applies the effect
 * settings to the globals, then lets applyTrack lay a named sound, a note and overrides over each
 * listed track and write its steps. The names in the tables are resolved to indices by the small
 * lookup functions, and a name that is not found ends the program through badData. The parsing
 * runs once, on the first call of getFactoryPresets, and later calls get the same list.
 */
#include "model/PelquenPresets.h"

#include <cstdio>
#include <cstdlib>

namespace vesk::pelquen
{
namespace
{
// A preset track as the sound designer wrote it down: a sound, its NOTE, the entries
// that override the sound, a step string ('x' trig, 'a' accent, 's' slide, 'A' both),
// note offsets counted in trigs, per-step settings and an optional final length.
struct TrackDef
{
    // 0..3; the same number selects the block of track parameters and the track of the pattern.
    int track;
    const char* sound;    // nullptr keeps the defaults
    int note;             // 0 keeps the track's default NOTE
    const char* plus;     // "Cutoff 200, Drive 0.55"
    const char* steps;    // "x...x...x...x..."; empty leaves the track without steps
    const char* offsets;  // "0 0 +12"
    const char* settings; // "step 15 2:2, step 3 lock Velocity 1, step 13 micro +6"
    int thenLength;       // 0 keeps the step string's length
};

struct PresetDef
{
    const char* name;
    const char* category;
    // Looked up among the globals alone, so track entries belong in a sound or in a track's own
    // list.
    const char* effects; // "echoType TAPE, echoTime 1/8D"
    // A track that is not listed keeps its default sound values and a default pattern track
    // without trigs.
    std::vector<TrackDef> tracks;
};

struct SoundDef
{
    // The key that a TrackDef names; applyTrack compares the text exactly, so spelling and case
    // must agree.
    const char* name;
    // An entry left out keeps its parameter default; the kick, for example, says nothing about
    // Osc2Wave.
    const char* entries;
};

// Starting points shared by many presets. Changing a value here changes each preset track that
// names the sound, except where that track's own list overrides the entry.
const SoundDef sounds[] = {
    { "kick", "Length 1/4, Osc1Wave TRI, Osc1Level 1, Osc2Level 0, Sub 0, Drift 0, Cutoff 1600, Resonance 0, "
              "Drive 0.45, Key 0, EnvAmount 0.3, FDecay 60, ADecay 320, ASustain 0, ARelease 120, Thump 1, "
              "Weight 0.6, Level 0.7" },
    { "hat", "Length 1/4, Osc1Level 0, Osc2Wave NOISE, Osc2Level 1, Sub 0, Cutoff 12000, Resonance 0.1, Drive 0.1, "
             "Key 0, EnvAmount 0, F2Type HIGH, F2Freq 13201, F2Res 0.2, AAttack 0.5, ADecay 45, ASustain 0, "
             "ARelease 30, Thump 0, Weight 0, Level 0.72" },
    { "click", "Length 1/4, Osc1Wave TRI, Osc1Level 0.8, Osc2Wave NOISE, Osc2Level 0.35, Sub 0, Cutoff 5000, "
               "Resonance 0.2, Key 0, EnvAmount 0, F2Type BAND, F2Freq 1800, F2Res 0.5, AAttack 0.5, ADecay 70, "
               "ASustain 0, ARelease 40, Thump 0.4, Weight 0, Level 0.6, Space 0.25" },
    { "pedal", "Osc1Wave SAW, Osc1Level 0.85, Osc2Wave SAW, Osc2Fine 9, Osc2Level 0.75, Sub 0.5, Drift 0.2, "
               "Cutoff 260, Resonance 0.25, Drive 0.35, EnvAmount 0.5, FDecay 380, FSustain 0.15, ADecay 900, "
               "ASustain 0.85, ARelease 220, Glide 0.04, Thump 0.35, Weight 0.65, Level 0.78" },
    { "pulse", "Osc1Wave PULSE, Osc1Pw 0.32, Osc2Wave SAW, Osc2Tune -12, Osc2Fine -5, Osc2Level 0.5, Sub 0.3, "
               "Cutoff 180, Resonance 0.15, Drive 0.3, EnvAmount 0.55, FAttack 18, FDecay 700, FSustain 0.35, "
               "AAttack 6, ASustain 0.9, ARelease 260, Glide 0.08, Thump 0.1, Weight 0.55, Level 0.8" },
    { "triangle", "Osc1Wave TRI, Osc2Level 0, Sub 0.55, Cutoff 160, Resonance 0.1, Drive 0.15, EnvAmount 0.25, "
                  "FDecay 200, ADecay 600, ASustain 0.9, ARelease 160, Thump 0.25, Weight 0.7, Level 0.8" },
    { "stab", "Length 1/2, Osc1Wave PULSE, Osc1Pw 0.3, Osc2Wave SAW, Osc2Tune 7, Osc2Fine 4, Osc2Level 0.55, Sub 0, "
              "Cutoff 700, Resonance 0.3, Drive 0.25, EnvAmount 0.5, F2Type HIGH, F2Freq 160, FDecay 240, "
              "ADecay 320, ASustain 0, ARelease 200, Thump 0, Weight 0, Level 0.5, Echo 0.35, Space 0.3" },
    { "sting", "Length 3/4, Osc1Wave SAW, Osc2Level 0, Sub 0.15, Cutoff 240, Resonance 0.8, Drive 0.55, Key 0.7, "
               "EnvAmount 0.72, FDecay 190, FSustain 0, FRelease 120, ADecay 260, ASustain 0.55, ARelease 70, "
               "Glide 0.06, Thump 0, Weight 0.2, Level 0.62" },
    { "cave", "Length INF, Osc1Wave SAW, Osc1Level 0.75, Osc2Wave PULSE, Osc2Tune -12, Osc2Fine -14, Osc2Pw 0.28, "
              "Osc2Level 0.85, Sub 0.35, Drift 0.35, Cutoff 420, Resonance 0.35, Drive 0.5, EnvAmount 0.3, "
              "FAttack 40, FDecay 1600, FSustain 0.4, FRelease 700, AAttack 12, ADecay 2000, ASustain 1, "
              "ARelease 600, Lfo1Wave TRI, Lfo1Sync 2 BARS, Lfo1Depth 0.35, Lfo1Dest PW, Lfo2Wave SINE, "
              "Lfo2Sync 4 BARS, Lfo2Depth 0.18, Lfo2Dest CUTOFF, Glide 0.14, Thump 0, Weight 0.5, Level 0.72" },
};

// The built list keeps this order. Offsets count trigs while settings count steps from 1, so
// adding or removing a trig in a step string moves the later offsets to other steps but leaves the
// settings where they are. Check both lists after editing a string.
const PresetDef presetDefs[] = {
    { "INIT", "INIT", "", {
        { 0, nullptr, 0, "", "x...x...x...x...", "", "", 0 } } },
    { "Pedal Floor", "BOTTOM", "", {
        { 0, "pedal", 36, "", "x..x..x.x..x..x.", "0 0 0 +12", "", 0 } } },
    { "Arena Negra", "BOTTOM", "", {
        { 0, "pedal", 33, "Cutoff 200, Drive 0.55", "a.x.x.xsa.x.x.xs", "0 0 +12 0 0 0 +12 +3", "", 0 } } },
    { "Caliche", "BOTTOM", "", {
        { 0, "pulse", 31, "", "x...x..x..x.x...", "0 0 +7 0 +3", "", 0 },
        { 1, "kick", 28, "", "x...x...x...x...", "", "", 0 } } },
    { "Undertow Pedal", "BOTTOM", "", {
        { 0, "pedal", 29, "Length 2, Glide 0.18", "x.......s.......", "0 +5", "", 0 } } },
    { "Black Wax", "BOTTOM", "", {
        { 0, "triangle", 33, "", "x..x..x...x..x..", "0 0 0 0 +3", "", 0 },
        { 1, "kick", 28, "", "x...x...x...x...", "", "", 0 },
        { 2, "hat", 72, "", "..x...x...x...x.", "", "", 0 } } },
    { "Telson", "BOTTOM", "", {
        { 0, "pedal", 36, "Resonance 0.5, EnvAmount 0.65, FDecay 220", "x.xax.xxx.xax.x.", "0 +12 0 0 0 +10 0 0 +12", "", 0 } } },
    { "Two Saws Down", "BOTTOM", "", {
        { 0, "pedal", 31, "Osc2Tune -12, Sub 0.2", "x.x.x.x.x.x.x.x.", "0 0 0 +1 0 0 0 -2", "", 0 } } },
    { "Salt Flat", "BOTTOM", "", {
        { 0, "pulse", 34, "Osc1Pw 0.18, Lfo1Sync 1 BAR, Lfo1Depth 0.3, Lfo1Dest PW", "x...x...x.x.x...", "0 0 0 +7 +5", "", 0 } } },
    { "Desierto 4AM", "GROOVE", "echoType TAPE, echoTime 1/8D, echoFeedback 0.45, spaceType HALL, spaceSize 0.6, spaceDecay 4", {
        { 0, "kick", 28, "", "x...x...x...x...", "", "", 0 },
        { 1, "pedal", 33, "", "..x...x...x...xa", "0 0 0 0 +12", "", 0 },
        { 2, "hat", 72, "", "..x...x...x...x.", "", "step 15 2:2", 0 },
        { 3, "stab", 57, "", "......x.......x.", "", "step 15 1:2", 0 } } },
    { "Exoskeleton", "GROOVE", "", {
        { 0, "kick", 28, "", "x...x...x...x...", "", "", 0 },
        { 1, "sting", 45, "", "xaxsx.xax.xsxax.", "0 +12 0 +3 0 0 +10 0 +7 +12", "", 0 },
        { 2, "hat", 72, "", "x.x.x.x.x.x.x.x.", "",
          "step 3 lock Velocity 1, step 7 lock Velocity 1, step 11 lock Velocity 1, step 15 lock Velocity 1", 0 },
        { 3, "click", 79, "", "....x.......x...", "", "step 13 micro +6", 0 } } },
    { "Blacklight", "GROOVE", "echoType TAPE, echoTime 1/8D, echoFeedback 0.5, spaceType HALL, spaceSize 0.7, spaceDecay 5", {
        { 0, "kick", 28, "", "x...x...x...x...", "", "", 0 },
        { 1, "cave", 33, "", "x.......x.....s.", "0 0 +3", "", 0 },
        { 2, "hat", 72, "", "..x...x...x...x.", "", "", 0 },
        { 3, "stab", 60, "Osc2Tune 3", "...x.....x....x.", "", "step 15 50%", 0 } } },
    { "Cuatro Patas", "GROOVE", "", {
        { 0, "kick", 28, "", "x..x..x...x..x..", "", "", 0 },
        { 1, "pedal", 31, "", "x.x..x.x..x.x..x", "0 0 +12 0 0 0 +7", "", 15 },
        { 2, "hat", 72, "", "x.xxx.xxx.xxx.xx", "", "", 0 },
        { 3, "click", 79, "", "....x.......x..x", "", "", 13 } } },
    { "Night Freight", "GROOVE", "echoType BUCKET, echoTime 1/8D, echoFeedback 0.4, spaceType HALL, spaceSize 0.55, spaceDecay 3.5", {
        { 0, "kick", 28, "", "x...x...x...x...", "", "", 0 },
        { 1, "pulse", 33, "", "x.x.x.x.x.x.x.x.", "0 +12 0 +12 0 +10 0 +12", "", 0 },
        { 2, "hat", 72, "", "..x...x...x...xx", "", "", 0 },
        { 3, "cave", 45, "Level 0.4, Space 0.45", "x...............", "", "", 0 } } },
    { "Polymeter Mine", "GROOVE", "", {
        { 0, "kick", 28, "", "x...x...x...x...", "", "", 0 },
        { 1, "pedal", 36, "", "x.xx.x.xx.x", "0 0 +12 0 +3", "", 0 },
        { 2, "sting", 48, "", "x..x..xa..x..x", "0 +7 +10 +12 0 +3", "", 0 },
        { 3, "hat", 72, "", "x.x.x.x.x", "", "", 0 } } },
    { "Ruta 40", "GROOVE", "echoType TAPE, echoTime 1/16D, echoFeedback 0.5, spaceType ROOM, spaceSize 0.5, spaceDecay 2.5", {
        { 0, "kick", 28, "", "x.......x.x.....", "", "", 0 },
        { 1, "triangle", 31, "", "x.....x...x.....", "0 0 +3", "", 0 },
        { 2, "click", 79, "", "....x.......x...", "", "step 5 micro -4", 0 },
        { 3, "hat", 72, "", "x.x.x.x.x.x.x.xx", "", "step 16 50%", 0 } } },
    { "Fill Lines", "GROOVE", "", {
        { 0, "kick", 28, "", "x...x...x...x.xx", "", "step 15 FILL, step 16 FILL", 0 },
        { 1, "pedal", 33, "", "..x...x...x...x.", "0 0 0 +12", "", 0 },
        { 2, "hat", 72, "", "xxxxxxxxxxxxxxxx", "", "step 2 75%, step 6 75%, step 10 75%, step 14 75%", 0 },
        { 3, "stab", 57, "", "x.......x.......", "", "step 1 1ST, step 9 1:4", 0 } } },
    { "Alacran", "STING", "", {
        { 0, "sting", 45, "", "xaxsxaxsxax.xasx", "0 +12 0 +3 0 +15 0 +3 0 +12 0 0 +7", "", 0 } } },
    { "Venom Line", "STING", "", {
        { 0, "sting", 41, "Cutoff 180, Resonance 0.88", "x.xsx.xax.xsxa.x", "0 0 +7 0 +12 0 0 +10 0 +12", "", 0 },
        { 1, "kick", 28, "", "x...x...x...x...", "", "", 0 } } },
    { "Ringing Rock", "STING", "echoOn on, echoType TAPE, echoTime 1/8D, echoFeedback 0.55", {
        { 0, "sting", 48, "Resonance 0.96, EnvAmount 0.4, FDecay 500, Echo 0.3", "x...x..x..x.x...", "0 +7 +3 +10 +12", "", 0 } } },
    { "Hook Tail", "STING", "", {
        { 0, "sting", 45, "Osc1Wave PULSE, Osc1Pw 0.2, Glide 0.09", "xsssxsssxsssxsss",
          "0 +3 +5 +7 0 +10 +7 +3 0 +3 +5 +12 0 -2 0 +3", "", 0 },
        { 1, "kick", 28, "", "x...x...x...x...", "", "", 0 } } },
    { "Dry Riverbed", "STING", "", {
        { 0, "sting", 43, "Lfo1Sync 2 BARS, Lfo1Depth 0.4, Lfo1Dest CUTOFF", "x.x.x.xax.x.x.xa", "0 +12 0 +12 0 +12 0 +12 +7 +15", "", 0 } } },
    { "Pliegue", "STING", "", {
        { 0, "sting", 43, "Resonance 0.55, Lfo1Sync 1 BAR, Lfo1Depth 0.25, Lfo1Dest CUTOFF, Fold1 0.45, ResBass 0.8",
          "x.xax..xx.xsx.x.", "0 0 +12 0 +3 0 0 +10", "", 0 },
        { 1, "kick", 28, "", "x...x...x...x...", "", "", 0 } } },
    { "Rasgon", "STING", "", {
        { 0, "sting", 41, "Osc1Level 0.4, Osc2Tune 9, Osc2Level 0.7, Cutoff 600, Resonance 0.4, Lfo2Sync 1/2, "
                          "Lfo2Depth 0.5, Lfo2Dest OSC 2, Level 0.85, Sync on",
          "x..x..x.x..x.ax.", "0 0 0 +7 0 0 +12", "", 0 } } },
    { "Mordida", "BOTTOM", "", {
        { 0, "pedal", 31, "Osc2Tune -12, Resonance 0.45, Fold2 0.2, FilterFm 0.12, ResBass 0.9", "x..x..x.x..x..x.", "0 0 0 +3", "", 0 },
        { 1, "hat", 72, "", "..x...x...x...x.", "", "", 0 } } },
    { "Sustained Cave", "CAVE", "spaceType HALL, spaceSize 0.7, spaceDecay 6", {
        { 0, "cave", 33, "Space 0.3", "x...............", "", "", 0 } } },
    { "Lava Tube", "CAVE", "spaceType HALL, spaceSize 0.6, spaceDecay 4", {
        { 0, "cave", 31, "Length 3, Resonance 0.5, Drive 0.75", "x.......s.......", "0 +3", "", 0 },
        { 1, "kick", 28, "", "x...x...x...x...", "", "", 0 } } },
    { "Hollow Hoover", "CAVE", "", {
        { 0, "cave", 36, "Length 2, Osc1Wave PULSE, Osc1Pw 0.12, Lfo1Sync 1/4, Lfo1Depth 0.45, Glide 0.25", "x.......s...s...", "0 -2 +3", "", 0 } } },
    { "Durango Night", "CAVE", "spaceType CLOUD, spaceSize 0.85, spaceDecay 9", {
        { 0, "cave", 29, "Cutoff 300, Resonance 0.55, Vca DRONE, Lfo2Sync 8 BARS, Lfo2Depth 0.35, Level 0.5, Space 0.35", "", "", "", 0 },
        { 1, "cave", 36, "Osc2Tune 7, Cutoff 300, Resonance 0.55, Vca DRONE, Lfo2Depth 0.35, Level 0.35, Space 0.35", "", "", "", 0 } } },
    { "Mine Shaft", "CAVE", "spaceType HALL, spaceSize 0.9, spaceDecay 8", {
        { 0, "cave", 28, "Cutoff 160, Weight 0.8", "x...........s...", "0 -1", "", 0 },
        { 1, "click", 84, "Space 0.6", "......x.........", "", "step 7 1:2", 0 } } },
    { "Tail Up", "NIGHT", "echoType TAPE, echoTime 1/8D, echoFeedback 0.6, spaceType HALL, spaceSize 0.6, spaceDecay 4.5", {
        { 0, "kick", 28, "", "x.....x...x.....", "", "", 0 },
        { 1, "stab", 55, "Osc2Tune 3, Echo 0.55, Space 0.35", "....x.......x...", "", "", 0 },
        { 2, "triangle", 31, "", "x.....x...x.....", "", "", 0 } } },
    { "Medanos", "NIGHT", "echoType BUCKET, echoTime 1/8T, echoFeedback 0.55, spaceType HALL, spaceSize 0.7, spaceDecay 5", {
        { 0, "kick", 28, "", "x...x...x...x...", "", "", 0 },
        { 1, "stab", 60, "Osc2Tune 10, Cutoff 500, Echo 0.6", "..x.......x.....", "", "step 11 2:2", 0 },
        { 2, "hat", 72, "Echo 0.2", "..x...x...x...x.", "", "", 0 },
        { 3, "pedal", 31, "Level 0.62", "x.........x.....", "", "", 0 } } },
    { "Malpais", "NIGHT", "echoType REVERSE, echoTime 1/8, echoFeedback 0.5, spaceType SHIMMER, spaceSize 0.8, spaceDecay 7", {
        { 0, "click", 76, "Echo 0.4", "x..x..x...x..x..", "", "step 4 micro +5", 0 },
        { 1, "cave", 33, "Level 0.55", "x...............", "", "", 0 },
        { 2, "hat", 72, "", "....x.......x...", "", "", 0 } } },
    { "Arroyo Seco", "NIGHT", "echoType DIGITAL, echoTime 1/8D, echoFeedback 0.62, spaceType PLATE, spaceSize 0.75, spaceDecay 6", {
        { 0, "kick", 28, "", "x.......x.......", "", "", 0 },
        { 1, "pulse", 33, "Echo 0.25", "x...x.....x.....", "0 +7 +3", "", 0 },
        { 2, "stab", 57, "Echo 0.7, Space 0.5", "........x.......", "", "", 0 },
        { 3, "hat", 72, "", "x.x.x.x.x.x.x.x.", "", "step 3 50%, step 7 50%, step 11 50%", 0 } } },
};

// The tables above are constant; a name that matches nothing is a typing error in them.
[[noreturn]] void badData (const juce::String& what)
{
    // An abort also acts in builds where assertions are off. As this function never returns, the
    // lookups below need no return value after their failing branch.
    std::fprintf (stderr, "factory preset data: %s\n", what.toRawUTF8());
    std::abort();
}

int globalIndexOf (const juce::String& id)
{
    // Scans just the global block and returns a value index, which can be used directly on
    // Preset::values.
    for (int i = kFirstGlobal; i < kFirstGlobal + kNumGlobals; ++i)
        if (getParamSpec (i).id == id)
            return i;
    badData ("no global " + id);
}

int entryOf (const juce::String& id)
{
    // The result is relative to a track: paramIndex turns it into a value index for a given track,
    // while setLock takes it as it is.
    for (int e = 0; e < kNumTrackEntries; ++e)
        if (getTrackSpec (e).id == id)
            return e;
    badData ("no track entry " + id);
}

float valueFor (const ParamSpec& info, const juce::String& text)
{
    // A choice is stored as its position in the spec's list, converted to float. The text must
    // match an item exactly, so renaming or reordering the choices of a parameter affects these
    // tables too.
    if (info.kind == kChoice)
    {
        const int i = info.choices.indexOf (text);
        if (i < 0)
            badData ("no choice " + text + " in " + info.id);
        return (float) i;
    }
    if (info.kind == kToggle)
    {
        // Just the lower-case words on and off are accepted; a toggle written as 1 or ON ends in
        // badData.
        if (text == "on")
            return 1.0f;
        if (text == "off")
            return 0.0f;
        badData ("bad toggle " + text);
    }
    // Units and stray words are caught here, because getDoubleValue would quietly read unparsable
    // text as 0.
    if (! text.containsOnly ("+-.0123456789"))
        badData ("bad number " + text + " for " + info.id);
    // The number is not clamped to the parameter's range, so what a table says is what the preset
    // holds. Step locks differ: setLock clamps them afterwards.
    return (float) text.trimCharactersAtStart ("+").getDoubleValue();
}

// "id value, id value": the value is everything after the first space.
template <typename Apply>
void forEachSetting (const char* list, Apply&& apply)
{
    // An empty list yields no items, so apply is not called and the values stay as they were.
    // Settings run from left to right, and a repeated id ends with its last value.
    for (const auto& item : juce::StringArray::fromTokens (list, ",", {}))
    {
        const auto s = item.trim();
        if (s.isEmpty())
            continue;
        // Splitting at the first space alone keeps values of several words whole: "Lfo1Sync 2
        // BARS" becomes the id Lfo1Sync and the value "2 BARS".
        apply (s.upToFirstOccurrenceOf (" ", false, false), s.fromFirstOccurrenceOf (" ", false, false).trim());
    }
}

// Overwrites just the entries named in the list, which lets applyTrack call it twice to put a
// track's own changes on top of its sound.
void setTrackEntries (Preset& preset, int t, const char* list)
{
    forEachSetting (list, [&] (const juce::String& id, const juce::String& value) {
        const int e = entryOf (id);
        // The spec of the track-relative entry tells valueFor how to read the text, and paramIndex
        // then places the result in track t's block.
        preset.values[(size_t) paramIndex (t, e)] = valueFor (getTrackSpec (e), value);
    });
}

int conditionOf (const juce::String& name)
{
    // The position in conditionNames is the Condition value itself, so the name table and the enum
    // must keep the same order.
    for (int c = 0; c < kNumConditions; ++c)
        if (name == conditionNames[c])
            return c;
    badData ("no condition " + name);
}

// Changes existing steps by number. It sets no trig, so a condition, lock or micro offset given to
// a rest leaves that step silent in the tables' sense: a step with settings but no trig.
void applyStepSettings (Track& track, const char* list)
{
    for (const auto& item : juce::StringArray::fromTokens (list, ",", {}))
    {
        auto words = juce::StringArray::fromTokens (item.trim(), " ", {});
        // Double spaces leave empty tokens behind, which would upset the word counts tested below.
        words.removeEmptyStrings();
        if (words.isEmpty())
            continue;
        if (words.size() < 3 || words[0] != "step")
            badData ("bad step setting " + item);

        // Steps are written from 1 and stored from 0: "step 15" changes steps[14]. The limit is
        // the array size, not the track's length, so a step past the end of the loop can be set as
        // well.
        const int n = words[1].getIntValue();
        if (n < 1 || n > kNumSteps)
            badData ("bad step number " + item);
        auto& step = track.steps[(size_t) (n - 1)];

        // Micro timing counts 48ths of a step, so "step 13 micro +6" puts that step 6 / 48 = 1/8
        // of a step late. A micro or lock setting with the wrong number of words falls through to
        // the condition lookup and is refused there.
        if (words[2] == "micro" && words.size() == 4)
            step.micro = (std::int8_t) juce::jlimit (-kMaxMicro, kMaxMicro,
                                                     words[3].trimCharactersAtStart ("+").getIntValue());
        else if (words[2] == "lock" && words.size() == 5)
        {
            // The value of a lock is a single word, so a choice name containing a space cannot be
            // written here. setLock refuses entry 0 and a ninth different entry, and both count as
            // errors in the tables.
            const int e = entryOf (words[3]);
            if (! step.setLock (e, valueFor (getTrackSpec (e), words[4])))
                badData ("lock refused " + item);
        }
        else
            step.cond = (std::uint8_t) conditionOf (words.joinIntoString (" ", 2));
    }
}

// Makes the base that all settings are laid over: default values for tracks and globals alike, and
// a default pattern of 16-step tracks at 1x without trigs.
Preset B (const char* name, const char* category)
{
    Preset p;
    p.name = name;
    p.category = category;
    // Each value must be filled from its spec, because the value-initialised array holds zeros,
    // which need not be the defaults.
    for (int i = 0; i < kNumParams; ++i)
        p.values[(size_t) i] = getParamSpec (i).def;
    return p;
}

// Layers one track in a fixed order: sound, note, own entries, steps, offsets, step settings,
// final length. Later layers win, so reordering the calls changes the presets.
void applyTrack (Preset& preset, const TrackDef& def)
{
    const int t = def.track;
    if (def.sound != nullptr)
    {
        // Wrapping the name in a String makes this a comparison of text; two plain char pointers
        // would compare by address.
        const SoundDef* sound = nullptr;
        for (const auto& s : sounds)
            if (juce::String (s.name) == def.sound)
                sound = &s;
        if (sound == nullptr)
            badData (juce::String ("no sound ") + def.sound);
        setTrackEntries (preset, t, sound->entries);
    }
    // Comes after the sound so that the note of the track definition replaces one a sound might
    // set.
    if (def.note > 0)
        preset.values[(size_t) paramIndex (t, kNote)] = (float) def.note;
    // The track's own changes come last among the values. In "Arena Negra" the pedal sound first
    // sets Cutoff 260 and Drive 0.35, and this call then makes them 200 and 0.55.
    setTrackEntries (preset, t, def.plus);

    auto& track = preset.pattern.tracks[(size_t) t];
    const juce::String steps (def.steps);
    // With an empty string the track keeps its default length of 16 and has no trigs, as in
    // "Durango Night", whose two tracks set Vca DRONE instead of playing steps.
    if (steps.isNotEmpty())
    {
        // Must come before the loop below, which writes one array element per character.
        if (steps.length() > kNumSteps)
            badData ("step string too long");
        // Rests count too, so the string's length is the loop length: the four strings of
        // "Polymeter Mine" have 16, 11, 14 and 9 characters and give loops that drift against each
        // other.
        track.length = steps.length();
        for (int k = 0; k < steps.length(); ++k)
        {
            auto& s = track.steps[(size_t) k];
            switch (steps[k])
            {
                case 'x': s.trig = true; break;
                case 'a': s.trig = s.accent = true; break;
                case 's': s.trig = s.slide = true; break;
                case 'A': s.trig = s.accent = s.slide = true; break;
                // A dot, like any other character not listed above, is a rest.
                default: break;
            }
        }
    }

    // Offsets are counted in trigs; a zero keeps the track's own NOTE.
    auto offsets = juce::StringArray::fromTokens (def.offsets, " ", {});
    // An empty offset list must end up with no tokens, so that the loop below leaves all trigs on
    // the track's NOTE.
    offsets.removeEmptyStrings();
    // Read after the sound, the note and the track's own entries are in place, so the offsets
    // build on the final NOTE.
    const float note = preset.values[(size_t) paramIndex (t, kNote)];
    int next = 0;
    // Stops at the end of the track or when the offsets run out, whichever comes first. Trigs left
    // over play the track's NOTE, and surplus offsets are ignored.
    for (int k = 0; k < track.length && next < offsets.size(); ++k)
    {
        auto& s = track.steps[(size_t) k];
        if (! s.trig)
            continue;
        // Each trig uses up one offset, even a zero. "Pedal Floor" has trigs on steps 1, 4, 7, 9,
        // 12 and 15 and the offsets 0 0 0 +12, so step 9 gets 36 + 12 = 48.
        const int d = offsets[next++].trimCharactersAtStart ("+").getIntValue();
        // The lock stores an absolute note, not the distance: changing NOTE later does not move
        // this step, whereas trigs without a note lock follow it.
        if (d != 0)
            s.setLock (kNote, juce::jlimit (0.0f, 127.0f, note + (float) d));
    }

    // Follows the offsets, so a NOTE lock written as a step setting would replace the one made
    // from an offset.
    applyStepSettings (track, def.settings);

    // Shortens or extends the loop after the steps are written, without erasing any. In "Cuatro
    // Patas" the pedal string has 16 steps and its seventh offset, +7, lands on step 16; the
    // length then becomes 15, so that step stays stored beyond the loop's end.
    if (def.thenLength > 0)
        track.length = juce::jlimit (kMinLength, kMaxLength, def.thenLength);
}

std::vector<Preset> build()
{
    std::vector<Preset> list;
    list.reserve (std::size (presetDefs));
    for (const auto& def : presetDefs)
    {
        auto preset = B (def.name, def.category);
        // Effects name globals, so the index from globalIndexOf is used directly, without
        // paramIndex.
        forEachSetting (def.effects, [&] (const juce::String& id, const juce::String& value) {
            const int i = globalIndexOf (id);
            preset.values[(size_t) i] = valueFor (getParamSpec (i), value);
        });
        // Tracks are applied in table order, each to its own values and pattern track, so they do
        // not depend on one another.
        for (const auto& track : def.tracks)
            applyTrack (preset, track);
        // Moves the preset, which spares a copy of its strings; the large value and pattern arrays
        // are copied either way.
        list.push_back (std::move (preset));
    }
    return list;
}
} // namespace

const std::vector<Preset>& getFactoryPresets()
{
    // The language guarantees that this initialisation runs once, even when several threads call
    // at the same time. The first caller bears all the parsing and allocation, and the returned
    // reference stays valid until the program's statics are destroyed.
    static const std::vector<Preset> presets = build();
    return presets;
}
} // namespace vesk::pelquen
