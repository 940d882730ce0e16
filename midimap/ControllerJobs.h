#pragma once

#include "midimap/MidiMap.h"

namespace vesk::pelquen
{
// The 52 control roles a controller map may name, in their fixed order.
std::vector<MidiMap::Job> makeControllerJobs();

// The product description for controller map authors: JSON, UTF-8, CRLF line breaks.
juce::String productDescriptionText (const MidiMap& map);

// Controllers folder / "Products" / (product name + ".json").
juce::File productDescriptionFile (const MidiMap& map);

// Writes the description when the map persists and the file's text differs.
// True when the file was written.
bool writeProductDescription (const MidiMap& map);
} // namespace vesk::pelquen
