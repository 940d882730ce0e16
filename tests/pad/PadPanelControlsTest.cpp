/*
 * Checks that the panel's keys and size slider mirror the engine, and that the panel's methods
 * change the engine as they should. The tests call Panel methods directly, with no mouse and no
 * window, then compare key texts, lit states, the pad's tree and the spoken messages with expected
 * values. Panel, engine, parameters and undo manager all come from one rig, so a change made
 * behind the panel's back shows only once refresh() has run. The last tests check the random
 * target picker by itself: which parameters qualify, what happens with too few of them, and
 * whether the shuffle is even.
 */
#include "PanelRig.h"
#include "pad/panel/PadTexts.h"

#include <gtest/gtest.h>

#include <set>

using namespace vesk;
using namespace vesk::pelquen;

namespace
{
// The tree stores targets as parameter id strings, so tests that write t0 to t3 by hand need the
// id rather than the index.
juce::String idOf (int index) { return getParamSpec (index).id; }

// Linear search by exact name. It throws on a miss, so a misspelled name fails the test instead of
// yielding a dangling reference. The result points into the engine's own list and is good only
// while that list stays unchanged.
const pad::Template& builtIn (const pad::Engine& e, const char* name)
{
    for (const auto& t : e.setup.builtIns)
        if (t.name == name)
            return t;
    throw std::runtime_error ("no such template");
}

// Member order matters: engine and panel are references obtained from r, so r has to be
// constructed before them.
struct PadPanelControls : ::testing::Test
{
    test::PanelRig r;
    pad::Engine& engine = r.engine;
    pad::Panel& panel = r.open();
};

TEST_F (PadPanelControls, RefreshShowsTheEngine)
{
    // One row gives a setup step and everything the panel should show afterwards. The targets and
    // corners are in slot order 0 to 3, and an empty corners text also means that the four corner
    // keys are hidden.
    struct Case
    {
        const char* what;
        std::function<void (pad::Engine&)> setUp;
        const char* targets[4];
        const char* corners; // the four corner keys, "" when hidden
        const char* on;
        const char* mode;
        const char* drive;
        const char* shape;
        const char* rate;
        bool onLit, holdLit, driveLit;
        float size;
    };
    // In the last row shape 7 shows DRIFT, the name at index 5, and rate -3 shows 1/4, the name at
    // index 0. Its t0 is left alone, so X keeps its target while the three bad ids each show a
    // dash.
    const Case cases[] = {
        { "fresh", [] (pad::Engine&) {}, { "X   I CUTOFF", "Y   I RESONANCE", "Z   I DRIVE", "W   I ENV AMOUNT" }, "",
          "ON", "AXES", "DRIVE", "CIRCLE", "1 BAR", true, false, false, 0.7f },
        { "corners", [] (pad::Engine& e) { e.applyTemplate (builtIn (e, "INTO THE CAVE"), false); },
          { "W   I CUTOFF", "X   I WEIGHT", "Y   SPACE LEVEL", "Z   I DRIFT" }, "-+++", "ON", "CORNERS", "DRIVE", "CIRCLE",
          "1 BAR", true, false, false, 0.7f },
        { "settings",
          [] (pad::Engine& e) {
              e.set ("on", false);
              e.set ("hold", true);
              e.setDrive (true);
              e.set ("shape", 4);
              e.set ("rate", 5);
              e.set ("size", 0.25);
          },
          { "X   I CUTOFF", "Y   I RESONANCE", "Z   I DRIVE", "W   I ENV AMOUNT" }, "", "OFF", "AXES", "DRIVE ON", "SQUARE",
          "8 BARS", false, true, true, 0.25f },
        // Out-of-range numbers show the nearest name; ids that name no target show "-".
        { "odd values",
          [] (pad::Engine& e) {
              e.set ("shape", 7);
              e.set ("rate", -3);
              e.set ("t1", idOf (paramIndex (0, kMute)));
              e.set ("t2", "noSuchId");
              e.set ("t3", "");
          },
          { "X   I CUTOFF", "Y   -", "Z   -", "W   -" }, "", "ON", "AXES", "DRIVE", "DRIFT", "1/4", true, false, false, 0.7f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each row starts from the first built-in template, which brings back AXES and the default
        // targets after a row that changed them. The six settings are then removed from the tree
        // rather than set, so the "fresh" row sees the engine's own defaults, such as size 0.7.
        // The null undo manager keeps this cleanup out of the undo history.
        engine.applyTemplate (engine.setup.builtIns.front(), false);
        for (const char* p : { "on", "hold", "drive", "shape", "rate", "size" })
            r.rig.padNode().removeProperty (p, nullptr);
        c.setUp (engine);
        // No panel tick runs in this test, so without this call the keys would still show the row
        // before.
        panel.refresh();

        const bool corners = juce::String (c.corners).isNotEmpty();
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (r.text ("target" + juce::String (i)), c.targets[i]);
            // The letter depends on the mode as well as on the slot: the expected texts begin slot
            // 0 with X in AXES but with W in CORNERS. The tooltip has to follow the same switch.
            const auto letter = corners ? pad::cornerLetter (i) : pad::axisLetter (i);
            EXPECT_EQ (r.key ("target" + juce::String (i)).getTooltip(),
                       "What " + letter + " moves (click to choose; MIDI LEARN is in the same menu)");
            auto& corner = r.key ("corner" + juce::String (i));
            EXPECT_EQ (corner.isVisible(), corners);
            if (corners)
            {
                // The row holds one char per corner. charToString keeps it a one-letter text,
                // whereas a String built from the integer value of '-' would read 45.
                EXPECT_EQ (corner.getButtonText(), juce::String::charToString (c.corners[i]));
            }
        }
        EXPECT_EQ (r.text ("on"), c.on);
        EXPECT_EQ (r.text ("mode"), c.mode);
        EXPECT_EQ (r.text ("drive"), c.drive);
        EXPECT_EQ (r.text ("shape"), c.shape);
        EXPECT_EQ (r.text ("rate"), c.rate);
        EXPECT_EQ (r.key ("on").getToggleState(), c.onLit);
        EXPECT_EQ (r.key ("hold").getToggleState(), c.holdLit);
        EXPECT_EQ (r.key ("drive").getToggleState(), c.driveLit);
        // The mode key stays unlit even in the CORNERS row; only its text tells the two modes
        // apart.
        EXPECT_FALSE (r.key ("mode").getToggleState());
        // A reference cast throws if the child is not a slider, so a wrong child cannot pass
        // silently. The slider works in double, and the cast to float puts both sides at the same
        // precision.
        EXPECT_FLOAT_EQ ((float) dynamic_cast<juce::Slider&> (r.child ("size")).getValue(), c.size);
    }
}

TEST_F (PadPanelControls, KeysStartWithTheirTextsAndTips)
{
    for (const char* id : { "on", "mode", "hold", "reset", "templates", "random", "close", "drive", "shape", "rate",
                            "corner0", "target0" })
    {
        SCOPED_TRACE (id);
        EXPECT_TRUE (r.key (id).getTooltip().isNotEmpty());
        // A JUCE button that toggles itself would light up on the click even if the engine refused
        // the change, and the two could drift apart.
        EXPECT_FALSE (r.key (id).getClickingTogglesState()); // every state comes from the engine
        EXPECT_FALSE (r.key (id).getProperties().contains ("style"));
    }
    EXPECT_EQ (r.text ("reset"), "RESET");
    EXPECT_EQ (r.text ("templates"), "TEMPLATES");
    EXPECT_EQ (r.text ("random"), "RANDOM");
    EXPECT_EQ (r.text ("close"), "CLOSE");
    auto& size = dynamic_cast<juce::Slider&> (r.child ("size"));
    // These ends match the limits that setDriveSize applies, 0.1 and 1.0, so the slider can reach
    // every size the engine accepts and no other.
    EXPECT_EQ (size.getMinimum(), 0.1);
    EXPECT_EQ (size.getMaximum(), 1.0);
    EXPECT_EQ (size.getTextBoxPosition(), juce::Slider::NoTextBox);
    // JUCE sends key presses to the focused component, so the panel must accept focus for Escape
    // to reach it.
    EXPECT_TRUE (panel.getWantsKeyboardFocus());
}

// ON, AXES / CORNERS and a corner flip end a running touch first; HOLD does not.
TEST_F (PadPanelControls, SwitchesAndWhetherTheyEndATouch)
{
    // click runs one panel method and changed reads the matching engine flag, which must be false
    // before the click and true after it. clearsTemplate says whether the click also makes the
    // engine forget the name of the applied template.
    struct Case
    {
        const char* what;
        std::function<void()> click;
        std::function<bool()> changed;
        bool endsTouch;
        bool clearsTemplate;
    };
    const Case cases[] = {
        { "ON", [&] { panel.toggleOn(); }, [&] { return ! engine.isOn(); }, true, false },
        { "AXES / CORNERS", [&] { panel.toggleMode(); }, [&] { return engine.isCorners(); }, true, false },
        { "HOLD", [&] { panel.toggleHold(); }, [&] { return engine.isHold(); }, false, false },
        { "corner 2", [&] { panel.flipCorner (2); }, [&] { return engine.cornerDown (2); }, true, true },
        { "DRIVE", [&] { panel.toggleDrive(); }, [&] { return engine.isDriveOn(); }, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Applying a template gives the engine a template name, so a click that clears the name
        // can be told from one that leaves it.
        engine.applyTemplate (engine.setup.builtIns.front(), false);
        // The comparison yields true for "on" and false for the other three. This makes changed()
        // false for every row before its click; d2 is the flag behind corner 2.
        for (const char* p : { "on", "hold", "drive", "d2" })
            engine.set (p, juce::String (p) == "on");
        engine.beginTouch();
        ASSERT_TRUE (engine.touching);

        c.click();
        EXPECT_TRUE (c.changed());
        EXPECT_EQ (! engine.touching, c.endsTouch);
        EXPECT_EQ (engine.templateName().isEmpty(), c.clearsTemplate);

        // The second click has to undo the first, which shows that each method flips the current
        // state rather than setting a fixed one.
        c.click(); // and back
        EXPECT_FALSE (c.changed());
        // HOLD and DRIVE leave the touch running, so it is ended here before the next row begins
        // its own.
        engine.endTouch();
    }
    // Every parameter gesture that a touch opened must be closed again, including touches cut
    // short by a click. A host would otherwise go on treating the parameter as held.
    EXPECT_EQ (r.rig.gestures.openTotal(), 0);
}

TEST_F (PadPanelControls, ResetPutsTheDotHomeAndUndoTakesItBack)
{
    const float moved[4] = { 0.9f, 0.1f, 0.6f, 0.8f };
    for (int i = 0; i < 4; ++i)
        r.rig.moveAxis (i, moved[i]);
    engine.setDrive (true);
    r.rig.apvts.copyState(); // the tree records moves when it flushes
    // A ValueTree is a handle to shared data, so only a real copy keeps the targets as they were
    // before the reset.
    const auto targetsBefore = r.rig.padNode().createCopy();
    // Forget the gestures counted so far, so the check below sees only what the reset itself
    // begins.
    r.rig.gestures.begun.clear();

    // The caller opens the transaction. Everything from here on, including the later flush of the
    // axis values, joins one undo step.
    r.rig.undo.beginNewTransaction ("RESET");
    panel.resetPad();
    // X and Y rest in the middle, Z and W at the bottom of their range.
    const float home[4] = { 0.5f, 0.5f, 0.0f, 0.0f };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ (r.rig.axisValue (i), home[i]);
    }
    EXPECT_FALSE (engine.isDriveOn());
    EXPECT_FALSE (engine.touching);
    EXPECT_EQ (r.text ("drive"), "DRIVE");
    EXPECT_EQ (r.said.joinIntoString ("\n"), "PAD  |  RESET  |  THE DOT IN THE MIDDLE, Z / W AT 0, DRIVE OFF");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (r.rig.gestures.begun[r.rig.axis (i)->getParameterIndex()], 0); // no gesture of its own
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (r.rig.padNode()["t" + juce::String (i)], targetsBefore["t" + juce::String (i)]);
    }

