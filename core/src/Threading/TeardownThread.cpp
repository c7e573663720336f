#include <Nerova/Threading/TeardownThread.h>

#include <Nerova/Threading/DelegateThread.h>
#include <Nerova/Threading/Mutex.h>

#include <atomic>
#include <utility>

namespace Nerova::Threading {

namespace {

class Slot {
public:
    // At the end of the process, or when the library is unloaded: a piece
    // still running must not outlive the code and data it runs on.
    ~Slot() { wait(); }

    bool start(Delegate<void()> work)
    {
        MutexScopedLock lock(m_mutex);
        joinLocked();
        try {
            m_thread.start(std::move(work));
            return true;
        } catch (...) {
            return false;
        }
    }

    void wait()
    {
        MutexScopedLock lock(m_mutex);
        joinLocked();
    }

private:
    void joinLocked() noexcept
    {
        try {
            m_thread.wait();
        } catch (...) {
            // The piece failed half-way: nobody is left to tell.
        }
    }

    Mutex m_mutex;
    DelegateThread m_thread;
};

// Made by the first start, not before: statics are destroyed in the reverse
// order of their making, so this one, and the wait in its destructor, comes
// before whatever the process made earlier and a piece may still use.
std::atomic<Slot*> s_slot{nullptr};

} // namespace

bool TeardownThread::start(Delegate<void()> work)
{
    static Slot slot;
    s_slot.store(&slot, std::memory_order_release);
    return slot.start(std::move(work));
}

void TeardownThread::wait()
{
    if (Slot* slot = s_slot.load(std::memory_order_acquire)) {
        slot->wait();
    }
}

} // namespace Nerova::Threading
