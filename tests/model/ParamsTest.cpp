/*
 * Pins down the parameter table: its records, its index layout and the clamping of its lookups.
 * Each track's entries are split over two blocks with the globals between them: entries 0..50 of
 * the four tracks fill 0..203, globals fill 204..233, and entries 51..55 fill 234..253. Single
 * rows are checked against literals first; later tests compare every record with the track
 * template it is built from. Indexes and ids are what the rest of the program refers to, so a
 * shift here is a breaking change.
 */
#include "model/PelquenParams.h"

#include <gtest/gtest.h>

#include <set>

using namespace vesk::pelquen;

namespace
{
struct SpecCase
{
    int index;
    const char* id;
    const char* name; // UTF-8
    int kind;
    float min, max, def;
    const char* unit;
    // The value that belongs at the middle of the knob. 0 is used where there is none, but for OUT
    // and PAN 0 is also a real point inside the range.
    float centre;
    int numChoices;
    // Null for other kinds; the test reads the two labels only when numChoices is above 0.
    const char* defaultChoice; // label at the default, for choices
    const char* lastChoice;
};

// NOTE and PAN are listed for all four tracks because their defaults differ per track (notes 36,
// 48, 55, 60). Other rows sample one track each, which is enough since the template comparison
// further down covers the rest.
const SpecCase specCases[] = {
    { 0, "t1Mute", "I MUTE", kToggle, 0, 1, 0, "", 0, 0, nullptr, nullptr },
    { 1, "t1Note", "I NOTE", kInteger, 0, 127, 36, "", 0, 0, nullptr, nullptr },
    { 52, "t2Note", "II NOTE", kInteger, 0, 127, 48, "", 0, 0, nullptr, nullptr },
    { 103, "t3Note", "III NOTE", kInteger, 0, 127, 55, "", 0, 0, nullptr, nullptr },
    { 154, "t4Note", "IV NOTE", kInteger, 0, 127, 60, "", 0, 0, nullptr, nullptr },
    { 48, "t1Pan", "I PAN", kReal, -1, 1, 0, "%", 0, 0, nullptr, nullptr },
    { 99, "t2Pan", "II PAN", kReal, -1, 1, 0, "%", 0, 0, nullptr, nullptr },
    { 150, "t3Pan", "III PAN", kReal, -1, 1, -0.25f, "%", 0, 0, nullptr, nullptr },
    { 201, "t4Pan", "IV PAN", kReal, -1, 1, 0.25f, "%", 0, 0, nullptr, nullptr },
    { 3, "t1Length", "I LENGTH", kChoice, 0, 12, 4, "", 0, 13, "1", "INF" },
    { 56, "t2Osc1Tune", "II OSC 1 TUNE", kInteger, -24, 24, 0, "st", 0, 0, nullptr, nullptr },
    { 62, "t2Osc2Fine", "II OSC 2 FINE", kReal, -50, 50, 7, "ct", 0, 0, nullptr, nullptr },
    { 60, "t2Osc2Wave", "II OSC 2 WAVE", kChoice, 0, 3, 0, "", 0, 4, "SAW", "NOISE" },
    { 119, "t3Cutoff", "III CUTOFF", kReal, 20, 18000, 700, "Hz", 800, 0, nullptr, nullptr },
    { 125, "t3F2Freq", "III FILTER 2", kReal, 20, 18000, 20, "Hz", 600, 0, nullptr, nullptr },
    { 124, "t3F2Type", "III FILTER 2 TYPE", kChoice, 0, 2, 0, "", 0, 3, "HIGH", "LOW" },
    { 28, "t1FRelease", "I F RELEASE", kReal, 0.5f, 10000, 180, "ms", 300, 0, nullptr, nullptr },
    { 38, "t1Lfo1Dest", "I LFO 1 DEST", kChoice, 0, 10, 3, "", 0, 11, "CUTOFF", "LFO 2 DEPTH" },
    { 43, "t1Lfo2Dest", "I LFO 2 DEST", kChoice, 0, 10, 0, "", 0, 11, "PITCH", "LFO 1 DEPTH" },
    { 39, "t1Lfo2Wave", "I LFO 2 WAVE", kChoice, 0, 5, 1, "", 0, 6, "TRI", "S&H" },
    { 36, "t1Lfo1Sync", "I LFO 1 SYNC", kChoice, 0, 11, 0, "", 0, 12, "FREE", "8 BARS" },
    { 44, "t1Glide", "I GLIDE", kReal, 0, 2, 0, "s", 0.25f, 0, nullptr, nullptr },
    { 202, "t4Echo", "IV ECHO SEND", kReal, 0, 1, 0, "%", 0, 0, nullptr, nullptr },
    { 203, "t4Space", "IV SPACE SEND", kReal, 0, 1, 0, "%", 0, 0, nullptr, nullptr },
    { 204, "seqOn", "SEQ", kToggle, 0, 1, 1, "", 0, 0, nullptr, nullptr },
    { 206, "pattern", "PATTERN", kChoice, 0, 7, 0, "", 0, 8, "A", "H" },
    { 207, "swing", "SWING", kReal, 0, 0.6f, 0, "%", 0, 0, nullptr, nullptr },
    { 211, "echoTime", "ECHO TIME", kChoice, 0, 11, 6, "", 0, 12, "1/8D", "1 BAR" },
    { 217, "spaceDecay", "SPACE DECAY", kReal, 0.2f, 30, 3.5f, "s", 3, 0, nullptr, nullptr },
    { 220, "width", "WIDTH", kReal, 0, 2, 1, "%", 0, 0, nullptr, nullptr },
    { 221, "output", "OUT", kReal, -24, 12, 0, "dB", 0, 0, nullptr, nullptr },
    { 223, "vivuriOn", "ZUVUVI", kToggle, 0, 1, 0, "", 0, 0, nullptr, nullptr },
    { 224, "vivuriPos", "ZUVUVI POSITION", kReal, 0, 1, 0, "", 0, 0, nullptr, nullptr },
    { 225, "vivuriRoute", "ROUTE", kChoice, 0, 6, 0, "", 0, 7, "2 SHORES", "8 SHORES" },
    { 227, "vivuriTideRate", "TIDE RATE", kChoice, 0, 8, 4, "", 0, 9, "4 BARS", "64 BARS" },
    { 229, "vivuriCrossing", "CROSSING", kChoice, 0, 8, 4, "", 0, 9, "1 BAR", "16 BARS" },
    { 231, "vivuriPadX", "PAD X", kReal, 0, 1, 0, "", 0, 0, nullptr, nullptr },
    { 233, "tempo", "TEMPO", kReal, 40, 240, 124, "BPM", 124, 0, nullptr, nullptr },
    { 234, "t1Fold1", "I OSC 1 FOLD", kReal, 0, 1, 0, "%", 0, 0, nullptr, nullptr },
    { 236, "t1Sync", "I SYNC", kToggle, 0, 1, 0, "", 0, 0, nullptr, nullptr },
    { 238, "t1ResBass", "I RES BASS", kReal, 0, 1, 0.5f, "%", 0, 0, nullptr, nullptr },
    { 247, "t3FilterFm", "III FILTER FM", kReal, 0, 1, 0, "%", 0, 0, nullptr, nullptr },
    { 253, "t4ResBass", "IV RES BASS", kReal, 0, 1, 0.5f, "%", 0, 0, nullptr, nullptr },
};

// Decodes explicitly as UTF-8, because juce::String's plain const char* constructor is meant for
// ASCII only.
juce::String utf8 (const char* s) { return juce::String (juce::CharPointer_UTF8 (s)); }
} // namespace

