#include "support/EditorOnDesktop.h"

#include "editor/DockSetup.h"
#include "model/PelquenRandom.h"
#include "model/UndoNames.h"
#include "pad/panel/PadLayout.h"

using namespace vesk;
using namespace vesk::pelquen;
using Panel = VeskPelquenEditor::Panel;
using Slot = VeskPelquenEditor::Slot;

namespace
{
const char* nameOf (Panel p)
{
    switch (p)
    {
        case Panel::random:  return "RANDOM";
        case Panel::reset:   return "RESET";
        case Panel::history: return "HISTORY";
        case Panel::pad:     return "WXYZ";
    }
    return "";
}

Slot keySlotOf (Panel p)
{
    switch (p)
    {
        case Panel::random:  return Slot::random;
        case Panel::reset:   return Slot::reset;
        case Panel::history: return Slot::history;
        case Panel::pad:     return Slot::wxyz;
    }
    return Slot::random;
}

struct EditorPanels : test::EditorOnDesktop
{
    // Keys for the top bar's slots while the editor has none of its own there.
    std::array<juce::TextButton, 4> standInKeys;

    ~EditorPanels() override { editor.reset(); }

    void openEditor (bool onDesktop = false)
    {
        open();
        for (auto p : panels::kAllPanels)
            if (editor->placed (keySlotOf (p)) == nullptr)
                editor->place (keySlotOf (p), standInKeys[(size_t) p]);
        if (onDesktop)
        {
            useDesignSize();
            putOnDesktop();
        }
    }

    juce::Component* panel (Panel p) const
    {
        switch (p)
        {
            case Panel::random:  return editor->randomDock.get();
            case Panel::reset:   return editor->resetPanel.get();
            case Panel::history: return editor->historyPanel.get();
            case Panel::pad:     return editor->padPanel.get();
        }
        return nullptr;
    }

    bool lit (Panel p) const
    {
        auto* key = dynamic_cast<juce::Button*> (editor->placed (keySlotOf (p)));
        return key != nullptr && key->getToggleState();
    }

    // The open panels and the lit keys, as "RANDOM" or "" for none.
    juce::String openNames() const
    {
        juce::StringArray names;
        for (auto p : panels::kAllPanels)
            if (panel (p) != nullptr)
                names.add (nameOf (p));
        return names.joinIntoString (" ");
    }

    juce::String litNames() const
    {
        juce::StringArray names;
        for (auto p : panels::kAllPanels)
            if (lit (p))
                names.add (nameOf (p));
        return names.joinIntoString (" ");
    }

    // The settings file as a new reader sees it.
    static juce::String stored (const juce::String& key)
    {
        juce::PropertiesFile file (settings::options());
        return file.getValue (key, "(none)");
    }

