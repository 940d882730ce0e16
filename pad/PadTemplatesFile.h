#pragma once

#include "pad/PadTemplate.h"

#include <vector>

namespace vesk::pad
{
enum class FileState
{
    missing,   // no file: an empty list
    empty,     // a file of nothing but blanks: an empty list, and it may be written
    read,      // parsed
    unreadable // content that does not parse, or a file that cannot be read; never overwrite it
};

// Reads every child element of the document's root as one template, in order.
// Tag names are not looked at and nothing is validated.
FileState readTemplatesFile (const juce::File& file, std::vector<Template>& out);

// Writes the list as "PADTEMPLATES" / "TEMPLATE" elements, creating the folders.
// Refuses (false) when an existing file is unreadable; false when the write fails.
bool writeTemplatesFile (const juce::File& file, const std::vector<Template>& list);
} // namespace vesk::pad
