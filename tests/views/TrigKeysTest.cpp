// The step keys without a window: geometry, the step menu and its answers, how a hold
// takes its press back, what each key shows, and pictures in every skin.
#include "../lookandfeel/GuiRig.h"
#include "support/TempHome.h"

#include "model/PelquenPresets.h"
#include "model/UndoNames.h"
#include "processor/Processor.h"
#include "views/TrigKeys.h"

using namespace vesk;
using namespace vesk::pelquen;
using namespace vesk::pelquen::ui;
using namespace vesk::pelquen::ui::trigkeys;

namespace
{
// The step keys share what is left after 370 pixels are set aside: (1124 - 370) / 16 = 47.125 per
// step, so this width gives steps a fractional pitch and the layout tests would notice any
// rounding to whole pixels.
constexpr float kW = 1124.0f, kH = 92.0f;

// Builds a step from plain ints, narrowing the condition and the micro offset to the 8-bit fields
// that store them. The locks argument is a count, not a parameter, and must not exceed the size of
// the step's lock array.
Step stepWith (bool trig, bool accent, bool slide, int cond, int micro, int locks)
{
    Step s;
    s.trig = trig;
    s.accent = accent;
    s.slide = slide;
    s.cond = (std::uint8_t) cond;
    s.micro = (std::int8_t) micro;
    // Fills the first lock slots with consecutive parameters from kCutoff on, all at 100. A count
    // of 2 locks kCutoff and kCutoff + 1; the remaining slots keep the default of a fresh Step.
    for (int i = 0; i < locks; ++i)
        s.locks[(size_t) i] = Lock { (std::int8_t) (kCutoff + i), 100.0f };
    return s;
}

bool stamped (const juce::String& name) { return undoStampOf (name) > 0; }
} // namespace

//==============================================================================
TEST (TrigKeysLayout, KeysAtTheEditorsSize)
{
    // Three groups lie side by side with 4 pixels between neighbours. Track keys 0 to 3 repeat
    // every 38 pixels (4 + 3 * 38 = 118), page keys 4 to 7 every 46 (166 + 3 * 46 = 304), and step
    // keys 8 to 23 start at 366.
    struct Case
    {
        int key;
        float x, width;
    };
    const float u = (kW - 370.0f) / 16.0f;
    for (const auto& c : { Case { 0, 4, 34 }, Case { 3, 118, 34 }, Case { 4, 166, 42 }, Case { 7, 304, 42 },
                           Case { 8, 366, u - 4 }, Case { 23, 366 + 15 * u, u - 4 } })
    {
        SCOPED_TRACE (c.key);
        const auto box = keyBox (c.key, kW, kH);
        EXPECT_FLOAT_EQ (box.getX(), c.x);
        EXPECT_FLOAT_EQ (box.getWidth(), c.width);
        EXPECT_FLOAT_EQ (box.getY(), 16.0f);
        EXPECT_FLOAT_EQ (box.getHeight(), 62.0f);
    }
    // Pins the formula to a literal: 47.125 - 4 = 43.125. The table above computes its step widths
    // with the same expression, so it could not show a change of the constants by itself.
    EXPECT_FLOAT_EQ (u - 4, 43.125f);
}

// A key owns its left and top edges but not its right and bottom ones, so a point never belongs to
// two keys. Key 0 spans x from 4 up to but excluding 38 and y from 16 up to but excluding 78; the
// gaps, the margins and points outside the view answer -1.
TEST (TrigKeysLayout, HitTestingHoldsLeftAndTopEdgesOnly)
{
    const float u = (kW - 370.0f) / 16.0f;
    struct Case
    {
        float x, y;
        int key;
    };
    // The last step key begins at 366 + 15 * 47.125 = 1072.875 and ends at 1116, so the point 0.01
    // left of that edge still hits key 23. Key 4 ends at 208 and key 5 starts at 212, which leaves
    // 208 itself in the gap.
    for (const auto& c : { Case { 4, 16, 0 }, Case { 37.9f, 77.9f, 0 }, Case { 38, 40, -1 }, Case { 42, 40, 1 },
                           Case { 166, 40, 4 }, Case { 208, 40, -1 }, Case { 212, 40, 5 }, Case { 366, 40, 8 },
                           Case { 366 + u - 4, 40, -1 }, Case { 366 + u, 40, 9 }, Case { 366 + 15 * u + u - 4.01f, 40, 23 },
                           Case { 400, 15.9f, -1 }, Case { 400, 78, -1 }, Case { 2, 40, -1 }, Case { 1200, 40, -1 } })
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        EXPECT_EQ (keyAt ({ c.x, c.y }, kW, kH), c.key);
    }
}

