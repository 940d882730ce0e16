#pragma once

#include <juce_core/juce_core.h>

namespace vesk::test
{
// Points HOME at a fresh empty folder (and hides XDG_CONFIG_HOME) for its lifetime, so user files
// (Music / Kelmoria / ..., ~/.config) never touch the real home folder.
class TempHome
{
public:
    TempHome();
    ~TempHome();

    juce::File folder() const { return dir; }
    juce::File musicFolder() const { return dir.getChildFile ("Music"); }

    TempHome (const TempHome&) = delete;
    TempHome& operator= (const TempHome&) = delete;

private:
    juce::File dir;
    juce::String previous;
    bool hadPrevious = false;
    juce::String previousConfig;
    bool hadPreviousConfig = false;
};
} // namespace vesk::test
