// The ZUVUVI strip on a desktop, driven by real mouse events: ferry and puck drags as
// named undo steps with their messages, the status texts, menus and ignored clicks.
#include "../lookandfeel/GuiRig.h"
#include "support/DesktopRig.h"
#include "support/TempHome.h"

#include "model/UndoNames.h"
#include "processor/Processor.h"
#include "views/VivuriStrip.h"

using namespace vesk;
using namespace vesk::pelquen;
using namespace vesk::pelquen::ui;
using namespace vesk::pelquen::ui::strip;
using test::DesktopRig;

namespace
{
// The line layout is 52 high and the pad layout 132. The strip divides its width into eight cells
// of 42.5 pixels, and the pad is a square as wide as the strip is high.
constexpr int kW = 340, kLineH = 52, kPadH = 132;

class StripOnDesktop : public test::LookRig
{
protected:
    // The rig is made last because it puts the finished view on the desktop, and the history is
    // cleared so that each test starts without undo steps. TearDown() goes the opposite way, so
    // the view is gone before the processor it refers to.
    void SetUp() override
    {
        LookRig::SetUp();
        processor = std::make_unique<VeskPelquenProcessor>();
        view = std::make_unique<VivuriStrip> (*processor);
        view->setSize (kW, kLineH);
        view->onStatus = [this] (const juce::String& m) { said.add (m); };
        rig = std::make_unique<DesktopRig> (*view);
        processor->undoManager.clearUndoHistory();
    }

    void TearDown() override
    {
        rig.reset();
        view.reset();
        processor.reset();
        LookRig::TearDown();
    }

    // Unlike a gesture on the strip, this must leave no undo step: copyState() flushes the change
    // into the state tree, where it is recorded, and the history is then cleared. Without the
    // flush it could be recorded later, in the middle of a test.
    void setPlain (int index, float value)
    {
        auto* p = processor->params[(size_t) index];
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        processor->apvts.copyState();
        processor->undoManager.clearUndoHistory();
    }
    float plain (int index) const { return processor->rawValues[(size_t) index]->load(); }

    // Both parts are needed: the parameter chooses the pad and the extra height gives it room.
    void padLayout()
    {
        setPlain (kVivuriPad, 1.0f);
        view->setSize (kW, kPadH);
    }

    // A menu opens at the press; it is looked for before the release, which a menu may
    // take as a click outside it, and then dismissed.
    bool opensAMenu (juce::Point<float> at, juce::ModifierKeys mods = DesktopRig::left)
    {
        rig->press (at, mods);
        const bool shown = DesktopRig::closeMenus();
        rig->release (at);
        DesktopRig::wait (30);
        return shown;
    }

    // Labels come without their stamps, newest first, so whole lists can be compared with fixed
    // texts.
    juce::StringArray undoLabels() const
    {
        juce::StringArray out;
        for (const auto& n : processor->undoManager.getUndoDescriptions())
            out.add (undoLabelOf (n));
        return out;
    }

    test::TempHome home;
    std::unique_ptr<VeskPelquenProcessor> processor;
    std::unique_ptr<VivuriStrip> view;
    std::unique_ptr<DesktopRig> rig;
    juce::StringArray said;
};
} // namespace

// The ferry's position is (x / cell - 0.5) / (shores - 1), so the centre of a cell is exactly its
// shore. With 8 shores the press at 2.5 cells gives 2/7, already before any drag, and the end at
// 4.5 cells gives 4/7.
TEST_F (StripOnDesktop, FerryDragIsOneNamedUndoStep)
{
    const float cell = kW / 8.0f;
    struct Case
    {
        const char* what;
        bool on;
        const char* message; // at the release, nullptr for none
    };
    for (const auto& c : { Case { "ZUVUVI off", false, "ZUVUVI IS OFF  |  TURN IT ON TO HEAR THE CROSSING" },
                           Case { "ZUVUVI on", true, nullptr } })
    {
        SCOPED_TRACE (c.what);
        setPlain (kVivuriOn, c.on ? 1.0f : 0.0f);
        setPlain (kVivuriRoute, 6.0f); // 8 shores
        setPlain (kVivuriPos, 0.0f);
        said.clear();

        rig->press ({ cell * 2.5f, 44 });
        EXPECT_TRUE (view->draggingFerry);
        EXPECT_NEAR (plain (kVivuriPos), 2.0f / 7.0f, 1e-3);
        // Goes one shore past the final position. The drag after the loop comes back to 4.5 cells,
        // so the result rests on the last event and not on the farthest one.
        for (float x = cell * 2.5f; x <= cell * 5.5f; x += 7)
            rig->drag ({ x, 47 });
        rig->drag ({ cell * 4.5f, 20 }); // up over the cells: still the ferry
        EXPECT_TRUE (said.isEmpty()) << "nothing is said while dragging";
        rig->release ({ cell * 4.5f, 20 });
        DesktopRig::wait (60);

        EXPECT_FALSE (view->draggingFerry);
        EXPECT_NEAR (plain (kVivuriPos), 4.0f / 7.0f, 1e-3);
        // The press and all the drags must share a single transaction, otherwise this list would
        // have several entries and one undo would take back only the last move.
        EXPECT_EQ (undoLabels(), juce::StringArray ("ZUVUVI  THE FERRY"));
        EXPECT_GT (undoStampOf (processor->undoManager.getUndoDescription()), 0);
        EXPECT_EQ (said, c.message != nullptr ? juce::StringArray (c.message) : juce::StringArray());

        processor->undoManager.undo();
        EXPECT_NEAR (plain (kVivuriPos), 0.0f, 1e-3) << "one undo takes the whole drag back";
    }
}

