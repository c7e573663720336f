#include <Nerova/Base/Delegate.h>
#include <Nerova/Base/Exception.h>
#include <Nerova/Threading/DelegateThread.h>
#include <Nerova/Threading/EventFlag.h>
#include <Nerova/Threading/Mutex.h>
#include <Nerova/Threading/Thread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <typeinfo>

using namespace Nerova;
using namespace Nerova::Threading;

namespace {

// A thread whose body is a lambda, for the tests.
template <typename Body>
class LambdaThread : public Thread {
public:
    // The lambda is copied, but what it captures by reference is not, so the test's locals must
    // outlive the run.
    explicit LambdaThread(Body body) : m_body(body) { }

protected:
    void run() override { m_body(); }

private:
    Body m_body;
};

// Deduces the lambda's type, which cannot be spelled out by the caller. The caller owns the
// returned thread and deletes it.
template <typename Body>
LambdaThread<Body>* makeThread(Body body)
{
    return new LambdaThread<Body>(body);
}

} // namespace

TEST(Thread, BodyExceptionIsRaisedOnceInTheWaitingThreadAsTheBaseClass)
{
    auto* thread = makeThread([] { NR_THROW(ArgumentException, "bad value %d", 7); });
    thread->start();
    try {
        thread->wait();
        FAIL() << "wait did not raise";
    } catch (const Exception& e) {
        // The handler would also match a derived class, so typeid is needed to show that exactly
        // the base class was raised.
        EXPECT_EQ(typeid(e), typeid(Exception));
        ArgumentException expected("bad value %d", 7);
        EXPECT_EQ(std::basic_string<TChar>(e.getMessage()), std::basic_string<TChar>(expected.getMessage()));
        EXPECT_NE(std::basic_string<TChar>(e.getSourceFile()).find(NR_T("ThreadTest.cpp")),
            std::basic_string<TChar>::npos);
    }
    // The stored copy keeps its most-derived class.
    ASSERT_NE(thread->getStoredException(), nullptr);
    EXPECT_NE(dynamic_cast<const ArgumentException*>(thread->getStoredException()), nullptr);
    // The failure counts as delivered after the first wait, although the stored copy is still
    // there.
    EXPECT_NO_THROW(thread->wait());
    delete thread;
}

TEST(Thread, ForeignExceptionBecomesAThreadException)
{
    // An int is not derived from Exception, so there is no library exception to copy, and a
    // ThreadException is stored in its place.
    auto* thread = makeThread([] { throw 42; });
    thread->start();
    EXPECT_THROW(thread->wait(), Exception);
    EXPECT_NE(dynamic_cast<const ThreadException*>(thread->getStoredException()), nullptr);
    delete thread;
}

TEST(Thread, RestartAfterAnUnjoinedFailureRaisesFirstAndStartsNothing)
{
    std::atomic<int> runs{0};
    auto* thread = makeThread([&runs] {
        // fetch_add returns the value before the increment: the first run sees 0 and throws, the
        // second sees 1 and ends normally.
        if (runs.fetch_add(1) == 0) {
            NR_THROW(InvalidOperationException);
        }
    });
    thread->start();
    // Waiting on the flag leaves the failure undelivered; wait() would raise it here, and start()
    // would have nothing left to report.
    thread->getFinishedFlag().wait();
    EXPECT_THROW(thread->start(), Exception);
    EXPECT_FALSE(thread->isRunning());
    EXPECT_EQ(runs.load(), 1);

    // The failure was raised once; the next start runs again and clears it.
    thread->start();
    thread->wait();
    EXPECT_EQ(runs.load(), 2);
    EXPECT_EQ(thread->getStoredException(), nullptr);
    delete thread;
}

TEST(Thread, DestroyingAFailedThreadWithoutWaitingEndsNormally)
{
    std::atomic<bool> ran{false};
    auto* thread = makeThread([&] {
        ran = true;
        NR_THROW(ArgumentException);
    });
    thread->start();
    // The body must have run before the derived part goes; the base then
    // joins without raising and frees the stored exception (the sanitizers
    // watch for a leak).
    thread->getFinishedFlag().wait();
    EXPECT_TRUE(ran.load());
    const Exception* stored = thread->getStoredException();
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(dynamic_cast<const ArgumentException*>(stored), nullptr);
    EXPECT_NO_THROW(delete thread);
}

