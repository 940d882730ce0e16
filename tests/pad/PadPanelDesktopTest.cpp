/*
 * Runs the panel in a real desktop window, so mouse, wheel and key input takes the full path
 * through the window and the timers really fire. The desk helper sends the input, and its waitFor
 * keeps going until a condition holds. Menus, dialogs, repaints and the engine's timer all act
 * later than the call that causes them, so their results are awaited rather than read at once.
 * Several tests also destroy the panel while a menu or dialog is open, to check that nothing
 * chosen or typed there takes effect.
 */
#include "PadDesktop.h"
#include "pad/panel/PadMenus.h"
#include "support/TempHome.h"
#include "pad/panel/PadGestures.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::pelquen;
using Mods = juce::ModifierKeys;

namespace
{
// desk is declared last because it wraps the panel; members are destroyed in reverse order, so it
// goes before the panel and the rig do.
struct PadPanelDesktop : ::testing::Test
{
    test::PanelRig r;
    pad::Engine& e = r.engine;
    pad::Panel& panel = r.open();
    test::DesktopPanel desk { panel };

    // Takes pad coordinates from 0 to 1 with Y growing upwards, so (0.25, 0.75) lies in the upper
    // left quarter of the pad.
    juce::Point<float> on (float x, float y) const { return pad::padToPointer (panel.getPadArea(), x, y); }
    // getBounds is relative to the parent, so this gives a panel position only for direct children
    // of the panel.
    juce::Point<float> centreOf (const juce::String& id) const { return r.child (id).getBounds().getCentre().toFloat(); }
    float axis (int i) { return r.rig.axisValue (i); }
};

TEST_F (PadPanelDesktop, DragMovesTheTargetsAndLettingGoSpringsBack)
{
    const float cutoffAtStart = r.rig.value (paramIndex (0, kCutoff));
    desk.down (on (0.25f, 0.75f));
    EXPECT_TRUE (e.held);
    // The tolerance covers just over one pixel: the inner square is 230 pixels high at this size,
    // and 1 / 230 is about 0.0043.
    EXPECT_NEAR (axis (0), 0.25f, 0.005f);
    EXPECT_NEAR (axis (1), 0.75f, 0.005f);
    desk.drag (on (0.8f, 0.3f));
    // The engine's own timer takes the move in.
    EXPECT_TRUE (desk.waitFor ([&] { return r.rig.value (paramIndex (0, kCutoff)) == axis (0); }));
    EXPECT_NEAR (axis (0), 0.8f, 0.005f);
    EXPECT_NEAR (r.rig.value (paramIndex (0, kCutoff)), axis (0), 1e-6);
    EXPECT_NEAR (r.rig.value (paramIndex (0, kResonance)), axis (1), 1e-6);

    desk.up (on (0.8f, 0.3f));
    EXPECT_FALSE (e.held);
    // Springing back happens within the release itself, so no wait is needed, and the target
    // parameter returns to its old value along with the dot.
    EXPECT_FLOAT_EQ (axis (0), 0.5f);
    EXPECT_FLOAT_EQ (axis (1), 0.5f);
    EXPECT_FLOAT_EQ (r.rig.value (paramIndex (0, kCutoff)), cutoffAtStart);
    EXPECT_EQ (r.rig.gestures.openTotal(), 0);
}

TEST_F (PadPanelDesktop, OptionAndShiftDragZAndW)
{
    // With HOLD on, the release leaves the axis where the drag put it, so it can be read after the
    // button is up.
    e.setHold (true);
    // A vertical drag is measured against the full height of the pad area, not the inner square,
    // so moving up by half of it adds 0.5 to an axis that starts at 0.
    const float half = (float) panel.getPadArea().getHeight() / 2.0f;
    struct Case
    {
        Mods keys;
        int axis;
    };
    for (const auto& c : { Case { Mods (Mods::altModifier), 2 }, Case { Mods (Mods::shiftModifier), 3 } })
    {
        SCOPED_TRACE (c.axis);
        const auto start = on (0.5f, 0.3f);
        desk.down (start, c.keys);
        desk.drag (start - juce::Point<float> (0.0f, half), c.keys);
        desk.up (start - juce::Point<float> (0.0f, half), c.keys);
        EXPECT_NEAR (axis (c.axis), 0.5f, 0.01f);
        EXPECT_FLOAT_EQ (axis (0), 0.5f); // the dot stayed
        EXPECT_FLOAT_EQ (axis (1), 0.5f);
    }
}

TEST_F (PadPanelDesktop, RightClickAsksForTheMidiMenuOfAllFour)
{
    // The menu request comes with the press, and the press must not move the dot as a plain one
    // would.
    desk.down (on (0.4f, 0.4f), {}, Mods::rightButtonModifier);
    desk.up (on (0.4f, 0.4f));
    ASSERT_EQ (r.midiCalls.size(), 1u);
    EXPECT_EQ (r.midiCalls[0].slots, (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_EQ (r.midiCalls[0].title, "THE PAD");
    EXPECT_EQ (r.midiCalls[0].anchor, &panel);
    EXPECT_FLOAT_EQ (axis (0), 0.5f);

    // On macOS, JUCE counts Control with the left button as a popup click. The calls were not
    // cleared, so the count rises from 1 to 2.
    desk.down (on (0.4f, 0.4f), Mods (Mods::ctrlModifier));
    desk.up (on (0.4f, 0.4f));
    EXPECT_EQ (r.midiCalls.size(), 2u);
}

TEST_F (PadPanelDesktop, KeysWheelAndAnOffPad)
{
    desk.click (centreOf ("on"));
    EXPECT_FALSE (e.isOn());
    EXPECT_EQ (r.text ("on"), "OFF");
    // A press on a pad that is off only speaks a hint; the dot stays in the middle.
    desk.click (on (0.3f, 0.3f));
    EXPECT_EQ (r.said.joinIntoString ("\n"), "PAD IS OFF  |  PRESS ON");
    EXPECT_FLOAT_EQ (axis (0), 0.5f);
    desk.click (centreOf ("on"));
    EXPECT_TRUE (e.isOn());

    // Half of the wheel delta is added, so 0.4 moves Z from 0 to 0.2. With Shift the same turn
    // goes to W.
    desk.wheel (on (0.3f, 0.3f), 0.0f, 0.4f);
    EXPECT_NEAR (axis (2), 0.2f, 1e-6);
    desk.wheel (on (0.3f, 0.3f), 0.0f, 0.4f, Mods (Mods::shiftModifier));
    EXPECT_NEAR (axis (3), 0.2f, 1e-6);

    // Corner keys are visible only in CORNERS, and a hidden component gets no clicks, so the mode
    // has to change first.
    desk.click (centreOf ("mode"));
    EXPECT_TRUE (e.isCorners());
    EXPECT_TRUE (r.child ("corner1").isVisible());
    desk.click (centreOf ("corner1"));
    EXPECT_TRUE (e.cornerDown (1));
    EXPECT_EQ (r.text ("corner1"), "-");
}

TEST_F (PadPanelDesktop, CloseKeyAndEscapeAskTheOwner)
{
    desk.click (centreOf ("close"));
    EXPECT_EQ (r.closes, 1);
    EXPECT_TRUE (panel.isShowing()); // the panel never closes itself

    // The window passes key presses to whichever component has focus, so the panel must take it
    // before Escape can arrive.
    panel.grabKeyboardFocus();
    panel.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (r.closes, 2);
    // Escape with a modifier held is a different key press and must not ask to close.
    panel.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey, Mods (Mods::shiftModifier), 0));
    EXPECT_EQ (r.closes, 2);
}

TEST_F (PadPanelDesktop, KeysOpenTheirMenus)
{
    for (const char* key : { "target1", "templates", "shape", "rate" })
    {
        SCOPED_TRACE (key);
        // The menu of the pass before has to be gone first, or the count of 1 below could come
        // from that old window.
        ASSERT_TRUE (desk.waitFor ([] { return test::DesktopPanel::otherWindows() == 0; }));
        desk.click (centreOf (key));
        EXPECT_TRUE (desk.waitFor ([] { return test::DesktopPanel::otherWindows() == 1; }));
        const auto before = r.rig.padNode().createCopy();
        // Returns true only if a menu was open. A menu's result is delivered later, so the tree is
        // compared after the window has gone.
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
        EXPECT_TRUE (desk.waitFor ([] { return test::DesktopPanel::otherWindows() == 0; }));
        EXPECT_TRUE (r.rig.padNode().isEquivalentTo (before)); // dismissed: nothing chosen
    }
}

// A menu still open when its panel goes closes by itself; its result reaches no panel.
TEST (PadPanelDesktopMenus, MenuOutlivingItsPanel)
{
    test::PanelRig r;
    r.open();
    test::DesktopPanel desk (*r.panel);
    for (const char* key : { "target0", "templates", "rate" })
    {
        SCOPED_TRACE (key);
        // Each pass ends by destroying the panel, so later passes need a new one. desk was built
        // around the first panel, which is why the new one is put on the desktop by hand.
        if (r.panel == nullptr)
        {
            r.open();
            r.panel->addToDesktop (0);
            r.panel->setVisible (true);
        }
        desk.waitFor ([] { return test::DesktopPanel::otherWindows() == 0; });
        r.key (key).onClick();
        ASSERT_TRUE (desk.waitFor ([] { return test::DesktopPanel::otherWindows() == 1; }));
        const auto before = r.rig.padNode().createCopy();
        // Destroys the panel while its menu is still open, which is the case under test.
        r.panel.reset();
        // The panel's own window is gone by now as well, so the wait also accepts a count below 0.
        EXPECT_TRUE (desk.waitFor ([] { return test::DesktopPanel::otherWindows() <= 0; }));
        EXPECT_TRUE (r.rig.padNode().isEquivalentTo (before));
    }
}

// Between engine changes a tick repaints only the pad (grown by 4); a change repaints it all.
struct PaintLog : pad::Panel
{
    using Panel::Panel;
    // One clip rectangle for each paint call, in panel coordinates, so it can be compared directly
    // with getPadArea() and getLocalBounds().
    std::vector<juce::Rectangle<int>> clips;
    void paint (juce::Graphics& g) override
    {
        clips.push_back (g.getClipBounds());
        Panel::paint (g);
    }
};

TEST (PadPanelDesktopRepaint, TickRepaintsThePadUnlessTheEngineChanged)
{
    test::PanelRig r;
    // Built directly on the rig's engine instead of through open(), because the test needs its own
    // subclass to see the paints.
    PaintLog panel (r.engine, {}, nullptr, nullptr);
    panel.setSize (700, 300);
    test::DesktopPanel desk (panel);
    ASSERT_TRUE (desk.waitFor ([&] { return ! panel.clips.empty(); })); // shown once

    // Past the first paints: a tick's own repaint came after them.
    ASSERT_TRUE (desk.waitFor ([&] { return ! panel.clips.empty() && panel.clips.back() == panel.getPadArea().expanded (4); }));
    panel.clips.clear();
    // Waits for three more paints with the engine left alone, so several ticks are covered rather
    // than a single lucky one.
    ASSERT_TRUE (desk.waitFor ([&] { return panel.clips.size() >= 3; }));
    for (const auto& clip : panel.clips)
        EXPECT_EQ (clip, panel.getPadArea().expanded (4)) << clip.toString();

    panel.clips.clear();
    // Raises the engine's change count, which the next tick notices. The full repaint is searched
    // for in the whole log, since a later tick may already have added a smaller clip after it.
    r.engine.setHold (true);
    EXPECT_TRUE (desk.waitFor ([&] {
        return std::find (panel.clips.begin(), panel.clips.end(), panel.getLocalBounds()) != panel.clips.end();
    }));
}

// Returns the first alert window among the modal components, or null if none is open. The caller
// does not own it, and the pointer goes stale once the dialog closes, so it is looked up anew for
// each dialog.
juce::AlertWindow* openDialog()
{
    for (int i = 0; i < juce::ModalComponentManager::getInstance()->getNumModalComponents(); ++i)
        if (auto* w = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (i)))
            return w;
    return nullptr;
}

