/*
 * Tests how incoming MIDI moves parameters and fires actions through applyMidi. A message is
 * looked up by channel and number, in the user layer before the controller layer; the flags word
 * of the link then decides how its value is read. Parameters change at once, while actions and
 * program changes wait in mailboxes that read -1 when empty. Pickup and edge detection remember
 * earlier messages, so the order of messages matters, and a move of the generation counter makes
 * pickup start over. The last tests cover malformed bytes and check that the path allocates
 * nothing.
 */
#include "midimap/MidiMap.h"
#include "midimap/TestTargets.h"
#include "support/Allocations.h"

#include <gtest/gtest.h>

using vesk::MidiMap;
using namespace vesk::test;

namespace
{
// Less than half of one 14-bit step, which is about 0.000061, so a result that is one step off
// fails.
constexpr float tolerance = 2.0e-5f;
// One relative tick moves a link over the full range by this much. A narrower range shrinks the
// step with it.
constexpr float step = 1.0f / 128.0f;

struct MapFixture : ::testing::Test
{
    TestTargets params;
    std::unique_ptr<MidiMap> map = std::make_unique<MidiMap> (params.pointers(), "VESK PELQUEN");

    // There is no TempHome in this fixture, so saving is switched off before a test sends
    // anything.
    void SetUp() override { map->persist = false; }

    // Writes straight into the tables, so a test can use flags and targets that no file would
    // give. The target is stored last and plus one, as a non-zero entry is what makes the slot a
    // link.
    void linkCc (int channel, int number, int target, std::uint32_t flags, bool controllerLayer = false)
    {
        auto& layer = controllerLayer ? map->controllerLayer : map->userLayer;
        const int slot = MidiMap::slotOf (channel, number);
        layer.ccFlags[(size_t) slot] = flags;
        layer.ccTarget[(size_t) slot] = target + 1;
    }

    void send (const juce::MidiBuffer& b) { map->applyMidi (b); }
    void sendCc (int number, int value, int channel = 1) { send (cc (channel, number, value)); }

