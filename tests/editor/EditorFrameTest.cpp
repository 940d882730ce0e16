/*
 * Checks the editor as a frame around its controls: the size and skin it opens with, the host's
 * size limits, the scaling and placing of the design surface, and what it hooks into the processor
 * and JUCE and gives back on closing. The surface keeps its 1200 x 1100 layout while a transform
 * fits it to the window, so bounds are compared in design pixels whatever the window's size. The
 * fixture opens nothing itself, because stored settings and the choice of host or standalone app
 * must be in place before the editor is built.
 */
#include "support/EditorRig.h"

#include "editor/WindowFit.h"

using namespace vesk::pelquen;
using vesk::test::EditorRig;
using Slot = layout::Slot;

struct EditorFrame : EditorRig
{
};

TEST_F (EditorFrame, StoredScaleAndSkinSetTheFirstSizeAndTheSkin)
{
    // The test server's screen is 1600 x 1000 with no dock or menu bar.
    const auto free = vesk::fit::freeArea (nullptr);
    // The sizes expected below are worked out from this screen, so on another one the test stops
    // here.
    ASSERT_EQ (free, juce::Rectangle<int> (0, 0, 1600, 1000));

    struct Case { const char* skin; const char* scale; int expectedSkin, w, h; };
    // The design size is 1200 x 1100, so 0.85 gives 1020 x 935. A scale of 0.3 is raised to the
    // smallest, 0.5, giving 600 x 550. Scale 1.0 does not fit the screen: 936 / 1100 is about
    // 0.851, which gives 1021 x 936. Skins 7 and -1 are out of range and fall back to 1.
    const Case cases[] {
        { "", "", 1, 1020, 935 },        // nothing stored: 0.85
        { "2", "nan", 2, 1020, 935 },    // not a number: as missing
        { "0", "0.3", 0, 600, 550 },
        { "7", "3.0", 1, 1021, 936 },    // (1000 - 64) / 1100 of the screen
        { "-1", "1.0", 1, 1021, 936 },
        { "2", "0.7", 2, 840, 770 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.skin) + " / " + c.scale);
        // The editor goes first, because it refers to the processor.
        editor.reset();
        processor.reset();
        // The file is removed and the global skin set back, so no case can pass on what the one
        // before it left behind.
        settings::file().deleteFile();
        storeSettings (c.skin, c.scale);
        currentSkin = 1;
        open();
        EXPECT_EQ (currentSkin, c.expectedSkin);
        EXPECT_EQ (editor->getWidth(), c.w);
        EXPECT_EQ (editor->getHeight(), c.h);
        // The look and feel's colours follow the stored skin.
        EXPECT_EQ (editor->lookAndFeel.findColour (juce::PopupMenu::backgroundColourId), palette().colour (3));
    }
}

TEST_F (EditorFrame, HostSizeLimitsAndAspect)
{
    open (false);
    EXPECT_TRUE (editor->isResizable());
    auto* c = editor->getConstrainer();
    ASSERT_NE (c, nullptr);
    // The limits are scales 0.5 and 1.75 of the design size: 1200 * 1.75 = 2100 and 1100 * 1.75 =
    // 1925.
    EXPECT_EQ (c->getMinimumWidth(), 600);
    EXPECT_EQ (c->getMinimumHeight(), 550);
    EXPECT_EQ (c->getMaximumWidth(), 2100);
    EXPECT_EQ (c->getMaximumHeight(), 1925);
    EXPECT_DOUBLE_EQ (c->getFixedAspectRatio(), 1200.0 / 1100.0);

    // Outside the standalone app the timer leaves the limits alone.
    ASSERT_TRUE (waitForTicks (3));
    EXPECT_DOUBLE_EQ (c->getFixedAspectRatio(), 1200.0 / 1100.0);
    EXPECT_EQ (c->getMaximumWidth(), 2100);
}

