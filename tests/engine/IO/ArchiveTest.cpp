/*
 * Writes archives into a temporary tree, opens them and checks lookup, reading, seeking, passwords
 * and the refusal of damaged files. The archives come from the writer or, where it would refuse
 * the content or the exact bytes matter, from RawArchive, which builds them by hand. An open
 * archive acts as a directory named after its file without the extension: entry() turns a path
 * below it into a full path and asks the archive for a stream. Tests on ArchiveKinds run twice,
 * enciphered and plain, with the password as their parameter.
 */
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/IO/Archive.h>
#include <Nerova/IO/ArchiveStream.h>

#include "ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

using namespace Nerova;
using namespace ArchiveTest;

namespace {

class ArchiveFixture : public IoTest::TempTree {
protected:
    RefPtr<Archive> openArchive(const std::string& relative, const std::string& password)
    {
        // Held by a RefPtr before open() is called, so an archive that fails to open is released
        // when the exception passes through.
        RefPtr<Archive> archive(new Archive());
        archive->open(str(enginePath(relative)), str(IoTest::fromUtf8(password)));
        return archive;
    }

    /// The stream of the entry at `relative` (a path inside the tree), or
    /// null when the archive does not hold it.
    RefPtr<Stream> entry(Archive& archive, const std::string& relative)
    {
        Stream* stream = nullptr;
        // Lookup takes full paths, so a relative one is completed first.
        const String fullPath = PathTraits::getFullPath(enginePath(relative).c_str());
        if (!archive.tryCreateStream(fullPath, &stream, false)) {
            return RefPtr<Stream>();
        }
        // Takes over the reference that tryCreateStream handed out, without adding another.
        return RefPtr<Stream>(stream);
    }

    /// The message of what opening the archive raised, or "" when it opened.
    template <typename ExceptionClass>
    std::string openFailure(const std::string& relative, const std::string& password)
    {
        // An exception of another class is not caught here and fails the test.
        try {
            openArchive(relative, password);
        } catch (const ExceptionClass& e) {
            return messageOf(e);
        }
        // An archive that opens is recorded as a failure here, so callers need only look at the
        // message.
        ADD_FAILURE() << relative << " opened";
        return std::string();
    }
};

/// Both kinds of archive: enciphered and plain.
class ArchiveKinds : public ArchiveFixture, public ::testing::WithParamInterface<std::string> { };

// The parameter is the password itself; the empty one stands for a plain archive and gives the
// test its name suffix.
INSTANTIATE_TEST_SUITE_P(Password, ArchiveKinds, ::testing::Values("secret", ""),
    [](const auto& info) { return info.param.empty() ? "Plain" : "Enciphered"; });

} // namespace

TEST_P(ArchiveKinds, LookupIgnoresCaseAndSeparatorUnderTheArchiveDirectory)
{
    makeDirs("game");
    writeArchive(
        enginePath("game/Audio.dat"), GetParam(), {{"bgm/Title.OGG", "title"}, {"se\\click.wav", "click"}});
    RefPtr<Archive> archive = openArchive("game/Audio.dat", GetParam());
    EXPECT_EQ(archive->isEnciphered(), !GetParam().empty());
    EXPECT_EQ(archive->getEntryCount(), 2);

    for (const char* name :
        {"game/audio/BGM/title.ogg", "game/Audio\\bgm\\Title.OGG", "game/AUDIO/./x/../bgm/title.ogg"}) {
        RefPtr<Stream> stream = entry(*archive, name);
        ASSERT_TRUE(stream) << name;
        EXPECT_EQ(readAll(stream.get()), "title") << name;
        EXPECT_TRUE(archive->existsFile(PathTraits::getFullPath(enginePath(name).c_str())));
    }
    // Stored with a backslash and asked for with a slash.
    EXPECT_EQ(readAll(entry(*archive, "game/audio/SE/Click.WAV").get()), "click");
    // Outside the virtual directory, or under another one, nothing is found.
    EXPECT_FALSE(entry(*archive, "bgm/Title.OGG"));
    // The archive's own name is part of the path: an entry is not found directly in the directory
    // that holds the file, nor, as the next line shows, below the name with its extension.
    EXPECT_FALSE(entry(*archive, "game/bgm/Title.OGG"));
    EXPECT_FALSE(entry(*archive, "game/Audio.dat/bgm/Title.OGG"));
}

