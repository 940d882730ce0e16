/*
 * Plays mouse presses, drags and popup clicks on the editor and reads the undo history they leave.
 * The recurring question is how many steps a gesture makes and what they are called, since the
 * parameter tree records a change later than the mouse makes it. A case therefore clears the
 * history, acts, lets the late naming settle with settleNaming, and then compares labels and
 * undoes. Popup clicks are told apart by whether a menu was there to dismiss and whether
 * gestureCount rose.
 */
#include "DesktopRig.h"

using namespace vesk::pelquen;
using vesk::test::DesktopRig;
using Mods = juce::ModifierKeys;

struct EditorMouse : DesktopRig
{
    void SetUp() override
    {
        openOnDesktop();
        processor->undoManager.clearUndoHistory();
    }

    // Counts the steps that can be undone. A transaction that was begun but got no action is not
    // among them.
    int steps() const { return processor->undoManager.getUndoDescriptions().size(); }

    // No menu is left open for the next case.
    void TearDown() override { juce::PopupMenu::dismissAllActiveMenus(); }
};

TEST_F (EditorMouse, OptionClickOnTrackKeyFourIsOneMuteStep)
{
    const auto at = centreOf (editor->trackKeys[3]);
    click (at, left (Mods::altModifier));
    EXPECT_EQ (plain (paramIndex (3, kMute)), 1.0f);
    // The mute click must not choose track four as well.
    EXPECT_EQ (editor->chosenTrack(), 0);
    ASSERT_TRUE (settleNaming()); // the naming once more after the release
    EXPECT_EQ (undoLabels(), juce::StringArray ("IV  MUTE"));

    click (at, left (Mods::altModifier));
    ASSERT_TRUE (settleNaming());
    // Labels come newest first, so the undo below takes back the unmute and the mute is on again.
    EXPECT_EQ (undoLabels(), juce::StringArray ({ "IV  UNMUTE", "IV  MUTE" }));
    undo();
    EXPECT_EQ (plain (paramIndex (3, kMute)), 1.0f);
}

TEST_F (EditorMouse, AKnobDragIsNamedAfterItsChange)
{
    auto& cutoff = widgetOf<juce::Slider> (kCutoff);
    const int index = paramIndex (0, kCutoff);
    setPlain (index, 700.0f);
    // copyState flushes pending parameter values into the tree. Without it the move to 700 could
    // be recorded after the history is cleared and end up in the drag's step.
    processor->apvts.copyState();
    ASSERT_TRUE (waitFor ([&] { return editor->tickValues[(size_t) index] == plain (index); })); // a tick has seen it
    processor->undoManager.clearUndoHistory();

    drag (centreOf (cutoff), centreOf (cutoff).translated (0.0f, -50.0f));
    const float after = plain (index);
    ASSERT_GT (after, 700.0f);
    EXPECT_EQ (undoLabels(), juce::StringArray (getParamSpec (index).name.toUpperCase() + "  " + textOf (index, 700.0f)
                                                + " > " + textOf (index, after)));
    ASSERT_TRUE (settleNaming());
    // The naming that runs again after the release must rename the same step, not add another.
    EXPECT_EQ (steps(), 1);
    undo();
    EXPECT_NEAR (plain (index), 700.0f, 0.01f);
}

TEST_F (EditorMouse, PressingAKnobWithoutMovingItRecordsNothing)
{
    // The press has no value change to record, so even after the naming has settled the history
    // stays empty.
    click (centreOf (editor->swingKnob), left());
    ASSERT_TRUE (settleNaming());
    EXPECT_EQ (steps(), 0);
}

