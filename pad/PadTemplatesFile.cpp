/*
 * Keeps the user's pad templates in one XML file and offers the engine's list, save and delete on
 * top of it. Save and delete both read the whole list, change it in memory and write it all back;
 * nothing is cached between calls. An existing file that cannot be read or parsed stops either of
 * them before anything is written, so its content survives. Failures travel up as a FileResult,
 * which templateFileMessage turns into the line shown to the user.
 */
#include "pad/PadTemplatesFile.h"

#include "pad/PadEngine.h"

#include <algorithm>

namespace vesk::pad
{
namespace
{
// Joins a letter and an index, so ("t", 2) gives "t2". The file's attributes and the pad node's
// properties share these names.
juce::String key (const char* name, int k) { return juce::String (name) + juce::String (k); }

bool isBlank (const juce::MemoryBlock& bytes)
{
    if (bytes.isEmpty())
        return true;
    const auto* b = static_cast<const char*> (bytes.getData());
    return std::all_of (b, b + bytes.getSize(), [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}
} // namespace

FileState readTemplatesFile (const juce::File& file, std::vector<Template>& out)
{
    // Cleared first, so every state other than read leaves the caller with an empty list.
    out.clear();
    if (! file.exists())
        return FileState::missing;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return FileState::unreadable;
    // Nothing but blanks holds no templates; only content that fails to parse is protected.
    if (isBlank (bytes))
        return FileState::empty;
    const auto root = juce::XmlDocument::parse (file);
    if (root == nullptr)
        return FileState::unreadable;

    for (auto* e : root->getChildIterator())
    {
        if (e->isTextElement())
            continue;
        Template t;
        t.name = e->getStringAttribute ("name");
        t.corners = e->getBoolAttribute ("corners");
        for (int k = 0; k < 4; ++k)
        {
            // A missing attribute reads as an empty id or false, which means no target and an
            // upward corner.
            t.t[k] = e->getStringAttribute (key ("t", k));
            t.c[k] = e->getStringAttribute (key ("c", k));
            t.d[k] = e->getBoolAttribute (key ("d", k));
        }
        out.push_back (std::move (t));
    }
    return FileState::read;
}

bool writeTemplatesFile (const juce::File& file, const std::vector<Template>& list)
{
    // The parsed list is thrown away; the read serves only to learn whether the file may be
    // replaced.
    std::vector<Template> existing;
    if (readTemplatesFile (file, existing) == FileState::unreadable)
        return false;

    juce::XmlElement root ("PADTEMPLATES");
    for (const auto& t : list)
    {
        auto* e = root.createNewChildElement ("TEMPLATE");
        e->setAttribute ("name", t.name);
        e->setAttribute ("corners", t.corners ? "1" : "0");
        for (int k = 0; k < 4; ++k)
        {
            e->setAttribute (key ("t", k), t.t[k]);
            e->setAttribute (key ("c", k), t.c[k]);
            e->setAttribute (key ("d", k), t.d[k] ? "1" : "0");
        }
    }
    if (! file.getParentDirectory().createDirectory().wasOk())
        return false;
    return root.writeTo (file);
}

juce::String templateFileMessage (FileResult result, bool saving, const juce::String& name)
{
    switch (result)
    {
        case FileResult::done: return saving ? "PAD  |  SAVED AS " + name : juce::String ("PAD  |  TEMPLATE DELETED");
        case FileResult::emptyName: return {};
        case FileResult::unreadable: return "PAD  |  TEMPLATES FILE UNREADABLE";
        case FileResult::full: return "PAD  |  TEMPLATES FULL  |  DELETE ONE OF YOURS FIRST";
        case FileResult::writeFailed: return "PAD  |  TEMPLATES FILE NOT WRITTEN";
    }
    return {};
}

std::vector<Template> Engine::userTemplates() const
{
    std::vector<Template> list;
    // The state is ignored here, so an unreadable file looks like an empty list. The cut to the
    // maximum affects this copy alone; the file keeps its extra entries.
    readTemplatesFile (setup.userFile, list);
    if (list.size() > (size_t) kMaxUserTemplates)
        list.resize ((size_t) kMaxUserTemplates);
    return list;
}

bool Engine::writeUserTemplates (const std::vector<Template>& list)
{
    return writeTemplatesFile (setup.userFile, list);
}

FileResult Engine::saveUserTemplate (const juce::String& enteredName)
{
    const auto name = enteredName.trim().toUpperCase();
    if (name.isEmpty())
        return FileResult::emptyName;

    std::vector<Template> list;
    if (readTemplatesFile (setup.userFile, list) == FileState::unreadable)
        return FileResult::unreadable;
    // A template of the same name is dropped before the count is checked, so saving over one of
    // yours works even when the list is full.
    list.erase (std::remove_if (list.begin(), list.end(), [&] (const Template& t) { return t.name == name; }), list.end());
    if (list.size() >= (size_t) kMaxUserTemplates)
        return FileResult::full;

    Template t;
    t.name = name;
    t.corners = isCorners();
    const auto pad = padNode();
    for (int i = 0; i < 4; ++i)
    {
        // The ids are copied as the pad node stores them, for both modes, so a template also
        // carries the assignments of the mode not in use.
        t.t[i] = pad.getProperty (juce::Identifier (key ("t", i))).toString();
        t.c[i] = pad.getProperty (juce::Identifier (key ("c", i))).toString();
        t.d[i] = cornerDown (i);
    }
    list.push_back (std::move (t));

    if (! writeTemplatesFile (setup.userFile, list))
        return FileResult::writeFailed;
    // The pad takes the new name only once the file is written.
    set ("template", name);
    return FileResult::done;
}

FileResult Engine::deleteUserTemplate (const juce::String& name)
{
    std::vector<Template> list;
    if (readTemplatesFile (setup.userFile, list) == FileState::unreadable)
        return FileResult::unreadable;
    // The match is exact, including case. An unknown name removes nothing, yet the file is still
    // written and the result is done.
    list.erase (std::remove_if (list.begin(), list.end(), [&] (const Template& t) { return t.name == name; }), list.end());
    return writeTemplatesFile (setup.userFile, list) ? FileResult::done : FileResult::writeFailed;
}
} // namespace vesk::pad
