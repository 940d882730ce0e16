/*
 * A pure transition function takes the latch state by value and returns the next one for an input;
 * a separate writer copies the on flag to both engines and the processor.
 */
#include "editor/Fill.h"

#include "processor/Processor.h"

namespace vesk::pelquen::fill
{
State next (State s, Input in)
{
    switch (in)
    {
        // A latched FILL ignores the key going down and up; the click decides.
        case Input::press:
            if (! s.latched)
                s.on = true;
            break;
        case Input::release:
            if (! s.latched)
                s.on = false;
            break;
        case Input::shiftClick:
            // Press and release have already run for this click, so on follows the flipped latch
            // instead of the earlier key state.
            s.latched = ! s.latched;
            s.on = s.latched;
            break;
        case Input::click:
            // An unlatched click changes nothing here, since its release has already turned FILL
            // off.
            if (s.latched)
                s = {};
            break;
        case Input::escape:
        case Input::windowClosed:
            s = {};
            break;
        // A FILL still on becomes latched, and one that is off loses its latch.
        case Input::keyInLine:
            s.latched = s.on;
            break;
    }
    return s;
}

void write (VeskPelquenProcessor& processor, bool on)
{
    processor.engine.fill.exchange (on);
    processor.crossingEngine.fill.exchange (on);
    processor.fillOn = on;
}
} // namespace vesk::pelquen::fill