TEST_F (EditorMouse, OptionClickResetIsNamedAfterItsChange)
{
    // The away values are set before the click so that the reset has a change to record and name.
    const struct
    {
        juce::Slider& knob;
        int index;
        float away;
    } cases[] {
        { editor->swingKnob, kSwing, 0.3f },
        { widgetOf<juce::Slider> (kCutoff), paramIndex (0, kCutoff), 3000.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        setPlain (c.index, c.away);
        processor->apvts.copyState(); // the parameter tree has recorded it, as it does within 500 ms
        editor->refreshTrackControls();
        // A tick: the press compares with it (a loaded machine ticks late).
        ASSERT_TRUE (waitFor ([&] { return editor->tickValues[(size_t) c.index] == plain (c.index); }));
        ASSERT_EQ (editor->tickValues[(size_t) c.index], plain (c.index));
        processor->undoManager.clearUndoHistory();

        const float before = plain (c.index);
        click (centreOf (c.knob), left (Mods::altModifier));
        const float def = getParamSpec (c.index).def;
        EXPECT_NEAR (plain (c.index), def, 1.0e-3f);
        ASSERT_TRUE (settleNaming());
        // The label runs from the value before the click to the value the knob was reset to, both
        // in the parameter's own text form.
        EXPECT_EQ (undoLabels(), juce::StringArray (getParamSpec (c.index).name.toUpperCase() + "  " + textOf (c.index, before)
                                                    + " > " + textOf (c.index, plain (c.index))));
        undo();
        EXPECT_NEAR (plain (c.index), before, 1.0e-3f);
    }
}

TEST_F (EditorMouse, ATempoDragNeverLandsInTheNextClick)
{
    const struct
    {
        juce::Button& next;
        const char* label;
    } cases[] {
        { editor->seqKey, "SEQ" },
        { editor->patternKeys[1], "PATTERN B" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        processor->undoManager.clearUndoHistory();
        // Taken before the drag, so the undo can be shown to restore exactly what the click
        // changed.
        const float seq = plain (kSeqOn), pattern = plain (kPattern);
        // A flick: the parameter tree has recorded none of it at the release.
        drag (centreOf (editor->tempoKnob), centreOf (editor->tempoKnob).translated (0.0f, -40.0f), 6, 0);
        const float tempo = plain (kTempo);
        // At once: no timer runs between the release and the click.
        click (centreOf (c.next), left(), 0);
        ASSERT_TRUE (settleNaming());

        // The drag and the click must be two steps, with the click first in the list because it is
        // newer. If the late tempo change fell into the click's step, there would be one step, or
        // undoing the click would move the tempo back.
        ASSERT_EQ (steps(), 2);
        EXPECT_TRUE (undoLabels()[0].startsWith (c.label));
        EXPECT_TRUE (undoLabels()[1].startsWith ("TEMPO  "));
        // Only the click is undone, so the second round drags the tempo on from where the first
        // left it.
        undo();
        EXPECT_EQ (plain (kTempo), tempo);
        EXPECT_EQ (plain (kSeqOn), seq);
        EXPECT_EQ (plain (kPattern), pattern);
    }
}

TEST_F (EditorMouse, RightClickOnPatternKeyCOpensItsMidiMenuOnly)
{
    click (centreOf (editor->patternKeys[2]), right());
    // dismissAllActiveMenus returns true only if a menu was open, so it both proves the menu and
    // closes it.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (processor->patternSlot(), 0);
    ASSERT_TRUE (waitForTicks (2)); // the keys follow the pattern at the tick
    EXPECT_TRUE (editor->patternKeys[0].getToggleState());
    EXPECT_EQ (steps(), 0);

    // Control with the left button has to act as a popup click too, not as a press of the key.
    click (centreOf (editor->patternKeys[2]), left (Mods::ctrlModifier));
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (processor->patternSlot(), 0);
}

TEST_F (EditorMouse, RightClickOnAKnobOpensItsMidiMenuAndMovesNothing)
{
    const float swing = plain (kSwing);
    const int gestures = editor->gestureCount;
    // A press, a move of 40 upwards with the right button still down, and a release with no
    // button: a whole drag, which must not turn the knob.
    mouse (centreOf (editor->swingKnob), right());
    mouse (centreOf (editor->swingKnob).translated (0.0f, -40.0f), right());
    mouse (centreOf (editor->swingKnob).translated (0.0f, -40.0f), {});
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (plain (kSwing), swing);
    EXPECT_EQ (editor->gestureCount, gestures); // no gesture, no transaction
    EXPECT_EQ (steps(), 0);
}

TEST_F (EditorMouse, PopupClicksOnCopyPasteAndClearPressNothing)
{
    // A trig is placed first so that a CLEAR by mistake would be seen; a COPY by mistake would
    // fill copiedPattern.
    auto step = stepOf (0, 0);
    step.trig = true;
    processor->setStep (0, 0, step, {}, false);
    processor->undoManager.clearUndoHistory();

    for (auto* key : { &editor->copyKey, &editor->pasteKey, &editor->clearKey })
    {
        SCOPED_TRACE (key->getButtonText());
        const int gestures = editor->gestureCount;
        click (centreOf (*key), right());
        EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()); // no MIDI target: no menu
        EXPECT_EQ (editor->gestureCount, gestures + 1);          // a gesture instead
    }
    EXPECT_FALSE (processor->copiedPattern.has_value());
    EXPECT_TRUE (stepOf (0, 0).trig);
    ASSERT_TRUE (settleNaming());
    EXPECT_EQ (steps(), 0);
}

TEST_F (EditorMouse, RightClickOnABareModuleSurfaceOpensItsMenu)
{
    // The same right click is tried on two spots. On a panel's surface it opens a menu and counts
    // no gesture; in the gap it opens none and counts one.
    const int gestures = editor->gestureCount;
    click ({ 1160.0f, 200.0f }, right()); // OSC, between its controls
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (editor->gestureCount, gestures);

    click ({ 745.0f, 300.0f }, right()); // the gap between panels: no zone, a gesture
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (editor->gestureCount, gestures + 1);
    ASSERT_TRUE (settleNaming());
    EXPECT_EQ (steps(), 0);
}

TEST_F (EditorMouse, MovesRecordedJustAfterTheReleaseAreStillNamed)
{
    // No message runs between the release and the move: on a slow machine a long one could
    // let the naming after the release run first.
    click ({ 745.0f, 300.0f }, left(), 0);
    setPlain (kSwing, 0.25f); // recorded by the parameter tree only later
    // The label starts from the default, the value the parameter had when the click ended.
    const juce::StringArray named ("SWING  " + textOf (kSwing, getParamSpec (kSwing).def) + " > " + textOf (kSwing, 0.25f));
    EXPECT_TRUE (waitFor ([&] { return undoLabels() == named; }));
    // The label must also survive the rest of the naming unchanged.
    ASSERT_TRUE (settleNaming (0));
    EXPECT_EQ (undoLabels(), juce::StringArray ("SWING  " + textOf (kSwing, getParamSpec (kSwing).def) + " > " + textOf (kSwing, 0.25f)));
}

namespace
{
// A view that names its own edits: a press opens its step, a drag writes into it.
struct SelfNamedView : juce::Component
{
    explicit SelfNamedView (VeskPelquenProcessor& p) : processor (p)
    {
        // This property is the mark namesOwnEdits is expected to find on the view.
        getProperties().set (VeskPelquenEditor::namesOwnEditsProperty, true);
    }
    void mouseDown (const juce::MouseEvent&) override { processor.undoManager.beginNewTransaction (ui::undoName ("VIEW  EDIT")); }
    void mouseDrag (const juce::MouseEvent& e) override
    {
        // Four pixels make one step and the ends are clamped: x 41 gives step 10, x 300 gives 63,
        // and a drag out to the left gives 0. The step is copied and changed, then written back
        // through setStep so that the edit can be undone.
        auto step = processor.bank.patterns[0].tracks[0].steps[(size_t) juce::jlimit (0, 63, e.x / 4)];
        step.trig = true;
        processor.setStep (0, juce::jlimit (0, 63, e.x / 4), step, {}, false);
    }
    VeskPelquenProcessor& processor;
};
} // namespace

TEST_F (EditorMouse, APressInAViewThatNamesItsEditsOpensNoTransactionOfTheEditor)
{
    SelfNamedView view (*processor);
    view.setBounds (100, 150, 200, 100);
    editor->content.addAndMakeVisible (view);
    EXPECT_TRUE (VeskPelquenEditor::namesOwnEdits (&view));
    EXPECT_FALSE (VeskPelquenEditor::namesOwnEdits (&editor->seqKey));
    ASSERT_TRUE (waitForTicks (2));
    // A copy, not a reference, so it keeps the pattern as it was before the drag.
    const auto before = processor->bank.patterns[0];

    // The view starts at x 100, so the drag covers its local x from 10 to 50, which is steps 2 to
    // 12. The step checked below, 10, covers x 40 to 43.
    drag ({ 110.0f, 200.0f }, { 150.0f, 200.0f }, 5);
    EXPECT_TRUE (stepOf (0, 10).trig);
    ASSERT_TRUE (settleNaming());
    EXPECT_EQ (undoLabels(), juce::StringArray ("VIEW  EDIT"));
    EXPECT_EQ (editor->gestureStart, editor->tickValues);
    // A single undo must bring back the whole pattern: all trigs written by the drag share the
    // transaction opened at the press.
    undo();
    EXPECT_EQ (processor->bank.patterns[0], before);
    // The view lives on the stack and content does not own it, so it is taken out before it goes.
    editor->content.removeChildComponent (&view);
}

TEST_F (EditorMouse, TheViewsThatNameTheirOwnEditsSaySo)
{
    using Panel = VeskPelquenEditor::Panel;
    auto& e = *editor;
    const juce::Component* own[] { &e.stepKeys, &e.vivuriStrip, &e.scorpionView, &e.microSlider, &e.conditionBox };
    for (auto* c : own)
        EXPECT_TRUE (VeskPelquenEditor::namesOwnEdits (c)) << c->getName();
    // The casts give the list one element type, which the braces need in order to be deduced.
    for (const juce::Component* c : { (juce::Component*) &e.tempoKnob, (juce::Component*) &e.fillKey,
                                      (juce::Component*) &e.echoTypeBox })
        EXPECT_FALSE (VeskPelquenEditor::namesOwnEdits (c));

    // The panels that only roll, reset or move through the steps, while open.
    const std::pair<Panel, std::function<juce::Component*()>> panels[] {
        { Panel::random, [&] { return e.randomDock.get(); } },
        { Panel::reset, [&] { return e.resetPanel.get(); } },
        { Panel::history, [&] { return e.historyPanel.get(); } },
    };
    for (const auto& [panel, openOne] : panels)
    {
        SCOPED_TRACE ((int) panel);
        e.togglePanel (panel);
        // The panel may not exist yet when togglePanel returns. The lambda reads the pointer
        // afresh on each try, and the assertion below decides if the wait ran out.
        waitFor ([&] { return openOne() != nullptr; });
        auto* open = openOne();
        ASSERT_NE (open, nullptr);
        EXPECT_TRUE (VeskPelquenEditor::namesOwnEdits (open));
        // Closed again, with a short pump, before the next panel is opened.
        e.togglePanel (panel);
        pump (20);
    }
}

TEST_F (EditorMouse, APickFromAGlobalChoiceMenuIsNamedAfterIt)
{
    const auto before = plain (kKeysMode);
    click (centreOf (editor->keysBox), left());

    // The menu is a window of its own (the box opens it after the press): the next item, then Return.
    juce::Component* menu = nullptr;
    // Takes a desktop component other than the editor to be the menu, so no other window may be
    // open here.
    waitFor ([&] {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c != editor.get())
                menu = c;
        return menu != nullptr;
    });
    ASSERT_NE (menu, nullptr);
    menu->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
    menu->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    // The choice arrives after the Return key has been handled, so the new value is awaited before
    // the label is read.
    waitFor ([&] { return plain (kKeysMode) != before; });

    const float after = plain (kKeysMode);
    ASSERT_NE (after, before);
    EXPECT_EQ (undoLabels(), juce::StringArray ("KEYS  " + textOf (kKeysMode, before) + " > " + textOf (kKeysMode, after)));
    undo();
    EXPECT_EQ (plain (kKeysMode), before);
}
