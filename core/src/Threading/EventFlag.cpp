/*
 * A flag that threads can wait on: once set it stays set, releasing current and later waiters
 * until it is cleared.
 */
#include <Nerova/Threading/EventFlag.h>

namespace Nerova::Threading {

EventFlag::EventFlag() : EventFlag(false) { }

EventFlag::EventFlag(bool initialState) : m_set(initialState) { }

void EventFlag::set()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
    }
    m_changed.notify_all();
}

void EventFlag::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
}

bool EventFlag::isSet() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_set;
}

bool EventFlag::isClear() const { return !isSet(); }

void EventFlag::wait() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate makes an already set flag return at once and sends a spurious wake-up back to
    // waiting.
    m_changed.wait(lock, [this] { return m_set; });
}

} // namespace Nerova::Threading
