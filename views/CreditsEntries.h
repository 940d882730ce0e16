#pragma once

#include <array>

namespace vesk::thanks
{
// What a record of the credits table is; the page lays each kind out differently.
enum Kind : int
{
    kHeading = 0,    // a section heading
    kName = 1,       // one name in a section
    kClosing = 3,    // the closing line and its sentence (unknown kinds read as this)
    kDedication = 4  // the dedication: a short name and its sentence
};

// One record. text is the heading, the name, or the first line of a dedication or
// closing; sub is the sentence of a dedication or closing, or the note shown while
// the pointer rests on a name. Null reads as empty. UTF-8.
struct Entry
{
    int kind;
    const char* text;
    const char* sub;
};

// The credits in page order: the dedication, four headed sections of names, the closing.
extern const std::array<Entry, 84> entries;
} // namespace vesk::thanks