// Reads at unaligned positions and lengths go through whole blocks and
// return exactly the entry's bytes.
TEST_P(ArchiveKinds, ReadsAtAnyOffsetAndLength)
{
    // 100 is no multiple of 16: the last block holds 4 bytes of data and 12 of padding. The entry
    // after it would show up in any read that went too far.
    const std::string data = pattern(100);
    writeArchive(enginePath("a.dat"), GetParam(), {{"e.bin", data}, {"next.bin", pattern(33, 2)}});
    RefPtr<Archive> archive = openArchive("a.dat", GetParam());
    RefPtr<Stream> stream = entry(*archive, "a/e.bin");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->getLength(), 100);

    struct Case {
        int64_t position;
        size_t count;
        size_t expected;
    };
    // Blocks are 16 bytes. {5, 40} begins and ends inside blocks, {15, 2} takes one byte from
    // either side of a boundary, {1, 14} stays inside the first block and {17, 47} ends exactly at
    // 64. {95, 10} and {0, 1000} are cut at the end of the entry, and {100, 10} starts there.
    const Case cases[] = {
        {5, 40, 40},
        {95, 10, 5},
        {100, 10, 0},
        {0, 100, 100},
        {0, 1000, 100},
        {16, 16, 16},
        {15, 2, 2},
        {1, 14, 14},
        {17, 47, 47},
        {31, 1, 1},
        {0, 0, 0},
        {99, 1, 1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(stream->seek(c.position, SeekOrigin::Begin), c.position);
        // Eight marked bytes follow the requested count, so that a whole block copied into the
        // caller's buffer would be noticed.
        std::string buffer(c.count + 8, '\x55');
        const size_t got = stream->read(buffer.data(), c.count);
        ASSERT_EQ(got, c.expected) << c.position << "+" << c.count;
        EXPECT_EQ(buffer.substr(0, got), data.substr(static_cast<size_t>(c.position), got))
            << c.position << "+" << c.count;
        // Nothing is written past what was read.
        EXPECT_EQ(buffer.substr(c.count), std::string(8, '\x55'));
        // The position moves by what was read, not by what was asked for: 10 bytes at 95 leave it
        // at 100.
        EXPECT_EQ(stream->getPosition(), c.position + static_cast<int64_t>(got));
    }

    // 10 bytes at 95 give 5, then the end gives 0.
    stream->seek(95, SeekOrigin::Begin);
    char buffer[10];
    EXPECT_EQ(stream->read(buffer, 10), 5u);
    EXPECT_EQ(stream->read(buffer, 10), 0u);

    // The same read in pieces of every size gives the whole entry.
    for (size_t piece : {1, 3, 15, 16, 17, 64}) {
        // The piece sizes lie below, at and above one block, so successive reads start at ever
        // different offsets within a block.
        stream->seek(0, SeekOrigin::Begin);
        EXPECT_EQ(readAll(stream.get(), piece), data) << piece;
    }
}

