/*
 * Sends mouse events through a window's peer to check that knobs and keys wrapped in ui::Learnable
 * ignore popup clicks and still obey plain ones. The fixture puts a parent component on the
 * desktop, a test adds a control at a fixed place, and one helper plays a hover, press, drag and
 * release over it. A spy on the parent counts the presses, which shows that an ignored click still
 * reaches the parent's listener.
 */
#include "GuiRig.h"

#include "lookandfeel/IconKey.h"
#include "lookandfeel/Learnable.h"

using namespace vesk;
using namespace vesk::pelquen;

namespace
{
struct Spy : juce::MouseListener
{
    void mouseDown (const juce::MouseEvent& e) override
    {
        ++downs;
        lastMods = e.mods;
        lastComponent = e.eventComponent;
    }
    int downs = 0;
    juce::ModifierKeys lastMods;
    juce::Component* lastComponent = nullptr;
};

// A window holding one control, driven through its peer as the user's mouse would be.
class Window : public vesk::test::LookRig
{
protected:
    void SetUp() override
    {
        LookRig::SetUp();
        parent.setBounds (100, 100, 200, 200);
        // Passing true also delivers events of nested children; without it presses on the control
        // would not be counted.
        parent.addMouseListener (&spy, true);
        // The peer exists only while the component is on the desktop, and send needs one.
        parent.addToDesktop (0);
        parent.setVisible (true);
        pump();
    }

    void TearDown() override
    {
        // The modifiers are global and a ctrl click leaves ctrl set, which would carry over into
        // later tests.
        juce::ModifierKeys::currentModifiers = {};
        // The spy is declared after the parent and so destroyed before it; detaching it here
        // leaves no dangling listener.
        parent.removeMouseListener (&spy);
        parent.removeFromDesktop();
        parent.removeAllChildren();
        LookRig::TearDown();
    }

    void add (juce::Component& c)
    {
        // The control spans 20 to 140 both ways, so the press at (80, 80) lands in its middle.
        c.setBounds (20, 20, 120, 120);
        parent.addAndMakeVisible (c);
        pump();
    }

    // Mouse events through the peer are delivered at once; nothing here waits on the loop.
    static void pump() {}

    void send (juce::Point<float> p, juce::ModifierKeys mods)
    {
        auto* peer = parent.getPeer();
        ASSERT_NE (peer, nullptr);
        // Keys held come from the global state, as the window system's events set it.
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }

    // Press at a point, drag upward by dy pixels in steps, release.
    void clickAndDrag (juce::ModifierKeys held, float dy)
    {
        const juce::Point<float> at (80, 80);
        const auto keys = held.withoutMouseButtons();
        // The first event hovers without a button, so the second counts as a press. A dy of 60
        // moves 7.5 pixels a step, and 0 makes a plain click. The last event drops the buttons but
        // keeps held keys such as ctrl.
        send (at, keys);
        send (at, held);
        for (int i = 1; i <= 8; ++i)
            send (at.translated (0, -dy * (float) i / 8), held);
        send (at.translated (0, -dy), keys);
        pump();
    }

    juce::Component parent;
    Spy spy;
};

const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
const juce::ModifierKeys ctrlClick { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };
} // namespace

using Learnable = Window;

TEST_F (Learnable, KnobIgnoresPopupClicksWhichStillReachTheParentsListener)
{
    // The ui:: is needed, as the bare name means the fixture here.
    ui::Learnable<juce::Slider> knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5, juce::dontSendNotification);
    add (knob);

    struct Case
    {
        const char* what;
        juce::ModifierKeys mods;
    };
    for (const auto& c : { Case { "right button", rightButton }, Case { "ctrl click", ctrlClick } })
    {
        SCOPED_TRACE (c.what);
        const int before = spy.downs;
        clickAndDrag (c.mods, 60);
        EXPECT_DOUBLE_EQ (knob.getValue(), 0.5);
        EXPECT_EQ (spy.downs, before + 1);
        EXPECT_EQ (spy.lastComponent, &knob);
    }

    clickAndDrag (leftButton, 60);
    EXPECT_GT (knob.getValue(), 0.5) << "a plain drag still turns it";
    EXPECT_EQ (spy.downs, 3);
}

TEST_F (Learnable, DisabledKnobDoesNotDrag)
{
    ui::Learnable<juce::Slider> knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5, juce::dontSendNotification);
    add (knob);
    knob.setEnabled (false);

    clickAndDrag (leftButton, 60);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.5);
}

TEST_F (Learnable, KeysIgnorePopupClicks)
{
    ui::Learnable<juce::TextButton> key ("REC");
    key.setClickingTogglesState (true);
    ui::Learnable<ui::IconKey> icon ("HISTORY", ui::IconKey::kHistory);
    icon.setClickingTogglesState (true);

    for (juce::Button* b : { (juce::Button*) &key, (juce::Button*) &icon })
    {
        SCOPED_TRACE (b->getName());
        int clicks = 0;
        b->onClick = [&] { ++clicks; };
        add (*b);

        clickAndDrag (rightButton, 0);
        clickAndDrag (ctrlClick, 0);
        EXPECT_FALSE (b->getToggleState());
        EXPECT_EQ (clicks, 0);

        clickAndDrag (leftButton, 0);
        EXPECT_TRUE (b->getToggleState());
        EXPECT_EQ (clicks, 1);
        // Both buttons get the same bounds, so the first leaves before the second is added.
        parent.removeChildComponent (b);
    }
    // Two keys with three presses each: right, ctrl and plain.
    EXPECT_EQ (spy.downs, 6) << "every press reached the parent's listener";
}
