/*
 * Tests the string class: how strings share one reference-counted core and split on a write, and
 * how they convert, format, compare and search. Tests on String run in the build's character type,
 * while those on GenericString name the width and cover both in any build. Narrow text is expected
 * in UTF-8, so the test that changes the ANSI code page has to set it back.
 */
#include <Nerova/Base/Exception.h>
#include <Nerova/Base/Locale.h>
#include <Nerova/Base/String.h>
#include <Nerova/Text/Encoding.h>
#include <NerovaSys/Text/CodePage.h>

#include "TestLocales.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace Nerova;

namespace {

std::basic_string<TChar> textOf(const String& s)
{
    // Takes the length from the string and not from the terminator, so a wrong getLength shows up
    // in the comparisons.
    return std::basic_string<TChar>(s.getCStr(), static_cast<size_t>(s.getLength()));
}

template <typename T>
std::basic_string<T> repeated(char ch, size_t count)
{
    return std::basic_string<T>(count, static_cast<T>(ch));
}

} // namespace

TEST(String, NullSharesTheEmptyCoreAndEmptyTextGetsItsOwn)
{
    const String fromNull(static_cast<const TChar*>(nullptr));
    const String fromEmpty(NR_T(""));
    const String byDefault;
    EXPECT_TRUE(fromNull.isEmpty());
    EXPECT_TRUE(fromEmpty.isEmpty());
    EXPECT_TRUE(fromNull.isOnEmptyCore());
    EXPECT_TRUE(byDefault.sharesCoreWith(fromNull));
    EXPECT_FALSE(fromEmpty.isOnEmptyCore());
    EXPECT_EQ(fromNull.getCStr()[0], 0);
    EXPECT_TRUE(String::getEmpty().isEmpty());
    // A length of 0 ends on the shared empty core even though the pointer isn't null, unlike the
    // empty literal passed without a length.
    EXPECT_TRUE(String(NR_T("abc"), 0).isOnEmptyCore());
}

TEST(String, CopiesShareUntilAppend)
{
    String source(NR_T("abc"));
    String copy(source);
    EXPECT_TRUE(copy.sharesCoreWith(source));
    EXPECT_EQ(source.getReferenceCount(), 2);

    const TChar* sourceText = source.getCStr();
    copy.append(NR_T('d'));
    EXPECT_EQ(textOf(source), NR_T("abc"));
    // The append moved the copy to a new core; the source must keep its buffer, since pointers
    // from getCStr may still be in use.
    EXPECT_EQ(source.getCStr(), sourceText);
    EXPECT_EQ(textOf(copy), NR_T("abcd"));
    EXPECT_EQ(source.getReferenceCount(), 1);

    // An unshared core is written in place.
    copy.append(String(NR_T("ef")));
    EXPECT_EQ(textOf(copy), NR_T("abcdef"));
    EXPECT_EQ(copy.getReferenceCount(), 1);

    const String before(copy);
    // Appending nothing must not split the copy from the core it shares.
    copy.append(String());
    EXPECT_TRUE(copy.sharesCoreWith(before));
}

TEST(String, AppendingOnTheEmptyCoreNeverWritesIntoIt)
{
    // Both strings start on the same empty core, so a write in place through one would show in the
    // other.
    String a;
    String b;
    a.append(NR_T('x'));
    EXPECT_TRUE(b.isEmpty());
    EXPECT_TRUE(String().isEmpty());
    EXPECT_EQ(textOf(a), NR_T("x"));
}

TEST(String, AssigningItsOwnTextOrItselfIsSafe)
{
    String s(NR_T("hello"));
    // The argument points into the buffer that the assignment replaces, so the text must be taken
    // over before the old core is let go. The appends and the assignCStr below carry the same
    // risk.
    s = s.getCStr();
    EXPECT_EQ(textOf(s), NR_T("hello"));
    s = s;
    EXPECT_EQ(textOf(s), NR_T("hello"));
    s.append(s);
    EXPECT_EQ(textOf(s), NR_T("hellohello"));
    // Reads from its own text while growing: offset 5 of hellohello with length 2 adds "he".
    s.append(s.getCStr() + 5, 2);
    EXPECT_EQ(textOf(s), NR_T("hellohellohe"));
    s.assignCStr(s.getCStr() + 1, 3);
    EXPECT_EQ(textOf(s), NR_T("ell"));
}

