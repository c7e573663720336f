// Exceptions built while every allocation fails. This program replaces the
// global allocation operators, which is why it is a binary of its own.
#include <Nerova/Base/ErrorMessageTable.h>
#include <Nerova/Base/Exception.h>

#include "support/ResourceLimits.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

namespace {

std::atomic<bool> g_failing{false};
std::atomic<int> g_attempts{0};

void* allocate(std::size_t size) noexcept
{
    if (g_failing.load()) {
        ++g_attempts;
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

/// Makes every operator new fail for the life of the object, counting the
/// attempts.
class AllocationsFail {
public:
    AllocationsFail()
    {
        g_attempts = 0;
        g_failing = true;
    }
    ~AllocationsFail() { g_failing = false; }
};

} // namespace

// These operators replace the library's, so pairing them with malloc and
// free is what they are for; the compiler cannot tell.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    if (void* block = allocate(size)) {
        return block;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* block = allocate(size)) {
        return block;
    }
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

using namespace Nerova;
using TString = std::basic_string<TChar>;

namespace {

TEST(ExceptionMemoryPressureTest, ConstructionNeedsNoAllocation)
{
    // Constructors are noexcept: a throw inside would end the program.
    AllocationsFail failing;
    OutOfMemoryException outOfMemory;
    ArgumentException formatted("size %d", 4096);
    EndOfStreamException endOfStream;
    Win32Exception system(12u);
    outOfMemory.setSourceLocation(__FILE__, __LINE__);
    const int attempts = g_attempts.load();
    g_failing = false;

    EXPECT_EQ(attempts, 0);
    EXPECT_EQ(TString(outOfMemory.getMessage()),
        TString(ErrorMessageTable::getText(NR_T("OutOfMemoryError"))) + NR_T('\n'));
    EXPECT_EQ(TString(formatted.getMessage()),
        TString(ErrorMessageTable::getText(NR_T("ArgumentError"))) + NR_T("\nsize 4096\n"));
    EXPECT_EQ(TString(endOfStream.getMessage()),
        TString(ErrorMessageTable::getText(NR_T("IOError"))) + NR_T('\n') +
            ErrorMessageTable::getText(NR_T("EndOfStreamError")) + NR_T('\n'));
    EXPECT_NE(system.getSystemText()[0], 0);
    // The frames are kept, and symbolised once asked for.
    EXPECT_NE(std::string(outOfMemory.what()).find("ConstructionNeedsNoAllocation_Test::TestBody"),
        std::string::npos)
        << outOfMemory.what();
}

// Run by the test below as a program of its own, so that the symboliser
// has read nothing yet: with every byte taken, an exception is raised,
// caught and asked for its trace. What libdw would need then, it cannot
// have (and without it, it ends the process).
TEST(ExceptionMemoryPressureChild, DISABLED_RaiseAndTraceWithMemoryExhausted)
{
    static char trace[Exception::BackTraceCapacity];
    int frames = 0;
    {
        Fixtures::MemoryHog hog;
        Fixtures::setAddressSpaceLimit(Fixtures::addressSpaceInUse() + 16 * 1024 * 1024);
        hog.takeEverything();
        try {
            NR_THROW(InvalidFormatException);
        } catch (const Exception& caught) {
            frames = caught.getFrameCount();
            std::snprintf(trace, sizeof trace, "%s", caught.what());
        }
    }
    Fixtures::setAddressSpaceLimit(0);
    EXPECT_GT(frames, 2);
    // Every frame keeps at least its address.
    EXPECT_EQ(std::string(trace).rfind("0x", 0), 0u) << trace;
}

TEST(ExceptionMemoryPressureTest, RaisingAndTracingWithMemoryExhaustedKeepTheProcess)
{
    NEROVA_SKIP_UNLESS_LIMITS_CAN_BE_TESTED();
    const int status = Fixtures::runInChild([] {
        const char* const arguments[] = {"/proc/self/exe",
            "--gtest_filter=ExceptionMemoryPressureChild.DISABLED_RaiseAndTraceWithMemoryExhausted",
            "--gtest_also_run_disabled_tests", nullptr};
        execv(arguments[0], const_cast<char* const*>(arguments));
        return 99;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    // 1 or 127: libdw or the loader ended the process for want of memory.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ExceptionMemoryPressureTest, ThrowingAndCatchingByValueNeedsNoAllocation)
{
    // The C++ runtime's exception storage has its own emergency pool, so a
    // throw site works when operator new does not.
    AllocationsFail failing;
    bool caught = false;
    try {
        NR_THROW(OutOfMemoryException);
    } catch (const OutOfMemoryException&) {
        caught = true;
    }
    const int attempts = g_attempts.load();
    g_failing = false;
    EXPECT_TRUE(caught);
    EXPECT_EQ(attempts, 0);
}

TEST(ExceptionMemoryPressureTest, HeapCopyFailsWithOutOfMemory)
{
    InvalidFormatException original;
    bool threw = false;
    {
        AllocationsFail failing;
        try {
            std::unique_ptr<Exception> copied(original.copy());
        } catch (const OutOfMemoryException&) {
            threw = true;
        }
    }
    EXPECT_TRUE(threw);
}

} // namespace
