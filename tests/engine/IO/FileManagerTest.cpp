#include <Nerova/Base/Exception.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/IO/ASyncIOObject.h>
#include <Nerova/IO/FileManager.h>
#include <Nerova/IO/FileStream.h>
#include <Nerova/Threading/EventFlag.h>
#include <Nerova/Threading/Thread.h>

#include "ArchiveTestSupport.h"
#include "support/ResourceLimits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Nerova;
using namespace ArchiveTest;

namespace {

class FileManagerFixture : public IoTest::TempTree {
protected:
    /// The same relative name on disk and in Audio.dat, with different
    /// contents, plus a file that only the disk has.
    void SetUp() override
    {
        IoTest::TempTree::SetUp();
        makeDirs("Audio/bgm");
        writeFile("Audio/bgm/a.ogg", "disk");
        writeFile("Audio/bgm/diskonly.ogg", "disk only");
        writeArchive(enginePath("Audio.dat"), "pw",
            {{"bgm\\a.ogg", "archive"}, {"bgm/archiveonly.ogg", "archive only"}});
    }

    String path(const std::string& relative) const { return str(enginePath(relative)); }

    /// What the manager opens for `relative`, or "missing".
    std::string contentOf(FileManager& manager, const std::string& relative)
    {
        try {
            RefPtr<Stream> stream(manager.createFileStream(path(relative)));
            return readAll(stream.get());
        } catch (const FileNotFoundException&) {
            return "missing";
        }
    }
};

} // namespace

// Every priority with the same name on disk and in an archive, and names
// that only one of them holds.
TEST_F(FileManagerFixture, SearchOrderFollowsThePriority)
{
    struct Case {
        int32_t priority;
        const char* both;
        const char* diskOnly;
        const char* archiveOnly;
    };
    const Case cases[] = {
        {0, "archive", "disk only", "archive only"},
        {1, "disk", "disk only", "archive only"},
        {2, "archive", "missing", "archive only"},
        // Any other value acts as ArchiveOnly.
        {7, "archive", "missing", "archive only"},
        {-1, "archive", "missing", "archive only"},
    };
    for (const Case& c : cases) {
        RefPtr<FileManager> manager(new FileManager(static_cast<FileAccessPriority>(c.priority)));
        manager->registerArchive(path("Audio.dat"), String(NR_T("pw")));
        EXPECT_EQ(contentOf(*manager, "Audio/bgm/a.ogg"), c.both) << c.priority;
        EXPECT_EQ(contentOf(*manager, "audio/BGM/A.OGG"), c.both) << c.priority;
        EXPECT_EQ(contentOf(*manager, "Audio/bgm/diskonly.ogg"), c.diskOnly) << c.priority;
        EXPECT_EQ(contentOf(*manager, "Audio/bgm/archiveonly.ogg"), c.archiveOnly) << c.priority;
    }
}

// Until an archive is registered, the disk is searched whatever the priority.
TEST_F(FileManagerFixture, WithoutArchivesTheDiskIsSearched)
{
    for (auto priority : {FileAccessPriority::ArchiveFirst, FileAccessPriority::DirectoryFirst,
             FileAccessPriority::ArchiveOnly}) {
        RefPtr<FileManager> manager(new FileManager(priority));
        EXPECT_EQ(contentOf(*manager, "Audio/bgm/a.ogg"), "disk");
        EXPECT_EQ(contentOf(*manager, "Audio/bgm/archiveonly.ogg"), "missing");
    }
}

TEST_F(FileManagerFixture, MissingFileNamesTheFullPath)
{
    IoTest::ScopedDirectory here(m_root);
    ASSERT_TRUE(here.ok());
    RefPtr<FileManager> manager(new FileManager());
    manager->registerArchive(path("Audio.dat"), String(NR_T("pw")));
    // Named as the host's file system writes it, not in the engine's form.
    const String fullPath = PathTraits::getFullPath(path("Audio/bgm/none.ogg").getCStr());
    const std::string hostPath = IoTest::toUtf8(PathTraits::toHostForm(fullPath.getCStr()).getCStr());
    ASSERT_EQ(hostPath.find('\\'), std::string::npos);
    for (bool deferring : {false, true}) {
        try {
            RefPtr<Stream> stream(manager->createFileStream(NR_T("Audio/./bgm/none.ogg"), deferring));
            ADD_FAILURE() << "opened";
        } catch (const FileNotFoundException& e) {
            EXPECT_NE(messageOf(e).find(hostPath), std::string::npos) << messageOf(e);
            EXPECT_EQ(IoTest::toUtf8(e.getSourceFile()), "src/IO/FileManager.cpp");
        }
    }
}

