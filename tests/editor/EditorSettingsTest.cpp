/*
 * Checks how the editor's skin and scale are stored, read back and turned into a first window
 * size. Each test points the settings at a temporary home. Where a test prepares a file, it does
 * so before making the PropertiesFile, which loads from disk on construction. Missing or unusable
 * values have to read as skin 1 and scale 0.85.
 */
#include "editor/EditorSettings.h"
#include "editor/WindowFit.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vesk::pelquen;

namespace
{
// The file as the framework's XML properties form holds it; nullptr texts leave the key out.
void writeSettings (const char* skin, const char* scale)
{
    juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
    if (skin != nullptr)
        xml << "  <VALUE name=\"skin\" val=\"" << skin << "\"/>\n";
    if (scale != nullptr)
        xml << "  <VALUE name=\"scale\" val=\"" << scale << "\"/>\n";
    xml << "</PROPERTIES>\n";
    auto f = settings::file();
    // A failed ASSERT returns only from this helper, so the calling test goes on with whatever
    // file is there.
    ASSERT_TRUE (f.getParentDirectory().createDirectory());
    ASSERT_TRUE (f.replaceWithText (xml));
}
} // namespace

TEST (EditorSettings, FileLivesInTheConfigFolder)
{
    vesk::test::TempHome home;
    EXPECT_EQ (settings::file(), home.folder().getChildFile (".config/Kelmoria/VESK PELQUEN.settings"));

    // An absolute XDG_CONFIG_HOME takes the place of the home's .config folder; the rest of the
    // path stays the same.
    const auto config = home.folder().getChildFile ("elsewhere");
    ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (settings::file(), config.getChildFile ("Kelmoria/VESK PELQUEN.settings"));

    // A relative XDG_CONFIG_HOME is not a place to write to.
    ::setenv ("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ (settings::file(), home.folder().getChildFile (".config/Kelmoria/VESK PELQUEN.settings"));
    ::unsetenv ("XDG_CONFIG_HOME");
}

TEST (EditorSettings, StoredSkinAndScaleGiveTheSkinAndTheFirstSize)
{
    struct SkinCase { const char* stored; int skin; };
    // A number out of range isn't clamped to the nearest end: 7 and -1 both read as 1, as a
    // missing key does.
    const SkinCase skins[] { { "0", 0 }, { "1", 1 }, { "2", 2 }, { "7", 1 }, { "-1", 1 }, { nullptr, 1 } };

    // Sizes for the free areas 1440 x 900, 1920 x 1080, 400 x 300 and none.
    struct ScaleCase { const char* stored; float scale; juce::Point<int> sizes[4]; };
    // Scale 1 is 1200 x 1100, so 0.85 gives 1020 x 935. readScale passes 0.3 and 3.0 through, and
    // initialSize limits them to 0.5 (600 x 550) and 1.75 (2100 x 1925). Height decides on a 1440
    // x 900 area: 900 leaves 836 after 64 are taken off, and 836 * 1200 / 1100 = 912. The lower
    // limit wins even over a 400 x 300 area that can't hold it.
    const ScaleCase scales[] {
        { "nan", 0.85f, { { 912, 836 }, { 1020, 935 }, { 600, 550 }, { 1020, 935 } } },
        { "inf", 0.85f, { { 912, 836 }, { 1020, 935 }, { 600, 550 }, { 1020, 935 } } },
        { "0.3", 0.3f, { { 600, 550 }, { 600, 550 }, { 600, 550 }, { 600, 550 } } },
        { "3.0", 3.0f, { { 912, 836 }, { 1108, 1016 }, { 600, 550 }, { 2100, 1925 } } },
        { nullptr, 0.85f, { { 912, 836 }, { 1020, 935 }, { 600, 550 }, { 1020, 935 } } },
    };
    const juce::Rectangle<int> areas[4] { { 0, 0, 1440, 900 }, { 0, 0, 1920, 1080 }, { 0, 0, 400, 300 }, {} };

    for (const auto& sk : skins)
        for (const auto& sc : scales)
        {
            vesk::test::TempHome home;
            SCOPED_TRACE (juce::String ("skin ") + (sk.stored ? sk.stored : "missing") + ", scale "
                          + (sc.stored ? sc.stored : "missing"));
            writeSettings (sk.stored, sc.stored);
            juce::PropertiesFile file (settings::options());

            EXPECT_EQ (settings::readSkin (file), sk.skin);
            EXPECT_FLOAT_EQ (settings::readScale (file), sc.scale);
            for (int a = 0; a < 4; ++a)
                EXPECT_EQ (vesk::fit::initialSize (settings::readScale (file), areas[a]), sc.sizes[a]) << areas[a].toString();
        }
}

TEST (EditorSettings, MissingOrUnreadableFileReadsAsDefaults)
{
    vesk::test::TempHome home;
    {
        // The scope ends this object before the bad text is written, since a PropertiesFile may
        // save as it is destroyed.
        juce::PropertiesFile none (settings::options());
        EXPECT_EQ (settings::readSkin (none), 1);
        EXPECT_FLOAT_EQ (settings::readScale (none), 0.85f);
    }
    auto f = settings::file();
    ASSERT_TRUE (f.getParentDirectory().createDirectory());
    ASSERT_TRUE (f.replaceWithText ("this is not a settings file"));
    juce::PropertiesFile broken (settings::options());
    EXPECT_EQ (settings::readSkin (broken), 1);
    EXPECT_FLOAT_EQ (settings::readScale (broken), 0.85f);
}

TEST (EditorSettings, WritesTheFrameworkXmlForm)
{
    vesk::test::TempHome home;
    {
        juce::PropertiesFile file (settings::options());
        file.setValue ("skin", 2);
        file.setValue ("scale", 1.15);
        ASSERT_TRUE (file.saveIfNeeded());
    }
    auto xml = juce::XmlDocument::parse (settings::file());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    // A second object loads from disk, so 2 and 1.15 have been through the file and not just the
    // first object's memory.
    juce::PropertiesFile again (settings::options());
    EXPECT_EQ (settings::readSkin (again), 2);
    EXPECT_FLOAT_EQ (settings::readScale (again), 1.15f);
}
