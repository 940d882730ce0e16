/*
 * Drives the RANDOM dock, and its RESET variant, without a window or a message loop. State
 * strings, quick picks and single chips all change the same set of ticks. That set decides whether
 * the act key is enabled and what is handed over when the dock acts. Rolling, closing and going
 * back to the original are left to callbacks, which the fixture records. Layout is checked twice,
 * on a real dock and through the static layout function for sizes that are awkward to set up.
 */
#include "views/RandomDock.h"

#include "lookandfeel/LookAndFeel.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

using namespace vesk::pelquen::ui;
using Dock = RandomDock;

namespace
{
// Also the chip order, which getState() and the roll callback follow whatever order the ticks came
// in.
const juce::StringArray randomKeys { "I", "II", "III", "IV", "OSC", "FILTER", "ENVELOPES", "LFO", "BOTTOM", "TRACK",
                                     "PATTERN", "ECHO", "SPACE", "MIXER" };

std::vector<Dock::Chip> chipsOf (const juce::StringArray& keys)
{
    std::vector<Dock::Chip> chips;
    for (const auto& k : keys)
        chips.push_back ({ k, "tip of " + k });
    return chips;
}

// ALL lists all the keys, which is why its tooltip reads "Tick everything" rather than a list.
std::vector<Dock::Quick> randomQuicks()
{
    return { { "THIS TRACK'S SOUND", { "I", "OSC", "FILTER", "ENVELOPES", "LFO", "BOTTOM" } },
             { "THIS TRACK'S PATTERN", { "I", "PATTERN" } },
             { "EVERY PATTERN", { "PATTERN" } },
             { "THE SOUND", { "OSC", "FILTER", "ENVELOPES", "LFO", "BOTTOM" } },
             { "ALL", randomKeys } };
}

// The fields go in by position. The false at the end goes with a dock that has no amount: the test
// of the start state finds its slider hidden.
Dock::Words resetWords()
{
    return { "RESET", "RESET", "CANCEL", "RESET (RETURN): what is ticked goes back to the start, as one undo step",
             "CANCEL (ESC): nothing changes. The RESET key opens it again", "EVERYTHING ELSE STAYS. UNDO TAKES IT BACK.", false };
}

struct DockTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The quick picks are as wide as their words in the product's face.
    vesk::pelquen::LookAndFeel lnf;
    // One entry per roll in both arrays, so their sizes tell how often the dock acted and index n
    // describes the same roll in each.
    juce::Array<juce::StringArray> rolledKeys;
    juce::Array<float> rolledAmounts;
    int closes = 0, originals = 0;

    void SetUp() override { lnf.makeDefault(); }
    // Runs while lnf still exists. The default must be cleared before that member is destroyed, or
    // JUCE would be left pointing at a dead look and feel.
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    std::unique_ptr<Dock> randomDock()
    {
        auto d = std::make_unique<Dock> (chipsOf (randomKeys), randomQuicks(), juce::StringArray { "FILTER" });
        // The callbacks hold a pointer to the fixture, which is fine as long as the dock is a
        // local of the test and goes first.
        d->onRoll = [this] (const juce::StringArray& keys, float amount) { rolledKeys.add (keys); rolledAmounts.add (amount); };
        d->onClose = [this] { ++closes; };
        d->onOriginal = [this] { ++originals; };
        d->setBounds (24, 900, 716, 176);
        return d;
    }
};

TEST_F (DockTest, StateStringsRoundTripAndBadOnesAreReadSafely)
{
    // The state reads "amount|keys", with the keys separated by blanks. It comes back in a normal
    // form: the amount held to 0..100 and the keys in chip order.
    struct Case { const char* given; const char* state; };
    const Case cases[] = {
        { "70|I OSC", "70|I OSC" },
        { "70|OSC I", "70|I OSC" },            // chip order
        { "250|FILTER", "100|FILTER" },
        { "-5|FILTER", "0|FILTER" },
        { "35|", "35|" },                      // nothing ticked
        { "no bar at all", "60|FILTER" },      // ignored: the start state stays
        { "", "60|FILTER" },
        { "40|I  OSC ", "40|I OSC" },          // empty tokens tick nothing
        { "40| I", "40|I" },
        { "40|i NOISE FILTER", "40|FILTER" },  // keys are exact; unknown ones are ignored
        { "  +45xyz|LFO", "45|LFO" },          // read like the C library: blanks, a sign, digits
        { "abc|LFO", "0|LFO" },
        { "99999999999999999999999|LFO", "100|LFO" }, // saturates rather than overflows
        { "-99999999999999999999999|LFO", "0|LFO" },
        { "50|ECHO|SPACE", "50|" },            // the first bar splits; "ECHO|SPACE" names no chip
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.given);
        // A new dock per row, because a string without a bar changes nothing and must be seen to
        // leave the start state of 60 with FILTER.
        auto d = randomDock();
        d->setState (c.given);
        EXPECT_EQ (d->getState(), c.state);
        // A state that ends in its bar has no ticked key, and then there is nothing to act on.
        const bool anything = ! juce::String (c.state).endsWith ("|");
        EXPECT_EQ (d->actKey().isEnabled(), anything);
    }
}

