// The message-thread half of the MIDI map: mailboxes in, status texts out.
#include "midimap/MidiFeedback.h"

#include "model/PelquenParams.h"

#include <cmath>

namespace vesk
{
// Gathers what has happened since the last call. The mailboxes are emptied with exchange, which
// reads and clears in one step, so a value that another thread posts meanwhile is kept for the
// next call. In action and program -1 means nothing came, because 0 is a real number in both.
MidiMap::Feedback MidiMap::collectFeedback (juce::uint32 nowMs)
{
    Feedback f;

    if (learnTarget.load() >= 0)
    {
        // Both hints are held back by a flag once shown. A new note is reported ahead of the
        // timeout, and a single call gives one hint at most. The unsigned difference below stays
        // right when the counter wraps: from 0xFFFFFF00 to 0x100 is 512 ms.
        if (! keyHintShown && notesDuringLearn.load() != notesAtLearnStart)
        {
            keyHintShown = true;
            f.hint = 2;
        }
        else if (! timeoutShown && (juce::uint32) (nowMs - learnStartMs) >= (juce::uint32) learnTimeoutMs)
        {
            timeoutShown = true;
            f.hint = arrivals.load() != arrivalsAtLearnStart ? 3 : 1;
        }
    }

    const int notice = learnedNotice.exchange (0);
    if (notice > 0)
    {
        // The low 16 bits hold the slot plus one and the bits above hold 1 for a note, so 0 can
        // mean no notice. Note 60 on channel 2 is slot 188 and arrives as 65536 + 189; 188 / 128 +
        // 1 gives back channel 2, and 188 % 128 gives 60.
        const int slot = juce::jlimit (0, numSlots - 1, (notice & 0xFFFF) - 1);
        const bool isNote = (notice >> 16) == 1;
        // The layer stores targets one higher, so a slot holding 0 comes out as target -1.
        const int stored = isNote ? userLayer.noteTarget[(size_t) slot].load()
                                  : userLayer.ccTarget[(size_t) slot].load();
        f.learned = true;
        f.link.channel = slot / 128 + 1;
        f.link.number = slot % 128;
        f.link.target = stored - 1;
        f.link.source = isNote ? Source::note : Source::cc;
        saveDefault(); // never from the audio thread that made the link
    }

    f.action = pendingAction.exchange (-1);
    f.program = programChange.exchange (-1);
    return f;
}
} // namespace vesk

