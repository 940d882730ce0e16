// The step keys on a desktop, driven by real mouse events: the press matrix, drag
// painting inside the press's undo step, and press and hold while other things happen.
#include "../lookandfeel/GuiRig.h"
#include "support/DesktopRig.h"
#include "support/TempHome.h"

#include "midimap/MidiFeedback.h"
#include "model/PatternTree.h"
#include "model/PelquenPresets.h"
#include "model/UndoNames.h"
#include "processor/Processor.h"
#include "views/TrigKeys.h"

using namespace vesk;
using namespace vesk::pelquen;
using namespace vesk::pelquen::ui;
using namespace vesk::pelquen::ui::trigkeys;
using test::DesktopRig;

namespace
{
// The component's size and the size handed to keyBox. Both come from these constants, so a point
// computed by centre lands on the key it was meant for.
constexpr int kW = 1124, kH = 92;
constexpr int kHoldWaitMs = 600; // comfortably past the 380 ms hold
constexpr int kStallMs = 5000;   // how long a loaded machine may keep the hold waiting

// Slots count from 0 within the shown page: slot 2 is step 3 on page 0. Lower key numbers go to
// the tracks (keys 0 to 3) and the pages (keys 4 to 7).
int stepKey (int slot) { return kFirstStepKey + slot; }

// Reduces undo names to their labels, order kept, because a stamped name differs from run to run
// and cannot be compared with a literal.
juce::StringArray labels (const juce::StringArray& names)
{
    juce::StringArray out;
    for (const auto& n : names)
        out.add (undoLabelOf (n));
    return out;
}

// A stamp of 0 or less counts as no stamp.
bool stamped (const juce::String& name) { return undoStampOf (name) > 0; }

// The keys on the desktop with the callbacks the editor installs: the hold callback
// writes the held step and its page back, as the editor's holdStep does.
class KeysOnDesktop : public test::LookRig
{
protected:
    // Builds from the inside out: the keys refer to the processor and the rig to the keys, so each
    // must exist before the next is made.
    void SetUp() override
    {
        LookRig::SetUp();
        processor = std::make_unique<VeskPelquenProcessor>();
        processor->prepareToPlay (48000.0, 512);
        processor->setPatternTo (Pattern {}, {});
        // Cleared after the empty pattern is set, so that a test starts with no undo steps of the
        // fixture's own making.
        processor->undoManager.clearUndoHistory();

        keys = std::make_unique<TrigKeys<VeskPelquenProcessor>> (*processor);
        keys->setSize (kW, kH);
        keys->onTrack = [this] (int t) { tracks.push_back (t); };
        keys->onPage = [this] (int p) { pages.push_back (p); };
        keys->onHold = [this] (int s)
        {
            // The argument is logged as it came, before any clamping, so letting go of a step
            // shows up as -1 in the log.
            holds.push_back (s);
            // Any negative step means nothing is held, and a step past the last of the four pages
            // is cut to 63. The page follows the held step: step index 20 gives page 1.
            keys->heldStep = s < 0 ? -1 : juce::jmin (s, 63);
            if (s >= 0)
                keys->page = keys->heldStep / 16;
            // Runs after the held step is written, still inside the callback, so a test can sample
            // values at the very moment of the hold.
            if (atHold)
                atHold();
        };
        rig = std::make_unique<DesktopRig> (*keys);
    }

    // Undoes SetUp in reverse: the rig goes before the keys it drives, and the keys before the
    // processor they refer to.
    void TearDown() override
    {
        rig.reset();
        keys.reset();
        processor->releaseResources();
        processor.reset();
        LookRig::TearDown();
    }

    juce::Point<float> centre (int key) const { return keyBox (key, (float) kW, (float) kH).getCentre(); }

    // What the pattern tree holds; the decoded bank follows at the processor's tick.
    Step step (int track, int i)
    {
        // Looks in the pattern slot the processor is on now, and decodes the node afresh at each
        // call, so an edit shows at once.
        return tree::readStep (tree::stepNode (tree::trackNode (processor->patterns, processor->patternSlot(), track), i));
    }
    // An ordinary edit that leaves its own undo step. Tests that compare histories take their
    // snapshot after calling this.
    void put (int track, int i, const Step& s) { processor->setStep (track, i, s, "SETUP", true); }

