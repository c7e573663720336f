// The lock of every shared list in the engine. Re-entrant: the thread that
// holds it may lock it again (the object cache deletes evicted objects under
// its own lock, and their destructors come back to it), and must unlock it as
// often as it locked it.
#pragma once

#include <Nerova/Base/NonCopyable.h>

#include <NerovaSys/Threading/RecursiveMutex.h>

namespace Nerova::Threading {

class Mutex : public NonCopyable {
public:
    Mutex() = default;

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    Sys::RecursiveMutex m_mutex;
};

/// Locks for the lifetime of the scope, unwinding included.
class MutexScopedLock {
public:
    explicit MutexScopedLock(Mutex& mutex) : m_mutex(mutex) { m_mutex.lock(); }
    ~MutexScopedLock() { m_mutex.unlock(); }

    MutexScopedLock(const MutexScopedLock&) = delete;
    MutexScopedLock& operator=(const MutexScopedLock&) = delete;

private:
    Mutex& m_mutex;
};

} // namespace Nerova::Threading
