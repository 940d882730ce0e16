#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The editor's own settings file: skin, scale and the two docks' choices.
namespace vesk::pelquen::settings
{
// The file's options. On Linux the folder is $XDG_CONFIG_HOME/Kelmoria (an absolute
// XDG_CONFIG_HOME only), else ~/.config/Kelmoria; JUCE itself would use a visible ~/Kelmoria.
juce::PropertiesFile::Options options();

// Where options() puts the file.
juce::File file();

// The scale used while the file holds none (or one that is not a finite number).
constexpr float kDefaultScale = 0.85f;

// "skin": 0 and 2 read as themselves, anything else (or nothing) as 1.
int readSkin (const juce::PropertySet& s);

// "scale" as stored, unclamped; kDefaultScale when missing or not finite ("nan", "inf").
float readScale (const juce::PropertySet& s);
} // namespace vesk::pelquen::settings