// With 2 shores the divisor is 1: 1.5 cells gives 1.0, 7 cells would give 6.5 and is held at 1,
// and 1 cell gives 0.5, halfway across.
TEST_F (StripOnDesktop, FerryOnAShortRoute)
{
    setPlain (kVivuriRoute, 0.0f); // 2 shores
    const float cell = kW / 8.0f;
    rig->press ({ cell * 1.5f, 40 });
    EXPECT_FLOAT_EQ (plain (kVivuriPos), 1.0f);
    rig->drag ({ cell * 7, 40 });
    EXPECT_FLOAT_EQ (plain (kVivuriPos), 1.0f);
    rig->drag ({ cell, 40 });
    EXPECT_NEAR (plain (kVivuriPos), 0.5f, 1e-4);
    rig->release ({ cell, 40 });
}

// The pad is 132 pixels square and measures from pixel centres over 131 steps: x is (px - 0.5) /
// 131, y is (131.5 - py) / 131 so that it grows upwards, and both are held within 0 to 1. Pixel 66
// gives 65.5 / 131 = 0.5 on both axes.
TEST_F (StripOnDesktop, PuckDragIsOneNamedUndoStep)
{
    padLayout();
    // Whole pixels, as a real pointer gives them: the last row and column of the pad lie
    // within half a pixel of the corners.
    struct Case
    {
        const char* what;
        juce::Point<float> at, to;
        float x, y;
    };
    for (const auto& c : { Case { "corner W", { 0, 131 }, { 0, 131 }, 0, 0.5f / 131 },
                           Case { "corner Z", { 131, 0 }, { 131, 0 }, 130.5f / 131, 1 },
                           Case { "the middle", { 66, 66 }, { 66, 66 }, 0.5f, 0.5f },
                           Case { "dragged out above left", { 20, 20 }, { -2, -2 }, 0, 1 },
                           Case { "dragged out below right", { 100, 100 }, { 200, 140 }, 1, 0 } })
    {
        SCOPED_TRACE (c.what);
        said.clear();
        rig->press (c.at);
        EXPECT_TRUE (view->draggingPuck);
        // A drag may leave the pad without losing the puck: (-2, -2) is held at 0 and 1, and (200,
        // 140) at 1 and 0.
        rig->drag (c.to);
        rig->release (c.to);
        EXPECT_NEAR (plain (kVivuriPadX), c.x, 1e-3);
        EXPECT_NEAR (plain (kVivuriPadY), c.y, 1e-3);
        EXPECT_EQ (said, juce::StringArray ("ZUVUVI IS OFF  |  TURN IT ON TO HEAR THE PAD"));
    }
    processor->undoManager.clearUndoHistory();

    setPlain (kVivuriOn, 1.0f);
    said.clear();
    const float xBefore = plain (kVivuriPadX), yBefore = plain (kVivuriPadY);
    rig->press ({ 10, 120 });
    for (int i = 1; i <= 10; ++i)
        rig->drag ({ 10.0f + 12 * i, 120.0f - 11 * i });
    EXPECT_TRUE (view->draggingPuck);
    rig->release ({ 130, 10 });
    EXPECT_FALSE (view->draggingPuck);
    EXPECT_EQ (undoLabels(), juce::StringArray ("ZUVUVI  THE PUCK"));
    EXPECT_NEAR (plain (kVivuriPadX), (130 - 0.5f) / 131, 1e-3);
    EXPECT_NEAR (plain (kVivuriPadY), (131.5f - 10) / 131, 1e-3);
    EXPECT_TRUE (said.isEmpty());
    processor->undoManager.undo();
    // Compared exactly, and for both axes: x and y are separate parameters but have to be recorded
    // in the same step, or one undo would bring back only one of them.
    EXPECT_EQ (plain (kVivuriPadX), xBefore) << "one undo takes the whole drag back";
    EXPECT_EQ (plain (kVivuriPadY), yBefore);
}