    // Gives the value in the parameter's own units, such as 900 for a cutoff, and not the host's 0
    // to 1.
    float plain (int index) const { return processor->rawValues[(size_t) index]->load(); }
    // Moves a parameter as a host or a control would, inside a change gesture. The setter takes 0
    // to 1, hence the conversion from plain units.
    void setPlain (int index, float value)
    {
        auto* p = processor->params[(size_t) index];
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        p->endChangeGesture();
    }

    juce::StringArray undoNames() const { return processor->undoManager.getUndoDescriptions(); }
    juce::StringArray redoNames() const { return processor->undoManager.getRedoDescriptions(); }

    // Presses step 3 of the chosen track and keeps the button down past the hold; what
    // happens meanwhile runs `atMs` after the press, before the hold.
    void holdStep3 (const std::function<void()>& meanwhile = {}, int atMs = 40)
    {
        // The release below uses this same point, so the pointer never leaves the key and no drag
        // ends the wait for the hold.
        const auto at = centre (stepKey (2));
        rig->press (at);
        if (meanwhile)
        {
            // Waiting here runs the message loop with the button down, so the hold's timer is
            // already counting when the interruption comes. The check after it proves that the
            // interruption still precedes the hold.
            DesktopRig::wait (atMs);
            ASSERT_TRUE (holds.empty()) << "the machine stalled past the hold";
            meanwhile();
        }
        // Waits for the hold itself and not for a fixed time, so a slow machine delays the test
        // without failing it.
        EXPECT_TRUE (DesktopRig::waitFor ([this] { return ! holds.empty(); }, kStallMs));
        // Gives messages posted by the hold time to arrive while the button is still down.
        DesktopRig::wait (50);
        rig->release (at);
    }

    // A plain member, so it is constructed before SetUp makes the processor and outlives it.
    test::TempHome home;
    std::unique_ptr<VeskPelquenProcessor> processor;
    std::unique_ptr<TrigKeys<VeskPelquenProcessor>> keys;
    std::unique_ptr<DesktopRig> rig;
    // The arguments of the callbacks in order of arrival. Comparing a whole vector also proves
    // that the callback ran exactly once.
    std::vector<int> tracks, pages, holds;
    // Empty unless a test sets it.
    std::function<void()> atHold;
};
} // namespace

