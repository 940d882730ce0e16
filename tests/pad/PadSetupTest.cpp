/*
 * Pins down what the instrument hands to the pad engine and what the engine makes of it on a new
 * or an existing state. The first tests look at plain data: which parameters can be pad targets,
 * their group headings, and the Setup built from them. The later ones start an engine and read the
 * PAD node, where the pad's settings live. Positions in the target list, called slots here, are
 * not parameter indexes: slot s stands for the parameter at padTargetIndexes()[s].
 */
#include "PadRig.h"

#include <gtest/gtest.h>

#include <set>

using namespace vesk;
using namespace vesk::pelquen;

namespace
{
TEST (PadTargets, KeepsTheContinuousParametersOnly)
{
    const auto& list = padTargetIndexes();
    ASSERT_EQ (list.size(), 169u);
    // Slots follow parameter order; a change of order would shift the slot of every target behind
    // it.
    EXPECT_TRUE (std::is_sorted (list.begin(), list.end()));

    const std::set<int> kept (list.begin(), list.end());
    for (int i = 0; i < kNumParams; ++i)
    {
        SCOPED_TRACE (getParamSpec (i).id);
        const int kind = getParamSpec (i).kind;
        // This goes one way only: toggles and choices must be out, but a parameter of another kind
        // need not be in. The table below settles single cases.
        if (kind == kToggle || kind == kChoice)
            EXPECT_EQ (kept.count (i), 0u);
    }

    // Pairs that are easily confused stand on both sides of the line: kOsc1Fine is a target where
    // kOsc1Tune is not, and kSwing is one where kTempo is not.
    struct Case { int index; bool in; };
    const Case cases[] = {
        { paramIndex (0, kNote), false },     { paramIndex (3, kNote), false },
        { paramIndex (1, kOsc1Tune), false }, { paramIndex (2, kOsc2Tune), false },
        { kPattern, false },                  { kVivuriPos, false },
        { kVivuriPadX, false },               { kVivuriPadY, false },
        { kTempo, false },                    { kSwing, true },
        { kEchoFeedback, true },              { kSpaceLevel, true },
        { kOutput, true },                    { paramIndex (0, kFold1), true },
        { paramIndex (2, kFilterFm), true },  { paramIndex (3, kResBass), true },
        { paramIndex (0, kOsc1Fine), true },  { paramIndex (3, kCutoff), true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (getParamSpec (c.index).id);
        // The set holds an index once at most, so the count is 0 or 1 and compares directly with
        // the flag.
        EXPECT_EQ (kept.count (c.index) == 1, c.in);
    }
}

TEST (PadTargets, GroupHeadings)
{
    // Track numbers count from 0, so track 2 reads TRACK III. A per-track entry is listed under
    // its track even when its subject has a group of its own: kSpaceSize belongs to ECHO SPACE,
    // but kSpace of track 1 to TRACK II. An empty heading is a valid answer, as for kSwing.
    struct Case { int index; const char* heading; };
    const Case cases[] = {
        { kSwing, "" },
        { kEchoFeedback, "ECHO SPACE" },
        { kSpaceSize, "ECHO SPACE" },
        { kOverdrive, "THE MIXER" },
        { kOutput, "THE MIXER" },
        { paramIndex (0, kVelocity), "TRACK I" },
        { paramIndex (2, kCutoff), "TRACK III" },
        { paramIndex (1, kSpace), "TRACK II" },
        { paramIndex (3, kResBass), "TRACK IV" },
        { paramIndex (0, kFold1), "TRACK I" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (getParamSpec (c.index).id);
        EXPECT_EQ (padGroupOfIndex (c.index), juce::String (c.heading));
    }
}

TEST (PadSetup, InstrumentSetupOnATree)
{
    test::PadRig rig;
    // No engine is made here: the Setup is built from the tree alone.
    const auto setup = makePadSetup (rig.apvts);
    ASSERT_EQ (setup.targets.size(), 169u);
    const auto& indexes = padTargetIndexes();
    // Target, index list and group name must agree slot by slot, since the engine refers to
    // targets by slot.
    for (size_t s = 0; s < indexes.size(); ++s)
    {
        SCOPED_TRACE ((int) s);
        EXPECT_EQ (setup.targets[s]->getParameterID(), getParamSpec (indexes[s]).id);
        EXPECT_EQ (setup.groupName ((int) s), padGroupOfIndex (indexes[s]));
    }
    // Slots run from 0 to 168, so -1 and 169 are the nearest values outside; both give an empty
    // name and no failure.
    EXPECT_EQ (setup.groupName (-1), "");
    EXPECT_EQ (setup.groupName (169), "");
    EXPECT_EQ (setup.idPrefix, "pad");
    EXPECT_TRUE (setup.showRandom);
    EXPECT_EQ (setup.builtIns.size(), 9u);

    // The path is only put together and compared; nothing is read or written there.
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    EXPECT_EQ (setup.userFile, music.getChildFile ("Kelmoria/VESK PELQUEN/Pad Templates.xml"));
}

TEST (PadSetup, BuiltInTemplates)
{
    const auto tr = [] (int track, int entry) { return getParamSpec (paramIndex (track, entry)).id; };
    const auto g = [] (int index) { return getParamSpec (index).id; };
    // The flag corners says which set the four ids belong to: the corner targets c when true, the
    // axis targets t when false. down0 is the expected d[0]; the other three must be false in
    // every template.
    struct Case { const char* name; bool corners; juce::String ids[4]; bool down0; };
    const Case cases[] = {
        { "THE TAIL (I)", false, { tr (0, kCutoff), tr (0, kResonance), tr (0, kDrive), tr (0, kEnvAmount) }, false },
        { "THE TAIL (II)", false, { tr (1, kCutoff), tr (1, kResonance), tr (1, kDrive), tr (1, kEnvAmount) }, false },
        { "FOUR CUTOFFS", false, { tr (0, kCutoff), tr (1, kCutoff), tr (2, kCutoff), tr (3, kCutoff) }, false },
        { "FOUR LEVELS", false, { tr (0, kLevel), tr (1, kLevel), tr (2, kLevel), tr (3, kLevel) }, false },
        { "THE BOTTOM", false, { tr (0, kWeight), tr (0, kSub), tr (0, kThump), tr (0, kGlide) }, false },
        { "THE SENDS", false, { tr (2, kEcho), tr (3, kEcho), tr (2, kSpace), tr (3, kSpace) }, false },
        { "TIME AND SPACE", false, { g (kEchoFeedback), g (kEchoLevel), g (kSpaceLevel), g (kSpaceDecay) }, false },
        { "INTO THE STING", true, { tr (0, kCutoff), tr (0, kResonance), tr (0, kDrive), g (kOverdrive) }, false },
        { "INTO THE CAVE", true, { tr (0, kCutoff), tr (0, kWeight), g (kSpaceLevel), tr (0, kDrift) }, true },
    };
    const auto builtIns = padBuiltInTemplates();
    // Equal counts make it safe to index both lists with k, which also fixes the order of the
    // templates.
    ASSERT_EQ (builtIns.size(), std::size (cases));
    const std::set<int> kept (padTargetIndexes().begin(), padTargetIndexes().end());
    for (size_t k = 0; k < builtIns.size(); ++k)
    {
        const auto& t = builtIns[k];
        const auto& c = cases[k];
        SCOPED_TRACE (c.name);
        EXPECT_EQ (t.name, c.name);
        EXPECT_EQ (t.corners, c.corners);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (c.corners ? t.c[i] : t.t[i], c.ids[i]);
            // A built-in template fills one set only, so the other must be blank: FOUR CUTOFFS has
            // no corner ids, INTO THE CAVE no axis ids.
            EXPECT_TRUE ((c.corners ? t.t[i] : t.c[i]).isEmpty());
            EXPECT_EQ (t.d[i], i == 0 && c.down0);
        }
    }
}

// Whichever template comes first in the Setup is what a fresh state starts with,
// put in place without an undo step.
TEST (PadSetup, FirstStartAppliesTheFirstTemplateWithoutUndo)
{
    const auto builtIns = padBuiltInTemplates();
    for (const auto& first : builtIns)
    {
        SCOPED_TRACE (first.name);
        // A new rig for each template, because a PAD node left from the round before would no
        // longer be a first start.
        test::PadRig rig;
        auto setup = makePadSetup (rig.apvts);
        // With a single entry in the list, each built-in in turn becomes the first one.
        setup.builtIns = { first };
        auto& pad = rig.make (std::move (setup));

        // The node is there as soon as make returns, before any tick.
        const auto node = rig.padNode();
        ASSERT_TRUE (node.isValid());
        EXPECT_FALSE (rig.undo.canUndo());
        // Together with canUndo this also covers actions that were recorded in a transaction still
        // open.
        EXPECT_EQ (rig.undo.getNumActionsInCurrentTransaction(), 0);
        EXPECT_EQ (pad.templateName(), first.name);
        EXPECT_EQ (pad.isCorners(), first.corners);
        for (int i = 0; i < 4; ++i)
        {
            // A property that is absent reads as empty text, so for the set the template leaves
            // blank this holds whether or not the property was written.
            EXPECT_EQ (node["t" + juce::String (i)].toString(), first.t[i]);
            EXPECT_EQ (node["c" + juce::String (i)].toString(), first.c[i]);
            EXPECT_EQ (pad.cornerDown (i), first.d[i]);
            const int slot = pad.target (i);
            // Must stop the test here: a negative slot cast to size_t below would index far
            // outside the targets.
            ASSERT_GE (slot, 0);
            EXPECT_EQ (pad.setup.targets[(size_t) slot]->getParameterID(), first.corners ? first.c[i] : first.t[i]);
        }
        // Settings the template does not carry stay absent and read as their defaults.
        for (const char* absent : { "on", "hold", "drive", "rate", "shape", "size" })
            EXPECT_FALSE (node.hasProperty (absent)) << absent;
        EXPECT_TRUE (pad.isOn());
        EXPECT_FALSE (pad.isHold());
        EXPECT_FALSE (pad.isDriveOn());
        EXPECT_EQ (pad.driveRate(), 2);
        EXPECT_EQ (pad.driveShape(), 0);
        EXPECT_FLOAT_EQ (pad.driveSize(), 0.7f);
    }
}

TEST (PadSetup, EnsureSetupLeavesAnExistingPadNodeAlone)
{
    // One key, t0 or c0, is enough to mark the node as already set up, whatever its value.
    struct Case { const char* key; juce::var value; };
    const Case cases[] = {
        { "t0", juce::String() },          // present but empty still counts
        { "c0", juce::String() },
        { "t0", juce::String ("swing") },
        { "c0", juce::String ("t1Cutoff") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key + juce::String (" = '") + c.value.toString() + "'");
        test::PadRig rig;
        // The node has to exist before make, since the engine's constructor already fills a state
        // that has none.
        auto node = rig.apvts.state.getOrCreateChildWithName ("PAD", nullptr);
        node.setProperty (c.key, c.value, nullptr);
        // A deep copy. A plain ValueTree copy would share the node's data, and the comparison
        // below could never fail.
        const auto before = node.createCopy();

        auto& pad = rig.make();
        // The constructor, this direct call and a tick each get a chance to change the node before
        // it is compared.
        pad.ensureSetup();
        rig.tick();
        EXPECT_TRUE (rig.padNode().isEquivalentTo (before));
        // getChildWithName returns the first match only, so a second PAD node would stay unseen
        // without this count.
        int padNodes = 0;
        for (const auto& child : rig.apvts.state)
            padNodes += child.hasType ("PAD") ? 1 : 0;
        EXPECT_EQ (padNodes, 1);
        EXPECT_EQ (pad.templateName(), "");
    }
}
} // namespace