TEST_F(ArchiveFixture, SeekStaysWithinTheEntry)
{
    writeArchive(enginePath("a.dat"), "", {{"e.bin", pattern(100)}});
    RefPtr<Archive> archive = openArchive("a.dat", "");
    RefPtr<Stream> stream = entry(*archive, "a/e.bin");
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->canRead());
    EXPECT_FALSE(stream->canWrite());

    struct Case {
        int64_t offset;
        SeekOrigin origin;
        int64_t expected;
    };
    // The order matters, since the Current cases start where the one before ended: 90 + 5 gives
    // 95, another 10 is held at 100, and -200 from there is held at 0.
    const Case cases[] = {
        {-1, SeekOrigin::Begin, 0},
        {0, SeekOrigin::End, 100},
        {500, SeekOrigin::Begin, 100},
        {-10, SeekOrigin::End, 90},
        {5, SeekOrigin::Current, 95},
        {10, SeekOrigin::Current, 100},
        {-200, SeekOrigin::Current, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stream->seek(c.offset, c.origin), c.expected);
        EXPECT_EQ(stream->getPosition(), c.expected);
    }
    // Writing does nothing to the archive.
    stream->seek(0, SeekOrigin::Begin);
    stream->write("xxxx", 4);
    EXPECT_EQ(readAll(stream.get()), pattern(100));
}

TEST_P(ArchiveKinds, EmptyEntryTakesOneBlockAndTheNextIsFound)
{
    writeArchive(enginePath("a.dat"), GetParam(),
        {{"empty.bin", ""}, {"after.bin", pattern(20)}, {"b16.bin", pattern(16, 3)}});
    // There are 32 bytes before the entries and 16 after them. An entry is a 16-byte header, its
    // name at two bytes a character and its data, both filled up to whole blocks. "empty.bin"
    // takes 18 bytes of name and so 32, and its empty data still takes 16. The sum is 32 + 64 + 80
    // + 48 + 16 = 240.
    EXPECT_EQ(readFile("a.dat").size(), size_t(32 + (16 + 32 + 16) + (16 + 32 + 32) + (16 + 16 + 16) + 16));
    RefPtr<Archive> archive = openArchive("a.dat", GetParam());
    RefPtr<Stream> empty = entry(*archive, "a/empty.bin");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->getLength(), 0);
    char byte;
    EXPECT_EQ(empty->read(&byte, 1), 0u);
    // If the empty entry were counted as taking no block, this one would be looked for 16 bytes
    // too early.
    EXPECT_EQ(readAll(entry(*archive, "a/after.bin").get()), pattern(20));
    EXPECT_EQ(readAll(entry(*archive, "a/b16.bin").get()), pattern(16, 3));
}

TEST_F(ArchiveFixture, NamesThatDifferOnlyInCaseKeepTheFirst)
{
    // The writer refuses such names: the archive is built by hand.
    const std::string raw = RawArchive("pw")
                                .add(RawEntry::of(u"Dup.txt", "first"))
                                .add(RawEntry::of(u"dup.TXT", "second"))
                                .add(RawEntry::of(u"DUP.txt/", "fourth"))
                                .add(RawEntry::of(u"x/dup.txt", "third"))
                                .bytes();
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is opened below.
    std::ofstream(hostPath("a.dat"), std::ios::binary) << raw;
    RefPtr<Archive> archive = openArchive("a.dat", "pw");
    // Three of the names come down to this one, as neither case nor the slash at the end tells
    // them apart. The entry in the subdirectory is a different name and stays.
    EXPECT_EQ(readAll(entry(*archive, "a/DUP.txt").get()), "first");
    EXPECT_EQ(readAll(entry(*archive, "a/x\\DUP.txt").get()), "third");
}

TEST_F(ArchiveFixture, PasswordsAreCheckedAtOpen)
{
    writeArchive(enginePath("long.dat"), "0123456789abcdefWXYZ", {{"f", "data"}});
    writeArchive(enginePath("plain.dat"), "", {{"f", "data"}});

    // Bytes after the 16th do not count.
    RefPtr<Archive> archive = openArchive("long.dat", "0123456789abcdef");
    EXPECT_EQ(readAll(entry(*archive, "long/f").get()), "data");
    // Differs from the writer's password from the 17th character on.
    archive = openArchive("long.dat", "0123456789abcdef-other");
    EXPECT_EQ(readAll(entry(*archive, "long/f").get()), "data");

    struct Case {
        const char* archive;
        const char* password;
    };
    // The first password is wrong in its 16th character, the last one that counts. The other two
    // show that a missing password and a needless one are refused as well.
    const Case wrong[] = {{"long.dat", "0123456789abcdeX"}, {"long.dat", ""}, {"plain.dat", "secret"}};
    for (const Case& c : wrong) {
        const std::string message = openFailure<InvalidFormatException>(c.archive, c.password);
        EXPECT_NE(message.find("invalid archive key."), std::string::npos) << c.archive << " " << message;
        // The password never appears in what is reported.
        if (*c.password) {
            EXPECT_EQ(message.find(c.password), std::string::npos);
        }
    }
}