//==============================================================================
TEST_F (KeysOnDesktop, PressMatrix)
{
    using juce::ModifierKeys;
    const auto leftClick = DesktopRig::left;
    const auto right = DesktopRig::right;
    const auto alt = DesktopRig::withLeft (ModifierKeys::altModifier);
    const auto shift = DesktopRig::withLeft (ModifierKeys::shiftModifier);
    const auto ctrl = DesktopRig::withLeft (ModifierKeys::ctrlModifier);

    // What a click should do. Below, each effect has its own check, followed by checks that the
    // other effects stayed away.
    enum class Effect
    {
        chooseTrack,
        choosePage,
        flipMute,
        flipTrig,
        clearLocks,
        hold,
        menu
    };
    struct Row
    {
        const char* what;
        int key;
        ModifierKeys mods;
        int held;          // the held step before the click
        Effect effect;
        int value;         // track, page or hold
        const char* undo;  // the new undo step's label, nullptr for none
        bool stampedName;
    };
    const int step3 = stepKey (2);
    // In order: the mute rows flip IV on, then off again; the trig rows flip step 3 on, then off.
    const Row rows[] = {
        { "track key", 3, leftClick, -1, Effect::chooseTrack, 3, nullptr, false },
        { "track key, shift", 3, shift, -1, Effect::chooseTrack, 3, nullptr, false },
        { "track key while a step is held", 1, leftClick, 5, Effect::chooseTrack, 1, nullptr, false },
        { "track key, option", 3, alt, -1, Effect::flipMute, 3, "IV  MUTE", false },
        { "track key, right button", 3, right, -1, Effect::flipMute, 3, "IV  UNMUTE", false },
        { "track key, ctrl", 1, ctrl, -1, Effect::flipMute, 1, "II  MUTE", false },
        { "page key", 5, leftClick, -1, Effect::choosePage, 1, nullptr, false },
        { "page key, right button", 6, right, -1, Effect::choosePage, 2, nullptr, false },
        { "page key, option", 7, alt, -1, Effect::choosePage, 3, nullptr, false },
        { "step key", step3, leftClick, -1, Effect::flipTrig, 0, "I  STEP 3  TRIG", true },
        { "step key on a trig", step3, leftClick, -1, Effect::flipTrig, 0, "I  STEP 3  NO TRIG", true },
        { "step key, option", step3, alt, -1, Effect::clearLocks, 0, "CLEAR LOCKS  I  STEP 3", true },
        { "step key, option, held", step3, alt, 5, Effect::clearLocks, 0, "CLEAR LOCKS  I  STEP 3", true },
        { "step key, shift", step3, shift, -1, Effect::hold, 2, nullptr, false },
        { "step key while another is held", step3, leftClick, 5, Effect::hold, -1, nullptr, false },
        { "step key while it is held", step3, leftClick, 2, Effect::hold, -1, nullptr, false },
        { "step key, shift, another held", step3, shift, 5, Effect::hold, 2, nullptr, false },
        { "step key, shift, itself held", step3, shift, 2, Effect::hold, -1, nullptr, false },
        { "step key, right button", step3, right, -1, Effect::menu, 0, nullptr, false },
        { "step key, ctrl", step3, ctrl, -1, Effect::menu, 0, nullptr, false },
        { "step key, right button, held", step3, right, 5, Effect::menu, 0, nullptr, false },
    };

    // The rows share one processor. The lock, page, held step and logs are set anew for each, but
    // the trig and the mutes carry over, which is why the order of the rows matters.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Locks to clear, so the clearing is an undo step of its own.
        auto locked = step (0, 2);
        locked.setLock (kCutoff, 900.0f);
        put (0, 2, locked);
        // The page rows leave another page showing. On page 1 the key for slot 2 would be step 19,
        // and the step rows would edit the wrong step.
        keys->page = 0;
        keys->heldStep = row.held;
        tracks.clear();
        pages.clear();
        holds.clear();
        // Taken after the lock is written, so it holds the step exactly as the click finds it.
        const auto before = step (0, 2);
        const float muteBefore = plain (paramIndex (row.value, kMute));
        // Counted after the setup edit above, so only steps made by the click itself show as new.
        const int undoBefore = undoNames().size();

        // A menu opens at the press; seen before the release, which a menu may take as
        // a click outside it.
        rig->press (centre (row.key), row.mods);
        EXPECT_EQ (keys->pressedKey, row.key) << "the press reached the key";
        const bool menuAtPress = DesktopRig::closeMenus();
        rig->release (centre (row.key));
        // Lets callbacks and updates that the click posted run before the results are read.
        DesktopRig::wait (30);

        switch (row.effect)
        {
            case Effect::chooseTrack: EXPECT_EQ (tracks, std::vector<int> { row.value }); break;
            case Effect::choosePage:
                EXPECT_EQ (pages, std::vector<int> { row.value });
                EXPECT_EQ (keys->page, row.value);
                break;
            // A mute is a 0 or 1 parameter, so the click must land on the opposite of the value
            // read before it.
            case Effect::flipMute: EXPECT_EQ (plain (paramIndex (row.value, kMute)), muteBefore < 0.5f ? 1.0f : 0.0f); break;
            case Effect::flipTrig: EXPECT_NE (step (0, 2).trig, before.trig); break;
            case Effect::clearLocks:
                EXPECT_TRUE (step (0, 2).locks[0].isEmpty());
                // Clearing locks must not touch the trig, although the same key without the
                // modifier flips it.
                EXPECT_EQ (step (0, 2).trig, before.trig);
                break;
            case Effect::hold: EXPECT_EQ (holds, std::vector<int> { row.value }); break;
            case Effect::menu: EXPECT_TRUE (menuAtPress); break;
        }
        if (row.effect != Effect::flipTrig && row.effect != Effect::clearLocks)
        {
            EXPECT_TRUE (step (0, 2) == before) << "the step is left alone";
        }
        if (row.effect != Effect::chooseTrack)
        {
            EXPECT_TRUE (tracks.empty());
        }
        // Covers the rows with step 6 already held too: choosing a track, clearing locks or
        // opening a menu must not report a change of hold.
        if (row.effect != Effect::hold)
        {
            EXPECT_TRUE (holds.empty());
        }
        if (row.effect != Effect::menu)
        {
            EXPECT_FALSE (menuAtPress);
        }

        const auto names = undoNames();
        if (row.undo == nullptr)
        {
            EXPECT_EQ (names.size(), undoBefore) << names.joinIntoString (" / ");
        }
        else
        {
            // Stops here on a wrong count, so names[0], the newest step, is only read when it
            // exists and belongs to this click.
            ASSERT_EQ (names.size(), undoBefore + 1) << names.joinIntoString (" / ");
            if (row.stampedName)
            {
                EXPECT_EQ (undoLabelOf (names[0]), row.undo);
                EXPECT_TRUE (stamped (names[0]));
            }
            else
                EXPECT_EQ (names[0], row.undo) << "named without a time";
        }
    }
}

