/*
 * Cuts the panel's bounds into the rectangles of its parts. Each step removes a strip from what
 * the earlier steps left, so the order of the calls is the layout: top strip, left column, drive
 * column, and the pad takes the rest. JUCE limits each cut to the room that remains, which is how
 * parts shrink to nothing in a small panel.
 */
#include "pad/panel/PadLayout.h"

namespace vesk::pad
{
namespace
{
constexpr int kMargin = 12;
constexpr int kTopStrip = 24;
constexpr int kCloseWidth = 64;
constexpr int kGapBelowTop = 6;
constexpr int kColumnWidth = 196;
constexpr int kTargetRow = 28;
constexpr int kCornerKey = 28;
constexpr int kGapAboveRows = 8;
constexpr int kKeyRow = 26;
constexpr int kDriveWidth = 128;
constexpr int kPadGap = 10;
constexpr int kInnerMargin = 8;

juce::Rectangle<int> rowKey (juce::Rectangle<int> r) { return r.reduced (1, 2); }
} // namespace

PanelLayout layoutPanel (juce::Rectangle<int> bounds, bool corners, bool showRandom)
{
    PanelLayout l;
    auto area = bounds.reduced (kMargin);

    auto top = area.removeFromTop (kTopStrip);
    l.close = top.removeFromRight (kCloseWidth).reduced (0, 1);
    area.removeFromTop (kGapBelowTop);

    const int c = juce::jmin (area.getWidth(), kColumnWidth);
    auto column = area.removeFromLeft (c);
    for (int i = 0; i < 4; ++i)
    {
        auto row = column.removeFromTop (kTargetRow);
        if (corners)
        {
            // Taken from the target's own row: of 196 pixels the target keeps 168 and the corner
            // key gets 25 after a gap of 3.
            auto key = row.removeFromRight (juce::jmin (c, kCornerKey));
            key.removeFromLeft (3);
            l.corner[i] = key.reduced (0, 2);
        }
        l.target[i] = row.reduced (0, 2);
    }
    column.removeFromTop (kGapAboveRows);

    auto row = column.removeFromTop (kKeyRow);
    // The last key takes the remainder of the division. A column of 150 gives three keys of 37 and
    // one of 39, before rowKey trims them.
    const int q = c / 4;
    l.on = rowKey (row.removeFromLeft (q));
    l.mode = rowKey (row.removeFromLeft (q));
    l.hold = rowKey (row.removeFromLeft (q));
    l.reset = rowKey (row);

    row = column.removeFromTop (kKeyRow);
    if (showRandom)
    {
        l.templates = rowKey (row.removeFromLeft (c / 2));
        l.random = rowKey (row);
    }
    else
    {
        l.templates = rowKey (row);
    }

    auto drive = area.removeFromRight (juce::jmin (kDriveWidth, area.getWidth()));
    l.drive = drive.removeFromTop (30);
    drive.removeFromTop (6);
    l.shape = drive.removeFromTop (24);
    drive.removeFromTop (4);
    l.rate = drive.removeFromTop (24);
    drive.removeFromTop (22); // the SIZE read-out is drawn here
    l.size = drive.removeFromTop (22);

    area.removeFromRight (kPadGap);
    area.removeFromLeft (kPadGap);
    // Bounds of 600 by 300 leave a pad of 232 by 246.
    l.pad = area;
    return l;
}

juce::Rectangle<int> innerSquare (juce::Rectangle<int> padArea)
{
    // The margin comes off each side, so a pad of 232 by 246 gives 216 by 230.
    return padArea.reduced (kInnerMargin);
}
} // namespace vesk::pad