TEST_F (EditorFrame, TheSurfaceIsScaledAsAWholeAndNeverRelaidOut)
{
    open();
    std::vector<juce::Rectangle<int>> bounds;
    for (const auto& c : editor->trackControls)
        bounds.push_back (c.widget->getBounds());

    // Covers a window too wide, one close to the smallest, the design size itself and one without
    // any width, which must not disturb the layout either.
    for (auto size : { juce::Point<int> (1600, 900), juce::Point<int> (700, 600), juce::Point<int> (1200, 1100), juce::Point<int> (0, 300) })
    {
        editor->setSize (size.x, size.y);
        EXPECT_EQ (editor->content.getBounds(), juce::Rectangle<int> (0, 0, 1200, 1100));
        const auto t = editor->content.getTransform();
        const auto expected = vesk::fit::surfaceTransform (size.x, size.y);
        // Exact comparison is right here, as the same function should have produced both
        // transforms.
        EXPECT_EQ (t.mat00, expected.mat00);
        EXPECT_EQ (t.mat02, expected.mat02);
        EXPECT_EQ (t.mat12, expected.mat12);
        for (size_t i = 0; i < bounds.size(); ++i)
            ASSERT_EQ (editor->trackControls[i].widget->getBounds(), bounds[i]);
    }

    // 1600 x 900: scaled by 900 / 1100 and moved right by 309.
    editor->setSize (1600, 900);
    // The height decides, since 900 / 1100 is less than 1600 / 1200. The surface becomes about
    // 981.8 wide, and half of the remaining 618.2 is 309.
    const auto corner = editor->getLocalPoint (&editor->content, juce::Point<int> (0, 0));
    EXPECT_EQ (corner, juce::Point<int> (309, 0));
}

TEST_F (EditorFrame, EveryPlacedControlHasItsTableRectangle)
{
    open();
    for (const auto& c : editor->trackControls)
        EXPECT_EQ (c.widget->getBounds(), layout::trackEntryBounds (c.entry)) << getTrackSpec (c.entry).name;
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (editor->trackKeys[(size_t) k].getBounds(), layout::trackKeyBounds (k));

    // The order must match layout::Section, because the index is cast to it below.
    const juce::Rectangle<int>* areas[] { &editor->scorpionArea, &editor->oscArea, &editor->filterArea,
                                          &editor->envelopesArea, &editor->lfoArea, &editor->bottomArea,
                                          &editor->trackArea, &editor->sequenceArea, &editor->echoSpaceArea,
                                          &editor->mixerArea, &editor->vivuriArea, &editor->trigsArea };
    for (int s = 0; s < layout::kNumSections; ++s)
        EXPECT_EQ (*areas[s], layout::sectionBounds ((layout::Section) s));
}

TEST_F (EditorFrame, LaterControlsTakeTheirSlotsAndTheZuvuviLayout)
{
    open (false);
    // Stand-ins for controls that later sections build.
    std::array<juce::Component, layout::kNumSlots> stand;
    for (int i = 0; i < layout::kNumSlots; ++i)
    {
        editor->content.addAndMakeVisible (stand[(size_t) i]);
        // Ties the component to its slot; its bounds, visibility and enabled state are read after
        // layoutContent has run.
        editor->place ((Slot) i, stand[(size_t) i]);
    }
    auto s = [&] (Slot slot) -> juce::Component& { return stand[(size_t) slot]; };

    editor->layoutContent();
    EXPECT_FALSE (editor->padShown);
    EXPECT_TRUE (s (Slot::route).isVisible());
    EXPECT_TRUE (s (Slot::ferry).isVisible());
    EXPECT_FALSE (s (Slot::padX).isVisible());
    EXPECT_FALSE (s (Slot::padY).isVisible());
    EXPECT_EQ (s (Slot::vivuriStrip).getBounds(), juce::Rectangle<int> (822, 736, 340, 52));
    EXPECT_FALSE (s (Slot::tempo).isEnabled()); // in a host the song's tempo rules
    EXPECT_EQ (s (Slot::seq).getBounds(), *layout::slotBounds (Slot::seq, 0, false));

    setPlain (kVivuriPad, 1.0f);
    // Called directly, so the test does not depend on when the editor notices the changed
    // parameter.
    editor->layoutContent();
    EXPECT_TRUE (editor->padShown);
    EXPECT_FALSE (s (Slot::route).isVisible());
    EXPECT_FALSE (s (Slot::ferry).isVisible());
    EXPECT_TRUE (s (Slot::padX).isVisible());
    EXPECT_EQ (s (Slot::vivuriStrip).getBounds(), juce::Rectangle<int> (822, 732, 340, 132));
    // The strip runs from 822 to 1162, so PAD Y at 956 to 974 lies inside it; hence the
    // front-to-back order checked next.
    EXPECT_EQ (s (Slot::padY).getBounds(), juce::Rectangle<int> (956, 732, 18, 132));

    // PAD X, PAD Y and the four ZUVUVI controls lie over the strip, in this order.
    const int n = editor->content.getNumChildComponents();
    const Slot front[] { Slot::padX, Slot::padY, Slot::crossing, Slot::tide, Slot::tideRate, Slot::tideShape };
    // JUCE draws later children in front, so these six must be the last ones, with the tide shape
    // frontmost.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (editor->content.getChildComponent (n - 6 + k), &s (front[k])) << k;

    // The top bar follows the wordmark; laying out twice changes nothing.
    const auto save = s (Slot::save).getBounds();
    editor->layoutContent();
    EXPECT_EQ (s (Slot::save).getBounds(), save);
    EXPECT_EQ (s (Slot::nameSpot).getX(), 20);
    EXPECT_EQ (s (Slot::prevPreset).getX(), s (Slot::nameSpot).getRight() + 10);

    editor.reset();
}

