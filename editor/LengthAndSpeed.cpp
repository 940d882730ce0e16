#include "editor/Editor.h"

using namespace vesk::pelquen;

// STEPS and SPEED show the chosen track's length and speed in the current pattern; the
// caller has set `refreshing`, so neither writes the value back.
void VeskPelquenEditor::refreshLengthAndSpeed()
{
    const auto& track = processorRef.bank.patterns[(size_t) processorRef.patternSlot()].tracks[(size_t) chosenTrack()];

    if (auto* steps = dynamic_cast<juce::Slider*> (placed (Slot::steps)); steps != nullptr && ! steps->isMouseButtonDown())
    {
        const int length = juce::jlimit (kMinLength, kMaxLength, (int) track.length);
        if ((int) steps->getValue() != length)
            steps->setValue (length, juce::dontSendNotification);
    }

    if (auto* speed = dynamic_cast<juce::ComboBox*> (placed (Slot::speed)))
    {
        const int index = juce::jlimit (0, kNumSpeeds - 1, (int) track.speed);
        if (speed->getSelectedItemIndex() != index)
            speed->setSelectedItemIndex (index, juce::dontSendNotification);
    }
}
