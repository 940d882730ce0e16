/*
 * Key presses are turned into editor commands by their exact modifiers, and a separate chain picks
 * the single thing Esc should act on. Neither carries anything out; the caller gets a value back.
 */
#include "editor/KeyRules.h"

namespace vesk::pelquen::keys
{
namespace
{
using Mods = juce::ModifierKeys;

bool none (const juce::KeyPress& key)
{
    return ! key.getModifiers().isAnyModifierKeyDown();
}

bool exactly (const juce::KeyPress& key, int flags)
{
    // Mouse buttons are stripped so that a held button does not spoil the match, while an extra
    // Shift or Alt does.
    return key.getModifiers().withoutMouseButtons().getRawFlags() == flags;
}

// The letter must be passed in lower case; key codes for Z and z then both match. Codes above 255
// are kept out of the case conversion.
bool isLetter (const juce::KeyPress& key, juce::juce_wchar letter)
{
    const int code = key.getKeyCode();
    if (code == (int) letter)
        return true;
    return code >= 0 && code <= 255 && juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code) == letter;
}
} // namespace

Use classify (const juce::KeyPress& key, bool standalone)
{
    // Esc with a modifier ends here as unused.
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
        return { none (key) ? Command::escape : Command::none };

    const auto typed = key.getTextCharacter();
    // The typed character decides, so 3 gives track index 2.
    if (none (key) && typed >= '1' && typed <= '4')
        return { Command::track, (int) (typed - '1') };
    if (none (key) && typed == ' ')
        return { standalone ? Command::playStop : Command::none };

    // The exact match leaves the Shift combination for the redo test below.
    if (exactly (key, Mods::commandModifier))
    {
        if (isLetter (key, 'z'))
            return { Command::undo };
        if (isLetter (key, 'y'))
            return { Command::redo };
    }
    if (exactly (key, Mods::commandModifier | Mods::shiftModifier) && isLetter (key, 'z'))
        return { Command::redo };
    return {};
}

Escape escapeStep (const EscapeState& s)
{
    // One press handles one thing: with the credits shown and FILL on, the first Esc hides the
    // credits and the next can reach FILL.
    if (s.learning)       return Escape::cancelLearn;
    if (s.randomDock)     return Escape::closeRandomDock;
    if (s.resetPanel)     return Escape::closeResetPanel;
    if (s.padPanel)       return Escape::closePadPanel;
    if (s.historyPanel)   return Escape::closeHistory;
    if (s.credits)        return Escape::hideCredits;
    if (s.stepHeld)       return Escape::letGoOfStep;
    if (s.recording)      return Escape::stopRecording;
    if (s.fillOn)         return Escape::fillOff;
    if (s.padDriveOrHold) return Escape::padDriveAndHoldOff;
    return Escape::nothing;
}
} // namespace vesk::pelquen::keys
