// The step keys and the held-step row inside the editor, driven by real mouse events on
// a desktop: drag painting as one undo step, press and hold, knobs writing locks on the
// held step, and a MICRO drag.
#include "support/EditorOnDesktop.h"

#include "views/TrigKeysLayout.h"

using namespace vesk::pelquen;

namespace
{
constexpr int kPastHoldMs = 600; // comfortably past the keys' 380 ms

struct StepKeysInEditor : vesk::test::EditorOnDesktop
{
    void SetUp() override
    {
        show();
        pointer->settleMs = 0;
        processor->setPatternTo (Pattern {}, {});
        processor->apvts.copyState();
        processor->undoManager.clearUndoHistory();
        pump (40);

        // What the editor says at a hold, kept: a busy machine may take longer than the
        // status line shows a message to get from the hold to the checks.
        editor->stepKeys.onHold = [this, hold = editor->stepKeys.onHold] (int step)
        {
            hold (step);
            saidAtHold = editor->statusText;
        };
    }

    juce::String saidAtHold;

    juce::Point<float> centreOf (const juce::Component& c) const { return at (c.getBounds().toFloat().getCentre()); }

    // The centre of step key `slot` (0..15) of the step keys.
    juce::Point<float> stepKey (int slot) const
    {
        const auto& keys = editor->stepKeys;
        const auto box = ui::trigkeys::keyBox (ui::trigkeys::kFirstStepKey + slot, (float) keys.getWidth(), (float) keys.getHeight());
        return at (box.getCentre() + keys.getPosition().toFloat());
    }

    // Presses step key `slot` and keeps it down past the hold; `meanwhile` runs after
    // `atMs`, while the key is still down. A loaded machine may run the hold's timer late,
    // so the key stays down until the step is held (or long past the hold, if it never is).
    void holdKey (int slot, const std::function<void()>& meanwhile = {}, int atMs = 120)
    {
        const auto p = stepKey (slot);
        pressAt (p);
        pump (atMs);
        if (meanwhile)
            meanwhile();
        pump (kPastHoldMs - atMs);
        waitFor ([&] { return editor->heldStep == slot; });
        releaseAt (p);
        pump (40);
    }

    bool lockedOn (int track, int step, int entry) const
    {
        for (const auto& lock : stepOf (track, step).locks)
            if (lock.param == entry)
                return true;
        return false;
    }
};
} // namespace

TEST_F (StepKeysInEditor, PressAndDragPaintIntoOneUndoStep)
{
    pressAt (stepKey (2));
    for (int slot = 3; slot <= 7; ++slot)
        dragTo (stepKey (slot));
    releaseAt (stepKey (7));
    ASSERT_TRUE (settleNaming (400)); // past any naming after the release

    for (int s = 2; s <= 7; ++s)
        EXPECT_TRUE (stepOf (0, s).trig) << "step " << s + 1;
    EXPECT_FALSE (stepOf (0, 8).trig);
    EXPECT_EQ (editor->heldStep, -1) << "a drag is no hold";

    const auto labels = undoLabels();
    ASSERT_EQ (labels.size(), 1) << labels.joinIntoString (", ");
    EXPECT_EQ (labels[0], "I  STEP 3  TRIG");
    EXPECT_FALSE (labels.contains ("CHANGE"));

    undo();
    for (int s = 2; s <= 7; ++s)
        EXPECT_FALSE (stepOf (0, s).trig) << "step " << s + 1;
    EXPECT_FALSE (processor->undoManager.canUndo());
}

TEST_F (StepKeysInEditor, HoldLeavesTheStepAndLetsKnobsLockOnIt)
{
    const auto before = stepOf (0, 2);
    holdKey (2);

    EXPECT_EQ (stepOf (0, 2), before) << "the hold took its toggle back";
    EXPECT_EQ (editor->heldStep, 2);
    EXPECT_EQ (editor->stepKeys.held, 2);
    EXPECT_TRUE (editor->stepKeys.lookOf (ui::trigkeys::kFirstStepKey + 2).held);
    EXPECT_TRUE (saidAtHold.startsWith ("STEP 3 HELD")) << saidAtHold;
    EXPECT_TRUE (undoLabels().isEmpty()) << "no trig step for the press: " << undoLabels().joinIntoString (", ");
    EXPECT_TRUE (editor->conditionBox.isVisible());
    EXPECT_TRUE (editor->letGoKey.isVisible());
    EXPECT_FALSE (editor->clearLocksKey.isEnabled());

    // A knob of the chosen track, dragged by the mouse, writes a lock on the held step.
    const int cutoff = paramIndex (0, kCutoff);
    const float trackCutoff = plain (cutoff);
    auto& knob = widgetOf<juce::Slider> (kCutoff);
    const auto k = centreOf (knob);
    pressAt (k);
    for (int dy = 4; dy <= 40; dy += 4)
        dragTo (k - juce::Point<float> (0.0f, (float) dy));
    releaseAt (k - juce::Point<float> (0.0f, 40.0f));
    pump (80);

    ASSERT_TRUE (lockedOn (0, 2, kCutoff));
    EXPECT_EQ (plain (cutoff), trackCutoff) << "the track's own cutoff stays";
    EXPECT_FALSE (stepOf (0, 2).trig) << "a lock sets no trig";
    const auto labels = undoLabels();
    ASSERT_EQ (labels.size(), 1) << labels.joinIntoString (", ");
    EXPECT_EQ (labels[0], "LOCK  I  STEP 3  CUTOFF");

    // The held-step row shows the lock, and the knob its locked value.
    EXPECT_TRUE (editor->clearLocksKey.isEnabled());
    float locked = 0.0f;
    for (const auto& lock : stepOf (0, 2).locks)
        if (lock.param == kCutoff)
            locked = lock.value;
    EXPECT_NEAR (knob.getValue(), locked, 1.0e-3);
    EXPECT_TRUE (knob.getTextFromValue (knob.getValue()).endsWith ("(LOCK)"));

    // A plain click on another step only lets go.
    clickAt (stepKey (6));
    pump (40);
    EXPECT_EQ (editor->heldStep, -1);
    EXPECT_FALSE (stepOf (0, 6).trig);
    EXPECT_FALSE (editor->conditionBox.isVisible());
    EXPECT_NEAR (knob.getValue(), trackCutoff, 1.0e-3) << "the knob shows the track again";
}

