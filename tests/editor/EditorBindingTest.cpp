/*
 * Checks that the editor's widgets and the processor's parameters agree, for the 56 controls that
 * the four tracks share and for the global ones. Most of the traffic is one way at a time: a test
 * sets a parameter and reads the widget, or moves a widget and reads the parameter, a step's lock
 * or the undo label. A track control takes over a changed parameter when it is refreshed, not at
 * the change itself, so the order of set, refresh and read matters. Clicks sent by triggerClick
 * and the editor's timer need the message loop to run before their effect can be read.
 */
#include "support/EditorOnDesktop.h"

#include "editor/TrackRange.h"
#include "model/KnobMapping.h"
#include "model/UndoNames.h"

#include <algorithm>
#include <set>

using namespace vesk::pelquen;
using vesk::test::EditorOnDesktop;
using vesk::test::HostView;
using Key = VeskPelquenEditor::Key;

namespace
{
// The parameter's index as a host listener is given it, which is what HostView records; it is not
// taken to equal the value index.
int hostIndex (VeskPelquenProcessor& p, int index) { return p.params[(size_t) index]->getParameterIndex(); }

juce::String lastUndoLabel (VeskPelquenProcessor& p) { return ui::undoLabelOf (p.undoManager.getUndoDescription()); }
} // namespace

// Tests that choose no track themselves rely on track 0 being the chosen one when the editor
// opens.
struct EditorBinding : EditorOnDesktop
{
    void SetUp() override { open(); }
};

TEST_F (EditorBinding, FiftySixTrackControlsOnePerEntry)
{
    auto& controls = editor->trackControls;
    ASSERT_EQ (controls.size(), 56u);
    // The set drops duplicates, so 56 entries from 56 controls means that no two controls share an
    // entry.
    std::set<int> entries;
    int knobs = 0, boxes = 0, toggles = 0;
    for (const auto& c : controls)
    {
        entries.insert (c.entry);
        // A failed cast gives null, so each comparison adds 1 or 0. The totals below, 43 + 11 + 2,
        // account for all 56 controls.
        knobs += dynamic_cast<VeskPelquenEditor::Knob*> (c.widget) != nullptr;
        boxes += dynamic_cast<juce::ComboBox*> (c.widget) != nullptr;
        toggles += dynamic_cast<VeskPelquenEditor::Key*> (c.widget) != nullptr;
        EXPECT_EQ (c.widget->getParentComponent(), &editor->content);
        EXPECT_TRUE (c.widget->isVisible());
        EXPECT_FALSE (c.dragging);
    }
    EXPECT_EQ (entries.size(), 56u);
    EXPECT_EQ (knobs, 43);
    EXPECT_EQ (boxes, 11);
    EXPECT_EQ (toggles, 2);
    const auto isTrackControl = [&controls] (const juce::Component* w)
    { return std::any_of (controls.begin(), controls.end(), [w] (const auto& c) { return c.widget == w; }); };
    // Captions are kept for other widgets too, so they are filtered first; the 43 left equal the
    // number of knobs.
    EXPECT_EQ (std::count_if (editor->captions.begin(), editor->captions.end(),
                              [&] (const auto& c) { return isTrackControl (c.first); }), 43);
    // Comparing addresses shows that the named key members are the very widgets listed for these
    // entries, not a second pair.
    EXPECT_EQ (&widgetOf<juce::Button> (kMute), &editor->muteKey);
    EXPECT_EQ (&widgetOf<juce::Button> (kSync), &editor->syncKey);
    // Track controls have no attachments and no heard lists of their own: a knob of the
    // chosen track follows its parameter only through the refresh.
    for (const auto& [knob, index] : editor->heardKnobs)
        EXPECT_FALSE (isTrackControl (knob)) << index;
    auto& cutoff = widgetOf<juce::Slider> (kCutoff);
    // Read before the parameter moves: the knob must still show this value after the change and
    // take 2345 at the refresh.
    const double shown = cutoff.getValue();
    setPlain (paramIndex (editor->chosenTrack(), kCutoff), 2345.0f);
    EXPECT_EQ (cutoff.getValue(), shown);
    editor->refreshTrackControls();
    EXPECT_NEAR (cutoff.getValue(), 2345.0, 0.5);
}

