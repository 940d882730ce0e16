/*
 * Checks the MIDI menus as plain data before any popup exists. A model is built from the
 * processor's MIDI map and its armed learn target, turned into text lines and compared. Then an id
 * is fed back together with that same model, and the tests look at what moved: the learn target,
 * the links, the map file and the status replies. The order matters, because a choice counts only
 * when the model handed in offers its id. The closing tests turn a model into a real popup menu
 * and check when a menu's result is delivered or dropped.
 */
#include "views/MidiMenu.h"

#include "MidiMenuRig.h"

using namespace vesk::pelquen::ui;
using vesk::MidiMap;

namespace
{
constexpr int cutoffI = 17;   // "I CUTOFF"
constexpr int cutoffII = 68;  // "II CUTOFF"
// First of four neighbouring targets: the tests below reach the pad's axes X, Y, Z and W as padX +
// 0 to padX + 3, so W is 257.
constexpr int padX = 254;
const juce::String learnTail = "  -  then move a knob or fader on your controller";

struct ControlMenu : vesk::test::MidiMenuRig {};

TEST_F (ControlMenu, OffersForgetForTheFirstLinkAndCancelWhileAnyLearnIsArmed)
{
    // One row per map state. The arrange step runs on a fresh processor and the lines are the
    // whole menu expected after it, so an item too many fails just as a missing one does.
    struct Case
    {
        const char* what;
        std::function<void (ControlMenu&)> arrange;
        juce::StringArray lines;
    };
    const Case cases[] = {
        { "no link, nothing learning", [] (ControlMenu&) {},
          { "# I CUTOFF  |  MIDI", "1 MIDI LEARN" + learnTail } },
        { "a learned CC", [] (ControlMenu& t) { t.learnCc (3, 74, cutoffI); },
          { "# I CUTOFF  |  MIDI", "1 MIDI LEARN" + learnTail, "2 FORGET MIDI  (CC 74, channel 3)" } },
        // The item says CC whatever the source.
        { "a learned note", [] (ControlMenu& t) { t.learnNote (10, 36, cutoffI); },
          { "# I CUTOFF  |  MIDI", "1 MIDI LEARN" + learnTail, "2 FORGET MIDI  (CC 36, channel 10)" } },
        { "learning this control", [] (ControlMenu& t) { t.map().startLearn (cutoffI); },
          { "# I CUTOFF  |  MIDI", "1 MIDI LEARN" + learnTail, "3 CANCEL MIDI LEARN" } },
        { "another control learning", [] (ControlMenu& t) { t.learnCc (1, 7, cutoffI); t.map().startLearn (cutoffII); },
          { "# I CUTOFF  |  MIDI", "1 MIDI LEARN" + learnTail, "2 FORGET MIDI  (CC 7, channel 1)", "3 CANCEL MIDI LEARN" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starting over per case keeps links out of the next one, both those in memory and those a
        // map file in the Music folder would bring back when the processor is constructed.
        rebuild (true);
        c.arrange (*this);
        // Joined into one string, a mismatch prints the two menus in full instead of one differing
        // line.
        EXPECT_EQ (describe (makeMidiMenu (*p, cutoffI).lines).joinIntoString ("\n"), c.lines.joinIntoString ("\n"));
    }
}

TEST_F (ControlMenu, TheLearnedLinkIsNamedBeforeTheControllerMapsOne)
{
    juce::var json;
    // The parse and the load are asserted rather than expected: without the controller map there
    // is no link to name, and the checks further down would fail for a misleading reason.
    ASSERT_TRUE (juce::JSON::parse (deskMap ("Desk"), json).wasOk());
    ASSERT_TRUE (map().loadControllerMap (json, "Desk").ok); // CC 20 ch 1 drives I CUTOFF
    EXPECT_EQ (describe (makeMidiMenu (*p, cutoffI).lines)[2], "2 FORGET MIDI  (CC 20, channel 1)");

    // A learned note keeps the map's CC (notes hide nothing) and comes first.
    learnNote (2, 60, cutoffI);
    // Puts the CC 20 link into the controller layer once more, after the note was learned. Both
    // layers now hold a link to I CUTOFF, so the line below can name note 60 on channel 2 only if
    // the learned layer is searched first.
    map().readLink (juce::ValueTree ("LINK").setProperty ("channel", 1, nullptr).setProperty ("cc", 20, nullptr)
                                            .setProperty ("param", "t1Cutoff", nullptr),
                    map().controllerLayer, MidiMap::Source::cc);
    EXPECT_EQ (describe (makeMidiMenu (*p, cutoffI).lines)[2], "2 FORGET MIDI  (CC 60, channel 2)");
}

// The three rows take a plain parameter, a pad axis (257 is padX + 3) and an action counted from
// actionBase. Each kind gets its name in a different form, but the tail of the header stays the
// same.
TEST_F (ControlMenu, HeadersNameEveryKindOfTarget)
{
    struct Case { int target; const char* header; };
    const Case cases[] = {
        { cutoffI, "I CUTOFF  |  MIDI" },
        { 257, "WXYZ W  |  MIDI" },
        { MidiMap::actionBase + 3, "FILL  |  MIDI" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        EXPECT_EQ (makeMidiMenu (*p, c.target).lines.front().text, c.header);
    }
}

TEST_F (ControlMenu, ChoicesArmForgetAndCancelWithTheirReplies)
{
    learnCc (1, 74, cutoffI);
    map().startLearn (cutoffII);
    // Taken while I CUTOFF is linked and another control is learning, so this one model offers
    // learn, forget and cancel. It is used for all three choices although the map changes in
    // between.
    const auto menu = makeMidiMenu (*p, cutoffI);

    chooseFromMidiMenu (*p, menu, midiLearnId, status);
    // The learn armed for II CUTOFF is replaced, since there is a single learn target; -1 stands
    // for none.
    EXPECT_EQ (map().learnTarget.load(), cutoffI);

    chooseFromMidiMenu (*p, menu, midiCancelLearnId, status);
    EXPECT_EQ (map().learnTarget.load(), -1);

    const auto file = map().defaultFile();
    // With the file removed first, finding it again after the choice proves that forgetting a link
    // writes the map to disk.
    file.deleteFile();
    chooseFromMidiMenu (*p, menu, midiForgetId, status);
    EXPECT_FALSE (firstLinkOf (map(), cutoffI).has_value());
    // A valid previous tree shows that the state before the forget was kept.
    EXPECT_TRUE (map().previousTree.isValid());
    EXPECT_TRUE (file.existsAsFile());

    EXPECT_EQ (said.joinIntoString ("\n"), juce::StringArray ({ "MIDI LEARN  |  I CUTOFF  |  MOVE A KNOB OR FADER ON YOUR CONTROLLER",
                                                               "MIDI LEARN  |  CANCELLED",
                                                               "MIDI  |  I CUTOFF  |  FORGOTTEN" }).joinIntoString ("\n"));
}

TEST_F (ControlMenu, IdsTheMenuDidNotOfferDoNothing)
{
    // The link belongs to the other control. It makes a forget that ignores the menu's own target
    // visible, because this link would then be gone.
    learnCc (1, 74, cutoffII);
    const auto menu = makeMidiMenu (*p, cutoffI); // no link, nothing learning: only MIDI LEARN
    for (int id : { 0, -1, midiForgetId, midiCancelLearnId, 4, firstTargetId })
    {
        SCOPED_TRACE (id);
        chooseFromMidiMenu (*p, menu, id, status);
    }
    EXPECT_TRUE (said.isEmpty());
    // The previous tree becomes valid when a link is forgotten, as the test above shows, so an
    // invalid one here means no forget got through.
    EXPECT_FALSE (map().previousTree.isValid());
    EXPECT_TRUE (firstLinkOf (map(), cutoffII).has_value());
    EXPECT_EQ (map().learnTarget.load(), -1);
}

// The choice has to take effect even when nobody listens for the reply.
TEST_F (ControlMenu, AnEmptyStatusCallbackIsSkipped)
{
    const auto menu = makeMidiMenu (*p, cutoffI);
    chooseFromMidiMenu (*p, menu, midiLearnId, {});
    EXPECT_EQ (map().learnTarget.load(), cutoffI);
}

//==============================================================================
struct TargetsMenu : vesk::test::MidiMenuRig {};

TEST_F (TargetsMenu, ThePadsAxesGetALearnItemEachAndForgetOnlyWhereLinked)
{
    learnCc (1, 11, padX + 1); // Y
    const auto menu = makeMidiMenuFor (*p, { padX, padX + 1, padX + 2, padX + 3 }, "THE PAD");
    // Each target owns two ids counted from 100: 100 + 2 * index learns and the next odd one
    // forgets. Y has index 1 and gets 102 and 103; W has index 3 and gets 106. Unlinked axes leave
    // their odd id out, so 101, 105 and 107 are missing and the other ids do not move up.
    const juce::StringArray expected {
        "# THE PAD  |  MIDI",
        "100 MIDI LEARN WXYZ X" + learnTail,
        "102 MIDI LEARN WXYZ Y" + learnTail,
        "103 FORGET MIDI WXYZ Y  (CC 11, channel 1)",
        "104 MIDI LEARN WXYZ Z" + learnTail,
        "106 MIDI LEARN WXYZ W" + learnTail,
    };
    EXPECT_EQ (describe (menu.lines).joinIntoString ("\n"), expected.joinIntoString ("\n"));

    map().startLearn (cutoffI);
    // Cancel keeps the id 3 of the single-control menu and appears even though the learning
    // control, I CUTOFF, is not among this menu's targets.
    const juce::StringArray oneAxis { "# THE PAD  |  MIDI", "100 MIDI LEARN WXYZ X" + learnTail, "3 CANCEL MIDI LEARN" };
    EXPECT_EQ (describe (makeMidiMenuFor (*p, { padX }, "THE PAD").lines), oneAxis);
}

TEST_F (TargetsMenu, EvenIdsArmOddIdsForgetThatTargetOnly)
{
    learnCc (1, 10, padX);
    learnCc (1, 11, padX + 1);
    map().startLearn (cutoffI);
    const auto menu = makeMidiMenuFor (*p, { padX, padX + 1, padX + 2, padX + 3 }, "THE PAD");

    // 103 is 100 + 2 * 1 + 1, the forget item of index 1, which is Y. X is linked as well, to show
    // that its link survives.
    chooseFromMidiMenuFor (*p, menu, 103, status);
    EXPECT_FALSE (firstLinkOf (map(), padX + 1).has_value());
    EXPECT_TRUE (firstLinkOf (map(), padX).has_value());

    // 106 is 100 + 2 * 3, the learn item of index 3, so the target becomes padX + 3 and takes the
    // place of I CUTOFF.
    chooseFromMidiMenuFor (*p, menu, 106, status);
    EXPECT_EQ (map().learnTarget.load(), padX + 3);

    chooseFromMidiMenuFor (*p, menu, midiCancelLearnId, status);
    EXPECT_EQ (map().learnTarget.load(), -1);

    EXPECT_EQ (said, juce::StringArray ({ "MIDI  |  WXYZ Y  |  FORGOTTEN",
                                          "MIDI LEARN  |  WXYZ W  |  MOVE A KNOB OR FADER ON YOUR CONTROLLER",
                                          "MIDI LEARN  |  CANCELLED" }));
}

TEST_F (TargetsMenu, IdsOutsideTheMenuDoNothing)
{
    const auto menu = makeMidiMenuFor (*p, { padX }, "THE PAD");
    // With X alone, only 100 is on offer. 1 and 2 belong to the single-control menu, cancel needs
    // an armed learn, 101 needs a link on X, and 102, 103 and 108 would belong to targets at index
    // 1 and 4, which this menu does not have.
    for (int id : { 0, 1, 2, midiCancelLearnId, 99, 101, 102, 103, 108 })
    {
        SCOPED_TRACE (id);
        chooseFromMidiMenuFor (*p, menu, id, status);
    }
    EXPECT_TRUE (said.isEmpty());
    EXPECT_EQ (map().learnTarget.load(), -1);
    EXPECT_FALSE (map().previousTree.isValid());
}

//==============================================================================
TEST (MenuModel, BecomesAPopupMenuLineForLine)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Holds each kind of line, with ticked, disabled and nested items, so that a flag or a level
    // lost on the way to the popup shows up in the text.
    const MenuModel menu {
        MenuLine::header ("HEAD"),
        MenuLine::info ("just saying"),
        MenuLine::item (7, "seven", true, true),
        MenuLine::item (8, "eight", false),
        MenuLine::separator(),
        MenuLine::submenu ("MORE", { MenuLine::item (9, "nine", true, true), MenuLine::info ("also saying") }),
    };

    juce::StringArray seen;
    // A std::function rather than a plain lambda, because it calls itself for submenus. An info
    // line arrives as a disabled item with an id above 100000; it is printed as "info", so the
    // test does not depend on the exact number.
    std::function<void (const juce::PopupMenu&, const juce::String&)> walk = [&] (const juce::PopupMenu& popup, const juce::String& indent)
    {
        for (juce::PopupMenu::MenuItemIterator it (popup); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSectionHeader)
                seen.add (indent + "# " + item.text);
            else if (item.isSeparator)
                seen.add (indent + "---");
            else if (item.subMenu != nullptr)
            {
                seen.add (indent + "> " + item.text);
                walk (*item.subMenu, indent + "  ");
            }
            else
                seen.add (indent + (item.itemID > 100000 ? "info" : juce::String (item.itemID)) + " " + item.text
                          + (item.isEnabled ? "" : " [off]") + (item.isTicked ? " [x]" : ""));
        }
    };
    walk (toPopupMenu (menu), {});

    EXPECT_EQ (seen, juce::StringArray ({ "# HEAD", "info just saying [off]", "7 seven [x]", "8 eight [off]", "---",
                                          "> MORE", "  9 nine [x]", "  info also saying [off]" }));
    // Item 9 sits inside the submenu, so the search has to descend. Item 8 is in the menu too, but
    // being disabled it does not count as offered.
    EXPECT_NE (findItem (menu, 9), nullptr);
    EXPECT_FALSE (offers (menu, 8)); // disabled
    EXPECT_FALSE (offers (menu, 0));
}

TEST (MenuModel, AResultIsDroppedWhenDismissedOrWhenItsAnchorHasGone)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Array<int> got;
    const auto record = [&got] (int id) { got.add (id); };

    auto anchor = std::make_unique<juce::Component>();
    // The raw pointer is handed over while the component is alive. The returned function must
    // notice by itself, later, that the component has been deleted.
    const auto anchored = guardedResult (anchor.get(), record);
    // A null anchor means the result is tied to no component, so 6 and 8 both arrive, the second
    // one after the other anchor has gone.
    const auto free = guardedResult (nullptr, record);

    // 0 is what a popup menu reports when it is dismissed without a choice, so it must not reach
    // the receiver.
    anchored (0);
    anchored (5);
    free (6);
    anchor.reset();
    anchored (7); // its editor closed while the menu was up
    free (8);

    EXPECT_EQ (got, juce::Array<int> ({ 5, 6, 8 }));
}
} // namespace
