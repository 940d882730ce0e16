// The scorpion view inside the editor: its callbacks reach the editor, its gestures take
// the real mouse path, and the editor's timer moves its animation.

#include "EditorPeerRig.h"

using namespace vesk;
using namespace vesk::pelquen;
using Point = juce::Point<float>;

namespace
{
struct ScorpionWiring : test::EditorDesktop
{
    void SetUp() override { showEditor(); }

    ui::ScorpionView& view() { return editor->scorpionView; }

    juce::String zoneAt (Point p)
    {
        for (const auto& z : view().touch.zones)
            if (z.hit (p))
                return z.id;
        return {};
    }

    // A point on the tail that no earlier part takes.
    Point onTheTail()
    {
        const auto s = view().shape();
        for (int j = 1; j < 7; ++j)
        {
            const auto p = (s.tail[(size_t) j - 1] + s.tail[(size_t) j]) / 2.0f;
            if (zoneAt (p) == "tail")
                return p;
        }
        ADD_FAILURE() << "no clear point on the tail";
        return {};
    }

    // The upper leg of a track's pair, past its root.
    Point legOf (int track)
    {
        const auto s = view().shape();
        return (s.legs[(size_t) (2 * track)][2] + s.legs[(size_t) (2 * track)][3]) / 2.0f;
    }

    Point dotOf (int track, int column)
    {
        const auto strip = ui::ScorpionView::stripOf ((float) view().getWidth(), (float) view().getHeight());
        return { strip.columnX (column), strip.rowY (track) };
    }
};
} // namespace

TEST_F (ScorpionWiring, SitsInSectionOne)
{
    EXPECT_EQ (view().getBounds(), juce::Rectangle<int> (36, 94, 692, 362));
    EXPECT_TRUE (view().getParentComponent() == &editor->content);
    EXPECT_TRUE (view().isShowing());
}

// A drag on the tail names its own undo step; a press that never passes the threshold
// leaves the history alone.
TEST_F (ScorpionWiring, TailDragsInTheEditor)
{
    struct Case
    {
        const char* what;
        std::initializer_list<Point> drags;
        int steps;
    };
    const Case cases[] {
        { "sideways", { { 3.0f, 0.0f }, { 20.0f, 1.0f }, { 60.0f, 2.0f } }, 1 },
        { "a 3 pixel press", { { 3.0f, 0.0f } }, 0 },
        { "a press without a move", {}, 0 },
    };

    const int cutoff = paramIndex (0, kCutoff), resonance = paramIndex (0, kResonance);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = history();
        const float startCutoff = plain (cutoff), startResonance = plain (resonance);

        gesture (view(), onTheTail(), c.drags);

        const auto after = history();
        ASSERT_EQ (after.size(), before.size() + c.steps);
        if (c.steps == 1)
        {
            EXPECT_EQ (after[0], "I  CUTOFF  (THE TAIL)");
            EXPECT_GT (plain (cutoff), startCutoff);
        }
        else
        {
            EXPECT_FLOAT_EQ (plain (cutoff), startCutoff);
        }
        EXPECT_FLOAT_EQ (plain (resonance), startResonance);
    }
}

// A right-click on the tail offers MIDI learn for the chosen track's RESONANCE; choosing it
// arms the learn and says so on the status line.
TEST_F (ScorpionWiring, RightClickOnTheTailOpensItsMidiMenu)
{
    for (int track : { 0, 2 })
    {
        SCOPED_TRACE (track);
        editor->selectTrack (track);
        const auto before = history();
        const float resonance = plain (paramIndex (track, kResonance));

        click (view(), onTheTail(), right);
        ASSERT_TRUE (waitFor ([] { return openMenu() != nullptr; })) << "a menu opens";
        auto* menu = openMenu();
        EXPECT_FLOAT_EQ (plain (paramIndex (track, kResonance)), resonance) << "the click moves nothing";

        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (waitFor ([this] { return openMenu() == nullptr && processor->midiMap->learnTarget.load() >= 0; }));

        EXPECT_EQ (processor->midiMap->learnTarget.load(), paramIndex (track, kResonance));
        EXPECT_EQ (editor->statusText, "MIDI LEARN  |  " + getTrackName (track)
                                           + " RESONANCE  |  MOVE A KNOB OR FADER ON YOUR CONTROLLER");
        EXPECT_EQ (history(), before);
        processor->midiMap->cancelLearn();
    }
}

// Legs choose the track; SHIFT on a dot holds and lets go through the editor.
TEST_F (ScorpionWiring, LegsAndDotsReachTheEditor)
{
    click (view(), legOf (1));
    EXPECT_EQ (processor->currentTrack.load(), 1);
    EXPECT_TRUE (editor->trackKeys[1].getToggleState());

    const auto shiftLeft = withLeft (juce::ModifierKeys::shiftModifier);
    click (view(), dotOf (1, 4), shiftLeft);
    EXPECT_EQ (editor->heldStep, 4);
    EXPECT_EQ (view().getHeldStep(), 4);
    click (view(), dotOf (1, 4), shiftLeft);
    EXPECT_EQ (editor->heldStep, -1) << "the held step's dot lets go";

    click (view(), dotOf (1, 2), shiftLeft);
    click (view(), dotOf (3, 6), shiftLeft);
    EXPECT_EQ (processor->currentTrack.load(), 3) << "another track's dot chooses that track";
    EXPECT_EQ (editor->heldStep, 6) << "... then holds the dot's step on it";

    // Without the step keys the strip shows the first sixteen steps.
    EXPECT_EQ (view().getPage(), 0);

    // A plain click flips the trig in the current pattern, one undo step.
    editor->holdStep (-1);
    const bool trig = stepOf (3, 9).trig;
    const auto before = history();
    click (view(), dotOf (3, 9));
    EXPECT_NE (stepOf (3, 9).trig, trig);
    EXPECT_EQ (history().size(), before.size() + 1);
}

// The editor's tick hands the view the engine's snapshot; the animation's time runs only
// while the view shows.
TEST_F (ScorpionWiring, TheTimerMovesTheAnimation)
{
    EXPECT_TRUE (waitFor ([this] { return view().phase > 0.0f; }));
    const float phase = view().phase;
    EXPECT_GT (view().clock, 0.0);

    processor->engine.display.trigFlash[2] = 1.0f;
    ASSERT_TRUE (waitForTicks (2));
    EXPECT_FLOAT_EQ (view().shown.trigFlash[2], 1.0f);
    EXPECT_GT (view().glow[2], 0.0f);
    EXPECT_GT (view().phase, phase);

    editor->setVisible (false);
    ASSERT_TRUE (waitForTicks (1));
    const int frames = view().frameCount;
    const float hiddenPhase = view().phase;
    const double hiddenClock = view().clock;
    ASSERT_TRUE (waitForTicks (3));
    EXPECT_GT (view().frameCount, frames) << "the tick goes on";
    EXPECT_FLOAT_EQ (view().phase, hiddenPhase);
    EXPECT_DOUBLE_EQ (view().clock, hiddenClock);
}
