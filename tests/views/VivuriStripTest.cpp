// The ZUVUVI strip without a window: hit regions and drag maths of both layouts, the
// shore menu and its answers, what the strip draws of the live crossing, and pictures.
#include "../lookandfeel/GuiRig.h"
#include "support/TempHome.h"

#include "model/PelquenPresets.h"
#include "model/UndoNames.h"
#include "processor/Processor.h"
#include "views/VivuriStrip.h"

using namespace vesk;
using namespace vesk::pelquen;
using namespace vesk::pelquen::ui;
using namespace vesk::pelquen::ui::strip;

namespace
{
// At 340 wide each of the eight cells is 42.5 wide, and a height of 132 gives a pad side of 131.
// The probe points below depend on these numbers, so changing one moves most of the expected
// regions.
constexpr float kW = 340.0f, kLineH = 52.0f, kPadH = 132.0f;
using Kind = Hit::Kind;
} // namespace

//==============================================================================
TEST (VivuriStripLayout, HitRegions)
{
    const float cell = kW / 8; // 42.5
    struct Case
    {
        const char* what;
        bool pad;
        float x, y, h;
        // An empty Hit stands for a miss. Kind and shore are both compared, so a miss must also
        // leave the shore at its default.
        Hit hit;
    };
    // The probes sit on either side of the edges. A cell misses at x 1 but answers at 2, and stops
    // at y 30, two pixels before the ferry's band starts at 32. The puck spans 0.5 to 131.5 with a
    // margin of 4, so -3.5 hits and -3.6 misses, while on the far side 135.4 hits and 135.5
    // already misses. Corner rows begin at the top, with X at 21.
    const Case cases[] = {
        { "cell A", false, 2, 0, kLineH, { Kind::cellA, 0 } },
        { "cell A, last pixel", false, cell - 2.01f, 29.9f, kLineH, { Kind::cellA, 0 } },
        { "gap between A and B", false, cell - 1, 10, kLineH, {} },
        { "cell B", false, cell + 2, 10, kLineH, { Kind::shore, 1 } },
        { "cell H", false, 7 * cell + 10, 10, kLineH, { Kind::shore, 7 } },
        { "between cells and line", false, 100, 30, kLineH, {} },
        { "just above the line", false, 100, 31.9f, kLineH, {} },
        { "ferry", false, 100, 32, kLineH, { Kind::ferry, 0 } },
        { "ferry anywhere in x", false, -20, 50, kLineH, { Kind::ferry, 0 } },
        { "left of the cells", false, 1, 10, kLineH, {} },
        { "puck corner W", true, 0.5f, 131.5f, kPadH, { Kind::puck, 0 } },
        { "puck margin top left", true, -3.5f, -3.5f, kPadH, { Kind::puck, 0 } },
        { "past the margin", true, -3.6f, 10, kPadH, {} },
        { "puck margin bottom right", true, 135.4f, 135.4f, kPadH, { Kind::puck, 0 } },
        { "right of the puck", true, 135.5f, 10, kPadH, {} },
        { "row W", true, 160, 0, kPadH, { Kind::cornerW, 0 } },
        { "gap below W", true, 200, 19.5f, kPadH, {} },
        { "row X", true, 200, 21, kPadH, { Kind::shore, 1 } },
        { "row Y", true, 339.9f, 60.9f, kPadH, { Kind::shore, 2 } },
        { "row Z", true, 200, 81.9f, kPadH, { Kind::shore, 3 } },
        { "below the rows", true, 200, 90, kPadH, {} },
        { "right of the strip", true, 340, 30, kPadH, {} },
        { "a strip one pixel high has no pad", true, 0.5f, 0.5f, 1, {} },
        { "but its corner list answers", true, 200, 0.5f, 1, { Kind::cornerW, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The height goes in with each case because the pad layout depends on it: at height 1 the
        // puck is gone while row W still answers.
        const auto hit = hitTest ({ c.x, c.y }, kW, c.h, c.pad);
        EXPECT_EQ (hit.kind, c.hit.kind);
        EXPECT_EQ (hit.shore, c.hit.shore);
    }
}

TEST (VivuriStripLayout, FerryAndPadMaths)
{
    // Position 0 is the centre of the first cell and 1 the centre of the last one on the route,
    // not the strip's edges. With 8 shores the travel runs from 21.25 to 318.75, so x 170 gives
    // 148.75 / 297.5 = 0.5. With 2 shores it ends at 63.75, and x 300 is held to 1.
    const float cell = kW / 8;
    struct Ferry
    {
        float x;
        int shores;
        float position;
    };
    for (const auto& c : { Ferry { cell / 2, 8, 0 }, Ferry { 7.5f * cell, 8, 1 }, Ferry { 4 * cell, 8, 0.5f },
                           Ferry { 0, 8, 0 }, Ferry { 1.5f * cell, 2, 1 }, Ferry { 300, 2, 1 }, Ferry { cell, 2, 0.5f } })
    {
        SCOPED_TRACE (juce::String (c.x) + " over " + juce::String (c.shores));
        EXPECT_NEAR (ferryPositionAt (c.x, kW, c.shores), c.position, 1e-5);
        // Going to a position and back returns the same x only between the two end centres.
        // Outside them the clamped centre comes back, so x 0 returns as 21.25.
        EXPECT_NEAR (ferryX (ferryPositionAt (c.x, kW, c.shores), kW, c.shores), juce::jlimit (cell / 2, (c.shores - 0.5f) * cell, c.x), 1e-3);
    }
    // With no width the cell is 0 too, so the offset of 10 over a divisor of 1 gives 10, which is
    // clamped to 1.
    EXPECT_FLOAT_EQ (ferryPositionAt (10, 0, 8), 1.0f) << "a strip of no width divides by 1, not 0";

    // The side is one less than a height of 132, and a height of 300 gives no larger pad.
    EXPECT_FLOAT_EQ (padSide (132), 131);
    EXPECT_FLOAT_EQ (padSide (300), 131);
    struct Pad
    {
        float x, y, px, py;
    };
    // Screen y grows downward and pad y upward, so the bottom left pixel centre is 0, 0. The point
    // -2, -2 lies in the puck's margin and is clamped to 0, 1. For 66 the sum is (66 - 0.5) / 131
    // = 0.5.
    for (const auto& c : { Pad { 0.5f, 131.5f, 0, 0 }, Pad { -2, -2, 0, 1 }, Pad { 131.5f, 0.5f, 1, 1 }, Pad { 66, 66, 0.5f, 0.5f } })
    {
        const auto p = padPointAt ({ c.x, c.y }, 131);
        // This has to be an ASSERT, because the next lines dereference the optional.
        ASSERT_TRUE (p.has_value());
        EXPECT_NEAR (p->x, c.px, 1e-5);
        EXPECT_NEAR (p->y, c.py, 1e-5);
    }
    for (const float h : { 1.0f, 0.5f, 0.0f })
        EXPECT_FALSE (padPointAt ({ 0.5f, 0.5f }, padSide (h)).has_value()) << "no pad, no division, at height " << h;

    EXPECT_EQ (padToScreen ({ 0, 0 }, 131), juce::Point<float> (0.5f, 131.5f));
    // Each weight is a product of the distances along both axes: 0.75 x 0.5 = 0.375 on the left
    // and 0.25 x 0.5 = 0.125 on the right. The four add up to 1.
    const auto w = cornerWeights ({ 0.25f, 0.5f });
    EXPECT_FLOAT_EQ (w[0], 0.375f);
    EXPECT_FLOAT_EQ (w[1], 0.125f);
    EXPECT_FLOAT_EQ (w[2], 0.375f);
    EXPECT_FLOAT_EQ (w[3], 0.125f);
    // The route parameter is a float that becomes a count from 2 to 8. A value of 6.9 still gives
    // 8, and NaN, which C++ gives no defined conversion to int, falls back to the smallest route.
    EXPECT_EQ (shoresOnRoute (0), 2);
    EXPECT_EQ (shoresOnRoute (6.9f), 8);
    EXPECT_EQ (shoresOnRoute (std::nanf ("")), 2);
}

TEST (VivuriStripLayout, TidePaths)
{
    const juce::Point<float> knobs (0.9f, 0.1f); // the centre is held to 0.3 .. 0.7
    struct Case
    {
        int shape;
        float phase, x, y;
    };
    // Shape 0 circles the held centre 0.7, 0.3 at a radius of 0.3, so phase 0 is 1.0, 0.3 and
    // phase 1 closes the loop there. Shapes 2 and 3 go by the corners and show no trace of the
    // knobs. Shape 2 is on a corner at both phases tried, while shape 3 is still at 0, 0 at 0.1,
    // half way across at 0.1875 and at 1, 0 by 0.25.
    for (const auto& c : { Case { 0, 0, 1.0f, 0.3f }, Case { 0, 0.25f, 0.7f, 0.6f }, Case { 0, 1, 1.0f, 0.3f },
                           Case { 1, 0.25f, 1.0f, 0.3f }, Case { 2, 0.3f, 1, 0 }, Case { 2, 0.99f, 0, 1 },
                           Case { 3, 0.1f, 0, 0 }, Case { 3, 0.25f, 1, 0 }, Case { 3, 0.1875f, 0.5f, 0 } })
    {
        SCOPED_TRACE (juce::String (c.shape) + " at " + juce::String (c.phase));
        const auto p = tidePoint (c.shape, c.phase, knobs);
        EXPECT_NEAR (p.x, c.x, 1e-4);
        EXPECT_NEAR (p.y, c.y, 1e-4);
    }
}

//==============================================================================
TEST (ShoreMenu, Items)
{
    test::TempHome home;
    vivuri::ShoreSet shores;
    // A name without values is enough here: the menu offers EMPTY because the shore is present,
    // whatever it holds.
    shores[2] = vivuri::Shore { "Deep", {} };
    // These files are never written. The menu takes its texts from the file names alone, without
    // the extension.
    const juce::Array<juce::File> files { home.folder().getChildFile ("Mine.pelquen"), home.folder().getChildFile ("Two.pelquen") };

    const auto line = makeShoreMenu (shores, 2, false, "Night Bass", files);
    EXPECT_EQ (line.header, "SHORE C");
    EXPECT_EQ (line.knobs.text, "THE KNOBS NOW  (NIGHT BASS)");
    EXPECT_TRUE (line.empty.enabled);
    ASSERT_EQ (line.mine.size(), 2u);
    // File ids count from 1000 in list order, so the second file is 1001. The answer finds the
    // file again by that index, which is why the same list must go to the menu and to its answer.
    EXPECT_EQ (line.mine[1].id, 1001);
    EXPECT_EQ (line.mine[1].text, "Two");

    const auto pad = makeShoreMenu (shores, 1, true, "INIT", {});
    EXPECT_EQ (pad.header, "CORNER X  (SHORE B)");
    EXPECT_FALSE (pad.empty.enabled) << "B is empty";
    EXPECT_TRUE (pad.mine.empty());
    // Shores D and G both read as corner Z: a shore beyond the fourth has no corner of its own,
    // yet its letter still shows in the brackets.
    EXPECT_EQ (makeShoreMenu (shores, 3, true, "INIT", {}).header, "CORNER Z  (SHORE D)");
    EXPECT_EQ (makeShoreMenu (shores, 6, true, "INIT", {}).header, "CORNER Z  (SHORE G)");

    // One submenu per run of one category, in preset order; every preset once.
    const auto& presets = getFactoryPresets();
    // The index of the next preset expected. It runs on across the submenus, so a skipped,
    // repeated or reordered preset breaks the comparisons from there on.
    int next = 0;
    for (const auto& run : line.factory)
    {
        ASSERT_FALSE (run.items.empty());
        // Taken before the inner loop advances the index, so it keeps naming the category this run
        // began with.
        const auto& category = presets[(size_t) next].category;
        // INIT stays as it is, and other categories get an S for the plural.
        EXPECT_EQ (run.title, category == "INIT" ? category : category + "S");
        for (const auto& item : run.items)
        {
            // A factory id is 100 plus the preset's index in the whole list, not its place within
            // the submenu.
            EXPECT_EQ (item.id, 100 + next);
            EXPECT_EQ (item.text, presets[(size_t) next].name);
            EXPECT_EQ (presets[(size_t) next].category, category);
            ++next;
        }
        // After the last run there is no following preset to read.
        if (next < (int) presets.size())
        {
            EXPECT_NE (presets[(size_t) next].category, category) << "a run ends where its category does";
        }
    }
    EXPECT_EQ (next, (int) presets.size());
    EXPECT_EQ (line.factory.front().title, "INIT");
}

TEST (ShoreMenu, UserPresetFilesAreTheFolderOwn)
{
    test::TempHome home;
    const auto folder = home.folder().getChildFile ("Presets");
    EXPECT_TRUE (userPresetFiles (folder).isEmpty()) << "a missing folder holds none";
    // JUCE creates missing parent folders as well, so this also makes the Presets folder that the
    // next files go into.
    folder.getChildFile ("Sub").createDirectory();
    folder.getChildFile ("A.pelquen").replaceWithText ("x");
    folder.getChildFile ("notes.txt").replaceWithText ("x");
    folder.getChildFile ("Sub").getChildFile ("Deeper.pelquen").create();
    const auto files = userPresetFiles (folder);
    // The text file is dropped for its extension and the deeper preset because subfolders are not
    // searched. The content "x" is no valid preset, yet the file is listed: contents only matter
    // once it is chosen.
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0].getFileName(), "A.pelquen");
}