//==============================================================================
TEST_F (KeysOnDesktop, DragPaintsThePressStateIntoThePressUndoStep)
{
    const int undoBefore = undoNames().size();
    rig->press (centre (stepKey (2)));
    // Two drag events fall on each key, 6 pixels either side of its centre. The second must leave
    // the step on: painting sets a state and does not toggle.
    for (int slot = 3; slot <= 7; ++slot)
    {
        rig->drag (centre (stepKey (slot)).translated (-6, 0));
        rig->drag (centre (stepKey (slot)).translated (6, 0));
    }
    rig->release (centre (stepKey (7)));
    DesktopRig::wait (50);

    for (int i = 2; i <= 7; ++i)
        EXPECT_TRUE (step (0, i).trig) << "step " << i + 1;
    // The step just past the last key reached, so the painting covers no more than the pointer
    // did.
    EXPECT_FALSE (step (0, 8).trig);
    EXPECT_TRUE (holds.empty()) << "reaching step 4 ended the chance of a hold";

    const auto names = undoNames();
    ASSERT_EQ (names.size(), undoBefore + 1) << names.joinIntoString (" / ");
    EXPECT_EQ (undoLabelOf (names[0]), "I  STEP 3  TRIG");
    // The painted steps must not open an undo step of their own next to the press's.
    EXPECT_FALSE (labels (names).contains ("CHANGE"));

    processor->undoManager.undo();
    for (int i = 2; i <= 7; ++i)
        EXPECT_FALSE (step (0, i).trig) << "one undo takes back the press and the drag, step " << i + 1;
}

TEST_F (KeysOnDesktop, PaintingOffChangesOnlyTheTrig)
{
    // Every field set here differs from a fresh step, so painting that resets one of them shows in
    // the comparison below.
    Step busy;
    busy.trig = true;
    busy.accent = true;
    busy.slide = true;
    busy.cond = 3;
    busy.micro = -5;
    busy.setLock (kResonance, 0.4f);
    for (int i = 2; i <= 4; ++i)
        put (0, i, busy);

    // Pressing a lit step turns it off, and that state is what the drag then carries to the
    // following keys.
    rig->press (centre (stepKey (2)));
    rig->drag (centre (stepKey (3)));
    rig->drag (centre (stepKey (4)));
    // Counts single actions and not undo steps, since even a needless write would join the same
    // transaction and leave the number of steps unchanged.
    const int actions = processor->undoManager.getNumActionsInCurrentTransaction();
    rig->drag (centre (stepKey (5))); // already off: nothing to write
    EXPECT_EQ (processor->undoManager.getNumActionsInCurrentTransaction(), actions);
    rig->release (centre (stepKey (5)));

    const auto clicked = step (0, 2);
    EXPECT_FALSE (clicked.trig || clicked.accent || clicked.slide || clicked.cond != 0 || clicked.micro != 0)
        << "the click's own toggle clears accent, slide, condition and micro";
    EXPECT_FALSE (clicked.locks[0].isEmpty()) << "but keeps the locks";
    for (int i = 3; i <= 4; ++i)
    {
        // The painted steps must equal the original in everything but the trig, unlike the clicked
        // one.
        auto expected = busy;
        expected.trig = false;
        EXPECT_TRUE (step (0, i) == expected) << "step " << i + 1;
    }
}

