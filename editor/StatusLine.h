#pragma once

#include <juce_core/juce_core.h>

// How long a status message stays. The clock is the millisecond counter, handed in, so
// the rule is tested without waiting.
namespace vesk::pelquen::status
{
constexpr juce::uint32 kShownMs = 5001;

// Whether the message shown since `since` goes at `now`. It never goes while MIDI learn
// is armed; the difference is taken modulo 2^32, so the counter's wrap changes nothing.
bool expires (bool hasText, bool learning, juce::uint32 since, juce::uint32 now) noexcept;
} // namespace vesk::pelquen::status
