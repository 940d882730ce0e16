// Marks of what the last audio block used: the thresholds of knobs, toggles and choice
// boxes, then the editor marking bound controls, and a choice box that shows the heard
// choice's name while keeping its own selection.
#include "support/EditorRig.h"
#include "support/Pictures.h"

#include "editor/HeardMarks.h"

using namespace vesk::pelquen;
using std::nullopt;

TEST (HeardMarks, AudioRunsForLessThan400Ms)
{
    EXPECT_TRUE (heard::audioRuns (1000, 1000));
    EXPECT_TRUE (heard::audioRuns (1000, 1399));
    EXPECT_FALSE (heard::audioRuns (1000, 1400));
    // The subtraction is done in unsigned 32-bit arithmetic: 0x20 minus 0xffffff00 wraps to 0x120,
    // which is 288 ms and so still under 400. A signed or widened difference would call the audio
    // stopped each time the millisecond counter wraps.
    EXPECT_TRUE (heard::audioRuns (0xffffff00u, 0x20u)) << "across the counter's wrap";
}

TEST (HeardMarks, KnobThresholds)
{
    struct Mark
    {
        bool runs;
        double used, own;
        // nullopt means no mark is drawn; otherwise the mark is the used value itself, not its
        // distance from the knob.
        std::optional<double> mark;
    };
    // The second and third rows put the threshold between 0.0039 and 0.0041 of difference. The
    // last row repeats a difference of 0.3 with the audio stopped, which hides the mark however
    // far apart the values are.
    const Mark marks[] {
        { true, 0.5, 0.5, nullopt },
        { true, 0.5039, 0.5, nullopt },
        { true, 0.5041, 0.5, 0.5041 },
        { true, 0.2, 0.5, 0.2 },
        { false, 0.2, 0.5, nullopt },
    };
    for (const auto& m : marks)
    {
        SCOPED_TRACE (juce::String (m.used) + " against " + juce::String (m.own));
        EXPECT_EQ (heard::knobMark (m.runs, m.used, m.own), m.mark);
    }

    struct Change
    {
        std::optional<double> old, next;
        bool changed;
    };
    // A mark that appears or goes away counts as a change. Between two marks the threshold lies
    // between 0.0014 and 0.0016, in both directions, so 0.2984 against 0.3 must be caught as well
    // as 0.3016.
    const Change changes[] {
        { nullopt, nullopt, false },
        { nullopt, 0.3, true },
        { 0.3, nullopt, true },
        { 0.3, 0.3014, false },
        { 0.3, 0.3016, true },
        { 0.3, 0.2984, true },
    };
    for (const auto& c : changes)
    {
        SCOPED_TRACE (juce::String (c.old.value_or (-1)) + " to " + juce::String (c.next.value_or (-1)));
        EXPECT_EQ (heard::knobMarkChanged (c.old, c.next), c.changed);
    }
}

TEST (HeardMarks, ToggleAndChoiceThresholds)
{
    struct Toggle
    {
        bool runs;
        float used, own;
        std::optional<bool> mark;
    };
    // Both values become on or off before they are compared. So 0.5 against 0.49 gives a mark
    // although they are 0.01 apart, and 0.6 against 0.9 gives none. A mark of false says "heard as
    // off" and must stay distinct from nullopt.
    const Toggle toggles[] {
        { true, 1.0f, 1.0f, nullopt },
        { true, 1.0f, 0.0f, true },
        { true, 0.0f, 1.0f, false },
        { true, 0.5f, 0.49f, true }, // on from 0.5
        { true, 0.6f, 0.9f, nullopt },
        { false, 1.0f, 0.0f, nullopt },
    };
    for (const auto& t : toggles)
    {
        SCOPED_TRACE (juce::String (t.used) + " against " + juce::String (t.own));
        EXPECT_EQ (heard::toggleMark (t.runs, t.used, t.own), t.mark);
    }

    struct Choice
    {
        bool runs;
        float used, own;
        bool heard;
        int shown;
    };
    // shown is the rounded used value when there is a mark and the rounded own value otherwise, so
    // the stopped row shows 1 and not 3. The 9 passes through without clamping; choiceText is what
    // copes with an index that has no name.
    const Choice choices[] {
        { true, 2.0f, 2.0f, false, 2 },
        { true, 2.4f, 1.6f, false, 2 }, // both round to 2
        { true, 3.0f, 1.0f, true, 3 },
        { false, 3.0f, 1.0f, false, 1 },
        { true, 9.0f, 1.0f, true, 9 },
    };
    const juce::StringArray names { "TAPE", "DIGITAL", "PING", "WOBBLE" };
    for (const auto& c : choices)
    {
        SCOPED_TRACE (juce::String (c.used) + " against " + juce::String (c.own));
        const auto m = heard::choiceMark (c.runs, c.used, c.own);
        EXPECT_EQ (m.heard, c.heard);
        EXPECT_EQ (m.shown, c.shown);
    }
    EXPECT_EQ (heard::choiceText (names, 3), "WOBBLE");
    EXPECT_EQ (heard::choiceText (names, 9), "") << "outside the list";
    EXPECT_EQ (heard::choiceText (names, -1), "");
}

//==============================================================================
namespace
{
struct EditorHeard : vesk::test::EditorRig
{
    // Global controls as later sections bind them; they outlive the editor.
    juce::Slider swing;
    juce::TextButton echo;
    juce::ComboBox echoType;
    // Declared after the controls, so even without TearDown it would be destroyed before the
    // slider, button and box it is bound to.
    std::unique_ptr<VeskPelquenEditor> local;

