/*
 * Checks the file stream against real files in a temporary tree that the fixture provides. Most
 * tests prepare a file through the host-side helpers, work on it through a stream, then compare
 * the result with the bytes on disk or with a model in memory. A stream is closed or released
 * before its file is read back, so the comparison sees the finished content. Tests that change
 * process-wide state, such as descriptor 0 or the ANSI code page, put it back before they check
 * their results. The last test needs no file: it covers the arithmetic of seek points alone.
 */
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/IO/FileStream.h>
#include <Nerova/IO/FileSystem.h>

#include <NerovaSys/Text/CodePage.h>

#include "IoTestSupport.h"
#include "support/ResourceLimits.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Nerova;
using IoTest::TText;

namespace {

using FileStreamTest = IoTest::TempTree;

constexpr FileOpenFlags R = FileOpenFlags::Read;
constexpr FileOpenFlags W = FileOpenFlags::Write;
constexpr FileOpenFlags A = FileOpenFlags::Append;
constexpr FileOpenFlags T = FileOpenFlags::Truncate;

// How opening may end. NotFound also requires that the failed open created no file, and BadFlags
// that the existing file kept its content.
enum class Outcome { Opens, NotFound, BadFlags };

// Reads from the current position, not from the start, so a caller that has written must seek
// first. Only a read of 0 bytes ends the loop; a short read is appended and followed by another.
std::string readThrough(Stream& stream)
{
    std::string content;
    char buffer[64];
    size_t n;
    while ((n = stream.read(buffer, sizeof buffer)) > 0) {
        content.append(buffer, n);
    }
    return content;
}

} // namespace

// Every flag combination by what it does to a file of ten bytes (or to a
// missing one): writing "AB" right after opening, then reading from the start.
TEST_F(FileStreamTest, OpenModesByTheirEffects)
{
    struct Case {
        FileOpenFlags flags;
        bool exists;
        Outcome outcome;
        std::string afterWrite; // file content; for read-only rows, what is read
        // False for the rows that open for writing only; those get a read of zero bytes instead.
        bool readsBack;
    };
    // Append wins over Truncate: with both set, ten bytes become twelve, "0123456789AB". A missing
    // file is created by Write alone, but Read with Write needs Append or Truncate to create it.
    const Case cases[] = {
        {R | W | A, true, Outcome::Opens, "0123456789AB", true},
        {R | W | A, false, Outcome::Opens, "AB", true},
        {R | W | A | T, true, Outcome::Opens, "0123456789AB", true},
        {R | W | T, true, Outcome::Opens, "AB", true},
        {R | W | T, false, Outcome::Opens, "AB", true},
        {R | W, true, Outcome::Opens, "AB23456789", true},
        {R | W, false, Outcome::NotFound, "", false},
        {W | A, true, Outcome::Opens, "0123456789AB", false},
        {W | A | T, true, Outcome::Opens, "0123456789AB", false},
        {W | A, false, Outcome::Opens, "AB", false},
        {W | T, true, Outcome::Opens, "AB", false},
        // Writing without Truncate keeps what is not overwritten.
        {W, true, Outcome::Opens, "AB23456789", false},
        {W, false, Outcome::Opens, "AB", false},
        {R, true, Outcome::Opens, "0123456789", true},
        {R, false, Outcome::NotFound, "", false},
        {FileOpenFlags::None, true, Outcome::BadFlags, "0123456789", false},
        {R | A, true, Outcome::BadFlags, "0123456789", false},
        {R | T, true, Outcome::BadFlags, "0123456789", false},
        {A, true, Outcome::BadFlags, "0123456789", false},
        {T, true, Outcome::BadFlags, "0123456789", false},
    };
    // Numbers the files, so each row has a name of its own and a row for a missing file cannot
    // find one left by an earlier row.
    int row = 0;
    for (const Case& c : cases) {
        const std::string name = "f" + std::to_string(row++);
        SCOPED_TRACE(name + " flags " + std::to_string(static_cast<unsigned>(c.flags)));
        if (c.exists) {
            writeFile(name, "0123456789");
        }
        const TText path = enginePath(name);
        if (c.outcome == Outcome::NotFound) {
            EXPECT_THROW(FileStream(path.c_str(), c.flags), FileNotFoundException);
            EXPECT_FALSE(fileExists(name));
            continue;
        }
        if (c.outcome == Outcome::BadFlags) {
            EXPECT_THROW(FileStream(path.c_str(), c.flags), ArgumentException);
            // The rows with Truncate show that flags are refused before the file is touched: all
            // ten bytes are still there.
            EXPECT_EQ(readFile(name), c.afterWrite);
            continue;
        }
        RefPtr<FileStream> stream(new FileStream(path.c_str(), c.flags));
        EXPECT_TRUE(stream->isOpen());
        if (hasFlags(c.flags, W)) {
            stream->write("AB", 2);
        } else {
            EXPECT_THROW(stream->write("AB", 2), InvalidOperationException);
        }
        stream->flush();
        if (c.readsBack) {
            // The write left the position behind "AB". For Read with Write on the old file,
            // reading on from there would give only "23456789".
            EXPECT_EQ(stream->seek(0, SeekOrigin::Begin), 0);
            EXPECT_EQ(readThrough(*stream), c.afterWrite);
        } else {
            // Asking for nothing is no error even on a stream that cannot be read, and the null
            // buffer is not used.
            EXPECT_EQ(stream->read(nullptr, 0), 0u);
        }
        stream.reset();
        EXPECT_EQ(readFile(name), c.afterWrite);
    }
}