//==============================================================================
TEST (StepMenu, ItemsTicksAndEnabledStates)
{
    // One row holds a step, where it sits and which step is held, followed by the menu expected
    // from them. Step indices count from 0 while the header counts from 1, and a held value of -1
    // means no hold.
    struct Case
    {
        const char* what;
        Step step;
        int stepIndex, held;
        const char* header;
        bool trig, accent, slide;
        const char* conditionTitle;
        int conditionTicked; // id, 0 none
        const char* microTitle;
        int microTicked; // id, 0 none
        bool holdTicked;
        const char* clearLocks;
        bool clearLocksEnabled, clearStepEnabled;
    };
    // Ticked ids are an offset plus the value: condition 9 is 100 + 9 = 109 and micro -6 is 223 -
    // 6 = 217. Micro 7 appears in the title but is not among the offered values, so nothing is
    // ticked there. The last row shows that a step without a trig can still be cleared if it has a
    // slide or a micro offset.
    const Case cases[] = {
        { "empty step", Step {}, 0, -1, "I  STEP 1", false, false, false, "CONDITION  (ALWAYS)", 100, "MICRO  (0)", 223, false,
          "CLEAR LOCKS  (0)", false, false },
        { "busy held step", stepWith (true, true, false, 9, 7, 2), 37, 37, "I  STEP 38", true, true, false, "CONDITION  (1:2)", 109,
          "MICRO  (7)", 0, true, "CLEAR LOCKS  (2)", true, true },
        { "micro in the list", stepWith (false, false, true, 0, -6, 0), 5, 9, "I  STEP 6", false, false, true,
          "CONDITION  (ALWAYS)", 100, "MICRO  (-6)", 217, false, "CLEAR LOCKS  (0)", false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto menu = makeStepMenu (c.step, 0, c.stepIndex, c.held);
        EXPECT_EQ (menu.header, c.header);
        // An assertion rather than an expectation, because the next lines index the three entries
        // and must not run on a shorter list.
        ASSERT_EQ (menu.top.size(), 3u);
        EXPECT_EQ (menu.top[0].ticked, c.trig);
        EXPECT_EQ (menu.top[1].ticked, c.accent);
        EXPECT_EQ (menu.top[2].ticked, c.slide);
        EXPECT_EQ (menu.condition.title, c.conditionTitle);
        EXPECT_EQ (menu.micro.title, c.microTitle);
        // Goes through the whole submenu instead of looking up the expected id, so a second, stray
        // tick fails as well. An expected id of 0 matches no item and therefore demands that none
        // is ticked.
        for (const auto& item : menu.condition.items)
            EXPECT_EQ (item.ticked, item.id == c.conditionTicked) << item.id;
        for (const auto& item : menu.micro.items)
            EXPECT_EQ (item.ticked, item.id == c.microTicked) << item.id;
        EXPECT_EQ (menu.find (kHoldId)->ticked, c.holdTicked);
        EXPECT_EQ (menu.find (kClearLocksId)->text, c.clearLocks);
        EXPECT_EQ (menu.find (kClearLocksId)->enabled, c.clearLocksEnabled);
        EXPECT_EQ (menu.find (kClearStepId)->enabled, c.clearStepEnabled);
    }
}

// The ids are what a menu answer is decoded from, so they have to stay in separate ranges: single
// actions from 1 to 6, conditions from 100 to 122, micro offsets around 223. Changing a range here
// also means changing the way answers are read.
TEST (StepMenu, IdsAndTexts)
{
    const auto menu = makeStepMenu (Step {}, 2, 0, -1);
    EXPECT_EQ (menu.header, "III  STEP 1");

    struct Case
    {
        int id;
        const char* text;
    };
    // Micro ids are 223 plus the offset: 200 is -23, 235 is +12 and 246 is +23. Only positive
    // offsets are written with a sign of their own; zero stays bare.
    for (const auto& c : { Case { 1, "TRIG" }, Case { 2, "ACCENT  (harder, brighter: the sting)" },
                           Case { 3, "SLIDE  (glides in, the envelopes go on)" }, Case { 4, "HOLD FOR LOCKS  (SHIFT-click)" },
                           Case { 6, "CLEAR STEP" }, Case { 100, "ALWAYS   every time round" },
                           Case { 105, "NEI   when the track above's last conditional trig played (I looks at IV)" },
                           Case { 108, "NOT 1ST   every time round but the first" },
                           Case { 109, "1:2   the first number of every second (third, fourth) time round" },
                           Case { 122, "90%   that likely, each time round" }, Case { 200, "-23 / 48" }, Case { 217, "-6 / 48" },
                           Case { 223, "0 / 48" }, Case { 235, "+12 / 48" }, Case { 246, "+23 / 48" } })
    {
        SCOPED_TRACE (c.id);
        const auto* item = menu.find (c.id);
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (item->text, c.text);
    }
    // All 23 conditions are listed, with ids 100 to 122. The micro submenu offers just 11 of the
    // 47 offsets from -23 to +23, which is why 201, meaning -22, is looked up below and must not
    // be found.
    EXPECT_EQ (menu.condition.items.size(), 23u);
    EXPECT_EQ (menu.micro.items.size(), 11u);
    for (const int id : { 0, 7, 99, 123, 199, 201, 247 })
        EXPECT_EQ (menu.find (id), nullptr) << id;
}

// Answering is a pure decision: the current step and an id go in, and a kind comes out, with a new
// step and an undo name when the answer is a write. The trig toggle and the clearing of locks come
// back as kinds of their own, since the caller carries them out differently.
TEST (StepMenu, AnswersChangeTheStepAndNameIt)
{
    using Kind = StepMenuAnswer::Kind;
    struct Case
    {
        const char* what;
        Step current;
        int id;
        Kind kind;
        Step result; // for writes
        const char* label; // for writes
        bool stampedName;
    };
    const Step empty;
    const Step accented = stepWith (true, true, false, 0, 0, 0);
    const Step busy = stepWith (true, true, true, 4, 3, 2);
    // Switching on accent or slide, or choosing a condition other than ALWAYS, also sets the trig;
    // switching accent off, choosing ALWAYS or moving the micro leaves the trig alone. Micro ids
    // decode as id - 223, so 229 gives +6 and 200 gives -23. Ids just outside each range must do
    // nothing, not be clamped to the nearest value.
    const Case cases[] = {
        { "trig", empty, 1, Kind::toggleTrig, {}, "", false },
        { "accent on also trigs", empty, 2, Kind::write, stepWith (true, true, false, 0, 0, 0), "I  STEP 3  ACCENT", false },
        { "accent off keeps the trig", accented, 2, Kind::write, stepWith (true, false, false, 0, 0, 0), "I  STEP 3  NO ACCENT", false },
        { "slide on also trigs", empty, 3, Kind::write, stepWith (true, false, true, 0, 0, 0), "I  STEP 3  SLIDE", false },
        { "slide off", busy, 3, Kind::write, stepWith (true, true, false, 4, 3, 2), "I  STEP 3  NO SLIDE", false },
        { "clear locks", busy, 5, Kind::clearLocks, {}, "", false },
        { "clear step", busy, 6, Kind::write, Step {}, "I  STEP 3  CLEAR", false },
        { "ALWAYS leaves the trig off", empty, 100, Kind::write, empty, "I  STEP 3  ALWAYS", false },
        { "a condition trigs", empty, 109, Kind::write, stepWith (true, false, false, 9, 0, 0), "I  STEP 3  1:2", false },
        { "last condition", empty, 122, Kind::write, stepWith (true, false, false, 22, 0, 0), "I  STEP 3  90%", false },
        { "micro +6 keeps the trig off", empty, 229, Kind::write, stepWith (false, false, false, 0, 6, 0), "MICRO", true },
        { "micro -23", busy, 200, Kind::write, stepWith (true, true, true, 4, -23, 2), "MICRO", true },
        { "id 7", busy, 7, Kind::nothing, {}, "", false },
        { "id 99", busy, 99, Kind::nothing, {}, "", false },
        { "condition id past the list", busy, 123, Kind::nothing, {}, "", false },
        { "micro id past +23", busy, 247, Kind::nothing, {}, "", false },
        { "micro id below -23", busy, 199, Kind::nothing, {}, "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto a = answerStepMenu (c.current, 0, 2, -1, c.id);
        EXPECT_EQ (a.kind, c.kind);
        // For the other kinds the step and label in the table are placeholders, so only the kind
        // is compared.
        if (c.kind == Kind::write)
        {
            EXPECT_TRUE (a.step == c.result);
            // The label is compared without its stamp and the stamp is tested on its own. Of the
            // writes here only the micro ones carry a stamp, and a stamp would make a comparison
            // of the whole name depend on the moment the test runs.
            EXPECT_EQ (undoLabelOf (a.name), c.label);
            EXPECT_EQ (stamped (a.name), c.stampedName) << a.name;
        }
    }
}

// The answer depends on whether this very step is the held one: step 5 is held when nothing or
// step 9 is held, which moves the hold, and is let go with -1 when it is held already.
TEST (StepMenu, HoldAnswerHoldsOrLetsGo)
{
    EXPECT_EQ (answerStepMenu ({}, 0, 5, -1, kHoldId).hold, 5);
    EXPECT_EQ (answerStepMenu ({}, 0, 5, 9, kHoldId).hold, 5);
    EXPECT_EQ (answerStepMenu ({}, 0, 5, 5, kHoldId).hold, -1);
}

//==============================================================================
// The way back from a hold, on a bare undo manager: the toggle and the moves that may
// join it are property sets on a tree.
namespace
{
// Both ways of recording matter to the tests below: set() adds to whatever transaction is open, as
// a parameter move would, while step() starts a named one first. The tree is changed only through
// the undo manager, so each change can be undone.
struct History
{
    juce::UndoManager undo;
    juce::ValueTree tree { "T" };

    void set (const char* property, int value) { tree.setProperty (property, value, &undo); }
    void step (const juce::String& name, const char* property, int value)
    {
        // This only marks where the next transaction starts; the entry appears in the history with
        // the first action after it. A value equal to the present one records no action, so the
        // tests use properties that really change.
        undo.beginNewTransaction (name);
        set (property, value);
    }
};

const Step off;
const Step on = stepWith (true, false, false, 0, 0, 0);
} // namespace

// Decides how a press that already toggled a trig is taken back once it turns out to be a hold. A
// plain undo is right only while the toggle stands alone on top of the history; otherwise the step
// is written back, or left as it is when it no longer holds what the toggle wrote.
TEST (HoldTakeBack, PicksTheWayThatRevertsNothingElse)
{
    struct Case
    {
        const char* what;
        bool redoBefore;                          // something could be redone before the press
        std::function<void (History&)> meanwhile; // what happened between the toggle and the hold
        Step stepNow;
        int slotNow;
        TakeBack expected;
    };
    // With a cutoff move in the same transaction, undo would lose that move too, so the step is
    // written back into the toggle's own transaction. A newer or pending transaction calls for a
    // new write. If the step no longer equals the toggled one, or another pattern slot is chosen,
    // there is nothing of the press left to revert here.
    const Case cases[] = {
        { "toggle alone", false, [] (History&) {}, on, 0, TakeBack::undo },
        { "toggle alone, a redo waited before", true, [] (History&) {}, on, 0, TakeBack::undoRestoring },
        { "a move joined the toggle", false, [] (History& h) { h.set ("cutoff", 2); }, on, 0, TakeBack::writeIntoToggle },
        { "a newer step came", false, [] (History& h) { h.step ("PRESET", "values", 1); }, on, 0, TakeBack::writeNew },
        { "a new step is pending", false, [] (History& h) { h.undo.beginNewTransaction(); }, on, 0, TakeBack::writeNew },
        { "the toggle was undone", false, [] (History& h) { h.undo.undo(); }, off, 0, TakeBack::nothing },
        { "someone else rewrote the step", false, [] (History& h) { h.step ("PRESET", "values", 1); },
          stepWith (true, true, false, 0, 0, 0), 0, TakeBack::nothing },
        { "the pattern slot changed", false, [] (History& h) { h.set ("pattern", 3); }, on, 3, TakeBack::nothing },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        History h;
        h.step ("EARLIER", "earlier", 1);
        // Leaves one undone entry behind, so that the toggle finds something to redo. EARLIER
        // stays beneath it in both variants, which keeps the toggle from being the only entry in
        // the history.
        if (c.redoBefore)
        {
            h.step ("UNDONE", "undone", 1);
            h.undo.undo();
        }
        // Has to be read before the toggle: a new transaction takes the redo entries off the list,
        // and afterwards canRedo() would answer false in every case.
        const bool couldRedo = h.undo.canRedo();
        h.step ("I  STEP 1  TRIG", "trig", 1);
        const auto press = PressToggle::afterToggle (h.undo, 0, 0, 0, off, on, couldRedo);
        c.meanwhile (h);
        EXPECT_EQ (howToTakeBack (press, h.undo, c.stepNow, c.slotNow), c.expected);
    }
}

// Carries out the undoRestoring way and checks that the history looks as if the key had never been
// pressed.
TEST (HoldTakeBack, UndoingTheToggleAloneBringsBackWhatCouldBeRedone)
{
    History h;
    h.step ("EARLIER", "earlier", 1);
    h.step ("UNDONE", "undone", 1);
    h.undo.undo();
    const auto redoBefore = h.undo.getRedoDescriptions();
    h.step ("I  STEP 1  TRIG", "trig", 1);
    const auto press = PressToggle::afterToggle (h.undo, 0, 0, 0, off, on, true);
    ASSERT_EQ (howToTakeBack (press, h.undo, on, 0), TakeBack::undoRestoring);

    // A plain undo() would leave the toggle itself waiting as a redo entry. This call instead
    // drops the transaction and puts back the redo entries that it had pushed aside, so UNDONE can
    // be redone again.
    h.undo.undoCurrentTransactionOnly();
    EXPECT_EQ (h.undo.getUndoDescriptions(), juce::StringArray ("EARLIER"));
    EXPECT_EQ (h.undo.getRedoDescriptions(), redoBefore);
    // The property did not exist before the toggle, so undoing removes it instead of setting it to
    // 0.
    EXPECT_FALSE (h.tree.hasProperty ("trig"));
}

//==============================================================================
// The keys on a real processor.
namespace
{
class Keys : public test::LookRig
{
protected:
    // The keys are built on a reference to the processor, so the processor comes first here and
    // goes last in TearDown().
    void SetUp() override
    {
        LookRig::SetUp();
        processor = std::make_unique<VeskPelquenProcessor>();
        keys = std::make_unique<TrigKeys<VeskPelquenProcessor>> (*processor);
        keys->setSize ((int) kW, (int) kH);
    }

    void TearDown() override
    {
        keys.reset();
        processor.reset();
        LookRig::TearDown();
    }

    // Reads pattern slot 0 of the bank directly and returns a reference. A test that wants to
    // compare before and after has to copy the step first.
    const Step& step (int track, int i) const { return processor->bank.patterns[0].tracks[(size_t) track].steps[(size_t) i]; }
    // Writes by way of the processor, under an undo name of its own. Tests that count undo steps
    // therefore clear the history or take their count after calling this.
    void put (int track, int i, const Step& s) { processor->setStep (track, i, s, "SETUP", true); }

    // Takes a value in the parameter's own range, such as a cutoff of 900, and converts it,
    // because the host call expects 0 to 1.
    void setPlain (int index, float plain)
    {
        auto* p = processor->params[(size_t) index];
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    // Declared before the processor and the keys, so it exists before either is made and is
    // destroyed after both.
    test::TempHome home;
    std::unique_ptr<VeskPelquenProcessor> processor;
    std::unique_ptr<TrigKeys<VeskPelquenProcessor>> keys;
};

// Takes a position on the shown page, 0 to 15, not a step of the pattern: on page 2, slot 0 is
// step 33.
int stepKey (int slot) { return kFirstStepKey + slot; }
} // namespace

TEST_F (Keys, WhatEachKeyShows)
{
    // Writes straight into the bank. That is enough for this test, which only asks the keys how
    // they look and never undoes anything.
    Track& track = processor->bank.patterns[0].tracks[0];
    track = Track {};
    // A length of 5 keeps step indices 0 to 4 inside the track. Steps 7 and 10 are therefore dim
    // although they have trigs, and so is the page key for 17-32.
    track.length = 5;
    track.steps[1] = stepWith (true, false, false, 0, 0, 0);
    track.steps[2] = stepWith (false, false, false, 11, 0, 0);
    track.steps[3] = stepWith (false, false, false, 0, 7, 0);
    track.steps[4] = stepWith (false, false, false, 0, -3, 0);
    track.steps[6] = stepWith (true, true, true, 4, 0, 1); // beyond the length
    track.steps[9] = stepWith (true, false, false, 5, 0, 0);
    // Step 10 has a condition as well, so this shows that HELD takes the place of the condition in
    // the sub label.
    keys->heldStep = 9;
    setPlain (paramIndex (2, kMute), 1.0f);
    keys->display.running = true;
    // Playback is on step index 1, the key labelled 2, which has a trig. That key and the key of
    // the page it lies on take their flash from track 0, while track key IV takes its own from the
    // 0.7.
    keys->display.currentStep[0] = 1;
    keys->display.trigFlash[0] = 0.5f;
    keys->display.trigFlash[3] = 0.7f;

    struct Case
    {
        const char* what;
        int key;
        const char* label;
        const char* sub;
        bool dim, lit, flash, held;
    };
    // When a step has no condition its sub label shows the micro offset, signed both ways. A trig
    // beyond the length is not lit: step 7 is dim and unlit, yet still names its condition.
    for (const auto& c : { Case { "chosen track", 0, "I", "", false, true, false, false },
                           Case { "muted track", 2, "III", "MUTE", true, false, false, false },
                           Case { "track with a fresh trig", 3, "IV", "", false, false, true, false },
                           Case { "shown page, playing on it", 4, "1-16", "", false, true, true, false },
                           Case { "page beyond the length", 5, "17-32", "", true, false, false, false },
                           Case { "empty step", stepKey (0), "1", "", false, false, false, false },
                           Case { "playing trig above 0.3", stepKey (1), "2", "", false, true, true, false },
                           Case { "condition", stepKey (2), "3", "1:3", false, false, false, false },
                           Case { "late micro", stepKey (3), "4", "+7", false, false, false, false },
                           Case { "early micro", stepKey (4), "5", "-3", false, false, false, false },
                           Case { "trig beyond the length", stepKey (6), "7", "NOT PRE", true, false, false, false },
                           Case { "held step with a condition", stepKey (9), "10", "HELD", true, false, false, true } })
    {
        SCOPED_TRACE (c.what);
        const auto look = keys->lookOf (c.key);
        EXPECT_EQ (look.label, c.label);
        EXPECT_EQ (look.subLabel, c.sub);
        EXPECT_EQ (look.dim, c.dim);
        EXPECT_EQ (look.lit, c.lit);
        EXPECT_EQ (look.flash, c.flash);
        EXPECT_EQ (look.held, c.held);
    }

    const auto beyond = keys->lookOf (stepKey (6));
    EXPECT_TRUE (beyond.accent && beyond.slide && beyond.locks) << "marks stay beyond the length";

    // Exactly 0.3 does not count, so the comparison is strict.
    keys->display.trigFlash[0] = 0.3f;
    EXPECT_FALSE (keys->lookOf (stepKey (1)).flash) << "the flash must pass 0.3";
    // A stopped sequencer suppresses the flash whatever its level: even 1.0 lights neither the
    // step key nor the page key.
    keys->display.running = false;
    keys->display.trigFlash[0] = 1.0f;
    EXPECT_FALSE (keys->lookOf (stepKey (1)).flash);
    EXPECT_FALSE (keys->lookOf (4).flash);
}

TEST_F (Keys, PagesShowTheirSixteenSteps)
{
    // Pages count from 0, so labels are page * 16 + slot + 1: slot 0 gives 33 and slot 15 gives
    // 48. The key of the shown page is 4 + 2 = 6.
    keys->page = 2;
    EXPECT_EQ (keys->lookOf (stepKey (0)).label, "33");
    EXPECT_EQ (keys->lookOf (stepKey (15)).label, "48");
    EXPECT_TRUE (keys->lookOf (stepKey (0)).dim) << "a 16-step track dims page 3";
    EXPECT_TRUE (keys->lookOf (6).lit);
}

// The lock put on the step first gives CLEAR LOCKS something to remove; without it that answer
// would have no change to record.
TEST_F (Keys, MenuAnswersAreOneNamedUndoStepEach)
{
    put (0, 2, stepWith (false, false, false, 0, 0, 1));
    // Removes the SETUP entry so that only the answers are in the history.
    processor->undoManager.clearUndoHistory();
    struct Case
    {
        int id;
        const char* label;
        bool stampedName;
    };
    // In this order on one step: each answer changes what the one before left.
    for (const auto& c : { Case { 229, "MICRO", true }, Case { 2, "I  STEP 3  ACCENT", false },
                           Case { 109, "I  STEP 3  1:2", false }, Case { 5, "CLEAR LOCKS  I  STEP 3", true },
                           Case { 6, "I  STEP 3  CLEAR", false }, Case { 1, "I  STEP 3  TRIG", true } })
    {
        SCOPED_TRACE (c.id);
        const int before = processor->undoManager.getUndoDescriptions().size();
        // The step goes from micro +6 without a trig to accent with a trig, then gets condition 9,
        // loses its lock, is emptied and is finally toggled on again. Reordering could turn an
        // answer into one without effect, which opens no undo step.
        keys->answerStepMenu (0, 2, c.id);
        const auto names = processor->undoManager.getUndoDescriptions();
        ASSERT_EQ (names.size(), before + 1);
        // The undo manager lists its newest entry first, so index 0 is the answer just given.
        EXPECT_EQ (undoLabelOf (names[0]), c.label);
        EXPECT_EQ (stamped (names[0]), c.stampedName);
    }
}

// A micro answer is absolute, not added to the present offset: 7 becomes 6, not 13. The trig stays
// off, unlike with a condition.
TEST_F (Keys, MicroFromTheMenuSetsOnlyTheMicro)
{
    put (0, 0, stepWith (false, false, false, 0, 7, 0));
    keys->answerStepMenu (0, 0, kMicroIdOffset + 6);
    EXPECT_EQ (step (0, 0).micro, 6);
    EXPECT_FALSE (step (0, 0).trig);
    EXPECT_EQ (undoLabelOf (processor->undoManager.getUndoDescription()), "MICRO");

    processor->undoManager.undo();
    processor->timerCallback(); // the undone tree reaches the bank on the processor's tick
    EXPECT_EQ (step (0, 0).micro, 7);
}

// The keys only report a hold through onHold, and the callback here merely records it. The test
// therefore sets heldStep itself between the two answers, and the second one then asks to let go
// with -1. Dismissal (0), a negative id and an unused id reach neither the callback nor the
// history.
TEST_F (Keys, MenuHoldAndDismissal)
{
    std::vector<int> holds;
    keys->onHold = [&] (int s) { holds.push_back (s); };
    const int before = processor->undoManager.getUndoDescriptions().size();
    keys->answerStepMenu (1, 20, kHoldId);
    keys->heldStep = 20;
    keys->answerStepMenu (1, 20, kHoldId);
    keys->answerStepMenu (1, 20, 0);
    keys->answerStepMenu (1, 20, -1);
    keys->answerStepMenu (1, 20, 50);
    EXPECT_EQ (holds, (std::vector<int> { 20, -1 }));
    EXPECT_EQ (processor->undoManager.getUndoDescriptions().size(), before);
}

TEST_F (Keys, AnAnswerThatChangesNothingOpensNoStep)
{
    put (0, 4, stepWith (true, false, false, 9, 0, 0));
    // Flushes parameter values that still wait to be written into the state tree, so they are
    // recorded before the names are read and cannot be mistaken for an effect of the answers.
    processor->apvts.copyState();
    const auto names = processor->undoManager.getUndoDescriptions();
    keys->answerStepMenu (0, 4, kFirstConditionId + 9); // the condition it has
    keys->answerStepMenu (0, 4, kMicroIdOffset);         // micro 0, as it is

    // A move recorded next joins what was open, not a step named after the menu.
    const int cutoff = paramIndex (0, kCutoff);
    // An answer that had begun a transaction without writing would leave no trace by itself; the
    // mark would show only with the next recorded action. Moving the cutoff and flushing it
    // supplies that action, and an unchanged list of names proves that no mark was set.
    setPlain (cutoff, getParamSpec (cutoff).def + 1000.0f);
    processor->apvts.copyState();
    EXPECT_EQ (processor->undoManager.getUndoDescriptions(), names);
}

// A menu can outlive the view that opened it. The processor is kept alive here on purpose, so a
// handler that still wrote to it would be caught by the undo count or the step.
TEST_F (Keys, AnAnswerAfterTheKeysAreGoneDoesNothing)
{
    auto handler = keys->stepMenuHandler (0, 0);
    keys.reset();
    const int before = processor->undoManager.getUndoDescriptions().size();
    // Copied by value: step() returns a reference into the bank, and a reference would compare the
    // step with itself.
    const Step was = step (0, 0);
    handler (kTrigId);
    EXPECT_EQ (processor->undoManager.getUndoDescriptions().size(), before);
    EXPECT_TRUE (step (0, 0) == was);
}

//==============================================================================
// Pictures: the keys over a factory preset that plays, in every skin.
TEST_F (Keys, PaintsInEverySkinWhilePlaying)
{
    // The processor's constructor picks up this type, so the fixture's instance comes too early
    // and is replaced. The type is set back right after, or later processors in the same run would
    // count as standalone too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    // The old keys refer to the old processor and have to go before it is replaced.
    keys.reset();
    processor = std::make_unique<VeskPelquenProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    keys = std::make_unique<TrigKeys<VeskPelquenProcessor>> (*processor);
    keys->setSize ((int) kW, (int) kH);

    processor->prepareToPlay (48000.0, 512);
    processor->loadFactoryPreset (5);
    processor->playing.store (true);
    // A copy, changed and written back through put(), so whatever else the preset has on this step
    // is kept.
    auto busy = processor->bank.patterns[0].tracks[0].steps[5];
    busy.trig = true;
    busy.accent = true;
    busy.slide = true;
    busy.cond = 9;
    busy.setLock (kCutoff, 900.0f);
    put (0, 5, busy);
    keys->heldStep = 11;
    keys->hoverKey = stepKey (3);
    setPlain (paramIndex (3, kMute), 1.0f);

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    // 144000 / 512 rounds down to 281 blocks, just under three seconds of audio, which gives the
    // engine time to start and fill in its display state.
    for (int b = 0; b < 48000 * 3 / 512; ++b)
        processor->processBlock (audio, midi);
    // The display state is copied once, so every skin is painted from the same moment of playback.
    keys->display = processor->engine.readDisplay();
    ASSERT_TRUE (keys->display.running);

    for (int s = 0; s < kNumSkins; ++s)
    {
        SCOPED_TRACE (s);
        useSkin (s);
        const auto& p = getPalette (s);
        // Drawn at twice the size, so key positions are doubled before they are used to look up
        // pixels.
        const auto img = test::paintAlone (*keys, 2.0f);
        // On the panel it sits on, as in the window.
        juce::Image shown (juce::Image::ARGB, img.getWidth(), img.getHeight(), true);
        {
            juce::Graphics g (shown);
            g.fillAll (p.colour (1));
            g.drawImageAt (img, 0, 0);
        }
        test::writePng (shown, juce::File::getCurrentWorkingDirectory().getChildFile (
                                   "views-trigkeys-" + getSkinName (s).replace (" ", "-") + ".png"));

        // A lit trig's LED is the accent colour; a step without a trig keeps it dim.
        const auto lit = keys->lookOf (stepKey (5));
        ASSERT_TRUE (lit.lit);
        // For slot 5 the key starts at 366 + 5 * 47.125 = 601.625, its inner centre is 623.1875,
        // and doubling gives pixel 1246. The LED's height of 25.5 becomes row 51.
        const auto ledCentre = juce::Point<float> (lit.x + 1 + (lit.width - 2) / 2, 25.5f) * 2.0f;
        // Where playback stops decides whether this step is flashing just then, so the expected
        // colour follows the look instead of assuming either state.
        EXPECT_LT (test::distance (img.getPixelAt ((int) ledCentre.x, (int) ledCentre.y), lit.flash ? p.colour (9).brighter (0.5f) : p.colour (9)), 40);
        // The held key is outlined in amber.
        const auto held = keys->lookOf (stepKey (11));
        // Searches a thin band along the key's top edge, 4 points high and doubled for the image.
        // The amber is a fixed colour, not taken from the palette, so one value serves every skin;
        // more than 10 near matches are required so that a few stray pixels do not pass as the
        // outline.
        EXPECT_GT (test::countNear (img, juce::Rectangle<float> (held.x, 17, held.width, 4).toNearestInt() * 2,
                                    juce::Colour (0xffffb02a), 60),
                   10);
    }
}
