/*
 * Packs small trees with the archive writer and reads them back through the file manager, so the
 * writer is checked against the real reader as well as by its own return values. The round trips
 * go in a fixed order: create, add entries, finish, then register the archive and open streams
 * under its path without the extension. The parameterized tests run with a password and with an
 * empty one. The remaining tests cover what the writer refuses: bad names, duplicates and calls
 * made before create.
 */
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/IO/ArchiveWriter.h>
#include <Nerova/IO/FileManager.h>

#include "ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace Nerova;
using namespace ArchiveTest;

namespace {

class ArchiveWriterFixture : public IoTest::TempTree, public ::testing::WithParamInterface<std::string> { };

// The label comes from whether the password is empty, since googletest accepts only letters,
// digits and underscores in it and "assets-key" has a hyphen.
INSTANTIATE_TEST_SUITE_P(Password, ArchiveWriterFixture, ::testing::Values("assets-key", ""),
    [](const auto& info) { return info.param.empty() ? "Plain" : "Enciphered"; });

} // namespace

// A directory packed by the writer reads back through the file manager,
// every file byte for byte, under the archive's directory.
TEST_P(ArchiveWriterFixture, DirectoryRoundTripsEveryFile)
{
    // Sizes around the block and the writer's chunk; nested folders; a name
    // outside ASCII.
    const std::map<std::string, std::string> files = {
        {"bgm/Title.ogg", pattern(100000, 1)},
        {"bgm/battle/boss.ogg", pattern(65536 + 17, 2)},
        {"se/click.wav", pattern(15, 3)},
        {"se/block.wav", pattern(16, 4)},
        {"se/odd.wav", pattern(17, 5)},
        {"se/one.wav", pattern(1, 6)},
        {"empty.txt", ""},
        {"caf\xc3\xa9/menu.wav", pattern(333, 7)},
    };
    makeDirs("Assets/bgm/battle");
    makeDirs("Assets/se");
    makeDirs("Assets/caf\xc3\xa9");
    // Stays empty and must add no entry: the count expected below is that of the files alone.
    makeDirs("Assets/nothing");
    for (const auto& [name, data] : files) {
        writeFile("Assets/" + name, data);
    }

    ArchiveWriter writer;
    // The archive lies inside the tree it is made of: it is left out.
    writer.create(str(enginePath("Assets/Pack.dat")), str(IoTest::fromUtf8(GetParam())));
    EXPECT_EQ(writer.addDirectory(str(enginePath("Assets"))), static_cast<int>(files.size()));
    writer.finish();

    // With ArchiveOnly and an archive registered the disk is not searched, so the bytes compared
    // can only come from the archive.
    RefPtr<FileManager> manager(new FileManager(FileAccessPriority::ArchiveOnly));
    manager->registerArchive(str(enginePath("Assets/Pack.dat")), str(IoTest::fromUtf8(GetParam())));
    for (const auto& [name, data] : files) {
        RefPtr<Stream> stream(manager->createFileStream(str(enginePath("Assets/Pack/" + name))));
        EXPECT_EQ(stream->getLength(), static_cast<int64_t>(data.size())) << name;
        // 7777 is 486 * 16 + 1, so a full first read ends one byte into a cipher block and the
        // next must resume there. Comparing inside EXPECT_TRUE keeps a failure from printing up to
        // 100000 bytes.
        EXPECT_TRUE(readAll(stream.get(), 7777) == data) << name;
    }
    EXPECT_THROW(RefPtr<Stream>(manager->createFileStream(str(enginePath("Assets/Pack/Pack.dat")))),
        FileNotFoundException);
}

TEST_P(ArchiveWriterFixture, PrefixGoesBeforeEveryName)
{
    makeDirs("src");
    writeFile("src/a.wav", "a");
    ArchiveWriter writer;
    writer.create(str(enginePath("Out.dat")), str(IoTest::fromUtf8(GetParam())));
    // The prefix has no trailing separator and uses a backslash, yet a.wav must be found as
    // se/ui/a.wav.
    writer.addDirectory(str(enginePath("src")), String(NR_T("se\\ui")));
    writer.addDiskFile(String(NR_T("single.wav")), str(enginePath("src/a.wav")));
    writer.finish();
    EXPECT_EQ(writer.getEntryCount(), 2);

    RefPtr<FileManager> manager(new FileManager(FileAccessPriority::ArchiveOnly));
    manager->registerArchive(str(enginePath("Out.dat")), str(IoTest::fromUtf8(GetParam())));
    // The temporary RefPtr lives until the end of the full expression, which keeps the stream
    // alive while readAll uses the raw pointer.
    EXPECT_EQ(
        readAll(RefPtr<Stream>(manager->createFileStream(str(enginePath("Out/se/ui/a.wav")))).get()), "a");
    EXPECT_EQ(
        readAll(RefPtr<Stream>(manager->createFileStream(str(enginePath("Out/single.wav")))).get()), "a");
}

TEST(ArchiveWriter, NamesTheReaderWouldRefuseAreRefused)
{
    struct Case {
        const TChar* name;
        bool valid;
    };
    // Parent steps count by where they lead: "a/../b.ogg" stays inside as b.ogg, "a/../../b"
    // climbs one level above the root, and "a/.." leaves no name at all.
    const Case cases[] = {
        {NR_T("bgm/a.ogg"), true},
        {NR_T("bgm\\a.ogg"), true},
        {NR_T("a/../b.ogg"), true},
        {NR_T(""), false},
        {NR_T("../a.ogg"), false},
        {NR_T("a/../../b"), false},
        {NR_T("/etc/passwd"), false},
        {NR_T("\\x"), false},
        {NR_T("C:a"), false},
        {NR_T("."), false},
        {NR_T("a/.."), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ArchiveWriter::isValidEntryName(String(c.name)), c.valid) << IoTest::toUtf8(c.name);
    }
}

// The reader would keep only the first of two names that differ in case or
// separators: the writer refuses the second instead of losing it quietly.
TEST_P(ArchiveWriterFixture, DuplicateNamesAreRefused)
{
    ArchiveWriter writer;
    writer.create(str(enginePath("Dup.dat")), str(IoTest::fromUtf8(GetParam())));
    writer.addFile(String(NR_T("bgm/A.ogg")), "a", 1);
    for (const TChar* again : {NR_T("bgm/A.ogg"), NR_T("BGM\\a.OGG"), NR_T("x/../bgm/a.ogg")}) {
        EXPECT_THROW(writer.addFile(String(again), "b", 1), ArgumentException) << IoTest::toUtf8(again);
    }
    // A refused name must leave the writer usable and uncounted: the three failures above add
    // nothing, so the total is 2.
    writer.addFile(String(NR_T("bgm/b.ogg")), "b", 1);
    writer.finish();
    EXPECT_EQ(writer.getEntryCount(), 2);
}

TEST(ArchiveWriter, UseWithoutAnOpenArchiveIsRefused)
{
    ArchiveWriter writer;
    EXPECT_THROW(writer.addFile(String(NR_T("a")), "x", 1), InvalidOperationException);
    EXPECT_THROW(writer.finish(), InvalidOperationException);
}
