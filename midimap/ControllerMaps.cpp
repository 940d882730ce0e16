// Controller map files (".veskmap" JSON in Music / Kelmoria / Controllers).
#include "midimap/MidiMap.h"

#include <cmath>
#include <map>

namespace vesk
{
namespace
{
// findControllerMaps passes over larger files by their size, before reading or parsing them.
constexpr juce::int64 maxControllerMapBytes = 1024 * 1024;

// Tells an absent key from one that is present with any value; anything but an object has no keys
// and gives false.
bool has (const juce::var& object, const char* key)
{
    if (auto* o = object.getDynamicObject())
        return o->hasProperty (key);
    return false;
}

// An integer from JSON; non-finite or missing values give the fallback.
int toInt (const juce::var& v, int fallback)
{
    if (v.isVoid() || v.isUndefined())
        return fallback;
    if (v.isDouble())
    {
        // Limiting comes before the cast because converting a double outside the range of int is
        // undefined. The fraction is cut off: 64.9 becomes 64.
        const double d = (double) v;
        return std::isfinite (d) ? (int) juce::jlimit (-2.0e9, 2.0e9, d) : fallback;
    }
    return (int) juce::jlimit ((juce::int64) -2000000000, (juce::int64) 2000000000, (juce::int64) v);
}

// Finite numbers are held to 0..1, so 1.5 gives 1; missing and non-finite values give the fallback
// unchanged.
float toUnit (const juce::var& v, float fallback)
{
    if (v.isVoid() || v.isUndefined())
        return fallback;
    const double d = (double) v;
    if (! std::isfinite (d))
        return fallback;
    return (float) juce::jlimit (0.0, 1.0, d);
}

// A missing version reads as 0, which the callers take to mean that the JSON is no controller map.
int versionOf (const juce::var& json)
{
    return toInt (json.getProperty ("veskmap", 0), 0);
}

juce::String upperTrimmed (const juce::var& v)
{
    return v.toString().trim().toUpperCase();
}
} // namespace

juce::File MidiMap::controllersFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory)
        .getChildFile ("Kelmoria")
        .getChildFile ("Controllers");
}

// Ranks how closely a template's product entry names this product: 0 not at all, 1 for all
// products, 2 by name. A list scores as its best entry, and an empty list scores 0.
// loadControllerMap uses the rank to order templates.
int MidiMap::matchesProduct (const juce::var& product) const
{
    if (auto* array = product.getArray())
    {
        int best = 0;
        for (const auto& p : *array)
            best = juce::jmax (best, matchesProduct (p));
        return best;
    }

    const auto text = upperTrimmed (product);
    if (text.isEmpty() || text == "*" || text == "ALL" || text == "VESK ALL")
        return 1;

    const auto p = productName.trim().toUpperCase();
    // With a productName of "VESK HALVORINE" the short name is "HALVORINE", and either spelling in
    // a file scores 2.
    const auto shortName = p.startsWith ("VESK ") ? p.substring (5) : p;
    if (text == p || text == shortName || text == "VESK " + shortName)
        return 2;
    return 0;
}

// True when at least one template is meant for this product. A higher version number still passes,
// so such a file is listed and loadControllerMap can explain why it is refused.
bool MidiMap::fitsProduct (const juce::var& json) const
{
    if (! json.isObject() || versionOf (json) <= 0)
        return false;

    // The temporary var shares its array with json instead of copying it, so the pointer stays
    // valid as long as json does.
    const auto* templates = json.getProperty ("templates", {}).getArray();
    if (templates == nullptr)
        return false;

    // A template without a product key counts as one for all products.
    for (const auto& t : *templates)
        if (matchesProduct (has (t, "product") ? t["product"] : juce::var ("*")) > 0)
            return true;
    return false;
}

std::vector<juce::File> MidiMap::findControllerMaps() const
{
    std::vector<juce::File> found;
    const auto folder = controllersFolder();
    if (! folder.isDirectory())
        return found;

    // Subfolders are searched too, and noCycles keeps links that lead back to a parent folder from
    // looping the search.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*.veskmap",
                                                   juce::File::FollowSymlinks::noCycles))
    {
        if (file.getSize() > maxControllerMapBytes)
            continue;
        juce::var json;
        if (juce::JSON::parse (file.loadFileAsString(), json).failed())
            continue;
        if (fitsProduct (json))
            found.push_back (file);
    }

    // Natural order puts "Map 2" before "Map 10". Files of the same name in different folders are
    // ordered by full path, so the list does not depend on the order of the search.
    std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b)
    {
        const int c = a.getFileNameWithoutExtension().compareNatural (b.getFileNameWithoutExtension(), false);
        return c != 0 ? c < 0 : a.getFullPathName() < b.getFullPathName();
    });
    return found;
}

