/*
 * Checks how a panel of the editor becomes a menu that switches or resets the parameters in it.
 * The path runs from zones, the named areas, through collect, which gathers the parameters of the
 * controls inside one, to menu, which lists the items as data, and choose, which turns an item's
 * id into new values, an undo text and a status line. The first four tests run these functions on
 * plain data without an editor. The fixture at the end opens a real one and follows the same path
 * through collectModule and chooseModuleItem, down to the undo history.
 */
#include "support/EditorRig.h"
#include "Printing.h"

#include "model/UndoNames.h"

#include <algorithm>

using namespace vesk::pelquen;
using namespace vesk::pelquen::modules;
using vesk::test::EditorRig;

namespace
{
Values defaults()
{
    // Holds one plain value per parameter, indexed by parameter number, so a test can start from
    // the defaults and overwrite just the few it cares about.
    Values v {};
    for (int i = 0; i < kNumParams; ++i)
        v[(size_t) i] = getParamSpec (i).def;
    return v;
}

// The result refers into the caller's vector, so that vector must outlive it; passing a temporary
// such as zones() and keeping the reference would leave it dangling. An unknown name throws, which
// makes a misspelt zone fail the test.
const Zone& zoneNamed (const std::vector<Zone>& list, const juce::String& name)
{
    for (const auto& z : list)
        if (z.name == name)
            return z;
    throw std::runtime_error ("no such zone");
}

// Flattens a menu to one string per line, so that id and text are compared together: a header
// becomes "# ECHO", an item with id 100 becomes "100 TURN ON ECHO".
juce::StringArray itemTexts (const ui::MenuModel& menu)
{
    juce::StringArray texts;
    for (const auto& line : menu)
        texts.add ((line.kind == ui::MenuLine::Kind::header ? "# " : juce::String (line.id) + " ") + line.text);
    return texts;
}
} // namespace

TEST (ModuleMenu, ZonesAndTheirNames)
{
    // The leading number and everything from the bar onwards are cut off, along with the spaces
    // around them. A title with neither comes back whole.
    EXPECT_EQ (shortName ("02  OSC"), "OSC");
    EXPECT_EQ (shortName ("11  ZUVUVI  |  THE PAD"), "ZUVUVI");
    EXPECT_EQ (shortName ("10  THE MIXER"), "THE MIXER");
    EXPECT_EQ (shortName ("ECHO"), "ECHO");

    const auto list = zones();
    juce::StringArray names;
    for (const auto& z : list)
        names.add (z.name);
    EXPECT_EQ (names, juce::StringArray ({ "OSC", "FILTER", "ENVELOPES", "LFO", "BOTTOM", "TRACK", "SEQUENCER", "ECHO",
                                           "THE MIXER", "ZUVUVI" }));
    // The area is the section's rectangle from the layout table, not a smaller one around its
    // controls.
    EXPECT_EQ (zoneNamed (list, "SEQUENCER").area, juce::Rectangle<int> (24, 670, 330, 224));
    EXPECT_EQ (zoneNamed (list, "ECHO").switches, (std::vector<int> { kEchoOn, kSpaceOn }));
    EXPECT_EQ (zoneNamed (list, "ZUVUVI").switches, (std::vector<int> { kVivuriOn, kVivuriTide }));

    // Left and top edges inside, right and bottom outside; the gaps between panels belong to none.
    const struct
    {
        juce::Point<int> at;
        const char* zone;
    } points[] {
        { { 752, 64 }, "OSC" }, { { 1175, 213 }, "OSC" }, { { 1176, 100 }, nullptr }, { { 800, 214 }, nullptr },
        { { 800, 220 }, "FILTER" }, { { 24, 670 }, "SEQUENCER" }, { { 354, 700 }, nullptr }, { { 362, 700 }, "ECHO" },
        { { 300, 300 }, nullptr },
    };
    for (const auto& p : points)
    {
        SCOPED_TRACE (p.at.toString());
        // The result points into list, or is null where no zone holds the point. 1175,213 is the
        // last pixel of OSC (752 + 424 - 1, 64 + 150 - 1), while 300,300 lies in a panel of the
        // layout that has no zone.
        const auto* z = zoneAt (list, p.at);
        if (p.zone == nullptr)
            EXPECT_EQ (z, nullptr);
        else
        {
            ASSERT_NE (z, nullptr);
            EXPECT_EQ (z->name, p.zone);
        }
    }
}