TEST_F (EditorBinding, MidiTargetsFollowTheChosenTrack)
{
    for (int t = 0; t < 4; ++t)
    {
        editor->selectTrack (t);
        for (const auto& c : editor->trackControls)
        {
            // Entries 0 to 50 lie in blocks of 51 per track, and entries 51 to 55 in blocks of 5
            // that start at 234. Track 2, entry 10 gives 51 * 2 + 10 = 112; track 3, entry 55
            // gives 234 + 15 + 4 = 253.
            const int expected = c.entry <= 50 ? 51 * t + c.entry : 234 + 5 * t + (c.entry - 51);
            EXPECT_EQ ((int) c.widget->getProperties()["midiTarget"], expected) << "track " << t << " entry " << c.entry;
        }
    }
}

TEST_F (EditorBinding, KnobRangesMatchTheParameters)
{
    for (const auto& c : editor->trackControls)
    {
        auto* k = dynamic_cast<juce::Slider*> (c.widget);
        if (k == nullptr)
            continue;
        const auto& spec = getTrackSpec (c.entry);
        SCOPED_TRACE (spec.name);
        EXPECT_EQ (k->getMinimum(), spec.min);
        EXPECT_EQ (k->getMaximum(), spec.max);
        // An interval of 0 means no snapping, while parameters of the other kinds move in whole
        // numbers.
        EXPECT_EQ (k->getInterval(), spec.kind == kReal ? 0.0 : 1.0);

        // The same skew as JUCE's own centre skew, and the same travel as the knob mapping.
        juce::Slider reference;
        // The reference gets no interval, as its skew alone is compared.
        reference.setRange (spec.min, spec.max);
        // The skew is log 0.5 / log of the centre's share of the range, which is of no use when
        // the centre sits on either end; such a knob must keep the plain skew of 1. For a range of
        // 0 to 10 with centre 2.5 it is log 0.5 / log 0.25 = 0.5.
        if (spec.kind == kReal && spec.centre > spec.min && spec.centre < spec.max)
        {
            reference.setSkewFactorFromMidPoint (spec.centre);
            EXPECT_NEAR (k->proportionOfLengthToValue (0.5), spec.centre, 1.0e-6 * (spec.max - spec.min));
        }
        EXPECT_DOUBLE_EQ (k->getSkewFactor(), reference.getSkewFactor());
        EXPECT_FALSE (k->isSymmetricSkew());
        if (spec.kind == kReal)
            for (double f : { 0.1, 0.37, 0.8 })
            {
                // f is a share of the plain range, not of the knob's travel. With the skew of 0.5
                // above, a tenth of the range lies at 0.1 to the power 0.5, about 0.316 of the
                // travel, so a mapping that forgot the skew would fail here.
                const double v = spec.min + f * (spec.max - spec.min);
                EXPECT_NEAR (k->valueToProportionOfLength (v), toKnob (paramIndex (0, c.entry), (float) v), 1.0e-4);
            }
    }
}

TEST_F (EditorBinding, SelectTrackClampsLightsItsKeyAndBringsTheTracksDefaults)
{
    struct Case { int asked, chosen; };
    // Numbers outside 0 to 3 land on the nearest track. Each case chooses another track than the
    // one before it, so a key left lit would be noticed.
    for (const auto& c : { Case { -1, 0 }, Case { 9, 3 }, Case { 2, 2 }, Case { 1, 1 } })
    {
        editor->selectTrack (c.asked);
        // The choice is held twice, by the processor and by its engine, and the two must agree.
        EXPECT_EQ (processor->currentTrack.load(), c.chosen);
        EXPECT_EQ (processor->engine.selectedTrack.load(), c.chosen);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (editor->trackKeys[(size_t) k].getToggleState(), k == c.chosen) << c.asked;
    }

    // The default note differs from track to track while the knob is shared, so selectTrack has to
    // renew the double-click value along with the shown one.
    const float notes[] { 36.0f, 48.0f, 55.0f, 60.0f };
    for (int t = 0; t < 4; ++t)
    {
        editor->selectTrack (t);
        EXPECT_EQ (widgetOf<juce::Slider> (kNote).getDoubleClickReturnValue(), notes[t]);
        EXPECT_EQ (widgetOf<juce::Slider> (kPan).getDoubleClickReturnValue(), getParamSpec (paramIndex (t, kPan)).def);
        EXPECT_EQ (widgetOf<juce::Slider> (kNote).getValue(), plain (paramIndex (t, kNote)));
    }

    // Choosing any track, the chosen one too, lets go of a held step.
    editor->holdStep (4);
    editor->selectTrack (1);
    EXPECT_EQ (editor->heldStep, -1);
}