// Replaces the controller layer with the links of one parsed map; name is the fallback for a map
// that has none. The three refusals come before any change, so a refused map leaves the present
// links alone. After that the controls are collected by id, templates tie them to targets, and the
// result is counted, published and saved.
MidiMap::LoadResult MidiMap::loadControllerMap (const juce::var& json, const juce::String& name)
{
    LoadResult result;
    const auto product = productName.toUpperCase();
    const auto nothingHere = "NOTHING IN THIS MAP FOR " + product;

    if (! json.isObject() || versionOf (json) <= 0)
    {
        result.message = "NOT A VESK MAP";
        return result;
    }
    // Tested ahead of the product, so a map in a newer format gets the advice to update and not
    // the message that nothing fits.
    if (versionOf (json) >= 2)
    {
        result.message = "MADE FOR A NEWER VESK: UPDATE THIS PRODUCT";
        return result;
    }
    if (! fitsProduct (json))
    {
        result.message = nothingHere;
        return result;
    }

    // The controls, by id.
    std::map<juce::String, ControlDef> controls;
    // Without a controller object this is void, its properties give their defaults, and the
    // channel becomes 1.
    const auto controller = json["controller"];
    const int defaultChannel = juce::jlimit (1, 16, toInt (controller.getProperty ("channel", 1), 1));
    if (const auto* list = controller.getProperty ("controls", {}).getArray())
    {
        for (const auto& c : *list)
        {
            const auto id = c.getProperty ("id", {}).toString();
            if (id.isEmpty())
                continue;

            ControlDef def;
            int number = -1;
            // A control with several keys is taken as a note first, then NRPN, then CC. With none
            // of them number stays -1 and the control is dropped below.
            if (has (c, "note"))
            {
                def.source = Source::note;
                number = toInt (c["note"], 0);
            }
            else if (has (c, "nrpn"))
            {
                def.source = Source::nrpn;
                number = toInt (c["nrpn"], 0);
            }
            else if (has (c, "cc"))
            {
                def.source = Source::cc;
                number = toInt (c["cc"], -1);
            }

            // NRPN numbers have 14 bits, 127 * 128 + 127 = 16383; notes and CCs have 7.
            const int highest = def.source == Source::nrpn ? 16383 : 127;
            if (number < 0 || number > highest)
                continue;

            def.number = number;
            def.channel = juce::jlimit (1, 16, toInt (c.getProperty ("channel", defaultChannel), defaultChannel));
            def.mode = has (c, "mode") ? parseMode (c["mode"].toString()) : absolute;
            // When an id occurs twice, the later valid control replaces the earlier one.
            controls[id] = def;
        }
    }

    // The state is kept before the layer is cleared, so it still holds the links that are about to
    // go.
    previousTree = toTree();
    clearLayer (controllerLayer);

    // Gives the target of the first job with that name, or -1. The "action" key of an assignment
    // is looked up here as well, so it takes a job name and not a number.
    const auto findJob = [this] (const juce::var& text)
    {
        const auto wanted = upperTrimmed (text);
        for (const auto& job : jobs)
            if (job.name == wanted)
                return job.target;
        return -1;
    };

    int skipped = 0;
    // Not null here, because fitsProduct has already found a matching template in it.
    const auto* templates = json["templates"].getArray();
    // Templates for all products go first and those naming this product second, so the specific
    // one wins where both use a slot. If a general template links CC 74 and a named one links it
    // again on the same channel, the second target stands.
    for (int level = 1; level <= 2; ++level)
    {
        for (const auto& t : *templates)
        {
            if (matchesProduct (has (t, "product") ? t["product"] : juce::var ("*")) != level)
                continue;
            const auto* assigns = t.getProperty ("assign", {}).getArray();
            if (assigns == nullptr)
                continue;

            for (const auto& a : *assigns)
            {
                const auto control = controls.find (a.getProperty ("control", {}).toString());

                int target = -1;
                if (has (a, "param"))
                    target = findTargetById (a["param"].toString());
                else if (has (a, "job"))
                    target = findJob (a["job"]);
                else if (has (a, "action"))
                    target = findJob (a["action"]);

                // An unknown control id or target is counted and passed over, and the rest of the
                // map still loads.
                if (control == controls.end() || target < 0)
                {
                    ++skipped;
                    continue;
                }

                const auto& def = control->second;
                // The assignment's own mode takes precedence over that of its control.
                const int mode = has (a, "mode") ? parseMode (a["mode"].toString()) : def.mode;
                const auto flags = makeFlags (mode, toUnit (a["min"], 0.0f), toUnit (a["max"], 1.0f),
                                              (bool) a.getProperty ("invert", false),
                                              (bool) a.getProperty ("pickup", false));
                const int slot = slotOf (def.channel, def.number);

                switch (def.source)
                {
                    case Source::cc:
                        // Flags go in before the target, so that code which looks for a target
                        // first finds the matching flags with it. Targets are stored one higher,
                        // which leaves 0 for a slot without a link.
                        controllerLayer.ccFlags[(size_t) slot] = flags;
                        controllerLayer.ccTarget[(size_t) slot] = target + 1;
                        break;
                    case Source::note:
                        controllerLayer.noteTarget[(size_t) slot] = target + 1;
                        break;
                    case Source::nrpn:
                        placeNrpn (controllerLayer, nrpnKey (def.channel, def.number), target, flags);
                        break;
                }
            }
        }
    }

    // Counted from the finished layer and not per assignment, so a slot that was assigned twice
    // counts once.
    const int linked = countLinks (controllerLayer);

    // An empty or blank name counts as none: fall back to the file's name.
    auto mapName = json.getProperty ("name", {}).toString();
    if (mapName.trim().isEmpty())
        mapName = name;
    if (mapName.trim().isEmpty())
        mapName = "CONTROLLER MAP";

    if (linked > 0)
    {
        controllerMapName = mapName;
        result.message = mapName.toUpperCase() + "  |  " + juce::String (linked) + " CONTROLS";
        if (skipped > 0)
            result.message << "  (" << skipped << " NOT IN " << product << ")";
    }
    else
    {
        // No assignment led to a link, so the layer and its name end up empty; the links from
        // before the load are not put back.
        controllerMapName = {};
        clearLayer (controllerLayer);
        result.message = nothingHere;
    }

    // These run with or without links, since the layer was cleared in both cases. The generation
    // rises only once the layer has its final content, and the save comes last.
    recountNrpn();
    generation.fetch_add (1);
    saveDefault();

    result.ok = linked > 0;
    result.linked = linked;
    result.skipped = skipped;
    result.name = mapName;
    return result;
}
} // namespace vesk