    // The axis values reset above reach the tree only with this flush. Without it the undo step
    // would lack them, and undoing could not bring the dot back.
    r.rig.apvts.copyState();
    ASSERT_TRUE (r.rig.undo.undo());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR (r.rig.axisValue (i), moved[i], 1e-6);
    }
    EXPECT_TRUE (engine.isDriveOn());
}

TEST_F (PadPanelControls, DriveShapeRateAndSize)
{
    engine.driftQuarter = 3;
    struct Pick { int asked, stored; };
    // Shape and rate both run from 0 to 5, so one list serves both: 9 is stored as 5 and -2 as 0.
    for (const auto& p : { Pick { 5, 5 }, Pick { 9, 5 }, Pick { -2, 0 }, Pick { 3, 3 } })
    {
        SCOPED_TRACE (p.asked);
        // Put back a value other than -1 for every pick, so the check proves that this very pick
        // restarted the drift, even when the stored shape stays the same.
        engine.driftQuarter = 3;
        panel.pickShape (p.asked);
        EXPECT_EQ (engine.driveShape(), p.stored);
        EXPECT_EQ (engine.driftQuarter, -1); // DRIFT starts again from the centre
        panel.pickRate (p.asked);
        EXPECT_EQ (engine.driveRate(), p.stored);
    }

    auto& slider = dynamic_cast<juce::Slider&> (r.child ("size"));
    // The synchronous notification runs the slider's callback inside setValue, so the engine can
    // be read on the next line.
    slider.setValue (0.35, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine.driveSize(), 0.35f);
    // Sizes outside the range are pulled to its nearer end: 5.0 becomes 1.0 and 0.0 becomes 0.1.
    for (const auto& [asked, stored] : { std::pair { 5.0, 1.0f }, std::pair { 0.0, 0.1f }, std::pair { 0.5, 0.5f } })
    {
        panel.setDriveSize (asked);
        EXPECT_FLOAT_EQ (engine.driveSize(), stored);
    }
    // A refresh sets the slider without sending it back to the engine.
    engine.set ("size", 0.8);
    // Taken after the engine's own change, so only a write coming back from the slider could raise
    // the count during the refresh.
    const int count = engine.changeCount;
    panel.refresh();
    EXPECT_FLOAT_EQ ((float) slider.getValue(), 0.8f);
    EXPECT_EQ (engine.changeCount, count);
}