TEST_F (EditorBinding, AKnobOfTrackTwoMovesOnlyTrackTwo)
{
    editor->selectTrack (1);
    float before[4];
    for (int t = 0; t < 4; ++t)
        before[t] = plain (paramIndex (t, kCutoff));

    // Sync notification runs the knob's callback before setValue returns, so the parameters can be
    // read on the next line without pumping messages.
    widgetOf<juce::Slider> (kCutoff).setValue (1234.0, juce::sendNotificationSync);

    EXPECT_NEAR (plain (paramIndex (1, kCutoff)), 1234.0f, 0.5f);
    for (int t : { 0, 2, 3 })
        EXPECT_EQ (plain (paramIndex (t, kCutoff)), before[t]);
}

TEST_F (EditorBinding, WhileAStepIsHeldTheKnobWritesALock)
{
    editor->selectTrack (1);
    editor->holdStep (4);
    // Taken before the turn, to show that a turn with a step held leaves the track's own value
    // alone.
    const float track = plain (paramIndex (1, kCutoff));
    auto& knob = widgetOf<juce::Slider> (kCutoff);

    knob.setValue (900.0, juce::sendNotificationSync);

    EXPECT_EQ (plain (paramIndex (1, kCutoff)), track);
    // The step had no locks, so the first one is expected in slot 0.
    EXPECT_EQ (stepOf (1, 4).locks[0].param, kCutoff);
    EXPECT_FLOAT_EQ (stepOf (1, 4).locks[0].value, 900.0f);
    EXPECT_TRUE (knob.getTextFromValue (900.0).endsWith ("  (LOCK)"));
    // Steps and tracks count from 0 in code and from 1 on screen: step 4 reads STEP 5 and track 1
    // reads TRACK II.
    EXPECT_TRUE (editor->statusText.startsWith ("STEP 5 HELD  |  TURN ANY KNOB OF TRACK II"));

    // The refresh shows the lock; another knob shows the track's own value.
    editor->refreshTrackControls();
    EXPECT_FLOAT_EQ ((float) knob.getValue(), 900.0f);
    EXPECT_FLOAT_EQ ((float) widgetOf<juce::Slider> (kResonance).getValue(), plain (paramIndex (1, kResonance)));

    // Releasing the step must also bring the knob back to the track's value, as no refresh is
    // called after this.
    editor->holdStep (-1);
    EXPECT_FALSE (knob.getTextFromValue (900.0).endsWith ("(LOCK)"));
    EXPECT_FLOAT_EQ ((float) knob.getValue(), track);
}

