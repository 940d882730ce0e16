#pragma once

#include "views/VivuriStripLayout.h"
#include "views/VivuriStripMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VeskPelquenProcessor;

namespace vesk::pelquen::ui
{
// The ZUVUVI strip: the shores and the crossing between them, drawn as what is heard.
//
// Line mode (PAD off): cells A..H and the ferry line below them; a drag below the cells
// sends the ferry (the ZUVUVI position). Pad mode (PAD on): a square whose corners W, X,
// Y, Z are shores A..D with a puck to drag (PAD X, PAD Y), and the list of corners.
// Cells B..H and corners X..Z open the shore menu. Each drag and each shore change is
// one named undo step. Popup clicks are left to the editor. Message thread only.
class VivuriStrip : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    explicit VivuriStrip (VeskPelquenProcessor& processorToShow);
    ~VivuriStrip() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Opens the shore menu of shore 1..7 (B..H) at its cell; the answer comes later
    // through shoreMenuHandler.
    void showShoreMenu (int shore);

    // The shore menu as it would open now, with the user preset files it would list.
    strip::ShoreMenu shoreMenu (int shore, const juce::Array<juce::File>& files) const;
    // Acts on a chosen id (0 or less: dismissed, nothing happens), then reports.
    void answerShoreMenu (int shore, int id, const juce::Array<juce::File>& files);
    // The menu's result handler: a weak reference to the strip, the shore and the files.
    std::function<void (int)> shoreMenuHandler (int shore, juce::Array<juce::File> files);

    bool padMode() const;
    bool crossingOn() const;

    static const char* const tooltipText;

    //==============================================================================
    std::function<void (const juce::String&)> onSay; // the strip's status-line messages
    std::function<void (const juce::String&)>& onStatus = onSay;

    VeskPelquenProcessor& processor;
    bool draggingFerry = false;
    bool draggingPuck = false;

private:
    float raw (int index) const;
    void say (const juce::String& message);
    void flushParameters();
    void set (int index, float value);
    void movePuck (juce::Point<float> position);
    void moveFerry (float x);

    void paintLine (juce::Graphics&);
    void paintPad (juce::Graphics&);

    juce::Path tidePath; // kept, so a paint reuses its storage

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VivuriStrip)
};
} // namespace vesk::pelquen::ui
