#include <Nerova/Threading/Thread.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>

#include <chrono>
#include <cxxabi.h>
#include <new>
#include <system_error>
#include <unistd.h>

namespace Nerova::Threading {

namespace {

// Kept for the rare case where even the copy of a thrown exception cannot be
// allocated: the thread still reports that it failed.
Exception* newThreadException() noexcept { return new (std::nothrow) ThreadException(); }

} // namespace

Thread::Thread() : m_finished(true) { }

Thread::~Thread()
{
    joinQuietly();
    deleteStoredException();
}

void Thread::joinQuietly() noexcept
{
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void Thread::start()
{
    wait();
    deleteStoredException();
    m_finished.clear();
    m_prepared.clear();
    try {
        m_thread = std::thread(&Thread::threadEntry, this);
    } catch (const std::system_error& e) {
        m_finished.set();
        // EAGAIN: no memory for the new thread's stack, or no thread left
        // in the process's allowance; either way the system ran short.
        if (e.code() == std::errc::resource_unavailable_try_again ||
            e.code() == std::errc::not_enough_memory) {
            NR_THROW(OutOfMemoryException);
        }
        NR_THROW(ThreadException);
    }
    // The new thread may be scheduled much later; by then the caller may
    // have used up the memory it needs.
    m_prepared.wait();
}

void Thread::wait()
{
    if (!m_thread.joinable()) {
        return;
    }
    m_thread.join();
    if (m_exception) {
        // The base class on purpose: the waiting side sees one type whatever
        // the body threw, with its message, position and trace.
        throw Exception(*m_exception);
    }
    m_threadId = 0;
}

void Thread::sleep(std::uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Thread cancellation arrives as a foreign exception with no object, which
// the null-reference check would flag when the handler binds it.
__attribute__((no_sanitize("null"))) void Thread::threadEntry()
{
    m_threadId = static_cast<std::uint32_t>(gettid());
    // Now, while its creator waits: a body that first throws when memory
    // has run out must not need a new block of thread-local data for it.
    Exception::prepareThread();
    m_prepared.set();
    try {
        run();
    } catch (abi::__forced_unwind&) {
        // Thread cancellation unwinds through here; it must go on or the
        // process aborts.
        m_finished.set();
        throw;
    } catch (const Exception& thrown) {
        storeException(&thrown);
    } catch (...) {
        storeException(nullptr);
    }
    m_finished.set();
}

void Thread::storeException(const Exception* thrown) noexcept
{
    if (thrown) {
        try {
            m_exception = thrown->copy();
            return;
        } catch (...) {
            // No memory for the copy: fall back to a plain thread exception
            // rather than let anything escape the thread.
        }
    }
    m_exception = newThreadException();
}

void Thread::deleteStoredException() noexcept
{
    delete m_exception;
    m_exception = nullptr;
}

} // namespace Nerova::Threading