TEST_F(FileManagerFixture, DeferredDiskStreamsOpenOnFirstUse)
{
    RefPtr<FileManager> manager(new FileManager());
    RefPtr<Stream> stream(manager->createFileStream(path("Audio/bgm/a.ogg"), true));
    auto* file = dynamic_cast<FileStream*>(stream.get());
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->isOpen());
    EXPECT_EQ(readAll(stream.get()), "disk");
}

// An archive that fails to open leaves the search list as it was.
TEST_F(FileManagerFixture, FailedRegistrationChangesNothing)
{
    writeFile("Broken.dat", "not an archive at all, only text.");
    RefPtr<FileManager> manager(new FileManager(FileAccessPriority::ArchiveOnly));
    EXPECT_THROW(manager->registerArchive(path("Broken.dat"), String()), InvalidFormatException);
    EXPECT_THROW(manager->registerArchive(path("Missing.dat"), String()), FileNotFoundException);
    EXPECT_THROW(manager->registerArchive(path("Audio.dat"), String(NR_T("wrong"))), InvalidFormatException);
    // Still the disk alone.
    EXPECT_EQ(contentOf(*manager, "Audio/bgm/a.ogg"), "disk");
    manager->registerArchive(path("Audio.dat"), String(NR_T("pw")));
    EXPECT_EQ(contentOf(*manager, "Audio/bgm/a.ogg"), "archive");
}

// Archives are searched in registration order.
TEST_F(FileManagerFixture, ArchivesAreSearchedInRegistrationOrder)
{
    makeDirs("second");
    writeArchive(enginePath("second/Audio.dat"), "", {{"bgm/a.ogg", "second"}, {"bgm/b.ogg", "only second"}});
    RefPtr<FileManager> manager(new FileManager(FileAccessPriority::ArchiveOnly));
    manager->registerArchive(path("Audio.dat"), String(NR_T("pw")));
    manager->registerArchive(path("second/Audio.dat"), String());
    EXPECT_EQ(contentOf(*manager, "Audio/bgm/a.ogg"), "archive");
    EXPECT_EQ(contentOf(*manager, "second/Audio/bgm/a.ogg"), "second");
    EXPECT_EQ(contentOf(*manager, "second/Audio/bgm/b.ogg"), "only second");
}

namespace {

/// A task that records when it ran and does what the test gives it.
class RecordingTask : public ASyncIOObject {
public:
    RecordingTask(int id, std::vector<int>& log, std::mutex& logMutex, std::function<void()> work = {}) :
        m_id(id), m_log(log), m_logMutex(logMutex), m_work(std::move(work))
    { }

protected:
    void onASyncIOProc() override
    {
        {
            std::lock_guard<std::mutex> lock(m_logMutex);
            m_log.push_back(m_id);
        }
        if (m_work) {
            m_work();
        }
    }

private:
    int m_id;
    std::vector<int>& m_log;
    std::mutex& m_logMutex;
    std::function<void()> m_work;
};

class TaskFixture : public ::testing::Test {
protected:
    RefPtr<RecordingTask> task(int id, std::function<void()> work = {})
    {
        return RefPtr<RecordingTask>(new RecordingTask(id, m_log, m_logMutex, std::move(work)));
    }

    /// Waits until the task has ended on the I/O thread.
    static void waitUntilDone(const ASyncIOObject& t)
    {
        while (
            t.getASyncIOState() != ASyncIOState::Completed && t.getASyncIOState() != ASyncIOState::Failed) {
            Threading::Thread::sleep(1);
        }
    }

    std::vector<int> m_log;
    std::mutex m_logMutex;
};

} // namespace