// Finds a direct child button by its shown text, or null if no text matches exactly.
juce::TextButton* buttonOf (juce::Component& window, const juce::String& text)
{
    for (auto* c : window.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (c); b != nullptr && b->getButtonText() == text)
            return b;
    return nullptr;
}

TEST (PadPanelDesktopDialog, SaveDialogAndItsWeakReference)
{
    // Declared first, so it is in place before the rig is built and is destroyed after it.
    test::TempHome home;
    test::PanelRig r;
    r.open();
    test::DesktopPanel desk (*r.panel);

    r.panel->templateChosen (pad::kSaveTemplateItem, {});
    ASSERT_TRUE (desk.waitFor ([] { return openDialog() != nullptr; }));
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "SAVE THE PAD");
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "MY PAD");
    EXPECT_TRUE (dialog->isAlwaysOnTop());
    ASSERT_NE (buttonOf (*dialog, "CANCEL"), nullptr);
    // Spaces at both ends and small letters test the tidying of the name: this text is stored as
    // NIGHT PAD.
    dialog->getTextEditor ("name")->setText ("  night pad ");
    // triggerClick only posts the click, so the save has not happened yet when this line returns.
    buttonOf (*dialog, "SAVE")->triggerClick();
    EXPECT_TRUE (desk.waitFor ([] { return openDialog() == nullptr; }));
    EXPECT_EQ (r.engine.templateName(), "NIGHT PAD");
    EXPECT_EQ (r.said.joinIntoString ("\n"), "PAD  |  SAVED AS NIGHT PAD");

    // CANCEL saves nothing.
    r.panel->askTemplateName();
    ASSERT_TRUE (desk.waitFor ([] { return openDialog() != nullptr; }));
    buttonOf (*openDialog(), "CANCEL")->triggerClick();
    EXPECT_TRUE (desk.waitFor ([] { return openDialog() == nullptr; }));
    // Still only the template from the first dialog.
    EXPECT_EQ (r.engine.userTemplates().size(), 1u);

    // Closing the panel closes its dialog too (the dialog holds a plain pointer to it), and
    // what was typed is not saved.
    r.panel->askTemplateName();
    ASSERT_TRUE (desk.waitFor ([] { return openDialog() != nullptr; }));
    openDialog()->getTextEditor ("name")->setText ("LATE");
    r.panel.reset();
    // Waiting for both the dialog and its window to go gives any late result the chance to arrive
    // before the templates are counted.
    EXPECT_TRUE (desk.waitFor ([] { return openDialog() == nullptr && test::DesktopPanel::otherWindows() <= 0; }));
    EXPECT_EQ (r.engine.userTemplates().size(), 1u);
    EXPECT_EQ (r.engine.templateName(), "NIGHT PAD");
}
} // namespace