TEST_F (EditorFrame, TempoIsEnabledInTheStandaloneApp)
{
    open (true);
    juce::Component tempo;
    editor->content.addAndMakeVisible (tempo);
    editor->place (Slot::tempo, tempo);
    editor->layoutContent();
    EXPECT_TRUE (tempo.isEnabled());
    editor.reset();
}

TEST_F (EditorFrame, ClosingEmptiesTheCallbacksAndReleasesFill)
{
    open();
    EXPECT_TRUE ((bool) processor->onStatus);
    EXPECT_TRUE ((bool) processor->onChange);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &editor->lookAndFeel);

    processor->onStatus ("FROM THE PROCESSOR");
    EXPECT_EQ (editor->statusText, "FROM THE PROCESSOR");

    // Fill is raised in all three places by hand, as if its key were still held when the window
    // closes; a fill left on would have no key to release it.
    processor->fillOn = true;
    processor->engine.fill = true;
    processor->crossingEngine.fill = true;
    // Kept for comparing addresses; after the reset it must not be followed.
    auto* lnf = &editor->lookAndFeel;
    editor.reset();

    EXPECT_FALSE ((bool) processor->onStatus);
    EXPECT_FALSE ((bool) processor->onChange);
    EXPECT_FALSE (processor->fillOn);
    EXPECT_FALSE (processor->engine.fill.load());
    EXPECT_FALSE (processor->crossingEngine.fill.load());
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), lnf);
}

TEST_F (EditorFrame, ASecondEditorClosingLeavesTheFirstItsFonts)
{
    open();
    // The type applies to processors built after it, so it is set back to undefined right after
    // this one.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto otherProcessor = std::make_unique<VeskPelquenProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    auto other = std::make_unique<VeskPelquenEditor> (*otherProcessor);
    // The editor opened last supplies the default look and feel; closing it must hand that back to
    // the one still open, not clear it.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &other->lookAndFeel);
    other.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &editor->lookAndFeel);
    otherProcessor.reset();
}

TEST_F (EditorFrame, StatusMessagesExpireUnlessLearning)
{
    open();
    editor->say ("HELLO");
    processor->midiMap->learnTarget = 5;
    // Moving the time stamp back ages the message past its limit without a real wait of five
    // seconds.
    editor->statusMs -= 5001;
    ASSERT_TRUE (waitForTicks (2));
    EXPECT_TRUE (editor->statusText.isNotEmpty()); // kept while MIDI learn is armed

    // A target of -1 means that nothing is being learned, so the same age now clears the text.
    processor->midiMap->learnTarget = -1;
    editor->statusMs -= 5001;
    ASSERT_TRUE (waitForTicks (2));
    EXPECT_TRUE (editor->statusText.isEmpty());

    // A fresh message has to outlast the same two ticks, which shows that age and not the tick
    // itself clears it.
    editor->say ("AGAIN");
    ASSERT_TRUE (waitForTicks (2));
    EXPECT_EQ (editor->statusText, "AGAIN");
}

TEST_F (EditorFrame, ProcessorCreatesThisEditor)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    processor = std::make_unique<VeskPelquenProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    std::unique_ptr<juce::AudioProcessorEditor> e (processor->createEditor());
    // The cast gives null for an editor of another class, such as JUCE's generic one.
    EXPECT_NE (dynamic_cast<VeskPelquenEditor*> (e.get()), nullptr);
    // Closed before the processor it refers to is torn down by the fixture.
    e.reset();
}
