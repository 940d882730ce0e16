/*
 * Describes one instrument to the generic pad engine: which parameters the pad may move, how they
 * are grouped, which templates come ready-made and where the user's own are kept. Everything
 * starts from indexes into the parameter table and is turned into ids or parameter pointers here.
 * makePadSetup gathers it all, and the position of a parameter in its target list becomes the slot
 * number the engine works with.
 */
#include "pad/PelquenPadSetup.h"

#include "model/PelquenParams.h"

namespace vesk::pelquen
{
namespace
{
bool isPadTarget (int index)
{
    const auto& param = getParamSpec (index);
    if (param.kind != kReal && param.kind != kInteger)
        return false;
    // The range test relies on the table order: everything placed between kMixLock and kTempo is
    // kept off the pad.
    if (index == kPattern || (index >= kMixLock && index <= kTempo))
        return false;
    // NOTE and the two tunings stay off the pad.
    const int entry = entryOfIndex (index);
    return entry != kNote && entry != kOsc1Tune && entry != kOsc2Tune;
}

// An index outside the table is pulled to its first or last entry, so the lookup stays in range.
juce::String idOf (int index) { return getParamSpec (juce::jlimit (0, kNumParams - 1, index)).id; }

pad::Template axesTemplate (const char* name, int x, int y, int z, int w)
{
    pad::Template t;
    t.name = name;
    const int ids[4] = { x, y, z, w };
    for (int i = 0; i < 4; ++i)
        t.t[i] = idOf (ids[i]);
    return t;
}

// Only corner 0, at the top left, can pull down here; the other three keep the default and pull
// up. The axis ids stay empty.
pad::Template cornersTemplate (const char* name, int c0, int c1, int c2, int c3, bool down0)
{
    pad::Template t;
    t.name = name;
    t.corners = true;
    const int ids[4] = { c0, c1, c2, c3 };
    for (int i = 0; i < 4; ++i)
        t.c[i] = idOf (ids[i]);
    t.d[0] = down0;
    return t;
}
} // namespace

const std::vector<int>& padTargetIndexes()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<int> list = [] {
        std::vector<int> v;
        for (int i = 0; i < kNumParams; ++i)
            if (isPadTarget (i))
                v.push_back (i);
        return v;
    }();
    return list;
}

juce::String padGroupOfIndex (int index)
{
    const int track = trackOfIndex (index);
    if (track >= 0)
        return "TRACK " + getTrackName (track);
    if (index >= kEchoOn && index <= kSpaceLevel)
        return "ECHO SPACE";
    if (index >= kOverdrive && index <= kOutput)
        return "THE MIXER";
    return {};
}

std::vector<pad::Template> padBuiltInTemplates()
{
    // Turns a track and an entry into a table index. Entries that belong to no track, such as
    // kSpaceLevel, are used below as they are.
    const auto tr = [] (int track, int entry) { return paramIndex (track, entry); };
    return {
        axesTemplate ("THE TAIL (I)", tr (0, kCutoff), tr (0, kResonance), tr (0, kDrive), tr (0, kEnvAmount)),
        axesTemplate ("THE TAIL (II)", tr (1, kCutoff), tr (1, kResonance), tr (1, kDrive), tr (1, kEnvAmount)),
        axesTemplate ("FOUR CUTOFFS", tr (0, kCutoff), tr (1, kCutoff), tr (2, kCutoff), tr (3, kCutoff)),
        axesTemplate ("FOUR LEVELS", tr (0, kLevel), tr (1, kLevel), tr (2, kLevel), tr (3, kLevel)),
        axesTemplate ("THE BOTTOM", tr (0, kWeight), tr (0, kSub), tr (0, kThump), tr (0, kGlide)),
        axesTemplate ("THE SENDS", tr (2, kEcho), tr (3, kEcho), tr (2, kSpace), tr (3, kSpace)),
        axesTemplate ("TIME AND SPACE", kEchoFeedback, kEchoLevel, kSpaceLevel, kSpaceDecay),
        cornersTemplate ("INTO THE STING", tr (0, kCutoff), tr (0, kResonance), tr (0, kDrive), kOverdrive, false),
        cornersTemplate ("INTO THE CAVE", tr (0, kCutoff), tr (0, kWeight), kSpaceLevel, tr (0, kDrift), true),
    };
}

juce::File padTemplatesFile()
{
    // The parent of the user preset folder.
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory)
        .getChildFile ("Kelmoria")
        .getChildFile ("VESK PELQUEN")
        .getChildFile ("Pad Templates.xml");
}

pad::Engine::Setup makePadSetup (juce::AudioProcessorValueTreeState& apvts)
{
    pad::Engine::Setup s;
    // Runs parallel to s.targets. A parameter missing from the tree is skipped in both, so slot
    // numbers still lead to the right group name.
    std::vector<int> kept;
    for (const int index : padTargetIndexes())
    {
        auto* p = apvts.getParameter (getParamSpec (index).id);
        jassert (p != nullptr); // the tree must hold the whole table
        if (p == nullptr)
            continue;
        s.targets.push_back (p);
        kept.push_back (index);
    }
    // Holds its own copy of kept, because the function object outlives this call.
    s.groupName = [kept] (int slot) {
        if (slot < 0 || slot >= (int) kept.size())
            return juce::String();
        return padGroupOfIndex (kept[(size_t) slot]);
    };
    s.builtIns = padBuiltInTemplates();
    s.userFile = padTemplatesFile();
    s.showRandom = true;
    s.idPrefix = "pad";
    return s;
}
} // namespace vesk::pelquen
