// A re-entrant mutex: the owning thread may lock it again, and must unlock
// it as often as it locked it.
#pragma once

#include <mutex>

namespace Nerova::Sys {

class RecursiveMutex {
public:
    RecursiveMutex() = default;
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void lock() { m_mutex.lock(); }
    bool tryLock() { return m_mutex.try_lock(); }
    void unlock() { m_mutex.unlock(); }

    // The standard lock names, so std::lock_guard and std::unique_lock work.
    bool try_lock() { return tryLock(); }

private:
    std::recursive_mutex m_mutex;
};

} // namespace Nerova::Sys