TEST_F (EditorBinding, OneUndoTakesALockDragBack)
{
    // The real mouse path: the editor on the desktop at scale 1, a drag up the CUTOFF knob.
    useDesignSize();
    putOnDesktop(); // the first tick has chosen the processor's track again
    editor->selectTrack (1);
    editor->holdStep (4);
    // Cleared after the track and step are set, so that the single undo step counted below can
    // come from the drag alone.
    processor->undoManager.clearUndoHistory();
    const float track = plain (paramIndex (1, kCutoff));

    // The table's rectangles are in design pixels; at scale 1 they can go to the pointer
    // unconverted.
    const auto centre = layout::trackEntryBounds (kCutoff).getCentre().toFloat();
    pointer->press (centre);
    // Fifteen moves of 4 pixels each, up to 60. Each move may write the lock anew, yet all of them
    // must end up in one undo step.
    for (int dy = 4; dy <= 60; dy += 4)
        pointer->drag (centre.translated (0.0f, (float) -dy));
    pointer->release (centre.translated (0.0f, -60.0f));

    EXPECT_FALSE (controlOf (kCutoff).dragging);
    EXPECT_EQ (plain (paramIndex (1, kCutoff)), track);
    ASSERT_EQ (stepOf (1, 4).locks[0].param, kCutoff);
    EXPECT_GT (stepOf (1, 4).locks[0].value, track);
    EXPECT_EQ (processor->undoManager.getUndoDescriptions().size(), 1);
    EXPECT_EQ (lastUndoLabel (*processor), "LOCK  II  STEP 5  CUTOFF");

    undo();
    // Undo has to remove the lock altogether, not set it to the track's value, because the step
    // had none before the drag.
    EXPECT_TRUE (stepOf (1, 4).locks[0].isEmpty());
    EXPECT_EQ (plain (paramIndex (1, kCutoff)), track);
    editor->removeFromDesktop();
}

// A knob's value bubble, while it is dragged, is a child of the design surface and never
// a window of its own.
TEST_F (EditorBinding, AKnobsValueBubbleLivesOnTheSurface)
{
    editor->setSize (1200, 1100);
    editor->addToDesktop (0);
    editor->setVisible (true);
    // The window may take a while to show, and a mouse event sent before then would reach nothing.
    waitFor ([&] { return editor->getPeer() != nullptr && editor->isShowing(); });
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);

    const struct { const char* name; juce::Slider* knob; } knobs[] {
        { "CUTOFF", dynamic_cast<juce::Slider*> (controlOf (kCutoff).widget) },
        { "TEMPO", &editor->tempoKnob },
        { "STEPS", &editor->stepsKnob },
    };
    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.name);
        ASSERT_NE (k.knob, nullptr);
        // Counted before the press: a bubble with a window of its own would raise the desktop's
        // count by one.
        const int windows = juce::Desktop::getInstance().getNumComponents();
        // The editor is the component on the desktop, so its own coordinates are the ones its peer
        // expects.
        const auto centre = editor->getLocalPoint (k.knob, k.knob->getLocalBounds().getCentre()).toFloat();
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        auto mouse = [&] (juce::Point<float> at, juce::ModifierKeys mods)
        {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
            pump (5);
        };
        mouse (centre, left);
        // The button stays in the modifiers while the point moves, which is what makes these moves
        // a drag.
        for (int dy = 4; dy <= 24; dy += 4)
            mouse (centre.translated (0.0f, (float) -dy), left);

        const juce::Component* bubble = nullptr;
        // Visibility is asked as well, since a bubble that is merely hidden would still be a child
        // of the surface.
        for (auto* c : editor->content.getChildren())
            if (dynamic_cast<juce::BubbleComponent*> (c) != nullptr && c->isVisible())
                bubble = c;
        // This check does not stop the test, so the button is still released below and the editor
        // still leaves the desktop.
        EXPECT_NE (bubble, nullptr);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windows);
        // No button in the modifiers means a release; without it the next knob would be pressed
        // with the button already down.
        mouse (centre.translated (0.0f, -24.0f), {});
    }
    editor->removeFromDesktop();
}

TEST_F (EditorBinding, TheTimerFollowsOnlyTrackChangesMadeElsewhere)
{
    // The first tick chooses the processor's track again, which would let go of a step held before
    // it.
    ASSERT_TRUE (waitForTicks (1));
    // Chosen here and held at once (a SHIFT-press on another track's strip dot does both).
    editor->selectTrack (2);
    editor->holdStep (9);
    ASSERT_TRUE (waitForTicks (3)); // ticks ran and left the hold alone
    EXPECT_EQ (editor->heldStep, 9);

    // Chosen elsewhere (the state restored, MIDI): the next tick follows and lets go.
    processor->currentTrack = 1;
    // Both signs are awaited together; if the wait runs out, the two checks after it tell which
    // one is missing.
    EXPECT_TRUE (waitFor ([&] { return editor->trackKeys[1].getToggleState() && editor->heldStep == -1; }));
    EXPECT_EQ (editor->trackKeys[1].getToggleState(), true);
    EXPECT_EQ (editor->heldStep, -1);
}