    void SetUp() override
    {
        open();
        // The rig's own editor goes first, so that only the local one is attached to the processor
        // while the marks are tested.
        editor.reset();
        local = std::make_unique<VeskPelquenEditor> (*processor);
        local->knob (swing, kSwing, "SWING", "tip", "roll");
        local->toggle (echo, kEchoOn, "ECHO", "pill");
        local->choice (echoType, kEchoType, "TYPE");
        // picture() takes its image size from the component, so the box needs real bounds before
        // it can be drawn.
        echoType.setBounds (0, 0, 110, 22);
    }
    void TearDown() override { local.reset(); }

    // A block that used the current values except for the ones given, `age` ms ago.
    void block (std::initializer_list<std::pair<int, float>> differing, juce::uint32 age = 5)
    {
        // Every parameter is first recorded as used at its current value, so only the pairs given
        // afterwards can cause a mark.
        for (int n = 0; n < kNumParams; ++n)
            processor->lastBlockValues[(size_t) n].store (plain (n));
        for (auto [i, v] : differing)
            processor->lastBlockValues[(size_t) i].store (v);
        // The age is fixed before the duty runs. Time passing in between can only make the block
        // older, so an age of 400 is reliably past the limit, while the default of 5 leaves 395 ms
        // to spare.
        processor->lastBlockMs.store (juce::Time::getMillisecondCounter() - age);
        // Runs the marking duty directly instead of waiting for the editor's timer. It is found by
        // its name; if no duty carries that name, nothing runs and the controls keep the marks
        // they had.
        for (const auto& duty : VeskPelquenEditor::tickDuties())
            if (juce::String (duty.name) == "heard marks")
                (local.get()->*duty.run)();
    }

    juce::Image picture (juce::Component& c)
    {
        // The image starts cleared, so pixels the component leaves untouched are equal in two
        // pictures and cannot upset a comparison.
        juce::Image img (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (img);
        c.paintEntireComponent (g, false);
        return img;
    }
};

} // namespace

TEST_F (EditorHeard, KnobsAndTogglesShowWhatWasHeard)
{
    // The knob stands at a fifth of its maximum and the block later uses the full maximum, far
    // beyond the threshold.
    setPlain (kSwing, 0.2f * getParamSpec (kSwing).max);
    setPlain (kEchoOn, 0.0f);

    block ({});
    EXPECT_FALSE (swing.getProperties().contains ("heard"));
    EXPECT_FALSE (echo.getProperties().contains ("heard"));

    block ({ { kSwing, getParamSpec (kSwing).max }, { kEchoOn, 1.0f } });
    ASSERT_TRUE (swing.getProperties().contains ("heard"));
    // The expected value is 1.0 for the parameter's maximum whatever that maximum is, so the mark
    // is a position along the knob and not the plain value.
    EXPECT_NEAR ((double) swing.getProperties()["heard"], 1.0, 1.0e-6);
    ASSERT_TRUE (echo.getProperties().contains ("heard"));
    EXPECT_TRUE ((bool) echo.getProperties()["heard"]);
    EXPECT_FALSE (echo.getToggleState()) << "the key keeps its own state";

    // Audio stops: 400 ms without a block removes every mark.
    block ({ { kSwing, getParamSpec (kSwing).max }, { kEchoOn, 1.0f } }, 400);
    EXPECT_FALSE (swing.getProperties().contains ("heard"));
    EXPECT_FALSE (echo.getProperties().contains ("heard"));
}

TEST_F (EditorHeard, AChoiceBoxShowsTheHeardNameAndKeepsItsSelection)
{
    const auto& names = getParamSpec (kEchoType).choices;
    // The test plays index 2, which needs a third name.
    ASSERT_GE (names.size(), 3);
    setPlain (kEchoType, 0.0f);
    ASSERT_EQ (echoType.getSelectedItemIndex(), 0);
    // Taken before any mark exists; both later pictures are compared with this one.
    const auto own = picture (echoType);

    block ({ { kEchoType, 0.0f } });
    // The default covers a box that has never been given the property: absent and false both mean
    // no mark here.
    EXPECT_FALSE ((bool) echoType.getProperties().getWithDefault ("heard", false)) << "the same choice: no mark";

    block ({ { kEchoType, 2.0f } });
    EXPECT_TRUE ((bool) echoType.getProperties()["heard"]);
    EXPECT_EQ (echoType.getProperties()["heardText"].toString(), names[2]);
    EXPECT_EQ (echoType.getSelectedItemIndex(), 0) << "the box's own choice stays selected";
    EXPECT_EQ (echoType.getText(), names[0]);
    EXPECT_FALSE (vesk::test::samePixels (picture (echoType), own)) << "the heard name is drawn";

    // 400 ms without audio: the box's own choice again, drawn as before.
    block ({ { kEchoType, 2.0f } }, 400);
    EXPECT_FALSE ((bool) echoType.getProperties()["heard"]);
    EXPECT_EQ (echoType.getProperties()["heardText"].toString(), names[0]);
    EXPECT_TRUE (vesk::test::samePixels (picture (echoType), own));

    // Choosing by hand the item whose name was shown reaches the parameter: the heard
    // name never became the box's selection.
    block ({ { kEchoType, 2.0f } });
    // A JUCE combo box sends no change when the item asked for is already selected. Had the heard
    // name been put in as the selection, this call would do nothing and the parameter would stay
    // at 0.
    echoType.setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (juce::roundToInt (plain (kEchoType)), 2);
    block ({ { kEchoType, 2.0f } });
    EXPECT_FALSE ((bool) echoType.getProperties()["heard"]) << "heard and own agree again";
}
