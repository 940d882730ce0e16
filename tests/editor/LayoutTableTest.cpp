/*
 * Pins the editor's layout functions to rectangles written out by hand, so that a changed formula
 * or constant shows up as a wrong number. Sections are checked first, then the per-track entries,
 * the slots and the open panels; the section rectangles serve later tests as frames that the
 * controls must lie inside. slotBounds takes a wordmark width and a pad flag and returns an
 * optional, empty where a slot has no place in that layout. The tests share nothing but one
 * constant table, so they need no order among themselves.
 */
#include "editor/LayoutTable.h"

#include "model/PelquenParams.h"

#include <gtest/gtest.h>

#include <map>

using namespace vesk::pelquen;
using namespace vesk::pelquen::layout;
using R = juce::Rectangle<int>;

namespace
{
// The resulting rectangles, written out as numbers (not as the rules that give them).
const std::map<int, R>& expectedEntries()
{
    // Built on the first call and then handed out by reference. A map keeps one rectangle per key,
    // so a repeated entry would be dropped and the size check against kNumTrackEntries would
    // notice. The kOsc2 knobs lie 52 below those of kOsc1 (94 to 146), the kLfo2 knobs 56 below
    // those of kLfo1 (542 to 598).
    static const std::map<int, R> m {
        { kOsc1Wave, { 790, 100, 70, 22 } }, { kOsc1Tune, { 870, 94, 30, 30 } }, { kOsc1Fine, { 912, 94, 30, 30 } },
        { kOsc1Pw, { 954, 94, 30, 30 } }, { kOsc1Level, { 996, 94, 30, 30 } }, { kFold1, { 1038, 94, 30, 30 } },
        { kOsc2Wave, { 790, 152, 70, 22 } }, { kOsc2Tune, { 870, 146, 30, 30 } }, { kOsc2Fine, { 912, 146, 30, 30 } },
        { kOsc2Pw, { 954, 146, 30, 30 } }, { kOsc2Level, { 996, 146, 30, 30 } }, { kFold2, { 1038, 146, 30, 30 } },
        { kSub, { 1082, 94, 30, 30 } }, { kNoise, { 1082, 146, 30, 30 } }, { kSync, { 1120, 98, 42, 22 } },

        { kCutoff, { 770, 250, 54, 54 } }, { kResonance, { 836, 250, 54, 54 } }, { kDrive, { 906, 248, 30, 30 } },
        { kKey, { 956, 248, 30, 30 } }, { kEnvAmount, { 1006, 248, 30, 30 } }, { kFilterFm, { 931, 306, 28, 28 } },
        { kResBass, { 981, 306, 28, 28 } }, { kF2Type, { 1066, 254, 92, 22 } }, { kF2Freq, { 1070, 292, 32, 32 } },
        { kF2Res, { 1120, 292, 32, 32 } },

        { kFAttack, { 838, 396, 28, 28 } }, { kFDecay, { 884, 396, 28, 28 } }, { kFSustain, { 930, 396, 28, 28 } },
        { kFRelease, { 976, 396, 28, 28 } }, { kAAttack, { 838, 442, 28, 28 } }, { kADecay, { 884, 442, 28, 28 } },
        { kASustain, { 930, 442, 28, 28 } }, { kARelease, { 976, 442, 28, 28 } }, { kVca, { 1066, 402, 92, 22 } },

        { kLfo1Wave, { 68, 548, 76, 22 } }, { kLfo1Sync, { 152, 548, 76, 22 } }, { kLfo1Rate, { 240, 542, 32, 32 } },
        { kLfo1Depth, { 290, 542, 32, 32 } }, { kLfo1Dest, { 340, 548, 160, 22 } },
        { kLfo2Wave, { 68, 604, 76, 22 } }, { kLfo2Sync, { 152, 604, 76, 22 } }, { kLfo2Rate, { 240, 598, 32, 32 } },
        { kLfo2Depth, { 290, 598, 32, 32 } }, { kLfo2Dest, { 340, 604, 160, 22 } },

        { kWeight, { 546, 560, 36, 36 } }, { kThump, { 592, 560, 36, 36 } }, { kGlide, { 638, 560, 36, 36 } },
        { kDrift, { 684, 560, 36, 36 } },

        { kNote, { 754, 546, 34, 34 } }, { kVelocity, { 806, 546, 34, 34 } }, { kLength, { 858, 552, 64, 22 } },
        { kLevel, { 938, 546, 34, 34 } }, { kPan, { 990, 546, 34, 34 } }, { kEcho, { 1042, 546, 34, 34 } },
        { kSpace, { 1094, 546, 34, 34 } }, { kMute, { 858, 608, 64, 22 } },
    };
    return m;
}

// Gives the panel an entry must lie in. The range tests lean on the order of the entry enum: a
// value inserted between kOsc1Wave and kNoise counts as part of oscSection without a change here.
Section sectionOfEntry (int e)
{
    // The first match wins, so these four go to bottomSection even if their values fall inside one
    // of the ranges below.
    if (e == kDrift || e == kWeight || e == kThump || e == kGlide) return bottomSection;
    if ((e >= kOsc1Wave && e <= kNoise) || e == kFold1 || e == kFold2 || e == kSync) return oscSection;
    if ((e >= kCutoff && e <= kF2Res) || e == kFilterFm || e == kResBass) return filterSection;
    if (e >= kFAttack && e <= kVca) return envelopesSection;
    if (e >= kLfo1Wave && e <= kLfo2Dest) return lfoSection;
    // Whatever no test above claims, a newly added entry included, is expected in trackSection; if
    // its rectangle lies elsewhere, the containment check fails.
    return trackSection;
}
} // namespace