TEST (ParamTable, EntriesByKindAndSpecialCase)
{
    for (const auto& c : specCases)
    {
        SCOPED_TRACE (c.id);
        const auto& p = getParamSpec (c.index);
        EXPECT_EQ (p.id, c.id);
        EXPECT_EQ (p.name, utf8 (c.name));
        EXPECT_EQ (p.kind, c.kind);
        EXPECT_FLOAT_EQ (p.min, c.min);
        EXPECT_FLOAT_EQ (p.max, c.max);
        EXPECT_FLOAT_EQ (p.def, c.def);
        EXPECT_EQ (p.unit, c.unit);
        EXPECT_FLOAT_EQ (p.centre, c.centre);
        // The label checks below index by this size, so a mismatch ends the whole test here and
        // leaves the later rows unchecked.
        ASSERT_EQ (p.choices.size(), c.numChoices);
        if (c.numChoices > 0)
        {
            // A choice's default is stored as a float index: t1Length has 4, which picks "1" out
            // of its 13 labels.
            EXPECT_EQ (p.choices[(int) p.def], c.defaultChoice);
            EXPECT_EQ (p.choices[c.numChoices - 1], c.lastChoice);
        }
    }
}

// Walks every track and entry to show that paramIndex gives no index twice and that trackOfIndex
// and entryOfIndex undo it. With 51 entries per track in the first block, track 2 cutoff is 2 * 51
// + 17 = 119. In the second block, with five per track, track 3 RES BASS is 234 + 3 * 5 + 4 = 253.
TEST (ParamTable, IndexLayoutCoversAllSlotsOnce)
{
    std::set<int> seen;
    for (int t = 0; t < kNumTracks; ++t)
        for (int e = 0; e < kNumTrackEntries; ++e)
        {
            const int i = paramIndex (t, e);
            EXPECT_TRUE (seen.insert (i).second) << "track " << t << " entry " << e;
            EXPECT_EQ (trackOfIndex (i), t);
            EXPECT_EQ (entryOfIndex (i), e);
        }
    // 4 tracks of 56 entries; the 30 globals checked next bring the total to 254.
    EXPECT_EQ ((int) seen.size(), 224);
    for (int i = kFirstGlobal; i < kFirstGlobal + kNumGlobals; ++i)
    {
        EXPECT_EQ (seen.count (i), 0u);
        EXPECT_EQ (trackOfIndex (i), -1);
        EXPECT_EQ (entryOfIndex (i), -1);
    }
    EXPECT_EQ (kFirstGlobal + kNumGlobals, kSecondBlockStart);
    EXPECT_EQ (paramIndex (2, kCutoff), 119);
    EXPECT_EQ (paramIndex (0, kFold1), 234);
    EXPECT_EQ (paramIndex (3, kResBass), 253);
    // Out-of-range indexes give -1 here and aren't clamped as in getParamSpec, so callers can tell
    // them from a real track.
    EXPECT_EQ (trackOfIndex (254), -1);
    EXPECT_EQ (entryOfIndex (-1), -1);
    EXPECT_EQ (getParamSpec (kTempo).id, "tempo");
    EXPECT_EQ (getParamSpec (kEchoLevel).id, "echoLevel");
}