//==============================================================================
namespace
{
// Gives each test a fresh processor with a strip on it in the line layout, and collects what the
// strip says. Tests drive the strip through its methods and paint it into images.
class Strip : public test::LookRig
{
protected:
    void SetUp() override
    {
        LookRig::SetUp();
        processor = std::make_unique<VeskPelquenProcessor>();
        stripView = std::make_unique<VivuriStrip> (*processor);
        stripView->setSize ((int) kW, (int) kLineH);
        // Each message is appended, so a test can tell one report from two as well as read its
        // text.
        stripView->onSay = [this] (const juce::String& m) { said.add (m); };
        // Done last, so that undo steps left by the construction don't count in tests that look at
        // the history.
        processor->undoManager.clearUndoHistory();
    }

    void TearDown() override
    {
        // The strip was built on a reference to the processor, so it must go first, and both go
        // before the rig they were made under.
        stripView.reset();
        processor.reset();
        LookRig::TearDown();
    }

    // Takes the value in the parameter's own units. JUCE expects 0 to 1 when notifying the host,
    // hence the conversion through the parameter's range.
    void setPlain (int index, float value)
    {
        auto* p = processor->params[(size_t) index];
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
    float plain (int index) const { return processor->rawValues[(size_t) index]->load(); }

    juce::File presetFile (const juce::String& name, const juce::String& text)
    {
        auto f = VeskPelquenProcessor::getUserPresetFolder().getChildFile (name);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
        return f;
    }

    // Declared ahead of the processor and the strip, so it is destroyed after them.
    test::TempHome home;
    std::unique_ptr<VeskPelquenProcessor> processor;
    std::unique_ptr<VivuriStrip> stripView;
    juce::StringArray said;
};
} // namespace

TEST_F (Strip, ShoreMenuAnswers)
{
    processor->presetName = "Night Bass";
    // A cutoff that can be recognised later, to prove that shore C took the knobs as they stood.
    setPlain (paramIndex (0, kCutoff), 1234.0f);
    const auto good = presetFile ("Mine.pelquen", "<VESK_PELQUEN><PARAM id=\"t1Cutoff\" value=\"555\"/></VESK_PELQUEN>");
    // Well formed XML with a different root element, so it is the kind of file that gets it
    // refused and not a parse error.
    const auto foreign = presetFile ("Foreign.pelquen", "<MIDI_MAP version=\"2\"/>");
    const juce::Array<juce::File> files { good, foreign };
    const auto& presets = getFactoryPresets();
    // Called for its side effect: JUCE flushes pending parameter changes into the state tree when
    // it copies it. Doing that now lets the clear below remove any undo step it makes, instead of
    // having it turn up among the cases.
    processor->apvts.copyState();
    processor->undoManager.clearUndoHistory();

    // The text after the letter is what the shore holds after the answer, so a refused answer
    // names the old content.
    auto report = [] (const char* letter, const juce::String& what) { return "SHORE " + juce::String (letter) + "  |  " + what + "  |  UNDO TAKES IT BACK"; };
    const auto& last = presets.back();
    const int lastId = 100 + (int) presets.size() - 1;
    struct Case
    {
        const char* what;
        int shore, id;
        juce::String undo; // the new undo step's label; empty: refused, nothing changes
        juce::String report;
    };
    // In order on one set of shores.
    const Case cases[] = {
        { "EMPTY on an empty shore", 2, 2, "", report ("C", "EMPTY") },
        { "the knobs now", 2, 1, "SHORE C  Night Bass (THE KNOBS)", report ("C", "NIGHT BASS") },
        { "a factory preset", 1, 104, "SHORE B  " + presets[4].name, report ("B", presets[4].name.toUpperCase()) },
        { "the last factory preset", 7, lastId, "SHORE H  " + last.name, report ("H", last.name.toUpperCase()) },
        { "past the factory presets", 7, lastId + 1, "", report ("H", last.name.toUpperCase()) },
        { "a user preset", 3, 1000, "SHORE D  Mine", report ("D", "MINE") },
        { "a file of another kind", 4, 1001, "", report ("E", "EMPTY") },
        { "a file past the list", 3, 1002, "", report ("D", "MINE") },
        { "an id no menu offers", 3, 50, "", report ("D", "MINE") },
        { "EMPTY on a stored shore", 2, 2, "SHORE C  EMPTY", report ("C", "EMPTY") },
        { "shore A is never stored", 0, 1, "", report ("A", "EMPTY") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        said.clear();
        const auto before = processor->undoManager.getUndoDescriptions();
        // A copy, not a reference, so it still shows the state from before the answer.
        const auto shoresBefore = processor->shores;
        stripView->answerShoreMenu (c.shore, c.id, files);

        const auto after = processor->undoManager.getUndoDescriptions();
        if (c.undo.isEmpty())
        {
            EXPECT_EQ (after, before);
            for (size_t k = 0; k < 8; ++k)
                EXPECT_EQ (processor->shores[k].has_value(), shoresBefore[k].has_value());
        }
        else
        {
            ASSERT_EQ (after.size(), before.size() + 1);
            // Descriptions come newest first, so index 0 is the step just made. It carries a label
            // and a stamp, which are read separately.
            EXPECT_EQ (undoLabelOf (after[0]), c.undo);
            EXPECT_GT (undoStampOf (after[0]), 0) << "the processor stamps it";
        }
        EXPECT_EQ (said, juce::StringArray (c.report)) << "every answer reports, refused or not";
    }

    EXPECT_TRUE (processor->shores[1]->values == presets[4].values);
    EXPECT_FALSE (processor->shores[2].has_value());
    EXPECT_FLOAT_EQ (processor->shores[3]->values[(size_t) paramIndex (0, kCutoff)], 555.0f);

    // The last case was refused and made no step, so the newest one is still EMPTY on shore C and
    // a single undo brings the stored knobs back.
    processor->undoManager.undo(); // back before EMPTY
    ASSERT_TRUE (processor->shores[2].has_value());
    EXPECT_EQ (processor->shores[2]->name, "Night Bass");
    // The tolerance allows for the knob's trip through 0 to 1 and back. The 555 above came
    // straight from the file and needs none.
    EXPECT_NEAR (processor->shores[2]->values[(size_t) paramIndex (0, kCutoff)], 1234.0f, 0.5f) << "the knobs as they were";
}

TEST_F (Strip, AUserPresetPassesTheFileGuard)
{
    const int cutoff = paramIndex (0, kCutoff), resonance = paramIndex (0, kResonance), drive = paramIndex (0, kDrive),
              tempo = kTempo;
    // One value for each way a number can be bad: not a number, far above the range, infinite and
    // far below it. Parameters the file leaves out are covered by the loop over all values below.
    const auto file = presetFile ("Odd.pelquen", "<VESK_PELQUEN>"
                                                 "<PARAM id=\"" + getParamSpec (cutoff).id + "\" value=\"nan\"/>"
                                                 "<PARAM id=\"" + getParamSpec (resonance).id + "\" value=\"1e9\"/>"
                                                 "<PARAM id=\"" + getParamSpec (drive).id + "\" value=\"-inf\"/>"
                                                 "<PARAM id=\"tempo\" value=\"-400\"/>"
                                                 "</VESK_PELQUEN>");
    stripView->answerShoreMenu (5, kFirstFileId, { file });

    ASSERT_TRUE (processor->shores[5].has_value());
    const auto& v = processor->shores[5]->values;
    for (const float x : v)
        ASSERT_TRUE (std::isfinite (x));
    EXPECT_EQ (v[(size_t) cutoff], getParamSpec (cutoff).def) << "not a number: the default";
    // Infinity is not treated as a very low number: -inf gives the default, whereas the finite
    // -400 for the tempo is clamped to the minimum.
    EXPECT_EQ (v[(size_t) drive], getParamSpec (drive).def) << "not finite: the default";
    EXPECT_EQ (v[(size_t) resonance], getParamSpec (resonance).max) << "finite: clamped";
    EXPECT_EQ (v[(size_t) tempo], getParamSpec (tempo).min);
    EXPECT_EQ (said, juce::StringArray ("SHORE F  |  ODD  |  UNDO TAKES IT BACK"));
}

TEST_F (Strip, ShoreMenuOfTheStripReadsTheProcessor)
{
    processor->presetName = "Cave Song";
    // Edited as a copy and handed over through putShores, so the processor gets the whole set at
    // once.
    auto shores = processor->shores;
    shores[1] = vivuri::Shore { "B", {} };
    processor->putShores (shores);
    presetFile ("Kept.pelquen", "<VESK_PELQUEN/>");

    const auto menu = stripView->shoreMenu (1, userPresetFiles (VeskPelquenProcessor::getUserPresetFolder()));
    EXPECT_EQ (menu.header, "SHORE B");
    EXPECT_EQ (menu.knobs.text, "THE KNOBS NOW  (CAVE SONG)");
    EXPECT_TRUE (menu.empty.enabled);
    ASSERT_EQ (menu.mine.size(), 1u);
    EXPECT_EQ (menu.mine[0].text, "Kept");

    // The same shore is now headed as a corner: the layout is read from the parameter at each
    // call, not remembered from the strip's size.
    setPlain (kVivuriPad, 1.0f);
    EXPECT_EQ (stripView->shoreMenu (1, {}).header, "CORNER X  (SHORE B)");
}

TEST_F (Strip, AnAnswerAfterTheStripIsGoneOrDismissedDoesNothing)
{
    // The handler is held past the strip's life on purpose, as a menu that is still open would
    // hold it. It has to notice that the strip is gone before it touches it.
    auto handler = stripView->shoreMenuHandler (1, {});
    // JUCE passes 0 when a popup menu closes without a choice.
    handler (0);
    EXPECT_TRUE (said.isEmpty()) << "dismissed";
    stripView.reset();
    handler (1);
    EXPECT_FALSE (processor->shores[1].has_value());
    EXPECT_TRUE (processor->undoManager.getUndoDescriptions().isEmpty());
    EXPECT_TRUE (said.isEmpty());
}

TEST_F (Strip, TheTooltip)
{
    EXPECT_EQ (stripView->getTooltip(),
               "THE SHORES. A is always the knobs. Click B .. H to take a preset (or the knobs as they are now) as a shore. "
               "Drag along the line to send the ferry between them: the sound crosses, the knobs never move. "
               "Shores live in the song, not in presets");
}

//==============================================================================
// What is heard: the puck follows the live crossing while ZUVUVI is on, the ring the knob.
TEST_F (Strip, LineShowsTheLiveCrossing)
{
    setPlain (kVivuriRoute, 6.0f); // 8 shores
    setPlain (kVivuriPos, 0.2f);
    // No audio block runs in this test, so the live position is written by hand. At 0.8 it lies at
    // x 259 and the knob's 0.2 at x 81, far enough apart that neither mark covers the other's
    // pixel.
    processor->ferry.shownPos.store (0.8f);
    const auto& p = getPalette (currentSkin);
    // Paints anew at each call, so it sees parameter changes made since the last one. Row 43 lies
    // within the ferry's band.
    auto colourAt = [&] (float position)
    {
        const auto img = test::paintAlone (*stripView);
        return img.getPixelAt (juce::roundToInt (ferryX (position, kW, 8)), 43);
    };

    setPlain (kVivuriOn, 1.0f);
    EXPECT_LT (test::distance (colourAt (0.8f), p.colour (9)), 8) << "the puck at the live position, lit";
    EXPECT_GT (test::distance (colourAt (0.2f), p.colour (9)), 40) << "only the ring at the knob";

    // The live position is still 0.8 here, so the puck can only have moved because the switch is
    // off.
    setPlain (kVivuriOn, 0.0f);
    EXPECT_LT (test::distance (colourAt (0.2f), p.colour (7)), 8) << "off: the puck shows the knob";
    EXPECT_GT (test::distance (colourAt (0.8f), p.colour (7)), 40);
}

TEST_F (Strip, PadShowsTheLivePoint)
{
    stripView->setSize ((int) kW, (int) kPadH);
    setPlain (kVivuriPad, 1.0f);
    setPlain (kVivuriPadX, 0.2f);
    setPlain (kVivuriPadY, 0.2f);
    processor->ferry.shownPadX.store (0.9f);
    processor->ferry.shownPadY.store (0.7f);
    const auto& p = getPalette (currentSkin);
    auto colourAt = [&] (juce::Point<float> point)
    {
        // The 131 must match the side the strip derives from its height of 132. The live point
        // 0.9, 0.7 then falls on pixel 118, 40.
        const auto at = padToScreen (point, 131);
        return test::paintAlone (*stripView).getPixelAt (juce::roundToInt (at.x), juce::roundToInt (at.y));
    };

    setPlain (kVivuriOn, 1.0f);
    EXPECT_LT (test::distance (colourAt ({ 0.9f, 0.7f }), p.colour (9)), 8);
    setPlain (kVivuriOn, 0.0f);
    EXPECT_LT (test::distance (colourAt ({ 0.2f, 0.2f }), p.colour (7)), 8);
}

TEST_F (Strip, AStripWithoutHeightPaints)
{
    // At this height the pad has no side to divide by. With the pad and the tide both on, the test
    // is mainly that painting gets to its end.
    stripView->setSize ((int) kW, 1);
    setPlain (kVivuriPad, 1.0f);
    setPlain (kVivuriTide, 1.0f);
    const auto img = test::paintAlone (*stripView);
    EXPECT_EQ (img.getHeight(), 1);
}

//==============================================================================
// Pictures: both layouts in every skin, over a preset that plays and crosses.
TEST_F (Strip, PaintsBothLayoutsInEverySkinWhilePlaying)
{
    // JUCE applies this type to the next processor constructed, which then runs as a standalone
    // app. It is put back right after, so that later tests don't inherit it.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    // The old strip has to go before the assignment below destroys the processor it refers to.
    stripView.reset();
    processor = std::make_unique<VeskPelquenProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    stripView = std::make_unique<VivuriStrip> (*processor);

    const auto& presets = getFactoryPresets();
    processor->prepareToPlay (48000.0, 512);
    processor->loadFactoryPreset (3);
    auto shores = processor->shores;
    // Shores B, C and E are filled and D is left empty, so a route of five shows stored and empty
    // cells side by side.
    shores[1] = vivuri::Shore { presets[9].name, presets[9].values };
    shores[2] = vivuri::Shore { presets[20].name, presets[20].values };
    shores[4] = vivuri::Shore { presets[27].name, presets[27].values };
    processor->putShores (shores);
    setPlain (kVivuriOn, 1.0f);
    setPlain (kVivuriRoute, 3.0f); // 5 shores
    setPlain (kVivuriCrossing, 4.0f);
    setPlain (kVivuriTideShape, 0.0f);
    setPlain (kVivuriPadX, 0.35f);
    setPlain (kVivuriPadY, 0.6f);
    processor->playing.store (true);

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    auto play = [&] (double seconds)
    {
        // Only whole blocks run: one second is 93.75 blocks and plays 93.
        for (int b = 0; b < (int) (48000.0 * seconds / 512); ++b)
            processor->processBlock (audio, midi);
    };
    play (1.0);
    setPlain (kVivuriPos, 0.7f); // sent: the crossing is under way
    play (1.0);

    // The order matters, since the pad pass switches parameters on that are not switched off again
    // and plays on from where the line pass stopped.
    for (const bool pad : { false, true })
    {
        if (pad)
        {
            setPlain (kVivuriPad, 1.0f);
            setPlain (kVivuriTide, 1.0f);
            play (1.5);
        }
        stripView->setSize ((int) kW, (int) (pad ? kPadH : kLineH));
        for (int s = 0; s < kNumSkins; ++s)
        {
            SCOPED_TRACE (s);
            useSkin (s);
            const auto& p = getPalette (s);
            auto img = test::paintAlone (*stripView, 2.0f);
            // On the panel it sits on, as in the window.
            juce::Image shown (juce::Image::ARGB, img.getWidth(), img.getHeight(), true);
            {
                // The inner block ends the Graphics before the image is written out.
                juce::Graphics g (shown);
                g.fillAll (p.colour (1));
                g.drawImageAt (img, 0, 0);
            }
            // The picture goes to the working directory under a name made of layout and skin, so a
            // new run replaces the old pictures.
            test::writePng (shown, juce::File::getCurrentWorkingDirectory().getChildFile (
                                       juce::String ("views-vivuri-") + (pad ? "pad-" : "line-") + getSkinName (s).replace (" ", "-") + ".png"));
            // Counted in the strip's own image, not the one on the panel, so the panel's colour
            // can't add to it.
            EXPECT_GT (test::countNear (img, img.getBounds(), p.colour (9), 12), 20) << "the lit puck shows";
        }
    }
}
