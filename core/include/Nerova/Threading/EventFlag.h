// A manual-reset event: once set it stays set, waking every waiter, until it
// is cleared. Safe from any thread.
#pragma once

#include <Nerova/Base/NonCopyable.h>

#include <condition_variable>
#include <mutex>

namespace Nerova::Threading {

class EventFlag : public NonCopyable {
public:
    /// Initially clear.
    EventFlag();
    explicit EventFlag(bool initialState);

    void set();
    void clear();
    bool isSet() const;
    bool isClear() const;
    /// Blocks until the flag is set.
    void wait() const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_set;
};

} // namespace Nerova::Threading
