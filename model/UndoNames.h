#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// An undo step's name carries its visible label and the moment it was made:
// label, one unit separator (character 31), then milliseconds since 1970.
namespace vesk::pelquen::ui
{
constexpr juce::juce_wchar undoSeparator = 31;

// The full name for a label. A separator inside the label (file names can carry one)
// becomes a space, so the label reads back whole.
inline juce::String undoName (const juce::String& label)
{
    return label.replaceCharacter (undoSeparator, ' ')
         + juce::String::charToString (undoSeparator)
         + juce::String (juce::Time::currentTimeMillis());
}

// The visible label: the text before the first separator, or "CHANGE" when that is empty.
inline juce::String undoLabelOf (const juce::String& name)
{
    const auto cut = name.indexOfChar (undoSeparator);
    const auto label = cut < 0 ? name : name.substring (0, cut);
    return label.isEmpty() ? juce::String ("CHANGE") : label;
}

// The stamp in milliseconds, read like strtoll from the text after the first separator;
// 0 when there is none. A value of 0 or less means the step shows no time.
inline juce::int64 undoStampOf (const juce::String& name)
{
    const auto cut = name.indexOfChar (undoSeparator);
    if (cut < 0)
        return 0;
    const auto text = name.substring (cut + 1).toStdString();
    return (juce::int64) std::strtoll (text.c_str(), nullptr, 10);
}
} // namespace vesk::pelquen::ui
