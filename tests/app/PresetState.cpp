// Writes the standalone app's settings file with a saved state in which a factory preset
// plays, so scripts can take pictures of the app at work:
//
//   vesk_preset_state <settings file> <preset index> [pad] [crossing]
//
// pad: ZUVUVI's pad layout. crossing: shores B and C from two other presets, ZUVUVI on
// and the tide carrying the ferry (or the puck) between them.

#include "model/PelquenPresets.h"
#include "processor/Processor.h"

#include <iostream>

using namespace vesk::pelquen;

namespace
{
void set (VeskPelquenProcessor& p, int index, float value)
{
    auto* param = p.params[(size_t) index];
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: vesk_preset_state <settings file> <preset index> [pad] [crossing]\n";
        return 2;
    }
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const int preset = juce::String (argv[2]).getIntValue();
    bool pad = false, crossing = false;
    for (int i = 3; i < argc; ++i)
    {
        pad = pad || juce::String (argv[i]) == "pad";
        crossing = crossing || juce::String (argv[i]) == "crossing";
    }

    const auto& presets = getFactoryPresets();
    if (preset < 0 || preset >= (int) presets.size())
    {
        std::cerr << "no factory preset " << preset << "\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto processor = std::make_unique<VeskPelquenProcessor>();

    processor->loadFactoryPreset (preset);
    set (*processor, kSeqOn, 1.0f);
    set (*processor, kPlay, 1.0f);
    set (*processor, kVivuriPad, pad ? 1.0f : 0.0f);

    if (crossing)
    {
        std::array<std::optional<VeskPelquenProcessor::Shore>, 8> shores;
        for (int k : { 1, 2 })
        {
            const auto& from = presets[(size_t) ((preset + 6 * k) % (int) presets.size())];
            shores[(size_t) k] = VeskPelquenProcessor::Shore { from.name.toUpperCase(), from.values };
        }
        processor->putShores (shores);
        set (*processor, kVivuriRoute, 1.0f);    // 3 SHORES
        set (*processor, kVivuriTideRate, 2.0f); // 1 BAR
        set (*processor, kVivuriTide, 1.0f);
        set (*processor, kVivuriOn, 1.0f);
        set (*processor, kVivuriPadX, 0.35f);
        set (*processor, kVivuriPadY, 0.6f);
    }

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    processor.reset();

    juce::PropertiesFile settings (file, {});
    settings.setValue ("filterState", state.toBase64Encoding());
    if (! settings.saveIfNeeded())
    {
        std::cerr << "could not write " << file.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
