// The HISTORY panel and the RANDOM and RESET docks painted in each skin, written to the
// build folder to be looked at, with a few probes of what must show.
#include "views/HistoryPanel.h"
#include "views/RandomDock.h"

#include "lookandfeel/GuiRig.h"

using namespace vesk;
using namespace vesk::pelquen;
using namespace vesk::pelquen::ui;

namespace
{
// The order here is the chip order. The RANDOM dock takes the first 14 keys; SHORES, the
// fifteenth, is there for the RESET dock alone.
const juce::StringArray resetKeys { "I", "II", "III", "IV", "OSC", "FILTER", "ENVELOPES", "LFO", "BOTTOM", "TRACK",
                                    "PATTERN", "ECHO", "SPACE", "MIXER", "SHORES" };

// n may be at most the number of keys above. Past the end StringArray yields empty strings, which
// would make chips without a key. The tips stay empty because nothing here reads them.
std::vector<RandomDock::Chip> chips (int n)
{
    std::vector<RandomDock::Chip> out;
    for (int i = 0; i < n; ++i)
        out.push_back ({ resetKeys[i], {} });
    return out;
}

// Gives a transaction something to hold, since the panel is about names and positions, not
// effects. Both methods must return true: JUCE's UndoManager does not keep an action whose perform
// fails, and it clears its history when an undo fails.
struct Count : juce::UndoableAction
{
    bool perform() override { return true; }
    bool undo() override { return true; }
};

// The editor's surface behind the panels, as the panels sit on it.
struct Stage : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (palette().colour (0)); }
};

struct PanelRender : test::LookRig
{
    juce::UndoManager undo { 30000, 50 };

    void SetUp() override
    {
        LookRig::SetUp();
        // Ten minutes back. The entries follow 37 seconds apart, so the ninth lies 296 seconds
        // after this start and all the times are still in the past.
        const auto now = juce::Time::currentTimeMillis() - 600000;
        const char* labels[] = { "PRESET  DEEP SUB", "I  STEP 1  TRIG", "I  STEP 5  TRIG", "I CUTOFF", "I RESONANCE",
                                 "RANDOM  FILTER PATTERN", "II  STEP 9  ACCENT", "ZUVUVI  THE FERRY", "I ENV AMOUNT" };
        int i = 0;
        for (const auto* label : labels)
        {
            // The transaction name carries two fields, the label and the time in milliseconds,
            // with character 31 between them as a separator that does not occur in a label.
            undo.beginNewTransaction (juce::String (label) + juce::String::charToString (31) + juce::String (now + 37000 * i++));
            // The undo manager takes ownership of the action, so the bare new does not leak.
            undo.perform (new Count());
        }
        undo.beginNewTransaction ("I  STEP 5  MICRO +6"); // the step menu names without a time
        undo.perform (new Count());
        // Ten transactions minus two undone leave eight. ZUVUVI is the present row, with I ENV
        // AMOUNT and the MICRO step waiting as redo rows; the pixel positions in the skin test
        // count on exactly two.
        undo.undo();
        undo.undo();
    }

    std::unique_ptr<RandomDock> randomDock (int width, int height = 176)
    {
        std::vector<RandomDock::Quick> quicks { { "THIS TRACK'S SOUND", { "I", "OSC", "FILTER", "ENVELOPES", "LFO", "BOTTOM" } },
                                                { "THIS TRACK'S PATTERN", { "I", "PATTERN" } },
                                                { "EVERY PATTERN", { "PATTERN" } },
                                                { "THE SOUND", { "OSC", "FILTER", "ENVELOPES", "LFO", "BOTTOM" } },
                                                { "ALL", {} } };
        auto d = std::make_unique<RandomDock> (chips (14), quicks, juce::StringArray { "FILTER" });
        // Replaces both the start amount and the FILTER tick given to the constructor, so the
        // picture shows a dock in use.
        d->setState ("35|I FILTER PATTERN");
        d->setOriginal (true, false);
        d->message = "RANDOM  I FILTER PATTERN   (OUT, MUTES, TEMPO AND VIVURI NEVER CHANGE)";
        d->setSize (width, height);
        return d;
    }

