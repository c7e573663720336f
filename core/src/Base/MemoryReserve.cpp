#include <Nerova/Base/MemoryReserve.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace Nerova {

namespace {

// Each block holds several of the engine's exceptions (a few kilobytes each
// with their trace), so that one held block is room enough for one failure
// and what handling it allocates.
constexpr int Blocks = 4;
constexpr std::size_t BlockSize = 16 * 1024;

std::atomic<void*> s_blocks[Blocks];
std::atomic<int> s_missing{Blocks};

// What operator new calls when the allocator has nothing: room for the
// exception, then the ordinary failure. Returning instead would make
// operator new try again, and the allocation that failed would take the
// room meant for raising.
void onAllocationFailure()
{
    MemoryReserve::giveBack();
    throw std::bad_alloc();
}

struct PrepareAtLoad {
    PrepareAtLoad() noexcept { MemoryReserve::prepare(); }
    // A library unloaded gives its blocks back with it.
    ~PrepareAtLoad()
    {
        while (MemoryReserve::giveBack()) {
        }
    }
} prepareAtLoad;

} // namespace

void MemoryReserve::prepare() noexcept
{
    refill();
    // The library carries its own C++ runtime: the handler is the library's
    // alone, and the host's allocations never see it.
    std::set_new_handler(&onAllocationFailure);
}

bool MemoryReserve::refill() noexcept
{
    if (s_missing.load(std::memory_order_relaxed) == 0) {
        return true;
    }
    for (std::atomic<void*>& slot : s_blocks) {
        if (slot.load(std::memory_order_relaxed) != nullptr) {
            continue;
        }
        void* block = std::malloc(BlockSize);
        if (!block) {
            break;
        }
        void* empty = nullptr;
        if (slot.compare_exchange_strong(empty, block, std::memory_order_acq_rel)) {
            s_missing.fetch_sub(1, std::memory_order_relaxed);
        } else {
            std::free(block);
        }
    }
    return s_missing.load(std::memory_order_relaxed) < Blocks;
}

bool MemoryReserve::giveBack() noexcept
{
    for (std::atomic<void*>& slot : s_blocks) {
        if (void* block = slot.exchange(nullptr, std::memory_order_acq_rel)) {
            std::free(block);
            s_missing.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
    }
    return false;
}

} // namespace Nerova
