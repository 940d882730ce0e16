/*
 * Emits the one instantiation that the header's extern template declaration relies on.
 */
#include "views/TrigKeys.inl"

#include "processor/Processor.h"

namespace vesk::pelquen::ui
{
template class TrigKeys<VeskPelquenProcessor>;
} // namespace vesk::pelquen::ui
