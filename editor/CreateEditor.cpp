#include "editor/Editor.h"

// The processor's editor lives here, so the processor library holds no GUI code.
juce::AudioProcessorEditor* VeskPelquenProcessor::createEditor()
{
    return new VeskPelquenEditor (*this);
}
