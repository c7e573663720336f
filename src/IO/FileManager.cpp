#include <Nerova/IO/FileManager.h>

#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>
#include <Nerova/IO/ASyncIOObject.h>
#include <Nerova/IO/Archive.h>
#include <Nerova/IO/DummyArchive.h>
#include <Nerova/IO/PathTraits.h>
#include <Nerova/IO/Stream.h>

namespace Nerova {

FileManager::FileManager(FileAccessPriority priority) :
    m_priority(priority), m_dummyArchive(new (MemoryFlag::Engine) DummyArchive()), m_endRequested(false),
    m_queueEmpty(true)
{
    try {
        m_archiveList.add(m_dummyArchive);
        m_dummyArchive->addRef();
        m_ioThread.start(Delegate<void()>(this, &FileManager::asyncIOThread));
    } catch (...) {
        for (IArchive* archive : m_archiveList) {
            archive->release();
        }
        m_dummyArchive->release();
        throw;
    }
}

FileManager::~FileManager()
{
    {
        Threading::MutexScopedLock lock(m_taskQueueMutex);
        m_endRequested.set();
        m_workQueued.set();
    }
    try {
        m_ioThread.wait();
    } catch (...) {
        // The loop keeps every task's failure in its task; whatever else
        // ended the thread has no one to go to now.
    }
    for (IArchive* archive : m_archiveList) {
        archive->release();
    }
    m_archiveList.clear();
    m_dummyArchive->release();
}

void FileManager::registerArchive(const String& archivePath, const String& password)
{
    Threading::MutexScopedLock lock(m_archiveListMutex);
    Archive* archive = new (MemoryFlag::Engine) Archive();
    try {
        archive->open(archivePath, password);
        m_archiveList.add(archive);
    } catch (...) {
        archive->release();
        throw;
    }
    refreshArchiveList();
}

void FileManager::refreshArchiveList()
{
    if (m_archiveList.remove(m_dummyArchive)) {
        m_dummyArchive->release();
    }
    switch (m_priority) {
    case FileAccessPriority::DirectoryFirst:
        m_archiveList.insert(0, m_dummyArchive);
        m_dummyArchive->addRef();
        break;
    case FileAccessPriority::ArchiveFirst:
        m_archiveList.add(m_dummyArchive);
        m_dummyArchive->addRef();
        break;
    default:
        break;
    }
}

Stream* FileManager::createFileStream(const String& path, bool deferring)
{
    const String fullPath = PathTraits::getFullPath(path.getCStr());
    Threading::MutexScopedLock lock(m_archiveListMutex);
    const Array<IArchive*>& list = m_archiveList;
    for (IArchive* archive : list) {
        Stream* stream = nullptr;
        if (archive->tryCreateStream(fullPath, &stream, deferring)) {
            return stream;
        }
    }
    NR_THROW(FileNotFoundException, NR_T("%s"), PathTraits::toHostForm(fullPath.getCStr()).getCStr());
}

Stream* FileManager::createFileStream(const TChar* path, bool deferring)
{
    return createFileStream(String(path), deferring);
}

void FileManager::requestASyncTask(ASyncIOObject* task)
{
    if (task == nullptr) {
        NR_THROW(ArgumentException);
    }
    Threading::MutexScopedLock lock(m_taskQueueMutex);
    if (m_endRequested.isSet()) {
        // The I/O thread may already have ended: a task left Idle here
        // would be waited for by its owner for ever.
        if (!task->changeState(ASyncIOState::Idle, ASyncIOState::Processing)) {
            NR_THROW(InvalidOperationException, "the task is already queued or has run.");
        }
        Exception* reason = nullptr;
        try {
            reason = new (MemoryFlag::Engine)
                InvalidOperationException("the file manager is shutting down; the task was not run.");
        } catch (...) { }
        task->fail(reason);
        return;
    }
    if (!task->changeState(ASyncIOState::Idle, ASyncIOState::Waiting)) {
        NR_THROW(InvalidOperationException, "the task is already queued or has run.");
    }
    task->addRef();
    try {
        m_taskQueue.add(task);
    } catch (...) {
        task->setState(ASyncIOState::Idle);
        task->release();
        throw;
    }
    m_queueEmpty.clear();
    m_workQueued.set();
}

void FileManager::asyncIOThread()
{
    // Tasks run back to back while the queue holds any; with none the
    // thread sleeps until the next request or the end wakes it.
    for (;;) {
        // The whole queue at once: taking tasks one by one off its front
        // would move the rest each time, which a queue of many thousands
        // turns into seconds.
        Array<ASyncIOObject*> batch;
        {
            Threading::MutexScopedLock lock(m_taskQueueMutex);
            // Decided under the queue's lock: a request either came in
            // before the end was marked and is in the queue now, or saw the
            // mark and was refused.
            if (m_taskQueue.isEmpty()) {
                m_queueEmpty.set();
                if (m_endRequested.isSet()) {
                    return;
                }
                m_workQueued.clear();
            } else {
                batch = m_taskQueue;
                m_taskQueue = Array<ASyncIOObject*>();
            }
        }
        if (batch.isEmpty()) {
            m_workQueued.wait();
            continue;
        }
        const Array<ASyncIOObject*>& tasks = batch;
        for (int i = 0; i < tasks.getCount(); ++i) {
            runTask(tasks.getAt(i));
        }
    }
}

void FileManager::runTask(ASyncIOObject* task) noexcept
{
    task->setState(ASyncIOState::Processing);
    bool unwanted = false;
    try {
        unwanted = task->abandonIfUnwanted();
    } catch (...) {
        // In doubt the task runs.
    }
    if (unwanted) {
        // Its owners let it go while it waited: nobody will read the result,
        // and at shutdown a long queue of such loads would hold the
        // application up.
        task->setState(ASyncIOState::Idle);
    } else {
        task->runQueued();
    }
    try {
        task->release();
    } catch (...) {
        // A destructor that throws must not end the I/O thread.
    }
}

} // namespace Nerova