TEST (ModuleMenu, CollectsTheVisibleControlsWhoseCentreLiesInTheZone)
{
    const Zone osc { "OSC", { 752, 64, 424, 150 }, {} };
    // Tracks count from 0, so these are parameters of the third track.
    const int tune = paramIndex (2, kOsc1Tune), fine = paramIndex (2, kOsc1Fine), sync = paramIndex (2, kSync);
    // Each row gives bounds, visibility and target index. The zone spans x 752 to 1176 and y 64 to
    // 214, and the centre decides: the third row's is at 730 + 15 = 745, left of the edge,
    // although half of the control's width reaches close to or past it.
    const std::vector<Placed> children {
        { { 870, 94, 30, 30 }, true, tune },
        { { 870, 94, 30, 30 }, true, tune },           // a second control of the same target counts once
        { { 730, 100, 30, 30 }, true, fine },          // reaches in over the left edge, centre outside
        { { 1160, 198, 30, 30 }, true, paramIndex (2, kNoise) }, // reaches out, centre 1175,213 inside
        { { 1160, 199, 30, 30 }, true, paramIndex (2, kSub) },   // centre 1175,214: on the bottom edge, outside
        { { 900, 146, 30, 30 }, false, paramIndex (2, kOsc2Tune) }, // hidden
        { { 1120, 98, 42, 22 }, true, sync },
        { { 800, 100, 20, 20 }, true, -1 },            // no target
        { { 820, 100, 20, 20 }, true, 254 },           // a pad axis
        { { 840, 100, 20, 20 }, true, 100003 },        // an action
    };
    const auto c = collect (osc, children);
    // The parameters come out in the order of the children, not sorted by index.
    EXPECT_EQ (c.params, (std::vector<int> { tune, paramIndex (2, kNoise), sync }));
    EXPECT_TRUE (c.switches.empty()); // SYNC is a toggle, but no on/off of the module

    // Toggles whose id ends in "On" switch the module, unless the zone names its own.
    const std::vector<Placed> echo { { { 376, 702, 64, 22 }, true, kEchoOn }, { { 448, 702, 92, 22 }, true, kEchoType } };
    EXPECT_EQ (collect ({ "ECHO", { 362, 670, 300, 224 }, {} }, echo).switches, (std::vector<int> { kEchoOn }));
    // Switches named by the zone are taken as they are: kSpaceOn is listed although none of these
    // children carries it.
    EXPECT_EQ (collect ({ "ECHO", { 362, 670, 300, 224 }, { kEchoOn, kSpaceOn } }, echo).switches,
               (std::vector<int> { kEchoOn, kSpaceOn }));
}

TEST (ModuleMenu, MenusAsData)
{
    const auto list = zones();
    auto now = defaults();
    // Each Collected holds the parameters first and the switches second. The switches get the ids
    // 100, 101 and so on in their order here.
    const Collected echo { { kEchoOn, kEchoType, kSpaceOn }, { kEchoOn, kSpaceOn } };
    const Collected seq { { kSeqOn, kSwing }, { kSeqOn } };
    const Collected vivuri { { kVivuriOn, kVivuriTide }, { kVivuriOn, kVivuriTide } };
    const Collected osc { { paramIndex (2, kOsc1Tune) }, {} };

    now[kEchoOn] = 0.0f;
    now[kSpaceOn] = 1.0f;
    EXPECT_EQ (itemTexts (menu (zoneNamed (list, "ECHO"), echo, now)),
               juce::StringArray ({ "# ECHO", "100 TURN ON ECHO", "101 TURN OFF SPACE  (every setting stays)",
                                    "1 RESET ECHO  (back to the start; UNDO takes it back)" }));
    now[kSeqOn] = 1.0f;
    // With a single switch the item leaves the name out, since the header already gives it; two
    // switches are named one by one, as in the ECHO menu above.
    EXPECT_EQ (itemTexts (menu (zoneNamed (list, "SEQUENCER"), seq, now))[1], "100 TURN OFF  (every setting stays)");
    now[kSeqOn] = 0.0f;
    EXPECT_EQ (itemTexts (menu (zoneNamed (list, "SEQUENCER"), seq, now))[1], "100 TURN ON");
    now[kVivuriTide] = 0.0f;
    EXPECT_EQ (itemTexts (menu (zoneNamed (list, "ZUVUVI"), vivuri, now))[2], "101 TURN ON TIDE");
    EXPECT_EQ (itemTexts (menu (zoneNamed (list, "OSC"), osc, now)),
               juce::StringArray ({ "# OSC", "1 RESET OSC  (back to the start; UNDO takes it back)" }));
    EXPECT_TRUE (menu (zoneNamed (list, "THE MIXER"), {}, now).empty()); // no parameter: no menu
}

