#include "DesktopRig.h"

#include "midimap/MidiFeedback.h"

using namespace vesk::pelquen;
using vesk::test::DesktopRig;
using vesk::test::EditorRig;
using fill::Input;

TEST (FillLatch, Transitions)
{
    const struct
    {
        const char* what;
        std::vector<Input> inputs;
        bool on, latched;
    } cases[] {
        { "held down: fills while held", { Input::press }, true, false },
        { "let go again: a plain click of an unlatched key ends it", { Input::press, Input::release, Input::click }, false, false },
        { "SHIFT-click latches", { Input::press, Input::release, Input::shiftClick }, true, true },
        { "a second SHIFT-click lets go", { Input::press, Input::release, Input::shiftClick, Input::press, Input::release, Input::shiftClick }, false, false },
        { "pressing a latched FILL changes nothing", { Input::press, Input::release, Input::shiftClick, Input::press }, true, true },
        { "... until the release and click unlatch it", { Input::press, Input::release, Input::shiftClick, Input::press, Input::release, Input::click }, false, false },
        { "Esc lets go of a latched FILL", { Input::press, Input::release, Input::shiftClick, Input::escape }, false, false },
        { "Esc lets go of a held one too", { Input::press, Input::escape }, false, false },
        { "closing the window lets go", { Input::press, Input::release, Input::shiftClick, Input::windowClosed }, false, false },
        { "the key shows a latch made elsewhere", { Input::keyInLine }, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        fill::State s;
        for (auto in : c.inputs)
            s = fill::next (s, in);
        EXPECT_EQ (s.on, c.on);
        EXPECT_EQ (s.latched, c.latched);
    }
    // Turned on elsewhere (the MIDI action), the key comes in line and a plain click ends it.
    auto s = fill::next ({ true, false }, Input::keyInLine);
    EXPECT_TRUE (s.latched);
    s = fill::next (fill::next (fill::next (s, Input::press), Input::release), Input::click);
    EXPECT_FALSE (s.on);
}

//==============================================================================
// The latch through the editor: its three places always agree.
struct FillKey : DesktopRig
{
    void SetUp() override { openOnDesktop(); }

    void expectFill (bool on, bool lit)
    {
        EXPECT_EQ (processor->fillOn, on);
        EXPECT_EQ (processor->engine.fill.load(), on);
        EXPECT_EQ (processor->crossingEngine.fill.load(), on);
        EXPECT_EQ (editor->fillKey.getToggleState(), lit);
    }

    juce::Point<float> fill() const { return centreOf (editor->fillKey); }
};

TEST_F (FillKey, HeldShiftClickedAndReleasedWithTheMouse)
{
    mouse (fill(), left());
    expectFill (true, false); // held: fills while the button is down
    ASSERT_TRUE (waitForTicks (2)); // the timer leaves a key held down alone
    expectFill (true, false);
    mouse (fill(), {});
    expectFill (false, false);

    click (fill(), left (juce::ModifierKeys::shiftModifier));
    expectFill (true, true);
    ASSERT_TRUE (waitForTicks (2));
    expectFill (true, true);

    mouse (fill(), left());
    expectFill (true, true); // pressing a latched FILL changes nothing ...
    mouse (fill(), {});
    expectFill (false, false); // ... until the release, which unlatches it
}

TEST_F (FillKey, EscTheMidiActionAndClosingTheWindowChangeAllThreePlaces)
{
    click (fill(), left (juce::ModifierKeys::shiftModifier));
    expectFill (true, true);
    EXPECT_TRUE (key (juce::KeyPress (juce::KeyPress::escapeKey)));
    expectFill (false, false);
    EXPECT_EQ (editor->statusText, "FILL OFF");

    // The MIDI action FILL: the key comes in line at the next tick, a plain click ends it.
    processor->performMidiAction (actionFill);
    EXPECT_TRUE (waitFor ([&] { return editor->fillKey.getToggleState(); }));
    expectFill (true, true);
    click (fill(), left());
    expectFill (false, false);

    processor->performMidiAction (actionFill);
    ASSERT_TRUE (waitFor ([&] { return editor->fillKey.getToggleState(); }));
    editor.reset();
    EXPECT_FALSE (processor->fillOn);
    EXPECT_FALSE (processor->engine.fill.load());
    EXPECT_FALSE (processor->crossingEngine.fill.load());
}

TEST_F (FillKey, HoveringNeverEndsAFillTurnedOnElsewhere)
{
    processor->performMidiAction (actionFill); // the key catches up only at the next tick
    mouse (fill().translated (-30.0f, 0.0f), {}, 0);
    mouse (fill(), {}, 0); // enters the key: a state change without a press, before any tick
    mouse (fill().translated (0.0f, 30.0f), {}, 0);
    EXPECT_FALSE (editor->fillKey.getToggleState());
    EXPECT_TRUE (processor->fillOn);
    EXPECT_TRUE (processor->engine.fill.load());
}

TEST_F (FillKey, APopupClickOnlyOpensItsMidiMenu)
{
    click (fill(), right());
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    expectFill (false, false);
    click (fill(), left (juce::ModifierKeys::ctrlModifier));
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    expectFill (false, false);
}