TEST_F (EditorBinding, DragEndEndsTheGestureItBeganWhenTheTrackChanged)
{
    HostView host;
    processor->addListener (&host);
    editor->selectTrack (1);
    auto& knob = widgetOf<juce::Slider> (kCutoff);

    // The knob's callbacks are called directly, so the order of drag start, track change and drag
    // end is fixed without a real mouse.
    knob.onDragStart();
    knob.setValue (700.0, juce::sendNotificationSync);
    editor->selectTrack (2); // keys 1 .. 4, say, while the mouse still holds the knob
    knob.onDragEnd();

    // Named as counted from one: this is the parameter of track index 1, where the drag began.
    const int trackTwo = hostIndex (*processor, paramIndex (1, kCutoff));
    // Compared with a list of one, so a second gesture fails as well as one on the wrong track.
    // Ending the gesture on the newly chosen track would leave the first one open in the host.
    EXPECT_EQ (host.begins, juce::Array<int> (trackTwo));
    EXPECT_EQ (host.ends, juce::Array<int> (trackTwo));
    EXPECT_FALSE (controlOf (kCutoff).dragging);
    // The listener is a local, so it must be taken off before it goes out of scope.
    processor->removeListener (&host);
}

TEST_F (EditorBinding, ARefreshNeverBecomesAnEdit)
{
    // These are set before the listener is added, so whatever it records can come from the refresh
    // alone.
    setPlain (paramIndex (0, kCutoff), 3000.0f);
    setPlain (paramIndex (0, kVca), 2.0f);
    setPlain (paramIndex (0, kMute), 1.0f);
    setPlain (paramIndex (0, kSync), 1.0f);

    HostView host;
    processor->addListener (&host);
    editor->refreshTrackControls();
    processor->removeListener (&host);

    EXPECT_TRUE (host.changes.isEmpty());
    EXPECT_NEAR (widgetOf<juce::Slider> (kCutoff).getValue(), 3000.0, 0.5);
    // Box item ids start at 1, since JUCE keeps 0 for nothing selected; the parameter's value 2 is
    // therefore id 3.
    EXPECT_EQ (widgetOf<juce::ComboBox> (kVca).getSelectedId(), 3);
    EXPECT_TRUE (editor->muteKey.getToggleState());
    EXPECT_TRUE (editor->syncKey.getToggleState());
    EXPECT_FALSE (editor->refreshing);
}

TEST_F (EditorBinding, ADraggedKnobStaysUnderTheMouseWhileBoxesAndKeysFollow)
{
    auto& knob = widgetOf<juce::Slider> (kResonance);
    const double held = knob.getValue();
    // Raises by hand the flag that marks a knob as held by the mouse.
    controlOf (kResonance).dragging = true;
    setPlain (paramIndex (0, kResonance), 0.9f);
    setPlain (paramIndex (0, kF2Type), 2.0f);
    editor->refreshTrackControls();
    // The knob is passed over although its parameter is now 0.9; the box changed in the same
    // refresh is not.
    EXPECT_EQ (knob.getValue(), held);
    EXPECT_EQ (widgetOf<juce::ComboBox> (kF2Type).getSelectedId(), 3);
    controlOf (kResonance).dragging = false;
    // The change missed during the drag is not lost: the first refresh after it reads the
    // parameter afresh.
    editor->refreshTrackControls();
    EXPECT_NEAR (knob.getValue(), 0.9, 1.0e-5);
}