TEST_F (DockTest, StartsAt60WithTheInitialTicksAndItsWords)
{
    auto d = randomDock();
    EXPECT_EQ (d->getState(), "60|FILTER");
    EXPECT_EQ (d->actKey().getButtonText(), "ROLL");
    EXPECT_TRUE (d->actKey().getToggleState());
    EXPECT_EQ (d->actKey().getTooltip(), "ROLL (RETURN): roll again. Every roll is one undo step");
    EXPECT_EQ (d->closeKey().getButtonText(), "CLOSE");
    EXPECT_EQ (d->closeKey().getTooltip(), "Close RANDOM (ESC; the RANDOM key opens it again)");
    EXPECT_FALSE (d->originalKey().isVisible());
    EXPECT_TRUE (d->amountSlider().isVisible());
    EXPECT_EQ (d->amountSlider().getTooltip(), "AMOUNT: subtle (a nudge from where it is) .. wild (anything goes). Double-click = 60%");
    // The same 60 as the start amount, so a double-click leads back to where the dock opened.
    EXPECT_EQ (d->amountSlider().getDoubleClickReturnValue(), 60.0);
    EXPECT_EQ (d->chipButtons()[5]->getTooltip(), "tip of FILTER");
    for (auto* c : d->chipButtons())
        EXPECT_EQ (c->getProperties()["style"].toString(), "pill");

    const juce::StringArray quickTips { "Tick I, OSC, FILTER, ENVELOPES, LFO, BOTTOM", "Tick I, PATTERN", "Tick PATTERN",
                                        "Tick OSC, FILTER, ENVELOPES, LFO, BOTTOM", "Tick everything" };
    for (int i = 0; i < quickTips.size(); ++i)
        EXPECT_EQ (d->quickButtons()[i]->getTooltip(), quickTips[i]);

    // Built without quick picks. The initial ticks and chips are the same as above, so the words
    // alone account for the other key texts and the hidden slider.
    Dock reset (chipsOf (randomKeys), {}, { "FILTER" }, resetWords());
    EXPECT_FALSE (reset.amountSlider().isVisible());
    EXPECT_EQ (reset.actKey().getButtonText(), "RESET");
    EXPECT_EQ (reset.closeKey().getButtonText(), "CANCEL");
}

TEST_F (DockTest, QuickPicksTickExactlyTheirKeys)
{
    auto d = randomDock();
    // The handler is called directly, since JUCE's triggerClick posts a message that would not be
    // delivered in this test.
    d->quickButtons()[0]->onClick();
    EXPECT_EQ (d->getState(), "60|I OSC FILTER ENVELOPES LFO BOTTOM");
    d->quickButtons()[2]->onClick(); // does not add to the last pick
    EXPECT_EQ (d->getState(), "60|PATTERN");
    d->quickButtons()[4]->onClick();
    EXPECT_EQ (d->getState(), "60|" + randomKeys.joinIntoString (" "));

    // A pick clears the old ticks before it sets its own. A key that names no chip therefore
    // leaves nothing ticked, and the act key goes off.
    d->pick ({ "NOISE" });
    EXPECT_EQ (d->getState(), "60|");
    EXPECT_FALSE (d->actKey().isEnabled());
}

