/*
 * Checks PathName both as text and as a key. It keeps the spelling it was given but compares by a
 * full path fixed at construction, ignoring case and the kind of separator. Joining and removing
 * an extension produce new PathNames, and the last test relies on the fixed full path to keep a
 * std::map in order.
 */
#include <Nerova/IO/PathName.h>

#include "IoTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace Nerova;
using IoTest::textOf;
using IoTest::TText;

TEST(PathName, KeepsItsTextAndComparesByFullPath)
{
    const PathName written(NR_T("D:\\Game\\se.wav"));
    // The "." drops out and "bgm/.." cancels, which leaves the same file as above apart from case.
    const PathName other(NR_T("d:/game/./bgm/../SE.WAV"));
    EXPECT_EQ(textOf(written.getString()), TText(NR_T("D:\\Game\\se.wav")));
    EXPECT_EQ(textOf(other.getString()), TText(NR_T("d:/game/./bgm/../SE.WAV")));
    EXPECT_TRUE(written == other);
    EXPECT_FALSE(written < other);
    EXPECT_FALSE(other < written);
    EXPECT_TRUE(PathName(NR_T("D:\\Game")) < written);
    // Canonicalising resolves the dots and turns slashes into backslashes, but keeps the case as
    // written.
    EXPECT_EQ(textOf(other.canonicalizePath().getString()), TText(NR_T("d:\\game\\SE.WAV")));
}

TEST(PathName, JoinsABaseAndAPart)
{
    struct Case {
        const TChar* base;
        const TChar* part;
        const TChar* expected;
    };
    // A separator at the end of the base makes no difference, and ".." in the part removes "Audio"
    // from the base. A part that is absolute, by drive or by leading separator, replaces the base
    // entirely.
    const Case cases[] = {
        {NR_T("\\g\\Audio"), NR_T("bgm\\title.ogg"), NR_T("\\g\\Audio\\bgm\\title.ogg")},
        {NR_T("\\g\\Audio\\"), NR_T("bgm/./title.ogg"), NR_T("\\g\\Audio\\bgm\\title.ogg")},
        {NR_T("\\g\\Audio"), NR_T("..\\se.wav"), NR_T("\\g\\se.wav")},
        {NR_T("\\g\\Audio"), NR_T("D:\\other.ogg"), NR_T("D:\\other.ogg")},
        {NR_T("\\g\\Audio"), NR_T("/abs/x.ogg"), NR_T("\\abs\\x.ogg")},
    };
    for (const Case& c : cases) {
        const PathName joined(PathName(c.base), c.part);
        EXPECT_EQ(textOf(joined.getString()), TText(c.expected)) << IoTest::toUtf8(c.part);
    }
    // An archive's entries are found by any spelling of their path.
    const PathName entry(PathName(NR_T("\\g\\Audio")), NR_T("bgm/Title.OGG"));
    EXPECT_TRUE(entry == PathName(NR_T("/g/audio/BGM/title.ogg")));
}

TEST(PathName, WithoutExtension)
{
    struct Case {
        const TChar* path;
        const TChar* expected;
    };
    // Only the last dot after the last separator counts: "file.tar.gz" loses ".gz", and the dot in
    // "dir.old" is ignored. Separators stay as written.
    const Case cases[] = {
        {NR_T("C:\\dir.old\\file"), NR_T("C:\\dir.old\\file")},
        {NR_T("C:\\dir\\file.tar.gz"), NR_T("C:\\dir\\file.tar")},
        {NR_T("/g/Audio.dat"), NR_T("/g/Audio")},
        {NR_T("/g.d/Audio"), NR_T("/g.d/Audio")},
        {NR_T("name."), NR_T("name")},
        {NR_T(""), NR_T("")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textOf(PathName(c.path).getWithoutExtension().getString()), TText(c.expected))
            << IoTest::toUtf8(c.path);
    }
}

using PathNameKeys = IoTest::TempTree;

// A relative key is resolved once, when it is made: changing directory
// later neither moves it within a map nor changes what it equals.
TEST_F(PathNameKeys, RelativeKeysKeepTheirPlaceWhenTheDirectoryChanges)
{
    makeDirs("one");
    makeDirs("two");
    std::map<PathName, int> keys;
    {
        IoTest::ScopedDirectory in(hostPath("one"));
        ASSERT_TRUE(in.ok());
        keys.emplace(PathName(NR_T("b.wav")), 1);
        keys.emplace(PathName(NR_T("A.wav")), 2);
        keys.emplace(PathName(NR_T("sub/c.wav")), 3);
    }
    IoTest::ScopedDirectory in(hostPath("two"));
    ASSERT_TRUE(in.ok());
    keys.emplace(PathName(NR_T("a.WAV")), 4); // under "two": another file

    // Had the last key been equal to "A.wav" from "one", emplace would have dropped it and left
    // three entries.
    EXPECT_EQ(keys.size(), 4u);
    // The lookup key is built from an absolute path, so the current directory plays no part. 0 can
    // stand for a missing key because the stored values are 1 to 4.
    const auto find = [&](const std::string& hostFile) {
        auto it = keys.find(PathName(IoTest::fromUtf8(hostPath(hostFile)).c_str()));
        return it == keys.end() ? 0 : it->second;
    };
    EXPECT_EQ(find("one/a.wav"), 2);
    EXPECT_EQ(find("one/B.WAV"), 1);
    EXPECT_EQ(find("one/sub/c.wav"), 3);
    EXPECT_EQ(find("two/A.wav"), 4);
    // The map is still ordered by the stored full paths.
    const PathName* previous = nullptr;
    for (const auto& [key, value] : keys) {
        if (previous) {
            // A strict order between neighbours also rules out two equal keys.
            EXPECT_TRUE(*previous < key);
        }
        previous = &key;
    }
}