TEST_F (StepKeysInEditor, HoldWhileAutomationMovesAParameter)
{
    // A host writes the chosen track's cutoff while the key is down.
    const int cutoff = paramIndex (0, kCutoff);
    setPlain (cutoff, 300.0f);
    processor->apvts.copyState();
    processor->undoManager.clearUndoHistory();

    holdKey (2, [&] { setPlain (cutoff, 2400.0f); });
    ASSERT_TRUE (settleNaming (400));

    EXPECT_EQ (editor->heldStep, 2);
    EXPECT_FALSE (stepOf (0, 2).trig);
    EXPECT_NEAR (plain (cutoff), 2400.0f, 1.0f) << "the move is not undone";
    EXPECT_FALSE (lockedOn (0, 2, kCutoff)) << "the knob following the move wrote no lock";
    for (const auto& label : undoLabels())
        EXPECT_FALSE (label.contains ("TRIG")) << label;

    // What is left in the history is the move alone.
    undo();
    EXPECT_NEAR (plain (cutoff), 300.0f, 1.0f);
    EXPECT_FALSE (stepOf (0, 2).trig);
}

TEST_F (StepKeysInEditor, HoldWhileThePadDriveMoves)
{
    auto* axisX = processor->pad->axes[0];
    ASSERT_NE (axisX, nullptr);
    processor->pad->setDrive (true);
    processor->apvts.copyState();
    processor->undoManager.clearUndoHistory();
    float xAtPress = 0.0f;

    holdKey (2, [&] { xAtPress = axisX->getValue(); }, 1);
    const float xAfter = axisX->getValue();
    processor->pad->setDrive (false);

    EXPECT_EQ (editor->heldStep, 2);
    EXPECT_FALSE (stepOf (0, 2).trig);
    EXPECT_NE (xAfter, xAtPress) << "the drive's moves are not undone";
    for (const auto& label : undoLabels())
        EXPECT_FALSE (label.contains ("TRIG")) << label;
}

TEST_F (StepKeysInEditor, MicroDragIsOneUndoStep)
{
    editor->holdStep (4);
    pump (40);
    ASSERT_TRUE (editor->microSlider.isShowing());

    auto& micro = editor->microSlider;
    const auto b = micro.getBounds().toFloat();
    const auto start = at (b.getCentre());
    pressAt (start);
    for (int x = 1; x <= 8; ++x)
        dragTo (at (b.getCentre() + juce::Point<float> (b.getWidth() * 0.05f * (float) x, 0.0f)));
    // A bank refresh in the middle of the drag leaves the slider under the mouse alone.
    const double mid = micro.getValue();
    editor->refreshStepDetail();
    EXPECT_EQ (micro.getValue(), mid);
    releaseAt (at (b.getCentre() + juce::Point<float> (b.getWidth() * 0.4f, 0.0f)));
    ASSERT_TRUE (settleNaming (400));

    const int written = stepOf (0, 4).micro;
    EXPECT_GT (written, 5);
    EXPECT_EQ (written, juce::roundToInt (micro.getValue()));
    auto labels = undoLabels();
    ASSERT_EQ (labels.size(), 1) << labels.joinIntoString (", ");
    EXPECT_EQ (labels[0], "MICRO");
    undo();
    EXPECT_EQ (stepOf (0, 4).micro, 0) << "one undo takes the whole drag back";
    EXPECT_EQ (micro.getValue(), 0.0) << "the row follows the undo";

    // The wheel: a step of its own each time, named after the step.
    processor->undoManager.clearUndoHistory();
    const auto centre = at (b.getCentre());
    for (int n = 0; n < 2; ++n)
    {
        moveTo (centre);
        pointer->wheel (centre, 0.0f, 0.25f);
        pump (30);
    }
    labels = undoLabels();
    ASSERT_EQ (labels.size(), 2) << labels.joinIntoString (", ");
    EXPECT_EQ (labels[0], "I  STEP 5  MICRO");
    EXPECT_EQ (stepOf (0, 4).micro, juce::roundToInt (micro.getValue()));
}
