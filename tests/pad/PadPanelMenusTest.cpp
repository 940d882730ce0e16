/*
 * Checks the pad's menus in two halves: the functions that build them as plain data, and the panel
 * methods that receive the chosen item id. The menu tests flatten a model into short strings and
 * compare whole menus at once, while the choice tests feed ids straight into the panel, with no
 * popup opened, and then read the engine, its stored node, the key texts and the recorded
 * messages. The ids are the contract between the halves, so a change of numbering must be made on
 * both sides. The template tests also write a user file, which lives in a temporary home.
 */
#include "PanelRig.h"
#include "pad/panel/PadMenus.h"
#include "pad/panel/PadTexts.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::pelquen;
using Kind = pad::MenuEntry::Kind;

namespace
{
juce::String idOf (int index) { return getParamSpec (index).id; }

// "h:TEXT", "i:ID:TEXT[*]", "-", "s:TEXT[n]" per entry: the shape of a menu at a glance.
juce::StringArray outline (const pad::MenuModel& menu)
{
    juce::StringArray out;
    for (const auto& e : menu)
    {
        switch (e.kind)
        {
            case Kind::header: out.add ("h:" + e.text); break;
            case Kind::item: out.add ("i:" + juce::String (e.id) + ":" + e.text + (e.ticked ? "*" : "")); break;
            case Kind::separator: out.add ("-"); break;
            case Kind::submenu: out.add ("s:" + e.text + "[" + juce::String ((int) e.entries.size()) + "]"); break;
        }
    }
    return out;
}

// Searches depth first and returns a pointer into the given menu, which must therefore outlive the
// result. Headers and submenus do not match by id; nullptr means no item has it.
const pad::MenuEntry* findItem (const pad::MenuModel& menu, int id)
{
    for (const auto& e : menu)
    {
        if (e.kind == Kind::item && e.id == id)
            return &e;
        if (e.kind == Kind::submenu)
            if (const auto* inner = findItem (e.entries, id))
                return inner;
    }
    return nullptr;
}

// Fills just the first target slot and leaves the rest at their defaults, enough to tell one
// template from another.
pad::Template axes (const juce::String& name, const juce::String& x)
{
    pad::Template t;
    t.name = name;
    t.t[0] = x;
    return t;
}

TEST (PadPanelMenus, TargetMenuOfTheInstrument)
{
    test::PanelRig r;
    auto& e = r.engine;
    const auto menu = pad::targetMenu (e, 0);
    const auto shape = outline (menu);
    EXPECT_EQ (shape.joinIntoString ("|"),
               "h:X (left / right)|i:90000:MIDI LEARN X  -  right-click the pad for all four|i:90001:NOTHING|-|"
               "s:TRACK I[40]|s:TRACK II[40]|s:TRACK III[40]|s:TRACK IV[40]|s:OTHER[1]|s:ECHO SPACE[5]|s:THE MIXER[3]");

    const int cutoff = e.axisTarget (0);
    ASSERT_GE (cutoff, 0);
    // Item ids are the target index plus 1, which keeps 0 free for a dismissed popup.
    const auto* current = findItem (menu, cutoff + 1);
    ASSERT_NE (current, nullptr);
    EXPECT_EQ (current->text, "I CUTOFF");
    EXPECT_TRUE (current->ticked);
    // Entries 0 to 3 are the header, MIDI LEARN, NOTHING and the separator, so 4 is the first
    // group.
    EXPECT_EQ (menu[4].entries.front().text, "I VELOCITY"); // in table order
    // Counts through the groups: 4 x 40 + 1 + 5 + 3 entries must equal the number of targets, so
    // none is dropped or doubled, and a single one carries the tick.
    int ticks = 0, items = 0;
    for (const auto& group : menu)
        for (const auto& item : group.entries)
        {
            ++items;
            ticks += item.ticked ? 1 : 0;
        }
    EXPECT_EQ (items, (int) e.setup.targets.size());
    EXPECT_EQ (ticks, 1);

    const char* headers[4] = { "h:X (left / right)", "h:Y (down / up)", "h:Z (scroll, Option-drag)",
                               "h:W (Shift+scroll, Shift-drag)" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (outline (pad::targetMenu (e, i))[0], headers[i]);
    }

    // The same slot index now means a corner: slot 0 is W and slot 3 is Z, where the axes have X
    // and W.
    e.set ("corners", true);
    EXPECT_EQ (outline (pad::targetMenu (e, 0)).joinIntoString ("|").upToFirstOccurrenceOf ("|s:", false, false),
               "h:CORNER W|i:90001:NOTHING*|-"); // no MIDI LEARN, and no corner target yet
    EXPECT_EQ (outline (pad::targetMenu (e, 3))[0], "h:CORNER Z");
}

// Covers how targets are grouped. With no group function, or only empty names, the list stays
// flat; as soon as one name is given, the unnamed targets gather under OTHER. Groups follow their
// first target: in the fourth case indices 0 and 2 are unnamed and 1 is TRACK I, so OTHER[2] comes
// first.
TEST (PadPanelMenus, TargetMenuGroups)
{
    test::PadRig rig;
    const auto cutoff = rig.param (paramIndex (0, kCutoff));
    const auto swing = rig.param (kSwing);
    struct Case
    {
        const char* what;
        std::vector<juce::RangedAudioParameter*> targets;
        std::function<juce::String (int)> group;
        const char* shape; // after the separator
    };
    const Case cases[] = {
        { "no targets", {}, nullptr, "" },
        { "no group function", { cutoff, swing }, nullptr, "i:1:I CUTOFF|i:2:SWING" },
        { "all groups empty", { cutoff, swing }, [] (int) { return juce::String(); }, "i:1:I CUTOFF|i:2:SWING" },
        { "empty beside named", { swing, cutoff, swing },
          [] (int j) { return j == 1 ? juce::String ("TRACK I") : juce::String(); }, "s:OTHER[2]|s:TRACK I[1]" },
        { "one named group", { cutoff }, [] (int) { return juce::String ("TRACK I"); }, "s:TRACK I[1]" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        pad::Engine::Setup s;
        s.targets = c.targets;
        s.groupName = c.group;
        s.idPrefix = "pad";
        auto& e = rig.make (std::move (s));
        auto shape = outline (pad::targetMenu (e, 1));
        // The fixed head is the same in each case, even with no targets, where the menu ends at
        // the separator. NOTHING is ticked because slot 1 has no target here.
        EXPECT_EQ (shape.joinIntoString ("|").upToFirstOccurrenceOf ("|-", true, false),
                   "h:Y (down / up)|i:90000:MIDI LEARN Y  -  right-click the pad for all four|i:90001:NOTHING*|-");
        // Drops the four head entries so that the rest can be compared with the case's shape.
        shape.removeRange (0, 4);
        EXPECT_EQ (shape.joinIntoString ("|"), c.shape);
    }
}

TEST (PadPanelMenus, TargetChoices)
{
    test::PanelRig r;
    auto& e = r.engine;
    auto& panel = r.open();
    // Position of track III's level in the target table, or -1 if it is absent; the menu id for it
    // is one higher.
    const int level = [&] {
        for (int j = 0; j < (int) e.setup.targets.size(); ++j)
            if (e.setup.targets[(size_t) j]->getParameterID() == idOf (paramIndex (2, kLevel)))
                return j;
        return -1;
    }();
    ASSERT_GE (level, 0);

    // Dismissed, or an item that is not there: nothing happens.
    const auto before = r.rig.padNode().createCopy();
    // The last valid target id equals the table size, so size + 1 is just past it, and 89999 lies
    // just below the MIDI LEARN id.
    for (const int result : { 0, -1, (int) e.setup.targets.size() + 1, 89999 })
        panel.targetChosen (1, result);
    EXPECT_TRUE (r.rig.padNode().isEquivalentTo (before));
    EXPECT_TRUE (r.midiCalls.empty());

    // A choice made during a touch must end that touch.
    e.beginTouch();
    panel.targetChosen (1, level + 1);
    EXPECT_FALSE (e.touching);
    EXPECT_EQ (r.rig.padNode()["t1"].toString(), idOf (paramIndex (2, kLevel)));
    // Changing a target by hand clears the template name, since the pad no longer matches the
    // template.
    EXPECT_EQ (e.templateName(), "");
    EXPECT_EQ (r.text ("target1"), "Y   III LEVEL");

    panel.targetChosen (3, pad::kNothingItem);
    // NOTHING is stored as an empty string, not by removing the property.
    EXPECT_TRUE (r.rig.padNode().hasProperty ("t3"));
    EXPECT_EQ (r.rig.padNode()["t3"].toString(), "");
    EXPECT_EQ (r.text ("target3"), "W   -");

    panel.targetChosen (2, pad::kMidiLearnItem);
    ASSERT_EQ (r.midiCalls.size(), 1u);
    EXPECT_EQ (r.midiCalls[0].slots, std::vector<int> { 2 });
    EXPECT_EQ (r.midiCalls[0].title, "PAD Z");
    EXPECT_EQ (r.midiCalls[0].anchor, &r.child ("target2"));

    // The mode is read when the result arrives.
    e.set ("corners", true);
    // The same call now writes c0, and the axis target in t0 stays as it was.
    panel.targetChosen (0, level + 1);
    EXPECT_EQ (r.rig.padNode()["c0"].toString(), idOf (paramIndex (2, kLevel)));
    EXPECT_EQ (r.rig.padNode()["t0"].toString(), idOf (paramIndex (0, kCutoff)));
    EXPECT_EQ (r.text ("target0"), "W   III LEVEL");

    // No MIDI menu function: the item is skipped quietly.
    test::PanelRig bare;
    // Built with null callbacks; both calls below must cope with that.
    pad::Panel lone (bare.engine, {}, nullptr, nullptr);
    lone.targetChosen (0, pad::kMidiLearnItem);
    lone.resetPad();
}

TEST (PadPanelMenus, TemplatesMenu)
{
    test::PanelRig r;
    const auto& builtIns = r.engine.setup.builtIns;
    // Built-in ids count from 1, user templates from 1000, deletions from 2000, and saving is
    // 3000.
    EXPECT_EQ (outline (pad::templatesMenu (builtIns, {}, "THE BOTTOM")).joinIntoString ("|"),
               "h:PAD TEMPLATES|i:1:THE TAIL (I)|i:2:THE TAIL (II)|i:3:FOUR CUTOFFS|i:4:FOUR LEVELS|i:5:THE BOTTOM*|"
               "i:6:THE SENDS|i:7:TIME AND SPACE|i:8:INTO THE STING   (CORNERS)|i:9:INTO THE CAVE   (CORNERS)|-|"
               "i:3000:SAVE THIS PAD AS A TEMPLATE...");

    const std::vector<pad::Template> users { axes ("MINE", "swing"), axes ("INTO THE CAVE", "swing") };
    const auto menu = pad::templatesMenu (builtIns, users, "INTO THE CAVE");
    // The tick goes by name alone, so a user template that shares a built-in's name is ticked
    // along with it.
    EXPECT_EQ (outline (menu).joinIntoString ("|").fromFirstOccurrenceOf ("(CORNERS)|i:9", false, false),
               ":INTO THE CAVE   (CORNERS)*|h:YOURS|i:1000:MINE|i:1001:INTO THE CAVE*|s:DELETE ONE OF YOURS[2]|-|"
               "i:3000:SAVE THIS PAD AS A TEMPLATE...");
    // The deletions are third from the end, before the separator and the save item.
    const auto& deletes = menu[menu.size() - 3];
    EXPECT_EQ (outline (deletes.entries).joinIntoString ("|"), "i:2000:MINE|i:2001:INTO THE CAVE");
}

TEST (PadPanelMenus, ChoiceMenus)
{
    // The choice is zero-based while ids start at 1: choice 4 ticks id 5, SQUARE.
    EXPECT_EQ (outline (pad::choiceMenu ("DRIVE SHAPE", 6, 4, pad::driveShapeName)).joinIntoString ("|"),
               "h:DRIVE SHAPE|i:1:CIRCLE|i:2:FIGURE 8|i:3:SWEEP|i:4:BOUNCE|i:5:SQUARE*|i:6:DRIFT");
    EXPECT_EQ (outline (pad::choiceMenu ("ONE TURN TAKES", 6, 9, pad::driveRateName)).joinIntoString ("|"),
               "h:ONE TURN TAKES|i:1:1/4|i:2:1/2|i:3:1 BAR|i:4:2 BARS|i:5:4 BARS|i:6:8 BARS"); // 9 ticks nothing

    // The data becomes the popup menu item for item.
    const auto menu = pad::toPopupMenu (pad::templatesMenu ({ axes ("A", "") }, { axes ("B", "") }, "B"));
    juce::StringArray seen;
    // The true makes the iterator descend into submenus, so 2000:B follows its parent entry.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        seen.add (item.isSectionHeader ? "h:" + item.text
                  : item.isSeparator   ? juce::String ("-")
                  : item.subMenu       ? "s:" + item.text
                                       : juce::String (item.itemID) + ":" + item.text + (item.isTicked ? "*" : ""));
    }
    EXPECT_EQ (seen.joinIntoString ("|"),
               "h:PAD TEMPLATES|1:A|h:YOURS|1000:B*|s:DELETE ONE OF YOURS|2000:B|-|3000:SAVE THIS PAD AS A TEMPLATE...");
}

