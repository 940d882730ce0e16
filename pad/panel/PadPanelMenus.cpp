/*
 * Shows the panel's menus and the save dialog, and applies what they return. Each show method
 * returns at once; its callback checks a SafePointer, because the panel can be deleted while a
 * menu is open, and then calls the matching handler. The handlers change the engine first and
 * refresh last, so the keys are drawn from the new state. Menu results are item numbers from 1 up,
 * hence the subtraction of 1 before they index a list.
 */
#include "pad/panel/PadMenus.h"
#include "pad/panel/PadPanel.h"
#include "pad/panel/PadTexts.h"

namespace vesk::pad
{
void Panel::showTargetMenu (int slot)
{
    const int i = juce::jlimit (0, 3, slot);
    juce::Component::SafePointer<Panel> safe (this);
    toPopupMenu (targetMenu (engine, i))
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&targetKeys[i]), [safe, i] (int result) {
            if (safe != nullptr)
                safe->targetChosen (i, result);
        });
}

void Panel::targetChosen (int slot, int result)
{
    if (result <= 0)
        return;
    const int i = juce::jlimit (0, 3, slot);
    if (result == kMidiLearnItem)
    {
        if (midiMenu)
            midiMenu ({ i }, "PAD " + axisLetter (i), &targetKeys[i]);
        return;
    }
    const int j = result - 1;
    // kNothingItem stands for clearing the slot, so it must pass the range check below, which
    // would treat its number as a target index.
    const bool nothing = result == kNothingItem;
    if (! nothing && (j < 0 || j >= (int) engine.setup.targets.size() || engine.setup.targets[(size_t) j] == nullptr))
        return;

    // The touch ends before the assignment changes, so it closes on the target it began with.
    engine.endTouch();
    // The mode is read now: it may have changed while the menu was open.
    const auto key = juce::String (engine.isCorners() ? "c" : "t") + juce::String (i);
    engine.set (key, nothing ? juce::String() : engine.setup.targets[(size_t) j]->getParameterID());
    // After a hand-made change the pad no longer matches the chosen template, so its name is
    // cleared.
    engine.set ("template", juce::String());
    refresh();
}

void Panel::showChoice (juce::Button& key, const juce::String& title, int count, int current,
                        std::function<juce::String (int)> name, std::function<void (int)> pick)
{
    juce::Component::SafePointer<Panel> safe (this);
    toPopupMenu (choiceMenu (title, count, current, name))
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&key), [safe, pick] (int result) {
            // Checked before pick runs as well, since pick may itself use the panel.
            if (safe == nullptr || result < 1)
                return;
            pick (result - 1);
            safe->refresh();
        });
}

void Panel::showTemplates()
{
    const auto users = engine.userTemplates(); // read now: edits made by hand show up
    juce::Component::SafePointer<Panel> safe (this);
    toPopupMenu (templatesMenu (engine.setup.builtIns, users, engine.templateName()))
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&templatesKey), [safe, users] (int result) {
            if (safe != nullptr)
                safe->templateChosen (result, users);
        });
}

void Panel::templateChosen (int result, const std::vector<Template>& shown)
{
    if (result <= 0)
        return;
    if (result == kSaveTemplateItem)
    {
        askTemplateName();
        return;
    }
    // The item numbers form rising ranges: built-ins from 1, user templates from
    // kUserTemplateItem, deletions from kDeleteTemplateItem, then kSaveTemplateItem. A deletion
    // numbered kDeleteTemplateItem + 2 means shown[2].
    if (result >= kDeleteTemplateItem && result < kSaveTemplateItem)
    {
        const int k = result - kDeleteTemplateItem;
        if (k >= (int) shown.size())
            return;
        const auto message = templateFileMessage (engine.deleteUserTemplate (shown[(size_t) k].name), false, {});
        if (say && message.isNotEmpty())
            say (message);
        refresh();
        return;
    }

    const Template* chosen = nullptr;
    if (result < kUserTemplateItem)
    {
        if (result - 1 < (int) engine.setup.builtIns.size())
            chosen = &engine.setup.builtIns[(size_t) (result - 1)];
    }
    else if (result < kDeleteTemplateItem && result - kUserTemplateItem < (int) shown.size())
    {
        chosen = &shown[(size_t) (result - kUserTemplateItem)];
    }
    // A number that falls in a range but past the end of its list leaves chosen null and changes
    // nothing.
    if (chosen == nullptr)
        return;

    engine.applyTemplate (*chosen, true);
    if (say)
        say ("PAD  |  " + engine.templateName());
    refresh();
}

void Panel::askTemplateName()
{
    auto* window = new juce::AlertWindow ("SAVE THE PAD", "A name for this pad template", juce::MessageBoxIconType::NoIcon, this);
    window->addTextEditor ("name", "MY PAD");
    window->addButton ("SAVE", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("CANCEL", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    window->setAlwaysOnTop (true);
    nameDialog = window;

    juce::Component::SafePointer<Panel> safe (this);
    // The callback runs before the window is deleted, so its text field can still be read.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([safe, window] (int result) {
                                 const auto text = window->getTextEditorContents ("name");
                                 if (safe != nullptr)
                                     safe->templateNamed (result, text);
                             }),
                             true);
}

void Panel::templateNamed (int result, const juce::String& enteredName)
{
    // Trimmed before the empty test, so a name of spaces alone saves nothing.
    const auto name = enteredName.trim().toUpperCase();
    if (result != 1 || name.isEmpty())
        return;
    const auto message = templateFileMessage (engine.saveUserTemplate (name), true, name);
    if (say && message.isNotEmpty())
        say (message);
    refresh();
}
} // namespace vesk::pad
