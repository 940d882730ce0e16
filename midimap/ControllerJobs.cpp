/*
 * Builds the fixed table of control roles and writes a JSON description of the product.
 * makeControllerJobs pairs each name with a target number: a parameter index, kNumParams plus a
 * pad axis, or actionBase plus an action. productDescriptionText turns a map's parameters and jobs
 * into text through the small formatters, and writeProductDescription puts that text on disk when
 * it has changed.
 */
#include "midimap/ControllerJobs.h"

#include "model/PelquenParams.h"

namespace vesk::pelquen
{
namespace
{
constexpr const char* newLine = "\r\n";

// Strings as they are in UTF-8; only the quote, the backslash and control characters are escaped.
juce::String quoted (const juce::String& s)
{
    juce::String out ("\"");
    for (auto p = s.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        switch (c)
        {
            case '"': out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\b': out << "\\b"; break;
            case '\f': out << "\\f"; break;
            case '\t': out << "\\t"; break;
            case '\r': out << "\\r"; break;
            case '\n': out << "\\n"; break;
            default:
                if (c < 32)
                    out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                else
                    out << juce::String::charToString (c);
        }
    }
    return out + "\"";
}

// One object of (key, already formatted value) members at an indent.
juce::String object (const std::vector<std::pair<juce::String, juce::String>>& members, int indent)
{
    // The indent given is that of the closing brace, and members sit two deeper. The opening brace
    // gets none, because the caller has already written a key or an indent before it.
    const juce::String inner = juce::String::repeatedString (" ", indent + 2);
    juce::String out ("{");
    out << newLine;
    for (size_t i = 0; i < members.size(); ++i)
    {
        out << inner << quoted (members[i].first) << ": " << members[i].second;
        out << (i + 1 < members.size() ? ",\r\n" : newLine);
    }
    return out + juce::String::repeatedString (" ", indent) + "}";
}

// Elements must be formatted already, with nested objects built at indent + 2 so that their
// closing braces line up.
juce::String array (const juce::StringArray& elements, int indent)
{
    if (elements.isEmpty())
        return "[]";
    const juce::String inner = juce::String::repeatedString (" ", indent + 2);
    juce::String out ("[");
    out << newLine;
    for (int i = 0; i < elements.size(); ++i)
    {
        out << inner << elements[i];
        out << (i + 1 < elements.size() ? ",\r\n" : newLine);
    }
    return out + juce::String::repeatedString (" ", indent) + "]";
}

const char* kindOf (const juce::RangedAudioParameter& p)
{
    // Tested first, since a two-step parameter would otherwise count as "steps".
    if (p.isBoolean() || p.getNumSteps() == 2)
        return "switch";
    // Integer parameters are not "discrete" to the framework, but they have a step count.
    const bool discrete = p.isDiscrete() || p.getNumSteps() < juce::AudioProcessor::getDefaultNumParameterSteps();
    return discrete ? "steps" : "knob";
}
} // namespace

std::vector<MidiMap::Job> makeControllerJobs()
{
    std::vector<MidiMap::Job> jobs;

    const int mainEntries[] = { kCutoff, kResonance, kEnvAmount, kDrive };
    // Each run of four shares one entry and goes through the indices 0 to 3: MAIN 6 has 5 % 4 = 1
    // and 5 / 4 = 1, which is kResonance at index 1.
    for (int n = 1; n <= 16; ++n)
        jobs.push_back ({ "MAIN " + juce::String (n), paramIndex ((n - 1) % 4, mainEntries[(n - 1) / 4]) });

    // The first four are target numbers as they stand, while kSync has to go through paramIndex to
    // pick one of its four.
    const int switches[] = { kSeqOn, kEchoOn, kSpaceOn, kVivuriOn,
                             paramIndex (0, kSync), paramIndex (1, kSync), paramIndex (2, kSync), paramIndex (3, kSync) };
    for (int n = 1; n <= 8; ++n)
        jobs.push_back ({ "SWITCH " + juce::String (n), switches[n - 1] });

    for (int n = 1; n <= 4; ++n)
    {
        jobs.push_back ({ "STRIP " + juce::String (n) + " LEVEL", paramIndex (n - 1, kLevel) });
        jobs.push_back ({ "STRIP " + juce::String (n) + " MUTE", paramIndex (n - 1, kMute) });
    }

    const char* axes[] = { "X", "Y", "Z", "W" };
    // The pad axes take the four targets from kNumParams on, in the same X, Y, Z, W order that
    // describeMidiTarget uses.
    for (int a = 0; a < 4; ++a)
        jobs.push_back ({ juce::String ("PAD ") + axes[a], kNumParams + a });

    jobs.push_back ({ "LEVEL", kOutput });
    jobs.push_back ({ "VIVURI", kVivuriPos });
    jobs.push_back ({ "ZUVUVI", kVivuriPos });

    // The numbers are those of MidiAction, not positions in this list, and some names differ from
    // the display texts: PLAY is 7, shown as PLAY / STOP, while START is 9, shown as PLAY. Map
    // files refer to jobs by name, so renaming one stops those files from finding it.
    const std::pair<const char*, int> actions[] = {
        { "RANDOM", 0 }, { "NEXT PRESET", 1 }, { "PREVIOUS PRESET", 2 }, { "TIDE", 4 },
        { "PLAY", 7 },   { "START", 9 },       { "STOP", 10 },           { "REC", 8 },
        { "FILL", 3 },   { "NEXT PATTERN", 5 }, { "PREVIOUS PATTERN", 6 }, { "UNDO", 11 },
        { "REDO", 12 }
    };
    for (const auto& [name, n] : actions)
        jobs.push_back ({ name, MidiMap::actionBase + n });

    // loadControllerMap trims and upper-cases the text from a file and then compares for equality,
    // so the names need the same form.
    for (auto& job : jobs)
        job.name = job.name.trim().toUpperCase();
    return jobs;
}

juce::String productDescriptionText (const MidiMap& map)
{
    juce::StringArray params;
    // Null targets are left out, so a position in this list need not equal the target number.
    for (auto* p : map.targets)
        if (p != nullptr)
            params.add (object ({ { "id", quoted (p->getParameterID()) },
                                  { "name", quoted (p->getName (64)) },
                                  { "kind", quoted (kindOf (*p)) } }, 4));

    juce::StringArray panel;
    for (const auto& job : map.jobs)
    {
        std::vector<std::pair<juce::String, juce::String>> members { { "job", quoted (job.name) } };
        // A target that is neither an action nor a parameter present in the map is listed by its
        // job name alone.
        if (job.target >= MidiMap::actionBase)
            members.push_back ({ "action", juce::String (job.target - MidiMap::actionBase) });
        else if (job.target >= 0 && job.target < (int) map.targets.size() && map.targets[(size_t) job.target] != nullptr)
            members.push_back ({ "param", quoted (map.targets[(size_t) job.target]->getParameterID()) });
        panel.add (object (members, 4));
    }

    // The indents follow the nesting: root at 0, its arrays at 2, the objects in them at 4.
    return object ({ { "veskproduct", "1" },
                     { "product", quoted (map.productName) },
                     { "params", array (params, 2) },
                     { "frontPanel", array (panel, 2) } }, 0);
}

juce::File productDescriptionFile (const MidiMap& map)
{
    return MidiMap::controllersFolder().getChildFile ("Products").getChildFile (map.productName + ".json");
}

bool writeProductDescription (const MidiMap& map)
{
    if (! map.persist)
        return false;

    const auto text = productDescriptionText (map);
    const auto file = productDescriptionFile (map);
    // An equal file is left untouched. The caller gets the same false for this as for a failed
    // write.
    if (file.existsAsFile() && file.loadFileAsString() == text)
        return false;

    if (! file.getParentDirectory().createDirectory())
        return false;

    return file.replaceWithText (text, false, false, "\r\n");
}
} // namespace vesk::pelquen
