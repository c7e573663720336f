// The C interface's state when memory runs out. This program replaces the
// global allocation operators, which is why it is a binary of its own.
#include "NRManager.h"

#include <Nerova/CoreObject.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_failing{false};

void* allocate(std::size_t size) noexcept
{
    return g_failing.load() ? nullptr : std::malloc(size == 0 ? 1 : size);
}

/// Every allocation fails while the object lives.
class AllocationsFail {
public:
    AllocationsFail() { g_failing = true; }
    ~AllocationsFail() { g_failing = false; }
};

}  // namespace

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
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete[](void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace Nerova {
namespace {

class NRManagerMemoryTest : public ::testing::Test {
protected:
    void SetUp() override { NRManager::initialize(); }
    void TearDown() override { NRManager::terminate(); }
};

TEST_F(NRManagerMemoryTest, TheLastErrorIsAbsentRatherThanDanglingWhenItsCopyCannotBeMade)
{
    EXPECT_EQ(NRManager::processException(ArgumentException()), NR_ERROR_ARGUMENT);
    ASSERT_NE(NRManager::getLastError(), nullptr);
    {
        FileNotFoundException e;
        AllocationsFail failing;
        // The code is still the exception's; its copy could not be kept, and
        // the old copy is gone, not left behind as a freed pointer.
        EXPECT_EQ(NRManager::processException(e), NR_ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(NRManager::getLastError(), nullptr);
        EXPECT_EQ(NRManager::getLastResult(), NR_ERROR_FILE_NOT_FOUND);
    }
    EXPECT_EQ(NRManager::processException(InvalidOperationException()), NR_ERROR_INVALID_OPERATION);
    ASSERT_NE(NRManager::getLastError(), nullptr);
    EXPECT_NE(NRManager::getLastError()->getMessage()[0], 0);
}

TEST_F(NRManagerMemoryTest, ARegistrationThatCannotAllocateChangesNothing)
{
    auto* object = new CoreObject();
    {
        AllocationsFail failing;
        EXPECT_THROW(NRManager::registerObject(object), OutOfMemoryException);
    }
    EXPECT_EQ(object->getUserData(), nullptr);
    // The handle that could not be given is handed out next.
    EXPECT_EQ(NRManager::registerObject(object), 1);
    EXPECT_EQ(NRManager::getObjectEntry(1).object, object);
    // The creation reference is the registry's now: terminate releases it
    // and frees the handle record.
}

TEST_F(NRManagerMemoryTest, TerminateFreesTheHandleRecordOfAnObjectThatLivesOn)
{
    auto* object = new CoreObject();
    object->addRef();  // the caller's own, kept past terminate
    EXPECT_EQ(NRManager::registerObject(object), 1);
    EXPECT_NE(object->getUserData(), nullptr);
    NRManager::terminate();
    // No record is left behind, freed or not: registering again after a new
    // start hands out a fresh handle instead of reading a stale one.
    EXPECT_EQ(object->getUserData(), nullptr);
    NRManager::initialize();
    EXPECT_EQ(NRManager::registerObject(object), 1);
}

}  // namespace
}  // namespace Nerova
