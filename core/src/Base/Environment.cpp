/*
 * Forwards the tick count query to the system layer's 64-bit counter.
 */
#include <Nerova/Base/Environment.h>

#include <NerovaSys/Base/Tick.h>

namespace Nerova {

std::uint64_t Environment::getTickCount() { return Sys::tickCount64(); }

} // namespace Nerova