// At height 1 the pad's span of height - 1 is 0, so a position computed from it could be infinite
// or not a number. Neither the press nor the drag may write a value, record a step or say
// anything.
TEST_F (StripOnDesktop, APadWithoutHeightDoesNothing)
{
    setPlain (kVivuriPad, 1.0f);
    view->setSize (kW, 1);
    const float x = plain (kVivuriPadX), y = plain (kVivuriPadY);
    rig->press ({ 0.2f, 0.2f });
    rig->drag ({ 3, 0.2f });
    rig->release ({ 3, 0.2f });
    EXPECT_FALSE (view->draggingPuck);
    EXPECT_EQ (plain (kVivuriPadX), x);
    EXPECT_EQ (plain (kVivuriPadY), y);
    EXPECT_TRUE (std::isfinite (plain (kVivuriPadX)));
    EXPECT_TRUE (undoLabels().isEmpty());
    EXPECT_TRUE (said.isEmpty());

    rig->click ({ 200, 0.2f }); // the same row of pixels does reach the strip
    EXPECT_EQ (said, juce::StringArray ("CORNER W  |  ALWAYS THE KNOBS  |  TURN A KNOB AND W CHANGES"));
}

// Shore A and corner W have no menu and answer with a text. The other cells and corners open one,
// even for a shore beyond the route, while gaps do neither: x = 41.5 falls in the space at the end
// of the first cell, and y = 31 lies below the cells but above the ferry line.
TEST_F (StripOnDesktop, ClicksThatSpeakOrOpenTheShoreMenu)
{
    const float cell = kW / 8.0f;
    EXPECT_FALSE (opensAMenu ({ cell / 2, 10 }));
    EXPECT_EQ (said, juce::StringArray ("SHORE A  |  ALWAYS THE KNOBS  |  TURN A KNOB AND SHORE A CHANGES"));

    said.clear();
    EXPECT_TRUE (opensAMenu ({ cell * 2.5f, 10 })) << "cell C opens its shore menu";
    EXPECT_TRUE (said.isEmpty()) << "a dismissed menu says nothing";
    EXPECT_TRUE (opensAMenu ({ cell * 6.5f, 10 })) << "beyond the route: still a menu";

    EXPECT_FALSE (opensAMenu ({ cell - 1, 10 })) << "the gap between cells";
    EXPECT_FALSE (opensAMenu ({ 100, 31 })) << "between the cells and the line";
    EXPECT_TRUE (said.isEmpty());

    padLayout();
    rig->click ({ 200, 8 });
    EXPECT_EQ (said, juce::StringArray ("CORNER W  |  ALWAYS THE KNOBS  |  TURN A KNOB AND W CHANGES"));
    EXPECT_TRUE (opensAMenu ({ 200, 50 })) << "corner Y opens the menu of shore C";
    EXPECT_TRUE (undoLabels().isEmpty());
}

// Runs the same gestures that move the ferry, open a menu or speak with a left click, now with the
// right button and with ctrl held. The position is compared with 0 exactly, since no write at all
// may happen.
TEST_F (StripOnDesktop, PopupClicksAreLeftToTheEditor)
{
    const float cell = kW / 8.0f;
    for (const auto mods : { DesktopRig::right, DesktopRig::withLeft (juce::ModifierKeys::ctrlModifier) })
    {
        rig->press ({ cell * 3, 44 }, mods);
        rig->drag ({ cell * 5, 44 });
        rig->release ({ cell * 5, 44 });
        EXPECT_FALSE (opensAMenu ({ cell * 2.5f, 10 }, mods));
        rig->click ({ cell / 2, 10 }, mods);
    }
    // Gives messages still in the queue time to arrive, so a late effect would be caught by the
    // checks below.
    DesktopRig::wait (30);
    EXPECT_FALSE (view->draggingFerry);
    EXPECT_EQ (plain (kVivuriPos), 0.0f);
    EXPECT_TRUE (said.isEmpty());
    EXPECT_TRUE (undoLabels().isEmpty());
}
