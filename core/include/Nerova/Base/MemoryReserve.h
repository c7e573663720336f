// A little memory held back for the moment memory runs out. Raising an
// exception takes a block from the C++ runtime, which falls back on a pool
// of its own, made when the library loads; a library loaded while memory was
// short has no such pool, and the runtime then ends the process instead of
// raising. So just before an out-of-memory condition is raised, one held
// block goes back to the allocator, where the runtime finds room for the
// exception, and the blocks are taken back once memory allows.
#pragma once

namespace Nerova {

class MemoryReserve {
public:
    MemoryReserve() = delete;

    /// Takes the blocks it does not hold, as far as memory allows, and
    /// routes the library's failed allocations here. Called while the
    /// library loads, before anything there can run out.
    static void prepare() noexcept;
    /// Takes back the blocks given back, as far as memory allows; one load
    /// of a counter when it holds them all. False when not one is held:
    /// memory is so short that a failure might not even be raised.
    static bool refill() noexcept;
    /// Gives one held block back to the allocator; false when none is left.
    static bool giveBack() noexcept;
};

} // namespace Nerova
