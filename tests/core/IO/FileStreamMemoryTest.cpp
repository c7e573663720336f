// A file opened while memory runs short: the stream's buffer, the path's
// conversion to the system's text and the engine's own objects may each be
// what cannot be had, and every one of those failures says out of memory.
// None may say that the file is missing or that the flags are wrong.
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/IO/FileStream.h>

#include "IoTestSupport.h"
#include "support/ResourceLimits.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>

using namespace Nerova;

namespace {

// While set, the C library's fdopen fails as it does when it cannot
// allocate the stream.
std::atomic<bool> g_streamAllocationFails{false};

} // namespace

// The C library's fdopen, replaced for this program: the engine's streams
// reach it from here.
extern "C" FILE* fdopen(int descriptor, const char* mode)
{
    if (g_streamAllocationFails.load()) {
        errno = ENOMEM;
        return nullptr;
    }
    using Function = FILE* (*)(int, const char*);
    static const auto real = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "fdopen"));
    return real(descriptor, mode);
}

namespace {

using FileStreamMemoryTest = IoTest::TempTree;

// Exit codes of the child.
enum Result { Passed = 0, Misreported, NeverShort, NeverOpened };

TEST_F(FileStreamMemoryTest, OpeningShortOfMemorySaysOutOfMemory)
{
    NEROVA_SKIP_UNLESS_LIMITS_CAN_BE_TESTED();
    writeFile("bgm.ogg", "OggS and more");
    const IoTest::TText path = enginePath("bgm.ogg");
    for (const FileOpenFlags flags : {FileOpenFlags::Read, FileOpenFlags::Read | FileOpenFlags::Deferring}) {
        SCOPED_TRACE(static_cast<unsigned>(flags));
        const int status = Fixtures::runInChild([&] {
            Fixtures::MemoryHog hog;
            Fixtures::setAddressSpaceLimit(Fixtures::addressSpaceInUse() + 16 * 1024 * 1024);
            hog.takeEverything();
            bool shortOfMemory = false;
            bool opened = false;
            int result = Passed;
            while (!opened && result == Passed) {
                try {
                    RefPtr<FileStream> stream(new FileStream(path.c_str(), flags));
                    char first = 0;
                    opened = stream->read(&first, 1) == 1 && first == 'O';
                } catch (const OutOfMemoryException&) {
                    shortOfMemory = true;
                } catch (const std::bad_alloc&) {
                    shortOfMemory = true;
                } catch (...) {
                    result = Misreported;
                }
                if (!hog.giveBack(256) && !opened) {
                    result = result == Passed ? NeverOpened : result;
                }
            }
            hog.giveBack(~std::size_t{0});
            Fixtures::setAddressSpaceLimit(0);
            return result != Passed ? result : (shortOfMemory ? Passed : NeverShort);
        });
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), Passed);
    }
}

TEST_F(FileStreamMemoryTest, NoMemoryForTheStreamIsNotAMissingFile)
{
    writeFile("se.wav", "RIFF");
    const IoTest::TText path = enginePath("se.wav");
    for (const FileOpenFlags flags : {FileOpenFlags::Read, FileOpenFlags::Read | FileOpenFlags::Deferring}) {
        SCOPED_TRACE(static_cast<unsigned>(flags));
        RefPtr<FileStream> stream;
        g_streamAllocationFails = true;
        EXPECT_THROW(
            {
                stream.reset(new FileStream(path.c_str(), flags));
                char first;
                stream->read(&first, 1);
            },
            OutOfMemoryException);
        g_streamAllocationFails = false;
        // The file is there for a stream made once memory is back.
        stream.reset(new FileStream(path.c_str(), flags));
        char first = 0;
        EXPECT_EQ(stream->read(&first, 1), 1u);
        EXPECT_EQ(first, 'R');
    }
}

} // namespace
