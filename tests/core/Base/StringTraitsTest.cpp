/*
 * Checks the string helpers on narrow and UTF-16 text: comparison, case folding, suffix test,
 * backward search, prefix and length. Most tests walk a table of cases, with SCOPED_TRACE naming
 * the row that failed. Passing -1 as a text length means the text runs to its terminator, while
 * for a search start or count it means no restriction. The tests share no data; the C locale,
 * which belongs to the whole process, is changed by the folding test and set back to "C" at its
 * end.
 */
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/String.h>
#include <Nerova/Base/StringTraits.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <string>

using namespace Nerova;

TEST(StringTraits, CompareFoldsAndCounts)
{
    struct Case {
        const char* a;
        const char* b;
        int count;
        bool fold;
        int sign;
    };
    const Case cases[] = {
        {"abc", "ABD", -1, true, -1}, {"abc", "ABD", 2, true, 0}, {"abc", "abc", -1, false, 0},
        {"abc", "ABC", -1, false, 1}, {"ab", "abc", -1, false, -1}, {"abc", "abd", 0, false, 0},
        {"a\0x", "a\0y", 5, false, 0}, // stops after the shared terminator
        {nullptr, "a", -1, false, -1}, {"a", nullptr, -1, false, 1}, {nullptr, nullptr, -1, false, 0},
        {"\xE9", "a", -1, false, 1}, // unsigned units: a byte above 0x7F sorts last
    };
    // Only the sign is expected of most results, so any difference is reduced to -1, 0 or 1: for 7
    // this is 1 - 0, for -7 it is 0 - 1.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null"));
        EXPECT_EQ(sign(StringTraits::compare(c.a, c.b, c.count, c.fold)), c.sign);
        // The same pairs widened byte by byte (Latin-1) compare alike.
        std::u16string wa, wb;
        // The cast keeps byte 0xE9 as U+00E9; where char is signed, a direct conversion would give
        // 0xFFE9. A null pointer leaves the wide string empty.
        for (const char* p = c.a; p && *p; ++p) wa.push_back(static_cast<unsigned char>(*p));
        for (const char* p = c.b; p && *p; ++p) wb.push_back(static_cast<unsigned char>(*p));
        // Null rows are left out because c_str() never returns null. The count of 5 marks the row
        // with text behind a terminator, which the widening loops above do not copy.
        if (c.a && c.b && c.count != 5) {
            EXPECT_EQ(sign(StringTraits::compare(wa.c_str(), wb.c_str(), c.count, c.fold)), c.sign);
        }
    }
    // Pins the value and not just the sign: the result is the difference between the first two
    // folded units that differ, here -1.
    EXPECT_EQ(StringTraits::compare("abc", "ABD", -1, true), 'C' - 'D');
    // The count of 99 is longer than both strings, so the comparison has to end at the terminator.
    EXPECT_EQ(StringTraits::strNICmp(u"Stra\u00dfe", u"STRA\u00dfE", 99), 0);
    EXPECT_EQ(StringTraits::strNICmp(u"\u00e9t\u00e9", u"\u00c9T\u00c9", 3), 0);
}

TEST(StringTraits, WideFoldingMatchesTheUnicodeUpperCase)
{
    // Compared with the C library's Unicode table, over the blocks the
    // project folds itself; everything else is left as it is.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    // Both ends of a pair are included. The gaps between pairs, such as 0x0482 to 0x0489, are not
    // compared at all.
    const std::pair<char32_t, char32_t> folded[] = {
        {0x0000, 0x017F},
        {0x0386, 0x03CE},
        {0x0400, 0x045F},
        {0x0460, 0x0481},
        {0x048A, 0x04BF},
        {0x04D0, 0x052F},
        {0xFF00, 0xFF65},
    };
    for (const auto& [first, last] : folded) {
        for (char32_t ch = first; ch <= last; ++ch) {
            SCOPED_TRACE(static_cast<unsigned>(ch));
            EXPECT_EQ(static_cast<char32_t>(StringTraits::toUpper(static_cast<char16_t>(ch))),
                static_cast<char32_t>(std::towupper(static_cast<wint_t>(ch))));
        }
    }
    // Tests that run later in this process would otherwise inherit the UTF-8 locale. The checks in
    // the loop are EXPECTs, so a mismatch there does not skip this line.
    std::setlocale(LC_CTYPE, "C");
    // U+0180 is the first unit after the block ending at 0x017F. Unicode gives it an upper-case
    // form, so getting it back unchanged shows where the folding stops.
    EXPECT_EQ(StringTraits::toUpper(u'\u0180'), u'\u0180');
    // Narrow text folds ASCII only: bytes of multibyte characters stay.
    for (int b = 0; b < 256; ++b) {
        const char ch = static_cast<char>(b);
        const char expected = (b >= 'a' && b <= 'z') ? static_cast<char>(b - 32) : ch;
        EXPECT_EQ(StringTraits::toUpper(ch), expected);
    }
}

