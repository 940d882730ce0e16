/*
 * Paints a board of knobs, keys, faders, sliders, combo boxes and icon buttons under each skin and
 * saves every painting as a PNG. The constructor builds the children and ends with setSize, which
 * calls resized() to place them; paint() then adds panels, the wordmark, sample text, a popup menu
 * and a tooltip straight from the look and feel. States reach the drawing code as component
 * properties such as "heard" and "style". The skin has to be chosen before painting, since colours
 * come from the current palette. The assertions cover only the file's existence and one background
 * pixel; the rest is for the eye.
 */
#include "GuiRig.h"

#include "lookandfeel/IconKey.h"
#include "lookandfeel/Lettering.h"
#include "lookandfeel/Learnable.h"
#include "lookandfeel/SkinButton.h"

using namespace vesk;
using namespace vesk::pelquen;

namespace
{
// A small board of every standard control in its states, as the window will hold them.
class Board : public juce::Component
{
public:
    Board()
    {
        // Each name and value pair becomes a component property, which is how the look and feel
        // learns of a state the slider itself has no field for. An empty list gives a plain knob.
        auto knob = [this] (double value, std::initializer_list<std::pair<const char*, juce::var>> props) {
            auto* k = own (new ui::Learnable<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox));
            // The range goes in before the value because a slider keeps its value inside its
            // range.
            k->setRange (0.0, 1.0);
            k->setValue (value, juce::dontSendNotification);
            for (auto& [name, v] : props)
                k->getProperties().set (name, v);
            return k;
        };
        knobs.add (knob (0.65, {}));
        // Set to 0.8 but heard at 0.5, so the picture shows the two apart.
        knobs.add (knob (0.8, { { "heard", 0.5 } }));
        knobs.add (knob (0.3, { { "bipolar", true } }));
        knobs.add (knob (0.72, { { "side", "roll" } }));
        knobs.add (knob (0.4, { { "side", "roll" }, { "heard", 0.7 } }));
        smallKnobs.add (knob (0.55, {}));
        smallKnobs.add (knob (0.5, { { "bipolar", true }, { "heard", 0.62 } }));
        smallKnobs.add (knob (0.25, {}));
        smallKnobs.getLast()->setEnabled (false);

        // The optional keeps three cases apart: no "heard" property at all, heard off and heard
        // on. Leaving it out makes the key follow its toggle state.
        auto key = [this] (const char* text, const char* style, bool on, std::optional<bool> heard = {}) {
            auto* b = own (new ui::Learnable<juce::TextButton> (text));
            b->getProperties().set ("style", style);
            b->setClickingTogglesState (true);
            b->setToggleState (on, juce::dontSendNotification);
            if (heard)
                b->getProperties().set ("heard", *heard);
            return b;
        };
        keys.add (key ("PLAY", "pill", false));
        keys.add (key ("REC", "pill", true));
        keys.add (key ("FILL", "pill", true, false)); // switched on, engine still off
        // The reverse of FILL: switched off while "heard" is still true, so it shows as on and
        // pending.
        keys.add (key ("SYNC", "pill", false, true));
        keys.add (key ("ROLL", "roll", false));
        keys.add (key ("ROLL", "roll", true));
        keys.add (key ("MUTE", "pill", false));
        keys.getLast()->setEnabled (false);
        keys.add (key ("PRESETS", "icon", false));
        keys.add (key ("DEEP SUB", "preset", false));

        fader = own (new ui::Learnable<juce::Slider> (juce::Slider::LinearVertical, juce::Slider::NoTextBox));
        fader->setRange (0.0, 1.0);
        fader->setValue (0.7, juce::dontSendNotification);
        // The thumb stands at 0.7 while the fill stops at 0.45. The second fader has no "heard",
        // so its fill meets the thumb at 0.35.
        fader->getProperties().set ("heard", 0.45);
        fader2 = own (new ui::Learnable<juce::Slider> (juce::Slider::LinearVertical, juce::Slider::NoTextBox));
        fader2->setRange (0.0, 1.0);
        fader2->setValue (0.35, juce::dontSendNotification);