TEST(String, ConvertingAssignmentOfNothingLeavesAnEmptyText)
{
    struct Case {
        const char16_t* text;
        int length;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, -1, ""}, {u"", -1, ""}, {u"abc", 0, ""}, {u"abc", -1, "abc"}, {u"abc", 2, "ab"},
        {u"abc", 99, "abc"}, // a length beyond the text is cut to it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Starts with other text, so a conversion that returns early on null or empty input
        // without clearing the string would fail.
        GenericString<char> narrowText("previous");
        narrowText.assignFromWide(c.text, c.length);
        EXPECT_STREQ(narrowText.getCStr(), c.expected);
        EXPECT_EQ(narrowText.getLength(), static_cast<int>(std::char_traits<char>::length(c.expected)));

        GenericString<char16_t> wideText(u"previous");
        wideText.assignFromWide(c.text, c.length);
        EXPECT_EQ(std::u16string(wideText.getCStr()),
            std::u16string(c.expected, c.expected + std::char_traits<char>::length(c.expected)));
    }
}

TEST(String, ConvertsBetweenTheWidths)
{
    const GenericString<char16_t> wide(u"caf\u00e9 \u65e5");
    const GenericString<char> narrow(wide);
    EXPECT_STREQ(narrow.getCStr(), "caf\xC3\xA9 \xE6\x97\xA5");
    const GenericString<char16_t> back(narrow);
    EXPECT_TRUE(back == wide);

    // Starts as true to prove that the call clears it. The question mark in the source is a real
    // character and doesn't count as a replacement.
    bool usedDefault = true;
    GenericString<char> plain;
    plain.assignFromWide(u"a?b", -1, &usedDefault);
    EXPECT_FALSE(usedDefault);
    EXPECT_STREQ(plain.getCStr(), "a?b");
}

TEST(String, ReportsACharacterTheCodePageLacks)
{
    // Narrow text is in the ANSI code page; one without the character
    // gets its default character instead.
    Sys::setAnsiCodePageForTesting(1252);
    bool usedDefault = false;
    GenericString<char> narrow;
    narrow.assignFromWide(u"\u00e9\u65e5", -1, &usedDefault);
    // Restored before the checks, because other tests expect narrow text in UTF-8.
    Sys::setAnsiCodePageForTesting(Sys::kCodePageUtf8);
    EXPECT_TRUE(usedDefault);
    // Code page 1252 has the first character as the byte E9; the second isn't in it and becomes
    // the question mark.
    EXPECT_STREQ(narrow.getCStr(), "\xE9?");
}

TEST(String, ConvertFromNeedsAnEncoding)
{
    GenericString<char> text("kept");
    EXPECT_THROW(text.convertFrom("abc", 3, nullptr), ArgumentException);
    // The missing encoding is refused before the old text is touched.
    EXPECT_STREQ(text.getCStr(), "kept");

    // The string's own encoding takes the bytes as they are.
    const char16_t units[] = u"xy";
    GenericString<char16_t> wide;
    // The length counts bytes, not characters: two units of two bytes each make 4.
    wide.convertFrom(units, 4, Encoding::getWideCharEncoding());
    EXPECT_EQ(std::u16string(wide.getCStr()), u"xy");
    text.convertFrom("\xC3\xA9", 2, Encoding::getUTF8Encoding());
    EXPECT_STREQ(text.getCStr(), "\xC3\xA9");
    wide.convertFrom("\xC3\xA9", 2, Encoding::getUTF8Encoding());
    EXPECT_EQ(std::u16string(wide.getCStr()), u"\u00e9");
}

TEST(String, FormatsAroundTheStackBufferLimit)
{
    // 1023 characters fit the stack buffer, 1024 take the heap; both whole.
    for (size_t length : {size_t{1}, size_t{1022}, size_t{1023}, size_t{1024}, size_t{1025}, size_t{5000}}) {
        SCOPED_TRACE(length);
        // One character short, because the format adds the digit 7 and so reaches exactly the
        // length under test.
        const std::string body(length - 1, 'x');
        const GenericString<char> narrow = GenericString<char>::format("%s%d", body.c_str(), 7);
        EXPECT_EQ(narrow.getLength(), static_cast<int>(length));
        EXPECT_EQ(std::string(narrow.getCStr()), body + "7");

        const std::u16string wideBody = repeated<char16_t>('y', length - 1);
        const GenericString<char16_t> wide = GenericString<char16_t>::format(u"%s%d", wideBody.c_str(), 7);
        EXPECT_EQ(wide.getLength(), static_cast<int>(length));
        EXPECT_EQ(std::u16string(wide.getCStr()), wideBody + u"7");
    }
    const String s = String::format(NR_T("%d-%s"), 42, NR_T("x"));
    EXPECT_EQ(textOf(s), NR_T("42-x"));
    // A format the formatter refuses surfaces as an exception, not as an empty string.
    EXPECT_THROW(String::format(NR_T("%n"), nullptr), ArgumentException);
}

