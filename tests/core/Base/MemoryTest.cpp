#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Memory.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#ifdef __SANITIZE_ADDRESS__
// The address sanitizer would stop the process at the impossible request
// instead of failing it the way the runtime does.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

// The C library keeps the search path of every locale loaded from LOCPATH
// (the formatting tests build their locales there) and never frees it.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }
#endif
#ifdef __SANITIZE_THREAD__
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }
#endif

using namespace Nerova;

namespace {

int liveCounted = 0;

struct ThrowsInConstructor {
    ThrowsInConstructor() { throw 7; }
};

struct Counted {
    Counted() { ++liveCounted; }
    ~Counted() { --liveCounted; }
    char payload[64];
};

} // namespace

TEST(Memory, FailedAllocationIsAnOutOfMemoryException)
{
    // More than the address space can ever hold: the runtime refuses it.
    volatile size_t impossibleValue = SIZE_MAX / 2;
    const size_t impossible = impossibleValue;
    try {
        void* block = operator new(impossible, MemoryFlag::Engine);
        operator delete(block, MemoryFlag::Engine);
        FAIL() << "allocation did not fail";
    } catch (const OutOfMemoryException& e) {
        EXPECT_NE(std::basic_string<TChar>(e.getSourceFile()).find(NR_T("Memory.cpp")),
            std::basic_string<TChar>::npos);
    }
    EXPECT_THROW((void)new (MemoryFlag::Engine) char[impossible], OutOfMemoryException);
}

TEST(Memory, AllocatedObjectsAreFreedByTheOrdinaryDelete)
{
    Counted* one = new (MemoryFlag::Engine) Counted;
    Counted* many = new (MemoryFlag::Engine) Counted[3];
    EXPECT_EQ(liveCounted, 4);
    delete one;
    delete[] many;
    EXPECT_EQ(liveCounted, 0);
}

TEST(Memory, AThrowingConstructorFreesItsBlock)
{
    // The matching tagged delete runs; a leak checker sees no lost block.
    EXPECT_THROW((void)new (MemoryFlag::Engine) ThrowsInConstructor, int);
}
