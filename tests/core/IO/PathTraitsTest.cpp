#include <Nerova/Base/Exception.h>
#include <Nerova/IO/FileSystem.h>
#include <Nerova/IO/PathTraits.h>

#include <NerovaSys/Text/CodePage.h>

#include "IoTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Nerova;
using IoTest::textOf;
using IoTest::TText;

namespace {

TText canonical(const TText& path)
{
    return textOf(PathTraits::canonicalizePath(path.c_str(), static_cast<int>(path.size())));
}

int sign(int value) { return (value > 0) - (value < 0); }

} // namespace

TEST(PathTraits, CanonicalisesSegmentsAsText)
{
    struct Case {
        const TChar* src;
        const TChar* expected;
    };
    const Case cases[] = {
        {NR_T("C:\\a\\b\\..\\c"), NR_T("C:\\a\\c")},
        {NR_T("C:\\a\\.\\b\\"), NR_T("C:\\a\\b\\")},
        {NR_T("C:\\..\\a"), NR_T("C:\\a")},
        {NR_T("C:\\a\\\\b"), NR_T("C:\\a\\b")},
        // Separators are kept as written.
        {NR_T("C:/a/./b/../c"), NR_T("C:/a/c")},
        {NR_T("/x/../../y"), NR_T("/y")},
        {NR_T("\\\\server\\share"), NR_T("\\server\\share")},
        // A `..` whose parent lies before a relative path vanishes.
        {NR_T("..\\a"), NR_T("a")},
        {NR_T("a\\..\\..\\b\\"), NR_T("b\\")},
        {NR_T("a\\.."), NR_T("")},
        {NR_T("..\\"), NR_T("\\")},
        {NR_T("C:\\a\\.."), NR_T("C:\\")},
        {NR_T("C:"), NR_T("C:")},
        {NR_T("...\\a."), NR_T("...\\a.")},
        {NR_T(""), NR_T("")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canonical(c.src), TText(c.expected)) << IoTest::toUtf8(c.src);
    }
}

TEST(PathTraits, CanonicalLengthCountsEveryCharacterWritten)
{
    // The result is never longer than the source, so a buffer of the
    // source's length plus the terminator always holds it.
    const TText cases[] = {NR_T("a\\b\\..\\"), NR_T("..\\"), NR_T("C:\\a\\.\\b\\"), NR_T("\\")};
    for (const TText& src : cases) {
        TText dst(src.size() + 1, TChar('#'));
        const int length =
            PathTraits::canonicalizePath(src.c_str(), static_cast<int>(src.size()), dst.data());
        EXPECT_EQ(static_cast<size_t>(length), std::char_traits<TChar>::length(dst.c_str()))
            << IoTest::toUtf8(src.c_str());
    }
}

