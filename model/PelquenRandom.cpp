/*
 * Rolls new sounds and new step patterns from a random source, with an amount from 0 to 1 that
 * sets how far a roll departs from the present state. rollRandom sends each chosen track through
 * the blocks of Roller that the ticked parts name, then handles the global effects once.
 * Continuous values are blended towards a drawn target or shifted along their knob travel, while
 * choices are either re-drawn or left alone. rollPattern instead clears the chosen tracks and
 * writes fresh steps. Results depend on the order of the draws, so inserting or moving one changes
 * what a given seed produces.
 */
#include "model/PelquenRandom.h"

#include "model/KnobMapping.h"

#include <cmath>

namespace vesk::pelquen
{
namespace
{
// Repeated numbers are weights: 0 fills four of the 13 places and -12 two.
constexpr int tunes[13] = { 0, 0, 0, -12, 12, 7, -5, 0, -12, 5, 19, 24, -24 };
constexpr int dests[9] = { 3, 3, 2, 4, 5, 6, 8, 1, 7 }; // CUTOFF twice, PW, RES, DRIVE, FILTER 2, PAN, OSC 2, AMP
// The base note of each track, lowest first; trackEntries adds one of the moves below to it.
constexpr int roots[kNumTracks] = { 36, 48, 55, 60 };
constexpr int moves[10] = { 0, 0, 0, -12, 12, 3, 5, 7, -2, -5 };
// Semitone offsets for pattern notes. Four of the 12 are 0, and for those rollPattern sets no
// lock.
constexpr int scale[12] = { 0, 0, 0, 12, 7, 3, 10, -12, 5, 1, 0, 8 };
constexpr int lengths[9] = { 16, 16, 16, 16, 8, 32, 12, 15, 7 };

float clampAmount (float amount) noexcept
{
    // jlimit lets NaN through; a broken amount nudges rather than re-draws.
    return std::isnan (amount) ? 0.0f : juce::jlimit (0.0f, 1.0f, amount);
}

// The draws of one roll, in the order the rows are worked through.
struct Draws
{
    juce::Random& random;

    // Capped just below 1, so chance (1) is always true, and chance (0) never is, as no draw lies
    // below 0.
    float u() { return juce::jmin (random.nextFloat(), 0.9999999f); }
    int pick (int n) { return random.nextInt (n); }
    bool chance (float p) { return u() < p; }
};

// Rolls one track's (or the globals') entries of a value array.
struct Roller
{
    std::array<float, kNumParams>& values;
    Draws d;
    // The constructor's initialisers for the others read a, and members are initialised in order
    // of declaration, so a has to stay first.
    float a, p1, p2, w, p3, p4, p5;
    int track = 0;

    // Each weight or probability rises in a straight line to 1 at full amount but starts above 0,
    // so even amount 0 changes something. For w, amount 0 gives 0.15 and amount 0.5 gives 0.575.
    Roller (std::array<float, kNumParams>& v, juce::Random& r, float amount)
        : values (v), d { r }, a (clampAmount (amount)),
          p1 (0.2f + 0.8f * a), p2 (0.25f + 0.75f * a), w (0.15f + 0.85f * a),
          p3 (0.3f + 0.7f * a), p4 (0.1f + 0.9f * a), p5 (0.05f + 0.95f * a)
    {
    }

    float& at (int entry) { return values[(size_t) paramIndex (track, entry)]; }

    // Moves v part of the way to the target: from 0.2 towards 0.8 with weight 0.15 gives 0.29, and
    // weight 1 lands on the target.
    static void blendValue (float& v, float target, float weight)
    {
        // A value that is not a number cannot be nudged; it takes the target.
        v = std::isfinite (v) ? v + (target - v) * weight : target;
    }

    void blend (int entry, float target) { blendValue (at (entry), target, w); }

    // 0 when u < q, else from a further draw.
    template <typename F>
    float zeroOr (float q, F&& f)
    {
        // Takes one draw or two, depending on the outcome, so the draws that follow shift with it.
        return d.u() < q ? 0.0f : f (d.u());
    }

