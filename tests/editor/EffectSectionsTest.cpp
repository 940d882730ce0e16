/*
 * Drives the editor's effect controls against a processor and checks that each side follows the
 * other. Values come in two scales: setKnob and knobOf use the parameter's 0 to 1 range, while
 * setPlain, plain and the stored shores use its own units. The KEEP tests store shores, place the
 * live ferry or pad point by hand and call the key's onClick. They then compare the knobs and the
 * undo history with what stood before, so the first history is read only once the set-up is done.
 */
#include "support/EditorRig.h"

#include "model/UndoNames.h"

#include <functional>

using namespace vesk;
using namespace vesk::pelquen;
using Slot = VeskPelquenEditor::Slot;

namespace
{
struct EffectSections : test::EditorRig
{
    void SetUp() override { open(); }

    // Lists the undo steps by label, the newest first. copyState() has to come first: it flushes
    // parameter changes still pending into the state tree, where the undo manager records them.
    // Without it, set-up changes could turn up in a later count.
    juce::StringArray history()
    {
        processor->apvts.copyState();
        juce::StringArray labels;
        for (const auto& d : processor->undoManager.getUndoDescriptions())
            labels.add (ui::undoLabelOf (d));
        return labels;
    }

    void setKnob (int index, float knob)
    {
        auto* param = processor->params[(size_t) index];
        param->setValueNotifyingHost (knob);
    }

    float knobOf (int index) const { return processor->params[(size_t) index]->getValue(); }

    // Fills slot k with the knobs as they stand and lets change alter some values, so a blend with
    // this shore moves only what the caller altered. The whole set is copied, edited and put back,
    // which keeps the other slots. Set the knobs before calling this, or the shore takes the old
    // ones.
    void storeShore (int k, const std::function<void (VeskPelquenProcessor::Values&)>& change)
    {
        auto next = processor->shores;
        VeskPelquenProcessor::Shore shore;
        shore.name = "SHORE " + juce::String (k);
        for (size_t i = 0; i < shore.values.size(); ++i)
            shore.values[i] = plain ((int) i);
        change (shore.values);
        next[(size_t) k] = shore;
        processor->putShores (next);
    }
};

struct Bound
{
    const char* what;
    juce::Component* control;
    int index;
};
} // namespace

