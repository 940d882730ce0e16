#pragma once

// A processor in its own home folder (the MIDI map file and the controller maps live there),
// with a status callback that keeps what it was told, and a readable form of a menu.
#include "processor/Processor.h"
#include "support/TempHome.h"
#include "views/MidiMenuModel.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace vesk::test
{
struct MidiMenuRig : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    TempHome home; // before the processor, which reads the map file at construction
    std::unique_ptr<VeskPelquenProcessor> p;
    juce::StringArray said;
    vesk::pelquen::ui::StatusFn status = [this] (const juce::String& s) { said.add (s); };

    void SetUp() override { build (true); }

    void build (bool standalone)
    {
        p.reset();
        juce::AudioProcessor::setTypeOfNextNewPlugin (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                                 : juce::AudioProcessor::wrapperType_VST3);
        p = std::make_unique<VeskPelquenProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    }

    // A new processor on an empty Music folder: nothing of an earlier map file carries over.
    void rebuild (bool standalone)
    {
        p.reset();
        home.musicFolder().deleteRecursively();
        build (standalone);
    }

    vesk::MidiMap& map() { return *p->midiMap; }

    void learnCc (int channel, int number, int target) { map().linkUser (vesk::MidiMap::Source::cc, channel, number, target); }
    void learnNote (int channel, int number, int target) { map().linkUser (vesk::MidiMap::Source::note, channel, number, target); }

    juce::File controllersFolder() const { return home.musicFolder().getChildFile ("Kelmoria").getChildFile ("Controllers"); }

    juce::File writeControllerMap (const juce::String& relativePath, const juce::String& text) const
    {
        auto file = controllersFolder().getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    // A fitting map: two CCs and a note on channel 1, with this name (none when empty).
    static juce::String deskMap (const juce::String& name, int firstCc = 20)
    {
        return juce::String (R"({ "veskmap": 1, )") + (name.isEmpty() ? "" : "\"name\": \"" + name + "\", ")
             + R"("controller": { "channel": 1, "controls": [ { "id": "k1", "cc": )" + juce::String (firstCc)
             + R"( }, { "id": "k2", "cc": )" + juce::String (firstCc + 1)
             + R"( }, { "id": "b1", "note": 36 } ] },
                 "templates": [ { "product": "PELQUEN", "assign": [
                   { "control": "k1", "param": "t1Cutoff" }, { "control": "k2", "job": "MAIN 5" },
                   { "control": "b1", "action": "RANDOM" } ] } ] })";
    }

    // One line per menu line: "# header", "<id> text" (" [off]" disabled, " [x]" ticked),
    // "- info", "---", "> submenu" with its lines indented by two blanks.
    static juce::StringArray describe (const vesk::pelquen::ui::MenuModel& menu, const juce::String& indent = {})
    {
        using Kind = vesk::pelquen::ui::MenuLine::Kind;
        juce::StringArray out;
        for (const auto& line : menu)
        {
            switch (line.kind)
            {
                case Kind::header:    out.add (indent + "# " + line.text); break;
                case Kind::info:      out.add (indent + "- " + line.text); break;
                case Kind::separator: out.add (indent + "---"); break;
                case Kind::item:
                    out.add (indent + juce::String (line.id) + " " + line.text + (line.enabled ? "" : " [off]")
                             + (line.ticked ? " [x]" : ""));
                    break;
                case Kind::submenu:
                    out.add (indent + "> " + line.text);
                    out.addArray (describe (line.children, indent + "  "));
                    break;
            }
        }
        return out;
    }
};
} // namespace vesk::test
