#include "editor/Editor.h"

using namespace vesk::pelquen;

namespace
{
const juce::Rectangle<int> statusStrip { 240, 48, 720, 15 };
const juce::Rectangle<int> titleRegion { 20, 10, 360, 36 };

bool on (const VeskPelquenProcessor& p, int index) { return p.rawValues[(size_t) index]->load() > 0.5f; }
} // namespace

void VeskPelquenEditor::say (const juce::String& text)
{
    statusText = text;
    statusMs = juce::Time::getMillisecondCounter();
    content.repaint (statusStrip);
}

void VeskPelquenEditor::timerCallback()
{
    fixStandaloneWindow();

    display = processorRef.engine.readDisplay();

    refreshTrackControls();
    followChosenTrack();

    // The wordmark's second word glows with the accents.
    float accent = 0.0f;
    for (float a : display.accentFlash)
        accent = juce::jmax (accent, a);
    if (accent > 0.01f)
        content.repaint (titleRegion);

    updateShownStates();
    expireStatus();
}

void VeskPelquenEditor::followChosenTrack()
{
    const int t = processorRef.currentTrack.load();
    if (t != shownTrack)
    {
        shownTrack = t;
        selectTrack (t);
    }
}

void VeskPelquenEditor::updateShownStates()
{
    const bool playing = processorRef.isStandalone() ? processorRef.playing.load() : processorRef.engine.running.load();
    const std::array<bool, 7> now { on (processorRef, kEchoOn), on (processorRef, kSpaceOn), on (processorRef, kVivuriOn),
                                    on (processorRef, kSeqOn), playing, processorRef.recording, heldStep >= 0 };
    if (now != shownStates)
    {
        shownStates = now;
        content.repaint();
    }
}

void VeskPelquenEditor::expireStatus()
{
    if (statusText.isEmpty() || processorRef.midiMap->learnTarget.load() >= 0)
        return;
    if (juce::Time::getMillisecondCounter() - statusMs >= 5001)
    {
        statusText.clear();
        content.repaint (statusStrip);
    }
}
