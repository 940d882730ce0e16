/*
 * Feeds single key presses to classify and sets of flags to escapeStep, both as plain functions
 * with no editor or processor behind them. classify turns a key, plus whether the app runs
 * standalone, into a command, with a track number that matters only for the track command. For Esc
 * the choice goes on in escapeStep, which names the one thing to end out of everything that is
 * open or running.
 */
#include "editor/KeyRules.h"

#include <gtest/gtest.h>

using namespace vesk::pelquen::keys;
using Mods = juce::ModifierKeys;

TEST (KeyRules, WhatEachKeyDoes)
{
    const int cmd = Mods::commandModifier, shift = Mods::shiftModifier, alt = Mods::altModifier;
    const struct
    {
        const char* what;
        juce::KeyPress key;
        bool standalone;
        Command command;
        // Counted from 0, so key 4 gives 3. The -1 in the other rows is only a filler and is not
        // compared.
        int track;
    } cases[] {
        { "Esc", juce::KeyPress (juce::KeyPress::escapeKey), true, Command::escape, -1 },
        { "Esc with SHIFT is not used", juce::KeyPress (juce::KeyPress::escapeKey, shift, 0), true, Command::none, -1 },
        { "Esc with OPTION is not used", juce::KeyPress (juce::KeyPress::escapeKey, alt, 0), true, Command::none, -1 },
        { "1", juce::KeyPress ('1', {}, '1'), true, Command::track, 0 },
        { "4", juce::KeyPress ('4', {}, '4'), false, Command::track, 3 },
        { "5 is no track", juce::KeyPress ('5', {}, '5'), true, Command::none, -1 },
        { "COMMAND-2 is no track", juce::KeyPress ('2', cmd, '2'), true, Command::none, -1 },
        { "Space, standalone", juce::KeyPress (juce::KeyPress::spaceKey, {}, ' '), true, Command::playStop, -1 },
        { "Space in a host is not used", juce::KeyPress (juce::KeyPress::spaceKey, {}, ' '), false, Command::none, -1 },
        { "COMMAND-Z", juce::KeyPress ('Z', cmd, 0), true, Command::undo, -1 },
        { "COMMAND-z", juce::KeyPress ('z', cmd, 'z'), false, Command::undo, -1 },
        { "COMMAND-Y", juce::KeyPress ('Y', cmd, 0), true, Command::redo, -1 },
        { "COMMAND-SHIFT-Z", juce::KeyPress ('Z', cmd | shift, 0), true, Command::redo, -1 },
        { "COMMAND-SHIFT-Y does nothing", juce::KeyPress ('Y', cmd | shift, 0), true, Command::none, -1 },
        { "COMMAND-OPTION-Z does nothing", juce::KeyPress ('Z', cmd | alt, 0), true, Command::none, -1 },
        { "Z alone does nothing", juce::KeyPress ('Z', {}, 'z'), true, Command::none, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto use = classify (c.key, c.standalone);
        EXPECT_EQ (use.command, c.command);
        if (c.command == Command::track)
            EXPECT_EQ (use.track, c.track);
    }
}

TEST (KeyRules, EscTakesTheFirstThingInItsOrder)
{
    // One case per rule with everything after it on too, so each must win over the rest.
    bool EscapeState::*const order[] {
        &EscapeState::learning, &EscapeState::randomDock, &EscapeState::resetPanel, &EscapeState::padPanel,
        &EscapeState::historyPanel, &EscapeState::credits, &EscapeState::stepHeld, &EscapeState::recording,
        &EscapeState::fillOn, &EscapeState::padDriveOrHold,
    };
    // Matches the flags above by position. The loops take their length from order, so both lists
    // must grow together.
    const Escape expected[] {
        Escape::cancelLearn, Escape::closeRandomDock, Escape::closeResetPanel, Escape::closePadPanel, Escape::closeHistory,
        Escape::hideCredits, Escape::letGoOfStep, Escape::stopRecording, Escape::fillOff, Escape::padDriveAndHoldOff,
    };
    for (size_t i = 0; i < std::size (order); ++i)
    {
        SCOPED_TRACE (i);
        EscapeState from {};
        // Starts at i, so the flags before it stay off. For i = 3, padPanel and the six after it
        // are on, and closePadPanel must win.
        for (size_t j = i; j < std::size (order); ++j)
            from.*order[j] = true;
        EXPECT_EQ (escapeStep (from), expected[i]);

        // The same flag alone, which shows that the rule does not depend on any of the later ones
        // being on.
        EscapeState only {};
        only.*order[i] = true;
        EXPECT_EQ (escapeStep (only), expected[i]);
    }
    EXPECT_EQ (escapeStep ({}), Escape::nothing);
}