TEST_F (PadPanelControls, RandomPicksFourDistinctTargets)
{
    const auto candidates = pad::randomCandidates (engine.setup);
    // Candidates are indexes into the setup's targets, while the tree holds ids, so they are
    // translated once here. Dereferencing each target relies on randomCandidates leaving out null
    // entries.
    const std::set<juce::String> candidateIds = [&] {
        std::set<juce::String> ids;
        for (int j : candidates)
            ids.insert (engine.setup.targets[(size_t) j]->getParameterID());
        return ids;
    }();

    for (const bool corners : { false, true })
    {
        SCOPED_TRACE (corners ? "CORNERS" : "AXES");
        engine.set ("corners", corners);
        std::set<int> downCounts;
        std::set<juce::String> firstPicks;
        for (int seed = 1; seed <= 12; ++seed)
        {
            // All corners start up for each seed. In CORNERS the number found down then comes from
            // this draw alone, and in AXES it has to stay 0.
            const char* before[4] = { "d0", "d1", "d2", "d3" };
            for (const char* d : before)
                engine.set (d, false);
            // A placeholder name, so the test can see that a random pick clears it.
            engine.set ("template", "SOMETHING");
            r.said.clear();
            panel.seedRandom (seed);
            // The pick must end a running touch before it swaps the targets.
            engine.beginTouch();
            panel.randomTargets();
            EXPECT_FALSE (engine.touching);

            // The two modes keep separate targets in the tree, c0 to c3 for CORNERS and t0 to t3
            // for AXES, so the picks are read from the set that is in use.
            const char* key = corners ? "c" : "t";
            std::set<juce::String> picked;
            juce::StringArray names;
            int downs = 0;
            for (int s = 0; s < 4; ++s)
            {
                const auto id = r.rig.padNode()[juce::String (key) + juce::String (s)].toString();
                EXPECT_EQ (candidateIds.count (id), 1u) << id;
                picked.insert (id);
                names.add (pad::targetLabel (engine.setup, engine.target (s)));
                downs += engine.cornerDown (s) ? 1 : 0;
            }
            // A set drops duplicates, so four entries mean four different targets.
            EXPECT_EQ (picked.size(), 4u);
            EXPECT_EQ (engine.templateName(), "");
            EXPECT_EQ (r.said.joinIntoString ("\n"), "PAD  |  RANDOM  |  " + names.joinIntoString (" / "));
            for (int s = 0; s < 4; ++s)
            {
                // The key shows the letter, three spaces and then the label, so the part after the
                // spaces must equal the name spoken for that slot.
                EXPECT_EQ (r.text ("target" + juce::String (s)).fromFirstOccurrenceOf ("   ", false, false), names[s]);
            }
            if (! corners)
            {
                EXPECT_EQ (downs, 0); // the directions are left alone
            }
            downCounts.insert (downs);
            firstPicks.insert (*picked.begin());

            // The same seed repeats the same picks.
            const auto again = r.rig.padNode().createCopy();
            // The second run starts from the first one's result and must land on the same tree.
            // The picks, and in CORNERS the directions, therefore depend on the seed and not on
            // what was set before.
            panel.seedRandom (seed);
            panel.randomTargets();
            EXPECT_TRUE (r.rig.padNode().isEquivalentTo (again));
        }
        // Since std::set is sorted, each entry is the alphabetically first id of one pick. More
        // than one distinct entry over twelve seeds shows that the seed really changes the choice.
        EXPECT_GT (firstPicks.size(), 1u);
        if (corners)
        {
            EXPECT_GT (downCounts.size(), 1u); // the directions are drawn too
        }
    }
}