TEST (ParamTable, IdsAndNamesAreDistinctAndPerTrackRecordsFollowTheTemplate)
{
    std::set<juce::String> ids, names;
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& p = getParamSpec (i);
        EXPECT_TRUE (ids.insert (p.id).second) << p.id;
        EXPECT_TRUE (names.insert (p.name).second) << p.name;
        EXPECT_GE (p.def, p.min) << p.id;
        EXPECT_LE (p.def, p.max) << p.id;
        // Integers carry no centre, so their knob travel stays linear.
        if (p.kind == kInteger)
        {
            EXPECT_EQ (p.centre, 0.0f) << p.id;
        }
        if (p.kind == kToggle)
        {
            EXPECT_TRUE (p.unit.isEmpty()) << p.id;
            EXPECT_EQ (p.max, 1.0f) << p.id;
        }
        // The range of a choice runs over label indexes, so adding a label must also raise max by
        // one.
        if (p.kind == kChoice)
            EXPECT_EQ (p.max, (float) (p.choices.size() - 1)) << p.id;
        else
            EXPECT_TRUE (p.choices.isEmpty()) << p.id;

        const int t = trackOfIndex (i);
        // Globals have no template entry to compare with.
        if (t < 0)
            continue;
        const int e = entryOfIndex (i);
        const auto& tp = getTrackSpec (e);
        // Track numbers are 0-based in code but 1-based in ids: track 2 with "Cutoff" becomes
        // "t3Cutoff", and its name "III CUTOFF".
        EXPECT_EQ (p.id, "t" + juce::String (t + 1) + tp.id);
        EXPECT_EQ (p.name, getTrackName (t) + " " + tp.name);
        EXPECT_EQ (p.kind, tp.kind);
        EXPECT_EQ (p.min, tp.min);
        EXPECT_EQ (p.max, tp.max);
        EXPECT_EQ (p.unit, tp.unit);
        EXPECT_EQ (p.centre, tp.centre);
        EXPECT_EQ (p.choices, tp.choices);
        // The only two entries whose default may differ from the template, as tracks have their
        // own note and pan.
        if (e != kNote && e != kPan)
        {
            EXPECT_EQ (p.def, tp.def) << p.id;
        }
    }
    EXPECT_EQ ((int) ids.size(), 254);
}