//==============================================================================
// Press and hold: the trig as before the press, nothing else reverted, and no trig step
// left among the performed steps.
TEST_F (KeysOnDesktop, HoldTakesTheToggleBack)
{
    const auto before = step (0, 2);
    const auto undoBefore = undoNames();

    rig->press (centre (stepKey (2)));
    // Checked before the message loop runs again: the flip belongs to the press itself, not to the
    // release or the timer.
    EXPECT_TRUE (step (0, 2).trig) << "the press flips at once";
    EXPECT_TRUE (holds.empty());
    EXPECT_TRUE (DesktopRig::waitFor ([this] { return ! holds.empty(); }, kStallMs));

    EXPECT_EQ (holds, std::vector<int> { 2 });
    EXPECT_TRUE (step (0, 2) == before);
    EXPECT_TRUE (keys->lookOf (stepKey (2)).held);
    EXPECT_EQ (keys->lookOf (stepKey (2)).subLabel, "HELD");
    // Leaves the held key on purpose. Before the hold this move would have painted; now it must
    // not.
    rig->drag (centre (stepKey (4)));
    rig->release (centre (stepKey (4)));
    EXPECT_FALSE (step (0, 4).trig) << "after the hold the gesture paints nothing";

    // Compares full names, stamps included, so the older steps must be the same ones and not
    // look-alikes.
    EXPECT_EQ (undoNames(), undoBefore);
    // With nothing to redo before the press, the undone toggle waits on the redo side
    // until the next edit, as any undone step does.
    EXPECT_EQ (labels (redoNames()), juce::StringArray ("I  STEP 3  TRIG"));
    setPlain (paramIndex (0, kCutoff), 500.0f);
    // Flushes the changed parameter into the value tree now, where the undo manager records it. A
    // newly recorded action is what drops the redo side.
    processor->apvts.copyState();
    EXPECT_TRUE (redoNames().isEmpty());
}

TEST_F (KeysOnDesktop, HoldKeepsWhatCouldBeRedone)
{
    // Edits another track and undoes it, leaving exactly one step to redo before the press.
    put (1, 0, Step { true });
    processor->undoManager.undo();
    const auto redoBefore = redoNames();
    const auto undoBefore = undoNames();
    ASSERT_EQ (redoBefore.size(), 1);

    holdStep3();

    EXPECT_EQ (holds, std::vector<int> { 2 });
    EXPECT_FALSE (step (0, 2).trig);
    EXPECT_EQ (undoNames(), undoBefore);
    // The press is an edit, and an edit normally discards what could be redone, so the hold has to
    // bring it back along with the old trig.
    EXPECT_EQ (redoNames(), redoBefore) << "the history is as it was before the press";
}

