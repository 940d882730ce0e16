/*
 * Answers where panels, controls and pop-up panels sit, from fixed numbers in design pixels.
 * Panels come from one table. Some controls are offsets from their panel and move with it, while
 * others are absolute and need editing by hand when the panel moves. Sections, track keys and
 * track entries out of range are clamped, and a slot may have no rectangle in the current ZUVUVI
 * layout.
 */
#include "editor/LayoutTable.h"

#include "model/PelquenParams.h"

#include <cmath>

namespace vesk::pelquen::layout
{
namespace
{
using R = juce::Rectangle<int>;

constexpr int kRows = 12;
// Indexed directly by Section, so the rows must stay in the enum's order. A new section needs a
// row here, a larger kRows and an enumerator at the same position.
const R sections[kRows] {
    { 24, 64, 716, 440 },   // 01 scorpion view and track keys
    { 752, 64, 424, 150 },  // 02 OSC
    { 752, 220, 424, 140 }, // 03 FILTER
    { 752, 366, 424, 138 }, // 04 ENVELOPES
    { 24, 512, 500, 150 },  // 05 LFO
    { 532, 512, 200, 150 }, // 06 BOTTOM
    { 740, 512, 436, 150 }, // 07 TRACK
    { 24, 670, 330, 224 },  // 08 SEQUENCER
    { 362, 670, 300, 224 }, // 09 ECHO and SPACE
    { 670, 670, 130, 224 }, // 10 THE MIXER
    { 808, 670, 368, 224 }, // 11 ZUVUVI
    { 24, 902, 1152, 186 }, // 12 TRIGS
};

// Both are absolute: the view starts 12 px right of and 30 px below the corner of section 01, the
// step keys 14 and 26 px from that of section 12. They do not follow if those rows change.
const R scorpionViewBounds { 36, 94, 692, 362 };
const R stepKeysBounds { 38, 928, 1124, 92 };

R offset (Section s, int dx, int dy, int w, int h)
{
    const auto a = sectionBounds (s);
    return { a.getX() + dx, a.getY() + dy, w, h };
}
} // namespace

juce::Rectangle<int> sectionBounds (Section s)
{
    return sections[juce::jlimit (0, kRows - 1, (int) s)];
}

int wordmarkWidth (float firstWordUnits, float secondWordUnits)
{
    // Lettering units scale by 15/48, and the sum is rounded up so no fraction of a pixel is lost.
    // Words of 320 units together give 100 + 16.5 = 116.5, so 117.
    return (int) std::ceil ((firstWordUnits + secondWordUnits) * 15.0f / 48.0f + 16.5f);
}

juce::Rectangle<int> trackKeyBounds (int k)
{
    const auto a = sectionBounds (scorpionSection);
    // The keys are 88 px wide at a step of 96, which leaves gaps of 8: they start at x 38, 134,
    // 230 and 326. Their y of 466 follows the scorpion view's bottom edge.
    return { a.getX() + 14 + 96 * juce::jlimit (0, 3, k), scorpionViewBounds.getBottom() + 10, 88, 24 };
}

juce::Rectangle<int> trackEntryBounds (int entry)
{
    const int e = juce::jlimit (0, kNumTrackEntries - 1, entry);

    // OSC: two rows of five knobs after the wave box; SUB and NOISE close the rows.
    constexpr int row1[] { kOsc1Tune, kOsc1Fine, kOsc1Pw, kOsc1Level, kFold1 };
    constexpr int row2[] { kOsc2Tune, kOsc2Fine, kOsc2Pw, kOsc2Level, kFold2 };
    // Knob k of either row starts at 870 + 42 * k, so the third is at 954. These positions are
    // absolute and do not follow the OSC row of the section table.
    for (int k = 0; k < 5; ++k)
    {
        if (e == row1[k]) return { 870 + 42 * k, 94, 30, 30 };
        if (e == row2[k]) return { 870 + 42 * k, 146, 30, 30 };
    }

    // The envelope rows, four knobs each.
    if (e >= kFAttack && e <= kARelease)
    {
        // Relies on the entries from kFAttack to kARelease being consecutive, four per envelope.
        // The sixth is 5 past the first, so k = 1 and row = 1, which gives x 752 + 86 + 46 = 884
        // and y 366 + 76 = 442.
        const int k = (e - kFAttack) % 4;
        const int row = (e - kFAttack) / 4;
        return offset (envelopesSection, 86 + 46 * k, row == 0 ? 30 : 76, 28, 28);
    }

    switch (e)
    {
        case kOsc1Wave: return { 790, 100, 70, 22 };
        case kOsc2Wave: return { 790, 152, 70, 22 };
        case kSub:      return { 1082, 94, 30, 30 };
        case kNoise:    return { 1082, 146, 30, 30 };
        case kSync:     return { 1120, 98, 42, 22 };

        case kCutoff:    return offset (filterSection, 18, 30, 54, 54);
        case kResonance: return offset (filterSection, 84, 30, 54, 54);
        case kDrive:     return offset (filterSection, 154, 28, 30, 30);
        case kKey:       return offset (filterSection, 204, 28, 30, 30);
        case kEnvAmount: return offset (filterSection, 254, 28, 30, 30);
        case kFilterFm:  return offset (filterSection, 179, 86, 28, 28);
        case kResBass:   return offset (filterSection, 229, 86, 28, 28);
        case kF2Type:    return offset (filterSection, 314, 34, 92, 22);
        case kF2Freq:    return offset (filterSection, 318, 72, 32, 32);
        case kF2Res:     return offset (filterSection, 368, 72, 32, 32);

        case kVca: return offset (envelopesSection, 314, 36, 92, 22);

        // LFO 1 as constants, 56 px above the LFO 2 rule.
        case kLfo1Wave:  return { 68, 548, 76, 22 };
        case kLfo1Sync:  return { 152, 548, 76, 22 };
        case kLfo1Rate:  return { 240, 542, 32, 32 };
        case kLfo1Depth: return { 290, 542, 32, 32 };
        case kLfo1Dest:  return { 340, 548, 160, 22 };
        // LFO 2 follows its panel while the LFO 1 rectangles do not. With the panel at y 512 this
        // lands at 604, 56 below LFO 1's 548; moving the panel alone would break that spacing.
        case kLfo2Wave:  return offset (lfoSection, 44, 92, 76, 22);
        case kLfo2Sync:  return offset (lfoSection, 128, 92, 76, 22);
        case kLfo2Rate:  return offset (lfoSection, 216, 86, 32, 32);
        case kLfo2Depth: return offset (lfoSection, 266, 86, 32, 32);
        case kLfo2Dest:  return offset (lfoSection, 316, 92, 160, 22);

        // BOTTOM: DRIFT is an oscillator entry but sits here.
        case kWeight: return offset (bottomSection, 14, 48, 36, 36);
        case kThump:  return offset (bottomSection, 14 + 46, 48, 36, 36);
        case kGlide:  return offset (bottomSection, 14 + 92, 48, 36, 36);
        case kDrift:  return offset (bottomSection, 14 + 138, 48, 36, 36);

        case kNote:     return offset (trackSection, 14, 34, 34, 34);
        case kVelocity: return offset (trackSection, 66, 34, 34, 34);
        case kLength:   return offset (trackSection, 118, 40, 64, 22);
        case kLevel:    return offset (trackSection, 198, 34, 34, 34);
        case kPan:      return offset (trackSection, 198 + 52, 34, 34, 34);
        case kEcho:     return offset (trackSection, 198 + 104, 34, 34, 34);
        case kSpace:    return offset (trackSection, 198 + 156, 34, 34, 34);
        case kMute:     return offset (trackSection, 118, 96, 64, 22);
        default: break;
    }
    // An entry without a rectangle above stops a debug build here; a release build goes on with an
    // empty rectangle, which leaves the control without a size.
    jassertfalse;
    return {};
}

bool hasLayoutVisibility (Slot s)
{
    // Must name the same slots that can return nullopt in slotBounds. One missing here would not
    // be hidden when its rectangle disappears and would stay on screen at its old place.
    return s == Slot::route || s == Slot::ferry || s == Slot::padX || s == Slot::padY;
}

std::optional<juce::Rectangle<int>> slotBounds (Slot s, int w, bool pad)
{
    // The preset keys follow the wordmark's width, keeping their gaps of 26, 2 and 8 px.
    const R prev { w + 38, 16, 24, 26 };
    // Each rectangle starts from the one before, and SAVE ends at w + 388. For w = 117 the keys
    // start at 155, 205 and 427 and SAVE ends at 505. The fixed icon row from x 968 stays clear
    // while w is at most 580.
    const R preset { prev.getRight() + 26, 14, 220, 30 };
    const R next { preset.getRight() + 2, 16, 24, 26 };

    const auto v = sectionBounds (vivuriSection);
    const auto m = sectionBounds (mixerSection);
    const int stepsBottom = stepKeysBounds.getBottom();
    const int trigsX = sectionBounds (trigsSection).getX();

    switch (s)
    {
        case Slot::nameSpot:   return R { 20, 12, w + 8, 32 };
        case Slot::prevPreset: return prev;
        case Slot::preset:     return preset;
        case Slot::nextPreset: return next;
        case Slot::save:       return R { next.getRight() + 8, 17, 46, 24 };
        case Slot::random:     return R { 968, 16, 26, 26 };
        case Slot::undo:       return R { 994, 16, 26, 26 };
        case Slot::redo:       return R { 994 + 26, 16, 26, 26 };
        case Slot::history:    return R { 994 + 52, 16, 26, 26 };
        case Slot::reset:      return R { 994 + 78, 16, 26, 26 };
        case Slot::wxyz:       return R { 1098, 16, 26, 26 };
        case Slot::midi:       return R { 1124, 16, 26, 26 };
        case Slot::skin:       return R { 1151, 16, 26, 26 };

        case Slot::scorpionView: return scorpionViewBounds;

        case Slot::seq:   return R { 38, 702, 52, 22 };
        case Slot::rec:   return R { 96, 702, 46, 22 };
        case Slot::play:  return R { 146, 702, 46, 22 };
        case Slot::stop:  return R { 196, 702, 46, 22 };
        case Slot::swing: return R { 278, 698, 30, 30 };
        case Slot::tempo: return R { 314, 698, 30, 30 };
        case Slot::patternA: case Slot::patternB: case Slot::patternC: case Slot::patternD:
        case Slot::patternE: case Slot::patternF: case Slot::patternG: case Slot::patternH:
            // Needs the eight pattern slots to be consecutive in the enum. Pattern C is 2 past A,
            // so it starts at 38 + 76 = 114.
            return R { 38 + 38 * ((int) s - (int) Slot::patternA), 742, 34, 22 };
        case Slot::steps: return R { 42, 784, 30, 30 };
        case Slot::speed: return R { 88, 788, 70, 22 };
        case Slot::fill:  return R { 170, 788, 54, 22 };
        case Slot::keys:  return R { 232, 788, 98, 22 };
        case Slot::copy:  return R { 78, 838, 64, 22 };
        case Slot::paste: return R { 150, 838, 64, 22 };
        case Slot::clear: return R { 222, 838, 64, 22 };

        case Slot::echoKey:      return offset (echoSpaceSection, 14, 32, 64, 22);
        case Slot::echoType:     return offset (echoSpaceSection, 86, 32, 92, 22);
        case Slot::echoTime:     return offset (echoSpaceSection, 186, 32, 72, 22);
        case Slot::echoFeedback: return offset (echoSpaceSection, 74, 64, 34, 34);
        case Slot::echoLevel:    return offset (echoSpaceSection, 144, 64, 34, 34);
        case Slot::spaceKey:     return offset (echoSpaceSection, 14, 122, 64, 22);
        case Slot::spaceType:    return offset (echoSpaceSection, 86, 122, 92, 22);
        case Slot::spaceSize:    return offset (echoSpaceSection, 54, 154, 34, 34);
        case Slot::spaceDecay:   return offset (echoSpaceSection, 54 + 70, 154, 34, 34);
        case Slot::spaceLevel:   return offset (echoSpaceSection, 54 + 140, 154, 34, 34);

        case Slot::drive:   return R { m.getX() + 18, m.getY() + 32, 36, 36 };
        case Slot::width:   return R { m.getX() + 70, m.getY() + 32, 36, 36 };
        case Slot::out:     return R { m.getX() + 38, m.getY() + 94, 50, 50 };
        case Slot::mixLock: return R { m.getX() + 36, m.getY() + 172, 54, 22 };

        case Slot::vivuriKey: return R { v.getX() + 14, v.getY() + 32, 84, 24 };
        case Slot::padKey:    return R { v.getX() + 210, v.getY() + 32, 48, 24 };
        case Slot::keep:      return R { v.getRight() - 66, v.getY() + 32, 52, 24 };
        case Slot::route:
            if (pad) return std::nullopt;
            return R { v.getX() + 106, v.getY() + 32, 96, 24 };
        // The pad layout's strip reaches from y 732 to 864 and covers this place at y 800, so the
        // control has no rectangle there.
        case Slot::ferry:
            if (pad) return std::nullopt;
            return R { v.getX() + 18, v.getY() + 130, 40, 40 };
        case Slot::padX:
            if (! pad) return std::nullopt;
            return R { v.getX() + 14, v.getY() + 196, 132, 18 };
        case Slot::padY:
            if (! pad) return std::nullopt;
            return R { v.getX() + 148, v.getY() + 62, 18, 132 };
        case Slot::vivuriStrip:
            return pad ? R { v.getX() + 14, v.getY() + 62, v.getWidth() - 28, 132 }
                       : R { v.getX() + 14, v.getY() + 66, v.getWidth() - 28, 52 };
        case Slot::crossing:
            // In the pad layout this and the three TIDE slots form two rows of two beside PAD Y,
            // ending at x 1162. In the line layout they go below the strip, which is then only 52
            // px high.
            return pad ? R { v.getX() + 174, v.getY() + 150, 70, 22 } : R { v.getX() + 74, v.getY() + 138, 86, 24 };
        case Slot::tide:
            return pad ? R { v.getX() + 250, v.getY() + 150, v.getWidth() - 264, 22 }
                       : R { v.getX() + 172, v.getY() + 138, 56, 24 };
        case Slot::tideRate:
            return pad ? R { v.getX() + 174, v.getY() + 176, 74, 22 }
                       : R { v.getX() + 234, v.getY() + 138, v.getWidth() - 248, 24 };
        case Slot::tideShape:
            return pad ? R { v.getX() + 252, v.getY() + 176, v.getWidth() - 266, 22 }
                       : R { v.getX() + 234, v.getY() + 168, v.getWidth() - 248, 24 };

        case Slot::stepKeys:   return stepKeysBounds;
        // The lower row hangs from the step keys' bottom edge at 1020, so this sits at y 1038. The
        // last key ends at 24 + 1092 + 46 = 1162, level with the step keys' right edge.
        case Slot::condition:  return R { trigsX + 224, stepsBottom + 18, 110, 22 };
        case Slot::micro:      return R { trigsX + 348, stepsBottom + 20, 120, 18 };
        case Slot::accent:     return R { trigsX + 484, stepsBottom + 18, 68, 22 };
        case Slot::slide:      return R { trigsX + 558, stepsBottom + 18, 60, 22 };
        case Slot::clearLocks: return R { trigsX + 994, stepsBottom + 18, 92, 22 };
        case Slot::letGo:      return R { trigsX + 1092, stepsBottom + 18, 46, 22 };

        case Slot::count: break;
    }
    jassertfalse;
    return std::nullopt;
}

juce::Rectangle<int> dockBounds (int chips)
{
    // Rounds up to whole rows of eight. Each row raises the top by 30 and adds 30 to the height,
    // so the bottom stays at 1076: no chips give y 960 and height 116, nine chips give two rows, y
    // 900 and height 176.
    const int rows = (juce::jmax (0, chips) + 7) / 8;
    return { 24, 960 - 30 * rows, 716, 116 + 30 * rows };
}

juce::Rectangle<int> historyBounds() { return { 856, 64, 320, 400 }; }
juce::Rectangle<int> padPanelBounds() { return { 476, 776, 700, 300 }; }
} // namespace vesk::pelquen::layout