// Members are built in order: the rig needs the home, and the two references need the rig. Opening
// the panel here gives each test a fresh one.
struct PadPanelTemplates : ::testing::Test
{
    test::TempHome home; // before the rig, so the templates file lies in this home
    test::PanelRig r;
    pad::Engine& e = r.engine;
    pad::Panel& panel = r.open();
};

TEST_F (PadPanelTemplates, ApplyingIsOneUndoableChange)
{
    // A new transaction keeps the template change apart from earlier edits, so the single undo
    // below must restore mode, targets' template name and all in one step.
    r.rig.undo.beginNewTransaction ("TEMPLATE");
    panel.templateChosen (9, {});
    EXPECT_TRUE (e.isCorners());
    EXPECT_EQ (e.templateName(), "INTO THE CAVE");
    EXPECT_EQ (r.said.joinIntoString ("\n"), "PAD  |  INTO THE CAVE");
    EXPECT_EQ (r.text ("mode"), "CORNERS");
    EXPECT_TRUE (r.key ("corner1").isVisible());
    ASSERT_TRUE (r.rig.undo.undo());
    EXPECT_EQ (e.templateName(), "THE TAIL (I)");
    EXPECT_FALSE (e.isCorners());

    const std::vector<pad::Template> shown { axes ("ONE", idOf (kSwing)), axes ("TWO", idOf (kEchoLevel)) };
    // User ids index the list handed in with the choice, the one the menu showed: 1001 - 1000 = 1,
    // TWO. Neither template is in the user file.
    panel.templateChosen (1001, shown);
    EXPECT_EQ (e.templateName(), "TWO");
    EXPECT_EQ (r.text ("target0"), "X   ECHO LEVEL");
    // TWO sets just the first slot; applying it empties the others instead of keeping their old
    // targets.
    EXPECT_EQ (r.text ("target1"), "Y   -");

    // Items beyond what was shown, and dismissals, do nothing.
    r.said.clear();
    // 10 is one past the nine built-ins, 999 falls between the ranges, and 1002 and 2002 are index
    // 2 in a list of two.
    for (const int result : { 0, -5, 10, 999, 1002, 2002 })
        panel.templateChosen (result, shown);
    EXPECT_EQ (e.templateName(), "TWO");
    EXPECT_TRUE (r.said.isEmpty());
}

