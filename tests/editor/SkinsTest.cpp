#include "support/EditorRig.h"

#include "editor/ViewMenu.h"
#include "editor/WindowFit.h"

using namespace vesk::pelquen;
using vesk::test::EditorRig;

namespace
{
// Remembers the skin it was last painted in.
struct Probe : juce::Component
{
    int paintedIn = -1;
    void paint (juce::Graphics&) override { paintedIn = currentSkin; }
};

// What the settings file on disk holds now.
juce::var stored (const char* key)
{
    juce::PropertiesFile file (settings::options());
    return file.containsKey (key) ? juce::var (file.getValue (key)) : juce::var();
}
} // namespace

struct Skins : EditorRig
{
    void SetUp() override { open(); }
};

TEST_F (Skins, ApplySkinRepaintsEverythingInTheNewSkinAndWritesItAtOnce)
{
    editor->setSize (1200, 1100);
    editor->addToDesktop (0);
    editor->setVisible (true);

    // Deep in the surface, on a bare spot of the OSC panel that nothing repaints by itself.
    juce::Component holder;
    Probe probe;
    holder.setBounds (1146, 186, 28, 28);
    probe.setBounds (4, 4, 20, 20);
    probe.setOpaque (true);
    holder.addAndMakeVisible (probe);
    editor->content.addAndMakeVisible (holder);

    // Once the first paints and ticks are through, the spot is left alone.
    bool quiet = false;
    for (int i = 0; i < 40 && ! quiet; ++i)
    {
        probe.paintedIn = -1;
        pump (150);
        quiet = probe.paintedIn == -1;
    }
    ASSERT_TRUE (quiet) << "the surface is quiet without a change";

    // The current skin again too: every step runs.
    for (int skin : { kSkinAcero, kSkinVesk, kSkinVesk, kSkinLuzNegra })
    {
        SCOPED_TRACE (getSkinName (skin));
        probe.paintedIn = -1;
        editor->applySkin ((Skin) skin);
        EXPECT_EQ (currentSkin, skin);
        EXPECT_EQ (stored ("skin").toString(), juce::String (skin)) << "written before the settings file's own delay";

        // The framework colours follow, as a look and feel made in this skin has them.
        vesk::pelquen::LookAndFeel fresh;
        for (int id : { (int) juce::PopupMenu::backgroundColourId, (int) juce::TooltipWindow::backgroundColourId,
                        (int) juce::ResizableWindow::backgroundColourId, (int) juce::TextButton::buttonColourId })
            EXPECT_EQ (editor->lookAndFeel.findColour (id), fresh.findColour (id)) << id;

        EXPECT_TRUE (waitFor ([&] { return probe.paintedIn == skin; }));
        EXPECT_EQ (probe.paintedIn, skin);
    }
    editor->content.removeChildComponent (&holder);
    editor->removeFromDesktop();
}

TEST_F (Skins, AChosenSizeFitsTheScreenWhileTheFileKeepsTheChoice)
{
    editor->setTopLeftPosition (40, 30);
    const struct { int id; juce::Rectangle<int> free; int width, height; const char* kept; } cases[] {
        { 12, { 0, 0, 3840, 2160 }, 840, 770, "0.7" },
        { 18, { 0, 0, 1440, 875 }, 885, 811, "1.75" },  // the screen shrank while the menu was open
        { 14, {}, 1200, 1100, "1.0" },                  // no display: as chosen
        { 10, { 0, 0, 300, 200 }, 600, 550, "0.5" },    // never below the smallest size
        { 13, { 0, 0, 1920, 1080 }, 1020, 935, "0.85" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        editor->chooseView (c.id, c.free);
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        EXPECT_EQ (editor->getPosition(), juce::Point<int> (40, 30));
        EXPECT_EQ (stored ("scale").toString(), c.kept);
    }

    // Dismissed and unknown results change nothing.
    for (int id : { 0, -1, 4, 9, 19 })
    {
        editor->chooseView (id, {});
        EXPECT_EQ (editor->getWidth(), 1020) << id;
        EXPECT_EQ (stored ("scale").toString(), "0.85") << id;
    }
}

TEST_F (Skins, TheSettingsFileAfterSkinAndSizeChangesOpensTheNextEditorSo)
{
    editor->chooseView (3, {});                   // ACERO
    editor->chooseView (15, { 0, 0, 3840, 2160 }); // 115 %
    editor->chooseView (2, {});                   // VESK

    const auto text = settings::file().loadFileAsString();
    EXPECT_TRUE (text.contains ("<VALUE name=\"skin\" val=\"0\"/>")) << text;
    EXPECT_TRUE (text.contains ("<VALUE name=\"scale\" val=\"1.15\"/>")) << text;
    EXPECT_TRUE (settings::file().isAChildOf (home.folder().getChildFile (".config")));

    editor.reset();
    currentSkin = kSkinLuzNegra;
    editor = std::make_unique<VeskPelquenEditor> (*processor);
    EXPECT_EQ (currentSkin, kSkinVesk);
    EXPECT_EQ (editor->getWidth(), vesk::fit::initialSize (1.15f, vesk::fit::freeArea (editor.get())).x);
}
