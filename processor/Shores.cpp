/*
 * Replaces whole sets of stored shores, with or without undo, and turns one shore's values into
 * text and back. Changes and resets both hand a ShoresSwap to the undo manager; its perform and
 * undo go through putShores, so the stored set and the ferry change together. The text pair is
 * lopsided: writing leaves some indexes out, and reading starts from the defaults, so a value that
 * was not written comes back as its default.
 */
#include "processor/Shores.h"

#include "model/KnobMapping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace vesk::pelquen;

namespace vesk::vivuri
{
void putShores (ShoreSet& shores, const ShoreSet& next, Ferry& ferry)
{
    shores = next;

    std::array<float, kNumParams> knobs {};
    // Each slot from B on is handed over on each call, an empty one as null, so a shore missing
    // from next is passed on too.
    for (int k = 1; k < kNumShores; ++k)
    {
        const auto& shore = shores[(size_t) k];
        if (! shore.has_value())
        {
            ferry.hand (k, nullptr);
            continue;
        }
        for (int i = 0; i < kNumParams; ++i)
            knobs[(size_t) i] = toKnob (i, shore->values[(size_t) i]);
        // One local buffer is refilled for each shore, so this pointer is good only for the length
        // of the call.
        ferry.hand (k, knobs.data());
    }
}

ShoresSwap::ShoresSwap (ShoreSet& s, Ferry& f, const ShoreSet& b, std::optional<ShoreSet> a)
    : shores (s), ferry (f), before (b), after (std::move (a))
{
}

bool ShoresSwap::perform()
{
    putShores (shores, after.has_value() ? *after : ShoreSet {}, ferry);
    return true;
}

bool ShoresSwap::undo()
{
    putShores (shores, before, ferry);
    return true;
}

void changeShores (ShoreSet& shores, Ferry& ferry, juce::UndoManager& undo,
                   const ShoreSet& next, const juce::String& name)
{
    undo.beginNewTransaction (name);
    undo.perform (new ShoresSwap (shores, ferry, shores, next));
}

bool resetShores (ShoreSet& shores, Ferry& ferry, juce::UndoManager& undo)
{
    const bool anySet = std::any_of (shores.begin(), shores.end(), [] (const auto& s) { return s.has_value(); });
    if (! anySet)
        return false;
    undo.perform (new ShoresSwap (shores, ferry, shores, std::nullopt));
    return true;
}

bool isUnsavedShoreIndex (int index) noexcept
{
    // Relies on the order of the parameter list: an index placed between these two would be left
    // out of saved shores as well.
    return index >= kMixLock && index <= kTempo;
}

juce::String shoreValuesText (const Values& values)
{
    juce::String text;
    text.preallocateBytes (4096);
    char number[32];
    for (int i = 0; i < kNumParams; ++i)
    {
        if (isUnsavedShoreIndex (i))
            continue;
        std::snprintf (number, sizeof (number), "%g", (double) values[(size_t) i]);
        if (text.isNotEmpty())
            text << ' ';
        text << getParamSpec (i).id << '=' << number;
    }
    return text;
}

Values readShoreValues (const juce::String& text)
{
    Values values {};
    for (int i = 0; i < kNumParams; ++i)
        values[(size_t) i] = getParamSpec (i).def;

    for (const auto& token : juce::StringArray::fromTokens (text, " ", {}))
    {
        const int eq = token.indexOfChar ('=');
        if (eq < 0)
            continue;
        const auto key = token.substring (0, eq);
        for (int i = 0; i < kNumParams; ++i)
        {
            const auto& spec = getParamSpec (i);
            if (spec.id != key)
                continue;
            // The framework's reader takes "nan" and "inf" as numbers; neither is a value.
            const double v = token.substring (eq + 1).getDoubleValue();
            // A value that fails this test leaves the default, or what an earlier token with the
            // same id set.
            if (std::isfinite (v))
                values[(size_t) i] = (float) juce::jlimit ((double) spec.min, (double) spec.max, v);
            break;
        }
    }
    return values;
}
} // namespace vesk::vivuri
