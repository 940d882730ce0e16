/*
 * Turns moves of the four axis parameters into moves of the controls they drive. A parameter
 * callback only raises a flag; the tick collects the flags, compares each axis with the value it
 * last saw and writes the targets. Those writes sit inside a touch, which remembers where each
 * target started and keeps its host gesture open. Releasing the pad springs the controls back to
 * those starts unless hold or the drive is on, while a touch begun without a press ends after a
 * timeout.
 */
#include "pad/PadEngine.h"

#include <algorithm>

namespace vesk::pad
{
namespace
{
constexpr float kSmallestMove = 1.0e-6f;
constexpr juce::uint32 kTouchTimeoutMs = 400;
// After a stall of 2 s the drive advances by 0.25 s only, so the dot does not leap.
constexpr double kLongestStepSeconds = 0.25;

bool hasSlot (const std::vector<std::pair<int, float>>& list, int slot)
{
    return std::any_of (list.begin(), list.end(), [slot] (const auto& e) { return e.first == slot; });
}
} // namespace

void Engine::parameterChanged (const juce::String& parameterID, float)
{
    // Any thread: only flags the axis; the tick reads the parameter itself.
    if (quiet.load())
        return;
    for (int i = 0; i < 4; ++i)
    {
        if (parameterID == axisIds[i])
        {
            dirty[i].store (true);
            return;
        }
    }
}

void Engine::setTransport (double bpm, double ppq, bool ppqValid) noexcept
{
    hostBpm.store (bpm);
    hostPpq.store (ppq);
    hostPpqValid.store (ppqValid);
}

void Engine::writeAxis (int axis, float value)
{
    if (axes[axis] != nullptr)
        axes[axis]->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
}

// Opens one gesture per distinct target, even when two axes share a slot, and notes the values
// that release and applyMoves start from. A second call during an open touch keeps the first
// values.
void Engine::beginTouch()
{
    if (touching)
        return;
    touching = true;
    touchStart[0] = axisValue (0);
    touchStart[1] = axisValue (1);
    touched.clear();
    for (int i = 0; i < 4; ++i)
    {
        const int slot = target (i);
        if (slot < 0 || hasSlot (touched, slot))
            continue;
        auto* p = setup.targets[(size_t) slot];
        touched.emplace_back (slot, p->getValue());
        p->beginChangeGesture();
    }
}

void Engine::endTouch()
{
    if (! touching)
        return;
    touching = false;
    for (const auto& [slot, start] : touched)
        setup.targets[(size_t) slot]->endChangeGesture();
    touched.clear();
    ++changeCount;
}

void Engine::press()
{
    held = true;
    beginTouch();
    for (auto* a : axes)
        if (a != nullptr)
            a->beginChangeGesture();
}

void Engine::release()
{
    if (! held)
        return;
    held = false;
    for (auto* a : axes)
        if (a != nullptr)
            a->endChangeGesture();

    if (isDriveOn())
    {
        // The drive carries on around the point the hand left.
        centre[0] = axisValue (0);
        centre[1] = axisValue (1);
        phase = 0.0;
        driftQuarter = -1;
        endTouch();
        return;
    }
    if (! touching)
        return;

    const bool hold = isHold();
    touching = false;
    for (const auto& [slot, start] : touched)
    {
        // The start value is written before the gesture ends, so the host sees the return as part
        // of the same move.
        auto* p = setup.targets[(size_t) slot];
        if (! hold)
            p->setValueNotifyingHost (start);
        p->endChangeGesture();
    }
    if (! hold)
    {
        // The dot returns without moving the targets a second time. Z and W stay put.
        for (int i = 0; i < 2; ++i)
        {
            if (axes[i] == nullptr)
                continue;
            // Listeners run inside setValueNotifyingHost; quiet stops parameterChanged from
            // flagging the axis, and last takes the restored value so the next tick sees no move.
            quiet.store (true);
            axes[i]->setValueNotifyingHost (touchStart[i]);
            quiet.store (false);
            dirty[i].store (false);
            last[i] = axes[i]->getValue();
        }
    }
    touched.clear();
    ++changeCount;
}

void Engine::applyMoves (const bool moved[4])
{
    if (isCorners())
    {
        if (! moved[0] && ! moved[1])
            return;
        const float x = last[0], y = last[1];
        // The four weights sum to 1. At x 0.25, y 0.75 they are 0.5625, 0.1875, 0.1875 and 0.0625.
        const float w[4] = { (1.0f - x) * y, x * y, (1.0f - x) * (1.0f - y), x * (1.0f - y) };
        int slots[4];
        for (int k = 0; k < 4; ++k)
            slots[k] = cornerTarget (k);

        for (int k = 0; k < 4; ++k)
        {
            const int slot = slots[k];
            if (slot < 0 || std::find (slots, slots + k, slot) != slots + k)
                continue;
            auto* p = setup.targets[(size_t) slot];
            const auto it = std::find_if (touched.begin(), touched.end(), [slot] (const auto& e) { return e.first == slot; });
            // Blending from the value at touch start keeps repeated ticks from piling up. With
            // base 0.4 and one upward corner at weight 0.1875 the result is 0.4 + 0.6 * 0.1875 =
            // 0.5125.
            const float base = it != touched.end() ? it->second : p->getValue();
            float v = base;
            for (int m = 0; m < 4; ++m)
                if (slots[m] == slot)
                    v += ((cornerDown (m) ? 0.0f : 1.0f) - base) * w[m];
            p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, v));
        }
        return;
    }

    for (int i = 0; i < 4; ++i)
    {
        if (! moved[i])
            continue;
        const int slot = axisTarget (i);
        if (slot >= 0)
            setup.targets[(size_t) slot]->setValueNotifyingHost (last[i]);
    }
}

void Engine::tick (double nowHiResMs, juce::uint32 nowMs)
{
    if (redirected.exchange (false))
    {
        // A replaced state: close the old touch, take the axes as they now stand.
        if (touching)
            for (const auto& [slot, start] : touched)
                setup.targets[(size_t) slot]->endChangeGesture();
        touching = false;
        touched.clear();
        for (int i = 0; i < 4; ++i)
        {
            dirty[i].store (false);
            last[i] = axisValue (i);
        }
        centre[0] = axisValue (0);
        centre[1] = axisValue (1);
    }

    ensureSetup();

    bool moved[4] { false, false, false, false };
    bool any = false;
    for (int i = 0; i < 4; ++i)
    {
        // Cleared before the value is read, so a change that lands in between raises the flag
        // again for the next tick.
        if (! dirty[i].exchange (false))
            continue;
        const float v = axisValue (i);
        if (std::abs (v - last[i]) > kSmallestMove)
        {
            last[i] = v;
            moved[i] = any = true;
        }
    }

    if (any)
    {
        ++changeCount;
        if (isOn())
        {
            lastMoveMs = nowMs;
            // Must come before applyMoves, which takes its base values from the touch.
            beginTouch();
            applyMoves (moved);
        }
    }

    double dt = 0.0;
    if (lastTickMs != 0.0)
        dt = juce::jlimit (0.0, kLongestStepSeconds, (nowHiResMs - lastTickMs) / 1000.0);
    lastTickMs = nowHiResMs;

    // The drive waits while a hand holds the dot. The unsigned difference below stays right when
    // the millisecond counter wraps.
    if (isDriveOn() && ! held && isOn())
        driveStep (dt);
    else if (touching && ! held && (juce::uint32) (nowMs - lastMoveMs) > kTouchTimeoutMs)
        endTouch();
}
} // namespace vesk::pad