// The boundary lies between 16 and 17 values: a range of 0 to 15 is refused and 0 to 16 accepted.
// Toggles, short choices and null entries drop out as well.
TEST (PadPanelRandom, CandidatesNeedSeventeenSteps)
{
    test::PadRig rig;
    juce::AudioParameterInt sixteen ({ "sixteen", 1 }, "SIXTEEN", 0, 15, 0);
    juce::AudioParameterInt seventeen ({ "seventeen", 1 }, "SEVENTEEN", 0, 16, 0);
    pad::Engine::Setup s;
    s.targets = { rig.param (paramIndex (0, kCutoff)), rig.param (paramIndex (0, kMute)), // real, toggle
                  rig.param (paramIndex (0, kOsc1Wave)), &sixteen, nullptr, &seventeen, // choice, 16 values, none, 17
                  rig.param (paramIndex (1, kNote)) };                                  // 128 values
    // The result holds positions in the target list, in list order, so the refused entries leave
    // gaps in the numbering.
    EXPECT_EQ (pad::randomCandidates (s), (std::vector<int> { 0, 5, 6 }));
}

// Fewer than four candidates: nothing changes and nothing is said.
TEST (PadPanelRandom, TooFewCandidatesChangeNothing)
{
    for (const bool showRandom : { true, false })
    {
        SCOPED_TRACE (showRandom);
        // Cutting the list to three targets leaves fewer than the four slots need. The method is
        // called directly, so the refusal has to hold whatever showRandom says.
        test::PanelRig r ([showRandom] (pad::Engine::Setup& s) {
            s.targets.resize (3);
            s.showRandom = showRandom;
        });
        r.open();
        const auto before = r.rig.padNode().createCopy();
        const int count = r.engine.changeCount;
        r.panel->randomTargets();
        EXPECT_TRUE (r.rig.padNode().isEquivalentTo (before));
        EXPECT_EQ (r.engine.changeCount, count);
        EXPECT_TRUE (r.said.isEmpty());
    }
}

