#pragma once

#include "pad/PadTemplate.h"

#include <vector>

namespace vesk::pad
{
enum class FileState
{
    missing,   // no file: an empty list
    read,      // parsed
    unreadable // something is there but it does not parse; never overwrite it
};

// Reads every child element of the document's root as one template, in order.
// Tag names are not looked at and nothing is validated.
FileState readTemplatesFile (const juce::File& file, std::vector<Template>& out);

// Writes the list as "PADTEMPLATES" / "TEMPLATE" elements, creating the folders.
// Refuses (false) when an existing file does not parse; false when the write fails.
bool writeTemplatesFile (const juce::File& file, const std::vector<Template>& list);
} // namespace vesk::pad
