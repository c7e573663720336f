// Facts about the running process that the engine asks for.
#pragma once

#include <cstdint>

namespace Nerova {

class Environment {
public:
    /// Milliseconds from a monotonic clock, 64 bits wide: it never wraps,
    /// so the difference of two ticks is always the time between them.
    static std::uint64_t getTickCount();
};

} // namespace Nerova
