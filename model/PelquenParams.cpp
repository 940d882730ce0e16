/*
 * Holds the parameter descriptions in two tables, each built on first use and then only read. The
 * track template describes one track without prefixes, and the full table repeats it for the four
 * tracks, adjusts ids, names and a few defaults, and adds the globals. A record's position is its
 * identity: the list order must match the entry and global enums, and paramIndex decides where
 * track entries land. Lookups clamp their index and return references that stay valid while the
 * program runs.
 */
#include "model/PelquenParams.h"

#include <vector>

namespace vesk::pelquen
{
namespace
{
// `centre` is the value wanted at mid-knob and takes effect only strictly between min and max.
// Passing 0 for a 0..1 range therefore means linear, while for a range from negative to positive
// it puts zero at mid-knob.
ParamSpec real (const juce::String& id, const juce::String& name, float min, float max, float def,
                const char* unit, float centre)
{
    ParamSpec p;
    p.id = id;
    p.name = name;
    // Unit text is decoded explicitly as UTF-8, since JUCE's plain char constructor expects ASCII.
    // A null unit gives an empty string.
    p.unit = unit != nullptr ? juce::String (juce::CharPointer_UTF8 (unit)) : juce::String();
    p.kind = kReal;
    p.min = min;
    p.max = max;
    p.def = def;
    p.centre = centre;
    return p;
}

// Bounds are stored as float like those of other kinds. The centre stays at 0 and has no effect,
// because the knob mapping skews only kReal.
ParamSpec integer (const juce::String& id, const juce::String& name, int min, int max, int def, const char* unit)
{
    ParamSpec p;
    p.id = id;
    p.name = name;
    p.unit = unit != nullptr ? juce::String (juce::CharPointer_UTF8 (unit)) : juce::String();
    p.kind = kInteger;
    p.min = (float) min;
    p.max = (float) max;
    p.def = (float) def;
    return p;
}

// Keeps the struct's default range of 0..1, so off is 0 and on is 1.
ParamSpec toggle (const juce::String& id, const juce::String& name, float def)
{
    ParamSpec p;
    p.id = id;
    p.name = name;
    p.kind = kToggle;
    p.def = def;
    return p;
}

// The value is an index into `choices`, so the maximum is one less than the count: 13 lengths give
// 0..12, and default 4 selects "1". The list must not be empty, or the maximum would be -1.
ParamSpec choice (const juce::String& id, const juce::String& name, const juce::StringArray& choices, int def)
{
    ParamSpec p;
    p.id = id;
    p.name = name;
    p.kind = kChoice;
    p.choices = choices;
    p.min = 0.0f;
    p.max = (float) (choices.size() - 1);
    p.def = (float) def;
    return p;
}

// Builds the template in TrackEntry order, which the code relies on when it indexes by enum:
// Cutoff is the record at position 17, matching kCutoff. Inserting or moving a line shifts every
// later entry and needs the same change in the enum and the block constants.
std::vector<ParamSpec> buildTrack()
{
    const juce::StringArray lengths { "1/8", "1/4", "1/2", "3/4", "1", "1.5", "2", "3", "4", "6", "8", "16", "INF" };
    const juce::StringArray lfoWaves { "SINE", "TRI", "SQUARE", "SAW", "RAMP", "S&H" };
    const juce::StringArray lfoSyncs { "FREE", "1/32", "1/16T", "1/16", "1/8T", "1/8", "1/4", "1/2",
                                       "1 BAR", "2 BARS", "4 BARS", "8 BARS" };
    const juce::StringArray dests { "PITCH", "OSC 2", "PW", "CUTOFF", "RES", "DRIVE",
                                    "FILTER 2", "AMP", "PAN", "NOISE" };
    // Each LFO gets its own copy with the other LFO's depth added last, at index 10. The shared
    // destinations keep indexes 0..9 in both lists, so a given number means the same target for
    // either LFO.
    auto lfo1Dests = dests;
    lfo1Dests.add ("LFO 2 DEPTH");
    auto lfo2Dests = dests;
    lfo2Dests.add ("LFO 1 DEPTH");

    // The ids double as keys in the pattern tree's lock text, matched case-sensitively, so
    // renaming one makes stored locks for it be skipped. Entries with unit "%" hold fractions: a
    // Velocity default of 0.8 stands for 80 %.
    return {
        toggle ("Mute", "MUTE", 0.0f),
        integer ("Note", "NOTE", 0, 127, 36, nullptr),
        real ("Velocity", "VELOCITY", 0.0f, 1.0f, 0.8f, "%", 0.0f),
        choice ("Length", "LENGTH", lengths, 4),
        choice ("Osc1Wave", "OSC 1 WAVE", { "SAW", "PULSE", "TRI" }, 0),
        integer ("Osc1Tune", "OSC 1 TUNE", -24, 24, 0, "st"),
        real ("Osc1Fine", "OSC 1 FINE", -50.0f, 50.0f, 0.0f, "ct", 0.0f),
        real ("Osc1Pw", "OSC 1 PW", 0.05f, 0.95f, 0.5f, "%", 0.0f),
        real ("Osc1Level", "OSC 1 LEVEL", 0.0f, 1.0f, 0.8f, "%", 0.0f),
        choice ("Osc2Wave", "OSC 2 WAVE", { "SAW", "PULSE", "TRI", "NOISE" }, 0),
        integer ("Osc2Tune", "OSC 2 TUNE", -24, 24, 0, "st"),
        real ("Osc2Fine", "OSC 2 FINE", -50.0f, 50.0f, 7.0f, "ct", 0.0f),
        real ("Osc2Pw", "OSC 2 PW", 0.05f, 0.95f, 0.5f, "%", 0.0f),
        real ("Osc2Level", "OSC 2 LEVEL", 0.0f, 1.0f, 0.6f, "%", 0.0f),
        real ("Sub", "SUB", 0.0f, 1.0f, 0.25f, "%", 0.0f),
        real ("Noise", "NOISE", 0.0f, 1.0f, 0.0f, "%", 0.0f),
        real ("Drift", "DRIFT", 0.0f, 1.0f, 0.15f, "%", 0.0f),
        real ("Cutoff", "CUTOFF", 20.0f, 18000.0f, 700.0f, "Hz", 800.0f),
        real ("Resonance", "RESONANCE", 0.0f, 1.0f, 0.2f, "%", 0.0f),
        real ("Drive", "DRIVE", 0.0f, 1.0f, 0.2f, "%", 0.0f),
        real ("Key", "KEY", 0.0f, 1.0f, 0.5f, "%", 0.0f),
        real ("EnvAmount", "ENV AMOUNT", -1.0f, 1.0f, 0.45f, "%", 0.0f),
        choice ("F2Type", "FILTER 2 TYPE", { "HIGH", "BAND", "LOW" }, 0),
        real ("F2Freq", "FILTER 2", 20.0f, 18000.0f, 20.0f, "Hz", 600.0f),
        real ("F2Res", "FILTER 2 RES", 0.0f, 1.0f, 0.1f, "%", 0.0f),
        real ("FAttack", "F ATTACK", 0.5f, 10000.0f, 1.0f, "ms", 300.0f),
        real ("FDecay", "F DECAY", 0.5f, 10000.0f, 260.0f, "ms", 300.0f),
        real ("FSustain", "F SUSTAIN", 0.0f, 1.0f, 0.0f, "%", 0.0f),
        real ("FRelease", "F RELEASE", 0.5f, 10000.0f, 180.0f, "ms", 300.0f),
        real ("AAttack", "A ATTACK", 0.5f, 10000.0f, 1.0f, "ms", 300.0f),
        real ("ADecay", "A DECAY", 0.5f, 10000.0f, 400.0f, "ms", 300.0f),
        real ("ASustain", "A SUSTAIN", 0.0f, 1.0f, 0.75f, "%", 0.0f),
        real ("ARelease", "A RELEASE", 0.5f, 10000.0f, 120.0f, "ms", 300.0f),
        choice ("Vca", "VCA", { "ENV", "GATE", "DRONE" }, 0),
        choice ("Lfo1Wave", "LFO 1 WAVE", lfoWaves, 0),
        real ("Lfo1Rate", "LFO 1 RATE", 0.05f, 250.0f, 2.0f, "Hz", 4.0f),
        choice ("Lfo1Sync", "LFO 1 SYNC", lfoSyncs, 0),
        real ("Lfo1Depth", "LFO 1 DEPTH", -1.0f, 1.0f, 0.0f, "%", 0.0f),
        choice ("Lfo1Dest", "LFO 1 DEST", lfo1Dests, 3),
        choice ("Lfo2Wave", "LFO 2 WAVE", lfoWaves, 1),
        real ("Lfo2Rate", "LFO 2 RATE", 0.05f, 250.0f, 0.3f, "Hz", 4.0f),
        choice ("Lfo2Sync", "LFO 2 SYNC", lfoSyncs, 0),
        real ("Lfo2Depth", "LFO 2 DEPTH", -1.0f, 1.0f, 0.0f, "%", 0.0f),
        choice ("Lfo2Dest", "LFO 2 DEST", lfo2Dests, 0),
        real ("Glide", "GLIDE", 0.0f, 2.0f, 0.0f, "s", 0.25f),
        real ("Thump", "THUMP", 0.0f, 1.0f, 0.2f, "%", 0.0f),
        real ("Weight", "WEIGHT", 0.0f, 1.0f, 0.3f, "%", 0.0f),
        real ("Level", "LEVEL", 0.0f, 1.0f, 0.75f, "%", 0.0f),
        real ("Pan", "PAN", -1.0f, 1.0f, 0.0f, "%", 0.0f),
        real ("Echo", "ECHO SEND", 0.0f, 1.0f, 0.0f, "%", 0.0f),
        real ("Space", "SPACE SEND", 0.0f, 1.0f, 0.0f, "%", 0.0f),
        real ("Fold1", "OSC 1 FOLD", 0.0f, 1.0f, 0.0f, "%", 0.0f),
        real ("Fold2", "OSC 2 FOLD", 0.0f, 1.0f, 0.0f, "%", 0.0f),
        toggle ("Sync", "SYNC", 0.0f),
        real ("FilterFm", "FILTER FM", 0.0f, 1.0f, 0.0f, "%", 0.0f),
        real ("ResBass", "RES BASS", 0.0f, 1.0f, 0.5f, "%", 0.0f),
    };
}

// Listed in GlobalIndex order: position g becomes value index 204 + g, so "tempo", at position 29,
// lands on 233. Ids carry no track prefix and go into the full table unchanged.
std::vector<ParamSpec> buildGlobals()
{
    // One string feeds both the switch's name and the position's name, so the two labels can't
    // drift apart.
    const juce::String vivuri ("ZUVUVI");
    // OUT has centre 0 inside -24..12, so 0 dB sits at mid-knob although the range is uneven.
    // Choice defaults are indexes: 6 in ECHO TIME is "1/8D".
    return {
        toggle ("seqOn", "SEQ", 1.0f),
        toggle ("play", "PLAY", 0.0f),
        choice ("pattern", "PATTERN", { "A", "B", "C", "D", "E", "F", "G", "H" }, 0),
        real ("swing", "SWING", 0.0f, 0.6f, 0.0f, "%", 0.0f),
        choice ("keysMode", "KEYS", { "PLAY", "TRANSPOSE" }, 0),
        toggle ("echoOn", "ECHO", 1.0f),
        choice ("echoType", "ECHO TYPE", { "TAPE", "DIGITAL", "BUCKET", "REVERSE" }, 0),
        choice ("echoTime", "ECHO TIME",
                { "1/32", "1/16T", "1/16", "1/16D", "1/8T", "1/8", "1/8D", "1/4T", "1/4", "1/4D", "1/2", "1 BAR" }, 6),
        real ("echoFeedback", "ECHO FEEDBACK", 0.0f, 1.0f, 0.4f, "%", 0.0f),
        real ("echoLevel", "ECHO LEVEL", 0.0f, 1.0f, 0.8f, "%", 0.0f),
        toggle ("spaceOn", "SPACE", 1.0f),
        choice ("spaceType", "SPACE TYPE", { "HALL", "ROOM", "PLATE", "SPRING", "SHIMMER", "CLOUD" }, 0),
        real ("spaceSize", "SPACE SIZE", 0.0f, 1.0f, 0.6f, "%", 0.0f),
        real ("spaceDecay", "SPACE DECAY", 0.2f, 30.0f, 3.5f, "s", 3.0f),
        real ("spaceLevel", "SPACE LEVEL", 0.0f, 1.0f, 0.8f, "%", 0.0f),
        real ("overdrive", "OVERDRIVE", 0.0f, 1.0f, 0.0f, "%", 0.0f),
        real ("width", "WIDTH", 0.0f, 2.0f, 1.0f, "%", 0.0f),
        real ("output", "OUT", -24.0f, 12.0f, 0.0f, "dB", 0.0f),
        toggle ("mixLock", "MIX LOCK", 0.0f),
        toggle ("vivuriOn", vivuri, 0.0f),
        real ("vivuriPos", vivuri + " POSITION", 0.0f, 1.0f, 0.0f, nullptr, 0.0f),
        choice ("vivuriRoute", "ROUTE",
                { "2 SHORES", "3 SHORES", "4 SHORES", "5 SHORES", "6 SHORES", "7 SHORES", "8 SHORES" }, 0),
        toggle ("vivuriTide", "TIDE", 0.0f),
        choice ("vivuriTideRate", "TIDE RATE",
                { "1/4", "1/2", "1 BAR", "2 BARS", "4 BARS", "8 BARS", "16 BARS", "32 BARS", "64 BARS" }, 4),
        choice ("vivuriTideShape", "TIDE SHAPE", { "SINE", "RAMP", "STEP", "HOLD" }, 0),
        choice ("vivuriCrossing", "CROSSING",
                { "CUT", "1/16", "1/4", "1/2", "1 BAR", "2 BARS", "4 BARS", "8 BARS", "16 BARS" }, 4),
        toggle ("vivuriPad", "PAD", 0.0f),
        real ("vivuriPadX", "PAD X", 0.0f, 1.0f, 0.0f, nullptr, 0.0f),
        real ("vivuriPadY", "PAD Y", 0.0f, 1.0f, 0.0f, nullptr, 0.0f),
        real ("tempo", "TEMPO", 40.0f, 240.0f, 124.0f, "BPM", 124.0f),
    };
}

std::vector<ParamSpec> buildTable()
{
    // Sized up front because records are stored by index and not in order: each track fills two
    // separate blocks, with the globals between them.
    std::vector<ParamSpec> table ((size_t) kNumParams);
    const auto track = buildTrack();
    // Default notes and pans per track, replacing the template's values in the full table: C2, C3,
    // G3 and C4, with the last two tracks panned a quarter left and right. getTrackSpec still
    // reports the template defaults, 36 and 0, for these entries.
    static const float notes[kNumTracks] = { 36.0f, 48.0f, 55.0f, 60.0f };
    static const float pans[kNumTracks] = { 0.0f, 0.0f, -0.25f, 0.25f };

    for (int t = 0; t < kNumTracks; ++t)
    {
        for (int e = 0; e < kNumTrackEntries; ++e)
        {
            // Works on a copy, since the template must stay unprefixed for the next track.
            ParamSpec p = track[(size_t) e];
            // Ids count tracks from 1 while the code counts from 0: Cutoff of track 0 becomes
            // "t1Cutoff", named "I CUTOFF".
            p.id = "t" + juce::String (t + 1) + p.id;
            p.name = getTrackName (t) + " " + p.name;
            if (e == kNote)
                p.def = notes[t];
            if (e == kPan)
                p.def = pans[t];
            // Entries 0..50 go before the globals and 51..55 after them. For track 1, Cutoff lands
            // on 51 + 17 = 68, while Sync, entry 53, lands on 234 + 5 + 2 = 241.
            table[(size_t) paramIndex (t, e)] = std::move (p);
        }
    }

    const auto globals = buildGlobals();
    // The loop below trusts kNumGlobals, so the list and the constant must change together. The
    // assertion checks this in debug builds only.
    jassert ((int) globals.size() == kNumGlobals);
    for (int g = 0; g < kNumGlobals; ++g)
        table[(size_t) (kFirstGlobal + g)] = globals[(size_t) g];

    return table;
}
} // namespace

// The first call builds the whole table and allocates memory; later calls only index it. C++ makes
// this initialisation thread-safe. An index of -1 gives record 0, and 254 gives record 253, so
// callers get no sign that an index was out of range.
const ParamSpec& getParamSpec (int index)
{
    static const std::vector<ParamSpec> table = buildTable();
    return table[(size_t) juce::jlimit (0, kNumParams - 1, index)];
}

// Keeps its own copy of the template, apart from the full table, so ids stay in the unprefixed
// form that lock text uses.
const ParamSpec& getTrackSpec (int entry)
{
    static const std::vector<ParamSpec> track = buildTrack();
    return track[(size_t) juce::jlimit (0, kNumTrackEntries - 1, entry)];
}

// Also supplies the name prefix while the full table is being built, so it must not call
// getParamSpec: that would re-enter the table's static initialisation.
juce::String getTrackName (int track)
{
    static const char* const names[kNumTracks] = { "I", "II", "III", "IV" };
    return names[juce::jlimit (0, kNumTracks - 1, track)];
}

juce::String noteName (int note)
{
    static const char* const pitchClasses[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int n = juce::jlimit (0, 127, note);
    // Integer division gives the octave, less one so that 60 is C4: for 61, 61 / 12 - 1 is 4 and
    // 61 % 12 is 1, hence "C#4". The ends of the range are "C-1" for 0 and "G9" for 127.
    return juce::String (pitchClasses[n % 12]) + juce::String (n / 12 - 1);
}
} // namespace vesk::pelquen
