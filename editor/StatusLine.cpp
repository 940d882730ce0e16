/*
 * Times a status message out once its age reaches kShownMs.
 */
#include "editor/StatusLine.h"

namespace vesk::pelquen::status
{
bool expires (bool hasText, bool learning, juce::uint32 since, juce::uint32 now) noexcept
{
    // With since 4294967290 and now 4995 the age is 5001, so the message goes.
    return hasText && ! learning && (juce::uint32) (now - since) >= kShownMs;
}
} // namespace vesk::pelquen::status
