/*
 * Learn mode is followed here from MIDI input to stored link: startLearn arms a target number,
 * applyMidi feeds the map a note or controller move, and the tests read its atomics to see what
 * was caught. Link cells hold the target plus one, so 0 means no link, while learnTarget holds the
 * bare target and returns to -1 once a learn completes. Earlier links are set up by writing cells
 * of userLayer and controllerLayer directly.
 */
#include "midimap/MidiMap.h"
#include "midimap/TestTargets.h"

#include <gtest/gtest.h>

using vesk::MidiMap;
using namespace vesk::test;

namespace
{
struct LearnFixture : ::testing::Test
{
    // Must stay above map, whose initialiser calls params.pointers(); members are destroyed in
    // reverse order, so the parameters outlive the map.
    TestTargets params;
    std::unique_ptr<MidiMap> map = std::make_unique<MidiMap> (params.pointers(), "VESK PELQUEN");

    // With persist off saveDefault writes nothing, which matters because this fixture sets up no
    // temporary home.
    void SetUp() override { map->persist = false; }
    void send (const juce::MidiBuffer& b) { map->applyMidi (b); }
    float value (int target) { return params[target].getValue(); }
};

// A note is learned only by targets a key can drive: toggles, two-way choices and actions.
struct NoteLearnCase
{
    const char* name;
    int target;
    bool learned;
};

// Action n is target 100000 + n, so 100008 is action 8. Learning does not check that the action
// exists: 100077 is caught, although a link read from XML is skipped once its action is past 12.
// Even 5000 can be armed, but no note is taken for it.
const NoteLearnCase noteLearnCases[] = {
    { "toggle", tMute, true },
    { "two-way choice", tKeys, true },
    { "action", 100008, true },
    { "unknown action number", 100077, true },
    { "continuous parameter", tResonance, false },
    { "eight-way choice", tPattern, false },
    { "pad axis", tPadX, false },
    { "no such target", 5000, false },
};

class NoteLearn : public LearnFixture, public ::testing::WithParamInterface<NoteLearnCase> {};

TEST_P (NoteLearn, LearnsOnlyWhatAKeyCanDrive)
{
    const auto& c = GetParam();
    map->startLearn (c.target);
    send (noteOn (3, 40));

    const int slot = MidiMap::slotOf (3, 40);
    if (c.learned)
    {
        EXPECT_EQ (map->userLayer.noteTarget[(size_t) slot].load(), c.target + 1);
        // The notice is the slot plus one, leaving 0 for "nothing learned"; bit 0x10000 tells a
        // note from a CC with the same slot.
        EXPECT_EQ (map->learnedNotice.load(), (slot + 1) | 0x10000);
        EXPECT_EQ (map->learnTarget.load(), -1);
        EXPECT_EQ (map->notesDuringLearn.load(), 0);
    }
    else
    {
        EXPECT_EQ (map->userLayer.noteTarget[(size_t) slot].load(), 0);
        EXPECT_EQ (map->learnedNotice.load(), 0);
        EXPECT_EQ (map->learnTarget.load(), c.target) << "the learn keeps waiting";
        EXPECT_EQ (map->notesDuringLearn.load(), 1);
    }
}

// GoogleTest names may hold only letters, digits and underscores, so "two-way choice" becomes
// two_way_choice.
INSTANTIATE_TEST_SUITE_P (Learn, NoteLearn, ::testing::ValuesIn (noteLearnCases),
                          [] (const auto& info) { return juce::String (info.param.name).replaceCharacters (" -", "__").toStdString(); });

TEST_F (LearnFixture, ANoteDuringALearnStillPlaysItsOwnLinkAndTheNextCcIsLearned)
{
    map->userLayer.noteTarget[(size_t) MidiMap::slotOf (1, 60)] = tMute + 1;
    params[tResonance].setValueNotifyingHost (0.4f);
    map->startLearn (tResonance);

    send (noteOn (1, 60));
    EXPECT_EQ (value (tMute), 1.0f);
    EXPECT_EQ (map->notesDuringLearn.load(), 1);

    // Had this move also been applied, 127 would have pushed resonance to 1.0. Staying at 0.4
    // shows that the catching move is swallowed; the next one, with value 0, is the first to act.
    send (cc (1, 74, 127));
    EXPECT_EQ (map->learnTarget.load(), -1);
    EXPECT_EQ (map->learnedNotice.load(), MidiMap::slotOf (1, 74) + 1);
    EXPECT_NEAR (value (tResonance), 0.4f, 1e-6f) << "the caught move does nothing else";

    send (cc (1, 74, 0));
    EXPECT_NEAR (value (tResonance), 0.0f, 1e-6f);
}

TEST_F (LearnFixture, AnyControllerNumberIsLearnedAsAPlainCc)
{
    // By the MIDI standard 98 and 99 select an NRPN and 6 and 38 carry its data, so these must not
    // be held back from a learn. 0 and 127 are the ends of the controller range.
    for (int number : { 98, 99, 6, 38, 0, 127 })
    {
        SCOPED_TRACE (number);
        map->nrpnLinkCount = 0;
        map->startLearn (100002);
        send (cc (2, number, 1));
        const int slot = MidiMap::slotOf (2, number);
        EXPECT_EQ (map->userLayer.ccTarget[(size_t) slot].load(), 100003);
        EXPECT_EQ (map->userLayer.ccFlags[(size_t) slot].load(), MidiMap::learnedFlags);
        // Exchanging with 0 clears the notice, so the next round can't pass on an old one.
        EXPECT_EQ (map->learnedNotice.exchange (0), slot + 1);
    }
}

TEST_F (LearnFixture, LearningACcHidesTheControllerMapsLinkOnThatCc)
{
    const int slot = MidiMap::slotOf (1, 20);
    map->controllerLayer.ccTarget[(size_t) slot] = tCutoff + 1;
    // The arguments are mode, range start, range end, invert and pickup. A mode other than 0 makes
    // it visible if learning wiped the flags too.
    map->controllerLayer.ccFlags[(size_t) slot] = MidiMap::makeFlags (1, 0, 1, false, false);

    map->startLearn (tResonance);
    send (cc (1, 20, 5));

    EXPECT_EQ (map->controllerLayer.ccTarget[(size_t) slot].load(), 0);
    EXPECT_EQ (map->controllerLayer.ccFlags[(size_t) slot].load(), MidiMap::makeFlags (1, 0, 1, false, false))
        << "only the target cell goes";
    EXPECT_EQ (map->userLayer.ccTarget[(size_t) slot].load(), tResonance + 1);
}

TEST_F (LearnFixture, LearningANoteTheControllerMapUsesKeepsBothAndTheLearnedOneWins)
{
    const int slot = MidiMap::slotOf (1, 36);
    map->controllerLayer.noteTarget[(size_t) slot] = 100004 + 1;
    map->startLearn (tMute);
    // This first note is spent on the learn. The second shows which link answers: mute goes on and
    // no action is left pending, though the controller map's cell still holds 100005.
    send (noteOn (1, 36));
    EXPECT_EQ (map->controllerLayer.noteTarget[(size_t) slot].load(), 100005);
    send (noteOn (1, 36));
    EXPECT_EQ (value (tMute), 1.0f);
    EXPECT_EQ (map->pendingAction.load(), -1);
}

TEST_F (LearnFixture, ALearnedTargetMovesToTheNewControl)
{
    // The target is reached from a learned CC, a learned note, a map CC, a map note and a map NRPN.
    map->userLayer.ccTarget[(size_t) MidiMap::slotOf (1, 10)] = tMute + 1;
    map->userLayer.noteTarget[(size_t) MidiMap::slotOf (1, 50)] = tMute + 1;
    map->controllerLayer.ccTarget[(size_t) MidiMap::slotOf (2, 11)] = tMute + 1;
    map->controllerLayer.noteTarget[(size_t) MidiMap::slotOf (2, 51)] = tMute + 1;
    map->controllerLayer.nrpn[0].target = tMute + 1;
    map->controllerLayer.nrpn[0].key = MidiMap::nrpnKey (1, 400);
    map->userLayer.ccTarget[(size_t) MidiMap::slotOf (1, 12)] = tCutoff + 1; // another target stays

    map->startLearn (tMute);
    // Completing the learn clears the five older routes to tMute in both layers. Value 0 is enough
    // to be caught, since a learn looks at the control and not at its position.
    send (cc (5, 30, 0));

    const auto links = map->getLinks();
    ASSERT_EQ (links.size(), 2u);
    EXPECT_EQ (links[0].number, 12);
    EXPECT_EQ (links[1].channel, 5);
    EXPECT_EQ (links[1].number, 30);
    EXPECT_EQ (links[1].target, tMute);

    send (cc (1, 10, 127));
    send (noteOn (2, 51));
    EXPECT_EQ (value (tMute), 0.0f) << "the old controls no longer reach it";
    send (cc (5, 30, 127));
    EXPECT_EQ (value (tMute), 1.0f);
}

// A learn armed again between the audio thread reading the target and clearing it
// must survive: this target re-arms the map for another target while it is asked
// whether a key can drive it, which is the moment in between.
struct RearmingToggle : juce::AudioParameterBool
{
    RearmingToggle() : juce::AudioParameterBool (juce::ParameterID { "t1Mute", 1 }, "I MUTE", false) {}
    bool isBoolean() const override
    {
        // The exchange lets this happen once; without it, later questions would arm the map again
        // and the final check for -1 could fail.
        if (map != nullptr && std::exchange (rearm, false))
            map->learnTarget = tResonance;
        return true;
    }
    MidiMap* map = nullptr;
    mutable bool rearm = true;
};

TEST (LearnRace, ALearnArmedAgainInTheSameInstantSurvives)
{
    TestTargets params;
    auto pointers = params.pointers();
    RearmingToggle toggle;
    pointers[tMute] = &toggle;
    MidiMap map (pointers, "VESK PELQUEN");
    map.persist = false;
    // Set after the map is built, so an isBoolean call made during construction would find a null
    // map and leave rearm unspent.
    toggle.map = &map;

    map.startLearn (tMute);
    map.applyMidi (noteOn (1, 60));

    // The note still completes the learn it was caught for. The map may then clear learnTarget
    // only if it still holds tMute; a plain store of -1 would wipe out the newer tResonance.
    EXPECT_EQ (map.userLayer.noteTarget[(size_t) MidiMap::slotOf (1, 60)].load(), tMute + 1);
    EXPECT_EQ (map.learnTarget.load(), tResonance) << "the newer learn is still armed";

    map.applyMidi (cc (1, 1, 3));
    EXPECT_EQ (map.learnTarget.load(), -1);
    EXPECT_EQ (map.userLayer.ccTarget[(size_t) MidiMap::slotOf (1, 1)].load(), tResonance + 1);
}
} // namespace