TEST (ParamTable, TemplateEnds)
{
    EXPECT_EQ (getTrackSpec (0).id, "Mute");
    EXPECT_EQ (getTrackSpec (55).id, "ResBass");
    EXPECT_EQ (getTrackSpec (55).name, "RES BASS");
    EXPECT_EQ (getTrackSpec (kF2Freq).name, "FILTER 2");
    EXPECT_EQ (getTrackSpec (kNote).def, 36.0f);
    EXPECT_EQ (getTrackSpec (kPan).def, 0.0f);
}

TEST (ParamTable, LookupsClampTheirArgument)
{
    struct Case { int index; int expected; };
    for (const auto& c : { Case { -1, 0 }, Case { -1000, 0 }, Case { 254, 253 }, Case { 1000, 253 } })
    {
        SCOPED_TRACE (c.index);
        // Comparing addresses proves that the clamped lookup returns the very same stored record,
        // not an equal copy, so holding a reference to it is fine.
        EXPECT_EQ (&getParamSpec (c.index), &getParamSpec (c.expected));
    }
    EXPECT_EQ (getParamSpec (-1).id, "t1Mute");
    EXPECT_EQ (getParamSpec (1000).id, "t4ResBass");
    // The template is clamped separately, to 0..55, so 56 is already one past its end.
    EXPECT_EQ (getTrackSpec (56).id, "ResBass");
    EXPECT_EQ (getTrackSpec (-2).id, "Mute");

    struct NameCase { int track; const char* name; };
    for (const auto& c : { NameCase { -1, "I" }, NameCase { 0, "I" }, NameCase { 1, "II" }, NameCase { 2, "III" },
                           NameCase { 3, "IV" }, NameCase { 9, "IV" } })
        EXPECT_EQ (getTrackName (c.track), c.name) << c.track;
}

TEST (ParamTable, NoteNames)
{
    struct Case { int note; const char* name; };
    // The octave is note / 12 - 1, so 60 is C4 and 127 (10 * 12 + 7) is G9. Notes outside 0..127
    // are clamped first, which turns -5 into C-1 and 500 into G9.
    const Case cases[] = { { 0, "C-1" }, { 11, "B-1" }, { 12, "C0" }, { 36, "C2" }, { 60, "C4" }, { 61, "C#4" },
                           { 70, "A#4" }, { 127, "G9" }, { -5, "C-1" }, { 500, "G9" } };
    for (const auto& c : cases)
        EXPECT_EQ (noteName (c.note), c.name) << c.note;
}
