#pragma once

namespace vesk::pelquen
{
// Knob position 0..1 of a plain value of parameter `index` (clamped into 0..253).
// Reals with a centre strictly inside their range are skewed so the centre sits at 0.5.
float toKnob (int index, float value);

// Plain value at knob position `knob` (clamped into 0..1). Not rounded: integer and
// choice parameters come back fractional.
float fromKnob (int index, float knob);
} // namespace vesk::pelquen