    // A press and release at a point of the editor, through its window. The pointer goes
    // there first: the window's own events about it come in before the press.
    void clickAt (juce::Point<float> at, juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
    {
        pointer->move (at);
        pump (50);
        pointer->click (at, juce::ModifierKeys (button));
    }

    // Aimed again after the pointer's move: a tick meanwhile may have laid the target out anew.
    void click (juce::Component& target, juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
    {
        pointer->move (centreIn (target));
        pump (50);
        pointer->click (centreIn (target), juce::ModifierKeys (button));
    }
};
} // namespace

//==============================================================================
// Open X while Y is open: X alone is open and lit; a dock that closes keeps its state.
TEST_F (EditorPanels, OnePanelAtATime)
{
    openEditor();
    const std::optional<Panel> before[] = { std::nullopt, Panel::random, Panel::reset, Panel::history, Panel::pad };

    for (const auto& y : before)
        for (auto x : panels::kAllPanels)
        {
            SCOPED_TRACE (juce::String ("open ") + nameOf (x) + " while " + (y ? nameOf (*y) : "nothing") + " is open");
            editor->closeOpenPanels();
            {
                juce::PropertiesFile file (settings::options());
                file.setValue ("random", "11|OSC");
                file.setValue ("reset", "12|LFO");
                ASSERT_TRUE (file.save());
            }
            editor->settings->reload();

            if (y)
            {
                editor->togglePanel (*y);
                if (*y == Panel::random)
                    editor->randomDock->setState ("77|I PATTERN");
                if (*y == Panel::reset)
                    editor->resetPanel->setState ("0|SHORES");
            }
            editor->togglePanel (x);

            const bool same = y && *y == x;
            EXPECT_EQ (openNames(), same ? "" : nameOf (x));
            EXPECT_EQ (litNames(), openNames());
            EXPECT_EQ (stored ("random"), y == Panel::random ? "77|I PATTERN" : "11|OSC");
            EXPECT_EQ (stored ("reset"), y == Panel::reset ? "0|SHORES" : "12|LFO");
        }
}

// The top bar's own keys, clicked through the window: each opens its panel in place of
// the one open, a second click closes it, and a right-click opens none.
TEST_F (EditorPanels, TopBarKeysOpenAndCloseTheirPanels)
{
    openEditor (true);
    const struct { Panel key; juce::ModifierKeys::Flags button; const char* open; } clicks[] {
        { Panel::random,  juce::ModifierKeys::leftButtonModifier,  "RANDOM" },
        { Panel::reset,   juce::ModifierKeys::leftButtonModifier,  "RESET" },
        { Panel::history, juce::ModifierKeys::leftButtonModifier,  "HISTORY" },
        { Panel::pad,     juce::ModifierKeys::leftButtonModifier,  "WXYZ" },
        { Panel::pad,     juce::ModifierKeys::leftButtonModifier,  "" },
        { Panel::history, juce::ModifierKeys::leftButtonModifier,  "HISTORY" },
        { Panel::history, juce::ModifierKeys::leftButtonModifier,  "" },
        { Panel::random,  juce::ModifierKeys::rightButtonModifier, "" },
        { Panel::reset,   juce::ModifierKeys::rightButtonModifier, "" },
        { Panel::history, juce::ModifierKeys::rightButtonModifier, "" },
    };
    for (const auto& c : clicks)
    {
        SCOPED_TRACE (juce::String (c.button == juce::ModifierKeys::rightButtonModifier ? "right-click " : "click ")
                      + nameOf (c.key));
        auto* key = editor->placed (keySlotOf (c.key));
        ASSERT_NE (key, nullptr);
        ASSERT_NE (key, &standInKeys[(size_t) c.key]);
        click (*key, c.button);
        pump (20);
        juce::PopupMenu::dismissAllActiveMenus();
        pump (20);
        EXPECT_EQ (openNames(), c.open);
        EXPECT_EQ (litNames(), openNames());
    }
}

TEST_F (EditorPanels, CreditsCloseAllFourAndEachKeepsItsState)
{
    openEditor();
    for (auto p : panels::kAllPanels)
    {
        SCOPED_TRACE (nameOf (p));
        editor->togglePanel (p);
        if (editor->randomDock != nullptr)
            editor->randomDock->setState ("5|IV");
        editor->closeOpenPanels();
        EXPECT_EQ (openNames(), "");
        EXPECT_EQ (litNames(), "");
    }
    EXPECT_EQ (stored ("random"), "5|IV");
    EXPECT_EQ (stored ("reset"), "60|FILTER");
}

//==============================================================================
// The panels' own close keys and Esc: the panel goes on the next turn of the loop, never
// inside its own handler, and the keyboard focus comes back to the editor.
TEST_F (EditorPanels, CloseKeyAndEscCloseOnTheNextTurn)
{
    openEditor (true);
    for (auto p : panels::kAllPanels)
        for (const bool esc : { false, true })
        {
            SCOPED_TRACE (juce::String (nameOf (p)) + (esc ? " Esc" : " close key"));
            editor->togglePanel (p);
            juce::Component::SafePointer<juce::Component> shown (panel (p));
            ASSERT_NE (shown, nullptr);
            EXPECT_TRUE (shown->hasKeyboardFocus (true));

            if (esc)
                EXPECT_TRUE (shown->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
            else if (auto* dock = dynamic_cast<ui::RandomDock*> (shown.getComponent()))
                click (dock->closeKey());
            else if (auto* history = dynamic_cast<ui::HistoryPanel*> (shown.getComponent()))
                click (history->closeKey());
            else
                shown->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); // the pad's CLOSE: below

            waitFor ([&] { return shown == nullptr; }); // closes on the next turn
            EXPECT_EQ (shown, nullptr);
            EXPECT_EQ (openNames(), "");
            EXPECT_FALSE (lit (p));
            EXPECT_TRUE (editor->hasKeyboardFocus (true));
        }
}

TEST_F (EditorPanels, APostedCloseFindsItsPanelGoneAndDoesNothing)
{
    openEditor (true);

    // The key closes the dock first; the posted close then must not close the new one.
    editor->toggleRandomDock();
    editor->randomDock->onClose();
    editor->toggleRandomDock();
    EXPECT_EQ (openNames(), "");
    editor->toggleRandomDock();
    ASSERT_TRUE (waitForPosted()); // the stale close has had its turn
    EXPECT_EQ (openNames(), "RANDOM");

    // Another panel took over before the turn.
    editor->randomDock->onClose();
    editor->toggleHistory();
    ASSERT_TRUE (waitForPosted());
    EXPECT_EQ (openNames(), "HISTORY");

    // The editor went before the turn.
    editor->historyPanel->onClose();
    editor.reset();
    pump (20);
}

TEST_F (EditorPanels, PadCloseKeyClosesOnTheNextTurn)
{
    openEditor (true);
    editor->toggleVeskPad();
    juce::Component::SafePointer<juce::Component> shown (editor->padPanel.get());

    juce::Button* close = nullptr;
    for (auto* c : shown->getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (c); b != nullptr && b->getButtonText() == "CLOSE")
            close = b;
    ASSERT_NE (close, nullptr);
    click (*close);
    waitFor ([&] { return shown == nullptr; });
    EXPECT_EQ (shown, nullptr);
    EXPECT_FALSE (lit (Panel::pad));
}

//==============================================================================
TEST_F (EditorPanels, PanelsSitWhereTheLayoutPutsThem)
{
    openEditor();
    const std::pair<Panel, juce::Rectangle<int>> places[] = {
        { Panel::random, { 24, 900, 716, 176 } },
        { Panel::reset, { 24, 900, 716, 176 } },
        { Panel::history, { 856, 64, 320, 400 } },
        { Panel::pad, { 476, 776, 700, 300 } },
    };
    for (const auto& [p, r] : places)
    {
        SCOPED_TRACE (nameOf (p));
        editor->togglePanel (p);
        EXPECT_EQ (panel (p)->getBounds(), r);
        EXPECT_EQ (panel (p)->getParentComponent(), &editor->content);
    }
}

// A skin change gets a new pad panel in the new colours: nothing may hold on to the old one.
TEST_F (EditorPanels, RebuiltPadPanelIsANewPanelInTheNewSkin)
{
    openEditor (true);
    for (int skin : { 0, 2, 1 })
    {
        SCOPED_TRACE (skin);
        editor->toggleVeskPad();
        juce::Component::SafePointer<juce::Component> old (editor->padPanel.get());

        currentSkin = skin;
        editor->rebuildPadPanel();
        EXPECT_EQ (old, nullptr);
        ASSERT_NE (editor->padPanel, nullptr);
        EXPECT_TRUE (lit (Panel::pad));
        EXPECT_TRUE (editor->padPanel->hasKeyboardFocus (true));

        // A bare spot of the pad surface is exactly the skin's field colour.
        auto& pad = *editor->padPanel;
        juce::Image image (juce::Image::ARGB, pad.getWidth(), pad.getHeight(), true);
        juce::Graphics g (image);
        pad.paintEntireComponent (g, false);
        const auto inner = vesk::pad::innerSquare (pad.getPadArea());
        const juce::Point<int> bare { inner.getX() + inner.getWidth() / 8 + 3, inner.getY() + inner.getHeight() * 5 / 8 + 5 };
        EXPECT_EQ (image.getPixelAt (bare.x, bare.y).getARGB(), getPalette (skin).colour (3).getARGB());

        editor->toggleVeskPad();
    }
    // A rebuild with the panel closed opens nothing.
    editor->rebuildPadPanel();
    EXPECT_EQ (openNames(), "");
}

TEST_F (EditorPanels, WxyzKeyFollowsThePadWhileItsPanelIsClosed)
{
    openEditor();
    auto& pad = *processor->pad;
    struct Case
    {
        bool on, drive, hold, panel, lit;
    };
    const Case cases[] = {
        { false, false, false, false, false }, { true, false, false, false, false },
        { true, true, false, false, true },    { true, false, true, false, true },
        { false, true, true, false, false },   { false, false, false, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.on ? "on" : "off") + (c.drive ? " drive" : "") + (c.hold ? " hold" : "")
                      + (c.panel ? " panel" : ""));
        pad.set ("on", c.on);
        pad.setDrive (c.drive);
        pad.setHold (c.hold);
        if (c.panel != (editor->padPanel != nullptr))
            editor->toggleVeskPad();
        EXPECT_TRUE (waitFor ([&] { return lit (Panel::pad) == c.lit; })); // the tick follows the pad
        EXPECT_EQ (lit (Panel::pad), c.lit);
    }
}

//==============================================================================
// The docks keep their ticks and amount in the settings file.
TEST_F (EditorPanels, DockStateLivesInTheSettingsFile)
{
    openEditor (true);
    editor->toggleRandomDock();
    auto& dock = *editor->randomDock;
    EXPECT_EQ (dock.getState(), "60|FILTER");
    EXPECT_EQ (dock.amountSlider().getValue(), 60.0);

    // Closing the untouched dock through its CLOSE key, by the mouse, writes the default.
    click (dock.closeKey());
    waitFor ([&] { return editor->randomDock == nullptr; });
    ASSERT_EQ (editor->randomDock, nullptr);
    EXPECT_EQ (stored ("random"), "60|FILTER");
    EXPECT_EQ (stored ("reset"), "(none)");

    editor->toggleResetPanel();
    editor->resetPanel->setState ("40|II TRACK SHORES");
    editor->toggleResetPanel();
    EXPECT_EQ (stored ("reset"), "40|II TRACK SHORES");

    // A new editor reads them back; the RESET panel has no amount to show but keeps it.
    editor.reset();
    openEditor();
    editor->toggleResetPanel();
    EXPECT_EQ (editor->resetPanel->getState(), "40|II TRACK SHORES");
    EXPECT_FALSE (editor->resetPanel->amountSlider().isVisible());
    editor->toggleRandomDock();
    EXPECT_EQ (editor->randomDock->getState(), "60|FILTER");
    EXPECT_TRUE (editor->randomDock->amountSlider().isVisible());
}

TEST_F (EditorPanels, AnEditorClosedWithADockOpenWritesNothing)
{
    openEditor();
    editor->toggleRandomDock();
    editor->randomDock->setState ("9|OSC");
    editor.reset();
    EXPECT_EQ (stored ("random"), "(none)");
}

TEST_F (EditorPanels, ThisTracksPicksNameTheTrackChosenAtOpening)
{
    openEditor();
    editor->selectTrack (2);
    editor->toggleRandomDock();
    editor->toggleResetPanel();
    editor->toggleRandomDock();
    editor->selectTrack (0);

    auto& quicks = editor->randomDock->quickButtons();
    ASSERT_EQ (quicks.size(), 5);
    quicks[1]->triggerClick();
    ASSERT_TRUE (waitForPosted());
    EXPECT_EQ (editor->randomDock->getState(), "60|III PATTERN");
    EXPECT_EQ (quicks[0]->getTooltip(), "Tick III, OSC, FILTER, ENVELOPES, LFO, BOTTOM");
    EXPECT_EQ (quicks[4]->getTooltip(), "Tick everything");
}

TEST_F (EditorPanels, DockContents)
{
    const auto keysOf = [] (const std::vector<ui::RandomDock::Chip>& chips)
    {
        juce::StringArray keys;
        for (const auto& c : chips)
        {
            EXPECT_EQ (c.tooltip, getPartTip (c.key));
            EXPECT_NE (c.tooltip, c.key);
            keys.add (c.key);
        }
        return keys.joinIntoString (" ");
    };
    EXPECT_EQ (keysOf (docks::randomChips()), "I II III IV OSC FILTER ENVELOPES LFO BOTTOM TRACK PATTERN ECHO SPACE MIXER");
    EXPECT_EQ (keysOf (docks::resetChips()),
               "I II III IV OSC FILTER ENVELOPES LFO BOTTOM TRACK PATTERN ECHO SPACE MIXER SHORES");

    const auto picks = [] (const std::vector<ui::RandomDock::Quick>& quicks)
    {
        juce::StringArray rows;
        for (const auto& q : quicks)
            rows.add (q.label + ": " + q.keys.joinIntoString (" "));
        return rows;
    };
    EXPECT_EQ (picks (docks::randomQuicks (1)),
               juce::StringArray ({ "THIS TRACK'S SOUND: II OSC FILTER ENVELOPES LFO BOTTOM", "THIS TRACK'S PATTERN: II PATTERN",
                                    "EVERY PATTERN: PATTERN", "THE SOUND: OSC FILTER ENVELOPES LFO BOTTOM",
                                    "ALL: I II III IV OSC FILTER ENVELOPES LFO BOTTOM TRACK PATTERN ECHO SPACE MIXER" }));
    EXPECT_EQ (picks (docks::resetQuicks (3)),
               juce::StringArray ({ "SOUND ONLY: OSC FILTER ENVELOPES LFO BOTTOM ECHO SPACE",
                                    "THIS TRACK: IV OSC FILTER ENVELOPES LFO BOTTOM TRACK",
                                    "ALL BUT THE PATTERN: OSC FILTER ENVELOPES LFO BOTTOM TRACK ECHO SPACE MIXER SHORES",
                                    "EVERYTHING: I II III IV OSC FILTER ENVELOPES LFO BOTTOM TRACK PATTERN ECHO SPACE MIXER SHORES" }));
    EXPECT_EQ (picks (docks::randomQuicks (9))[0], "THIS TRACK'S SOUND: IV OSC FILTER ENVELOPES LFO BOTTOM");
}

//==============================================================================
// ROLL, ORIGINAL and BACK TO RANDOM, one step at a time, with what the key, the line, the
// history and the sound say after each.
TEST_F (EditorPanels, RollOriginalBackToRandom)
{
    openEditor();
    processor->random.setSeed (4242);
    processor->presetName = "DEEP";
    processor->factoryIndex = 3;
    processor->undoManager.clearUndoHistory();
    editor->toggleRandomDock();
    auto& dock = *editor->randomDock;
    dock.setState ("90|OSC FILTER PATTERN");

    const auto cutoff = [this] { return plain (paramIndex (0, kCutoff)); };
    const auto slotOf = [this] (int s) { return processor->bank.patterns[(size_t) s]; };
    const float firstCutoff = cutoff();
    const auto firstPattern = slotOf (0);

    struct Expect
    {
        bool visible;
        juce::String text;
        bool toggled;
        juce::String message;
        juce::String undoLabel;
    };
    const auto check = [&] (const Expect& e)
    {
        EXPECT_EQ (dock.originalKey().isVisible(), e.visible);
        if (e.visible)
        {
            EXPECT_EQ (dock.originalKey().getButtonText(), e.text);
            EXPECT_EQ (dock.originalKey().getToggleState(), e.toggled);
        }
        EXPECT_EQ (dock.message, e.message);
        EXPECT_EQ (undoLabels()[0], e.undoLabel);
    };
    const juce::String rolled = "RANDOM  OSC FILTER PATTERN" + rollNote;

    // Opened: nothing rolled yet, the key hidden.
    EXPECT_FALSE (dock.originalKey().isVisible());
    EXPECT_TRUE (dock.message.isEmpty());

    dock.roll();
    check ({ true, "ORIGINAL", false, rolled, "RANDOM  OSC FILTER PATTERN" });
    const float rolledCutoff = cutoff();
    const auto rolledPattern = slotOf (0);
    EXPECT_NE (rolledCutoff, firstCutoff);
    EXPECT_NE (rolledPattern, firstPattern);
    EXPECT_EQ (processor->presetName, "DEEP"); // a roll keeps the identity

    // Pattern B is chosen between the roll and ORIGINAL, and a knob moves.
    setPlain (kPattern, 1.0f);
    setPlain (paramIndex (1, kDrive), 0.8f);
    processor->apvts.copyState();

    dock.originalKey().triggerClick();
    ASSERT_TRUE (waitForPosted());
    check ({ true, "BACK TO RANDOM", true, "ORIGINAL: WHAT YOU HAD BEFORE YOU ROLLED", "ORIGINAL" });
    // PATTERN came back with the other values: the original pattern is in its own slot again.
    EXPECT_EQ ((int) plain (kPattern), 0);
    EXPECT_EQ (slotOf (0), firstPattern);
    EXPECT_EQ (slotOf (1), pelquen::Pattern {});
    EXPECT_FLOAT_EQ (cutoff(), firstCutoff);
    EXPECT_EQ (processor->presetName, "DEEP");

    dock.originalKey().triggerClick();
    ASSERT_TRUE (waitForPosted());
    check ({ true, "ORIGINAL", false, "BACK TO THE ROLL", "BACK TO RANDOM" });
    // What was heard when ORIGINAL was pressed: pattern B chosen, the knob moved.
    EXPECT_EQ ((int) plain (kPattern), 1);
    EXPECT_NEAR (plain (paramIndex (1, kDrive)), 0.8f, 1.0e-4f);
    EXPECT_NEAR (cutoff(), rolledCutoff, 1.0e-2f);
    EXPECT_EQ (slotOf (0), firstPattern);

    // Each step undoes alone.
    undo();
    EXPECT_EQ ((int) plain (kPattern), 0);
    undo();
    EXPECT_EQ ((int) plain (kPattern), 1);
    EXPECT_EQ (slotOf (0), rolledPattern);

    // The timer keeps the key in line with the processor: a preset load drops the original.
    processor->loadFactoryPreset (1);
    EXPECT_TRUE (waitFor ([&] { return ! dock.originalKey().isVisible(); }));
    EXPECT_FALSE (dock.originalKey().isVisible());
}

TEST_F (EditorPanels, RollingWhileTheOriginalIsHeardMakesItTheNewOriginal)
{
    openEditor();
    processor->random.setSeed (99);
    editor->toggleRandomDock();
    auto& dock = *editor->randomDock;
    dock.setState ("100|FILTER");

    dock.roll();
    dock.originalKey().triggerClick();
    ASSERT_TRUE (waitForPosted());
    setPlain (paramIndex (0, kResonance), 0.42f);
    processor->apvts.copyState();
    const auto heard = plain (paramIndex (0, kResonance));

    dock.roll(); // from the original: a fresh snapshot, the edit included
    EXPECT_FALSE (dock.originalKey().getToggleState());
    dock.originalKey().triggerClick();
    ASSERT_TRUE (waitForPosted());
    EXPECT_NEAR (plain (paramIndex (0, kResonance)), heard, 1.0e-4f);
}

TEST_F (EditorPanels, MidiRandomOpensTheDockAndRollsOnce)
{
    openEditor();
    processor->undoManager.clearUndoHistory();
    processor->midiRandomRequest = true;
    ASSERT_TRUE (waitFor ([&] { return editor->randomDock != nullptr && ! processor->midiRandomRequest; }));
    ASSERT_NE (editor->randomDock, nullptr);
    EXPECT_TRUE (lit (Panel::random));
    EXPECT_FALSE (processor->midiRandomRequest);
    EXPECT_EQ (undoLabels(), juce::StringArray ("RANDOM  FILTER"));
    EXPECT_TRUE (editor->randomDock->originalKey().isVisible());

    // Open already: it rolls with what is ticked there.
    editor->randomDock->setState ("20|LFO");
    processor->midiRandomRequest = true;
    EXPECT_TRUE (waitFor ([&] { return ! processor->midiRandomRequest && undoLabels()[0] == "RANDOM  LFO"; }));
    EXPECT_EQ (undoLabels()[0], "RANDOM  LFO");
    EXPECT_EQ (processor->undoManager.getUndoDescriptions().size(), 2);
}

//==============================================================================
TEST_F (EditorPanels, ResetPanelMessages)
{
    openEditor();
    editor->toggleResetPanel();
    auto& dock = *editor->resetPanel;
    EXPECT_FALSE (dock.originalKey().isVisible());
    EXPECT_EQ (dock.actKey().getButtonText(), "RESET");
    EXPECT_EQ (dock.closeKey().getButtonText(), "CANCEL");

    setPlain (paramIndex (2, kCutoff), 300.0f);
    processor->apvts.copyState();
    processor->undoManager.clearUndoHistory();

    struct Case
    {
        juce::String ticks, message;
        int steps;
    };
    const Case cases[] = {
        { "0|", "NOTHING TICKED", 0 }, // the act key is off then; the panel says why if it runs
        { "0|SHORES", "NOTHING TO RESET", 0 },
        { "0|I", "NOTHING TO RESET", 0 },
        { "0|III FILTER SHORES", "RESET  III FILTER  (UNDO takes it back)", 1 },
        { "0|III FILTER", "NOTHING TO RESET", 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ticks);
        dock.setState (c.ticks);
        if (c.ticks == "0|")
            dock.onRoll ({}, 0.0f);
        else
            dock.actKey().triggerClick();
        ASSERT_TRUE (waitForPosted());
        EXPECT_EQ (dock.message, c.message);
        EXPECT_EQ (processor->undoManager.getUndoDescriptions().size(), c.steps);
    }
    EXPECT_NEAR (plain (paramIndex (2, kCutoff)), getParamSpec (paramIndex (2, kCutoff)).def, 1.0e-2f);
}

//==============================================================================
// HISTORY on the desktop: the rows of real edits, and a click by the mouse on a row.
TEST_F (EditorPanels, HistoryListsTheStepsAndGoesBackByTheMouse)
{
    openEditor (true);
    processor->setPatternTo ({}, ui::undoName ("CLEAR"));
    processor->undoManager.clearUndoHistory();

    processor->toggleTrig (0, 0);
    editor->toggleHistory();
    auto& history = *editor->historyPanel;
    const auto top = history.rows().row (0);
    EXPECT_EQ (top.kind, ui::HistoryRows::Kind::current);
    EXPECT_EQ (top.label, "I  STEP 1  TRIG");
    EXPECT_EQ (top.time, juce::Time (ui::undoStampOf (processor->undoManager.getUndoDescriptions()[0])).formatted ("%H:%M:%S"));
    EXPECT_TRUE (top.time.isNotEmpty());

    // Two more steps reach the open panel through its own reload.
    processor->toggleTrig (1, 4);
    processor->toggleTrig (2, 8);
    waitFor ([&] { return history.rows().size() == 4; }); // its reload comes with its timer
    ASSERT_EQ (history.rows().size(), 4);
    EXPECT_EQ (history.rows().row (3).label, "OPENED");

    auto& list = history.listBox();
    clickAt (editor->getLocalPoint (&list, list.getRowPosition (3, true).getCentre()).toFloat());
    EXPECT_EQ (editor->statusText, "UNDO  |  BACK 3 STEPS");
    processor->timerCallback();
    for (const auto& [t, s] : { std::pair { 0, 0 }, { 1, 4 }, { 2, 8 } })
        EXPECT_FALSE (stepOf (t, s).trig) << t << " " << s;
    EXPECT_EQ (history.rows().present(), 3);
}

// A right-click on the pad offers the four axes to learn, and to forget the one linked.
TEST_F (EditorPanels, PadRightClickOffersTheFourAxes)
{
    openEditor (true);
    processor->midiMap->linkUser (MidiMap::Source::cc, 2, 21, kNumParams + 1);
    editor->toggleVeskPad();
    auto& pad = *editor->padPanel;

    clickAt (editor->getLocalPoint (&pad, pad.getPadArea().getCentre()).toFloat(), juce::ModifierKeys::rightButtonModifier);

    // The open menu's items, as the accessibility layer reads them, once the menu is up.
    juce::StringArray items;
    auto& desktop = juce::Desktop::getInstance();
    waitFor ([&] {
        items.clear();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = desktop.getComponent (i); window != editor.get())
                for (auto* item : window->getChildren())
                    if (auto* handler = item->getAccessibilityHandler())
                        items.add (handler->getTitle());
        return ! items.isEmpty();
    });
    juce::PopupMenu::dismissAllActiveMenus();
    pump (20);

    const juce::String learnTail = "  -  then move a knob or fader on your controller";
    const juce::StringArray expected { "THE PAD  |  MIDI",
                                       "MIDI LEARN WXYZ X" + learnTail,
                                       "MIDI LEARN WXYZ Y" + learnTail,
                                       "FORGET MIDI WXYZ Y  (CC 21, channel 2)",
                                       "MIDI LEARN WXYZ Z" + learnTail,
                                       "MIDI LEARN WXYZ W" + learnTail };
    EXPECT_EQ (items, expected);
}
