#include "NRLastError.h"

#include "NRShownMessage.h"
#include "NRThreadKey.h"

#include <Nerova/Base/Memory.h>
#include <Nerova/Base/MemoryReserve.h>

#include <memory>
#include <mutex>

namespace Nerova {
namespace {

struct StoredError {
    std::unique_ptr<Exception> copy;
    NRShownMessage message;
};

// One per host thread that called an export. Only its own thread writes the
// code; the stored error is also freed by terminate on another thread, so it
// is read and written under the list's mutex. Trivially destroyed: the
// thread's key frees what it stores when the thread ends.
struct ThreadSlot {
    NRResult code = NR_OK;
    StoredError* stored = nullptr;
    ThreadSlot* previous = nullptr;
    ThreadSlot* next = nullptr;
    bool listed = false;
    bool keyed = false;
};

// The slots that hold a stored error, so that terminate reaches every
// thread's. Constant-initialised and trivially destroyed: it is there for a
// thread that ends at any time, process exit included.
struct SlotList {
    std::mutex mutex;
    ThreadSlot* first = nullptr;

    void add(ThreadSlot& slot) noexcept
    {
        if (slot.listed) {
            return;
        }
        slot.previous = nullptr;
        slot.next = first;
        if (first) {
            first->previous = &slot;
        }
        first = &slot;
        slot.listed = true;
    }

    void remove(ThreadSlot& slot) noexcept
    {
        if (!slot.listed) {
            return;
        }
        (slot.previous ? slot.previous->next : first) = slot.next;
        if (slot.next) {
            slot.next->previous = slot.previous;
        }
        slot.previous = nullptr;
        slot.next = nullptr;
        slot.listed = false;
    }
};

constinit SlotList g_slots;

thread_local ThreadSlot t_slot;

/// Takes the slot's stored error out of the list's reach; the caller frees it.
StoredError* takeStored(ThreadSlot& slot) noexcept
{
    const std::lock_guard<std::mutex> lock(g_slots.mutex);
    StoredError* stored = slot.stored;
    slot.stored = nullptr;
    g_slots.remove(slot);
    return stored;
}

void threadEnded(void* slot) { delete takeStored(*static_cast<ThreadSlot*>(slot)); }

// Frees what threads still store when the library is unloaded, then deletes
// the key so that no cleanup runs into unloaded code.
struct ThreadExit {
    NRThreadKey key{threadEnded};
    ~ThreadExit() { NRLastError::freeAll(); }
};

ThreadExit g_threadExit;

/// A stored copy of `e`, or null when memory has run out.
StoredError* makeStored(const Exception& e) noexcept
{
    // Without room to raise, a failed allocation here could not even be
    // caught: the code is kept without a copy.
    if (!MemoryReserve::refill()) {
        return nullptr;
    }
    try {
        auto stored = std::unique_ptr<StoredError>(new (MemoryFlag::Engine) StoredError());
        stored->copy.reset(e.copy());
        stored->message.assign(stored->copy->getMessage());
        return stored.release();
    } catch (...) {
        return nullptr;
    }
}

} // namespace

void NRLastError::store(NRResult code, const Exception& e) noexcept
{
    ThreadSlot& slot = t_slot;
    // Let go of the old copy before making the new one: when memory runs out
    // the last error is simply absent, never a freed pointer.
    delete takeStored(slot);
    if (!slot.keyed) {
        slot.keyed = g_threadExit.key.set(&slot);
    }
    // A copy that nothing would free when the thread ends is not made.
    StoredError* made = slot.keyed ? makeStored(e) : nullptr;
    const std::lock_guard<std::mutex> lock(g_slots.mutex);
    slot.code = code;
    slot.stored = made;
    if (made) {
        g_slots.add(slot);
    }
}

NRResult NRLastError::getCode() noexcept { return t_slot.code; }

const Exception* NRLastError::getError() noexcept
{
    const std::lock_guard<std::mutex> lock(g_slots.mutex);
    return t_slot.stored ? t_slot.stored->copy.get() : nullptr;
}

const TChar* NRLastError::getMessage() noexcept
{
    const std::lock_guard<std::mutex> lock(g_slots.mutex);
    return t_slot.stored ? t_slot.stored->message.get() : nullptr;
}

void NRLastError::freeAll() noexcept
{
    const std::lock_guard<std::mutex> lock(g_slots.mutex);
    while (ThreadSlot* slot = g_slots.first) {
        delete slot->stored;
        slot->stored = nullptr;
        g_slots.remove(*slot);
    }
}

std::size_t NRLastError::getStoredCount() noexcept
{
    const std::lock_guard<std::mutex> lock(g_slots.mutex);
    std::size_t count = 0;
    for (const ThreadSlot* slot = g_slots.first; slot; slot = slot->next) {
        ++count;
    }
    return count;
}

} // namespace Nerova
