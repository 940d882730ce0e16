// Holding a step: the editor's hold, the held-step row's controls and what each writes,
// and STEPS and SPEED following the chosen track.
#include "support/EditorRig.h"

#include "model/UndoNames.h"

using namespace vesk::pelquen;
using Slot = VeskPelquenEditor::Slot;

namespace
{
// Each test starts with the editor open on an empty pattern and with an empty undo history, so the
// labels it reads come from its own actions.
struct HeldStep : vesk::test::EditorRig
{
    void SetUp() override
    {
        open();
        processor->setPatternTo (Pattern {}, {});
        // copyState writes waiting parameter values into the state tree. Doing that before the
        // history is cleared keeps those writes from turning up later as undo steps of the test.
        processor->apvts.copyState();
        processor->undoManager.clearUndoHistory();
    }

    // JUCE lists the newest action first, so index 0 is the latest edit throughout these tests.
    juce::StringArray undoLabels() const
    {
        juce::StringArray out;
        for (const auto& n : processor->undoManager.getUndoDescriptions())
            out.add (ui::undoLabelOf (n));
        return out;
    }

    // A click as the button's own mouse handling ends it.
    static void click (juce::Button& b)
    {
        b.triggerClick(); // posted: handled once what was posted after it runs
        // ASSERT_TRUE returns from this helper only, which is why the helper is void; the calling
        // test carries on after a failure.
        ASSERT_TRUE (waitForPosted());
    }

    // The controls that are visible only while a step is held. STEPS and SPEED are left out
    // because they follow the chosen track instead.
    std::vector<juce::Component*> row() const
    {
        return { &editor->conditionBox, &editor->microSlider, &editor->accentKey,
                 &editor->slideKey, &editor->clearLocksKey, &editor->letGoKey };
    }
};
} // namespace

