#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vesk::pelquen
{
// Where the standalone wrapper keeps its settings file for an application name: the
// same options the wrapper builds, so the path follows the platform's rules.
juce::File standaloneSettingsFile (const juce::String& applicationName);

// Copies the settings file of the old application name ("VESK PELQUEN") to the current
// one ("VESK HALVORINE") when only the old one exists. Needs HOME; never reports.
void migrateStandaloneSettings();
} // namespace vesk::pelquen
