#pragma once

#include "views/Credits.h"

#include "lookandfeel/GuiRig.h"

namespace vesk::test
{
// A credits page over a parent of the given size, shown, its clock driven by hand.
struct CreditsRig : LookRig
{
    juce::Component parent;
    std::unique_ptr<thanks::Page> page;

    void SetUp() override
    {
        LookRig::SetUp();
        page = std::make_unique<thanks::Page> ("VESK HALVORINE");
    }

    void TearDown() override
    {
        page.reset();
        LookRig::TearDown();
    }

    void show (int w, int h)
    {
        parent.setSize (w, h);
        page->showOver (parent);
    }

    // Ticks the page's own timer until its clock reaches the time.
    void runTo (float seconds)
    {
        for (int guard = 0; page->getElapsed() < seconds && guard < 10000; ++guard)
            page->timerCallback();
    }

    juce::Image picture() { return paintAlone (*page); }

    // Pixels that stand out from the dark sheet: text, rules, the wordmark.
    static int lit (const juce::Image& img, juce::Rectangle<int> area)
    {
        int n = 0;
        area = area.getIntersection (img.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = img.getPixelAt (x, y);
                if (juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) > 0x30)
                    ++n;
            }
        return n;
    }

    // The columns from the first to the last lit pixel in the area; empty when none.
    static juce::Range<int> litColumns (const juce::Image& img, juce::Rectangle<int> area)
    {
        int first = -1, last = -1;
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (lit (img, area.withX (x).withWidth (1)) > 0)
            {
                if (first < 0)
                    first = x;
                last = x;
            }
        return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
    }

    juce::Rectangle<int> hintStrip() const { return { 0, page->getHeight() - 24, page->getWidth(), 16 }; }

    juce::Rectangle<int> onScreen (const thanks::Item& item) const
    {
        return item.box().translated (0.0f, -page->getScroll()).getSmallestIntegerContainer();
    }
};
} // namespace vesk::test
