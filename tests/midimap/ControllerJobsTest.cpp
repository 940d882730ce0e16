/*
 * Checks the fixed list of controller jobs and the JSON product description built from it and from
 * a MidiMap's parameters. productDescriptionText turns the map into text, and
 * writeProductDescription stores that text in productDescriptionFile when the file differs. The
 * fixture fills map.jobs first, because the text is made from them, and keeps the files in a
 * TempHome. The last test goes the other way and loads a controller map that refers to jobs by
 * name.
 */
#include "midimap/ControllerJobs.h"
#include "midimap/TestTargets.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using vesk::MidiMap;
using namespace vesk::pelquen;
using namespace vesk::test;

namespace
{
// Targets below 100000 are parameter indices; from there on they are actions, counted from
// MidiMap::actionBase. The 52 jobs are 16 MAIN, 8 SWITCH, 8 STRIP, 4 PAD and 16 single ones.
TEST (ControllerJobs, FiftyTwoRolesInTheirFixedOrder)
{
    const auto jobs = makeControllerJobs();
    ASSERT_EQ (jobs.size(), 52u);

    struct Case { size_t index; const char* name; int target; };
    // The table samples the runs, mostly at their ends. VIVURI and ZUVUVI share target 224 on
    // purpose: they are two names for one parameter.
    const Case cases[] = {
        { 0, "MAIN 1", 17 },   { 1, "MAIN 2", 68 },    { 3, "MAIN 4", 170 },  { 4, "MAIN 5", 18 },
        { 7, "MAIN 8", 171 },  { 8, "MAIN 9", 21 },    { 11, "MAIN 12", 174 }, { 12, "MAIN 13", 19 },
        { 15, "MAIN 16", 172 }, { 16, "SWITCH 1", 204 }, { 19, "SWITCH 4", 223 }, { 20, "SWITCH 5", 236 },
        { 23, "SWITCH 8", 251 }, { 24, "STRIP 1 LEVEL", 47 }, { 25, "STRIP 1 MUTE", 0 }, { 27, "STRIP 2 MUTE", 51 },
        { 30, "STRIP 4 LEVEL", 200 }, { 31, "STRIP 4 MUTE", 153 }, { 32, "PAD X", 254 }, { 35, "PAD W", 257 },
        { 36, "LEVEL", 221 }, { 37, "VIVURI", 224 }, { 38, "ZUVUVI", 224 }, { 39, "RANDOM", 100000 },
        { 40, "NEXT PRESET", 100001 }, { 41, "PREVIOUS PRESET", 100002 }, { 42, "TIDE", 100004 },
        { 43, "PLAY", 100007 }, { 44, "START", 100009 }, { 45, "STOP", 100010 }, { 46, "REC", 100008 },
        { 47, "FILL", 100003 }, { 48, "NEXT PATTERN", 100005 }, { 49, "PREVIOUS PATTERN", 100006 },
        { 50, "UNDO", 100011 }, { 51, "REDO", 100012 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (jobs[c.index].name, juce::String (c.name));
        EXPECT_EQ (jobs[c.index].target, c.target);
    }
}

struct DescriptionFixture : ::testing::Test
{
    // Declared first, so the temporary home is in place before the map is built and goes away
    // last.
    TempHome home;
    TestTargets params;
    // The map is built from pointers into params, so params has to be declared before it and
    // outlive it.
    MidiMap map { params.pointers(), "VESK PELQUEN" };
    void SetUp() override { map.jobs = makeControllerJobs(); }
};

TEST_F (DescriptionFixture, TheTextIsLaidOutByteForByte)
{
    const auto text = productDescriptionText (map);

    // The text is checked in three pieces: the opening, the seam between the two lists, and the
    // end. Each level is indented by two spaces.
    EXPECT_TRUE (text.startsWith ("{\r\n"
                                  "  \"veskproduct\": 1,\r\n"
                                  "  \"product\": \"VESK PELQUEN\",\r\n"
                                  "  \"params\": [\r\n"
                                  "    {\r\n"
                                  "      \"id\": \"t1Mute\",\r\n"
                                  "      \"name\": \"I MUTE\",\r\n"
                                  "      \"kind\": \"switch\"\r\n"
                                  "    },\r\n"
                                  "    {\r\n"
                                  "      \"id\": \"t1Note\",\r\n"));
    EXPECT_TRUE (text.contains ("    {\r\n"
                                "      \"id\": \"padW\",\r\n"
                                "      \"name\": \"WXYZ W\",\r\n"
                                "      \"kind\": \"knob\"\r\n"
                                "    }\r\n"
                                "  ],\r\n"
                                "  \"frontPanel\": [\r\n"
                                "    {\r\n"
                                "      \"job\": \"MAIN 1\",\r\n"
                                "      \"param\": \"t1Cutoff\"\r\n"
                                "    },\r\n"));
    // REDO has target 100012 and is written as action 12, the distance from actionBase. No line
    // break follows the last brace.
    EXPECT_TRUE (text.endsWith ("    {\r\n"
                                "      \"job\": \"REDO\",\r\n"
                                "      \"action\": 12\r\n"
                                "    }\r\n"
                                "  ]\r\n"
                                "}"));
    // Whole CR LF pairs are removed first, so a lone CR or LF left over makes this fail.
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n")) << "every line break is CR LF";
}

TEST_F (DescriptionFixture, ItListsEveryTargetAndEveryJob)
{
    juce::var parsed;
    ASSERT_TRUE (juce::JSON::parse (productDescriptionText (map), parsed).wasOk());

    auto* root = parsed.getDynamicObject();
    ASSERT_NE (root, nullptr);
    const auto& props = root->getProperties();
    // JUCE keeps properties in the order they were parsed, so reading names by index also checks
    // their order in the text.
    ASSERT_EQ (props.size(), 4);
    EXPECT_EQ (props.getName (0).toString(), "veskproduct");
    EXPECT_EQ (props.getName (1).toString(), "product");
    EXPECT_EQ (props.getName (2).toString(), "params");
    EXPECT_EQ (props.getName (3).toString(), "frontPanel");

    const auto* list = parsed["params"].getArray();
    ASSERT_NE (list, nullptr);
    // Parameter indices run from 0 to 257, where padW is the last.
    ASSERT_EQ (list->size(), 258);
    const auto* panel = parsed["frontPanel"].getArray();
    ASSERT_NE (panel, nullptr);
    ASSERT_EQ (panel->size(), 52);

    struct Kind { int index; const char* id; const char* kind; };
    // Track numbers count from 0 in paramIndex and from 1 in the ids, so paramIndex (3, kSync) is
    // t4Sync.
    const Kind kinds[] = {
        { 0, "t1Mute", "switch" }, { 1, "t1Note", "steps" }, { 17, "t1Cutoff", "knob" },
        { kKeysMode, "keysMode", "switch" }, { kPattern, "pattern", "steps" }, { kTempo, "tempo", "knob" },
        { paramIndex (3, kSync), "t4Sync", "switch" }, { 254, "padX", "knob" }, { 257, "padW", "knob" },
    };
    for (const auto& k : kinds)
    {
        SCOPED_TRACE (k.id);
        EXPECT_EQ ((*list)[k.index]["id"].toString(), juce::String (k.id));
        EXPECT_EQ ((*list)[k.index]["kind"].toString(), juce::String (k.kind));
    }
    for (int i = 0; i < 52; ++i)
    {
        const auto& job = (*panel)[i];
        SCOPED_TRACE (job["job"].toString());
        const int target = map.jobs[(size_t) i].target;
        // A job carries either an action number or a parameter id, depending on its target. PLAY,
        // at 100007, has to give 7, while MAIN 1, at 17, gives t1Cutoff.
        if (target >= MidiMap::actionBase)
            EXPECT_EQ ((int) job["action"], target - MidiMap::actionBase);
        else
            EXPECT_EQ (job["param"].toString(), params[target].getParameterID());
    }
}

TEST_F (DescriptionFixture, TextIsWrittenAsItIsEscapingOnlyWhatJsonNeeds)
{
    // The name mixes characters that JSON has to escape (quotes, a backslash, a tab) with an
    // accented letter, bytes C3 89 in UTF-8, that may stay as it is.
    juce::AudioParameterFloat odd (juce::ParameterID { "odd", 1 }, juce::String::fromUTF8 ("\"Q\"\\ \xc3\x89T\xc3\x89\tX"), 0.0f, 1.0f, 0.0f);
    juce::AudioParameterFloat longName (juce::ParameterID { "long", 1 }, juce::String::repeatedString ("N", 80), 0.0f, 1.0f, 0.0f);
    MidiMap small ({ &odd, nullptr, &longName }, "VESK PELQUEN");
    // GONE points at index 1, the null parameter, so there is no id to write for it. The second
    // job puts the accented letter into a job name as well.
    small.jobs = { { "GONE", 1 }, { juce::String::fromUTF8 ("\xc3\x89"), 0 } };

    const auto text = productDescriptionText (small);
    EXPECT_TRUE (text.contains (juce::String::fromUTF8 ("\"name\": \"\\\"Q\\\"\\\\ \xc3\x89T\xc3\x89\\tX\"")));
    // Of the 80 letters 64 are kept: names are cut at that length.
    EXPECT_TRUE (text.contains ("\"name\": \"" + juce::String::repeatedString ("N", 64) + "\",\r\n"));
    EXPECT_FALSE (text.contains ("N\"" + juce::String::repeatedString ("N", 65)));
    EXPECT_TRUE (text.contains ("    {\r\n      \"job\": \"GONE\"\r\n    },\r\n")) << "a job without a parameter keeps its name alone";

    ASSERT_TRUE (writeProductDescription (small));
    juce::MemoryBlock bytes;
    // Read as raw bytes, because loading the file as a string would drop a byte-order mark
    // unnoticed.
    productDescriptionFile (small).loadFileAsData (bytes);
    EXPECT_TRUE (bytes.toString().contains (juce::String::fromUTF8 ("\xc3\x89")));
    EXPECT_NE ((unsigned char) static_cast<const char*> (bytes.getData())[0], 0xEF) << "no byte-order mark";
    // Equal sizes mean that nothing was added around the text and no line break was converted.
    EXPECT_EQ (bytes.getSize(), text.getNumBytesAsUTF8());
}

TEST_F (DescriptionFixture, TheFileIsRewrittenOnlyWhenItsTextChanges)
{
    const auto file = productDescriptionFile (map);
    EXPECT_EQ (file, home.musicFolder().getChildFile ("Kelmoria/Controllers/Products/VESK PELQUEN.json"));

    ASSERT_TRUE (writeProductDescription (map));
    const auto text = productDescriptionText (map);
    EXPECT_EQ (file.loadFileAsString(), text);

    // A date far in the past, so that a rewrite would show however coarse the file system's time
    // stamps are.
    const auto stamp = juce::Time (2021, 5, 1, 12, 0);
    file.setLastModificationTime (stamp);
    // False here means that nothing was written, not that something failed; callers cannot tell
    // the two apart from the result alone.
    EXPECT_FALSE (writeProductDescription (map));
    EXPECT_EQ (file.getLastModificationTime(), stamp) << "same text: untouched";

    struct Case { const char* name; juce::String content; };
    // Each content differs from the wanted text in its own way. Line breaks count too, so the
    // comparison has to be exact.
    const Case cases[] = { { "edited by hand", text.replace ("MAIN 1", "MAIN ONE") },
                           { "other line breaks", text.replace ("\r\n", "\n") },
                           { "empty", "" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The null line ending keeps the content as given. The default would turn each LF into CR
        // LF and make the second case equal to the wanted text.
        ASSERT_TRUE (file.replaceWithText (c.content, false, false, nullptr));
        EXPECT_TRUE (writeProductDescription (map));
        EXPECT_EQ (file.loadFileAsString(), text);
    }

    // With persist off nothing may be written. The file is deleted first, since a missing file
    // would otherwise be created again.
    map.persist = false;
    file.deleteFile();
    EXPECT_FALSE (writeProductDescription (map));
    EXPECT_FALSE (file.exists());
}

TEST_F (DescriptionFixture, AFileInPlaceOfTheFolderStopsTheWriteQuietly)
{
    const auto products = productDescriptionFile (map).getParentDirectory();
    products.getParentDirectory().createDirectory();
    // A plain file now has the name of the Products folder, so the folder cannot be created.
    ASSERT_TRUE (products.replaceWithText ("in the way"));
    EXPECT_FALSE (writeProductDescription (map));
    // The write gives up and leaves the obstacle as it was, neither deleting nor replacing it.
    EXPECT_EQ (products.loadFileAsString(), "in the way");
}

TEST_F (DescriptionFixture, BothNamesOfTheCrossingPositionReachIt)
{
    // The spellings also show that job names are matched without regard to case or to spaces
    // around them.
    for (const char* job : { "VIVURI", "zuvuvi", " Zuvuvi " })
    {
        SCOPED_TRACE (job);
        juce::var json;
        // The smallest map that assigns something: control "a" sends CC 5, and one template gives
        // it the job whose name is spliced into the text.
        ASSERT_TRUE (juce::JSON::parse (juce::String (R"({"veskmap": 1, "controller": {"controls": [{"id": "a", "cc": 5}]},
                                                         "templates": [{"assign": [{"control": "a", "job": ")") + job + "\"}]}]}",
                                        json).wasOk());
        map.loadControllerMap (json, "m");
        // ccTarget is indexed by CC number and holds the parameter index plus one, so it must not
        // be compared with a bare index.
        EXPECT_EQ (map.controllerLayer.ccTarget[5].load(), kVivuriPos + 1);
    }
}
} // namespace