    float value (int target) { return params[target].getValue(); }
    // Sets the normalised value from outside the map, the way a host or preset would, so that
    // pickup finds the parameter away from the fader.
    void setValue (int target, float v) { params[target].setValueNotifyingHost (v); }
};

//==============================================================================
// Continuous targets: one link on channel 1, a run of controller messages, the value it ends at.
struct CcCase
{
    const char* name;
    int number;
    std::uint32_t flags;
    float start;
    std::vector<std::pair<int, int>> messages; // (controller number, value)
    float expected;
    // Wider for cases with a range, because the range ends are stored in the flags word with less
    // precision than a float.
    float within = tolerance;
};

// One step of a 14-bit value, whose top is 127 * 128 + 127 = 16383.
const float x14 = 1.0f / 16383.0f;

// The makeFlags arguments are mode, minimum, maximum, invert and pickup. Relative modes read a
// signed step: 127 is -1 in mode 1, 63 is -1 in mode 2 and 65 is -1 in mode 3. In mode 4 the fine
// part arrives 32 controllers higher, so CC 39 belongs to CC 7. Pickup waits until the fader comes
// within 0.03 of the parameter or crosses it: with the value at 0.8, 103 / 127 = 0.811 catches at
// once, and a move from 64 to 120 catches by crossing.
const CcCase ccCases[] = {
    { "absolute top", 7, MidiMap::learnedFlags, 0.5f, { { 7, 127 } }, 1.0f },
    { "absolute bottom", 7, MidiMap::learnedFlags, 0.5f, { { 7, 0 } }, 0.0f },
    { "absolute middle", 7, MidiMap::learnedFlags, 0.0f, { { 7, 64 } }, 64.0f / 127.0f },
    { "flags 0 reads absolute 0..1", 7, 0u, 0.0f, { { 7, 127 } }, 1.0f },
    { "invert", 7, MidiMap::makeFlags (0, 0, 1, true, false), 0.5f, { { 7, 32 } }, 1.0f - 32.0f / 127.0f },
    { "range 0.25..0.75", 7, MidiMap::makeFlags (0, 0.25f, 0.75f, false, false), 0.0f, { { 7, 127 } }, 0.75f, 3e-4f },
    { "min above max reverses", 7, MidiMap::makeFlags (0, 0.75f, 0.25f, false, false), 0.5f, { { 7, 127 } }, 0.25f, 3e-4f },
    { "min above max, bottom", 7, MidiMap::makeFlags (0, 0.75f, 0.25f, false, false), 0.5f, { { 7, 0 } }, 0.75f, 3e-4f },
    { "twos +1", 7, MidiMap::makeFlags (1, 0, 1, false, false), 0.5f, { { 7, 1 } }, 0.5f + step },
    { "twos 127 is -1", 7, MidiMap::makeFlags (1, 0, 1, false, false), 0.5f, { { 7, 127 } }, 0.5f - step },
    { "twos +3", 7, MidiMap::makeFlags (1, 0, 1, false, false), 0.5f, { { 7, 3 } }, 0.5f + 3 * step },
    { "twos inverted", 7, MidiMap::makeFlags (1, 0, 1, true, false), 0.5f, { { 7, 1 } }, 0.5f - step },
    { "twos inverted 127", 7, MidiMap::makeFlags (1, 0, 1, true, false), 0.5f, { { 7, 127 } }, 0.5f + step },
    { "twos step follows the range", 7, MidiMap::makeFlags (1, 0.75f, 0.25f, false, false), 0.5f, { { 7, 1 } }, 0.5f + 0.5f * step, 1e-4f },
    { "twos clamps at the top of the range", 7, MidiMap::makeFlags (1, 0.25f, 0.75f, false, false), 0.74f, { { 7, 60 } }, 0.75f, 3e-4f },
    { "twos clamps at the bottom", 7, MidiMap::makeFlags (1, 0, 1, false, false), 0.01f, { { 7, 100 } }, 0.0f },
    { "twos 0 does nothing", 7, MidiMap::makeFlags (1, 0, 1, false, false), 0.5f, { { 7, 0 } }, 0.5f },
    { "relative ignores pickup", 7, MidiMap::makeFlags (1, 0, 1, false, true), 0.5f, { { 7, 1 } }, 0.5f + step },
    { "offset 65 is +1", 7, MidiMap::makeFlags (2, 0, 1, false, false), 0.5f, { { 7, 65 } }, 0.5f + step },
    { "offset 63 is -1", 7, MidiMap::makeFlags (2, 0, 1, false, false), 0.5f, { { 7, 63 } }, 0.5f - step },
    { "offset 64 does nothing", 7, MidiMap::makeFlags (2, 0, 1, false, false), 0.5f, { { 7, 64 } }, 0.5f },
    { "signbit 1 is +1", 7, MidiMap::makeFlags (3, 0, 1, false, false), 0.5f, { { 7, 1 } }, 0.5f + step },
    { "signbit 65 is -1", 7, MidiMap::makeFlags (3, 0, 1, false, false), 0.5f, { { 7, 65 } }, 0.5f - step },
    { "signbit 64 is -0", 7, MidiMap::makeFlags (3, 0, 1, false, false), 0.5f, { { 7, 64 } }, 0.5f },
    { "14-bit MSB alone", 7, MidiMap::makeFlags (4, 0, 1, false, false), 0.0f, { { 7, 64 } }, 8192 * x14 },
    { "14-bit MSB then LSB", 7, MidiMap::makeFlags (4, 0, 1, false, false), 0.0f, { { 7, 64 }, { 39, 127 } }, (64 * 128 + 127) * x14 },
    { "14-bit LSB 5", 7, MidiMap::makeFlags (4, 0, 1, false, false), 0.0f, { { 7, 64 }, { 39, 5 } }, 8197 * x14 },
    { "14-bit LSB before any MSB", 7, MidiMap::makeFlags (4, 0, 1, false, false), 0.5f, { { 39, 5 } }, 5 * x14 },
    { "14-bit LSB inverted", 7, MidiMap::makeFlags (4, 0, 1, true, false), 0.0f, { { 7, 127 }, { 39, 127 } }, 0.0f },
    { "LSB of a non-14-bit link is its own controller", 7, MidiMap::learnedFlags, 0.3f, { { 39, 127 } }, 0.3f },
    { "mode bits 5..7 read as 14-bit", 7, 0xFFF00007u, 0.0f, { { 7, 64 }, { 39, 1 } }, 8193 * x14 },
    // Pickup: the parameter sits at 0.8.
    { "pickup ignores a fader below", 7, MidiMap::makeFlags (0, 0, 1, false, true), 0.8f, { { 7, 13 }, { 7, 64 } }, 0.8f },
    { "pickup first message far away", 7, MidiMap::makeFlags (0, 0, 1, false, true), 0.8f, { { 7, 127 } }, 0.8f },
    { "pickup first message within 0.03", 7, MidiMap::makeFlags (0, 0, 1, false, true), 0.8f, { { 7, 103 } }, 103.0f / 127.0f },
    { "pickup catches near the value", 7, MidiMap::makeFlags (0, 0, 1, false, true), 0.8f, { { 7, 13 }, { 7, 64 }, { 7, 100 } }, 100.0f / 127.0f },
    { "pickup catches when crossing up", 7, MidiMap::makeFlags (0, 0, 1, false, true), 0.8f, { { 7, 13 }, { 7, 64 }, { 7, 120 } }, 120.0f / 127.0f },
    { "pickup catches when crossing down", 7, MidiMap::makeFlags (0, 0, 1, false, true), 0.8f, { { 7, 127 }, { 7, 0 } }, 0.0f },
    { "pickup stays caught", 7, MidiMap::makeFlags (0, 0, 1, false, true), 0.8f, { { 7, 64 }, { 7, 120 }, { 7, 10 } }, 10.0f / 127.0f },
    { "pickup on the scaled value", 7, MidiMap::makeFlags (0, 0.5f, 1, false, true), 0.8f, { { 7, 76 } }, 0.5f + 0.5f * 76.0f / 127.0f, 2e-4f },
    { "pickup on a 14-bit LSB", 7, MidiMap::makeFlags (4, 0, 1, false, true), 0.8f, { { 7, 10 }, { 7, 110 }, { 39, 0 } }, 110 * 128 * x14 },
};

class CcCases : public MapFixture, public ::testing::WithParamInterface<CcCase> {};

// Messages go out as separate blocks, so pickup and the 14-bit halves have to be remembered from
// one applyMidi call to the next.
TEST_P (CcCases, EndsAtTheExpectedValue)
{
    const auto& c = GetParam();
    linkCc (1, c.number, tResonance, c.flags);
    setValue (tResonance, c.start);
    for (auto [number, v] : c.messages)
        sendCc (number, v);
    // Checks the end value alone; the steps between are not compared.
    EXPECT_NEAR (value (tResonance), c.expected, c.within);
}

INSTANTIATE_TEST_SUITE_P (Controllers, CcCases, ::testing::ValuesIn (ccCases),
                          [] (const auto& info)
                          {
                              // GoogleTest takes only letters, digits and underscores here. Signs
                              // such as + vanish, so two names must not differ by punctuation
                              // alone.
                              auto s = juce::String (info.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ");
                              return s.replaceCharacter (' ', '_').toStdString();
                          });

//==============================================================================
// Toggles and actions fire on rising edges through the middle for absolute links
// and on every non-zero step for relative ones.
struct EdgeCase
{
    const char* name;
    // A parameter index, or an action when it is at least MidiMap::actionBase.
    int target;
    std::uint32_t flags;
    std::vector<int> values;
    int fires;
};

// The middle is 64, and a link that has seen nothing yet counts as below it, so a first value of
// 64 fires. In the second case 64 fires, 100 stays above, 30 falls back and 70 fires again, which
// makes 2. Relative links ignore the middle: 1, 127 and 1 fire in either direction and the 0 does
// not, which makes 3.
const EdgeCase edgeCases[] = {
    { "action 63 to 64 fires, 64 to 100 does not", 100003, MidiMap::learnedFlags, { 63, 64, 100 }, 1 },
    { "action fires again after falling below 64", 100003, MidiMap::learnedFlags, { 63, 64, 100, 30, 70 }, 2 },
    { "action does not fire falling", 100003, MidiMap::learnedFlags, { 127, 0 }, 1 },
    { "action in 14-bit mode keeps the edge", 100003, MidiMap::makeFlags (4, 0, 1, false, false), { 64, 65, 0, 64 }, 2 },
    { "toggle flips once per upward crossing", tMute, MidiMap::learnedFlags, { 0, 127, 0, 127, 127 }, 2 },
    { "two-way choice is a toggle", tKeys, MidiMap::learnedFlags, { 64, 100 }, 1 },
    { "relative action fires on each non-zero delta", 100003, MidiMap::makeFlags (1, 0, 1, false, false), { 1, 127, 0, 1 }, 3 },
    { "relative toggle flips on each non-zero delta", tMute, MidiMap::makeFlags (2, 0, 1, false, false), { 65, 65, 64, 63 }, 3 },
};

class EdgeCases : public MapFixture, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P (EdgeCases, FireOnlyWhereExpected)
{
    const auto& c = GetParam();
    linkCc (1, 20, c.target, c.flags);
    int fires = 0;
    for (int v : c.values)
    {
        // Actions have no parameter to read, so they get a dummy 0 that is not used.
        const float before = c.target < MidiMap::actionBase ? value (c.target) : 0.0f;
        sendCc (20, v);
        if (c.target >= MidiMap::actionBase)
        {
            // Emptied after each message. Without that, one action would be counted again at the
            // next message, and a second firing could not be told from the first.
            const int a = map->pendingAction.exchange (-1);
            if (a >= 0)
            {
                // The mailbox holds the index without the base, so 100003 arrives as 3.
                EXPECT_EQ (a, c.target - MidiMap::actionBase);
                ++fires;
            }
        }
        else if (value (c.target) != before)
            ++fires;
    }
    EXPECT_EQ (fires, c.fires);
}

INSTANTIATE_TEST_SUITE_P (Controllers, EdgeCases, ::testing::ValuesIn (edgeCases),
                          [] (const auto& info)
                          {
                              auto s = juce::String (info.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ");
                              return s.replaceCharacter (' ', '_').toStdString();
                          });

//==============================================================================
TEST_F (MapFixture, ThePickupCatchesAgainAfterTheGenerationMoves)
{
    linkCc (1, 7, tResonance, MidiMap::makeFlags (0, 0, 1, false, true));
    setValue (tResonance, 0.8f);
    // 102 / 127 is 0.803, close enough to 0.8 to catch. From here the parameter follows the fader,
    // as the drop to 20 shows.
    sendCc (7, 102); // within reach: caught
    sendCc (7, 20);
    ASSERT_NEAR (value (tResonance), 20.0f / 127.0f, tolerance);

    // A preset load moves the generation; a block without events resets the pickup.
    setValue (tResonance, 0.8f);
    map->generation.fetch_add (1);
    const int arrivals = map->arrivals.load();
    // An empty block still notices the new generation, but it does not count as an arrival.
    send ({});
    EXPECT_EQ (map->arrivals.load(), arrivals);

    // 10 / 127 is far below 0.8 and nothing has been crossed since the reset, so the parameter
    // stays.
    sendCc (7, 10);
    EXPECT_NEAR (value (tResonance), 0.8f, tolerance) << "the fader must catch again";
    sendCc (7, 127); // crosses 0.8 since the last message
    EXPECT_NEAR (value (tResonance), 1.0f, tolerance);
}

TEST_F (MapFixture, TheUserLayerWinsOverTheControllerLayer)
{
    linkCc (1, 7, tCutoff, MidiMap::learnedFlags, true);
    linkCc (1, 7, tResonance, MidiMap::learnedFlags);
    // Starts away from 0, so a message that wrongly reached the controller layer as well would
    // show.
    setValue (tCutoff, 0.5f);
    sendCc (7, 0);
    EXPECT_NEAR (value (tResonance), 0.0f, tolerance);
    EXPECT_NEAR (value (tCutoff), 0.5f, tolerance);
}

TEST_F (MapFixture, NotesToggleAndFireOnEveryNoteOn)
{
    // Note links have their own tables, one in each layer, and carry no flags here.
    map->userLayer.noteTarget[(size_t) MidiMap::slotOf (1, 60)] = tResonance + 1;
    map->controllerLayer.noteTarget[(size_t) MidiMap::slotOf (2, 61)] = 100005 + 1;

    setValue (tResonance, 0.3f);
    // Notes switch between the ends whatever the parameter was: 0.3 goes to 1, and the next
    // note-on goes to 0.
    send (noteOn (1, 60));
    EXPECT_EQ (value (tResonance), 1.0f) << "a continuous parameter jumps to its top";
    send (noteOn (1, 60));
    EXPECT_EQ (value (tResonance), 0.0f);
    // A note-on with velocity 0 is a note-off in MIDI. Were it taken as a key press, the parameter
    // would jump back to 1.
    send (noteOn (1, 60, 0));
    EXPECT_EQ (value (tResonance), 0.0f) << "velocity 0 is a note-off";
    juce::MidiBuffer off;
    addBytes (off, { 0x80, 60, 64 });
    send (off);
    EXPECT_EQ (value (tResonance), 0.0f);

    send (noteOn (2, 61));
    // The action link sits in the controller layer and still fires, as the user layer has nothing
    // for this note.
    EXPECT_EQ (map->pendingAction.exchange (-1), 5);
}

TEST_F (MapFixture, MailboxesKeepOnlyTheLastValue)
{
    juce::MidiBuffer b;
    // Two program changes on different channels, 1 and 5, share one mailbox, so 9 replaces 3. In
    // the same way action 2 replaces action 1.
    addBytes (b, { 0xC0, 3 }, 0);
    addBytes (b, { 0xC4, 9 }, 1);
    linkCc (1, 20, 100001, MidiMap::learnedFlags);
    linkCc (1, 21, 100002, MidiMap::learnedFlags);
    addBytes (b, { 0xB0, 20, 127 }, 2);
    addBytes (b, { 0xB0, 21, 127 }, 3);
    send (b);
    EXPECT_EQ (map->programChange.exchange (-1), 9);
    EXPECT_EQ (map->pendingAction.exchange (-1), 2);
    EXPECT_EQ (map->arrivals.load(), 1) << "one count per block, not per event";
}

TEST_F (MapFixture, ALinkToAMissingTargetDoesNothing)
{
    // Three kinds of missing target follow: an index past the last parameter, 99999 just below the
    // actions, and a valid index whose pointer is null. A link to one of them must be ignored
    // without touching memory outside the targets.
    linkCc (1, 7, MidiMap::numTargets + 5, MidiMap::learnedFlags);
    map->userLayer.noteTarget[(size_t) MidiMap::slotOf (1, 1)] = 99999 + 1;
    map->targets[tResonance] = nullptr;
    linkCc (1, 8, tResonance, MidiMap::learnedFlags);
    sendCc (7, 127);
    sendCc (8, 127);
    send (noteOn (1, 1));
    EXPECT_EQ (map->pendingAction.load(), -1);
}

//==============================================================================
// NRPN: CC 99 / 98 select, CC 6 / 38 carry the value.
struct NrpnFixture : MapFixture
{
    // The NRPN number is split into two 7-bit halves, the high one first: 1000 becomes 7 on CC 99
    // and 104 on CC 98.
    void select (int channel, int number)
    {
        sendCc (99, number >> 7, channel);
        sendCc (98, number & 127, channel);
    }

    // Goes through readLink with the properties a saved link has. NRPN numbers reach far past 127,
    // so these links are stored as keyed entries rather than by controller slot.
    void linkNrpn (int channel, int number, int target, std::uint32_t flags, bool controllerLayer = false)
    {
        juce::ValueTree t ("LINK");
        t.setProperty ("channel", channel, nullptr).setProperty ("cc", number, nullptr);
        if (target >= MidiMap::actionBase)
            t.setProperty ("action", target - MidiMap::actionBase, nullptr);
        else
            t.setProperty ("param", params[target].getParameterID(), nullptr);
        // The packed flags are taken apart again, because readLink expects separate properties.
        const auto f = MidiMap::decodeFlags (flags);
        t.setProperty ("min", f.min, nullptr).setProperty ("max", f.max, nullptr);
        t.setProperty ("invert", f.invert, nullptr).setProperty ("pickup", f.pickup, nullptr);
        map->readLink (t, controllerLayer ? map->controllerLayer : map->userLayer, MidiMap::Source::nrpn);
        // Data entry depends on this count. While no NRPN link exists, CC 6 and CC 38 act as
        // ordinary controllers.
        map->nrpnLinkCount = map->nrpnLinkCount.load() + 1;
    }
};

TEST_F (NrpnFixture, DataEntryCarriesFourteenBits)
{
    // The flags say plain absolute, yet NRPN values still use 14 bits: CC 6 at 64 gives 64 * 128 =
    // 8192, and CC 38 at 100 then makes 8292.
    linkNrpn (1, 130, tResonance, MidiMap::learnedFlags);
    select (1, 130);
    sendCc (6, 64);
    EXPECT_NEAR (value (tResonance), 8192 * x14, tolerance);
    sendCc (38, 100);
    EXPECT_NEAR (value (tResonance), 8292 * x14, tolerance);
}

TEST_F (NrpnFixture, TheUserLayerIsSearchedFirstAndChannelsAreApart)
{
    // Both layers get the same channel and number, so the order of the search decides which target
    // moves.
    linkNrpn (2, 1000, tCutoff, MidiMap::learnedFlags, true);
    linkNrpn (2, 1000, tResonance, MidiMap::makeFlags (0, 0, 1, true, false));
    setValue (tCutoff, 0.5f);
    select (2, 1000);
    // A selection on channel 1 comes between the selection and the data on channel 2. It must not
    // replace it, since the selected number is kept per channel.
    select (1, 5);
    sendCc (6, 127, 2);
    EXPECT_NEAR (value (tResonance), 1.0f - 127 * 128 * x14, tolerance) << "inverted";
    EXPECT_NEAR (value (tCutoff), 0.5f, tolerance);
}

TEST_F (NrpnFixture, WithoutALinkDataEntryIsAnOrdinaryController)
{
    linkCc (1, 6, tResonance, MidiMap::learnedFlags);
    linkCc (1, 38, tCutoff, MidiMap::learnedFlags);
    // A number is selected, but that alone does not turn CC 6 into data entry. A matching link is
    // needed as well.
    select (1, 130);
    sendCc (6, 127);
    sendCc (38, 0);
    EXPECT_NEAR (value (tResonance), 1.0f, tolerance) << "no NRPN link anywhere";
    EXPECT_NEAR (value (tCutoff), 0.0f, tolerance);

    // An NRPN link exists, but not for the selected number: still ordinary.
    linkNrpn (1, 7, tPadX, MidiMap::learnedFlags);
    // The selected number is still 130 while the link is for 7, so the message goes to the CC 6
    // link.
    sendCc (6, 0);
    EXPECT_NEAR (value (tResonance), 0.0f, tolerance);
    select (1, 7);
    sendCc (6, 127);
    EXPECT_NEAR (value (tResonance), 0.0f, tolerance) << "now it is data entry";
    EXPECT_NEAR (value (tPadX), 127 * 128 * x14, tolerance);
}

TEST_F (NrpnFixture, CC38IsTheLsbOfA14BitCC6OnlyWhileNoNrpnLinkTakesIt)
{
    linkCc (1, 6, tResonance, MidiMap::makeFlags (4, 0, 1, false, false));
    // With no NRPN link, CC 38 is the fine half of CC 6, as 6 + 32 = 38: 64 * 128 + 1 = 8193.
    sendCc (6, 64);
    sendCc (38, 1);
    EXPECT_NEAR (value (tResonance), 8193 * x14, tolerance);

    linkNrpn (1, 0, tCutoff, MidiMap::learnedFlags);
    select (1, 0);
    // The earlier CC 6 value of 64 belonged to the ordinary link, so the NRPN high half is still 0
    // and the result is 3, not 8195.
    sendCc (38, 3);
    EXPECT_NEAR (value (tResonance), 8193 * x14, tolerance);
    // The data entry MSB is kept only from CC 6 messages that were data entry.
    EXPECT_NEAR (value (tCutoff), 3 * x14, tolerance);
}

TEST_F (NrpnFixture, ActionsAndTogglesFireOnRisingEdgesThroughTheMiddle)
{
    linkNrpn (1, 10, 100011, MidiMap::learnedFlags);
    linkNrpn (1, 11, tMute, MidiMap::learnedFlags);

    struct Step { int number; int msb; bool fires; };
    // The edge memory belongs to the link, not to the data entry controllers. NRPN 10 ends above
    // the middle at 70, yet the first 127 for NRPN 11 still fires.
    const Step steps[] = { { 10, 64, true },  { 10, 100, false }, { 10, 10, false }, { 10, 70, true },
                           { 11, 127, true }, { 11, 127, false }, { 11, 0, false },  { 11, 64, true } };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.number) + " " + juce::String (s.msb));
        const float before = value (tMute);
        // The number is selected again before each value. Doing so must not clear the edge memory,
        // or 100 after 64 would fire a second time.
        select (1, s.number);
        sendCc (6, s.msb);
        if (s.number == 10)
            EXPECT_EQ (map->pendingAction.exchange (-1) == 11, s.fires);
        else
            EXPECT_EQ (value (tMute) != before, s.fires);
    }
}

