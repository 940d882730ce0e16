/*
 * Runs a pad panel on a real engine and records what it reports, so tests can check it as plain
 * data. PanelRig builds the engine once from the instrument's Setup; open() then makes a panel
 * whose callbacks append to midiCalls and said and count closes, and child(), key() and text()
 * reach its widgets. Those need open() first, since panel starts out null. The free functions turn
 * a skin number into a pad::Style with readable secondary text.
 */
#pragma once

// A pad panel on the pad rig's engine, with its callbacks recorded, and the looks the
// editor builds from the three skins' palettes.

#include "PadRig.h"
#include "pad/panel/PadPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace vesk::test
{
// The twelve colours of the three skins: 0 the family skin, 1 LUZ NEGRA, 2 ACERO.
inline const juce::uint32 (&skinPalette (int skin))[12]
{
    static const juce::uint32 palettes[3][12] = {
        { 0xff1a1917, 0xff1f1e1b, 0xff35342f, 0xff131211, 0xff242320, 0xff504f49, 0xff2e2d29, 0xff77756b, 0xffe4e2da,
          0xff9fb8bf, 0xffd2b77a, 0xffc9a35a },
        { 0xff0b0a10, 0xff111018, 0xff2a2840, 0xff07060b, 0xff1a1924, 0xff46445e, 0xff24222f, 0xff7c7a94, 0xffe6e6f0,
          0xff5ff0c8, 0xff9d8cff, 0xffd8a24a },
        { 0xff27292c, 0xff313438, 0xffc9ccd0, 0xff0a0a0b, 0xff3b3e43, 0xff6a6e74, 0xff4a4e54, 0xffa9adb3, 0xfff1f0ec,
          0xffff3b26, 0xffffb02a, 0xffffb02a },
    };
    // The number is clamped, so -1 gives the family skin and 7 gives ACERO instead of reading
    // outside the table.
    return palettes[juce::jlimit (0, 2, skin)];
}

// WCAG contrast, as the look and feel lifts secondary text until it reads.
inline float luminance (juce::Colour c)
{
    const auto lin = [] (juce::uint8 byte) {
        const double v = byte / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
    };
    return (float) (0.2126 * lin (c.getRed()) + 0.7152 * lin (c.getGreen()) + 0.0722 * lin (c.getBlue()));
}

// The lighter colour goes on top, so the argument order doesn't matter and the ratio runs from 1
// for equal colours to 21 for black on white.
inline float contrast (juce::Colour a, juce::Colour b)
{
    const float la = luminance (a), lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05f) / (juce::jmin (la, lb) + 0.05f);
}

// Keeps the hue and moves the lightness towards white or black in up to 100 steps, returning the
// first colour that reaches target. Skin 0's p[7] on p[1] has a contrast of about 3.6, so a target
// of 5 lifts it.
inline juce::Colour legible (juce::Colour text, juce::Colour background, float target)
{
    if (contrast (text, background) >= target)
        return text.withAlpha ((juce::uint8) 0xff);
    const int mx = juce::jmax (text.getRed(), text.getGreen(), text.getBlue());
    const int mn = juce::jmin (text.getRed(), text.getGreen(), text.getBlue());
    const float sat = mx == 0 ? 0.0f : (float) (mx - mn) / (float) mx;
    const float l = (float) (mx + mn) / 510.0f;
    const bool dark = luminance (background) < 0.18f;
    for (int i = 1; i <= 100; ++i)
    {
        const float li = dark ? l + (1.0f - l) * (float) i / 100.0f : l * (1.0f - (float) i / 100.0f);
        const auto c = juce::Colour::fromHSL (text.getHue(), sat, li, 1.0f);
        if (contrast (c, background) >= target)
            return c;
    }
    // Reached only when even the last step, the end of the scale, misses target, so the result may
    // still fall short.
    return dark ? juce::Colours::white : juce::Colours::black;
}

// The style the editor hands the panel for a skin (fonts and frame aside).
inline pad::Style skinStyle (int skin)
{
    const auto& p = skinPalette (skin);
    pad::Style s;
    s.title = "WXYZ";
    s.background = juce::Colour (p[0]);
    s.fill = juce::Colour (p[3]);
    s.text = juce::Colour (p[8]);
    s.dim = legible (juce::Colour (p[7]), juce::Colour (p[1]), 5.0f);
    s.accent = juce::Colour (p[9]);
    s.line = juce::Colour (p[6]);
    return s;
}

struct PanelRig
{
    PadRig rig;
    // Declared after rig because makeEngine() needs a finished rig, and members are built in
    // declaration order.
    pad::Engine& engine;
    struct MidiCall
    {
        std::vector<int> slots;
        juce::String title;
        juce::Component* anchor;
    };
    std::vector<MidiCall> midiCalls;
    juce::StringArray said;
    int closes = 0;
    std::unique_ptr<pad::Panel> panel;

    using Adjust = std::function<void (pad::Engine::Setup&)>;

    // Passes a lambda that does nothing, as makeEngine() calls adjust unconditionally and an empty
    // std::function would throw.
    PanelRig() : PanelRig ([] (pad::Engine::Setup&) {}) {}
    // The instrument's Setup, changed by `adjust` before the engine is built.
    explicit PanelRig (const Adjust& adjust, bool readableTexts = false)
        : rig (readableTexts), engine (makeEngine (rig, adjust))
    {
    }
    // The panel was given the engine and callbacks that write to this rig, so it goes while the
    // other members still exist.
    ~PanelRig() { panel.reset(); }

    pad::Panel& open (pad::Style style = {}, int width = 700, int height = 300)
    {
        // A second open() builds the new panel before the old one is destroyed, and the recorded
        // calls are kept.
        panel = std::make_unique<pad::Panel> (
            engine, std::move (style),
            [this] (std::vector<int> slots, const juce::String& title, juce::Component* anchor) {
                midiCalls.push_back ({ std::move (slots), title, anchor });
            },
            [this] (const juce::String& text) { said.add (text); });
        panel->onClose = [this] { ++closes; };
        panel->setSize (width, height);
        return *panel;
    }

    static pad::Engine& makeEngine (PadRig& rig, const Adjust& adjust)
    {
        auto setup = pelquen::makePadSetup (rig.apvts);
        adjust (setup);
        return rig.make (std::move (setup));
    }

    // Looks among the panel's direct children; a missing id throws with its name instead of
    // handing back a null pointer.
    juce::Component& child (const juce::String& id) const
    {
        auto* c = panel->findChildWithID (id);
        if (c == nullptr)
            throw std::runtime_error (("no child " + id).toStdString());
        return *c;
    }
    juce::TextButton& key (const juce::String& id) const { return dynamic_cast<juce::TextButton&> (child (id)); }
    juce::String text (const juce::String& id) const { return key (id).getButtonText(); }

    // One tick of the panel's 33 ms timer, driven by hand.
    void tickPanel() { panel->timerCallback(); }
};
} // namespace vesk::test