TEST_F(FileStreamTest, DeferredOpeningChecksExistenceAndOpensOnFirstUse)
{
    // Caught by hand because the message is examined too: it has to contain the path in the host's
    // form, not the engine's.
    try {
        FileStream missing(enginePath("missing.ogg").c_str(), R | FileOpenFlags::Deferring);
        FAIL() << "no exception";
    } catch (const FileNotFoundException& e) {
        EXPECT_NE(IoTest::toUtf8(e.getMessage()).find(hostPath("missing.ogg")), std::string::npos);
    }

    writeFile("late.ogg", "first");
    RefPtr<FileStream> stream(new FileStream(enginePath("late.ogg").c_str(), R | FileOpenFlags::Deferring));
    EXPECT_FALSE(stream->isOpen());
    // Both questions are answered without opening the file, which the second isOpen check
    // confirms.
    EXPECT_TRUE(stream->canRead());
    EXPECT_FALSE(stream->canWrite());
    EXPECT_FALSE(stream->isOpen());
    // What is read is what the file holds at the first read.
    writeFile("late.ogg", "second");
    EXPECT_EQ(readThrough(*stream), "second");
    EXPECT_TRUE(stream->isOpen());

    // A deferred file removed before its first use fails then.
    writeFile("gone.ogg", "x");
    // Construction succeeds because the file still exists here. Asking for the length is the first
    // use, so that is where the missing file is reported.
    RefPtr<FileStream> gone(new FileStream(enginePath("gone.ogg").c_str(), R | FileOpenFlags::Deferring));
    std::remove(hostPath("gone.ogg").c_str());
    EXPECT_THROW(gone->getLength(), FileNotFoundException);
}

TEST_F(FileStreamTest, AStreamThatIsNotOpenRefusesEveryOperation)
{
    RefPtr<FileStream> stream(new FileStream());
    char byte;
    EXPECT_THROW(stream->read(&byte, 1), InvalidOperationException);
    EXPECT_THROW(stream->getLength(), InvalidOperationException);
    EXPECT_THROW(stream->getPosition(), InvalidOperationException);
    EXPECT_THROW(stream->seek(0, SeekOrigin::Begin), InvalidOperationException);
    EXPECT_THROW(stream->flush(), InvalidOperationException);

    // The same object can be opened later, and closing it brings back the refusals.
    writeFile("a.bin", "abc");
    stream->open(enginePath("a.bin").c_str(), R);
    EXPECT_EQ(stream->getLength(), 3);
    stream->close();
    EXPECT_THROW(stream->read(&byte, 1), InvalidOperationException);
}