TEST_F (EditorBinding, TogglesAndChoicesNameTheirUndoSteps)
{
    editor->selectTrack (2);
    editor->syncKey.triggerClick();
    // triggerClick posts its click, so nothing has changed until the message loop has run.
    ASSERT_TRUE (waitForPosted());
    EXPECT_GE (plain (paramIndex (2, kSync)), 0.5f);
    EXPECT_EQ (lastUndoLabel (*processor), "III  SYNC  ON");

    auto& dest = widgetOf<juce::ComboBox> (kLfo1Dest);
    // Choosing the item already selected sends no change, and the checks below would then prove
    // nothing.
    ASSERT_NE (dest.getSelectedItemIndex(), 5);
    dest.setSelectedItemIndex (5, juce::sendNotificationSync);
    EXPECT_EQ (plain (paramIndex (2, kLfo1Dest)), 5.0f);
    EXPECT_EQ (lastUndoLabel (*processor), "III  " + getTrackSpec (kLfo1Dest).name + "  DRIVE");

    // With a step held each choice is a lock of its own undo step.
    editor->holdStep (6);
    // Cleared here so that the count covers the two lock choices and not the earlier steps.
    processor->undoManager.clearUndoHistory();
    dest.setSelectedItemIndex (6, juce::sendNotificationSync);
    dest.setSelectedItemIndex (7, juce::sendNotificationSync);
    // Two choices for one step and one parameter stay two undo steps, where the moves of a knob
    // drag join into one.
    EXPECT_EQ (processor->undoManager.getUndoDescriptions().size(), 2);
    EXPECT_EQ (lastUndoLabel (*processor), "LOCK  III  STEP 7  " + getTrackSpec (kLfo1Dest).name);
    // Still the 5 chosen before the step was held: both later choices went into the lock.
    EXPECT_EQ (plain (paramIndex (2, kLfo1Dest)), 5.0f);
}

TEST_F (EditorBinding, MuteIsNotLockedAndReturnsToTheTracksState)
{
    editor->holdStep (4);
    // Taken before the click, as both the parameter and the key must come back to it.
    const bool muted = editor->muteKey.getToggleState();
    editor->muteKey.triggerClick();
    ASSERT_TRUE (waitForPosted());
    EXPECT_EQ (editor->statusText, "MUTE IS NOT LOCKED  |  IT IS A PERFORMANCE, NOT A SOUND");
    EXPECT_EQ (plain (paramIndex (0, kMute)) >= 0.5f, muted);
    // The whole list of locks is checked, so a mute lock in a later slot would be found too.
    for (const auto& l : stepOf (0, 4).locks)
        EXPECT_TRUE (l.isEmpty());
    editor->refreshTrackControls();
    EXPECT_EQ (editor->muteKey.getToggleState(), muted);
}

TEST_F (EditorBinding, TrackKeysChooseAndOptionClickMutes)
{
    editor->trackKeys[2].triggerClick();
    ASSERT_TRUE (waitForPosted());
    EXPECT_EQ (processor->currentTrack.load(), 2);

    editor->selectTrack (0);
    // The click handler reads JUCE's global modifier state, so a held key is imitated by setting
    // that state.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::altModifier);
    editor->trackKeyClicked (2);
    EXPECT_GE (plain (paramIndex (2, kMute)), 0.5f);
    EXPECT_EQ (lastUndoLabel (*processor), "III  MUTE");
    // An option click mutes without choosing: track 0 stays chosen.
    EXPECT_EQ (processor->currentTrack.load(), 0);
    editor->trackKeyClicked (2);
    EXPECT_LT (plain (paramIndex (2, kMute)), 0.5f);
    EXPECT_EQ (lastUndoLabel (*processor), "III  UNMUTE");

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    editor->trackKeyClicked (2);
    EXPECT_EQ (processor->currentTrack.load(), 2);
    // This state outlives the test, so it is emptied again; otherwise later tests would run with
    // SHIFT held.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();

    EXPECT_EQ (editor->trackKeys[2].getButtonText(), "TRACK III");
    // The keys do not flip themselves when clicked; their lights are set by choosing a track,
    // which keeps exactly one lit.
    EXPECT_FALSE (editor->trackKeys[2].getClickingTogglesState());
}

