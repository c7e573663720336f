// A thread the system cannot make: with no address space left for a new
// thread's stack, starting one says out of memory (what the C interface
// maps to its out-of-memory code), and the thread object can start again
// once there is room.
#include <Nerova/Base/Exception.h>
#include <Nerova/Threading/DelegateThread.h>
#include <Nerova/Threading/EventFlag.h>

#include "support/ResourceLimits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Nerova;

namespace {

struct Counter {
    std::atomic<int> runs{0};
    void run() { ++runs; }
};

// Exit codes of the child.
enum Result { Passed = 0, Started, WrongError, NotStartedAfterwards };

TEST(ThreadStartTest, NoRoomForAThreadIsOutOfMemory)
{
    NEROVA_SKIP_UNLESS_LIMITS_CAN_BE_TESTED();
    const int status = Fixtures::runInChild([]() -> int {
        Counter counter;
        Threading::DelegateThread thread;
        // The C library keeps the stacks of threads that ended for the next
        // ones: threads an earlier test ran would lend theirs. Waiting
        // threads take those up first.
        Threading::EventFlag release;
        std::vector<std::thread> holders;
        for (int i = 0; i < 16; ++i) {
            holders.emplace_back([&release] { release.wait(); });
        }
        // A new thread's stack alone takes megabytes of address space.
        Fixtures::setAddressSpaceLimit(Fixtures::addressSpaceInUse() + 64 * 1024);
        int result = Passed;
        try {
            thread.start(Delegate<void()>(&counter, &Counter::run));
            result = Started;
        } catch (const OutOfMemoryException&) {
        } catch (...) {
            result = WrongError;
        }
        Fixtures::setAddressSpaceLimit(0);
        release.set();
        for (std::thread& holder : holders) {
            holder.join();
        }
        if (result != Passed) {
            return result;
        }
        thread.start(Delegate<void()>(&counter, &Counter::run));
        thread.wait();
        return counter.runs.load() == 1 ? Passed : NotStartedAfterwards;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), Passed);
}

} // namespace
