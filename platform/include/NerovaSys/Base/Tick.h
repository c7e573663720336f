// The system tick: a monotonic millisecond clock.
#pragma once

#include <cstdint>

namespace Nerova::Sys {

/// Milliseconds since an arbitrary fixed point (the system's boot), from a
/// monotonic clock. 64 bits wide, so it never wraps in practice; callers may
/// subtract two ticks without caring about overflow.
std::uint64_t tickCount64() noexcept;

} // namespace Nerova::Sys
