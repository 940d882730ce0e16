/*
 * Checks that the standalone app's settings survive a change of name: one call copies the settings
 * file kept under the old name to the new name, provided no file is there yet. The first test pins
 * where both files live, the second goes through the four combinations of present and missing
 * files, and the last one takes HOME away during the call.
 */
#include "processor/SettingsMigration.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vesk::pelquen;

namespace
{
struct Migration : ::testing::Test
{
    vesk::test::TempHome home;
    juce::File oldFile() const { return standaloneSettingsFile ("VESK PELQUEN"); }
    juce::File newFile() const { return standaloneSettingsFile ("VESK HALVORINE"); }
};

TEST_F (Migration, TheFilesLiveWhereTheWrapperKeepsItsSettings)
{
    EXPECT_TRUE (oldFile().isAChildOf (home.folder()));
    EXPECT_EQ (oldFile().getFileName(), "VESK PELQUEN.settings");
    EXPECT_EQ (newFile().getFileName(), "VESK HALVORINE.settings");
    EXPECT_EQ (oldFile().getParentDirectory(), newFile().getParentDirectory());
}

TEST_F (Migration, CopiesTheOldFileOnlyWhenTheNewOneIsMissing)
{
    struct Case { const char* what; bool oldThere, newThere; const char* newText; };
    const Case cases[] = {
        { "only old", true, false, "old" },
        { "both", true, true, "new" },
        { "only new", false, true, "new" },
        { "neither", false, false, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The cases share one home, so both files are removed first; a file left by "only new"
        // would make "neither" fail.
        oldFile().getParentDirectory().createDirectory();
        oldFile().deleteFile();
        newFile().deleteFile();
        if (c.oldThere)
        {
            ASSERT_TRUE (oldFile().replaceWithText ("old"));
        }
        if (c.newThere)
        {
            ASSERT_TRUE (newFile().replaceWithText ("new"));
        }

        migrateStandaloneSettings();

        EXPECT_EQ (oldFile().existsAsFile(), c.oldThere) << "the old file stays as it was";
        if (c.oldThere)
        {
            EXPECT_EQ (oldFile().loadFileAsString(), "old");
        }
        if (c.newText == nullptr)
        {
            EXPECT_FALSE (newFile().exists());
        }
        else
        {
            EXPECT_EQ (newFile().loadFileAsString(), c.newText);
        }
    }
}

TEST_F (Migration, DoesNothingWithoutHome)
{
    oldFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (oldFile().replaceWithText ("old"));
    // The path is taken while HOME is still set.
    const auto expectedNew = newFile();

    // Copied into a string, because the pointer from getenv may no longer be valid after unsetenv.
    const juce::String saved = std::getenv ("HOME");
    ::unsetenv ("HOME");
    migrateStandaloneSettings();
    ::setenv ("HOME", saved.toRawUTF8(), 1);

    EXPECT_FALSE (expectedNew.exists());
}
} // namespace
