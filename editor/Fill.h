#pragma once

class VeskPelquenProcessor;

// The FILL latch. It lives in three places that always change together: the processor's
// fillOn and the atomic fill flag of both engines. The FILL key's toggle state marks a
// latched FILL; holding the key down plays fills only while it is held.
namespace vesk::pelquen::fill
{
struct State
{
    bool on = false;      // the three places
    bool latched = false; // the key's toggle state
};

enum class Input
{
    press,        // the key goes down
    release,      // the key comes up (before the click it may end in)
    click,        // a click without SHIFT
    shiftClick,   // a click with SHIFT
    escape,       // Esc while FILL is on
    windowClosed, // the editor goes
    keyInLine     // the timer, while the key is not held: the key shows the latch
};

State next (State s, Input in);

// Writes the latch into its three places, the engines' flags first.
void write (VeskPelquenProcessor& processor, bool on);
} // namespace vesk::pelquen::fill