TEST_F(ArchiveFixture, MissingOrForeignFilesAreRefused)
{
    EXPECT_FALSE(openFailure<FileNotFoundException>("missing.dat", "").empty());
    makeDirs("dir.dat");
    // A directory at that path counts as a missing file, not as one of the wrong format.
    EXPECT_FALSE(openFailure<FileNotFoundException>("dir.dat", "").empty());

    // Long enough to hold several blocks, so the text is refused for its content and not just for
    // its length.
    writeFile("text.dat", "this is no archive, only some text of some length");
    writeFile("short.dat", "nr");
    writeFile("empty.dat", "");
    for (const char* name : {"text.dat", "short.dat", "empty.dat"}) {
        EXPECT_FALSE(openFailure<InvalidFormatException>(name, "").empty()) << name;
    }
}

// The reader and the writer agree on every byte of the layout: an archive
// built block by block in the test is what the writer makes.
TEST_F(ArchiveFixture, WriterOutputMatchesTheLayoutBuiltByHand)
{
    // One pass without a key and one with a key of full length, both writing to the same path.
    for (const std::string key : {"", "0123456789abcdef"}) {
        writeArchive(enginePath("w.dat"), key, {{"bgm/a.ogg", pattern(40)}, {"e", ""}});
        const std::string raw =
            RawArchive(key).add(RawEntry::of(u"bgm/a.ogg", pattern(40))).add(RawEntry::of(u"e", "")).bytes();
        // Equality of the whole file covers the padding too, so it has to be the same each time.
        EXPECT_EQ(readFile("w.dat"), raw) << key;
    }
}

// Archives without a password hold their data plain; with one, no block of
// the data shows.
TEST_F(ArchiveFixture, PlainArchivesHoldPlainData)
{
    const std::string data = pattern(64, 9);
    writeArchive(enginePath("plain.dat"), "", {{"f.bin", data}});
    writeArchive(enginePath("secret.dat"), "pw", {{"f.bin", data}});
    EXPECT_NE(readFile("plain.dat").find(data), std::string::npos);
    // Looks for just the first 16 bytes, one block of data that would appear unchanged had it been
    // copied.
    EXPECT_EQ(readFile("secret.dat").find(data.substr(0, 16)), std::string::npos);
}