TEST_F (KeysOnDesktop, HoldWhileAutomationMovesAParameter)
{
    const int cutoff = paramIndex (0, kCutoff);
    setPlain (cutoff, 300.0f);
    // Writes the 300 into the tree before the history is cleared. It is then the starting point
    // that the undo at the end returns to, and not an undo step itself.
    processor->apvts.copyState();
    processor->undoManager.clearUndoHistory();
    float cutoffAtHold = 0.0f;
    // Sampled inside the hold callback, so a value wrongly reverted there shows even if it were
    // put right later.
    atHold = [&] { cutoffAtHold = plain (cutoff); };

    holdStep3 ([&] { setPlain (cutoff, 2400.0f); });

    EXPECT_EQ (holds, std::vector<int> { 2 });
    EXPECT_FALSE (step (0, 2).trig);
    EXPECT_NEAR (cutoffAtHold, 2400.0f, 1.0f) << "the move is not undone";
    EXPECT_NEAR (plain (cutoff), 2400.0f, 1.0f);

    // The move stays an undo step of its own, no longer named as a trig.
    const auto names = undoNames();
    ASSERT_EQ (names.size(), 1);
    EXPECT_FALSE (undoLabelOf (names[0]).contains ("TRIG"));
    // Undoing the move must bring back the old cutoff without bringing back the trig that the hold
    // removed.
    processor->undoManager.undo();
    EXPECT_NEAR (plain (cutoff), 300.0f, 1.0f);
    EXPECT_FALSE (step (0, 2).trig);
}

TEST_F (KeysOnDesktop, HoldWhileThePadDriveMoves)
{
    processor->pad->setDrive (true);
    // Flushes and clears after the drive is switched on, so that switching it on is not among the
    // steps looked at below.
    processor->apvts.copyState();
    processor->undoManager.clearUndoHistory();
    auto* axisX = processor->pad->axes[0];
    ASSERT_NE (axisX, nullptr);
    float xAtPress = 0.0f, xAtHold = 0.0f;
    atHold = [&] { xAtHold = axisX->getValue(); };

    // Only reads the axis, 1 ms after the press, which leaves nearly the whole hold time for the
    // drive to move it away from that value.
    holdStep3 ([&] { xAtPress = axisX->getValue(); }, 1);

    EXPECT_EQ (holds, std::vector<int> { 2 });
    EXPECT_FALSE (step (0, 2).trig);
    EXPECT_NE (xAtHold, xAtPress) << "the drive's moves are not undone";
    for (const auto& label : labels (undoNames()))
        EXPECT_FALSE (label.contains ("TRIG")) << label;
    processor->pad->setDrive (false);
}

TEST_F (KeysOnDesktop, HoldWhileAProgramChangeLoadsAPreset)
{
    const auto& presets = getFactoryPresets();
    int k = 1;
    while (k < (int) presets.size() && presets[(size_t) k].pattern.tracks[0].steps[2].trig)
        ++k;
    ASSERT_LT (k, (int) presets.size());

    holdStep3 ([&]
               {
                   // Two channels of 512 samples, the block size given to prepareToPlay.
                   juce::AudioBuffer<float> audio (2, 512);
                   juce::MidiBuffer midi;
                   midi.addEvent (juce::MidiMessage::programChange (1, k), 0);
                   processor->processBlock (audio, midi);
               });

    EXPECT_EQ (holds, std::vector<int> { 2 });
    EXPECT_EQ (processor->presetName, presets[(size_t) k].name) << "the program change was taken";
    EXPECT_EQ (labels (undoNames())[0], "PRESET  " + presets[(size_t) k].name) << "and is not undone";
    // The step must be the preset's in full. Writing back the step from before the press would
    // overwrite part of the loaded pattern.
    EXPECT_TRUE (step (0, 2) == presets[(size_t) k].pattern.tracks[0].steps[2]);
    const int cutoff = paramIndex (0, kCutoff);
    EXPECT_NEAR (plain (cutoff), presets[(size_t) k].values[(size_t) cutoff], 1.0f);
}

TEST_F (KeysOnDesktop, HoldAfterAMidiUndo)
{
    // An older edit that would be lost if the hold undid one step too many.
    put (1, 0, Step { true });
    const auto undoBefore = undoNames();

    holdStep3 ([&] { processor->performMidiAction (actionUndo); });

    EXPECT_EQ (holds, std::vector<int> { 2 });
    EXPECT_FALSE (step (0, 2).trig);
    EXPECT_EQ (undoNames(), undoBefore) << "the MIDI UNDO took the toggle; nothing older goes";
    // Read from the decoded bank this time, which has had the whole hold to catch up with the
    // tree.
    EXPECT_TRUE (processor->bank.patterns[0].tracks[1].steps[0].trig);
}