TEST_F (EditorBinding, HeardMarksFollowTheLastAudioBlock)
{
    const int i = paramIndex (0, kCutoff);
    auto& knob = widgetOf<juce::Slider> (kCutoff);
    // Stands in for an audio block that ended `age` ms ago and used each parameter at its set
    // value, apart from the cutoff, which it used at `used`.
    auto block = [&] (float used, juce::uint32 age)
    {
        for (int n = 0; n < kNumParams; ++n)
            processor->lastBlockValues[(size_t) n].store (plain (n));
        processor->lastBlockValues[(size_t) i].store (used);
        processor->lastBlockMs.store (juce::Time::getMillisecondCounter() - age);
        editor->refreshTrackControls();
    };

    // Heard and set values are equal, so there is nothing to mark.
    block (plain (i), 10);
    EXPECT_FALSE (knob.getProperties().contains ("heard"));

    block (getTrackSpec (kCutoff).max, 10);
    ASSERT_TRUE (knob.getProperties().contains ("heard"));
    // The mark is a position on the knob's travel, not a plain value, so the parameter's maximum
    // gives 1.
    EXPECT_NEAR ((double) knob.getProperties()["heard"], 1.0, 1.0e-6);

    block (getTrackSpec (kCutoff).max, 400); // no block for 400 ms: no mark
    EXPECT_FALSE (knob.getProperties().contains ("heard"));

    // Brings the mark back first, so that its absence afterwards is due to the held step.
    block (getTrackSpec (kCutoff).max, 10);
    editor->holdStep (3); // a held step shows locks, not what was heard
    EXPECT_FALSE (knob.getProperties().contains ("heard"));
}

TEST_F (EditorBinding, GlobalBindingsAttachAndRegister)
{
    // Widgets that outlive the editor, as members declared before the attachments would.
    Key seq, lock { "LOCK" };
    juce::Slider swing, ferry;
    juce::ComboBox keys;
    editor.reset();
    auto local = std::make_unique<VeskPelquenEditor> (*processor);
    // The editor's own sections bound theirs already.
    const auto sliders = local->sliderAttachments.size(), buttons = local->buttonAttachments.size(),
               combos = local->comboAttachments.size(), heard = local->heardKnobs.size(), captions = local->captions.size();
    local->toggle (seq, kSeqOn, "SEQ", "pill");
    local->toggle (lock, kMixLock, "MIX LOCK", "pill");
    local->knob (swing, kSwing, "SWING", "tip", "roll");
    local->knob (ferry, kVivuriPos, "FERRY", "tip", "roll");
    local->choice (keys, kKeysMode, "KEYS");

    // A key without text takes the parameter's name, while one that already has text keeps it.
    EXPECT_EQ (seq.getButtonText(), getParamSpec (kSeqOn).name);
    EXPECT_EQ (lock.getButtonText(), "LOCK");
    // A global parameter is its own MIDI target, with no track to add in.
    EXPECT_EQ ((int) swing.getProperties()["midiTarget"], kSwing);
    EXPECT_EQ (swing.getProperties()["side"].toString(), "roll");
    EXPECT_EQ (swing.getDoubleClickReturnValue(), getParamSpec (kSwing).def);
    EXPECT_EQ (keys.getNumItems(), getParamSpec (kKeysMode).choices.size());
    EXPECT_EQ (keys.getItemId (0), 1);
    // The counts are compared as growth, since the editor has already bound its own widgets: two
    // knobs, two toggles and one choice are added here.
    EXPECT_EQ (local->sliderAttachments.size(), sliders + 2u);
    EXPECT_EQ (local->buttonAttachments.size(), buttons + 2u);
    EXPECT_EQ (local->comboAttachments.size(), combos + 1u);
    // ZUVUVI and TEMPO get no heard marks.
    EXPECT_EQ (local->heardKnobs.size(), heard + 1u);
    EXPECT_EQ (local->captions.size(), captions + 2u);

    // Moves the widget and reads the parameter, to show that the attachment is live and not merely
    // listed.
    swing.setValue (0.3 * getParamSpec (kSwing).max, juce::sendNotificationSync);
    EXPECT_NEAR (plain (kSwing), 0.3f * getParamSpec (kSwing).max, 1.0e-3f);
    local.reset();
}