    // Shifts a value along its knob travel, so the step suits the parameter's own scale. With r =
    // 0 a knob at 0.5 ends between 0.38 and 0.62; with r = 1 it can reach either end. A value that
    // is not finite starts from the middle.
    void jitter (int index, float r)
    {
        auto& v = values[(size_t) index];
        const float spread = 0.12f + 0.88f * r;
        const float start = std::isfinite (v) ? toKnob (index, v) : 0.5f;
        const float k = juce::jlimit (0.0f, 1.0f, start + spread * (2.0f * d.u() - 1.0f));
        v = fromKnob (index, k);
    }

    void osc()
    {
        if (d.chance (p1))
            at (kOsc1Wave) = (float) d.pick (3);
        // Choice 3, which OSC 1 never draws, comes up in 12 percent of these re-draws.
        if (d.chance (p2))
            at (kOsc2Wave) = d.u() < 0.12f ? 3.0f : (float) d.pick (3);
        // Zero is favoured twice: 70 percent directly, plus four of 13 table places in the rest,
        // about 79 percent in all. OSC 2 below uses the table alone and is transposed far more
        // often.
        if (d.chance (w))
            at (kOsc1Tune) = d.u() < 0.7f ? 0.0f : (float) tunes[d.pick (13)];
        if (d.chance (p3))
            at (kOsc2Tune) = (float) tunes[d.pick (13)];

        // The declarators are evaluated from left to right, which fixes the order of the two
        // draws.
        const float fine1 = 12.0f * d.u() - 6.0f, pw1 = 0.12f + 0.48f * d.u();
        blend (kOsc1Fine, fine1);
        blend (kOsc1Pw, pw1);
        const float fine2 = 28.0f * d.u() - 14.0f, pw2 = 0.12f + 0.48f * d.u();
        blend (kOsc2Fine, fine2);
        blend (kOsc2Pw, pw2);
        blend (kOsc1Level, 0.55f + 0.4f * d.u());
        blend (kOsc2Level, 0.85f * d.u());
        blend (kSub, zeroOr (0.4f, [] (float x) { return 0.2f + 0.6f * x; }));
        const float noise = zeroOr (0.7f, [] (float x) { return 0.05f + 0.35f * x; });
        const float drift = 0.05f + 0.45f * d.u();
        blend (kNoise, noise);
        blend (kDrift, drift);
        blend (kFold1, zeroOr (0.6f, [] (float x) { return 0.05f + 0.55f * x; }));
        blend (kFold2, zeroOr (0.7f, [] (float x) { return 0.05f + 0.45f * x; }));
        if (d.chance (p4))
            at (kSync) = d.u() < 0.25f ? 1.0f : 0.0f;
    }

    void filter()
    {
        // The power spreads the cutoff evenly by ratio instead of by difference: from 90 up to
        // about 4000, with u = 0.5 giving about 600.
        const float cutoff = 90.0f * std::pow (44.444443f, d.u()), res = 0.82f * d.u();
        blend (kCutoff, cutoff);
        blend (kResonance, res);
        blend (kDrive, 0.7f * d.u());

        const float key = d.u() < 0.5f ? 0.5f : d.u();
        const bool positive = d.u() < 0.85f;
        const float v = d.u();
        blend (kKey, key);
        // The positive range is 0.1 to 0.85, the negative one -0.5 to 0.
        blend (kEnvAmount, positive ? 0.1f + 0.75f * v : -0.5f + 0.5f * v);

        if (d.chance (p4))
            at (kF2Type) = (float) d.pick (3);
        // Read back after the possible re-draw, so the frequency fits the type now in force: 3000
        // to 18000 for type 2, 200 to 3000 for type 1 and 20 to 220 for type 0.
        const float type = at (kF2Type);
        const int kind = std::isfinite (type) ? (int) type : 0;
        const float x = d.u();
        const float freq = kind == 2 ? 3000.0f * std::pow (6.0f, x)
                         : kind != 0 ? 200.0f * std::pow (15.0f, x)
                                     : 20.0f * std::pow (11.0f, x);
        const float f2res = 0.5f * d.u();
        blend (kF2Freq, freq);
        blend (kF2Res, f2res);

        // FILTER FM stays where the user put it: a sudden FM amount is rarely a bass sound.
        blend (kResBass, 0.2f + 0.7f * d.u());
    }