TEST(Thread, ThreadCancellationIsNotSwallowed)
{
    std::atomic<bool> afterExit{false};
    auto* thread = makeThread([&afterExit] {
        // In glibc this unwinds the stack with a special exception that must be allowed to pass. A
        // catch-all that swallowed it would abort the process, so the thread still has to set its
        // finished flag while letting the unwinding go on.
        pthread_exit(nullptr);
        afterExit = true;
    });
    thread->start();
    thread->wait();
    EXPECT_FALSE(afterExit.load());
    EXPECT_TRUE(thread->getFinishedFlag().isSet());
    EXPECT_EQ(thread->getStoredException(), nullptr);
    delete thread;
}

namespace {

class Worker {
public:
    void body() { ++calls; }
    void other() { }
    int calls = 0;
};

} // namespace

TEST(DelegateThread, RunsTheBoundMemberAndAnEmptyDelegateEndsAtOnce)
{
    Worker worker;
    DelegateThread thread;
    thread.start(Delegate<void()>(&worker, &Worker::body));
    thread.wait();
    EXPECT_EQ(worker.calls, 1);

    thread.start(Delegate<void()>());
    thread.wait();
    EXPECT_EQ(worker.calls, 1);
}

TEST(Delegate, CopiesOwnTheirHoldersAndCompareByTarget)
{
    Worker a;
    Worker b;
    Delegate<void()> first(&a, &Worker::body);
    Delegate<void()> copy(first);
    // Equality depends on the object and the member function, so two delegates with separate
    // holders still compare equal.
    EXPECT_NE(copy.getHolder(), first.getHolder());
    EXPECT_TRUE(copy == first);
    EXPECT_EQ(copy.getKind(), Delegate<void()>::MemberKind);
    EXPECT_FALSE(Delegate<void()>(&b, &Worker::body) == first);
    EXPECT_FALSE(Delegate<void()>(&a, &Worker::other) == first);

    copy = Delegate<void()>(&b, &Worker::body);
    copy.call();
    // Still reaches a, which shows that assigning to the copy did not alter the delegate it was
    // copied from.
    first.call();
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
}

TEST(EventFlag, ManualResetSemantics)
{
    EventFlag initiallySet(true);
    EXPECT_TRUE(initiallySet.isSet());
    initiallySet.wait(); // returns at once
    EXPECT_TRUE(initiallySet.isSet());
    initiallySet.clear();
    EXPECT_TRUE(initiallySet.isClear());

    EventFlag flag;
    EXPECT_TRUE(flag.isClear());
    auto* waiter = makeThread([&flag] { flag.wait(); });
    waiter->start();
    // Gives the waiter time to reach the flag, so that the next check finds it blocked there.
    Thread::sleep(5);
    EXPECT_FALSE(waiter->getFinishedFlag().isSet());
    flag.set();
    waiter->wait();
    EXPECT_TRUE(flag.isSet()); // stays set after waking the waiter
    delete waiter;
}

TEST(Mutex, IsReentrantForItsOwner)
{
    Mutex mutex;
    {
        MutexScopedLock outer(mutex);
        // The same thread locks again while holding the mutex; a lock that was not reentrant would
        // hang here.
        MutexScopedLock inner(mutex);
    }
    std::atomic<bool> acquired{false};
    auto* other = makeThread([&] {
        MutexScopedLock lock(mutex);
        acquired = true;
    });
    // Taken before the other thread starts, so that thread cannot get in first. It must be
    // released before other->wait(), or both threads would block for good.
    mutex.lock();
    other->start();
    Thread::sleep(5);
    EXPECT_FALSE(acquired.load());
    mutex.unlock();
    other->wait();
    EXPECT_TRUE(acquired.load());
    delete other;
}

// A delegate thread let go of while its thread is only starting: the
// thread object waits for the body before any part of it goes, so the
// body never meets a half-destroyed thread.
TEST(DelegateThread, DestroyedRightAfterItsStartTheBodyStillRunsWhole)
{
    struct Counter {
        std::atomic<int> runs{0};
        void run() { ++runs; }
    } counter;
    for (int i = 0; i < 2000; ++i) {
        DelegateThread thread;
        thread.start(Delegate<void()>(&counter, &Counter::run));
    }
    EXPECT_EQ(counter.runs.load(), 2000);
}