TEST(StringTraits, EndsWith)
{
    using StringTraits::endsWith;
    const CaseSensitivity cs = CaseSensitivity::CaseSensitive;
    const CaseSensitivity ci = CaseSensitivity::CaseInsensitive;
    EXPECT_TRUE(endsWith("file.ogg", -1, ".ogg", -1, cs));
    EXPECT_FALSE(endsWith("file.ogg", -1, ".OGG", -1, cs));
    EXPECT_TRUE(endsWith("file.ogg", -1, ".OGG", -1, ci));
    EXPECT_TRUE(endsWith("abc", -1, "", -1, cs));
    // A null text counts as empty, and the empty text ends with the empty pattern. The cast
    // selects the narrow overload.
    EXPECT_TRUE(endsWith(static_cast<const char*>(nullptr), -1, "", 0, cs));
    // The pattern has three units and the text two, so the answer must come from the lengths,
    // without reading before the text.
    EXPECT_FALSE(endsWith("bc", -1, "abc", -1, cs));
    // The length 3 cuts the text to "abc", which ends with "bc"; the full "abcdef" does not.
    EXPECT_TRUE(endsWith("abcdef", 3, "bc", -1, cs));
}

TEST(StringTraits, LastIndexOfFindsTheLastMatchInTheWindow)
{
    struct Case {
        const char* text;
        const char* find;
        int start;
        int count;
        int expected;
    };
    // The start is the last index the window covers, and the count is how many units it reaches
    // back from there. In "a.b.c", start 4 and count 2 cover indexes 3 and 4, so the dot at 3 is
    // found. A match must lie wholly inside: in "abcabc" with start 4, the second "abc" would end
    // at 5, so the first one is returned.
    const Case cases[] = {
        {"a.b.c", ".", -1, -1, 3},
        {"a.b.c", "x", -1, -1, -1},
        {"", "", -1, -1, 0},
        {"", "x", -1, -1, -1},
        {"", "", 0, -1, 0},
        {"a.b.c", ".", 2, -1, 1},
        {"a.b.c", ".", 4, 1, -1}, // window is "c"
        {"a.b.c", ".", 4, 2, 3},
        {"a.b.c", "b.c", -1, -1, 2},
        {"a.b.c", "b.c", -1, 2, -1}, // window shorter than the pattern
        {"abcabc", "abc", 5, -1, 3},
        {"abcabc", "abc", 4, -1, 0},
        {"abc", "", 1, 1, 1},
        {"abc", "", 1, -1, 2}, // an empty pattern over the whole text
        {"a.b.c", ".", 2, 100, 1}, // a count beyond the start reads no further back
        {"x", "abcdef", 0, 100, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " / " << c.find << " @" << c.start << " #" << c.count);
        EXPECT_EQ(StringTraits::lastIndexOf(
                      c.text, -1, c.find, -1, c.start, c.count, CaseSensitivity::CaseSensitive),
            c.expected);
    }
    EXPECT_EQ(
        StringTraits::lastIndexOf(u"A.B.C", -1, u"b.c", -1, -1, -1, CaseSensitivity::CaseInsensitive), 2);
    EXPECT_EQ(StringTraits::lastIndexOf(
                  static_cast<const char*>(nullptr), -1, "", -1, -1, -1, CaseSensitivity::CaseSensitive),
        0);
}

TEST(StringTraits, LastIndexOfNeverLooksBeforeTheText)
{
    // A count reaching past the start searches to the start and no further:
    // the '.' just before the text is not found.
    const char memory[] = ".xbcd";
    const char* text = memory + 2;
    // Start 0 and count 3 would cover indexes -2 to 0, and the dot sits at -2, so a window that is
    // not cut at the text's start would find it.
    EXPECT_EQ(StringTraits::lastIndexOf(text, -1, ".", 1, 0, 3, CaseSensitivity::CaseSensitive), -1);
    EXPECT_EQ(StringTraits::lastIndexOf(text, -1, "b", 1, 1, 50, CaseSensitivity::CaseSensitive), 0);
    const char16_t wideMemory[] = u".xbcd";
    EXPECT_EQ(
        StringTraits::lastIndexOf(wideMemory + 2, -1, u".", 1, 2, 5, CaseSensitivity::CaseSensitive), -1);
}

TEST(StringTraits, LastIndexOfRefusesAStartOutsideTheTextOrAnEmptyWindow)
{
    struct Case {
        const char* text;
        int start;
        int count;
    };
    // Index 3 is one past the last unit of "abc" and is already refused. The empty text refuses
    // start 1, though the table in the earlier test accepts start 0 for it. A count of 0 is an
    // error, unlike -1.
    const Case cases[] = {{"abc", 3, -1}, {"abc", 100, -1}, {"", 1, -1}, {"abc", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " @" << c.start << " #" << c.count);
        EXPECT_THROW(
            StringTraits::lastIndexOf(c.text, -1, ".", -1, c.start, c.count, CaseSensitivity::CaseSensitive),
            VerifyException);
    }
}

TEST(StringTraits, LeftAndLength)
{
    EXPECT_STREQ(StringTraits::left("abcdef", 2).getCStr(), "ab");
    // Here -1 does not mean the whole text: a negative count gives an empty string, and a count
    // above the length is cut to the length.
    EXPECT_STREQ(StringTraits::left("abc", -1).getCStr(), "");
    EXPECT_STREQ(StringTraits::left("abc", 3).getCStr(), "abc");
    EXPECT_STREQ(StringTraits::left("abc", 10).getCStr(), "abc");
    EXPECT_EQ(StringTraits::strLen(u"abcd"), 4);
    EXPECT_EQ(StringTraits::strLen(static_cast<const char*>(nullptr)), 0);
}