    std::unique_ptr<RandomDock> resetPanel()
    {
        std::vector<RandomDock::Quick> quicks { { "SOUND ONLY", { "OSC", "FILTER", "ENVELOPES", "LFO", "BOTTOM", "ECHO", "SPACE" } },
                                                { "THIS TRACK", { "I", "OSC", "FILTER", "ENVELOPES", "LFO", "BOTTOM", "TRACK" } },
                                                { "ALL BUT THE PATTERN", {} },
                                                { "EVERYTHING", resetKeys } };
        RandomDock::Words words { "RESET", "RESET", "CANCEL", {}, {}, "EVERYTHING ELSE STAYS. UNDO TAKES IT BACK.", false };
        auto d = std::make_unique<RandomDock> (chips (15), quicks, juce::StringArray { "FILTER", "SHORES" }, words);
        d->setSize (716, 176);
        return d;
    }
};

TEST_F (PanelRender, EachSkinPaintsThePanelsOverTheSurface)
{
    for (int skin = 0; skin < kNumSkins; ++skin)
    {
        SCOPED_TRACE (getSkinName (skin));
        // Comes before the palette is read and before a panel is built, so that the expected
        // colours and the painted ones belong to the same skin.
        useSkin (skin);
        const auto& p = palette();

        // Declared before the panels, so it is destroyed after them. It only refers to them and
        // does not own them.
        Stage stage;
        // The size follows from the layout with 24 px between and around the panels: 24 + 716 + 24
        // + 320 + 24 = 1108 across, and 24 + 400 + 24 = 448 down.
        stage.setSize (1108, 448);
        auto random = randomDock (716);
        auto reset = resetPanel();
        HistoryPanel history (undo);
        random->setTopLeftPosition (24, 24);
        reset->setTopLeftPosition (24, 248);
        history.setBounds (764, 24, 320, 400);
        stage.addAndMakeVisible (*random);
        stage.addAndMakeVisible (*reset);
        stage.addAndMakeVisible (history);

        const auto img = test::paintAlone (stage);
        test::writePng (img, juce::File::getCurrentWorkingDirectory().getChildFile (
                                 "views-panels-" + getSkinName (skin).replace (" ", "-") + ".png"));

        // HISTORY: the present row's mark in the accent, two rows of redo above it.
        const int presentTop = 24 + 40 + 24 * 2;
        // presentTop is 112: the panel's top at 24, 40 above the list and two rows of 24. The
        // pixel is thus (778, 124), half way down the present row and just inside its left edge. A
        // different number of redo rows would move the mark away from it.
        EXPECT_EQ (img.getPixelAt (764 + 12 + 2, presentTop + 12).getARGB(), p.colour (9).getARGB());
        // Text in the hint line and in the rows.
        EXPECT_GT (test::countNear (img, { 764 + 16, 24 + 400 - 36, 180, 24 }, secondaryText (p), 40), 10);
        // Looks one row further down, from y 136. The text colour has alpha 0xcc, about 80%, and
        // blends with what lies behind it, so it is compared as an opaque colour with a wider
        // tolerance of 60.
        EXPECT_GT (test::countNear (img, { 764 + 12 + 12, presentTop + 24, 200, 24 }, p.colour (8, 0xcc).withAlpha (1.0f), 60), 10);

        // RANDOM: the AMOUNT label left of the slider and its caption right of it.
        const auto s = random->amountSlider().getBounds() + juce::Point<int> (24, 24);
        // The slider's bounds are relative to the dock; adding the dock's position of 24, 24
        // turned them into stage coordinates. The label strip is 58 wide and ends 6 px before the
        // slider.
        EXPECT_GT (test::countNear (img, { s.getX() - 64, s.getY(), 58, s.getHeight() }, secondaryText (p), 40), 10);
        EXPECT_GT (test::countNear (img, { s.getRight() + 8, s.getY(), 90, s.getHeight() }, p.colour (8), 40), 10);
    }
}

TEST_F (PanelRender, ANarrowDockLeavesOutTheAmountLabel)
{
    // 540 is the first wide width, so 539 tests the narrow side right at the limit.
    for (int width : { 716, 539 })
    {
        SCOPED_TRACE (width);
        // Tall enough that three rows of chips keep clear of the bottom keys.
        auto d = randomDock (width, 220);
        for (auto* q : d->quickButtons()) // they reach under where the label would go
            q->setVisible (false);
        const auto img = test::paintAlone (*d);
        const auto s = d->amountSlider().getBounds();
        // The same strip is probed at both widths. With the quick keys hidden, the label is what
        // could put this colour there, which is why the narrow dock can demand exactly zero
        // pixels.
        const int inLabel = test::countNear (img, { s.getX() - 64, s.getY(), 58, s.getHeight() }, secondaryText (palette()), 40);
        if (width >= 540)
            EXPECT_GT (inLabel, 10);
        else
            EXPECT_EQ (inLabel, 0);
    }
}
} // namespace
