#include "processor/Processor.h"

// Programs that test the processor without its editor link this stand-in.
juce::AudioProcessorEditor* VeskPelquenProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}