TEST_F (HeldStep, HoldClampsAndTurnsThePage)
{
    for (auto* c : row())
    {
        EXPECT_FALSE (c->isVisible()) << "hidden after construction";
        EXPECT_FALSE (c->getProperties().contains ("midiTarget"));
    }
    EXPECT_EQ (editor->heldStep, -1);

    struct Case
    {
        int asked, held, page;
    };
    // The page is the held step divided by 16, rounded down: 37 gives page 2, and 15 and 16 sit on
    // either side of a page edge. 70 is clamped to the last step, 63. The final case leaves page 1
    // showing, which the check after letting go relies on.
    const Case cases[] { { 70, 63, 3 }, { 37, 37, 2 }, { 0, 0, 0 }, { 15, 15, 0 }, { 16, 16, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        editor->holdStep (c.asked);
        EXPECT_EQ (editor->heldStep, c.held);
        EXPECT_EQ (editor->stepKeys.held, c.held);
        EXPECT_EQ (editor->stepKeys.page, c.page);
        // Steps are counted from 0 in the code and from 1 on screen, so holding 37 reads STEP 38.
        EXPECT_EQ (editor->statusText, "STEP " + juce::String (c.held + 1)
                                           + " HELD  |  TURN ANY KNOB OF TRACK I: IT LOCKS ON THIS STEP  |  CLICK ANY STEP, LET GO OR ESC: LET GO");
        for (auto* c2 : row())
            EXPECT_TRUE (c2->isVisible());
    }

    // Letting go keeps the page and says nothing.
    editor->say ("OTHER");
    // Any negative number lets go and is stored as -1; unlike a number that is too high, it is not
    // clamped to a step.
    editor->holdStep (-5);
    EXPECT_EQ (editor->heldStep, -1);
    EXPECT_EQ (editor->stepKeys.held, -1);
    EXPECT_EQ (editor->stepKeys.page, 1);
    EXPECT_EQ (editor->statusText, "OTHER");
    for (auto* c : row())
        EXPECT_FALSE (c->isVisible());
    EXPECT_TRUE (undoLabels().isEmpty()) << "holding writes nothing";
}

TEST_F (HeldStep, ConditionSetsTheTrigAndAlwaysKeepsIt)
{
    editor->holdStep (4);
    auto& box = editor->conditionBox;
    ASSERT_EQ (box.getNumItems(), kNumConditions);
    EXPECT_EQ (box.getItemText (9), "1:2");
    // Item ids are the index plus one, since a JUCE combo box keeps id 0 for "nothing selected".
    EXPECT_EQ (box.getItemId (9), 10);

    box.setSelectedItemIndex (9, juce::sendNotificationSync);
    // The step stores the item's index, not its id: 9 here, not 10.
    EXPECT_EQ (stepOf (0, 4).cond, 9);
    EXPECT_TRUE (stepOf (0, 4).trig);
    EXPECT_EQ (undoLabels(), juce::StringArray { "I  STEP 5  1:2" });

    box.setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (stepOf (0, 4).cond, 0);
    EXPECT_TRUE (stepOf (0, 4).trig) << "ALWAYS never clears the trig";
    EXPECT_EQ (undoLabels()[0], "I  STEP 5  ALWAYS");
    EXPECT_EQ (undoLabels().size(), 2);

    undo();
    EXPECT_EQ (box.getSelectedItemIndex(), 9) << "the row follows the bank";
    // Undo takes back ALWAYS and the box is set to 1:2 again. If that refresh notified like a
    // user's choice, it would write the condition once more and the count would be back at 2.
    EXPECT_EQ (undoLabels().size(), 1) << "the refresh wrote nothing back";
}

TEST_F (HeldStep, AccentAndSlideFlipAndSetTheTrig)
{
    struct Case
    {
        const char* on;
        const char* off;
        juce::Button* key;
        // A pointer to the member, so one loop can check both accent and slide on whatever step it
        // reads.
        bool Step::*field;
    };
    const Case cases[] { { "I  STEP 5  ACCENT", "I  STEP 5  NO ACCENT", &editor->accentKey, &Step::accent },
                         { "I  STEP 5  SLIDE", "I  STEP 5  NO SLIDE", &editor->slideKey, &Step::slide } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.on);
        // The accent case leaves its trig set. Without a new empty pattern the slide case could
        // not show that slide sets the trig by itself.
        processor->setPatternTo (Pattern {}, {});
        processor->undoManager.clearUndoHistory();
        editor->holdStep (4);

        click (*c.key);
        EXPECT_TRUE (stepOf (0, 4).*c.field);
        EXPECT_TRUE (stepOf (0, 4).trig);
        EXPECT_TRUE (c.key->getToggleState()) << "lit by the step";
        EXPECT_EQ (undoLabels(), juce::StringArray { c.on });

        click (*c.key);
        EXPECT_FALSE (stepOf (0, 4).*c.field);
        EXPECT_TRUE (stepOf (0, 4).trig) << "switching off keeps the trig";
        EXPECT_FALSE (c.key->getToggleState());
        EXPECT_EQ (undoLabels()[0], juce::String (c.off));
        EXPECT_EQ (undoLabels().size(), 2);
    }
}

TEST_F (HeldStep, ActionsWithoutAHeldStepDoNothing)
{
    editor->holdStep (-1);
    editor->conditionBox.setSelectedItemIndex (3, juce::sendNotificationSync);
    editor->microSlider.setValue (7.0, juce::sendNotificationSync);
    // The handlers are called directly, since these keys are hidden while no step is held and
    // nothing needs to be posted.
    editor->accentKey.onClick();
    editor->slideKey.onClick();
    editor->clearLocksKey.onClick();
    // Step 0 is where a held number of -1 would end up if an action clamped it instead of
    // stopping.
    EXPECT_EQ (stepOf (0, 0), Step {});
    EXPECT_TRUE (undoLabels().isEmpty());
}

