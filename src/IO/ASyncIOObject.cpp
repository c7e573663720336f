#include <Nerova/IO/ASyncIOObject.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/IO/FileManager.h>

#include <new>

namespace Nerova {

namespace {

/// What a failed task keeps when the copy of its failure cannot be
/// allocated: the owner still learns that memory ran out. Never destroyed,
/// and not owned by the tasks that keep it.
Exception* sharedOutOfMemory() noexcept
{
    alignas(OutOfMemoryException) static unsigned char storage[sizeof(OutOfMemoryException)];
    static Exception* const instance = ::new (storage) OutOfMemoryException();
    return instance;
}

// Made while the library loads rather than by the first task that needs it.
[[maybe_unused]] const bool kBuiltAtLoad = (sharedOutOfMemory(), true);

} // namespace

ASyncIOObject::ASyncIOObject() noexcept : m_state(ASyncIOState::Idle) { }

ASyncIOObject::~ASyncIOObject() { deleteException(); }

void ASyncIOObject::deleteException() noexcept
{
    if (m_exception != sharedOutOfMemory()) {
        delete m_exception;
    }
    m_exception = nullptr;
}

bool ASyncIOObject::changeState(ASyncIOState expected, ASyncIOState desired) noexcept
{
    return m_state.compare_exchange_strong(expected, desired, std::memory_order_acq_rel);
}

void ASyncIOObject::invokeIOProc(bool async, FileManager* fileManager)
{
    if (async) {
        if (fileManager == nullptr) {
            NR_THROW(ArgumentException);
        }
        fileManager->requestASyncTask(this);
        return;
    }

    // A finished object may be run again, but one that sits in the queue or
    // runs on the I/O thread would then run twice at once.
    bool started = false;
    for (ASyncIOState from : {ASyncIOState::Idle, ASyncIOState::Completed, ASyncIOState::Failed}) {
        if (changeState(from, ASyncIOState::Processing)) {
            started = true;
            break;
        }
    }
    if (!started) {
        NR_THROW(InvalidOperationException, "the task is already queued or running.");
    }
    try {
        onASyncIOProc();
    } catch (...) {
        setState(ASyncIOState::Failed);
        throw;
    }
    setState(ASyncIOState::Completed);
}

void ASyncIOObject::runQueued() noexcept
{
    try {
        onASyncIOProc();
        setState(ASyncIOState::Completed);
        return;
    } catch (const Exception& e) {
        Exception* kept = nullptr;
        try {
            kept = e.copy();
        } catch (...) { }
        fail(kept);
    } catch (const std::bad_alloc&) {
        Exception* kept = nullptr;
        try {
            kept = new (MemoryFlag::Engine) OutOfMemoryException();
        } catch (...) { }
        fail(kept);
    } catch (...) {
        // Owners raise the kept exception again where they ask for the
        // result, so an error from outside the engine still leaves one.
        Exception* kept = nullptr;
        try {
            kept = new (MemoryFlag::Engine) Exception();
            kept->appendMessage(NR_T("an asynchronous task failed with an unknown error."));
        } catch (...) { }
        fail(kept);
    }
}

void ASyncIOObject::fail(Exception* exception) noexcept
{
    deleteException();
    m_exception = exception != nullptr ? exception : sharedOutOfMemory();
    setState(ASyncIOState::Failed);
}

} // namespace Nerova