TEST(PathTraits, AbsolutePaths)
{
    struct Case {
        const TChar* path;
        bool absolute;
    };
    const Case cases[] = {
        {NR_T("/x/y"), true},
        {NR_T("C:\\x"), true},
        {NR_T("x:y"), true},
        {NR_T("\\x"), true},
        {NR_T("x\\y"), false},
        {NR_T("./x"), false},
        {NR_T(""), false},
        {NR_T("..\\x"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathTraits::isAbsolutePath(c.path), c.absolute) << IoTest::toUtf8(c.path);
    }
    EXPECT_THROW(PathTraits::isAbsolutePath(nullptr), ArgumentException);
}

TEST(PathTraits, FullPathsJoinTheDirectoryAndUseBackslashes)
{
    struct Case {
        const TChar* path;
        const TChar* directory;
        const TChar* expected;
    };
    const Case cases[] = {
        {NR_T("x/y.ogg"), NR_T("D:\\game"), NR_T("D:\\game\\x\\y.ogg")},
        {NR_T("/x/y"), NR_T("D:\\game"), NR_T("\\x\\y")},
        {NR_T("..\\se\\a.wav"), NR_T("/home/user/game/bgm"), NR_T("\\home\\user\\game\\se\\a.wav")},
        {NR_T("a.wav"), NR_T("/"), NR_T("\\a.wav")},
        {NR_T("\\g\\Audio\\bgm/title.ogg"), NR_T("/elsewhere"), NR_T("\\g\\Audio\\bgm\\title.ogg")},
        {NR_T("C:/a/../b/"), NR_T("/elsewhere"), NR_T("C:\\b\\")},
    };
    for (const Case& c : cases) {
        const String full = PathTraits::getFullPath(c.path, c.directory);
        EXPECT_EQ(textOf(full), TText(c.expected)) << IoTest::toUtf8(c.path);
        // A full path is its own full path, whatever the directory.
        EXPECT_EQ(textOf(PathTraits::getFullPath(full.getCStr(), NR_T("/other"))), textOf(full));
    }
}

TEST(PathTraits, FullPathsOfAnyLength)
{
    TText directory;
    for (int i = 0; i < 200; ++i) {
        directory += NR_T("/segment");
    }
    TText relative;
    for (int i = 0; i < 100; ++i) {
        relative += NR_T("name\\");
    }
    relative += NR_T("file.ogg");
    const String full = PathTraits::getFullPath(relative.c_str(), directory.c_str());
    TText expected = directory + NR_T("/") + relative;
    for (TChar& ch : expected) {
        if (ch == TChar('/')) {
            ch = TChar('\\');
        }
    }
    EXPECT_EQ(textOf(full), expected);
    EXPECT_GT(full.getLength(), 2000);
}

using PathTraitsInDirectory = IoTest::TempTree;

TEST_F(PathTraitsInDirectory, RelativePathsJoinTheCurrentDirectory)
{
    std::string deep = "d";
    for (int i = 0; i < 30; ++i) {
        deep += "/" + std::string(20, static_cast<char>('a' + i % 26));
    }
    makeDirs(deep);
    IoTest::ScopedDirectory inside(hostPath(deep));
    ASSERT_TRUE(inside.ok());
    TText expected = IoTest::fromUtf8(hostPath(deep) + "/x/y.ogg");
    for (TChar& ch : expected) {
        if (ch == TChar('/')) {
            ch = TChar('\\');
        }
    }
    EXPECT_EQ(textOf(PathTraits::getFullPath(NR_T("x/y.ogg"))), expected);
    EXPECT_EQ(textOf(PathTraits::getFullPath(NR_T("./x/z/../y.ogg"))), expected);
    EXPECT_EQ(PathTraits::comparePath(NR_T("x\\Y.OGG"), expected.c_str()), 0);
}

TEST(PathTraits, ComparesFullPathsWithoutCaseOrSeparatorKind)
{
    struct Case {
        const TChar* a;
        const TChar* b;
        int expected;
    };
    const Case cases[] = {
        {NR_T("D:\\Game\\A.WAV"), NR_T("d:/game/a.wav"), 0},
        {NR_T("D:\\Game\\se\\..\\A.WAV"), NR_T("d:/game/./a.wav"), 0},
        {NR_T("D:\\Game"), NR_T("D:\\Game\\a.wav"), -1},
        {NR_T("D:\\Game\\b"), NR_T("D:\\Game\\A"), 1},
        {NR_T("D:\\Game\\a"), NR_T("D:\\Game0"), 1},
        {NR_T("D:/Game/a"), NR_T("D:\\Game0"), 1},
#if NEROVA_UNICODE
        {u"C:\\\u00C4rger\\\u0416.wav", u"c:/\u00E4RGER/\u0436.WAV", 0},
#endif
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(PathTraits::comparePath(c.a, c.b)), c.expected) << IoTest::toUtf8(c.a);
        EXPECT_EQ(sign(PathTraits::comparePath(c.b, c.a)), -c.expected) << IoTest::toUtf8(c.a);
    }
}

