#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

// Readable failures: Google Test finds these next to the types.
namespace juce
{
inline void PrintTo (const String& s, std::ostream* os) { *os << '"' << s.replaceCharacter (31, '|') << '"'; }
inline void PrintTo (const StringArray& a, std::ostream* os)
{
    *os << "{ ";
    for (const auto& s : a)
        *os << '"' << s.replaceCharacter (31, '|') << "\" ";
    *os << '}';
}
} // namespace juce
