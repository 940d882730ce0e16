#include "processor/Processor.h"
#include "processor/SettingsMigration.h"

namespace
{
// Runs at load, before the standalone wrapper opens its settings file under the new name.
const bool settingsMigrated = (vesk::pelquen::migrateStandaloneSettings(), true);
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VeskPelquenProcessor();
}