TEST (LayoutTable, SectionsAreTheTwelvePanels)
{
    // Indexed by the Section value, so the rows must keep the order of that enum.
    const R expected[] {
        { 24, 64, 716, 440 }, { 752, 64, 424, 150 }, { 752, 220, 424, 140 }, { 752, 366, 424, 138 },
        { 24, 512, 500, 150 }, { 532, 512, 200, 150 }, { 740, 512, 436, 150 }, { 24, 670, 330, 224 },
        { 362, 670, 300, 224 }, { 670, 670, 130, 224 }, { 808, 670, 368, 224 }, { 24, 902, 1152, 186 },
    };
    for (int s = 0; s < kNumSections; ++s)
    {
        EXPECT_EQ (sectionBounds ((Section) s), expected[s]) << s;
        EXPECT_TRUE (R (0, 0, kSurfaceWidth, kSurfaceHeight).contains (expected[s]));
        // Looking only at lower-numbered sections meets each pair once and never compares a
        // section with itself, which would intersect.
        for (int o = 0; o < s; ++o)
            EXPECT_FALSE (sectionBounds ((Section) s).intersects (sectionBounds ((Section) o))) << s << " and " << o;
    }
}

TEST (LayoutTable, EveryVoiceControlHasItsPlaceInItsPanel)
{
    // Stops the test before the loop if the table has the wrong size. With the size right, finding
    // every e from 0 up means exactly one row per entry; a missing key would make at() throw.
    ASSERT_EQ ((int) expectedEntries().size(), kNumTrackEntries);
    for (int e = 0; e < kNumTrackEntries; ++e)
    {
        SCOPED_TRACE (getTrackSpec (e).name);
        const auto r = trackEntryBounds (e);
        EXPECT_EQ (r, expectedEntries().at (e));
        EXPECT_TRUE (sectionBounds (sectionOfEntry (e)).contains (r));
        // Rectangles that merely share an edge do not intersect in JUCE, so controls may touch but
        // not overlap.
        for (int o = 0; o < e; ++o)
            EXPECT_FALSE (r.intersects (trackEntryBounds (o))) << "overlaps " << getTrackSpec (o).name;
    }
}

TEST (LayoutTable, TrackKeysSitUnderTheScorpionView)
{
    // The view ends at y 456 (94 + 362), which leaves 10 free above the keys at 466.
    const auto view = *slotBounds (Slot::scorpionView, 0, false);
    EXPECT_EQ (view, R (36, 94, 692, 362));
    // A step of 96 with keys 88 wide leaves 8 between neighbours; the last key ends at 414 (326 +
    // 88), well inside the panel.
    const int xs[] { 38, 134, 230, 326 };
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (trackKeyBounds (k), R (xs[k], 466, 88, 24));
        EXPECT_TRUE (sectionBounds (scorpionSection).contains (trackKeyBounds (k)));
        EXPECT_FALSE (trackKeyBounds (k).intersects (view));
    }
}

