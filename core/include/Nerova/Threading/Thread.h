// The base of the engine's threads. The body may throw: what it throws is
// kept and raised again in the thread that waits for it, so a failure on the
// I/O or audio thread reaches its owner instead of ending the process.
#pragma once

#include <Nerova/Base/NonCopyable.h>
#include <Nerova/Threading/EventFlag.h>

#include <cstdint>
#include <thread>

namespace Nerova {
class Exception;
}

namespace Nerova::Threading {

class Thread : public NonCopyable {
public:
    Thread();
    /// Joins a thread still held, without raising what it threw.
    ~Thread() override;

    /// Starts the body on a new thread. A previous run that was not waited
    /// for is waited for first, which raises its exception and starts
    /// nothing. A thread the system cannot make for want of memory (or of
    /// its thread allowance) raises OutOfMemoryException, any other refusal
    /// ThreadException. Returns once the new thread has made its share of
    /// the data that raising needs (Exception::prepareThread), so a body
    /// that first throws after memory ran out can still do so.
    void start();

    /// Joins the thread. When the body threw, raises a copy of the base
    /// class `Exception` (message, source position and back trace kept);
    /// only the first wait after a run raises it.
    void wait();

    /// Whether a thread is held (started and not yet waited for).
    bool isRunning() const { return m_thread.joinable(); }
    /// Set when the body has returned; clear while it runs.
    const EventFlag& getFinishedFlag() const { return m_finished; }
    std::uint32_t getThreadId() const { return m_threadId; }
    /// The exception the last run left, or null.
    const Exception* getStoredException() const { return m_exception; }

    static void sleep(std::uint32_t milliseconds);

protected:
    /// The body, on the new thread.
    virtual void run() = 0;
    /// Joins a thread still held, without raising what it threw. A derived
    /// class that gives run() its data calls it in its own destructor: by
    /// the time this class's destructor runs, run() and that data are gone.
    void joinQuietly() noexcept;

private:
    void threadEntry();
    void storeException(const Exception* thrown) noexcept;
    void deleteStoredException() noexcept;

    EventFlag m_finished;
    /// Set by the new thread once prepared, before the body runs.
    EventFlag m_prepared;
    Exception* m_exception = nullptr;
    std::thread m_thread;
    std::uint32_t m_threadId = 0;
};

} // namespace Nerova::Threading
