// Kept apart: the standalone wrapper's header is heavy and only this call needs it.
#include "views/MidiLinks.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace vesk::pelquen::ui
{
bool openStandalonePorts()
{
    // Also where the wrapper's own options button is hidden (a native title bar on Linux).
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
    {
        holder->showAudioSettingsDialog();
        return true;
    }
    return false;
}
} // namespace vesk::pelquen::ui
