// Turns engine paths into readable streams, from the disk and from the
// registered archives in the configured order, and runs load tasks one at a
// time on its I/O thread.
//
// Archives are registered during start-up. The I/O thread runs the queued
// tasks one at a time in the order they came, back to back, and sleeps
// until the next request once the queue is empty. A task whose owners have
// all let it go before its turn is skipped. The manager's destruction runs
// every task queued before it began that somebody still holds, then joins
// the thread.
#pragma once

#include <Nerova/Base/Array.h>
#include <Nerova/Base/Common.h>
#include <Nerova/Base/RefObject.h>
#include <Nerova/Base/String.h>
#include <Nerova/Threading/DelegateThread.h>
#include <Nerova/Threading/EventFlag.h>
#include <Nerova/Threading/Mutex.h>

#include <cstdint>

namespace Nerova {

class ASyncIOObject;
class DummyArchive;
class IArchive;
class Stream;

/// Where createFileStream looks, and in which order. Values other than the
/// three named ones act as ArchiveOnly.
enum class FileAccessPriority : int32_t {
    /// The registered archives in registration order, then the disk.
    ArchiveFirst = 0,
    /// The disk, then the registered archives in registration order.
    DirectoryFirst = 1,
    /// The registered archives only (the disk while none is registered).
    ArchiveOnly = 2,
};

class FileManager : public RefObject {
public:
    /// The I/O thread starts at once. Until an archive is registered the
    /// disk is searched whatever the priority.
    explicit FileManager(FileAccessPriority priority = FileAccessPriority::DirectoryFirst);

    /// Opens the archive and adds it to the search list after the archives
    /// registered before it. The archive's errors (FileNotFoundException,
    /// InvalidFormatException) propagate and the list stays as it was.
    void registerArchive(const String& archivePath, const String& password);

    /// A new stream over the first source in the search order that holds
    /// the file (owned by the caller). The path is made a canonical full
    /// path first; when no source holds it, FileNotFoundException naming
    /// that full path.
    Stream* createFileStream(const String& path, bool deferring = false);
    Stream* createFileStream(const TChar* path, bool deferring = false);

    /// Queues the task: it becomes Waiting and the queue holds a reference
    /// until it has run. A task that is not Idle is refused with
    /// InvalidOperationException. A task offered once the manager's
    /// destruction has begun is not run: it ends Failed at once, with an
    /// InvalidOperationException kept, so its owner never waits for it.
    void requestASyncTask(ASyncIOObject* task);

    FileAccessPriority getFileAccessPriority() const noexcept { return m_priority; }
    /// True once the manager's destruction has begun: tasks offered from
    /// then on are not run.
    bool isShuttingDown() const { return m_endRequested.isSet(); }

protected:
    /// Marks the end, waits until every queued task that is still held has
    /// run and the I/O thread has ended, then releases the archives.
    ~FileManager() override;

private:
    void refreshArchiveList();
    void asyncIOThread();
    /// Runs one task taken off the queue (or skips it, unwanted) and lets
    /// go of the queue's reference.
    void runTask(ASyncIOObject* task) noexcept;

    FileAccessPriority m_priority;
    /// The sources in search order, one reference each.
    Array<IArchive*> m_archiveList;
    DummyArchive* m_dummyArchive;
    Threading::Mutex m_archiveListMutex;
    /// Queued tasks, one reference each.
    Array<ASyncIOObject*> m_taskQueue;
    Threading::Mutex m_taskQueueMutex;
    /// Set under the queue mutex, so a request either lands in the queue
    /// before the I/O thread can decide to end, or sees the end.
    Threading::EventFlag m_endRequested;
    Threading::EventFlag m_queueEmpty;
    /// Set by every request and by the end, cleared under the queue mutex
    /// when the I/O thread finds the queue empty: what it sleeps on.
    Threading::EventFlag m_workQueued;
    Threading::DelegateThread m_ioThread;
};

} // namespace Nerova