// Python's ntpath is an independent implementation of the same path rules.
// On drive-rooted paths without a trailing separator both must agree.
TEST(PathTraits, AgreesWithPythonNtpathOnDrivePaths)
{
    if (std::system("/usr/bin/python3 -c 'import ntpath' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 is not available";
    }
    std::mt19937 random(20261221);
    const char* names[] = {"a", "b", "Dir", ".", "..", "", "...", "x.y", "..."};
    std::vector<std::string> paths;
    for (int n = 0; n < 400; ++n) {
        std::string path = "C:";
        const int count = 1 + static_cast<int>(random() % 7);
        for (int i = 0; i < count; ++i) {
            path += random() % 2 ? "\\" : "/";
            path += names[random() % (sizeof names / sizeof names[0])];
        }
        // A last `.` or `..` would keep the separator before it, where
        // ntpath drops it: end on a plain name.
        path += "\\z";
        paths.push_back(path);
    }
    // One file per process: both flavours run this test at the same time.
    const std::string input =
        std::string(NEROVA_BINARY_DIR) + "/ntpath-input-" + std::to_string(::getpid()) + ".txt";
    {
        std::ofstream out(input);
        for (const std::string& p : paths) {
            out << p << "\n";
        }
    }
    const std::string command =
        "/usr/bin/python3 -c \"import ntpath,sys\n"
        "for line in open(sys.argv[1]): print(ntpath.normpath(line.rstrip('\\n')))\" " +
        input;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[4096];
    size_t index = 0;
    while (std::fgets(line, sizeof line, pipe) && index < paths.size()) {
        std::string peer(line);
        peer.pop_back();
        const String ours = PathTraits::getFullPath(IoTest::fromUtf8(paths[index]).c_str(), NR_T("/unused"));
        // ntpath keeps "C:\" for the bare root; both agree on that too.
        EXPECT_EQ(IoTest::toUtf8(ours.getCStr()), peer) << paths[index];
        ++index;
    }
    ::pclose(pipe);
    std::remove(input.c_str());
    EXPECT_EQ(index, paths.size());
}

#if !NEROVA_UNICODE
// Under a double-byte ANSI code page the trail byte of a character can have
// the value of `\` (0x5C) or of a letter; it is part of the character.
TEST(PathTraits, DoubleByteCharactersStayWhole)
{
    struct Restore {
        ~Restore() { Sys::setAnsiCodePageForTesting(65001); }
    } restore;
    Sys::setAnsiCodePageForTesting(932);
    const std::string hyou = "\x95\x5C"; // a kanji whose trail byte is 0x5C
    EXPECT_EQ(canonical("C:\\" + hyou + "\\.\\a.wav"), "C:\\" + hyou + "\\a.wav");
    EXPECT_EQ(canonical("C:\\x\\" + hyou), "C:\\x\\" + hyou);
    EXPECT_EQ(canonical("C:\\x\\" + hyou + "\\..\\y"), "C:\\x\\y");
    EXPECT_EQ(textOf(PathTraits::getFullPath(("C:/" + hyou + "/a").c_str(), "/")), "C:\\" + hyou + "\\a");
    // Trail bytes 0x41 and 0x61 make two different characters, not one
    // character in two cases.
    EXPECT_NE(PathTraits::compareFullPaths("C:\\\x89\x41", "C:\\\x89\x61"), 0);
    EXPECT_EQ(
        PathTraits::compareFullPaths(("C:\\" + hyou + "\\A.WAV").c_str(), ("c:/" + hyou + "/a.wav").c_str()),
        0);
    EXPECT_EQ(PathTraits::extensionIndex(("C:\\a." + hyou).c_str()), 4);
    EXPECT_EQ(PathTraits::extensionIndex(("C:\\" + hyou + "x").c_str()), -1);
    // The host form turns separators only, never a trail byte.
    EXPECT_EQ(
        textOf(PathTraits::toHostForm(("\\game\\" + hyou + "\\a.wav").c_str())), "/game/" + hyou + "/a.wav");
}
#endif

// What a host reads in a message: the path as its file system writes it.
TEST(PathTraits, HostFormWritesEverySeparatorAsSlash)
{
    struct Case {
        const char* engine;
        const char* host;
    };
    const Case cases[] = {
        {"\\home\\player\\game\\se\\missing.wav", "/home/player/game/se/missing.wav"},
        {"/home/player/mixed\\both.ogg", "/home/player/mixed/both.ogg"},
        {"relative\\a.wav", "relative/a.wav"},
        {"\\", "/"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            IoTest::toUtf8(PathTraits::toHostForm(IoTest::fromUtf8(c.engine).c_str()).getCStr()), c.host)
            << c.engine;
    }
    EXPECT_TRUE(PathTraits::toHostForm(nullptr).isEmpty());
    // The engine's full path keeps its own form; only the message differs.
    const String full = PathTraits::getFullPath(NR_T("se/a.wav"), NR_T("/game"));
    EXPECT_EQ(IoTest::toUtf8(full.getCStr()), "\\game\\se\\a.wav");
    EXPECT_EQ(IoTest::toUtf8(PathTraits::toHostForm(full.getCStr()).getCStr()), "/game/se/a.wav");
}
