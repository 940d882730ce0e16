/*
 * Builds the table that describes a voice's controls: the template entry each one edits, the kind
 * of widget, its words and whether its arc is bipolar. The small helpers fill in one kind each,
 * while the envelopes and LFOs are generated in loops because their entries repeat in a regular
 * pattern. The table is built once, on the first call of controls, and buildVoiceSections walks it
 * from front to back to create the widgets. Its order therefore decides the position of each knob
 * and box in the editor's lists.
 */
#include "editor/VoiceControls.h"

#include "model/PelquenParams.h"

namespace vesk::pelquen::voice
{
namespace
{
Control knob (int entry, const char* caption, const char* tooltip, bool bipolar = false)
{
    return { entry, Kind::knob, caption, tooltip, bipolar };
}

Control choice (int entry, const char* tooltip)
{
    // A choice has no caption, so its text stays empty and the tooltip carries the explanation.
    return { entry, Kind::choice, {}, tooltip, false };
}

Control toggle (int entry, const char* text, const char* tooltip)
{
    return { entry, Kind::toggle, text, tooltip, false };
}

void addEnvelopeRows (std::vector<Control>& out)
{
    const char* stages[] { "ATTACK", "DECAY", "SUSTAIN", "RELEASE" };
    const char* captions[] { "A", "D", "S", "R" };
    for (int row = 0; row < 2; ++row)
    {
        // Relies on the four stages of each envelope being consecutive entries in the order
        // attack, decay, sustain, release. Reordering them in the parameter list would bind knobs
        // to the wrong stage.
        const int base = row == 0 ? kFAttack : kAAttack;
        const juce::String prefix = row == 0 ? "FILTER ENV: " : "AMP ENV: ";
        // The filter envelope's four knobs come first and the amp envelope's four after them,
        // eight in all.
        for (int s = 0; s < 4; ++s)
        {
            auto tip = prefix + stages[s];
            // Sustain is a level, not a time, so it gets no time range.
            if (s != 2)
                tip << " (0.5 ms .. 10 s, analog curves)";
            // This hint belongs to the filter envelope's release alone; the amp's release keeps
            // the plain text.
            if (row == 0 && s == 3)
                tip << ". It only acts with F SUSTAIN up: at 0 the DECAY has already closed the ladder";
            // The offset picks the stage: on row 1, s = 2 binds the entry two after kAAttack,
            // which is the amp's sustain.
            out.push_back ({ base + s, Kind::knob, captions[s], tip, false });
        }
    }
}

void addLfoRows (std::vector<Control>& out)
{
    for (int n = 1; n <= 2; ++n)
    {
        // Each LFO occupies five consecutive entries: wave, rate, sync, depth and destination. For
        // n = 2 the base is kLfo1Wave + 5, so its destination is kLfo1Wave + 9.
        const int base = kLfo1Wave + 5 * (n - 1);
        const auto lfo = "LFO " + juce::String (n);
        out.push_back ({ base, Kind::choice, {}, lfo + " WAVE: SINE, TRI, SQUARE, SAW, RAMP, S&H", false });
        // SYNC goes in before RATE although its entry comes after it, so the binding order here is
        // not the entry order.
        out.push_back ({ base + 2, Kind::choice, {},
                         lfo + " SYNC: FREE (RATE, 0.05 Hz .. 250 Hz: into audio, a growl) or in time with the song", false });
        out.push_back ({ base + 1, Kind::knob, "RATE", lfo + " RATE (FREE only): 0.05 Hz .. 250 Hz", false });
        // Bipolar, because depth works in both directions from zero at the centre.
        out.push_back ({ base + 3, Kind::knob, "DEPTH", lfo + " DEPTH: how far, either way", true });
        out.push_back ({ base + 4, Kind::choice, {},
                         lfo + " DEST: where it goes (PITCH, OSC 2, PW, CUTOFF, RES, DRIVE, FILTER 2, AMP, PAN, NOISE, the other LFO's DEPTH)",
                         false });
    }
}

std::vector<Control> build()
{
    // Knobs and choices end up in two separate lists, each in the order of this table: 43 knobs,
    // 11 choices and 2 toggles. Counting knobs from 0, OSC takes 0 to 14, FILTER 15 to 21,
    // ENVELOPES 22 to 29, LFO 30 to 33, BOTTOM 34 to 36 and TRACK 37 to 42. Inserting one in the
    // middle shifts all later positions in its list.
    std::vector<Control> c;

    // OSC (DRIFT is bound here but sits in BOTTOM; FM and RES BASS follow SYNC but sit in FILTER).
    c.push_back (choice (kOsc1Wave, "OSC 1 WAVE: SAW, PULSE, TRI"));
    // Captions are not unique: TUNE, FINE, PW and FOLD appear once per oscillator. A control is
    // identified by its entry, not by its text.
    c.push_back (knob (kOsc1Tune, "TUNE", "OSC 1 TUNE: in semitones (-24 .. +24)"));
    c.push_back (knob (kOsc1Fine, "FINE", "OSC 1 FINE: up to half a semitone either way", true));
    c.push_back (knob (kOsc1Pw, "PW", "OSC 1 PW: the pulse's width (heard on PULSE)"));
    c.push_back (knob (kOsc1Level, "LEVEL", "OSC 1 LEVEL: into the ladder. Everything up drives it: it thickens before it rings"));
    c.push_back (choice (kOsc2Wave, "OSC 2 WAVE: SAW, PULSE, TRI, NOISE"));
    c.push_back (knob (kOsc2Tune, "TUNE", "OSC 2 TUNE: in semitones (-24 .. +24). -12 under OSC 1 is the pedal-bass floor; +7 a fifth"));
    c.push_back (knob (kOsc2Fine, "FINE", "OSC 2 FINE: a few cents off OSC 1 is where the fat starts", true));
    c.push_back (knob (kOsc2Pw, "PW", "OSC 2 PW"));
    c.push_back (knob (kOsc2Level, "LEVEL", "OSC 2 LEVEL"));
    c.push_back (knob (kSub, "SUB", "SUB: a square an octave under OSC 1"));
    c.push_back (knob (kNoise, "NOISE", "NOISE: hiss into the ladder with the oscillators. The ladder filters it too: under a low CUTOFF it is faint, open the CUTOFF to hear it"));
    // Bound as knob 10, between NOISE and the first FOLD, whatever its place on the surface.
    c.push_back (knob (kDrift, "DRIFT", "DRIFT: an old voice wandering: the pitch, OSC 2 against OSC 1, the cutoff, and each note's own envelope times and cutoff. 0 = exact"));
    c.push_back (knob (kFold1, "FOLD", "OSC 1 FOLD: the wave pushed past its edges folds back on itself: bite, then a hollow buzz (0 = the wave as it is)"));
    c.push_back (knob (kFold2, "FOLD", "OSC 2 FOLD (not on NOISE)"));
    // Toggles join neither the knob list nor the box list, so this line does not shift any
    // position in them.
    c.push_back (toggle (kSync, "SYNC", "SYNC: OSC 2 starts again every time OSC 1 does (hard sync): turn OSC 2's TUNE for the tearing sound"));
    c.push_back (knob (kFilterFm, "FM", "FILTER FM: OSC 2 moves the ladder's cutoff at audio rate: a growl in the filter. A little goes far"));
    c.push_back (knob (kResBass, "RES BASS", "RES BASS: as RESONANCE rises the low end stays (0 = it thins out, as an old ladder does)"));

    // FILTER
    c.push_back (knob (kCutoff, "CUTOFF", "CUTOFF: where the 24 dB ladder sits. Drag the tail sideways for the same"));
    c.push_back (knob (kResonance, "RES", "RESONANCE: how the ladder rings at the cut. Near 100 % it sings by itself (drag the tail up)"));
    c.push_back (knob (kDrive, "DRIVE", "DRIVE: the oscillators pushed into the ladder: it saturates and bites (the claws open)"));
    c.push_back (knob (kKey, "KEY", "KEY: the cutoff follows the note (100 % = an octave per octave)"));
    // The amount runs both ways, so its arc grows from the middle, as it does for the FINE knobs
    // and PAN.
    c.push_back (knob (kEnvAmount, "ENV", "ENV AMOUNT: how far the filter envelope opens (or, below 0, closes) the ladder: up to 8 octaves", true));
    c.push_back (choice (kF2Type, "FILTER 2: a 12 dB filter after the ladder: HIGH (thins the bottom), BAND, LOW"));
    c.push_back (knob (kF2Freq, "FREQ", "FILTER 2 FREQ (HIGH at 20 Hz: open; turned up it thins the bass, the top stays just under the CUTOFF so it never goes silent)"));
    c.push_back (knob (kF2Res, "RES 2", "FILTER 2 RESONANCE"));

    // ENVELOPES
    addEnvelopeRows (c);
    // The fourth choice in the table, after the two oscillator waves and the FILTER 2 type; the
    // LFO choices follow from the fifth.
    c.push_back (choice (kVca, "VCA: ENV (the amp envelope), GATE (open while the note is held), DRONE (always open: the track never stops)"));

    // LFO
    addLfoRows (c);

    // BOTTOM
    c.push_back (knob (kWeight, "WEIGHT", "WEIGHT: the bottom octave pushed up and leaned on, as a big pedal box (the body fills in)"));
    c.push_back (knob (kThump, "THUMP", "THUMP: each note falls into its pitch from above and hits harder: the knock of a pedal"));
    c.push_back (knob (kGlide, "GLIDE", "GLIDE: the pitch slides to each new note (0 .. 2 s). A SLIDE step glides even at 0"));

    // TRACK
    c.push_back (knob (kNote, "NOTE", "NOTE: what a trig plays (a step can lock its own: hold it and turn NOTE)"));
    c.push_back (knob (kVelocity, "VELOCITY", "VELOCITY: how hard a trig plays (an ACCENT plays full)"));
    c.push_back (choice (kLength, "LENGTH: how long a trig holds, in steps (INF: until the next trig)"));
    // This is the track's level in the mix; the two other LEVEL knobs set how much of each
    // oscillator enters the ladder.
    c.push_back (knob (kLevel, "LEVEL", "LEVEL: the track in the mix (drag its pair of legs up and down for the same)"));
    c.push_back (knob (kPan, "PAN", "PAN", true));
    c.push_back (knob (kEcho, "ECHO", "ECHO SEND: into the suite's ECHO (09)"));
    c.push_back (knob (kSpace, "SPACE", "SPACE SEND: into the suite's SPACE (09)"));
    // The one control here that writeTrackValue refuses to lock while a step is held.
    c.push_back (toggle (kMute, "MUTE", "MUTE: the track is silent; its trigs still count (conditions go on). Double-click its pair of legs for the same"));
    return c;
}
} // namespace

const std::vector<Control>& controls()
{
    // Constructed on the first call, which the language makes thread-safe, and kept until the
    // program ends. References to its elements stay valid because the table is const.
    static const std::vector<Control> table = build();
    return table;
}

juce::String trackKeyText (int track)
{
    return "TRACK " + getTrackName (track);
}

juce::String trackKeyTooltip (int track)
{
    // The key numbers in the text are fixed at 1 to 4, so they have to follow any change in the
    // number of tracks.
    return "TRACK " + getTrackName (track) + ": its knobs below (or click its pair of legs on the scorpion; keys 1 .. 4). OPTION-click: MUTE";
}
} // namespace vesk::pelquen::voice
