// A file opened while memory runs short: the stream's read-ahead, the path's
// conversion to the system's text and the engine's own objects may each be
// what cannot be had, and every one of those failures says out of memory.
// None may say that the file is missing or that the flags are wrong.
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/IO/FileStream.h>

#include "IoTestSupport.h"
#include "support/ResourceLimits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>

using namespace Nerova;

namespace {

// While set, arrays allocated without throwing cannot be had: the engine's
// own arrays (a file stream's read-ahead among them) come from here.
std::atomic<bool> g_arrayAllocationFails{false};

} // namespace

// The runtime's, replaced for this program: otherwise it hands the request
// to the runtime's throwing form, whose blocks the runtime's delete frees.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (g_arrayAllocationFails.load()) {
        return nullptr;
    }
    try {
        return ::operator new[](size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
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

TEST_F(FileStreamMemoryTest, NoMemoryForTheReadAheadIsNotAMissingFileAndLosesNothing)
{
    writeFile("se.wav", "RIFF");
    const IoTest::TText path = enginePath("se.wav");
    for (const FileOpenFlags flags : {FileOpenFlags::Read, FileOpenFlags::Read | FileOpenFlags::Deferring}) {
        SCOPED_TRACE(static_cast<unsigned>(flags));
        RefPtr<FileStream> stream(new FileStream(path.c_str(), flags));
        char first = 0;
        g_arrayAllocationFails = true;
        EXPECT_THROW(stream->read(&first, 1), OutOfMemoryException);
        g_arrayAllocationFails = false;
        // Nothing was taken from the file: the same stream reads it from
        // its start once memory is back.
        EXPECT_EQ(stream->getPosition(), 0);
        EXPECT_EQ(stream->read(&first, 1), 1u);
        EXPECT_EQ(first, 'R');
    }
}

} // namespace
