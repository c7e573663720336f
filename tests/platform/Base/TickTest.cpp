// The system tick against the monotonic clock it is read from.
#include <NerovaSys/Base/Tick.h>
#include <NerovaSys/Threading/RecursiveMutex.h>

#include <gtest/gtest.h>

#include <time.h>

#include <mutex>
#include <thread>

using namespace Nerova::Sys;

namespace {

// Takes tickCount64 between two direct readings of CLOCK_MONOTONIC, and checks that RecursiveMutex
// lets its owner lock again while another thread's tryLock is refused.
std::uint64_t monotonicMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
        static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

TEST(TickTest, ReadsTheMonotonicClockInMilliseconds)
{
    const std::uint64_t before = monotonicMilliseconds();
    const std::uint64_t tick = tickCount64();
    const std::uint64_t after = monotonicMilliseconds();
    // Both bounds are inclusive, as all three readings may fall in the same millisecond.
    EXPECT_LE(before, tick);
    EXPECT_LE(tick, after);
    EXPECT_LE(tick, tickCount64());
}

TEST(RecursiveMutexTest, OwnerRelocksAndOthersWait)
{
    RecursiveMutex mutex;
    std::lock_guard outer(mutex);
    {
        std::lock_guard inner(mutex); // the owner may lock again
        EXPECT_TRUE(mutex.tryLock());
        mutex.unlock();
    }
    // Starts as true so that a thread that stored nothing would fail the check. The outer guard
    // still holds the mutex here.
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = mutex.tryLock(); }).join();
    EXPECT_FALSE(otherGotIt);
}

} // namespace