TEST (ModuleMenu, WhatAChoiceDoes)
{
    auto now = defaults();
    now[kSeqOn] = 1.0f;
    now[kEchoOn] = 1.0f;
    now[kSpaceOn] = 0.0f;
    now[kVivuriTide] = 0.0f;
    now[kEchoType] = 2.0f;
    now[kEchoFeedback] = 0.9f;
    const Collected seq { { kSeqOn, kSwing }, { kSeqOn } };
    const Collected echo { { kEchoOn, kEchoType, kEchoFeedback, kSpaceOn }, { kEchoOn, kSpaceOn } };
    const Collected vivuri { { kVivuriOn, kVivuriTide }, { kVivuriOn, kVivuriTide } };
    const Collected osc { { paramIndex (2, kOsc1Tune), paramIndex (2, kOsc1Level) }, {} };

    const struct
    {
        const char* what;
        int id;
        juce::String name;
        // Bound to the locals above, which have to stay alive as long as the cases do.
        const Collected& module;
        juce::String text, status;
        // With -1 the value-by-value comparison is skipped and newValue is not read; what a reset
        // does to the values is checked after the loop.
        int changed;     // the parameter that changes, -1: several
        float newValue;
    } cases[] {
        { "SEQUENCER on, its switch", 100, "SEQUENCER", seq, "SEQUENCER  OFF", "SEQUENCER  OFF   (EVERY SETTING STAYS)", kSeqOn, 0.0f },
        { "ECHO on, with two switches", 100, "ECHO", echo, "ECHO  OFF", "ECHO  OFF   (EVERY SETTING STAYS)", kEchoOn, 0.0f },
        { "SPACE off", 101, "ECHO", echo, "SPACE  ON", "SPACE  ON   (UNDO TAKES IT BACK)", kSpaceOn, 1.0f },
        { "ZUVUVI, TIDE off", 101, "ZUVUVI", vivuri, "TIDE  ON", "TIDE  ON   (UNDO TAKES IT BACK)", kVivuriTide, 1.0f },
        { "OSC, RESET", 1, "OSC", osc, "RESET  OSC", "RESET  OSC   (UNDO TAKES IT BACK)", -1, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // choose gets the current values as input and returns a full new set, so now stays the
        // yardstick for every case.
        const auto choice = choose (c.id, c.name, c.module, now);
        ASSERT_TRUE (choice.has_value());
        EXPECT_EQ (choice->text, c.text);
        EXPECT_EQ (choice->status, c.status);
        if (c.changed >= 0)
        {
            // A switch changes only that switch.
            for (int i = 0; i < kNumParams; ++i)
                EXPECT_EQ (choice->values[(size_t) i], i == c.changed ? c.newValue : now[(size_t) i]) << i;
        }
    }

    // RESET puts the module back and switches the first switch on, even when it was off.
    now[kEchoOn] = 0.0f;
    // kEchoType and kEchoFeedback were moved off to 2 and 0.9 above, so finding their defaults
    // shows that they were really put back.
    const auto reset = choose (resetId, "ECHO", echo, now);
    ASSERT_TRUE (reset.has_value());
    EXPECT_EQ (reset->values[kEchoOn], 1.0f);
    EXPECT_EQ (reset->values[kEchoType], getParamSpec (kEchoType).def);
    EXPECT_EQ (reset->values[kEchoFeedback], getParamSpec (kEchoFeedback).def);
    // Only the first switch is forced on; the second one just goes to its default.
    EXPECT_EQ (reset->values[kSpaceOn], getParamSpec (kSpaceOn).def);

    // A JUCE popup menu reports 0 when it is dismissed without a choice, so 0 must lead to no
    // change.
    EXPECT_FALSE (choose (0, "ECHO", echo, now).has_value());
    // Switch ids end at 101 for a module with two switches; 102 would be a third.
    EXPECT_FALSE (choose (102, "ECHO", echo, now).has_value());
    EXPECT_FALSE (choose (100, "OSC", osc, now).has_value());
}

//==============================================================================
struct ModuleMenuInEditor : EditorRig
{
    void SetUp() override { open(); }
    const Zone& zone (const juce::String& name) { return zoneNamed (list, name); }
    // Kept as a member so that the references returned by zone() stay valid for the whole test.
    std::vector<Zone> list = zones();
};

TEST_F (ModuleMenuInEditor, OscResetOnTrackThree)
{
    // The collected indices follow the chosen track, which is why this comes before collectModule.
    editor->selectTrack (2);
    std::vector<int> params, switches;
    editor->collectModule (zone ("OSC"), params, switches);
    EXPECT_TRUE (switches.empty());
    for (int e : { kOsc1Wave, kOsc1Tune, kOsc2Level, kSub, kNoise, kFold1, kFold2, kSync })
        EXPECT_NE (std::find (params.begin(), params.end(), paramIndex (2, e)), params.end()) << e;
    for (int i : params)
        EXPECT_EQ (trackOfIndex (i), 2) << i;

    const int tune = paramIndex (2, kOsc1Tune), level = paramIndex (2, kOsc2Level), other = paramIndex (0, kOsc1Tune);
    setPlain (tune, 7.0f);
    setPlain (level, 0.1f);
    setPlain (other, 5.0f);
    // copyState first writes pending parameter values into the state tree. Clearing the history
    // after that leaves the reset as the only step to count; in the other order, the three edits
    // could still turn up in it.
    processor->apvts.copyState();
    processor->undoManager.clearUndoHistory();

    editor->chooseModuleItem ("OSC", { params, switches }, resetId);
    EXPECT_EQ (plain (tune), getParamSpec (tune).def);
    EXPECT_NEAR (plain (level), getParamSpec (level).def, 1.0e-4f);
    EXPECT_EQ (plain (other), 5.0f); // track I keeps its own
    // Many parameters changed, yet they form one step, so a single undo below brings back both
    // tune and level.
    EXPECT_EQ (processor->undoManager.getUndoDescriptions().size(), 1);
    // The stored description carries more than the label, so undoLabelOf takes the label out
    // before the comparison.
    EXPECT_EQ (ui::undoLabelOf (processor->undoManager.getUndoDescription()), "RESET  OSC");
    EXPECT_EQ (editor->statusText, "RESET  OSC   (UNDO TAKES IT BACK)");

    processor->undoManager.undo();
    EXPECT_EQ (plain (tune), 7.0f);
    EXPECT_NEAR (plain (level), 0.1f, 1.0e-4f);
}

TEST_F (ModuleMenuInEditor, SequencerSwitchAndHiddenControls)
{
    std::vector<int> params, switches;
    editor->collectModule (zone ("SEQUENCER"), params, switches);
    EXPECT_EQ (switches, std::vector<int> { kSeqOn });
    for (int i : { kSeqOn, kPattern, kSwing, kKeysMode, kTempo })
        EXPECT_NE (std::find (params.begin(), params.end(), i), params.end()) << i;
    EXPECT_EQ (params.size(), 5u); // REC, PLAY, STOP and FILL are actions; STEPS, SPEED and the rest have none

    // A choice: one undo step, its status text, only the switch changes.
    processor->undoManager.clearUndoHistory();
    // Remembered before the choice, to show that switching off leaves the other settings alone.
    const float swing = plain (kSwing);
    editor->chooseModuleItem ("SEQUENCER", { params, switches }, firstSwitchId);
    // The item flips the switch, so this relies on the sequencer being on in a freshly opened
    // editor.
    EXPECT_LT (plain (kSeqOn), 0.5f);
    EXPECT_EQ (plain (kSwing), swing);
    EXPECT_EQ (ui::undoLabelOf (processor->undoManager.getUndoDescription()), "SEQUENCER  OFF");
    EXPECT_EQ (editor->statusText, "SEQUENCER  OFF   (EVERY SETTING STAYS)");
    EXPECT_EQ (processor->undoManager.getUndoDescriptions().size(), 1);

    // Hidden controls are left out.
    widgetOf<juce::Slider> (kNoise).setVisible (false);
    // No track was selected in this test, hence track index 0 in the checks below. kSub must still
    // be found, which shows that hiding one control drops that one and not the whole module.
    editor->collectModule (zone ("OSC"), params, switches);
    EXPECT_EQ (std::find (params.begin(), params.end(), paramIndex (0, kNoise)), params.end());
    EXPECT_NE (std::find (params.begin(), params.end(), paramIndex (0, kSub)), params.end());
}