TEST_F(TaskFixture, TasksRunInOrderAndAFailureIsKeptForItsOwner)
{
    RefPtr<FileManager> manager(new FileManager());
    std::vector<RefPtr<RecordingTask>> tasks;
    tasks.push_back(task(0));
    tasks.push_back(task(1, [] { NR_THROW(InvalidFormatException, "broken data."); }));
    tasks.push_back(task(2, [] { throw std::runtime_error("not an engine error"); }));
    tasks.push_back(task(3));
    for (auto& t : tasks) {
        EXPECT_EQ(t->getASyncIOState(), ASyncIOState::Idle);
        t->invokeIOProc(true, manager.get());
    }
    waitUntilDone(*tasks.back());
    for (auto& t : tasks) {
        waitUntilDone(*t);
    }

    EXPECT_EQ(m_log, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(tasks[0]->getASyncIOState(), ASyncIOState::Completed);
    EXPECT_EQ(tasks[0]->getASyncIOException(), nullptr);

    ASSERT_EQ(tasks[1]->getASyncIOState(), ASyncIOState::Failed);
    const auto* kept = dynamic_cast<const InvalidFormatException*>(tasks[1]->getASyncIOException());
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(messageOf(*kept).find("broken data."), std::string::npos);
    EXPECT_EQ(IoTest::toUtf8(kept->getSourceFile()), "tests/engine/IO/FileManagerTest.cpp");

    // An error from outside the engine still leaves an exception to raise.
    ASSERT_EQ(tasks[2]->getASyncIOState(), ASyncIOState::Failed);
    EXPECT_NE(tasks[2]->getASyncIOException(), nullptr);

    EXPECT_EQ(tasks[3]->getASyncIOState(), ASyncIOState::Completed);
    // The queue let go of every task.
    for (auto& t : tasks) {
        EXPECT_EQ(t->getReferenceCount(), 1);
    }
}

namespace {

/// Fails with an engine exception once its gate opens.
class GatedFailure : public ASyncIOObject {
public:
    explicit GatedFailure(const Threading::EventFlag& gate) : m_gate(gate) { }

protected:
    void onASyncIOProc() override
    {
        m_gate.wait();
        NR_THROW(InvalidFormatException);
    }

private:
    const Threading::EventFlag& m_gate;
};

} // namespace

// With no memory left for the copy of its failure, a task still tells its
// owner why it failed: memory ran out.
TEST_F(TaskFixture, AFailureThatCannotBeKeptSaysOutOfMemory)
{
    NEROVA_SKIP_UNLESS_LIMITS_CAN_BE_TESTED();
    const int status = Fixtures::runInChild([]() -> int {
        RefPtr<FileManager> manager(new FileManager());
        Threading::EventFlag gate;
        RefPtr<GatedFailure> failing(new GatedFailure(gate));
        manager->requestASyncTask(failing.get());
        bool outOfMemory = false;
        {
            Fixtures::MemoryHog hog;
            Fixtures::setAddressSpaceLimit(Fixtures::addressSpaceInUse() + 16 * 1024 * 1024);
            hog.takeEverything();
            gate.set();
            waitUntilDone(*failing);
            outOfMemory =
                dynamic_cast<const OutOfMemoryException*>(failing->getASyncIOException()) != nullptr;
        }
        Fixtures::setAddressSpaceLimit(0);
        // The stand-in is shared, never deleted by the task that keeps it.
        failing.reset();
        return outOfMemory ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(TaskFixture, AllQueuedTasksRunBeforeTheManagerIsGone)
{
    std::vector<RefPtr<RecordingTask>> tasks;
    {
        RefPtr<FileManager> manager(new FileManager());
        for (int i = 0; i < 5; ++i) {
            tasks.push_back(task(i));
            manager->requestASyncTask(tasks.back().get());
        }
    }
    EXPECT_EQ(m_log, (std::vector<int>{0, 1, 2, 3, 4}));
    for (auto& t : tasks) {
        EXPECT_EQ(t->getASyncIOState(), ASyncIOState::Completed);
    }
}

// A task nobody but the queue holds any more is not run when its turn
// comes; the tasks around it still run, in order.
TEST_F(TaskFixture, TasksTheirOwnersLetGoAreSkipped)
{
    RefPtr<FileManager> manager(new FileManager());
    Threading::EventFlag gate;
    RefPtr<RecordingTask> blocker = task(0, [&] { gate.wait(); });
    manager->requestASyncTask(blocker.get());
    RefPtr<RecordingTask> held = task(2);
    {
        RefPtr<RecordingTask> dropped = task(1);
        manager->requestASyncTask(dropped.get());
        manager->requestASyncTask(held.get());
    }
    gate.set();
    waitUntilDone(*held);
    EXPECT_EQ(m_log, (std::vector<int>{0, 2}));
    EXPECT_EQ(held->getASyncIOState(), ASyncIOState::Completed);
}

// Shutdown runs what somebody still waits for and drops the rest, so a
// long queue of abandoned loads does not hold the application up.
TEST_F(TaskFixture, DestructionRunsOnlyTheTasksSomebodyHolds)
{
    FileManager* manager = new FileManager();
    RefPtr<RecordingTask> blocker = task(0, [&] {
        while (!manager->isShuttingDown()) {
            Threading::Thread::sleep(1);
        }
    });
    manager->requestASyncTask(blocker.get());
    std::vector<RefPtr<RecordingTask>> held;
    for (int i = 1; i <= 200; ++i) {
        RefPtr<RecordingTask> queued = task(i);
        manager->requestASyncTask(queued.get());
        if (i % 50 == 0) {
            held.push_back(queued);
        }
    }
    manager->release();
    EXPECT_EQ(m_log, (std::vector<int>{0, 50, 100, 150, 200}));
    for (auto& t : held) {
        EXPECT_EQ(t->getASyncIOState(), ASyncIOState::Completed);
        EXPECT_EQ(t->getReferenceCount(), 1);
    }
}

TEST_F(TaskFixture, QueueingTwiceIsRefused)
{
    RefPtr<FileManager> manager(new FileManager());
    Threading::EventFlag gate;
    RefPtr<RecordingTask> blocker = task(0, [&] { gate.wait(); });
    RefPtr<RecordingTask> queued = task(1);
    manager->requestASyncTask(blocker.get());
    manager->requestASyncTask(queued.get());
    EXPECT_THROW(manager->requestASyncTask(queued.get()), InvalidOperationException);
    EXPECT_EQ(queued->getASyncIOState(), ASyncIOState::Waiting);
    gate.set();
    waitUntilDone(*queued);
    EXPECT_EQ(m_log, (std::vector<int>{0, 1}));
    // A finished task is not queued again either.
    EXPECT_THROW(manager->requestASyncTask(queued.get()), InvalidOperationException);
    EXPECT_THROW(manager->requestASyncTask(nullptr), ArgumentException);
}

// A task offered once the manager is being destroyed is not left waiting
// for a thread that is about to end: it fails at once.
TEST_F(TaskFixture, TaskOfferedDuringShutdownFailsAtOnce)
{
    RefPtr<RecordingTask> late = task(1);
    FileManager* manager = new FileManager();
    RefPtr<RecordingTask> first = task(0, [&] {
        while (!manager->isShuttingDown()) {
            Threading::Thread::sleep(1);
        }
        manager->requestASyncTask(late.get());
    });
    manager->requestASyncTask(first.get());
    manager->release();

    EXPECT_EQ(first->getASyncIOState(), ASyncIOState::Completed);
    ASSERT_EQ(late->getASyncIOState(), ASyncIOState::Failed);
    EXPECT_NE(dynamic_cast<const InvalidOperationException*>(late->getASyncIOException()), nullptr);
    EXPECT_EQ(m_log, (std::vector<int>{0}));
    EXPECT_EQ(late->getReferenceCount(), 1);
}

TEST_F(TaskFixture, SynchronousRunPassesTheFailureOn)
{
    RefPtr<RecordingTask> good = task(0);
    good->invokeIOProc(false, nullptr);
    EXPECT_EQ(good->getASyncIOState(), ASyncIOState::Completed);

    RefPtr<RecordingTask> bad = task(1, [] { NR_THROW(InvalidFormatException); });
    EXPECT_THROW(bad->invokeIOProc(false, nullptr), InvalidFormatException);
    EXPECT_EQ(bad->getASyncIOState(), ASyncIOState::Failed);
    EXPECT_EQ(bad->getASyncIOException(), nullptr);
    // A finished task may be run again synchronously.
    EXPECT_THROW(bad->invokeIOProc(false, nullptr), InvalidFormatException);
    EXPECT_EQ(m_log, (std::vector<int>{0, 1, 1}));
}

// A synchronous run of a task that is queued or running on the I/O thread
// would run it twice at once: it is refused and the task runs once.
TEST_F(TaskFixture, SynchronousRunOfAQueuedTaskIsRefused)
{
    RefPtr<FileManager> manager(new FileManager());
    Threading::EventFlag running;
    Threading::EventFlag gate;
    RefPtr<RecordingTask> blocker = task(0, [&] {
        running.set();
        gate.wait();
    });
    RefPtr<RecordingTask> queued = task(1);
    manager->requestASyncTask(blocker.get());
    manager->requestASyncTask(queued.get());
    running.wait();

    EXPECT_THROW(blocker->invokeIOProc(false, nullptr), InvalidOperationException);
    EXPECT_EQ(blocker->getASyncIOState(), ASyncIOState::Processing);
    EXPECT_THROW(queued->invokeIOProc(false, nullptr), InvalidOperationException);
    EXPECT_EQ(queued->getASyncIOState(), ASyncIOState::Waiting);
    gate.set();
    waitUntilDone(*queued);
    EXPECT_EQ(m_log, (std::vector<int>{0, 1}));
    EXPECT_THROW(queued->invokeIOProc(true, nullptr), ArgumentException);
}

// Many threads queueing at once: every task runs exactly once.
TEST_F(TaskFixture, ConcurrentRequestsAllRun)
{
    std::vector<RefPtr<RecordingTask>> tasks;
    for (int i = 0; i < 12; ++i) {
        tasks.push_back(task(i));
    }
    {
        RefPtr<FileManager> manager(new FileManager());
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t) {
            threads.emplace_back([&, t] {
                for (int i = t; i < 12; i += 3) {
                    tasks[i]->invokeIOProc(true, manager.get());
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
    }
    std::vector<int> sorted = m_log;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(sorted[i], i);
    }
}
