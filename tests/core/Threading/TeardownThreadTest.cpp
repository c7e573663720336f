// The teardown thread: a piece runs on a thread of its own and the caller
// does not wait for it; the next piece and wait() do.
#include <Nerova/Base/Delegate.h>
#include <Nerova/Threading/EventFlag.h>
#include <Nerova/Threading/TeardownThread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Nerova;
using namespace Nerova::Threading;

namespace {

// A piece that, once let go, records the order it ended in and its thread.
struct Piece {
    void run()
    {
        release.wait();
        endedAs = order->fetch_add(1) + 1;
        thread = std::this_thread::get_id();
    }
    EventFlag release;
    std::atomic<int>* order = nullptr;
    int endedAs = 0;
    std::thread::id thread;
};

} // namespace

TEST(TeardownThread, APieceRunsElsewhereWithoutTheCallerWaitingAndTheNextWaitsForIt)
{
    std::atomic<int> order{0};
    Piece first;
    Piece second;
    first.order = &order;
    second.order = &order;
    // The first piece waits to be let go: start returns all the same.
    ASSERT_TRUE(TeardownThread::start(Delegate<void()>(&first, &Piece::run)));
    EXPECT_EQ(order.load(), 0);

    // The second start waits for the first piece; let it go meanwhile.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        first.release.set();
    });
    second.release.set();
    ASSERT_TRUE(TeardownThread::start(Delegate<void()>(&second, &Piece::run)));
    releaser.join();
    TeardownThread::wait();

    EXPECT_EQ(first.endedAs, 1);
    EXPECT_EQ(second.endedAs, 2);
    EXPECT_NE(first.thread, std::this_thread::get_id());
    EXPECT_NE(second.thread, std::this_thread::get_id());
    // Nothing runs now: waiting again returns at once.
    TeardownThread::wait();
}
