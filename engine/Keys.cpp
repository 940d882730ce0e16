/*
 * Turns the block's MIDI into notes on one voice, last key first, and into transposition or
 * recorded steps while the clock runs. Each sub-block's events go through keyDown, keyUp or
 * allKeysOff, which share heldNotes, a list ordered oldest to newest. keyDown fixes keysTrack, and
 * keyUp and capture rely on it, so a later change of selectedTrack does not move a sounding key's
 * release to another voice.
 */
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>

namespace vesk::pelquen
{
namespace
{
constexpr int transposeMode = 1; // KEYS "TRANSPOSE"
constexpr int allSoundOff = 120;
constexpr int allNotesOff = 123;
} // namespace

void Engine::handleMidi (const Values& values, MidiCursor& cursor, int subBlockEnd, double s0) noexcept
{
    for (; cursor.it != cursor.end; ++cursor.it)
    {
        const auto event = *cursor.it;
        // The cursor stays on this event, so the next sub-block's call starts with it.
        if (event.samplePosition >= subBlockEnd)
            break;
        if (event.numBytes < 3 || event.data == nullptr)
            continue;

        // Dropping the low nibble makes all MIDI channels play alike.
        const auto status = static_cast<int> (event.data[0]) & 0xF0;
        const int data1 = event.data[1] & 0x7F;
        const int data2 = event.data[2] & 0x7F;

        // A note-on with velocity 0 counts as a release, so it falls through to keyUp.
        if (status == 0x90 && data2 > 0)
            keyDown (values, data1, static_cast<float> (data2) / 127.0f, s0);
        else if (status == 0x80 || status == 0x90)
            keyUp (values, data1);
        else if (status == 0xB0 && (data1 == allSoundOff || data1 == allNotesOff))
            allKeysOff();
    }
}

void Engine::removeHeld (int note) noexcept
{
    for (int i = 0; i < heldCount; ++i)
    {
        if (heldNotes[i] != note)
            continue;
        for (int j = i + 1; j < heldCount; ++j)
            heldNotes[j - 1] = heldNotes[j];
        --heldCount;
        return;
    }
}

void Engine::keyDown (const Values& values, int note, float velocity, double s0) noexcept
{
    const float keysMode = values[kKeysMode];
    // The finite test comes first because casting NaN or infinity to int is undefined.
    if (clockRunning && std::isfinite (keysMode) && static_cast<int> (keysMode) == transposeMode)
    {
        // The shift stays within -36..36: note 100 clamps to 96 and gives 36. The key never enters
        // heldNotes, so its release does nothing unless that note was already held.
        transpose = std::clamp (note, 24, 96) - 60;
        return;
    }

    keysTrack = std::clamp (selectedTrack.load (std::memory_order_relaxed), 0, 3);

    // Removing first keeps each note in the list at most once and makes a repeated key the newest.
    removeHeld (note);
    if (heldCount < maxHeld)
        heldNotes[heldCount++] = note;

    // A played note carries no locks and never slides, even over held keys.
    voices[keysTrack].keyOn (values, keysTrack, note, velocity);
    startedNote (keysTrack, false, false);

    if (recording.load (std::memory_order_relaxed) && clockRunning)
        capture (note, velocity, s0);
}

void Engine::keyUp (const Values& values, int note) noexcept
{
    bool wasHeld = false;
    for (int i = 0; i < heldCount; ++i)
        wasHeld = wasHeld || heldNotes[i] == note;
    if (! wasHeld)
        return;
    // This precedes the sequenced test so that the list stays right even when the sequencer owns
    // the voice.
    removeHeld (note);

    if (lanes[keysTrack].sequenced)
        return; // the sequencer has taken the voice since the key went down

    if (heldCount == 0)
        voices[keysTrack].gateOff();
    else
        trigger (values, keysTrack, heldNotes[heldCount - 1], voices[keysTrack].velocity, false, true, false);
}

void Engine::allKeysOff() noexcept
{
    heldCount = 0;
    for (int t = 0; t < 4; ++t)
    {
        voices[t].gateOff();
        lanes[t].noteOffAt = -1.0;
    }
}

void Engine::capture (int note, float velocity, double s0) noexcept
{
    const int p = std::clamp (playingPattern, 0, 7);
    const int t = keysTrack;
    const auto& track = activeBank.patterns[p].tracks[t];
    const double unit = 0.25 / getSpeedFactor (std::clamp (track.speed, 0, 6));
    const int len = std::clamp (track.length, 1, 64);

    // Nearest step on the plain grid; swing and micro timing are not heard here.
    const double rel = s0 - patternStart;
    // With a speed factor of 1 (unit 0.25), rel 4.2 gives floor (17.3) = 17; that step lies at
    // 4.25, still ahead, so skipStep becomes 17.
    const auto z = static_cast<std::int64_t> (std::floor (rel / unit + 0.5));
    // The second modulo keeps a negative z in range: -1 with length 16 gives 15.
    const auto step = static_cast<std::int32_t> (((z % len) + len) % len);

    // A key just before its step: the sequencer must not play that step on top of it.
    if (static_cast<double> (z) * unit > rel)
        lanes[t].skipStep = z;

    recorded.push (Recorded { p, t, step, std::clamp (note, 0, 127), std::clamp (velocity, 0.0f, 1.0f) });
}
} // namespace vesk::pelquen
