// A piece of work that can run on the file manager's I/O thread: loading an
// audio stream is one. The owner queues it, then watches its state from any
// thread; once the state is Completed or Failed the I/O thread no longer
// touches it, and a failure's exception is kept in the object.
#pragma once

#include <Nerova/Base/Common.h>
#include <Nerova/Base/RefObject.h>

#include <atomic>
#include <cstdint>

namespace Nerova {

class Exception;
class FileManager;

enum class ASyncIOState : int32_t {
    Idle = 0,
    /// Queued on the I/O thread.
    Waiting = 1,
    Processing = 2,
    Completed = 3,
    Failed = 4,
};

class ASyncIOObject : public RefObject {
public:
    ASyncIOObject() noexcept;
    /// Deletes a kept exception.
    ~ASyncIOObject() override;

    /// Read without a lock from any thread. A Failed state is published
    /// after the exception is kept, so a reader that sees Failed also sees
    /// the exception.
    ASyncIOState getASyncIOState() const noexcept { return m_state.load(std::memory_order_acquire); }

    /// The exception a run on the I/O thread failed with, or null. Every
    /// failure on the I/O thread keeps one (an error that is no engine
    /// exception is kept as a plain Exception). When not even that copy can
    /// be allocated, memory has run out, and a shared OutOfMemoryException
    /// stands in for it.
    const Exception* getASyncIOException() const noexcept { return m_exception; }

    /// With `async` the object is queued on `fileManager`'s I/O thread
    /// (FileManager::requestASyncTask). Otherwise the work runs now on the
    /// calling thread: Processing, then Completed, or Failed with the
    /// exception passed on to the caller and not kept. A synchronous run of
    /// an object that is queued or running is refused with
    /// InvalidOperationException and changes nothing.
    void invokeIOProc(bool async, FileManager* fileManager);

    /// Asked by the I/O thread when the task's turn comes: true when nothing
    /// but the queue wants the work any more (by default: its reference is
    /// the only one). The I/O thread then skips the task, which goes back to
    /// Idle and is let go. A subclass that others can still reach (a cached
    /// stream, one held by objects nobody holds) decides here, and makes
    /// sure that nobody takes up a task it gives up.
    virtual bool abandonIfUnwanted() { return getReferenceCount() == 1; }

protected:
    /// The work. It may throw; the exception ends the run as Failed.
    virtual void onASyncIOProc() = 0;

private:
    friend class FileManager;

    /// Moves from `expected` to `desired` atomically; false when the state
    /// was something else.
    bool changeState(ASyncIOState expected, ASyncIOState desired) noexcept;
    void setState(ASyncIOState state) noexcept { m_state.store(state, std::memory_order_release); }
    /// Runs the work on the I/O thread: never throws, keeps the failure.
    void runQueued() noexcept;
    /// Ends the object as Failed with `exception` kept (ownership taken);
    /// null keeps the shared out-of-memory exception.
    void fail(Exception* exception) noexcept;
    void deleteException() noexcept;

    std::atomic<ASyncIOState> m_state;
    Exception* m_exception = nullptr;
};

} // namespace Nerova
