#include <NerovaSys/Base/Tick.h>

#include <time.h>

namespace Nerova::Sys {

std::uint64_t tickCount64() noexcept
{
    // CLOCK_MONOTONIC never jumps with wall-clock changes; it cannot fail for
    // a valid clock id, so the result is always set.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
        static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

} // namespace Nerova::Sys