    void envelopes()
    {
        const bool shortAttack = d.u() < 0.75f;
        const float x = d.u();
        // Three quarters of the targets lie in 0.5 to 6, the rest in 10 to 1500, spread by ratio.
        const float fAttack = shortAttack ? 0.5f + 5.5f * x : 10.0f * std::pow (150.0f, x);
        const float fDecay = 60.0f * std::pow (30.0f, d.u());
        blend (kFAttack, fAttack);
        blend (kFDecay, fDecay);

        const float fSustain = zeroOr (0.6f, [] (float y) { return 0.7f * y; });
        const float fRelease = 40.0f * std::pow (22.5f, d.u());
        blend (kFSustain, fSustain);
        blend (kFRelease, fRelease);

        const bool snappy = d.u() < 0.8f;
        const float y = d.u();
        const float aAttack = snappy ? 0.5f + 3.5f * y : 10.0f * std::pow (120.0f, y);
        const float aDecay = 80.0f * std::pow (25.0f, d.u());
        const float aSustain = d.u();
        const float aRelease = 30.0f * std::pow (40.0f, d.u());
        blend (kAAttack, aAttack);
        blend (kADecay, aDecay);
        blend (kASustain, aSustain);
        blend (kARelease, aRelease);

        // DRONE is never drawn: a roll should not leave a voice sounding for ever.
        if (a > 0.6f && d.chance (p5))
            at (kVca) = (float) d.pick (2);
    }

    void oneLfo (int wave, int rate, int sync, int depth, int dest)
    {
        if (d.chance (p3))
            at (wave) = (float) d.pick (6);
        // Choices 3..10 run from a quarter beat to four bars in getLfoSyncBeats; 0 is free
        // running.
        if (d.chance (p3))
            at (sync) = d.u() < 0.6f ? (float) (3 + d.pick (8)) : 0.0f;
        blend (rate, 0.08f * std::pow (112.5f, d.u()));
        if (d.chance (p3))
            at (dest) = (float) dests[d.pick (9)];

        // The destination in force, re-drawn or not, decides the depth range below. A value that
        // is not finite is tested before the cast, which would be undefined for it, and counts as
        // PITCH, the gentler case.
        const float destNow = at (dest);
        const int target = std::isfinite (destNow) ? (int) destNow : 0;
        const bool pitchLike = target == 0 || target == 1; // PITCH, OSC 2: a little goes far
        // The depth target stays within -0.04 to 0.04 for pitch and within -0.45 to 0.45
        // elsewhere, and is 0 in 35 percent of rolls.
        blend (depth, zeroOr (0.35f, [pitchLike] (float x) { return pitchLike ? 0.08f * x - 0.04f : 0.9f * x - 0.45f; }));
    }

    void lfo()
    {
        oneLfo (kLfo1Wave, kLfo1Rate, kLfo1Sync, kLfo1Depth, kLfo1Dest);
        oneLfo (kLfo2Wave, kLfo2Rate, kLfo2Sync, kLfo2Depth, kLfo2Dest);
    }

    void bottom()
    {
        const float thump = 0.7f * d.u(), weight = 0.8f * d.u();
        blend (kThump, thump);
        blend (kWeight, weight);
        blend (kGlide, zeroOr (0.6f, [] (float x) { return 0.02f * std::pow (20.0f, x); }));
    }

    void trackEntries()
    {
        // The moves reach 12 semitones either way, so track I, with root 36, lands between 24 and
        // 48.
        if (d.chance (p1))
            at (kNote) = (float) juce::jlimit (12, 96, roots[track] + moves[d.pick (10)]);
        blend (kVelocity, 0.6f + 0.4f * d.u());
        // Choices 2..8 are half a step to four steps in getLengthSteps, so the choice without a
        // timed end is never drawn.
        if (d.chance (w))
            at (kLength) = (float) (2 + d.pick (7));
        blend (kLevel, 0.55f + 0.3f * d.u());
        blend (kPan, track == 0 ? 0.0f : d.u() - 0.5f); // the lowest track stays centred
        blend (kEcho, zeroOr (0.5f, [] (float x) { return 0.05f + 0.4f * x; }));
        blend (kSpace, zeroOr (0.4f, [] (float x) { return 0.05f + 0.45f * x; }));
    }

