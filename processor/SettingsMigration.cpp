/*
 * Finds the standalone settings file for an application name and carries the old name's settings
 * over to the new one.
 */
#include "processor/SettingsMigration.h"

namespace vesk::pelquen
{
juce::File standaloneSettingsFile (const juce::String& applicationName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
   #if JUCE_LINUX || JUCE_BSD
    options.folderName = "~/.config";
   #else
    options.folderName = "";
   #endif
    return options.getDefaultFile();
}

void migrateStandaloneSettings()
{
    // The wrapper's folder is found through HOME; without it there is nothing to move.
    if (juce::SystemStats::getEnvironmentVariable ("HOME", {}).isEmpty())
        return;

    const auto oldFile = standaloneSettingsFile ("VESK PELQUEN");
    const auto newFile = standaloneSettingsFile ("VESK HALVORINE");
    // Any existing entry at the new path blocks the copy, so newer settings are not overwritten.
    // The old file stays where it is.
    if (oldFile.existsAsFile() && ! newFile.exists())
        oldFile.copyFileTo (newFile);
}
} // namespace vesk::pelquen