TEST_F (PadPanelTemplates, SaveAndDelete)
{
    // 1 is the dialog's confirming result. The name is trimmed and upper-cased before it is
    // stored.
    panel.templateNamed (1, "  my pad ");
    EXPECT_EQ (r.said.joinIntoString ("\n"), "PAD  |  SAVED AS MY PAD");
    EXPECT_EQ (e.templateName(), "MY PAD");
    auto users = e.userTemplates();
    ASSERT_EQ (users.size(), 1u);
    EXPECT_EQ (users[0].name, "MY PAD");
    const auto menu = pad::templatesMenu (e.setup.builtIns, users, e.templateName());
    const auto* ticked = findItem (menu, pad::kUserTemplateItem);
    ASSERT_NE (ticked, nullptr);
    EXPECT_TRUE (ticked->ticked);

    // CANCEL, or a blank name, saves nothing.
    r.said.clear();
    panel.templateNamed (0, "OTHER");
    panel.templateNamed (1, "   ");
    EXPECT_EQ (e.userTemplates().size(), 1u);
    EXPECT_TRUE (r.said.isEmpty());

    // Two of one name: deleting one removes both; the pad keeps its name.
    ASSERT_TRUE (e.writeUserTemplates ({ axes ("TWIN", "a"), axes ("KEEP", "b"), axes ("TWIN", "c") }));
    e.set ("template", "TWIN");
    users = e.userTemplates();
    // The index selects the last TWIN, but removal goes by its name, so the first one goes too and
    // KEEP remains.
    panel.templateChosen (pad::kDeleteTemplateItem + 2, users);
    EXPECT_EQ (r.said.joinIntoString ("\n"), "PAD  |  TEMPLATE DELETED");
    users = e.userTemplates();
    ASSERT_EQ (users.size(), 1u);
    EXPECT_EQ (users[0].name, "KEEP");
    EXPECT_EQ (e.templateName(), "TWIN");
}

TEST_F (PadPanelTemplates, AnUnreadableFileIsReportedAndKept)
{
    const auto file = e.setup.userFile;
    file.getParentDirectory().createDirectory();
    // XML cut off mid-tag cannot be parsed. Saving must then leave the file's text untouched, as
    // overwriting would lose whatever it held, and must not rename the pad.
    ASSERT_TRUE (file.replaceWithText ("<PADTEMPLATES><TEMPLATE"));
    panel.templateNamed (1, "new");
    EXPECT_EQ (r.said.joinIntoString ("\n"), "PAD  |  TEMPLATES FILE UNREADABLE");
    EXPECT_EQ (file.loadFileAsString(), "<PADTEMPLATES><TEMPLATE");
    EXPECT_EQ (e.templateName(), "THE TAIL (I)");
}
} // namespace