// Every control of the three sections reaches its parameter and shows it, MIDI menus included.
TEST_F (EffectSections, ControlsAreBoundToTheirParameters)
{
    auto& e = *editor;
    const Bound table[] {
        { "ECHO", &e.echoKey, kEchoOn },
        { "ECHO TYPE", &e.echoTypeBox, kEchoType },
        { "ECHO TIME", &e.echoTimeBox, kEchoTime },
        { "FEEDBACK", &e.echoFeedbackKnob, kEchoFeedback },
        { "echo LEVEL", &e.echoLevelKnob, kEchoLevel },
        { "SPACE", &e.spaceKey, kSpaceOn },
        { "SPACE TYPE", &e.spaceTypeBox, kSpaceType },
        { "SIZE", &e.spaceSizeKnob, kSpaceSize },
        { "DECAY", &e.spaceDecayKnob, kSpaceDecay },
        { "space LEVEL", &e.spaceLevelKnob, kSpaceLevel },
        { "DRIVE", &e.driveKnob, kOverdrive },
        { "WIDTH", &e.widthKnob, kWidth },
        { "OUT", &e.outKnob, kOutput },
        { "MIX LOCK", &e.mixLockKey, kMixLock },
        { "ZUVUVI", &e.vivuriKey, kVivuriOn },
        { "ROUTE", &e.routeBox, kVivuriRoute },
        { "CROSSING", &e.crossingBox, kVivuriCrossing },
        { "TIDE", &e.tideKey, kVivuriTide },
        { "TIDE RATE", &e.tideRateBox, kVivuriTideRate },
        { "TIDE SHAPE", &e.tideShapeBox, kVivuriTideShape },
        { "PAD", &e.padKey, kVivuriPad },
        { "PAD X", &e.padXSlider, kVivuriPadX },
        { "PAD Y", &e.padYSlider, kVivuriPadY },
        { "FERRY", &e.ferryKnob, kVivuriPos },
    };

    for (const auto& b : table)
    {
        SCOPED_TRACE (b.what);
        EXPECT_EQ ((int) b.control->getProperties()["midiTarget"], b.index);
        EXPECT_TRUE (b.control->getParentComponent() == &e.content);
        auto* param = processor->params[(size_t) b.index];
        const auto& spec = getParamSpec (b.index);

        if (auto* k = dynamic_cast<juce::Slider*> (b.control))
        {
            setKnob (b.index, 0.3f);
            // The slider holds plain units, so its value goes back through the parameter's own
            // range before it is compared. The tolerance leaves room for a range that moves in
            // steps.
            EXPECT_NEAR (param->convertTo0to1 ((float) k->getValue()), 0.3f, 1.0e-3f) << "the knob follows";
            // The synchronous notification lets the parameter change before the next line reads
            // it.
            k->setValue (param->convertFrom0to1 (0.8f), juce::sendNotificationSync);
            EXPECT_NEAR (knobOf (b.index), 0.8f, 1.0e-3f) << "the parameter follows";
            EXPECT_DOUBLE_EQ (k->getDoubleClickReturnValue(), spec.def);
        }
        else if (auto* box = dynamic_cast<juce::ComboBox*> (b.control))
        {
            // Stops here on a different count, since the loop below reads choices and items by the
            // same index.
            ASSERT_EQ (box->getNumItems(), spec.choices.size());
            for (int j = 0; j < box->getNumItems(); ++j)
                EXPECT_EQ (box->getItemText (j), spec.choices[j]);
            // A ComboBox keeps ID 0 for nothing selected, so its IDs begin at 1 while the
            // parameter's choices count from 0.
            EXPECT_EQ (box->getItemId (0), 1);
            const int last = box->getNumItems() - 1;
            setKnob (b.index, param->convertTo0to1 ((float) last));
            EXPECT_EQ (box->getSelectedItemIndex(), last) << "the box follows";
            box->setSelectedItemIndex (1, juce::sendNotificationSync);
            EXPECT_FLOAT_EQ (plain (b.index), 1.0f) << "the parameter follows";
        }
        else if (auto* key = dynamic_cast<juce::Button*> (b.control))
        {
            EXPECT_TRUE (key->getClickingTogglesState());
            // On comes from the parameter and off from the key, so both directions are tried.
            setKnob (b.index, 1.0f);
            EXPECT_TRUE (key->getToggleState()) << "the key follows";
            key->setToggleState (false, juce::sendNotificationSync);
            EXPECT_FLOAT_EQ (plain (b.index), 0.0f) << "the parameter follows";
        }
        else
        {
            ADD_FAILURE() << "not a control";
        }
        EXPECT_TRUE (dynamic_cast<juce::SettableTooltipClient*> (b.control)->getTooltip().isNotEmpty());
    }

    EXPECT_EQ (e.mixLockKey.getButtonText(), "LOCK") << "a key keeps the text it was built with";
    EXPECT_EQ (e.padXSlider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (e.padYSlider.getSliderStyle(), juce::Slider::LinearVertical);

    // KEEP and the strip stand for no parameter.
    EXPECT_FALSE (e.keepKey.getProperties().contains ("midiTarget"));
    EXPECT_FALSE (e.vivuriStrip.getProperties().contains ("midiTarget"));
    EXPECT_EQ (e.vivuriStrip.getTooltip(), ui::VivuriStrip::tooltipText);
    EXPECT_TRUE (e.vivuriStrip.isVisible());
}

// PAD switched by automation: the next tick lays the section out the other way.
TEST_F (EffectSections, TheZuvuviSectionFollowsPad)
{
    auto& e = *editor;
    // Used before and after the trip to PAD, so the way back has to restore bounds and visibility,
    // not just the flag.
    const auto showsLine = [&]
    {
        EXPECT_FALSE (e.padShown);
        EXPECT_EQ (e.vivuriStrip.getBounds(), juce::Rectangle<int> (822, 736, 340, 52));
        EXPECT_TRUE (e.routeBox.isVisible());
        EXPECT_TRUE (e.ferryKnob.isVisible());
        EXPECT_FALSE (e.padXSlider.isVisible());
        EXPECT_FALSE (e.padYSlider.isVisible());
        EXPECT_EQ (e.crossingBox.getBounds(), juce::Rectangle<int> (882, 808, 86, 24));
    };
    showsLine();

    setPlain (kVivuriPad, 1.0f);
    // Waits for the editor's own timer rather than ticking by hand. It is an ASSERT because the
    // bounds below mean nothing until the layout has switched.
    ASSERT_TRUE (waitFor ([&] { return e.padShown; })) << "the timer follows PAD";
    EXPECT_EQ (e.vivuriStrip.getBounds(), juce::Rectangle<int> (822, 732, 340, 132));
    EXPECT_FALSE (e.routeBox.isVisible());
    EXPECT_FALSE (e.ferryKnob.isVisible());
    EXPECT_TRUE (e.padXSlider.isVisible());
    EXPECT_TRUE (e.padYSlider.isVisible());
    EXPECT_EQ (e.padXSlider.getBounds(), juce::Rectangle<int> (822, 866, 132, 18));
    EXPECT_EQ (e.tideShapeBox.getBounds(), juce::Rectangle<int> (1060, 846, 102, 22));

    // The controls inside the strip's rectangle lie over it.
    const auto& children = e.content.getChildren();
    // Later children are drawn on top and get the mouse first. The strip now reaches from 732 to
    // 864 and tideShapeBox starts at 846, so with a lower index its top 18 pixels would lie under
    // the strip.
    const int strip = children.indexOf (&e.vivuriStrip);
    for (auto* c : std::initializer_list<juce::Component*> { &e.padXSlider, &e.padYSlider, &e.crossingBox, &e.tideKey,
                                                             &e.tideRateBox, &e.tideShapeBox })
        EXPECT_GT (children.indexOf (c), strip);

    setPlain (kVivuriPad, 0.0f);
    ASSERT_TRUE (waitFor ([&] { return ! e.padShown; }));
    showsLine();
}

TEST_F (EffectSections, KeepWithZuvuviOffChangesNothing)
{
    // A shore with another cutoff, and below it a ferry moved away from the start, so a KEEP that
    // did act would move the knob.
    storeShore (1, [] (auto& v) { v[(size_t) paramIndex (0, kCutoff)] = 5000.0f; });
    processor->ferry.shownPos.store (1.0f);
    // Taken after the shore is stored, so a step that storing may add isn't counted against KEEP.
    const auto steps = history();
    const float cutoff = plain (paramIndex (0, kCutoff));

    editor->keepKey.onClick();

    EXPECT_EQ (editor->statusText, "ZUVUVI IS OFF  |  NOTHING TO KEEP");
    EXPECT_EQ (history(), steps);
    EXPECT_FLOAT_EQ (plain (paramIndex (0, kCutoff)), cutoff);
}

// KEEP takes the blend the audio last used (the live ferry, not the FERRY knob) into the
// knobs as one undo step; one undo brings everything back.
TEST_F (EffectSections, KeepFreezesTheHeardBlend)
{
    const int cutoff = paramIndex (0, kCutoff);   // blends
    const int wave = paramIndex (1, kOsc1Wave);   // jumps
    const int level = paramIndex (2, kLevel);     // blends
    const int out = kOutput;                      // never crosses

    struct Case
    {
        const char* what;
        bool pad;
        float where[2];      // the live ferry position, or the live pad point
        float cutoffShare;   // of the way from the knobs to B (line) / how much B, C, D weigh (pad)
        bool waveFromB;
    };
    // cutoffShare gives both expected knobs. Halfway on the line, the cutoff goes to 0.2 + 0.6 *
    // 0.5 = 0.5 and the level to 0.6 - 0.4 * 0.5 = 0.4. In the middle of the pad each corner
    // weighs a quarter and three hold the same values, so the share is 0.75, giving 0.65 and 0.3.
    // The wave can't blend and takes one side whole: 2 from the shore at the line's midpoint, 0
    // from the knobs at the pad's.
    const Case cases[] {
        { "line, 2 shores, halfway: the later shore at the midpoint", false, { 0.5f, 0.0f }, 0.5f, true },
        { "line, 2 shores, a quarter", false, { 0.25f, 0.0f }, 0.25f, false },
        { "pad, the puck in the middle: W wins the tie", true, { 0.5f, 0.5f }, 0.75f, false },
        { "pad, at X", true, { 1.0f, 0.0f }, 1.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The cases share one processor, so each sets up knobs, switches and shores anew.
        setKnob (cutoff, 0.2f);
        setKnob (level, 0.6f);
        setPlain (wave, 0.0f);
        setPlain (out, -6.0f);
        setPlain (kVivuriRoute, 0.0f);
        setPlain (kVivuriPos, 0.1f); // the knob points elsewhere than the ferry
        // The pad knobs stand away from the live points (0.5, 0.5) and (1, 0), so a KEEP that read
        // the knobs would miss the expected share.
        setPlain (kVivuriPadX, 0.3f);
        setPlain (kVivuriPadY, 0.6f);
        setPlain (kVivuriPad, c.pad ? 1.0f : 0.0f);
        setPlain (kVivuriTide, 1.0f);
        setPlain (kVivuriOn, 1.0f);
        processor->putShores ({});
        // B, C and D all lie at the same place, so the pad's three corners weigh as one.
        for (int k = 1; k <= 3; ++k)
            storeShore (k, [&] (auto& v)
            {
                // Shores hold plain units, so the positions 0.8 and 0.2 are converted first.
                v[(size_t) cutoff] = processor->params[(size_t) cutoff]->convertFrom0to1 (0.8f);
                v[(size_t) level] = processor->params[(size_t) level]->convertFrom0to1 (0.2f);
                v[(size_t) wave] = 2.0f;
                v[(size_t) out] = 3.0f;
            });
        if (c.pad)
        {
            processor->ferry.shownPadX.store (c.where[0]);
            processor->ferry.shownPadY.store (c.where[1]);
        }
        else
        {
            processor->ferry.shownPos.store (c.where[0]);
        }
        // Gives ORIGINAL something to hold; otherwise the check that KEEP clears it would prove
        // nothing.
        processor->original.values.emplace();
        const auto before = history();

        editor->keepKey.onClick();

        EXPECT_NEAR (knobOf (cutoff), 0.2f + 0.6f * c.cutoffShare, 2.0e-3f);
        EXPECT_NEAR (knobOf (level), 0.6f - 0.4f * c.cutoffShare, 2.0e-3f);
        EXPECT_FLOAT_EQ (plain (wave), c.waveFromB ? 2.0f : 0.0f);
        EXPECT_FLOAT_EQ (plain (out), -6.0f) << "OUT never crosses";
        // With the blend now in the knobs, the crossing goes off and its position, tide and pad
        // point go to 0. Left on, it could blend the kept sound with the shores again.
        for (int i : { kVivuriOn, kVivuriPos, kVivuriTide, kVivuriPadX, kVivuriPadY })
            EXPECT_FLOAT_EQ (plain (i), 0.0f) << getParamSpec (i).name;
        EXPECT_FLOAT_EQ (plain (kVivuriPad), c.pad ? 1.0f : 0.0f) << "the layout stays";

        const auto after = history();
        ASSERT_EQ (after.size(), before.size() + 1) << "one undo step";
        EXPECT_EQ (after[0], "ZUVUVI  KEEP");
        EXPECT_EQ (editor->statusText, "ZUVUVI  |  KEPT  |  THE KNOBS ARE THE BLEND NOW (UNDO TAKES IT BACK)");
        EXPECT_FALSE (processor->original.values.has_value()) << "ORIGINAL no longer applies";
        EXPECT_TRUE (processor->shores[1].has_value()) << "the shores stay";

        // One undo has to bring back the sound and the crossing settings together, as they belong
        // to the same step.
        processor->undoManager.undo();
        EXPECT_NEAR (knobOf (cutoff), 0.2f, 1.0e-3f);
        EXPECT_NEAR (knobOf (level), 0.6f, 1.0e-3f);
        EXPECT_FLOAT_EQ (plain (wave), 0.0f);
        EXPECT_FLOAT_EQ (plain (kVivuriOn), 1.0f);
        EXPECT_FLOAT_EQ (plain (kVivuriTide), 1.0f);
        EXPECT_NEAR (plain (kVivuriPos), 0.1f, 1.0e-4f);
        EXPECT_NEAR (plain (kVivuriPadX), 0.3f, 1.0e-4f);
        EXPECT_NEAR (plain (kVivuriPadY), 0.6f, 1.0e-4f);
    }
}