// Reads of every size (the small ones gathered ahead of the position),
// seeks from each origin and writes in between, against a model of the
// file: every byte read, every position and every length agree, and the
// file holds what the model holds at the end.
TEST_F(FileStreamTest, ReadsSeeksAndWritesInAnyOrderAgreeWithTheFile)
{
    std::string model;
    for (int i = 0; i < 20000; ++i) {
        // The pattern repeats every 23 bytes, which does not divide the block sizes used below.
        // Data taken from 4096 bytes too far on would be off by two letters, since 4096 % 23 is 2,
        // and so would not match.
        model += static_cast<char>('a' + i % 23);
    }
    writeFile("mixed.bin", model);
    RefPtr<FileStream> stream(new FileStream(enginePath("mixed.bin").c_str(), R | W));
    int64_t position = 0;
    // A fixed seed makes each run take the same steps, so the step number in a failure is enough
    // to find it again. The unsigned arithmetic wraps by definition.
    uint32_t state = 12345;
    auto next = [&](uint32_t bound) {
        state = state * 1103515245u + 12345u;
        // Gives 0 to bound - 1. The lowest eight bits are dropped because in a generator of this
        // kind, modulo a power of two, they repeat after short periods.
        return (state >> 8) % bound;
    };
    const size_t sizes[] = {1, 3, 4, 100, 4095, 4096, 4097, 9000};
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        switch (next(4)) {
        case 0:
        case 1: {
            const size_t count = sizes[next(std::size(sizes))];
            std::string got(count, '\0');
            got.resize(stream->read(got.data(), count));
            // A seek may have left the position past the end, where substr would throw. With 20000
            // bytes and position 22000, start becomes 20000, the expected text is empty, and the
            // position itself stays at 22000.
            const size_t start = static_cast<size_t>(std::min<int64_t>(position, int64_t(model.size())));
            ASSERT_EQ(got, model.substr(start, count));
            position += static_cast<int64_t>(got.size());
            break;
        }
        case 2: {
            const auto origin = static_cast<SeekOrigin>(next(3));
            // Ranges from -3000 to 2999, so seeks also aim before the start and beyond the end.
            const int64_t offset = int64_t(next(6000)) - 3000;
            const int64_t base = origin == SeekOrigin::Begin ? 0
                : origin == SeekOrigin::Current              ? position
                                                             : int64_t(model.size());
            // A target before the start is refused with -1 and the position must not move, so the
            // model's position is left alone.
            if (base + offset < 0) {
                ASSERT_EQ(stream->seek(offset, origin), -1);
            } else {
                ASSERT_EQ(stream->seek(offset, origin), 0);
                position = base + offset;
            }
            break;
        }
        default: {
            const std::string data(1 + next(10), static_cast<char>('A' + next(26)));
            stream->write(data.data(), data.size());
            // Writing past the end fills the gap with zeros. At position 20500 in 20000 bytes, 500
            // zeros come first; without them replace would throw, as its start would lie outside
            // the string.
            if (position > int64_t(model.size())) {
                model.resize(static_cast<size_t>(position), '\0');
            }
            // The replaced range is cut off at the end of the model, so one call both overwrites
            // and extends: five bytes written two before the end replace two and add three.
            model.replace(static_cast<size_t>(position), data.size(), data);
            position += static_cast<int64_t>(data.size());
            break;
        }
        }
        // Compared after every step, so a divergence shows at the step that caused it, and the two
        // queries themselves must not disturb the reads that follow.
        ASSERT_EQ(stream->getPosition(), position);
        ASSERT_EQ(stream->getLength(), int64_t(model.size()));
    }
    stream->close();
    EXPECT_EQ(readFile("mixed.bin"), model);
}