    void echo()
    {
        if (d.chance (0.3f * a))
            values[kEchoType] = (float) d.pick (4);
        // Choices 2..10, a quarter beat to two beats; this chance does not depend on the amount.
        if (d.chance (0.5f))
            values[kEchoTime] = (float) (2 + d.pick (9));
        jitter (kEchoFeedback, 0.6f * a);
        // Above 0.8 the echo runs away.
        values[kEchoFeedback] = juce::jmin (values[kEchoFeedback], 0.8f);
    }

    void space()
    {
        if (d.chance (0.3f * a))
            values[kSpaceType] = (float) d.pick (6);
        jitter (kSpaceSize, a);
        jitter (kSpaceDecay, 0.7f * a);
        // The cap also pulls down a decay that was above 12 before the roll.
        values[kSpaceDecay] = juce::jmin (values[kSpaceDecay], 12.0f);
    }

    void mixer()
    {
        blendValue (values[kOverdrive], zeroOr (0.5f, [] (float x) { return 0.5f * x; }), w);
        jitter (kWidth, 0.4f * a);
    }
};

float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }
} // namespace

std::array<bool, kNumTracks> tracksOf (const juce::StringArray& parts)
{
    std::array<bool, kNumTracks> tracks {};
    bool any = false;
    for (int t = 0; t < kNumTracks; ++t)
    {
        tracks[(size_t) t] = parts.contains (getTrackName (t));
        any = any || tracks[(size_t) t];
    }
    // No track ticked means all of them; otherwise a selection of parts alone would roll nothing
    // on the tracks.
    if (! any)
        tracks.fill (true);
    return tracks;
}

juce::String getPartTip (const juce::String& key)
{
    for (int t = 0; t < kNumTracks; ++t)
        if (key == getTrackName (t))
            return "TRACK " + key + ": only this track's sound (tick none of I .. IV: all four)";

    static const std::pair<juce::String, juce::String> tips[] = {
        { part::osc, "OSC: OSC 1 and OSC 2 (WAVE TUNE FINE PW LEVEL), SUB, NOISE, DRIFT" },
        { part::filter, "FILTER: CUTOFF RES DRIVE KEY ENV AMOUNT, FILTER 2 (TYPE FREQ RES)" },
        { part::envelopes, "ENVELOPES: the filter's and the amp's ADSR, the VCA (ENV GATE DRONE)" },
        { part::lfo, "LFO: both LFOs: WAVE RATE SYNC DEPTH DEST" },
        { part::bottom, "BOTTOM: WEIGHT, THUMP, GLIDE: what the low end leans on" },
        { part::track, "TRACK: NOTE VELOCITY LENGTH LEVEL PAN and the ECHO / SPACE sends (MUTE stays yours)" },
        { part::pattern, "PATTERN: new steps for the pattern that plays: trigs, notes, accents, slides, a few conditions and locks" },
        { part::echo, "ECHO: its light, TYPE, TIME, FEEDBACK, LEVEL" },
        { part::space, "SPACE: its light, TYPE, SIZE, DECAY, LEVEL" },
        { part::mixer, "MIXER: OVERDRIVE, WIDTH (RESET also puts back OUT)" },
        { part::shores, "SHORES: ZUVUVI's shores B .. H, emptied (A is always the knobs)" },
    };
    for (const auto& [k, tip] : tips)
        if (key == k)
            return tip;
    // An unknown key serves as its own tip.
    return key;
}

void rollRandom (std::array<float, kNumParams>& values, const juce::StringArray& parts, float amount,
                 juce::Random& random)
{
    Roller roller (values, random, amount);
    const auto tracks = tracksOf (parts);

    for (int t = 0; t < kNumTracks; ++t)
    {
        if (! tracks[(size_t) t])
            continue;
        // Must be set before any block runs, because at() finds its values through it.
        roller.track = t;
        if (parts.contains (part::osc))
            roller.osc();
        if (parts.contains (part::filter))
            roller.filter();
        if (parts.contains (part::envelopes))
            roller.envelopes();
        if (parts.contains (part::lfo))
            roller.lfo();
        if (parts.contains (part::bottom))
            roller.bottom();
        if (parts.contains (part::track))
            roller.trackEntries();
    }

    // The effects and the mixer are global, so they roll once, whichever tracks are ticked.
    if (parts.contains (part::echo))
        roller.echo();
    if (parts.contains (part::space))
        roller.space();
    if (parts.contains (part::mixer))
        roller.mixer();
}