// Two threads reading different streams of one archive at once each get
// their own bytes (the archive's file position is shared under its lock).
TEST_P(ArchiveKinds, TwoThreadsReadOneArchiveAtOnce)
{
    // Different contents and lengths, so bytes that went to the wrong thread show up as a
    // mismatch.
    const std::string first = pattern(5000, 11);
    const std::string second = pattern(7000, 12);
    writeArchive(enginePath("a.dat"), GetParam(), {{"one", first}, {"two", second}});
    RefPtr<Archive> archive = openArchive("a.dat", GetParam());

    // Both threads count here, and the total is checked after they have ended.
    std::atomic<int> mismatches{0};
    auto reader = [&](const char* name, const std::string& expected, unsigned seed) {
        // The lookup runs in the thread as well, so finding entries and making streams is also
        // done by two threads at once.
        RefPtr<Stream> stream = entry(*archive, name);
        uint32_t state = seed;
        std::string buffer(300, '\0');
        for (int i = 0; i < 400; ++i) {
            // Unsigned overflow wraps, so a seed gives the same row of positions and lengths on
            // every run.
            state = state * 1664525u + 1013904223u;
            const int64_t position = (state >> 8) % expected.size();
            // At most 299, which fits the buffer of 300.
            const size_t count = (state >> 4) % 300;
            stream->seek(position, SeekOrigin::Begin);
            const size_t got = stream->read(buffer.data(), count);
            // A read near the end is shorter: at 4900 of 5000, a count of 200 must give 100.
            if (buffer.compare(0, got, expected, static_cast<size_t>(position), got) != 0 ||
                got != std::min(count, expected.size() - static_cast<size_t>(position))) {
                ++mismatches;
            }
        }
    };
    // std::thread copies its arguments; cref passes the expected bytes by reference, which is
    // valid because both threads are joined before the strings go away.
    std::thread a(reader, "a/one", std::cref(first), 1u);
    std::thread b(reader, "a/two", std::cref(second), 2u);
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// The archive stays open while a stream holds it, after its opener let go.
TEST_F(ArchiveFixture, StreamKeepsTheArchiveAlive)
{
    writeArchive(enginePath("a.dat"), "pw", {{"f", "kept"}});
    // Declared outside the block, so that it outlives the archive reference inside.
    RefPtr<Stream> stream;
    {
        RefPtr<Archive> archive = openArchive("a.dat", "pw");
        stream = entry(*archive, "a/f");
    }
    EXPECT_EQ(readAll(stream.get()), "kept");
}

// A file that ends early after its table was read fails the read instead of
// returning whatever was in the buffer.
TEST_P(ArchiveKinds, FileCutAfterOpenFailsTheRead)
{
    const std::string data = pattern(40000);
    writeArchive(enginePath("a.dat"), GetParam(), {{"f", data}});
    RefPtr<Archive> archive = openArchive("a.dat", GetParam());
    RefPtr<Stream> stream = entry(*archive, "a/f");
    // The archive is already open, so its table still promises 40000 bytes while the file now ends
    // at 20000.
    ASSERT_EQ(::truncate(hostPath("a.dat").c_str(), 20000), 0);
    char buffer[100];
    // The data begins 64 bytes into the file: 32, then 16 for the header and 16 for the name. This
    // read ends at 10164, before the cut, and must still succeed; offset 30000 lies behind it.
    stream->seek(10000, SeekOrigin::Begin);
    ASSERT_EQ(stream->read(buffer, sizeof(buffer)), sizeof(buffer));
    EXPECT_EQ(std::string(buffer, sizeof(buffer)), data.substr(10000, sizeof(buffer)));
    stream->seek(30000, SeekOrigin::Begin);
    // The end of an entry gives 0 bytes, but data that is missing inside it has to raise.
    EXPECT_THROW(stream->read(buffer, sizeof(buffer)), IOException);
}

// Damaged and hostile archives are refused at open with InvalidFormatException.
TEST_P(ArchiveKinds, DamagedArchivesAreRefused)
{
    const std::string key = GetParam();
    // This archive has 144 bytes: 32 in front, 16 of header, 32 of name, 48 of data and 16 at the
    // end. Its data lies from 80 to 128, so cutting off 40 bytes leaves 104 and ends inside it.
    const RawArchive good = RawArchive(key).add(RawEntry::of(u"bgm/a.ogg", pattern(40)));
    const std::string goodBytes = good.bytes();

    struct Case {
        const char* what;
        std::string bytes;
    };
    // An entry given in braces states its name length in characters and its data size apart from
    // the actual name and data, so the two can disagree.
    auto withEntry = [&](RawEntry e) { return RawArchive(key).add(e).bytes(); };
    // A stated length of 0x7FFFFFFF characters no longer fits 32 bits once doubled to bytes, so it
    // has to be checked before it is used. The names are judged by where they lead: "a/.." ends at
    // the archive's directory itself, and "../a2/x.ogg" lands in a sibling whose path begins with
    // the same letters, which a comparison of bare prefixes would let through. The bad second
    // entry shows that a valid first one does not save the archive.
    const Case cases[] = {
        {"cut inside the magic", goodBytes.substr(0, 3)},
        {"magic only", goodBytes.substr(0, 16)},
        {"no trailer", goodBytes.substr(0, 32)},
        {"cut before the trailer", goodBytes.substr(0, goodBytes.size() - 16)},
        {"cut inside the data", goodBytes.substr(0, goodBytes.size() - 40)},
        {"negative count", good.bytes(-1)},
        {"count past the file", good.bytes(2)},
        {"huge count", good.bytes(0x7FFFFFFF)},
        {"name length 0", withEntry({0, 4, u"", "data"})},
        {"negative name length", withEntry({-8, 4, u"abcdefgh", "data"})},
        {"huge name length", withEntry({0x7FFFFFFF, 4, u"abcdefgh", "data"})},
        {"name past the file", withEntry({200, 4, u"abcdefgh", "data"})},
        {"negative data size", withEntry({1, -1, u"a", "data"})},
        {"huge data size", withEntry({1, 0x7FFFFFFF, u"a", "data"})},
        {"data past the file", withEntry({1, 33, u"a", "data"})},
        {"parent name", withEntry(RawEntry::of(u"../escape.ogg", "x"))},
        {"deep parent name", withEntry(RawEntry::of(u"bgm/../../../etc/passwd", "x"))},
        {"absolute name", withEntry(RawEntry::of(u"/etc/passwd", "x"))},
        {"absolute backslash name", withEntry(RawEntry::of(u"\\tmp\\x", "x"))},
        {"drive name", withEntry(RawEntry::of(u"C:x.ogg", "x"))},
        {"the directory itself", withEntry(RawEntry::of(u".", "x"))},
        {"up and back", withEntry(RawEntry::of(u"a/..", "x"))},
        {"sibling with the same prefix", withEntry(RawEntry::of(u"../a2/x.ogg", "x"))},
        {"bad second entry",
            RawArchive(key).add(RawEntry::of(u"ok.bin", "fine")).add({1, -7, u"b", "x"}).bytes()},
    };
    for (const Case& c : cases) {
        // Overwrites the archive of the case before and closes the file before it is opened.
        std::ofstream(hostPath("a.dat"), std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_FALSE(openFailure<InvalidFormatException>("a.dat", key).empty()) << c.what;
    }

    // The good archive itself opens, and an empty table is no damage.
    std::ofstream(hostPath("a.dat"), std::ios::binary | std::ios::trunc) << goodBytes;
    // Shows that the refusals above come from the damage and not from the way the archive is
    // built.
    EXPECT_EQ(openArchive("a.dat", key)->getEntryCount(), 1);
    std::ofstream(hostPath("a.dat"), std::ios::binary | std::ios::trunc) << RawArchive(key).bytes();
    EXPECT_EQ(openArchive("a.dat", key)->getEntryCount(), 0);
}

// Names that wander but stay inside the archive's directory are accepted.
TEST_F(ArchiveFixture, NamesThatStayInsideAreAccepted)
{
    const std::string raw =
        RawArchive().add(RawEntry::of(u"bgm/../se/./a.wav", "a")).add(RawEntry::of(u"x//y.bin", "y")).bytes();
    std::ofstream(hostPath("a.dat"), std::ios::binary) << raw;
    RefPtr<Archive> archive = openArchive("a.dat", "");
    // The stored names are resolved before they are entered: "bgm/../se/./a.wav" is found as
    // se/a.wav, and the doubled slash in the other counts as one.
    EXPECT_EQ(readAll(entry(*archive, "a/se/a.wav").get()), "a");
    EXPECT_EQ(readAll(entry(*archive, "a/x/y.bin").get()), "y");
}
