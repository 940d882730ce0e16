/*
 * Feeds one processor a long run of damaged saved states and checks that what it then plays and
 * holds stays finite. A real state is built once, a seeded mutator makes a damaged version of it
 * each round, and the processor restores that, renders a block and has its engine inputs
 * inspected. The processor is not made anew between rounds, so a state is also restored over
 * whatever the one before left. Now and then the result is saved, restored and saved again, and at
 * the end the undamaged state has to come back exactly.
 */
#include "ProcessorFixture.h"

#include <cmath>
#include <cstring>
#include <random>

using namespace vesk::pelquen;

namespace
{
constexpr int blockSize = 128;

juce::MemoryBlock frame (const std::string& text)
{
    juce::MemoryBlock blob;
    blob.append ("VC2!", 4);
    // The length counts the closing zero and goes out lowest byte first: 300 is 0x12C, so the
    // bytes are 2C 01 00 00. Framing the changed text anew lets the damage reach the XML and
    // number parsing instead of ending at a wrong length.
    const auto length = (juce::uint32) text.size() + 1;
    const juce::uint8 le[4] = { (juce::uint8) length, (juce::uint8) (length >> 8), (juce::uint8) (length >> 16), (juce::uint8) (length >> 24) };
    blob.append (le, 4);
    blob.append (text.c_str(), text.size() + 1);
    return blob;
}

// Seeded mutations of a real state: damaged bytes and framing, and well-framed XML
// carrying numbers the parsers must not let through.
struct Mutator
{
    // A fixed seed makes a run repeatable, but a round depends on the draws of the rounds before
    // it, so it cannot be replayed alone.
    std::mt19937 rng { 20261221u };
    // Held by reference: the blob must outlive the mutator.
    const juce::MemoryBlock& blob;
    std::string text;

    // Skips the 8 header bytes and drops the closing zero, 9 bytes together.
    explicit Mutator (const juce::MemoryBlock& b)
        : blob (b), text (static_cast<const char*> (b.getData()) + 8, b.getSize() - 9) {}

    // Gives an index from 0 to n - 1. With n = 0 the upper bound would wrap round to the largest
    // size_t, so that case returns 0.
    size_t pick (size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t> (0, n - 1) (rng); }

    // Replaces the value of a random attribute with a hostile number.
    std::string poisonAttributes (int count)
    {
        // Among these, 1e999 overflows a double, 3.4e39 fits a double but not a float, and
        // -2147483649 is one below the smallest 32-bit int.
        static const char* tokens[] = { "nan", "inf", "-inf", "NaN", "1e999", "-1e999", "3.4e39",
                                        "99999999999999999999", "-2147483649", "1e-45", "", "0x7fffffff" };
        std::string t = text;
        for (int i = 0; i < count; ++i)
        {
            // Searches onward from a random place, so a draw behind the last attribute finds none
            // and uses up one of the tries. The same attribute may also be hit twice.
            const size_t at = t.find ("=\"", pick (t.size()));
            if (at == std::string::npos)
                continue;
            const size_t start = at + 2;
            const size_t end = t.find ('"', start);
            if (end == std::string::npos)
                continue;
            t.replace (start, end - start, tokens[pick (std::size (tokens))]);
        }
        return t;
    }

    // Poisons one token inside a shore's values text.
    std::string poisonShore()
    {
        std::string t = text;
        const size_t values = t.find ("values=\"", pick (t.size() / 2));
        // The 8 steps over the attribute's name, '=' and quote. A further offset of up to 1999
        // characters picks the token, and the '=' found from there may already lie past this
        // shore's text.
        const size_t eq = values == std::string::npos ? std::string::npos : t.find ('=', values + 8 + pick (2000));
        if (eq == std::string::npos)
            return t;
        const size_t end = t.find_first_of (" \"", eq + 1);
        static const char* tokens[] = { "nan", "-inf", "inf", "1e400", "-1e400" };
        t.replace (eq + 1, end - eq - 1, tokens[pick (std::size (tokens))]);
        return t;
    }

    // The kind goes by the round modulo 7, so each one comes up at least 171 times in 1200 rounds.
    juce::MemoryBlock next (int round)
    {
        switch (round % 7)
        {
            case 0: // byte flips anywhere, the header included
            {
                juce::MemoryBlock b = blob;
                auto* bytes = static_cast<juce::uint8*> (b.getData());
                // One to eight single-bit flips; a bit drawn twice is back as it was.
                for (int i = 0, n = 1 + (int) pick (8); i < n; ++i)
                    bytes[pick (b.getSize())] ^= (juce::uint8) (1u << pick (8));
                return b;
            }
            case 1: // truncated, the length field left as it was
                return juce::MemoryBlock (blob.getData(), pick (blob.getSize()));
            case 2: return frame (poisonAttributes (1 + (int) pick (6)));
            case 3: return frame (poisonShore());
            case 4: // a span cut out of the text
            {
                std::string t = text;
                const size_t at = pick (t.size());
                // Cuts up to 199 characters, or fewer where the text ends first.
                t.erase (at, pick (200));
                return frame (t);
            }
            case 5: // a span repeated, so nodes and attributes may come twice
            {
                std::string t = text;
                const size_t at = pick (t.size());
                t.insert (at, t.substr (pick (t.size()), pick (400)));
                return frame (t);
            }
            default: // a foreign root
            {
                std::string t = text;
                const size_t at = t.find ("<VESK_PELQUEN");
                // Both names fill the 12 characters of VESK_PELQUEN, the second with white space
                // inside the tag.
                t.replace (at + 1, 12, pick (2) == 0 ? "VESK_PELQUEX" : "MIDI_MAP    ");
                return frame (t);
            }
        }
    }
};

struct StateFuzz : vesk::test::ProcessorFixture
{
    std::unique_ptr<VeskPelquenProcessor> p = make (false);