        line = own (new juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox));
        // A range that reaches below zero makes the bar grow from the middle; line2, starting at
        // 0, fills from its left end.
        line->setRange (-1.0, 1.0);
        line->setValue (0.45, juce::dontSendNotification);
        line2 = own (new juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox));
        line2->setRange (0.0, 1.0);
        line2->setValue (0.6, juce::dontSendNotification);

        for (auto* name : { "combo", "heard" })
        {
            auto* c = own (new juce::ComboBox());
            c->addItemList ({ "LOW", "BAND", "HIGH" }, 1);
            // Item ids start at 1, so id 2 selects BAND on the first box and id 3 selects HIGH on
            // the "heard" one.
            c->setSelectedId (juce::String (name) == "heard" ? 3 : 2, juce::dontSendNotification);
            if (juce::String (name) == "heard")
                c->getProperties().set ("heard", true);
            combos.add (c);
        }

        // Type 6 is left out because IconKey draws no icon for it. The array order is also the
        // order on screen, and the state changes below go by position: icons[1] is type 0 and
        // icons[5] is type 4.
        const int types[] = { 5, 0, 1, 2, 3, 4, 7 };
        for (int t : types)
            icons.add (own (new ui::Learnable<ui::IconKey> (juce::String ("ICON ") + juce::String (t), t)));
        icons[1]->setToggleState (true, juce::dontSendNotification);
        icons[5]->setEnabled (false);
        skin = own (new ui::SkinButton ("VIEW"));

        // Must stay last: it triggers resized(), which uses the faders, both combo boxes and the
        // skin button at once.
        setSize (760, 540);
    }

    void resized() override
    {
        int x = 28;
        for (auto* k : knobs)
        {
            k->setBounds (x, 72, 56, 56);
            x += 66;
        }
        // x carries on from the large knobs: 28 + 5 * 66 = 358. The top at 80 rather than 72 puts
        // both sizes on the same centre line, y = 100.
        for (auto* k : smallKnobs)
        {
            k->setBounds (x, 80, 40, 40);
            x += 48;
        }
        x = 28;
        for (int i = 0; i < keys.size(); ++i)
        {
            // Keys from index 7 on, PRESETS and DEEP SUB, are wider, so adding a key before them
            // shifts which ones get the extra width.
            keys[i]->setBounds (x, 152, i >= 7 ? 80 : 64, 26);
            x += (i >= 7 ? 88 : 70);
        }
        fader->setBounds (40, 228, 28, 150);
        fader2->setBounds (84, 228, 28, 150);
        line->setBounds (140, 236, 180, 20);
        line2->setBounds (140, 266, 180, 20);
        combos[0]->setBounds (140, 304, 120, 24);
        combos[1]->setBounds (140, 340, 120, 24);
        // Seven icons at a step of 32 bring x to 734, so the skin button spans 738 to 760 and ends
        // exactly at the board's right edge. Another icon would push it off the picture.
        x = 510;
        for (auto* k : icons)
        {
            k->setBounds (x, 10, 30, 22);
            x += 32;
        }
        skin->setBounds (x + 4, 10, 22, 22);
    }

    void paint (juce::Graphics& g) override
    {
        const auto& p = palette();
        g.fillAll (p.colour (0));
        LookAndFeel::drawPanel (g, { 14, 40, 732, 96 }, 0, "02  THE OSCILLATORS", true);
        LookAndFeel::drawPanel (g, { 14, 144, 732, 42 }, 0, "", false);
        LookAndFeel::drawPanel (g, { 14, 198, 330, 220 }, 0, "10  THE MIXER", true);
        LookAndFeel::drawPanel (g, { 356, 198, 390, 100 }, 0, "HISTORY", false);
        LookAndFeel::drawPanel (g, { 356, 310, 390, 108 }, 0, "11  ZUVUVI", false);
        // The wordmark, as the top bar draws it.
        const mark::Colours ink { p.colour (8), p.colour (9) };
        const float size = 16.0f;
        // The returned width places the second word, 8 units after the end of the first.
        const float vesk = mark::word (g, "VESK", 20, 28, size, ink, { p.colour (11) }, false, {}, true);
        mark::word (g, "HALVORINE", 20 + vesk + 8, 28, size, { p.colour (7), p.colour (9) }, { p.colour (11) }, true, {}, false);
        g.setColour (secondaryText (p));
        g.setFont (LookAndFeel::font (13));
        // Text outside ASCII has to go through fromUTF8, as juce::String expects plain ASCII from
        // a bare char pointer.
        g.drawText (juce::String::fromUTF8 ("EL ALACRÁN · ÑANDÚ · ØRE"), 372, 236, 360, 18, juce::Justification::centredLeft);
        g.setFont (LookAndFeel::data (13));
        g.drawText (juce::String::fromUTF8 ("▸ 120.0 BPM  ·  STEP 07/16"), 372, 258, 360, 18, juce::Justification::centredLeft);
        LookAndFeel::drawField (g, { 372, 350, 150, 24 }, false);
        LookAndFeel::drawField (g, { 532, 350, 150, 24 }, true);
        g.setColour (p.colour (8));
        g.setFont (LookAndFeel::data (13));
        g.drawText ("-12.5 dB", juce::Rectangle<float> (372, 350, 150, 24), juce::Justification::centred);
        g.drawText ("440 Hz", juce::Rectangle<float> (532, 350, 150, 24), juce::Justification::centred);

        // A popup menu and a tooltip as the framework would place them.
        auto& lnf = dynamic_cast<LookAndFeel&> (getLookAndFeel());
        {
            // Restores origin and clip at the end of the block, so the tooltip below is positioned
            // from the board's corner again.
            juce::Graphics::ScopedSaveState save (g);
            g.setOrigin (24, 430);
            g.reduceClipRegion (0, 0, 220, 100);
            lnf.drawPopupMenuBackground (g, 220, 100);
            const char* items[] = { "LEARN MIDI FOR CUTOFF", "FORGET CC 74", "PICKUP" };
            for (int i = 0; i < 3; ++i)
            {
                // Undoes the shift after each row, so the offsets 4, 26 and 48 all count from the
                // menu's corner. Row 1 is drawn highlighted and row 2 ticked.
                juce::Graphics::ScopedSaveState item (g);
                g.setOrigin (4, 4 + 22 * i);
                lnf.drawPopupMenuItem (g, { 0, 0, 212, 22 }, false, true, i == 1, i == 2, false, items[i], {}, nullptr, nullptr);
            }
            juce::Graphics::ScopedSaveState sep (g);
            g.setOrigin (4, 70);
            lnf.drawPopupMenuItem (g, { 0, 0, 212, 8 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
            // Adds to the shift already made, since no state is restored in between: 70 + 8 puts
            // the inactive last row at 78, and its 18 units end at 96, inside the 100 high menu.
            g.setOrigin (0, 8);
            lnf.drawPopupMenuItem (g, { 0, 0, 212, 18 }, false, false, false, false, false, "MIDI SETTINGS...", {}, nullptr, nullptr);
        }
        {
            const juce::String tip ("CUTOFF: where the filter closes. Drag up to open it; every knob's lit ring shows what is heard.");
            // The look and feel chooses size and place from the text, a point and the area to stay
            // in; the drawing is then clipped to that size.
            const auto bounds = lnf.getTooltipBounds (tip, { 300, 420 }, getLocalBounds());
            juce::Graphics::ScopedSaveState save (g);
            g.setOrigin (bounds.getPosition());
            g.reduceClipRegion (0, 0, bounds.getWidth(), bounds.getHeight());
            lnf.drawTooltip (g, tip, bounds.getWidth(), bounds.getHeight());
        }
    }

    template <typename T>
    T* own (T* c)
    {
        // The board's array deletes the component, so the pointer handed back, and those kept in
        // the other arrays, must not be deleted elsewhere.
        owned.add (c);
        addAndMakeVisible (c);
        return c;
    }

    juce::OwnedArray<juce::Component> owned;
    juce::Array<juce::Slider*> knobs, smallKnobs;
    juce::Array<juce::TextButton*> keys;
    juce::Array<ui::IconKey*> icons;
    juce::Array<juce::ComboBox*> combos;
    juce::Slider *fader = nullptr, *fader2 = nullptr, *line = nullptr, *line2 = nullptr;
    ui::SkinButton* skin = nullptr;
};
} // namespace

using BoardRender = vesk::test::LookRig;

// Writes one picture per skin into the build folder, to be looked at.
TEST_F (BoardRender, OnePicturePerSkin)
{
    for (int s = 0; s < kNumSkins; ++s)
    {
        // Comes before the board is built, so that both construction and painting see this skin's
        // colours.
        useSkin (s);
        Board board;
        board.setLookAndFeel (lnf.get());
        const auto img = test::paintAlone (board, 2.0f);
        // A component does not own its look and feel, so the link is cut before the board goes out
        // of scope.
        board.setLookAndFeel (nullptr);

        // Lands in the directory the test is run from. Spaces turn into hyphens, so a skin named
        // "A B" would give lookandfeel-board-A-B.png.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile ("lookandfeel-board-" + getSkinName (s).replace (" ", "-") + ".png");
        test::writePng (img, file);
        EXPECT_TRUE (file.existsAsFile());
        // The window background shows where nothing else is drawn.
        EXPECT_EQ (img.getPixelAt (2, 2).getARGB(), getPalette (s).colour (0).getARGB());
    }
}
