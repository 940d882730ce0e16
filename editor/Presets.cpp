/*
 * Steps through, picks and saves presets on the processor and reports the outcome with say. The
 * menu path goes from showPresetMenu to choosePreset once an id arrives. The save path goes from
 * savePreset through saveChosenFile to saveUserPreset, with a second question in between when the
 * adjusted file name hits an existing file. The callbacks on both paths hold a SafePointer to the
 * editor, so an answer that comes after the editor is gone does nothing.
 */
#include "editor/Editor.h"

#include "editor/PresetFiles.h"
#include "editor/PresetMenu.h"
#include "model/PelquenPresets.h"

using namespace vesk::pelquen;

namespace
{
juce::String loadedMessage (const juce::String& name)
{
    return "PRESET  |  " + name.toUpperCase() + "  |  UNDO BRINGS BACK WHAT YOU HAD";
}
} // namespace

void VeskPelquenEditor::stepPreset (int delta)
{
    const int n = (int) getFactoryPresets().size();
    processorRef.loadFactoryPreset (presets::steppedIndex (processorRef.getCurrentProgram(), delta, n));
    // The name is read after the load, so the message shows what the processor holds now.
    say (loadedMessage (processorRef.presetName));
}

void VeskPelquenEditor::showPresetMenu()
{
    const auto files = presets::listUserPresets (VeskPelquenProcessor::getUserPresetFolder());
    const auto menu = presets::makePresetMenu (getFactoryPresets(), processorRef.factoryIndex, processorRef.presetName, files);
    juce::Component::SafePointer<VeskPelquenEditor> self (this);
    // The callback keeps its own menu and file list, so the id is read against the listing the
    // user saw, even if the folder has changed while the menu was open.
    ui::showMenu (menu, &presetKey, [self, menu, files] (int id)
    {
        if (self != nullptr)
            self->choosePreset (menu, files, id);
    });
}

void VeskPelquenEditor::choosePreset (const ui::MenuModel& menu, const juce::Array<juce::File>& files, int id)
{
    const auto choice = presets::presetChoice (menu, id, (int) getFactoryPresets().size(), files.size());
    if (choice.kind == presets::Choice::Kind::factory)
    {
        processorRef.loadFactoryPreset (choice.index);
        say (loadedMessage (processorRef.presetName));
    }
    else if (choice.kind == presets::Choice::Kind::user)
    {
        // A file that is gone or is no preset file changes nothing and says nothing.
        const auto& file = files.getReference (choice.index);
        if (presets::loadUserPreset (processorRef, file))
            say ("PRESET  |  " + file.getFileNameWithoutExtension().toUpperCase());
    }
}

//==============================================================================
void VeskPelquenEditor::savePreset()
{
    const auto folder = VeskPelquenProcessor::getUserPresetFolder();
    // A folder that cannot be made shows up when the file is written.
    (void) folder.createDirectory();

    const auto dialog = presets::saveDialogFor (folder, processorRef.presetName);
    // The chooser is held in a member because it has to outlive this method: launchAsync returns
    // at once, and destroying the chooser would take the dialog with it.
    presetChooser = std::make_unique<juce::FileChooser> (dialog.title, dialog.start, dialog.pattern);
    juce::Component::SafePointer<VeskPelquenEditor> self (this);
    presetChooser->launchAsync (dialog.flags, [self] (const juce::FileChooser& chooser)
    {
        if (self != nullptr)
            self->saveChosenFile (chooser.getResult());
    });
}

void VeskPelquenEditor::saveChosenFile (const juce::File& chosen)
{
    // A cancelled dialog gives a default File, which ends the save without a message.
    if (chosen == juce::File())
        return;

    const auto file = presets::withPresetExtension (chosen);

    // The dialog asked about the name as typed; the name it became may be another file.
    if (file != chosen && file.exists())
    {
        juce::Component::SafePointer<VeskPelquenEditor> self (this);
        const auto options = juce::MessageBoxOptions()
                                 .withIconType (juce::MessageBoxIconType::WarningIcon)
                                 .withTitle ("Replace " + file.getFileName() + "?")
                                 .withMessage ("There is already a file called " + file.getFileName() + " in "
                                               + file.getParentDirectory().getFullPathName() + ".")
                                 .withButton ("Replace")
                                 .withButton ("Cancel")
                                 .withAssociatedComponent (this);
        juce::AlertWindow::showAsync (options, [self, file] (int result)
        {
            // Replace is the first button and reports 1; with another result nothing is written
            // and the held name stays.
            if (self != nullptr && result == 1)
                self->saveUserPreset (file);
        });
        return;
    }

    saveUserPreset (file);
}

void VeskPelquenEditor::saveUserPreset (const juce::File& file)
{
    // The preset is named after the file that is really written, so a name changed in the dialog
    // becomes the preset's name.
    const auto name = file.getFileNameWithoutExtension();

    // The file carries the new name; the held name follows only once the file is there.
    if (! presets::writePresetFile (presets::makePresetTree (processorRef, name), file))
    {
        say ("NOT SAVED  |  " + name.toUpperCase() + "  |  THE FILE COULD NOT BE WRITTEN");
        return;
    }
    processorRef.presetName = name;
    say ("SAVED  |  " + name.toUpperCase() + "  |  MY PRESETS");
}
