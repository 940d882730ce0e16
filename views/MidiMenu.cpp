/*
 * Builds the right-click MIDI menus, for one control or for several targets at once, and acts on
 * the chosen line. Both kinds follow the same path: a make function turns the map's state into
 * lines, a show function hands the menu over to the pop-up's callback, and a choose function drops
 * ids that were not offered before it arms, forgets or cancels. The menu travels with its
 * callback, so the choice applies to the targets it was opened for.
 */
#include "views/MidiMenu.h"

#include "processor/Processor.h"

namespace vesk::pelquen::ui
{
namespace
{
const char* const learnTail = "  -  then move a knob or fader on your controller";

// The link is named "CC" whatever its source: the number and channel are what a user looks for.
juce::String linkText (const MidiMap::Link& link)
{
    return "(CC " + juce::String (link.number) + ", channel " + juce::String (link.channel) + ")";
}

// True for a learn on whichever target, so CANCEL MIDI LEARN also appears in the menus of other
// controls.
bool learnArmed (const VeskPelquenProcessor& processor)
{
    return processor.midiMap->learnTarget.load() >= 0;
}

void armLearn (VeskPelquenProcessor& processor, int target, const juce::String& text, const StatusFn& status)
{
    processor.midiMap->startLearn (target);
    say (status, "MIDI LEARN  |  " + text + "  |  MOVE A KNOB OR FADER ON YOUR CONTROLLER");
}

void forgetTarget (VeskPelquenProcessor& processor, int target, const juce::String& text, const StatusFn& status)
{
    processor.midiMap->forget (target);
    say (status, "MIDI  |  " + text + "  |  FORGOTTEN");
}

void cancelLearn (VeskPelquenProcessor& processor, const StatusFn& status)
{
    processor.midiMap->cancelLearn();
    say (status, "MIDI LEARN  |  CANCELLED");
}
} // namespace

// Takes the first match in the order getLinks() gives, so a target with several links shows one of
// them. Without a match the result is empty, and the menus then leave out their FORGET line.
std::optional<MidiMap::Link> firstLinkOf (const MidiMap& map, int target)
{
    for (const auto& link : map.getLinks())
        if (link.target == target)
            return link;
    return std::nullopt;
}

//==============================================================================
ControlMidiMenu makeMidiMenu (const VeskPelquenProcessor& processor, int target)
{
    // The target and its text are kept beside the lines, so the status message later uses the
    // words that stood in the menu.
    ControlMidiMenu menu;
    menu.target = target;
    menu.targetText = processor.describeMidiTarget (target);

    auto& lines = menu.lines;
    lines.push_back (MenuLine::header (menu.targetText + "  |  MIDI"));
    lines.push_back (MenuLine::item (midiLearnId, juce::String ("MIDI LEARN") + learnTail));
    if (const auto link = firstLinkOf (*processor.midiMap, target))
        lines.push_back (MenuLine::item (midiForgetId, "FORGET MIDI  " + linkText (*link)));
    if (learnArmed (processor))
        lines.push_back (MenuLine::item (midiCancelLearnId, "CANCEL MIDI LEARN"));
    return menu;
}

void chooseFromMidiMenu (VeskPelquenProcessor& processor, const ControlMidiMenu& menu, int id, const StatusFn& status)
{
    if (! offers (menu.lines, id))
        return;

    switch (id)
    {
        case midiLearnId:       armLearn (processor, menu.target, menu.targetText, status); break;
        case midiForgetId:      forgetTarget (processor, menu.target, menu.targetText, status); break;
        case midiCancelLearnId: cancelLearn (processor, status); break;
        default: break;
    }
}

void showMidiMenu (VeskPelquenProcessor& processor, int target, juce::Component* anchor, StatusFn status)
{
    auto menu = makeMidiMenu (processor, target);
    // The lines are copied because the menu itself is moved into the callback in the same call.
    // Passing menu.lines directly would refer to a vector that may already have been emptied.
    auto lines = menu.lines;
    // The anchor belongs to the editor, which the processor outlives: while it exists, so does the processor.
    showMenu (lines, anchor, [&processor, menu = std::move (menu), status = std::move (status)] (int id)
    {
        chooseFromMidiMenu (processor, menu, id, status);
    });
}

//==============================================================================
TargetsMidiMenu makeMidiMenuFor (const VeskPelquenProcessor& processor, std::vector<int> targets, const juce::String& title)
{
    TargetsMidiMenu menu;
    menu.targets = std::move (targets);

    auto& lines = menu.lines;
    lines.push_back (MenuLine::header (title + "  |  MIDI"));
    for (size_t k = 0; k < menu.targets.size(); ++k)
    {
        const int target = menu.targets[k];
        const auto text = processor.describeMidiTarget (target);
        // Each target owns two ids: target 0 has 100 and 101, target 1 has 102 and 103. The pair
        // is reserved even without a link to forget, so a missing FORGET line does not shift the
        // ids after it.
        const int learnId = firstTargetId + 2 * (int) k;
        lines.push_back (MenuLine::item (learnId, "MIDI LEARN " + text + learnTail));
        if (const auto link = firstLinkOf (*processor.midiMap, target))
            lines.push_back (MenuLine::item (learnId + 1, "FORGET MIDI " + text + "  " + linkText (*link)));
    }
    if (learnArmed (processor))
        lines.push_back (MenuLine::item (midiCancelLearnId, "CANCEL MIDI LEARN"));
    return menu;
}

void chooseFromMidiMenuFor (VeskPelquenProcessor& processor, const TargetsMidiMenu& menu, int id, const StatusFn& status)
{
    if (! offers (menu.lines, id))
        return;

    if (id == midiCancelLearnId)
    {
        cancelLearn (processor, status);
        return;
    }
    // Must come before the subtraction: a smaller id would give a negative result, which turns
    // into a huge index when cast to size_t.
    if (id < firstTargetId)
        return;

    // Reverses the numbering above: 103 - 100 = 3, 3 / 2 = 1 is the target's index, and the odd
    // remainder means forget.
    const auto k = (size_t) ((id - firstTargetId) / 2);
    if (k >= menu.targets.size())
        return;

    const int target = menu.targets[k];
    // Described afresh here, because this kind of menu keeps only its targets and not their texts.
    const auto text = processor.describeMidiTarget (target);
    if ((id - firstTargetId) % 2 == 0)
        armLearn (processor, target, text, status);
    else
        forgetTarget (processor, target, text, status);
}

void showMidiMenuFor (VeskPelquenProcessor& processor, std::vector<int> targets, const juce::String& title,
                      juce::Component* anchor, StatusFn status)
{
    // The targets move into the menu and from there into the callback, which must own them because
    // it runs after this function has returned.
    auto menu = makeMidiMenuFor (processor, std::move (targets), title);
    auto lines = menu.lines;
    showMenu (lines, anchor, [&processor, menu = std::move (menu), status = std::move (status)] (int id)
    {
        chooseFromMidiMenuFor (processor, menu, id, status);
    });
}
} // namespace vesk::pelquen::ui
