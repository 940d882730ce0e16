#pragma once

#include "midimap/MidiMap.h"
#include "views/MidiMenuModel.h"

#include <functional>

class VeskPelquenProcessor;

namespace vesk::pelquen::ui
{
// The MIDI key's menu: every link, the controller maps, a one-step undo of map changes,
// "Forget all" and the MIDI settings kept with the project.
constexpr int forgetAllId = 1;
constexpr int omniId = 1000; // 1001..1016: CHANNEL 1..16
constexpr int programChangeId = 1020;
constexpr int portsId = 1041;
constexpr int unloadMapId = 2000;
constexpr int undoMapChangeId = 2001;
constexpr int showControllersFolderId = 2002;
constexpr int firstMapFileId = 2010; // 2010 + i: listed controller map file i

constexpr int maxLinkLines = 48;
constexpr int maxMapFiles = 280;

// What the menu asks of the machine around it; tests put stand-ins here.
struct MidiLinksSystem
{
    std::function<void()> openPorts;                  // the standalone's audio and MIDI settings
    std::function<void (const juce::File&)> openFolder; // the file browser at a folder
};

// The standalone wrapper's settings dialog (nothing outside the standalone app) and the
// system's own opening of a folder.
MidiLinksSystem systemMidiLinks();
// Opens the standalone wrapper's audio and MIDI settings; false when there is no wrapper.
bool openStandalonePorts();

// Builds the menu. It lists the controller map files again and keeps the list in the map
// (`controllerMapFiles`), so that a chosen file is found by its id.
MenuModel makeMidiLinksMenu (VeskPelquenProcessor& processor);
// Acts on a chosen id; ids the menu did not offer do nothing.
void chooseFromMidiLinks (VeskPelquenProcessor& processor, const MenuModel& menu, int id, const StatusFn& status,
                          const MidiLinksSystem& system);

// A click on the MIDI key while a learn is armed only cancels it; true when it did.
bool midiKeyCancelsLearn (VeskPelquenProcessor& processor, const StatusFn& status);

// The MIDI key's click: cancels an armed learn, or builds the menu and shows it at the
// anchor (the MIDI key). Returns at once.
void showMidiLinks (VeskPelquenProcessor& processor, juce::Component* anchor, StatusFn status);

// Map changes the menu makes; each keeps the map as it was for UNDO and writes the map file.
void forgetAllLinks (MidiMap& map);
void unloadControllerMap (MidiMap& map);
// Puts the kept map back once; false when there was none.
bool undoLastMapChange (MidiMap& map);

// The menu text of a listed controller map file: its "name", else its file name.
juce::String controllerMapMenuName (const juce::File& file);
} // namespace vesk::pelquen::ui