// Fisher-Yates leaves every order equally likely: each value lands in each place about as
// often. A shuffle that never leaves an element in place (Sattolo's) or drawing from 0..k-1
// fails the diagonal.
TEST (PadPanelRandom, ShuffleIsUniform)
{
    // Each of the 25 cells expects 20000 / 5 = 4000 hits and may be off by 400. The standard
    // deviation is about 57, so an even shuffle stays well inside the limit, while a diagonal
    // stuck at 0 falls far outside. The fixed seed makes the outcome repeatable.
    constexpr int n = 5, runs = 20000;
    int counts[n][n] = {};
    juce::Random random (1234);
    for (int run = 0; run < runs; ++run)
    {
        std::vector<int> v { 0, 1, 2, 3, 4 };
        pad::shuffleSlots (v, random);
        for (int place = 0; place < n; ++place)
            ++counts[v[(size_t) place]][place];
    }
    for (int value = 0; value < n; ++value)
        for (int place = 0; place < n; ++place)
        {
            EXPECT_NEAR (counts[value][place], runs / n, runs / n / 10) << value << " at " << place;
        }

    // Lists of one and of no elements have nothing to swap, and the shuffle must return without
    // drawing from an empty range.
    std::vector<int> one { 7 }, none;
    pad::shuffleSlots (one, random);
    pad::shuffleSlots (none, random);
    EXPECT_EQ (one, std::vector<int> { 7 });
}
} // namespace
