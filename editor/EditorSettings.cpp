/*
 * Decides where the editor's settings file lies and how its skin and scale are read, with a
 * default for an unknown skin or for a scale that is missing or not finite.
 */
#include "editor/EditorSettings.h"

#include <cmath>

namespace vesk::pelquen::settings
{
juce::PropertiesFile::Options options()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "VESK PELQUEN";
    o.filenameSuffix = "settings";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
   #if JUCE_LINUX || JUCE_BSD
    // An unset or relative variable falls back to ~/.config. The folder is passed as a full path
    // because JUCE resolves folderName against the home folder, and an absolute path overrides
    // that.
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto base = juce::File::isAbsolutePath (xdg) ? juce::File (xdg) : juce::File ("~/.config");
    o.folderName = base.getChildFile ("Kelmoria").getFullPathName();
   #else
    o.folderName = "Kelmoria";
   #endif
    return o;
}

juce::File file()
{
    return options().getDefaultFile();
}

int readSkin (const juce::PropertySet& s)
{
    const int v = s.getIntValue ("skin", 1);
    return v == 0 || v == 2 ? v : 1;
}

float readScale (const juce::PropertySet& s)
{
    if (! s.containsKey ("scale"))
        return kDefaultScale;
    // Tested after the cast, since a double such as 1e300 turns infinite only as a float.
    const auto v = (float) s.getDoubleValue ("scale", kDefaultScale);
    return std::isfinite (v) ? v : kDefaultScale;
}
} // namespace vesk::pelquen::settings
