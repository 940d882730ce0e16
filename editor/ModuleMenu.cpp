/*
 * Works out a panel's right-click menu and what its lines do, purely from values passed in. zoneAt
 * finds the panel under a point, collect gathers the parameters of the controls in it, menu writes
 * the lines, and choose turns the picked id into a full new set of values with its texts. menu and
 * choose must get the same Collected, because a switch id stands for a position in its list.
 */
#include "editor/ModuleMenu.h"

#include "editor/LayoutTable.h"

#include <algorithm>

namespace vesk::pelquen::modules
{
namespace
{
bool on (const Values& v, int index) { return v[(size_t) juce::jlimit (0, kNumParams - 1, index)] >= 0.5f; }

// "VIVURI ON" -> "VIVURI"; names without " ON" stay whole.
juce::String switchName (int index)
{
    const auto name = getParamSpec (index).name.toUpperCase();
    const int cut = name.lastIndexOf (" ON");
    return cut >= 0 ? name.substring (0, cut) : name;
}

bool inside (juce::Rectangle<int> area, juce::Point<int> p)
{
    // Right and bottom edges are outside, so a point on the edge shared by two touching areas
    // belongs to only one of them.
    return p.x >= area.getX() && p.y >= area.getY() && p.x < area.getRight() && p.y < area.getBottom();
}
} // namespace

juce::String shortName (const juce::String& title)
{
    if (title.isEmpty() || ! juce::CharacterFunctions::isDigit (title[0]))
        return title;
    auto rest = title.fromFirstOccurrenceOf ("  ", false, false);
    if (rest.contains ("  |"))
        rest = rest.upToFirstOccurrenceOf ("  |", false, false);
    return rest.trim();
}

std::vector<Zone> zones()
{
    using namespace layout;
    // Sections 01 and 12 have no row and so no module menu. Switches listed here replace the ones
    // collect finds; an empty list leaves the finding to collect.
    const struct
    {
        const char* title;
        Section section;
        std::vector<int> switches;
    } table[] {
        { "02  OSC", oscSection, {} },
        { "03  FILTER", filterSection, {} },
        { "04  ENVELOPES", envelopesSection, {} },
        { "05  LFO", lfoSection, {} },
        { "06  BOTTOM", bottomSection, {} },
        { "07  TRACK", trackSection, {} },
        { "08  SEQUENCER", sequenceSection, { kSeqOn } },
        { "09  ECHO", echoSpaceSection, { kEchoOn, kSpaceOn } },
        { "10  THE MIXER", mixerSection, {} },
        { "11  ZUVUVI", vivuriSection, { kVivuriOn, kVivuriTide } },
    };

    std::vector<Zone> list;
    for (const auto& z : table)
        list.push_back ({ shortName (z.title), sectionBounds (z.section), z.switches });
    return list;
}

// The result points into the list, so the list must outlive it.
const Zone* zoneAt (const std::vector<Zone>& list, juce::Point<int> p)
{
    for (const auto& z : list)
        if (inside (z.area, p))
            return &z;
    return nullptr;
}

Collected collect (const Zone& zone, const std::vector<Placed>& children)
{
    Collected c;
    for (const auto& child : children)
    {
        const auto b = child.bounds;
        const juce::Point<int> centre { b.getX() + b.getWidth() / 2, b.getY() + b.getHeight() / 2 };
        if (! child.visible || ! inside (zone.area, centre))
            continue;
        const int t = child.target;
        // Pad axes, actions and missing targets lie outside the parameter range and are dropped,
        // as is a parameter that an earlier control in the panel already gave.
        if (t < 0 || t >= kNumParams || std::find (c.params.begin(), c.params.end(), t) != c.params.end())
            continue;
        c.params.push_back (t);
        const auto& spec = getParamSpec (t);
        if (spec.kind == kToggle && spec.id.endsWith ("On"))
            c.switches.push_back (t);
    }
    if (! zone.switches.empty())
        c.switches = zone.switches;
    return c;
}

ui::MenuModel menu (const Zone& zone, const Collected& module, const Values& now)
{
    if (module.params.empty())
        return {};

    ui::MenuModel lines;
    lines.push_back (ui::MenuLine::header (zone.name));
    const bool one = module.switches.size() == 1;
    for (size_t k = 0; k < module.switches.size(); ++k)
    {
        const int p = module.switches[k];
        const auto suffix = one ? juce::String() : " " + switchName (p);
        lines.push_back (ui::MenuLine::item (firstSwitchId + (int) k,
                                             on (now, p) ? "TURN OFF" + suffix + "  (every setting stays)" : "TURN ON" + suffix));
    }
    lines.push_back (ui::MenuLine::item (resetId, "RESET " + zone.name + "  (back to the start; UNDO takes it back)"));
    return lines;
}

std::optional<Choice> choose (int id, const juce::String& name, const Collected& module, const Values& now)
{
    // Starts from the present values, so parameters outside the choice keep theirs.
    Choice c { now, {}, {} };
    if (id == resetId)
    {
        for (int p : module.params)
            c.values[(size_t) p] = getParamSpec (p).def;
        // Set after the defaults, since a default may be off: a reset leaves the module switched
        // on. In the echo panel this forces kEchoOn only, not kSpaceOn.
        if (! module.switches.empty())
            c.values[(size_t) module.switches.front()] = 1.0f;
        c.text = "RESET  " + name;
    }
    else if (id >= firstSwitchId && id - firstSwitchId < (int) module.switches.size())
    {
        // Id 101 means switches[1]. Its state comes from the values passed in now, not from the
        // text the menu showed.
        const int p = module.switches[(size_t) (id - firstSwitchId)];
        const bool wasOn = on (now, p);
        c.values[(size_t) p] = wasOn ? 0.0f : 1.0f;
        c.text = (module.switches.size() == 1 ? name : switchName (p)) + (wasOn ? "  OFF" : "  ON");
    }
    else
        return std::nullopt;

    c.status = c.text + (c.text.endsWith ("OFF") ? "   (EVERY SETTING STAYS)" : "   (UNDO TAKES IT BACK)");
    return c;
}
} // namespace vesk::pelquen::modules