namespace vesk::pelquen
{
namespace
{
// Indexed by action number, so the order must follow MidiAction, and the table needs an entry for
// each number below MidiMap::numActions.
const char* const actionNames[] = { "RANDOM", "NEXT PRESET", "PREVIOUS PRESET", "FILL", "TIDE",
                                    "NEXT PATTERN", "PREVIOUS PATTERN", "PLAY / STOP", "REC",
                                    "PLAY", "STOP", "UNDO", "REDO" };

// The application's name without its family prefix, as hints call it.
juce::String shortProductName()
{
    juce::String name ("VESK HALVORINE");
    if (name.startsWithIgnoreCase ("VESK "))
        name = name.substring (5);
    return name.toUpperCase();
}
} // namespace

juce::String getMidiActionName (int n)
{
    if (n < 0 || n >= MidiMap::numActions)
        return {};
    return actionNames[n];
}

// Targets lie in separate ranges: parameters, then the pad axes, then the actions from actionBase
// on. Numbers in the gap between the axes and actionBase give an empty text.
juce::String describeMidiTarget (int target)
{
    if (target >= 0 && target < kNumParams)
        return getParamSpec (target).name.toUpperCase();
    if (target >= kNumParams && target < MidiMap::numTargets)
        return juce::String ("WXYZ ") + "XYZW"[target - kNumParams];
    if (target >= MidiMap::actionBase)
        return getMidiActionName (target - MidiMap::actionBase);
    return {};
}

juce::String learnedLinkMessage (const MidiMap::Link& link)
{
    return "MIDI  |  " + describeMidiTarget (link.target) + "  <  " + MidiMap::describeControl (link);
}

juce::String learnHintMessage (int hint, int midiChannel, HostKind host)
{
    switch (hint)
    {
        case 2: return "MIDI LEARN  |  THAT WAS A KEY  |  MOVE A KNOB OR FADER  |  ESC LETS GO";
        case 3: return "MIDI LEARN  |  MIDI ARRIVES, NO KNOB YET  |  MOVE A KNOB, FADER OR BUTTON  |  ESC LETS GO";
        // Hint 1, a timeout without any arrivals, is the one whose text depends on the channel and
        // the host, so it goes on below.
        case 1: break;
        default: return {};
    }

    // A set channel is named first, since it can be what keeps the controller from being heard;
    // the host's advice is for any value outside 1..16.
    if (midiChannel >= 1 && midiChannel <= 16)
        return "MIDI LEARN  |  NOTHING ON CHANNEL " + juce::String (midiChannel)
             + "  |  MIDI SETTINGS > LISTENS ON > OMNI HEARS ALL";

    const char* advice = host == HostKind::standalone ? "TURN YOUR CONTROLLER ON IN AUDIO / MIDI SETTINGS"
                       : host == HostKind::live       ? "LIVE: ARM THIS TRACK OR SET MONITOR TO IN"
                                                      : "CHECK YOUR CONTROLLER SENDS TO THIS TRACK";
    return "MIDI LEARN  |  NO MIDI REACHES " + shortProductName() + "  |  " + advice;
}

juce::String programChangeMessage (int program, const juce::String& presetName)
{
    return "MIDI  |  PROGRAM " + juce::String (program) + "  |  " + presetName.toUpperCase();
}

juce::String presetMessage (const juce::String& presetName)
{
    return "MIDI  |  " + presetName.toUpperCase();
}

juce::String fillMessage (bool on) { return on ? "MIDI  |  FILL ON" : "MIDI  |  FILL OFF"; }

juce::String tideMessage (bool on) { return on ? "MIDI  |  TIDE ON" : "MIDI  |  TIDE OFF"; }

juce::String patternMessage (int pattern)
{
    // A pattern outside 0..7 shows as the nearest letter, which also keeps the index inside the
    // text.
    return juce::String ("MIDI  |  PATTERN ") + "ABCDEFGH"[juce::jlimit (0, 7, pattern)];
}

juce::String hostTransportMessage (int action)
{
    if (action == actionPlayStop || action == actionPlay)
        return "MIDI  |  THE SONG PLAYS IT: PRESS PLAY IN THE DAW";
    if (action == actionStop)
        return "MIDI  |  THE SONG PLAYS IT: PRESS STOP IN THE DAW";
    return {};
}

juce::String undoMessage (bool redo, bool available, const juce::String& label)
{
    // The label is not used when there is nothing to undo or redo.
    if (! available)
        return redo ? "MIDI  |  NOTHING TO REDO" : "MIDI  |  NOTHING TO UNDO";
    return juce::String (redo ? "MIDI  |  REDO  |  " : "MIDI  |  UNDO  |  ") + label.toUpperCase();
}

int steppedPattern (float plainValue, bool next) noexcept
{
    // A value that is not finite counts as pattern 0, and fractions are cut off, so 2.9 is pattern
    // 2.
    const int p = std::isfinite (plainValue) ? (int) juce::jlimit (0.0f, 7.0f, plainValue) : 0;
    // Adding 7 is one step back in a circle of eight and avoids negative numbers: from 0 it gives
    // 7, from 3 it gives 10 - 8 = 2.
    const int n = p + (next ? 1 : 7);
    return n >= 8 ? n - 8 : n;
}

int steppedPreset (int current, int count, bool next) noexcept
{
    // Without presets there is nothing to wrap over, and the remainder by zero below must not be
    // reached.
    if (count <= 0)
        return 0;
    const int f = juce::jlimit (0, count - 1, current);
    // Adding count - 1 steps back without going negative: with five presets, 0 leads to 4.
    return next ? (f + 1) % count : (f + count - 1) % count;
}
} // namespace vesk::pelquen