TEST_F (DockTest, TheActHandsOverTheTickedKeysInChipOrderAndTheAmount)
{
    auto d = randomDock();
    d->setState ("35|PATTERN I");
    d->roll();
    // The slider runs from 0 to 100, but the callback gets a fraction: 35 arrives as 0.35 and 100
    // as 1.
    d->amountSlider().setValue (100.0);
    EXPECT_TRUE (d->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // Asserted because the lines below index both entries.
    ASSERT_EQ (rolledKeys.size(), 2);
    EXPECT_EQ (rolledKeys[0], juce::StringArray ({ "I", "PATTERN" }));
    EXPECT_FLOAT_EQ (rolledAmounts[0], 0.35f);
    EXPECT_FLOAT_EQ (rolledAmounts[1], 1.0f);

    // Nothing ticked: the act key is off, and Return and the creator's own call do nothing.
    d->pick ({});
    d->roll();
    // Return counts as consumed even with nothing to roll, so it does not travel on to a parent
    // that might act on it.
    EXPECT_TRUE (d->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (rolledKeys.size(), 2);

    // A chip's click ticks it and the act key follows.
    auto* lfo = d->chipButtons()[7];
    // A real click flips the toggle first and calls onClick afterwards. The two lines repeat that
    // order, because the handler finds the new state already set.
    lfo->setToggleState (true, juce::dontSendNotification);
    lfo->onClick();
    EXPECT_TRUE (d->actKey().isEnabled());
}

TEST_F (DockTest, ReturnAndEscWorkOnlyWithoutModifiers)
{
    auto d = randomDock();
    // rolls and closes are running totals over the whole table, not counts per row. The rows with
    // a modifier and the one with the space key must leave them at 1 and 1.
    struct Case { juce::KeyPress key; bool consumed; int rolls; int closes; };
    const Case cases[] = {
        { juce::KeyPress (juce::KeyPress::returnKey), true, 1, 0 },
        { juce::KeyPress (juce::KeyPress::escapeKey), true, 1, 1 },
        { juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0), false, 1, 1 },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), false, 1, 1 },
        { juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::altModifier, 0), false, 1, 1 },
        { juce::KeyPress (juce::KeyPress::spaceKey), false, 1, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        EXPECT_EQ (d->keyPressed (c.key), c.consumed);
        EXPECT_EQ (rolledKeys.size(), c.rolls);
        EXPECT_EQ (closes, c.closes);
    }
}

TEST_F (DockTest, TheCloseAndOriginalKeysOnlyCallTheirCreator)
{
    auto owned = randomDock();
    // Turns null if the dock is deleted. It shows that the close key merely reports and leaves the
    // dock's lifetime to its creator.
    juce::Component::SafePointer<Dock> alive (owned.get());
    owned->setOriginal (true, false);

    owned->closeKey().onClick();
    owned->originalKey().onClick();
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (originals, 1);
    EXPECT_NE (alive.getComponent(), nullptr);

    // Without a handler Esc is still consumed, and the missing callback must not be called.
    owned->onClose = {};
    EXPECT_TRUE (owned->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST_F (DockTest, LaysOutAt716By176)
{
    auto d = randomDock();
    const auto& chips = d->chipButtons();
    ASSERT_EQ (chips.size(), 14);
    // 8 per row, 80 wide with 6 between, rows at 38 and 68.
    for (int i = 0; i < 14; ++i)
    {
        SCOPED_TRACE (i);
        // Chip 9 is column 1 of row 1, so it sits at 16 + 86 = 102 and 38 + 30 = 68. The 80 comes
        // from 716 less two margins of 16 and seven gaps of 6, shared by eight and rounded down.
        EXPECT_EQ (chips[i]->getBounds(), juce::Rectangle<int> (16 + (i % 8) * 86, 38 + (i / 8) * 30, 80, 24));
    }

    const auto f = vesk::pelquen::LookAndFeel::font (12.5f);
    int x = 16;
    for (auto* q : d->quickButtons())
    {
        SCOPED_TRACE (q->getButtonText());
        // The words plus 22 for padding, but at least 66. It is computed from the font rather than
        // written as a number because the text width depends on the face.
        const int w = juce::jmax (66, (int) f.getStringWidthFloat (q->getButtonText()) + 22);
        EXPECT_EQ (q->getBounds(), juce::Rectangle<int> (x, 102, w, 24));
        x += w + 6;
    }
    EXPECT_TRUE (d->isWide());
    // x already lies one gap past the last pick. The 70 makes room for the AMOUNT label and the 96
    // for the caption on the right, and the slider takes what remains, up to 160.
    EXPECT_EQ (d->amountSlider().getBounds(), juce::Rectangle<int> (x + 70, 102, juce::jmin (160, 716 - (x + 70) - 96), 24));

    // The keys are placed from the right edge: 612 + 88 = 700 leaves the margin of 16, and a gap
    // of 6 separates each key from the next.
    EXPECT_EQ (d->actKey().getBounds(), juce::Rectangle<int> (612, 140, 88, 24));
    EXPECT_EQ (d->closeKey().getBounds(), juce::Rectangle<int> (530, 140, 76, 24));
    EXPECT_EQ (d->originalKey().getBounds(), juce::Rectangle<int> (432, 140, 92, 24));
    d->setOriginal (true, true);
    // The longer text makes the key 128 wide instead of 92. It grows to the left, since 396 + 128
    // and 432 + 92 both end at 524.
    EXPECT_EQ (d->originalKey().getBounds(), juce::Rectangle<int> (396, 140, 128, 24));
}

TEST_F (DockTest, LayoutTableForOtherSizes)
{
    // Quick labels 30 wide: each pick is its floor (66 wide, 56 narrow).
    const std::vector<int> quicks { 30, 30 };
    struct Case { int w, h, chips; int perRow; int chipWidth; int rows; int quickWidth; int amountX; bool wide; };
    // For the 539 row: six chips share 507 less five gaps of 6, which gives 79, and 14 chips need
    // three rows. The amount starts at 16 + 2 * 62 + 4 = 144. A wide dock adds 70 instead of the
    // 4, as the label needs room there.
    const Case cases[] = {
        { 716, 176, 15, 8, 80, 2, 66, 16 + 2 * 72 + 70, true },
        { 716, 176, 3, 3, 224, 1, 66, 16 + 2 * 72 + 70, true },
        { 539, 176, 14, 6, 79, 3, 56, 16 + 2 * 62 + 4, false },
        { 100, 176, 4, 1, 68, 4, 56, 16 + 56 + 6 + 6 + 4, false }, // the second pick gets what is left: 6
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h) + ", " + juce::String (c.chips) + " chips");
        const auto l = Dock::layout (c.w, c.h, c.chips, quicks, false);
        ASSERT_EQ ((int) l.chips.size(), c.chips);
        EXPECT_EQ (l.chips[0].getWidth(), c.chipWidth);
        EXPECT_EQ (l.chips[(size_t) c.chips - 1].getY(), 38 + (c.rows - 1) * 30);
        // The last chip that fits in the first row must still be at the top. jmin keeps the index
        // valid when there are fewer chips than places.
        EXPECT_EQ (l.chips[(size_t) juce::jmin (c.perRow, c.chips) - 1].getY(), 38);
        EXPECT_EQ (l.quicks[0].getWidth(), c.quickWidth);
        // Everything under the chips moves down with their rows: three rows put the quick picks at
        // 38 + 90 + 4 = 132.
        EXPECT_EQ (l.quicks[0].getY(), 38 + c.rows * 30 + 4);
        EXPECT_EQ (l.amount.getX(), c.amountX);
        // In the dock 100 wide the slider starts at 88 and the space after it is used up, so its
        // width must be held at zero instead of going negative.
        EXPECT_GE (l.amount.getWidth(), 0);
        EXPECT_EQ (l.wide, c.wide);
    }

    // No chips: no rows, the quick picks come right after the title.
    const auto none = Dock::layout (716, 176, 0, quicks, false);
    EXPECT_TRUE (none.chips.empty());
    EXPECT_EQ (none.quicks[0].getY(), 42);

    // A dock shorter than its bottom strip keeps every size at zero or more.
    const auto tiny = Dock::layout (10, 8, 14, quicks, true);
    for (const auto& r : { tiny.act, tiny.close, tiny.original, tiny.amount })
        EXPECT_TRUE (r.getWidth() >= 0 && r.getHeight() >= 0);
}