TEST (LayoutTable, TopBarFollowsTheWordmarkWidth)
{
    // With no text only the fixed 16.5 remains, rounded up to 17. Otherwise the two text widths
    // are added, scaled by 15 / 48, and the fixed part comes on top before the rounding.
    EXPECT_EQ (wordmarkWidth (0.0f, 0.0f), 17);
    EXPECT_EQ (wordmarkWidth (200.0f, 400.0f), 204); // 600 * 15 / 48 = 187.5, + 16.5
    EXPECT_EQ (wordmarkWidth (200.0f, 401.0f), 205); // 204.3125 rounds up

    // The left group's numbers below hold for this width: nameSpot is 188 wide (180 + 8) and
    // prevPreset starts at 218 (180 + 38).
    const int w = 180;
    EXPECT_EQ (*slotBounds (Slot::nameSpot, w, false), R (20, 12, 188, 32));
    EXPECT_EQ (*slotBounds (Slot::prevPreset, w, false), R (218, 16, 24, 26));
    EXPECT_EQ (*slotBounds (Slot::preset, w, false), R (268, 14, 220, 30));
    EXPECT_EQ (*slotBounds (Slot::nextPreset, w, false), R (490, 16, 24, 26));
    EXPECT_EQ (*slotBounds (Slot::save, w, false), R (522, 17, 46, 24));

    // A wider wordmark moves the four keys together.
    for (auto s : { Slot::prevPreset, Slot::preset, Slot::nextPreset, Slot::save })
        EXPECT_EQ (*slotBounds (s, w + 13, false), slotBounds (s, w, false)->translated (13, 0));

    struct Fixed { Slot s; R r; };
    // Seven keys stand edge to edge in steps of 26, from 968 to 1124. The last starts at 1151, not
    // 1150, so the row cannot be rebuilt from the step alone.
    const Fixed right[] {
        { Slot::random, { 968, 16, 26, 26 } }, { Slot::undo, { 994, 16, 26, 26 } }, { Slot::redo, { 1020, 16, 26, 26 } },
        { Slot::history, { 1046, 16, 26, 26 } }, { Slot::reset, { 1072, 16, 26, 26 } }, { Slot::wxyz, { 1098, 16, 26, 26 } },
        { Slot::midi, { 1124, 16, 26, 26 } }, { Slot::skin, { 1151, 16, 26, 26 } },
    };
    for (const auto& f : right)
        EXPECT_EQ (*slotBounds (f.s, w, false), f.r) << (int) f.s;
}

TEST (LayoutTable, SectionControlsOfTheLowerBands)
{
    struct Fixed { Slot s; R r; Section in; };
    // Each row also names the section its slot belongs to, so a rectangle copied correctly into
    // the wrong panel still fails.
    const Fixed cases[] {
        { Slot::seq, { 38, 702, 52, 22 }, sequenceSection }, { Slot::rec, { 96, 702, 46, 22 }, sequenceSection },
        { Slot::play, { 146, 702, 46, 22 }, sequenceSection }, { Slot::stop, { 196, 702, 46, 22 }, sequenceSection },
        { Slot::swing, { 278, 698, 30, 30 }, sequenceSection }, { Slot::tempo, { 314, 698, 30, 30 }, sequenceSection },
        { Slot::patternA, { 38, 742, 34, 22 }, sequenceSection }, { Slot::patternH, { 304, 742, 34, 22 }, sequenceSection },
        { Slot::steps, { 42, 784, 30, 30 }, sequenceSection }, { Slot::speed, { 88, 788, 70, 22 }, sequenceSection },
        { Slot::fill, { 170, 788, 54, 22 }, sequenceSection }, { Slot::keys, { 232, 788, 98, 22 }, sequenceSection },
        { Slot::copy, { 78, 838, 64, 22 }, sequenceSection }, { Slot::paste, { 150, 838, 64, 22 }, sequenceSection },
        { Slot::clear, { 222, 838, 64, 22 }, sequenceSection },

        { Slot::echoKey, { 376, 702, 64, 22 }, echoSpaceSection }, { Slot::echoType, { 448, 702, 92, 22 }, echoSpaceSection },
        { Slot::echoTime, { 548, 702, 72, 22 }, echoSpaceSection }, { Slot::echoFeedback, { 436, 734, 34, 34 }, echoSpaceSection },
        { Slot::echoLevel, { 506, 734, 34, 34 }, echoSpaceSection }, { Slot::spaceKey, { 376, 792, 64, 22 }, echoSpaceSection },
        { Slot::spaceType, { 448, 792, 92, 22 }, echoSpaceSection }, { Slot::spaceSize, { 416, 824, 34, 34 }, echoSpaceSection },
        { Slot::spaceDecay, { 486, 824, 34, 34 }, echoSpaceSection }, { Slot::spaceLevel, { 556, 824, 34, 34 }, echoSpaceSection },

        { Slot::drive, { 688, 702, 36, 36 }, mixerSection }, { Slot::width, { 740, 702, 36, 36 }, mixerSection },
        { Slot::out, { 708, 764, 50, 50 }, mixerSection }, { Slot::mixLock, { 706, 842, 54, 22 }, mixerSection },

        { Slot::stepKeys, { 38, 928, 1124, 92 }, trigsSection }, { Slot::condition, { 248, 1038, 110, 22 }, trigsSection },
        { Slot::micro, { 372, 1040, 120, 18 }, trigsSection }, { Slot::accent, { 508, 1038, 68, 22 }, trigsSection },
        { Slot::slide, { 582, 1038, 60, 22 }, trigsSection }, { Slot::clearLocks, { 1018, 1038, 92, 22 }, trigsSection },
        { Slot::letGo, { 1116, 1038, 46, 22 }, trigsSection },
    };
    // Each slot is asked for with the pad flag off and on and must give the same rectangle both
    // times: none of these may react to the flag.
    for (const auto& c : cases)
        for (bool pad : { false, true })
        {
            SCOPED_TRACE ((int) c.s);
            // ASSERT rather than EXPECT, because the next line dereferences the optional. An
            // absent slot ends the whole test here.
            ASSERT_TRUE (slotBounds (c.s, 100, pad).has_value());
            EXPECT_EQ (*slotBounds (c.s, 100, pad), c.r);
            EXPECT_TRUE (sectionBounds (c.in).contains (c.r));
        }
    // Ties patternSlot to the named slots above: k = 0 gives x 38, the place of patternA, and k =
    // 7 gives 38 + 266 = 304, that of patternH.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (*slotBounds (patternSlot (k), 0, false), R (38 + 38 * k, 742, 34, 22));
}