TEST_F (HeldStep, ClearLocksFollowsTheLocks)
{
    editor->holdStep (4);
    EXPECT_FALSE (editor->clearLocksKey.isEnabled());

    auto s = stepOf (0, 4);
    // setLock changes only this copy of the step; nothing reaches the bank until setStep stores
    // it.
    ASSERT_TRUE (s.setLock (kCutoff, 900.0f));
    // Written through the processor and not through the row, so the key can light up only if the
    // editor notices changes it did not make.
    processor->setStep (0, 4, s, "LOCKED ELSEWHERE", true);
    EXPECT_TRUE (editor->clearLocksKey.isEnabled()) << "the bank's refresh reached the row";

    click (editor->clearLocksKey);
    EXPECT_TRUE (stepOf (0, 4).locks[0].isEmpty());
    EXPECT_EQ (undoLabels()[0], "CLEAR LOCKS  I  STEP 5");
    EXPECT_FALSE (editor->clearLocksKey.isEnabled());
}

TEST_F (HeldStep, MicroByKeyboardOrCodeIsAStepEachTime)
{
    editor->holdStep (4);
    editor->microSlider.setValue (3.0, juce::sendNotificationSync);
    // No drag surrounds these calls, so the second does not merge with the first although both
    // carry the same label.
    editor->microSlider.setValue (-2.0, juce::sendNotificationSync);
    EXPECT_EQ (stepOf (0, 4).micro, -2);
    EXPECT_EQ (undoLabels(), (juce::StringArray { "I  STEP 5  MICRO", "I  STEP 5  MICRO" }));
    EXPECT_FALSE (stepOf (0, 4).trig) << "micro timing sets no trig";
}

TEST_F (HeldStep, LetGoTrackChoiceAndPatternChange)
{
    editor->holdStep (4);
    click (editor->letGoKey);
    EXPECT_EQ (editor->heldStep, -1);

    // Another track lets go; its knobs show its own values.
    setPlain (paramIndex (1, kCutoff), 700.0f);
    auto s = stepOf (0, 4);
    ASSERT_TRUE (s.setLock (kCutoff, 3000.0f));
    processor->setStep (0, 4, s, "LOCK", true);
    editor->holdStep (4);
    // While the step is held the knob shows its lock of 3000, not the track's own value. After the
    // switch to track II it must show the 700 set above.
    EXPECT_NEAR (widgetOf<juce::Slider> (kCutoff).getValue(), 3000.0, 1.0);
    editor->selectTrack (1);
    EXPECT_EQ (editor->heldStep, -1);
    EXPECT_NEAR (widgetOf<juce::Slider> (kCutoff).getValue(), 700.0, 1.0);

    // A new pattern slot keeps the held number and shows that step there.
    editor->selectTrack (0);
    // Step 5 of pattern A still has the cutoff lock from above, so the key starts enabled and the
    // change of slot has something to turn off.
    editor->holdStep (4);
    EXPECT_TRUE (editor->clearLocksKey.isEnabled());
    setPlain (kPattern, 3.0f);
    processor->timerCallback(); // the processor decodes the new slot
    // This must follow the processor's callback: refreshed earlier, the row would read the bank
    // before the new slot is decoded.
    editor->refreshStepDetail();
    EXPECT_EQ (editor->heldStep, 4);
    EXPECT_FALSE (editor->clearLocksKey.isEnabled()) << "step 5 of pattern D has no locks";
}

TEST_F (HeldStep, StepsAndSpeedShowTheChosenTrack)
{
    auto& steps = editor->stepsKnob;
    auto& speed = editor->speedBox;
    auto pattern = processor->bank.patterns[0];
    pattern.tracks[2].length = 12;
    pattern.tracks[2].speed = 6;
    processor->setPatternTo (pattern, {});
    // Storing the pattern may itself be undoable, so the history is emptied after it; whatever
    // canUndo finds later comes from choosing tracks.
    processor->undoManager.clearUndoHistory();
    editor->selectTrack (2);
    EXPECT_EQ ((int) steps.getValue(), 12);
    EXPECT_EQ (speed.getSelectedItemIndex(), 6);
    editor->selectTrack (0);
    EXPECT_EQ ((int) steps.getValue(), 16);
    EXPECT_EQ (speed.getSelectedItemIndex(), 4);
    EXPECT_FALSE (processor->undoManager.canUndo()) << "a refresh writes nothing";
    EXPECT_EQ (processor->bank.patterns[0].tracks[0].length, 16);
    EXPECT_EQ (processor->bank.patterns[0].tracks[2].length, 12);
}
