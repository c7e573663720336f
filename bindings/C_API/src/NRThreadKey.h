// A value per host thread that is cleaned up when its thread ends, without a
// C++ thread_local destructor. The C++ runtime registers such a destructor
// on a thread's first use of the variable, by allocating, and when memory is
// exhausted a failed registration ends the process. A key of the threads
// library keeps its values in the thread's own descriptor (for the first few
// dozen keys of a process) and calls the cleanup at thread exit, so setting a
// value needs no memory.
#pragma once

#include <pthread.h>

namespace Nerova {

class NRThreadKey {
public:
    using Cleanup = void (*)(void* value);

    /// Makes the key; `cleanup` runs on a thread's value when it ends.
    explicit NRThreadKey(Cleanup cleanup) noexcept;
    /// Deletes the key: once the library is unloaded no cleanup may run.
    ~NRThreadKey();

    NRThreadKey(const NRThreadKey&) = delete;
    NRThreadKey& operator=(const NRThreadKey&) = delete;

    /// The calling thread's value, or null.
    void* get() const noexcept;
    /// Makes `value` the calling thread's value; false when the key could
    /// not be made or the value not kept (the caller then keeps nothing that
    /// only the cleanup would free).
    bool set(void* value) noexcept;

private:
    pthread_key_t m_key{};
    bool m_valid = false;
};

} // namespace Nerova