TEST_F (DockTest, SetOriginalChangesTheKeyOnlyWhenThePairChanges)
{
    auto d = randomDock();
    struct Step { bool visible, back; bool shown; const char* text; bool toggled; };
    // The last step hides the key and also takes its text and toggle back, so it does not reappear
    // later as BACK TO RANDOM.
    const Step steps[] = {
        { true, false, true, "ORIGINAL", false },
        { true, true, true, "BACK TO RANDOM", true },
        { false, false, false, "ORIGINAL", false },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.text);
        d->setOriginal (s.visible, s.back);
        EXPECT_EQ (d->originalKey().isVisible(), s.shown);
        EXPECT_EQ (d->originalKey().getButtonText(), s.text);
        EXPECT_EQ (d->originalKey().getToggleState(), s.toggled);
    }
    EXPECT_EQ (d->originalKey().getTooltip(),
               "ORIGINAL: the sound you had before you rolled (one undo step). Click again: back to the roll");

    // The same pair again: no new layout (a key moved by hand stays where it is).
    d->setOriginal (true, true);
    EXPECT_EQ (d->originalKey().getTooltip(), "BACK TO RANDOM: the last roll again (one undo step)");
    // These bounds are a tracer. A new layout would put the key back at its place in the bottom
    // strip, so finding them unchanged proves that the repeated call returned early.
    d->originalKey().setBounds (1, 2, 3, 4);
    d->setOriginal (true, true);
    EXPECT_EQ (d->originalKey().getBounds(), juce::Rectangle<int> (1, 2, 3, 4));
}

TEST (DockCaption, NamesTheAmount)
{
    // The values sit on both sides of each limit. A band includes its lower end: 24 is still
    // SUBTLE and 25 is MILD, and the same holds at 50 and 80.
    struct Case { double value; const char* caption; };
    const Case cases[] = { { 0, "SUBTLE  0%" }, { 24, "SUBTLE  24%" }, { 25, "MILD  25%" }, { 49, "MILD  49%" },
                           { 50, "BOLD  50%" }, { 79, "BOLD  79%" }, { 80, "WILD  80%" }, { 100, "WILD  100%" } };
    for (const auto& c : cases)
        EXPECT_EQ (RandomDock::amountCaption (c.value), c.caption);
}
} // namespace