// Reads each track's NOTE and CUTOFF from values as the base for its locks, so a sound rolled
// beforehand should be passed in already rolled.
void rollPattern (Pattern& pattern, const std::array<float, kNumParams>& values,
                  const std::array<bool, kNumTracks>& tracks, float amount, juce::Random& random)
{
    const float a = clampAmount (amount);
    const float accentChance = 0.15f + 0.15f * a;
    const float slideChance = 0.12f + 0.2f * a;
    const float condChance = 0.2f * a;
    const float microChance = 0.15f * a;
    const float cutoffChance = 0.2f + 0.25f * a;
    const float lengthLockChance = 0.1f * a;
    const float newLengthChance = 0.25f * a;
    Draws d { random };

    for (int j = 0; j < kPatternTracks; ++j)
    {
        if (! tracks[(size_t) j])
            continue;

        auto& track = pattern.tracks[(size_t) j];
        // Clears the steps and also puts length and speed back to 16 steps and 1x.
        track = Track {};
        if (d.chance (newLengthChance))
            track.length = lengths[d.pick (9)];

        const int noteIndex = paramIndex (j, kNote), cutoffIndex = paramIndex (j, kCutoff);
        // Round half to even, as the default floating-point mode does.
        const int root = (int) std::nearbyint (juce::jlimit (0.0f, 127.0f,
                                                            finiteOr (values[(size_t) noteIndex], getParamSpec (noteIndex).def)));
        const float cutoff = finiteOr (values[(size_t) cutoffIndex], getParamSpec (cutoffIndex).def);

        // Track I carries the downbeats; the upper tracks are sparser.
        const float density = j == 0 ? 0.55f : (j == 1 ? 0.45f : 0.25f);
        // The chance of a trig on each fourth step: 0.9 on track I, 0.675 on track II and 0.375 on
        // the upper two.
        const float onBeat = j == 0 ? 0.9f : 1.5f * density;

        for (int k = 0; k < track.length; ++k)
        {
            // On track I, with density 0.55, the chances are 0.9 on the beat, 0.66 halfway between
            // beats and 0.385 on the steps in between.
            const float trigChance = k % 4 == 0 ? onBeat : (k % 4 == 2 ? 1.2f * density : 0.7f * density);
            if (! d.chance (trigChance))
                continue;

            auto& step = track.steps[(size_t) k];
            step.trig = true;
            step.accent = d.chance (accentChance);
            // A slide needs a trig on the step right before it, so the first step never gets one.
            if (k > 0 && track.steps[(size_t) (k - 1)].trig)
                step.slide = d.chance (slideChance);

            // This happens for 45 percent of trigs, and 8 of the 12 offsets are not zero, so about
            // 30 percent get a note of their own.
            if (d.u() >= 0.55f)
            {
                const int i = d.pick (12);
                if (scale[i] != 0) // a zero offset leaves the track's own NOTE
                    step.setLock (kNote, (float) juce::jlimit (0, 127, root + scale[i]));
            }

            // Half of the conditions are 25% or 50%, the other half one of the nine ratios from
            // 1:2 to 4:4.
            if (d.chance (condChance))
                step.cond = (std::uint8_t) (d.u() < 0.5f ? kCond25Percent + d.pick (2) : kCond1of2 + d.pick (9));
            // From -6 to +6, at most an eighth of a step early or late.
            if (d.chance (microChance))
                step.micro = (std::int8_t) (d.pick (13) - 6);
            // The factor runs from 0.5 to almost 4, one octave down to two up: a cutoff of 400
            // gives 200 to 1600.
            if (d.chance (cutoffChance))
                step.setLock (kCutoff, juce::jlimit (40.0f, 12000.0f, std::exp2 (3.0f * d.u() - 1.0f) * cutoff));
            // Choices 2..4 last 0.5, 0.75 or 1 step. With note and cutoff a fresh step gets at
            // most three locks, so its eight slots never run out.
            if (d.chance (lengthLockChance))
                step.setLock (kLength, (float) (2 + d.pick (3)));
        }
    }
}
} // namespace vesk::pelquen