// A file that is no regular file is read without ever waiting: a FIFO that
// nobody writes to and a terminal that nobody types into read as empty (a
// reader's open of a FIFO would otherwise wait for a writer, and a read of
// either for data, for ever), devices read as they are. A directory is not
// opened at all. In a child with an alarm, so that a wait ends the test.
TEST_F(FileStreamTest, AFifoOrADeviceIsReadWithoutWaiting)
{
    const std::string fifo = hostPath("sound.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    makeDirs("folder.ogg");
    // O_NOCTTY keeps the terminal from becoming the controlling one of the test process. This side
    // stays open until all cases have run, so the other side sees a live terminal without input,
    // not one hung up.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const std::string typedNothing = ::ptsname(terminal);
    struct Case {
        std::string path;
        size_t bytes; // what a read of 16 gives
    };
    const Case cases[] = {{fifo, 0}, {typedNothing, 0}, {"/dev/null", 0}, {"/dev/zero", 16}};
    for (const Case& c : cases) {
        for (const FileOpenFlags flags : {R, R | FileOpenFlags::Deferring}) {
            SCOPED_TRACE(c.path);
            const TText path = IoTest::fromUtf8(c.path);
            // If the stream waits, the alarm's signal ends the child and WIFEXITED is false. Exit
            // code 1 means instead that the read returned but gave the wrong number of bytes.
            const int status = Fixtures::runInChild([&] {
                ::alarm(10);
                RefPtr<FileStream> stream(new FileStream(path.c_str(), flags));
                char bytes[16];
                return stream->read(bytes, sizeof bytes) == c.bytes ? 0 : 1;
            });
            ASSERT_TRUE(WIFEXITED(status)) << "the stream waited";
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
    }
    EXPECT_THROW(FileStream(enginePath("folder.ogg").c_str(), R), FileNotFoundException);
    ::close(terminal);
}

TEST_F(FileStreamTest, SeekReportsStatusAndPositionsAre64Bit)
{
    RefPtr<FileStream> stream(new FileStream(enginePath("big.bin").c_str(), R | W | T));
    // This is 4294967313; cut to 32 bits it would be 17, so a narrowed position shows at once.
    const int64_t far = (int64_t{4} << 30) + 17;
    EXPECT_EQ(stream->seek(far, SeekOrigin::Begin), 0);
    EXPECT_EQ(stream->getPosition(), far);
    stream->write("z", 1);
    // Unflushed bytes count in the length.
    EXPECT_EQ(stream->getLength(), far + 1);
    EXPECT_EQ(stream->seek(-1, SeekOrigin::End), 0);
    char byte = 0;
    EXPECT_EQ(stream->read(&byte, 1), 1u);
    EXPECT_EQ(byte, 'z');
    // From far + 1 this aims at 1 - far, before the start, so the seek fails and leaves the
    // position where it was.
    EXPECT_EQ(stream->seek(-far * 2, SeekOrigin::Current), -1);
    EXPECT_EQ(stream->getPosition(), far + 1);
}

TEST_F(FileStreamTest, PathsAreFoundWithoutRegardToCaseOrSeparator)
{
    makeDirs("Audio/BGM");
    writeFile("Audio/BGM/Town.ogg", "town");
    const TText written = IoTest::fromUtf8(m_root) + NR_T("\\audio\\bgm\\TOWN.ogg");
    EXPECT_TRUE(FileSystem::exists(written.c_str()));
    RefPtr<FileStream> stream(new FileStream(written.c_str(), R | FileOpenFlags::Deferring));
    EXPECT_EQ(readThrough(*stream), "town");
    // The directory is there, yet exists answers false: it speaks of files only.
    EXPECT_FALSE(FileSystem::exists((IoTest::fromUtf8(m_root) + NR_T("\\AUDIO")).c_str()));
    EXPECT_FALSE(FileSystem::exists((IoTest::fromUtf8(m_root) + NR_T("\\audio\\se.wav")).c_str()));

    // A new file goes into the directory found, under its own name.
    RefPtr<FileStream> created(
        new FileStream((IoTest::fromUtf8(m_root) + NR_T("/AUDIO/bgm/New.ogg")).c_str(), W));
    created.reset();
    EXPECT_TRUE(fileExists("Audio/BGM/New.ogg"));
}

TEST_F(FileStreamTest, NonAsciiAndLongPaths)
{
    // "音楽/ボス.ogg" on disk, in UTF-8.
    makeDirs("\xE9\x9F\xB3\xE6\xA5\xBD");
    writeFile("\xE9\x9F\xB3\xE6\xA5\xBD/\xE3\x83\x9C\xE3\x82\xB9.ogg", "boss");
    RefPtr<FileStream> stream(
        new FileStream(enginePath("\xE9\x9F\xB3\xE6\xA5\xBD/\xE3\x83\x9C\xE3\x82\xB9.ogg").c_str(), R));
    EXPECT_EQ(readThrough(*stream), "boss");

    // Twenty levels of 31 characters after "long" make 624, and "/f.bin" brings the relative part
    // to 630. Each single name stays at 30, well within what file systems allow for one name.
    std::string deep = "long";
    for (int i = 0; i < 20; ++i) {
        deep += "/" + std::string(30, static_cast<char>('a' + i));
    }
    makeDirs(deep);
    writeFile(deep + "/f.bin", "deep");
    RefPtr<FileStream> far(new FileStream(enginePath(deep + "/f.bin").c_str(), R));
    EXPECT_EQ(readThrough(*far), "deep");
}

#if !NEROVA_UNICODE
// With a double-byte ANSI code page, narrow paths are in that code page and
// still reach the UTF-8 names on disk.
TEST_F(FileStreamTest, NarrowPathsInAnotherCodePage)
{
    makeDirs("\xE9\x9F\xB3\xE6\xA5\xBD");
    writeFile("\xE9\x9F\xB3\xE6\xA5\xBD/a.wav", "cp932");
    Sys::setAnsiCodePageForTesting(932);
    std::string cp932;
    const std::u16string wide = u"/\u97F3\u697D/a.wav";
    ASSERT_TRUE(Sys::CodePage::fromUtf16(932, wide.data(), wide.size(), cp932));
    const std::string path = m_root + cp932;
    bool existed = FileSystem::exists(path.c_str());
    std::string content;
    try {
        RefPtr<FileStream> stream(new FileStream(path.c_str(), R));
        // Whatever is thrown is swallowed so that the code page is restored below; content then
        // stays empty and its check fails.
        content = readThrough(*stream);
    } catch (...) { }
    Sys::setAnsiCodePageForTesting(65001);
    // Skips the slash and compares two characters of two bytes each. The last byte, 0x79, has the
    // value of the letter y but belongs to its character.
    EXPECT_EQ(cp932.substr(1, 4), "\x89\xB9\x8A\x79");
    EXPECT_TRUE(existed);
    EXPECT_EQ(content, "cp932");
}
#endif

TEST_F(FileStreamTest, OpenedFilesAreClosedOnExec)
{
    writeFile("a.bin", "x");
    FILE* file = FileSystem::openFile(enginePath("a.bin").c_str(), R);
    ASSERT_NE(file, nullptr);
    // Without this flag a program started by exec would inherit the open file.
    EXPECT_NE(::fcntl(::fileno(file), F_GETFD) & FD_CLOEXEC, 0);
    std::fclose(file);
}

// The size of a file that happens to get descriptor 0 (the host closed its
// standard input) is still its size.
TEST_F(FileStreamTest, SizeOfAFileOnDescriptorZero)
{
    writeFile("zero.bin", "0123456");
    // With descriptor 0 closed, the next open takes it, as POSIX hands out the lowest free number.
    // The copy brings standard input back afterwards.
    const int savedInput = ::dup(0);
    ASSERT_GE(savedInput, 0);
    ::close(0);
    FILE* file = FileSystem::openFile(enginePath("zero.bin").c_str(), R);
    const int fd = file ? ::fileno(file) : -1;
    const int64_t size = FileSystem::getFileSize(file);
    if (file) {
        std::fclose(file);
    }
    ::dup2(savedInput, 0);
    ::close(savedInput);
    // Confirms the premise: on another descriptor the size check would prove nothing about 0.
    EXPECT_EQ(fd, 0);
    EXPECT_EQ(size, 7);
    EXPECT_EQ(FileSystem::getFileSize(nullptr), 0);
}

TEST(FileSystem, SeekPoints)
{
    struct Case {
        int64_t current;
        int64_t length;
        int64_t offset;
        SeekOrigin origin;
        int64_t expected;
    };
    // Unlike a stream's seek, the result is clamped to 0 and the length: 5 + 9 gives 10, and 5 - 7
    // gives 0. An origin outside the enumeration counts from the start. The INT64_MAX and
    // INT64_MIN rows require the clamp to hold where a plain sum would overflow or fall far below
    // zero.
    const Case cases[] = {
        {5, 10, 3, SeekOrigin::Current, 8},
        {5, 10, -7, SeekOrigin::Current, 0},
        {5, 10, 9, SeekOrigin::Current, 10},
        {5, 10, -3, SeekOrigin::End, 7},
        {5, 10, 1, SeekOrigin::End, 10},
        {5, 10, 4, SeekOrigin::Begin, 4},
        {5, 10, -1, SeekOrigin::Begin, 0},
        {5, 10, 4, static_cast<SeekOrigin>(3), 4},
        {5, INT64_MAX, INT64_MAX, SeekOrigin::Current, INT64_MAX},
        {5, 10, INT64_MIN, SeekOrigin::Current, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileSystem::calcSeekPoint(c.current, c.length, c.offset, c.origin), c.expected)
            << c.current << " " << c.offset;
    }
}
