/*
 * Builds the MIDI key's menu as plain data from the processor's MIDI map and settings, and carries
 * out the line the user picks. showMidiLinks lets a click cancel an armed learn first; otherwise
 * it builds the model, shows it, and later passes the chosen id with that same model to
 * chooseFromMidiLinks. Building also stores the listed files in map.controllerMapFiles, and a file
 * id is an index into that list, so a file can be chosen only after a build. Forgetting and
 * unloading keep a tree of the map in previousTree, which the undo line uses up.
 */
#include "views/MidiLinks.h"

#include "processor/Processor.h"

namespace vesk::pelquen::ui
{
namespace
{
// Zero means empty in every cell; recountNrpn counts an NRPN slot as used by its key alone. The
// map's link count is not touched here, so a caller recounts once it has finished emptying.
void emptyLayer (MidiMap::Layer& layer) noexcept
{
    // Cell by cell, each one atomic: the audio thread reads the layer meanwhile.
    for (size_t s = 0; s < (size_t) MidiMap::numSlots; ++s)
    {
        layer.ccTarget[s] = 0;
        layer.noteTarget[s] = 0;
        layer.ccFlags[s] = 0;
    }
    for (auto& slot : layer.nrpn)
    {
        slot.key = 0;
        slot.target = 0;
        slot.flags = 0;
    }
}

// Counts from scratch over both layers, so it is right whichever of them was emptied. The sum is
// built in a local and stored once, so nrpnLinkCount never shows a half-finished count. With 3
// learned and 2 controller links it stores 5, and 3 after the controller layer is emptied.
void recountNrpn (MidiMap& map) noexcept
{
    int n = 0;
    for (const auto* layer : { &map.userLayer, &map.controllerLayer })
        for (const auto& slot : layer->nrpn)
            n += slot.key.load() > 0 ? 1 : 0;
    map.nrpnLinkCount = n;
}

// Reads the settings back from the processor, so callers store the new value before asking for the
// text. Channel 0 stands for OMNI; channel 5 with program change on gives "MIDI  |  CHANNEL 5  |
// PROGRAM CHANGE ON".
juce::String settingsMessage (const VeskPelquenProcessor& processor)
{
    const int channel = processor.midiChannel.load();
    return "MIDI  |  CHANNEL " + (channel == 0 ? juce::String ("OMNI") : juce::String (channel))
         + "  |  PROGRAM CHANGE " + (processor.programChangePicksPresets.load() ? "ON" : "OFF");
}

// Lists the links as info lines, which carry no id and cannot be chosen. The list stops at
// maxLinkLines: 50 links give 48 lines and "... and 2 more", while exactly 48 give no extra line.
MenuModel linkLines (const VeskPelquenProcessor& processor)
{
    MenuModel lines;
    const auto links = processor.midiMap->getLinks();
    for (size_t i = 0; i < links.size() && i < (size_t) maxLinkLines; ++i)
    {
        const auto& link = links[i];
        lines.push_back (MenuLine::info (MidiMap::describeControl (link) + "   >   "
                                         + processor.describeMidiTarget (link.target)
                                         + (link.fromControllerMap ? "   (MAP)" : "")));
    }
    if (links.size() > (size_t) maxLinkLines)
        lines.push_back (MenuLine::info ("... and " + juce::String ((int) links.size() - maxLinkLines) + " more"));
    if (links.empty())
        lines.push_back (MenuLine::info ("Nothing learned yet"));
    return lines;
}

MenuModel settingsLines (const VeskPelquenProcessor& processor)
{
    MenuModel lines;
    // Read once, so the ticked channel and the "LISTENS ON" text agree even if the setting changes
    // while the menu is being built.
    const int channel = processor.midiChannel.load();

    MenuModel channels;
    channels.push_back (MenuLine::item (omniId, "OMNI  (every channel)", true, channel == 0));
    // The id carries the channel: CHANNEL 5 is 1005, and the handler subtracts omniId to get 5
    // back.
    for (int c = 1; c <= 16; ++c)
        channels.push_back (MenuLine::item (omniId + c, "CHANNEL " + juce::String (c), true, channel == c));

    lines.push_back (MenuLine::header ("MIDI SETTINGS  (kept with the project)"));
    lines.push_back (MenuLine::submenu ("LISTENS ON:  " + (channel == 0 ? juce::String ("OMNI") : juce::String (channel)),
                                        std::move (channels)));
    lines.push_back (MenuLine::item (programChangeId, "PROGRAM CHANGE PICKS PRESETS", true,
                                     processor.programChangePicksPresets.load()));
    // In a host the line is only information, so portsId is not among the offered ids there and
    // choosing it does nothing.
    if (processor.isStandalone())
        lines.push_back (MenuLine::item (portsId, "PORTS ...  (the standalone's audio and MIDI devices)"));
    else
        lines.push_back (MenuLine::info ("PORTS: the host's (in a DAW or any host, the host routes MIDI)"));
    return lines;
}

// A file that does not parse is reported and leaves the map as it was. Otherwise the loader's own
// message is passed on, whatever the outcome.
void loadMapFile (MidiMap& map, const juce::File& file, const StatusFn& status)
{
    juce::var json;
    const auto parsed = juce::JSON::parse (file.loadFileAsString(), json);
    if (parsed.failed())
    {
        say (status, "CONTROLLER  |  NOT A VESK MAP: " + parsed.getErrorMessage());
        return;
    }
    const auto result = map.loadControllerMap (json, file.getFileNameWithoutExtension());
    say (status, "CONTROLLER  |  " + result.message);
}
} // namespace

//==============================================================================
void forgetAllLinks (MidiMap& map)
{
    // Taken before the layers are emptied; taken later, it would hold nothing to bring back.
    map.previousTree = map.toTree();
    emptyLayer (map.userLayer);
    emptyLayer (map.controllerLayer);
    map.controllerMapName = {};
    recountNrpn (map);
    // Saved last, so that the file gets the emptied layers and the cleared name.
    map.saveDefault();
}

// Empties the controller layer alone and leaves the learned links in userLayer. The recount still
// walks both layers, because learned NRPN links go on counting.
void unloadControllerMap (MidiMap& map)
{
    map.previousTree = map.toTree();
    emptyLayer (map.controllerLayer);
    map.controllerMapName = {};
    recountNrpn (map);
    map.saveDefault();
}

bool undoLastMapChange (MidiMap& map)
{
    if (! map.previousTree.isValid())
        return false;
    // The tree is copied out before the member is cleared, since fromTree still needs it. Clearing
    // makes the undo a single step: until another change stores a tree, the next call returns
    // false.
    const auto snapshot = map.previousTree;
    map.previousTree = {};
    map.fromTree (snapshot, true);
    return true;
}

juce::String controllerMapMenuName (const juce::File& file)
{
    // The same rule the loader names the map by, so the loaded one is the ticked one.
    const auto name = juce::JSON::parse (file.loadFileAsString()).getProperty ("name", {}).toString();
    return name.trim().isEmpty() ? file.getFileNameWithoutExtension() : name;
}

//==============================================================================
MenuModel makeMidiLinksMenu (VeskPelquenProcessor& processor)
{
    auto& map = *processor.midiMap;
    MenuModel lines;

    lines.push_back (MenuLine::header ("Right-click any knob, switch or fader > MIDI LEARN"));
    for (auto& line : linkLines (processor))
        lines.push_back (std::move (line));

    const bool mapLoaded = map.controllerMapName.isNotEmpty();
    lines.push_back (MenuLine::header (mapLoaded ? "CONTROLLER  |  " + map.controllerMapName.toUpperCase()
                                                 : juce::String ("CONTROLLER")));

    // The list is cut before it is stored, so that line i of the menu and entry i of
    // controllerMapFiles are the same file. With 280 files at most, the ids run from 2010 to 2289,
    // the range the handler accepts.
    auto files = map.findControllerMaps();
    if (files.size() > (size_t) maxMapFiles)
        files.resize ((size_t) maxMapFiles);
    map.controllerMapFiles = files;

    for (size_t i = 0; i < files.size(); ++i)
    {
        const auto name = controllerMapMenuName (files[i]);
        // The tick compares names, not paths, so two files with the same "name" are both ticked
        // when one is loaded.
        lines.push_back (MenuLine::item (firstMapFileId + (int) i, name, true, name == map.controllerMapName));
    }
    if (files.empty())
        lines.push_back (MenuLine::info ("No controller maps yet (Music / Kelmoria / Controllers)"));

    // The enabled flags here also decide what the handler accepts, because offers() passes over
    // disabled items: without a loaded map, unloadMapId does nothing.
    lines.push_back (MenuLine::item (unloadMapId, "NONE  -  unload the controller map", mapLoaded));
    lines.push_back (MenuLine::item (undoMapChangeId, "UNDO the last MIDI map change", map.previousTree.isValid()));
    lines.push_back (MenuLine::item (showControllersFolderId, "Show the Controllers folder"));
    lines.push_back (MenuLine::separator());
    lines.push_back (MenuLine::info ("PROGRAM CHANGE picks a factory preset"));
    lines.push_back (MenuLine::item (forgetAllId, "Forget all MIDI learn", ! map.getLinks().empty()));
    lines.push_back (MenuLine::separator());

    for (auto& line : settingsLines (processor))
        lines.push_back (std::move (line));
    return lines;
}

void chooseFromMidiLinks (VeskPelquenProcessor& processor, const MenuModel& menu, int id, const StatusFn& status,
                          const MidiLinksSystem& system)
{
    // Checks against the menu as it was opened. The map may have changed since then, which is why
    // the undo and the file branches below test its present state again.
    if (! offers (menu, id))
        return;

    auto& map = *processor.midiMap;

    if (id == forgetAllId)
    {
        forgetAllLinks (map);
        say (status, "MIDI LEARN  |  ALL LINKS FORGOTTEN  |  UNDO IS IN THIS MENU");
    }
    else if (id >= omniId && id <= omniId + 16)
    {
        // 1000 gives 0 (OMNI) and 1005 gives channel 5.
        processor.midiChannel = id - omniId;
        say (status, settingsMessage (processor));
    }
    else if (id == programChangeId)
    {
        processor.programChangePicksPresets = ! processor.programChangePicksPresets.load();
        say (status, settingsMessage (processor));
    }
    else if (id == portsId)
    {
        // The callback may be unset; the status line is sent either way.
        if (system.openPorts)
            system.openPorts();
        say (status, "MIDI  |  PORTS");
    }
    else if (id == unloadMapId)
    {
        unloadControllerMap (map);
        say (status, "CONTROLLER  |  NONE  |  YOUR OWN LINKS STAY  |  UNDO IS IN THE MIDI MENU");
    }
    else if (id == undoMapChangeId)
    {
        // The message is put together after the undo, so it names the controller map that came
        // back. With nothing to undo, no message is sent.
        if (undoLastMapChange (map))
            say (status, "MIDI  |  UNDONE  |  " + (map.controllerMapName.isNotEmpty() ? map.controllerMapName.toUpperCase()
                                                                                    : juce::String ("NO CONTROLLER MAP")));
    }
    else if (id == showControllersFolderId)
    {
        const auto folder = MidiMap::controllersFolder();
        // Created on demand, so that there is a folder to open before any map has been put there.
        if (! folder.isDirectory())
            folder.createDirectory();
        if (system.openFolder)
            system.openFolder (folder);
        say (status, "CONTROLLER  |  THE CONTROLLERS FOLDER");
    }
    else if (id >= firstMapFileId && id < firstMapFileId + maxMapFiles)
    {
        // Id 2013 is entry 3. The list belongs to the map and is replaced whenever a menu is
        // built, so it may be shorter now than when this menu opened; the size test covers that.
        const auto i = (size_t) (id - firstMapFileId);
        if (i < map.controllerMapFiles.size())
            loadMapFile (map, map.controllerMapFiles[i], status);
    }
}

bool midiKeyCancelsLearn (VeskPelquenProcessor& processor, const StatusFn& status)
{
    // A negative learnTarget means that no learn is armed.
    if (processor.midiMap->learnTarget.load() < 0)
        return false;
    processor.midiMap->cancelLearn();
    say (status, "MIDI LEARN  |  CANCELLED");
    return true;
}

MidiLinksSystem systemMidiLinks()
{
    MidiLinksSystem system;
    system.openPorts = [] { openStandalonePorts(); };
    system.openFolder = [] (const juce::File& folder) { folder.startAsProcess(); };
    return system;
}

void showMidiLinks (VeskPelquenProcessor& processor, juce::Component* anchor, StatusFn status)
{
    if (midiKeyCancelsLearn (processor, status))
        return;

    // The handler runs after this function has returned, so it owns copies of the menu and the
    // status callback. The copied menu is the one on screen, and the chosen id is checked against
    // it.
    auto menu = makeMidiLinksMenu (processor);
    // The anchor belongs to the editor, which the processor outlives: while it exists, so does the processor.
    showMenu (menu, anchor, [&processor, menu, status = std::move (status)] (int id)
    {
        chooseFromMidiLinks (processor, menu, id, status, systemMidiLinks());
    });
}
} // namespace vesk::pelquen::ui