TEST(String, FormatsWithACommaLocaleWithoutCuttingOrPadding)
{
    if (!NerovaTest::prepareLocale("de_DE.UTF-8") || !NerovaTest::prepareLocale("ps_AF.UTF-8")) {
        GTEST_SKIP() << "no locale sources on this machine";
    }
    const Locale german("de_DE.UTF-8");
    EXPECT_STREQ(GenericString<char>::format(german, "%.3f", 2.5).getCStr(), "2,500");
    EXPECT_EQ(std::u16string(GenericString<char16_t>::format(german, u"%.1f", 0.5).getCStr()), u"0,5");

    // This separator takes two bytes in UTF-8: "." and it measure
    // differently, in both the stack and the heap branch.
    const Locale pashto("ps_AF.UTF-8");
    // A padding of 0 stays within the stack buffer; the others pass 1023 characters with the
    // numbers added and take the heap.
    for (size_t padding : {size_t{0}, size_t{1020}, size_t{1022}, size_t{2000}}) {
        SCOPED_TRACE(padding);
        const std::string prefix(padding, 'p');
        const GenericString<char> text =
            GenericString<char>::format(pashto, "%s%.2f|%.1f", prefix.c_str(), 1.25, 3.5);
        EXPECT_EQ(std::string(text.getCStr()),
            prefix +
                "1\xD9\xAB"
                "25|3\xD9\xAB"
                "5");
        // The numbers add ten bytes: 1, a two-byte separator, 25, the bar, 3, another two-byte
        // separator and 5. Measuring with a point would give eight and cut the text.
        EXPECT_EQ(text.getLength(), static_cast<int>(padding + 10));
        const GenericString<char16_t> wide = GenericString<char16_t>::format(pashto, u"%.2f", 1.25);
        EXPECT_EQ(std::u16string(wide.getCStr()), u"1\u066B25");
    }
}

TEST(String, ComparesOrdinally)
{
    // Ordinal order compares character values, so upper-case A (41 hexadecimal) comes before
    // lower-case a (61).
    EXPECT_TRUE(String(NR_T("ABC")) < String(NR_T("abc")));
    EXPECT_FALSE(String(NR_T("abc")) < String(NR_T("abc")));
    EXPECT_TRUE(String() < String(NR_T("a")));
    EXPECT_TRUE(String(NR_T("ab")) == String(NR_T("ab")));
    EXPECT_TRUE(String(NR_T("ab")) != String(NR_T("aB")));
}

TEST(String, SearchesAndCuts)
{
    const String path(NR_T("a.b.c"));
    EXPECT_EQ(path.lastIndexOf(NR_T('.')), 3);
    // The search runs backwards from index 2, so it passes over the dot at 3 and finds the one at
    // 1.
    EXPECT_EQ(path.lastIndexOf(NR_T('.'), 2), 1);
    EXPECT_EQ(path.lastIndexOf(NR_T('x')), -1);
    EXPECT_EQ(path.lastIndexOf(NR_T('B'), -1, -1, CaseSensitivity::CaseInsensitive), 2);
    EXPECT_TRUE(path.endsWith(NR_T('c')));
    EXPECT_TRUE(path.endsWith(NR_T('C'), CaseSensitivity::CaseInsensitive));
    EXPECT_FALSE(path.endsWith(NR_T('C')));
    EXPECT_FALSE(String().endsWith(NR_T('c')));
    EXPECT_EQ(textOf(path.left(3)), NR_T("a.b"));
    // A negative count gives an empty text and one beyond the end gives the whole string; neither
    // throws.
    EXPECT_EQ(textOf(path.left(-2)), NR_T(""));
    EXPECT_EQ(textOf(path.left(99)), NR_T("a.b.c"));
}

TEST(String, CopiesMayBeDroppedOnManyThreads)
{
    const String shared(NR_T("shared text"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                String copy(shared);
                String empty;
                // Drops the shared core through assignment and not through the destructor, while
                // all threads also take and leave the one empty core.
                copy = empty;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Each copy has given back its reference, so only the original is left; a lost update of the
    // count would show here.
    EXPECT_EQ(shared.getReferenceCount(), 1);
    EXPECT_EQ(textOf(shared), NR_T("shared text"));
}