TEST_F (NrpnFixture, PickupWorksPerNrpnSlotAndResetsWithTheGeneration)
{
    linkNrpn (1, 3, tResonance, MidiMap::makeFlags (0, 0, 1, false, true));
    setValue (tResonance, 0.8f);
    select (1, 3);
    sendCc (6, 10);
    EXPECT_NEAR (value (tResonance), 0.8f, tolerance);
    // Going from 10 to 120 crosses 0.8, so the fader catches although it lands well above it.
    sendCc (6, 120);
    EXPECT_NEAR (value (tResonance), 120 * 128 * x14, tolerance);

    map->generation.fetch_add (1);
    setValue (tResonance, 0.8f);
    // The last position before the reset was 120. If that were still remembered, the drop to 0
    // would cross 0.8 and catch, so the reset has to forget the position too.
    sendCc (6, 0);
    EXPECT_NEAR (value (tResonance), 0.8f, tolerance);
}

//==============================================================================
// Malformed input: bytes the framework does not clean up must stay inside the tables.
TEST_F (MapFixture, MalformedMessagesStayInBounds)
{
    // Channel 16 with number 127 is the highest slot, so a data byte used without its top bit
    // removed would index past the table.
    linkCc (16, 127, tResonance, MidiMap::learnedFlags);
    map->userLayer.noteTarget[(size_t) MidiMap::slotOf (16, 127)] = tMute + 1;
    setValue (tResonance, 0.2f);

    struct Case { const char* name; std::vector<int> bytes; float resonance; int program; };
    // The cases build on each other, so their order matters. The first raises the resonance to 1,
    // the second brings it to 0, and the rest must leave it there. Masking keeps the low seven
    // bits: 0xFF reads 127 and 0x80 reads 0, which also makes that note-on a note-off.
    const Case cases[] = {
        { "CC with data bytes above 0x7F is masked", { 0xBF, 0xFF, 0xFF }, 1.0f, -1 },
        { "masked value 0x80 reads 0", { 0xBF, 0xFF, 0x80 }, 0.0f, -1 },
        { "truncated CC", { 0xBF, 0x7F }, 0.0f, -1 },
        { "status alone", { 0xBF }, 0.0f, -1 },
        { "note-on with velocity 0x80 is velocity 0", { 0x9F, 0xFF, 0x80 }, 0.0f, -1 },
        { "truncated note-on", { 0x9F, 0x7F }, 0.0f, -1 },
        { "truncated program change", { 0xC0 }, 0.0f, -1 },
        { "program change above 127 is masked", { 0xC0, 0xFF }, 0.0f, 127 },
        { "sysex", { 0xF0, 0x7E, 0xBF, 0x7F, 0x7F, 0xF7 }, 0.0f, -1 },
        { "unterminated sysex", { 0xF0, 0xB0, 0x07 }, 0.0f, -1 },
        { "clock", { 0xF8 }, 0.0f, -1 },
        { "pitch bend", { 0xEF, 0xFF, 0xFF }, 0.0f, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MidiBuffer b;
        std::vector<juce::uint8> data (c.bytes.begin(), c.bytes.end());
        // The bytes go in raw with their true length, so messages that are too short reach
        // applyMidi as they are.
        b.addEvent (data.data(), (int) data.size(), 0);
        send (b);
        EXPECT_NEAR (value (tResonance), c.resonance, tolerance);
        // The mute link sits on note 127 of channel 16. The two note-ons there have velocity 0 or
        // none at all, so it must not switch.
        EXPECT_EQ (value (tMute), 0.0f);
        EXPECT_EQ (map->programChange.exchange (-1), c.program);
    }
}

TEST_F (MapFixture, ABlockOfClockMessagesCountsOneArrivalAndChangesNothingElse)
{
    juce::MidiBuffer b;
    for (int i = 0; i < 6; ++i)
        addBytes (b, { 0xF8 }, i);
    // Armed on purpose: clock messages count as MIDI that arrived, but they must neither finish
    // the learn nor leave a notice.
    map->startLearn (tResonance);
    send (b);
    EXPECT_EQ (map->arrivals.load(), 1);
    EXPECT_EQ (map->learnTarget.load(), tResonance);
    EXPECT_EQ (map->learnedNotice.load(), 0);
}

//==============================================================================
TEST_F (MapFixture, TheAudioPathDoesNotAllocate)
{
    // The links cover pickup, relative, toggle, 14-bit, action, note and NRPN, so one block runs
    // through all of these branches.
    linkCc (1, 7, tResonance, MidiMap::makeFlags (0, 0, 1, false, true));
    linkCc (1, 8, tCutoff, MidiMap::makeFlags (1, 0, 1, false, false));
    linkCc (1, 9, tMute, MidiMap::learnedFlags);
    linkCc (1, 10, tResonance, MidiMap::makeFlags (4, 0, 1, false, false));
    linkCc (1, 11, 100004, MidiMap::learnedFlags);
    map->userLayer.noteTarget[(size_t) MidiMap::slotOf (1, 60)] = tMute + 1;
    juce::ValueTree nrpn ("LINK");
    // NRPN 300 is 2 * 128 + 44, matching the values sent on CC 99 and CC 98 below. The number is
    // stored under the name "cc".
    nrpn.setProperty ("channel", 1, nullptr).setProperty ("cc", 300, nullptr).setProperty ("param", "padY", nullptr);
    map->readLink (nrpn, map->userLayer, MidiMap::Source::nrpn);
    map->nrpnLinkCount = 1;

    juce::MidiBuffer b;
    // The buffer is grown and filled before counting starts, so its own allocations are not
    // charged to applyMidi.
    b.ensureSize (1024);
    int t = 0;
    for (auto bytes : std::vector<std::vector<int>> {
             { 0x90, 61, 100 }, { 0xB0, 7, 100 }, { 0xB0, 8, 1 }, { 0xB0, 9, 127 }, { 0xB0, 10, 64 }, { 0xB0, 42, 5 },
             { 0xB0, 11, 127 }, { 0x90, 60, 90 }, { 0xC0, 4 }, { 0xB0, 99, 2 }, { 0xB0, 98, 44 },
             { 0xB0, 6, 64 }, { 0xB0, 38, 64 }, { 0xBF, 0xFF, 0xFF }, { 0xB0 }, { 0xF0, 1, 0xF7 },
             { 0xB0, 74, 10 } })
    {
        std::vector<juce::uint8> data (bytes.begin(), bytes.end());
        b.addEvent (data.data(), (int) data.size(), t++);
    }
    map->startLearn (tMute); // catches note 61; the rest runs mapped
    // Makes the block start with a pickup reset, so that path is measured too.
    map->generation.fetch_add (1);

    std::size_t allocations = 0;
    {
        // Counting is limited to this inner scope, and the result is copied out before it ends, so
        // the checks below may allocate freely.
        AllocationCounter counter;
        map->applyMidi (b);
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0u);
    // The notice is the slot plus one, so that 0 can mean nothing learned, with bit 0x10000
    // marking a note instead of a controller.
    EXPECT_EQ (map->learnedNotice.load(), (MidiMap::slotOf (1, 61) + 1) | 0x10000);
}
} // namespace