TEST (LayoutTable, ZuvuviLineAndPadLayouts)
{
    // An empty optional means that the slot is absent from that layout: route and ferry exist in
    // the line layout alone, padX and padY in the pad layout alone. Overlap is not tested, since
    // the pad layout's vivuriStrip (822 to 1162 across, 732 to 864 down) encloses padY and
    // crossing.
    struct Case { Slot s; std::optional<R> line, pad; };
    const Case cases[] {
        { Slot::vivuriKey, R { 822, 702, 84, 24 }, R { 822, 702, 84, 24 } },
        { Slot::route, R { 914, 702, 96, 24 }, std::nullopt },
        { Slot::padKey, R { 1018, 702, 48, 24 }, R { 1018, 702, 48, 24 } },
        { Slot::keep, R { 1110, 702, 52, 24 }, R { 1110, 702, 52, 24 } },
        { Slot::vivuriStrip, R { 822, 736, 340, 52 }, R { 822, 732, 340, 132 } },
        { Slot::ferry, R { 826, 800, 40, 40 }, std::nullopt },
        { Slot::crossing, R { 882, 808, 86, 24 }, R { 982, 820, 70, 22 } },
        { Slot::tide, R { 980, 808, 56, 24 }, R { 1058, 820, 104, 22 } },
        { Slot::tideRate, R { 1042, 808, 120, 24 }, R { 982, 846, 74, 22 } },
        { Slot::tideShape, R { 1042, 838, 120, 24 }, R { 1060, 846, 102, 22 } },
        { Slot::padX, std::nullopt, R { 822, 866, 132, 18 } },
        { Slot::padY, std::nullopt, R { 956, 732, 18, 132 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.s);
        // The optionals are compared whole, so two empty ones count as equal and nothing is
        // dereferenced.
        EXPECT_EQ (slotBounds (c.s, 0, false), c.line);
        EXPECT_EQ (slotBounds (c.s, 0, true), c.pad);
        // True only for slots that come and go with the layout. vivuriStrip gives false: it grows
        // from 52 to 132 high, but it is there in both.
        EXPECT_EQ (hasLayoutVisibility (c.s), ! c.line.has_value() || ! c.pad.has_value());
        for (const auto& r : { c.line, c.pad })
        {
            if (r)
            {
                EXPECT_TRUE (sectionBounds (vivuriSection).contains (*r));
            }
        }
    }
}

TEST (LayoutTable, OpenPanels)
{
    // The dock grows upwards from a fixed bottom in steps of 30: 930 + 146, 900 + 176 and 870 +
    // 206 all give 1076. Arguments 1 and 8 share the lowest height.
    EXPECT_EQ (dockBounds (14), R (24, 900, 716, 176));
    EXPECT_EQ (dockBounds (8), R (24, 930, 716, 146));
    EXPECT_EQ (dockBounds (1), R (24, 930, 716, 146));
    EXPECT_EQ (dockBounds (17), R (24, 870, 716, 206));
    EXPECT_EQ (dockBounds (17).getBottom(), 1076);
    // Both panels end at x 1176, like the right-hand sections (752 + 424). The pad panel also
    // shares the docks' bottom, 776 + 300 = 1076.
    EXPECT_EQ (historyBounds(), R (856, 64, 320, 400));
    EXPECT_EQ (padPanelBounds(), R (476, 776, 700, 300));
}
