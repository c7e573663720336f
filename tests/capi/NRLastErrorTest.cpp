// The per-thread last error from inside: a thread that ends frees what it
// stored (a host that makes a thread per task must not grow by one stored
// error per task), and terminate frees what living threads stored.
#include "NRLastError.h"
#include "NRManager.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace Nerova {
namespace {

TEST(NRLastErrorTest, AThreadThatEndsFreesItsOwnAndTerminateFreesTheRest)
{
    NRManager::initialize();
    ASSERT_EQ(NRLastError::getStoredCount(), 0u);
    std::vector<std::thread> threads;
    for (int t = 0; t < 10; ++t) {
        threads.emplace_back([] {
            EXPECT_EQ(NRManager::processException(FileNotFoundException()), NR_ERROR_FILE_NOT_FOUND);
            EXPECT_NE(NRManager::getLastError(), nullptr);
            EXPECT_EQ(NRManager::processException(OutOfRangeException()), NR_ERROR_OUT_OF_RANGE);
            EXPECT_NE(NRManager::getLastErrorMessage(), nullptr);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(NRLastError::getStoredCount(), 0u);
    // None of theirs is this thread's.
    EXPECT_EQ(NRManager::getLastResult(), NR_OK);
    EXPECT_EQ(NRManager::getLastError(), nullptr);

    EXPECT_EQ(NRManager::processException(ArgumentException()), NR_ERROR_ARGUMENT);
    EXPECT_EQ(NRLastError::getStoredCount(), 1u);
    NRManager::terminate();
    EXPECT_EQ(NRLastError::getStoredCount(), 0u);
    EXPECT_EQ(NRManager::getLastError(), nullptr);
    EXPECT_EQ(NRManager::getLastErrorMessage(), nullptr);
    EXPECT_EQ(NRManager::getLastResult(), NR_ERROR_ARGUMENT);
}

} // namespace
} // namespace Nerova