    juce::MemoryBlock realBlob()
    {
        auto source = make (false);
        source->loadFactoryPreset (3);
        setPlain (*source, kVivuriOn, 1.0f);
        setPlain (*source, kVivuriRoute, 2.0f);
        setPlain (*source, kVivuriPos, 0.4f);
        source->toggleTrig (1, 4);
        Step locked;
        locked.trig = true;
        locked.setLock (kCutoff, 2000.0f);
        locked.setLock (kOsc1Wave, 2.0f);
        source->setStep (0, 2, locked, "LOCK", true);
        source->midiMap->linkUser (vesk::MidiMap::Source::cc, 1, 21, paramIndex (0, kCutoff));
        vesk::vivuri::ShoreSet set;
        // The cutoffs come to 300, 600 and 1500 and the waves to 1, 2 and 2, so the shores differ
        // from one another.
        for (int k : { 1, 2, 5 })
        {
            VeskPelquenProcessor::Shore s;
            s.name = "SHORE " + juce::String (k);
            for (int i = 0; i < kNumParams; ++i)
                s.values[(size_t) i] = plain (*source, i);
            s.values[(size_t) paramIndex (0, kCutoff)] = 300.0f * (float) k;
            s.values[(size_t) paramIndex (0, kOsc1Wave)] = (float) (k % 3);
            set[(size_t) k] = s;
        }
        source->putShores (set);
        juce::MemoryBlock blob;
        source->getStateInformation (blob);
        return blob;
    }

    // Everything the processor hands the engines is finite and inside its range.
    void expectSaneEngineInput (int round)
    {
        for (int i = 0; i < kNumParams; ++i)
        {
            const auto& spec = getParamSpec (i);
            const float main = p->lastBlockValues[(size_t) i].load();
            // ASSERT leaves only this function, not the test, which is why the caller asks
            // HasFatalFailure afterwards.
            ASSERT_TRUE (std::isfinite (main) && main >= spec.min && main <= spec.max)
                << "round " << round << " main " << spec.id << " = " << main;
            if (p->crossingActive)
            {
                const float cross = p->crossingValues[(size_t) i];
                ASSERT_TRUE (std::isfinite (cross) && cross >= spec.min && cross <= spec.max)
                    << "round " << round << " crossing " << spec.id << " = " << cross;
            }
        }
        // Locks and stored shores are checked for being finite but not for their range.
        for (const auto& pattern : p->bank.patterns)
            for (const auto& track : pattern.tracks)
                for (const auto& step : track.steps)
                    for (const auto& lock : step.locks)
                        ASSERT_TRUE (std::isfinite (lock.value)) << "round " << round;
        for (const auto& shore : p->shores)
        {
            if (! shore.has_value())
                continue;
            for (const float v : shore->values)
                ASSERT_TRUE (std::isfinite (v)) << "round " << round;
        }
    }
};

TEST_F (StateFuzz, DamagedStatesNeverCrashHangOrReachTheEnginesWithBadNumbers)
{
    const auto blob = realBlob();
    Mutator mutator (blob);
    p->prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> out (2, blockSize);
    juce::MidiBuffer midi;

    constexpr int rounds = 1200;
    for (int round = 0; round < rounds; ++round)
    {
        // The crossing is forced on in even rounds. As 7 is odd, each kind of damage meets both:
        // rounds 0 and 7 flip bytes, the first with it forced on and the second with what the
        // state brought.
        const auto damaged = mutator.next (round);
        p->setStateInformation (damaged.getData(), (int) damaged.getSize());
        // Whatever was restored plays with the crossing engine running.
        if (round % 2 == 0)
            setPlain (*p, kVivuriOn, 1.0f);
        out.clear();
        p->processBlock (out, midi);
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < blockSize; ++s)
                ASSERT_TRUE (std::isfinite (out.getSample (c, s))) << "round " << round;
        expectSaneEngineInput (round);
        if (HasFatalFailure())
            return;

        // What was restored saves again as a state that restores to itself.
        if (round % 50 == 0)
        {
            // The first save may differ from the damaged input; the second has to match the first
            // byte for byte. Since 50 modulo 7 is 1, rounds 0, 50 and 100 bring kinds 0, 1 and 2,
            // so the kinds take turns here.
            juce::MemoryBlock first, second;
            p->getStateInformation (first);
            p->setStateInformation (first.getData(), (int) first.getSize());
            p->getStateInformation (second);
            ASSERT_TRUE (first == second) << "round " << round;
        }
    }

    // The undamaged state still restores after all that.
    p->setStateInformation (blob.getData(), (int) blob.getSize());
    juce::MemoryBlock again;
    p->getStateInformation (again);
    // A value left over from a damaged state would show up here as a difference.
    EXPECT_TRUE (again == blob);
}
} // namespace
