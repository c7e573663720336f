/*
 * Checks host path lookup that ignores case, and file opening, positions and sizes, against real
 * files. The HostPath tests on plain strings need no tree; the others run on TempTree, which gives
 * each test its own root directory. The working directory belongs to the whole process, so tests
 * that change it save it first and go back before they check their results.
 */
#include <NerovaSys/IO/HostFile.h>
#include <NerovaSys/IO/HostPath.h>

#include "TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

using namespace Nerova::Sys;

namespace {

using FileTest::TempTree;

// Reads from the current position. Appending by count keeps zero bytes and a short last block
// intact.
std::string readAll(FILE* file)
{
    std::string content;
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        content.append(buffer, n);
    }
    return content;
}

using HostPathResolve = TempTree;
using HostFileOpen = TempTree;

} // namespace

TEST(HostPath, BackslashesBecomeSlashes)
{
    // Separators change and letter case stays, since this step does not look at the disk.
    EXPECT_EQ(HostPath::toHostPath("\\g\\Audio\\bgm/title.ogg"), "/g/Audio/bgm/title.ogg");
    EXPECT_EQ(HostPath::toHostPath(""), "");
}

TEST(HostPath, NamesMatchWithoutRegardToCase)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // Lowering both sides is not enough for the sigma row: the capital lowers to the ordinary
    // small sigma, not the final one, so the two need a common folded form. 0xC3 and 0xE3 differ
    // by 0x20 like a letter pair, but alone they are not valid UTF-8 and must stay different. The
    // last row shows that a bad byte does not stop the letter before it from matching.
    const Case cases[] = {
        {"Town.ogg", "TOWN.OGG", true},
        {"town.ogg", "town.og", false},
        {"\xC3\x84rger.wav", "\xC3\xA4RGER.WAV", true}, // Latin-1 letters
        {"\xD0\x9C\xD1\x83\xD0\xB7", "\xD0\xBC\xD0\xA3\xD0\x97", true}, // Cyrillic
        {"\xCE\xA3", "\xCF\x82", true}, // final sigma
        {"\xEF\xBC\xA1", "\xEF\xBD\x81", true}, // full-width A and a
        {"\xE9\x9F\xB3", "\xE9\x9F\xB3", true},
        {"\xE9\x9F\xB3", "\xE9\x9F\xB4", false},
        // Bytes outside well-formed UTF-8 match only themselves.
        {"\xFF", "\xFF", true},
        {"\xC3", "\xE3", false},
        {"a\xC3", "A\xC3", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HostPath::namesEqualIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    }
}