TEST_F (KeysOnDesktop, HoldAfterANewerEdit)
{
    // Changes a copy with slot 1 filled, which changeShores then applies as an edit newer than the
    // press.
    auto shores = processor->shores;
    shores[1] = vivuri::Shore { "LATER", {} };

    holdStep3 ([&] { processor->changeShores (shores, "SHORE B  LATER"); });

    EXPECT_EQ (holds, std::vector<int> { 2 });
    EXPECT_FALSE (step (0, 2).trig) << "the step is as before the press";
    EXPECT_TRUE (processor->shores[1].has_value()) << "the newer edit stays";
    const auto names = labels (undoNames());
    ASSERT_GE (names.size(), 3);
    // The toggle is no longer the newest step, so undoing would take the newer edit first. The old
    // step is written back as an edit of its own instead, giving HOLD, SHORE B, TRIG from newest
    // to oldest.
    EXPECT_EQ (names[0], "I  STEP 3  HOLD");
    EXPECT_EQ (names[1], "SHORE B  LATER");

    // Takes back only the HOLD edit, so the trig from the press returns and the shore stays.
    processor->undoManager.undo();
    EXPECT_TRUE (step (0, 2).trig) << "undo goes back one step at a time";
    EXPECT_TRUE (processor->shores[1].has_value());
}

TEST_F (KeysOnDesktop, ReleaseBeforeTheHoldKeepsTheFlip)
{
    // Nothing runs the message loop while the key is down, so however busy the machine,
    // the release comes before the hold's timer.
    rig->press (centre (stepKey (2)));
    ASSERT_TRUE (keys->isTimerRunning()) << "the press waits for a hold";
    rig->release (centre (stepKey (2)));
    EXPECT_FALSE (keys->isTimerRunning()) << "the release ends the wait";
    // Longer than the hold time, so a timer that survived the release would have fired by the end.
    DesktopRig::wait (kHoldWaitMs);
    EXPECT_TRUE (step (0, 2).trig);
    EXPECT_TRUE (holds.empty());
    EXPECT_EQ (labels (undoNames())[0], "I  STEP 3  TRIG");
}

TEST_F (KeysOnDesktop, ADragAwayAndBackNeverHolds)
{
    rig->press (centre (stepKey (2)));
    rig->drag (centre (stepKey (3)));
    rig->drag (centre (stepKey (2)));
    DesktopRig::wait (kHoldWaitMs);
    EXPECT_TRUE (holds.empty()) << "the timer stopped at step 4 and does not start again";
    rig->release (centre (stepKey (2)));
    // Coming back to the pressed key paints the press's state again, which is on, and does not
    // flip it off.
    EXPECT_TRUE (step (0, 2).trig);
    EXPECT_TRUE (step (0, 3).trig);
}

TEST_F (KeysOnDesktop, StepsBeyondTheLengthCanStillBeEdited)
{
    // With a length of 5, slot 9 is step 10, well past the end. The key must look dim before the
    // click for the test to mean anything.
    auto pattern = processor->bank.patterns[0];
    pattern.tracks[0].length = 5;
    processor->setPatternTo (pattern, "SETUP");
    ASSERT_TRUE (keys->lookOf (stepKey (9)).dim);

    rig->click (centre (stepKey (9)));
    EXPECT_TRUE (step (0, 9).trig);
    EXPECT_FALSE (keys->lookOf (stepKey (9)).lit) << "but they never show their trig";
}

TEST_F (KeysOnDesktop, HoverFollowsThePointer)
{
    rig->move (centre (stepKey (4)));
    EXPECT_EQ (keys->hoverKey, stepKey (4));
    EXPECT_TRUE (keys->lookOf (stepKey (4)).hover);
    // A point inside the component but on no key, so the hover must clear and not stay on the last
    // key.
    rig->move ({ 160.0f, 40.0f });
    EXPECT_EQ (keys->hoverKey, -1);
}
