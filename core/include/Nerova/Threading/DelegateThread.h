// A thread whose body is a bound member function: the engine's I/O thread,
// audio polling thread and start-up threads.
#pragma once

#include <Nerova/Base/Delegate.h>
#include <Nerova/Threading/Thread.h>

namespace Nerova::Threading {

class DelegateThread : public Thread {
public:
    DelegateThread() = default;
    /// Waits for a body still running, or still about to run.
    ~DelegateThread() override;

    /// Keeps its own copy of the delegate, then starts.
    void start(Delegate<void()> body);

protected:
    /// Calls the delegate; an empty one ends the thread at once.
    void run() override;

private:
    Delegate<void()> m_body;
};

} // namespace Nerova::Threading