TEST_F(HostPathResolve, FindsEachComponentWithoutRegardToCase)
{
    makeDirs("Audio/BGM");
    writeFile("Audio/BGM/Town.ogg", "x");
    struct Case {
        std::string written;
        std::string expected;
    };
    // Components are matched one at a time against the directory found so far. For
    // "audio/se/shot.wav", "audio" becomes "Audio", "se" has no match, and the rest is kept. Dot
    // components and a final slash survive, while a doubled slash becomes one.
    const Case cases[] = {
        {"Audio/BGM/Town.ogg", "Audio/BGM/Town.ogg"},
        {"audio\\bgm\\town.OGG", "Audio/BGM/Town.ogg"},
        {"AUDIO/./Bgm//TOWN.ogg", "Audio/./BGM/Town.ogg"},
        {"audio/bgm/../BGM/town.ogg", "Audio/BGM/../BGM/Town.ogg"},
        // A missing file keeps its name in the directory found, so a new
        // file lands beside the others.
        {"audio/bgm/New.ogg", "Audio/BGM/New.ogg"},
        // After a component with no match everything stays as written.
        {"audio/se/shot.wav", "Audio/se/shot.wav"},
        {"audio\\bgm\\", "Audio/BGM/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HostPath::resolve(m_root + "/" + c.written), hostPath(c.expected)) << c.written;
    }
}

TEST_F(HostPathResolve, PrefersTheExactNameThenTheFirstInByteOrder)
{
    makeDirs("data");
    writeFile("data/se.wav", "lower");
    writeFile("data/SE.WAV", "upper");
    writeFile("data/Se.wav", "mixed");
    // The three names can exist side by side only on a case-sensitive file system. An exact match
    // must win even where another name sorts before it, as "SE.WAV" does here.
    EXPECT_EQ(HostPath::resolve(hostPath("data/se.wav")), hostPath("data/se.wav"));
    EXPECT_EQ(HostPath::resolve(hostPath("data/SE.WAV")), hostPath("data/SE.WAV"));
    // "SE.WAV" < "Se.wav" < "se.wav" in byte order.
    EXPECT_EQ(HostPath::resolve(hostPath("data/sE.wav")), hostPath("data/SE.WAV"));
}

TEST_F(HostPathResolve, RelativePathsResolveFromTheCurrentDirectory)
{
    makeDirs("Game/Data");
    writeFile("Game/Data/Bell.wav", "x");
    std::string saved;
    ASSERT_TRUE(HostFile::currentDirectory(saved));
    ASSERT_EQ(::chdir(hostPath("Game").c_str()), 0);
    // The result is kept in a variable so that the old directory is back before it is checked. A
    // relative path stays relative and gets no prefix.
    const std::string resolved = HostPath::resolve("data\\bell.WAV");
    ASSERT_EQ(::chdir(saved.c_str()), 0);
    EXPECT_EQ(resolved, "Data/Bell.wav");
}

TEST_F(HostFileOpen, AccessBitsDecideCreationTruncationAndAppending)
{
    // afterWrite is the content once "AB" has been written at the position the file opens with.
    struct Case {
        unsigned access;
        bool exists;
        bool opens;
        std::string afterWrite;
    };
    using namespace HostFile;
    // The existing file holds ten digits. Without Truncate or Append the two letters replace "01"
    // and the rest stays; with Append they land behind the "9". Write access alone does not create
    // a missing file, as the row without Create shows.
    const Case cases[] = {
        {Write | Create, true, true, "AB23456789"},
        {Write | Create, false, true, "AB"},
        {Write | Create | Truncate, true, true, "AB"},
        {Write | Create | Append, true, true, "0123456789AB"},
        {Read | Write, true, true, "AB23456789"},
        {Read | Write, false, false, ""},
        {Read | Write | Append | Create, true, true, "0123456789AB"},
    };
    int row = 0;
    for (const Case& c : cases) {
        // A file of its own for each row keeps one row's writes out of the next.
        const std::string name = "file" + std::to_string(row++);
        if (c.exists) {
            writeFile(name, "0123456789");
        }
        FILE* file = HostFile::open(hostPath(name), c.access);
        ASSERT_EQ(file != nullptr, c.opens) << name;
        if (!file) {
            EXPECT_EQ(errno, ENOENT);
            continue;
        }
        ASSERT_EQ(std::fwrite("AB", 1, 2, file), 2u);
        // Closing flushes the buffered letters, which readFile, using its own stream, would
        // otherwise miss.
        std::fclose(file);
        EXPECT_EQ(readFile(name), c.afterWrite) << name;
    }
}

TEST_F(HostFileOpen, FilesAreClosedOnExecAndDirectoriesRefused)
{
    writeFile("a.bin", "data");
    FILE* file = HostFile::open(hostPath("a.bin"), HostFile::Read);
    ASSERT_NE(file, nullptr);
    // With this flag set, a program started through exec does not inherit the descriptor.
    EXPECT_NE(::fcntl(::fileno(file), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(readAll(file), "data");
    std::fclose(file);

    makeDirs("dir");
    // The system lets a directory be opened for reading, so the refusal has to come from a check
    // of its own.
    EXPECT_EQ(HostFile::open(hostPath("dir"), HostFile::Read), nullptr);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_FALSE(HostFile::isFile(hostPath("dir")));
    // The file on disk is "a.bin": this query ignores case as well.
    EXPECT_TRUE(HostFile::isFile(hostPath("A.BIN")));
    EXPECT_FALSE(HostFile::isFile(hostPath("b.bin")));
    // The file exists, so it is the empty set of access bits that is refused.
    EXPECT_EQ(HostFile::open(hostPath("a.bin"), 0), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(HostFileOpen, PositionsAndSizesAre64Bit)
{
    // 5 * 2^30 + 3 = 5368709123. Cut to 32 bits it would become 1073741827, so a narrow offset
    // anywhere shows up in the comparisons.
    const int64_t far = (int64_t{5} << 30) + 3; // past 4 GiB: a sparse file
    FILE* file = HostFile::open(hostPath("big.bin"), HostFile::Read | HostFile::Write | HostFile::Create);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(HostFile::seek(file, far, SEEK_SET), 0);
    EXPECT_EQ(HostFile::tell(file), far);
    ASSERT_EQ(std::fputc('z', file), 'z');
    // Brings the byte out of the stream's buffer before the size is asked for.
    std::fflush(file);
    EXPECT_EQ(HostFile::size(file), far + 1);
    // Besides finding the last byte, this seek is required between writing and reading on the same
    // stream.
    ASSERT_EQ(HostFile::seek(file, -1, SEEK_END), 0);
    EXPECT_EQ(std::fgetc(file), 'z');
    // Reading left the position at far + 1, so this would lead to -9, before the start of the
    // file.
    EXPECT_EQ(HostFile::seek(file, -far - 10, SEEK_CUR), -1);
    std::fclose(file);
    EXPECT_EQ(HostFile::size(nullptr), -1);
}

TEST_F(HostFileOpen, CurrentDirectoryOfAnyLength)
{
    // Deeper than any fixed path buffer of 260 or 1024 characters.
    std::string relative;
    // Forty names of 40 characters and 39 slashes make 1639 characters, while each single name
    // stays within the file system's limit.
    for (int i = 0; i < 40; ++i) {
        relative += (i ? "/" : "") + std::string(40, static_cast<char>('a' + i % 26));
    }
    makeDirs(relative);
    std::string saved;
    ASSERT_TRUE(HostFile::currentDirectory(saved));
    ASSERT_EQ(::chdir(hostPath(relative).c_str()), 0);
    std::string deep;
    // The outcome is only stored here; asserting at once could leave the process in the deep
    // directory.
    const bool ok = HostFile::currentDirectory(deep);
    ASSERT_EQ(::chdir(saved.c_str()), 0);
    ASSERT_TRUE(ok);
    EXPECT_EQ(deep, hostPath(relative));
    EXPECT_GT(deep.size(), 1600u);
}
