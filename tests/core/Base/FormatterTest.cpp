/*
 * Checks formatText and formatTextTo in both character widths. The helpers narrow and wide measure
 * with a null buffer, then write into a string of that size and expect both calls to return the
 * same length. Conversions on which the C library agrees are compared with vsnprintf through peer;
 * where the rules differ, as for %S, %p and the size prefixes, the expected text is spelled out.
 * The last test switches to a locale with a decimal comma and is skipped where that locale can't
 * be prepared.
 */
#include <Nerova/Base/Formatter.h>
#include <Nerova/Base/Locale.h>

#include "TestLocales.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

using namespace Nerova;

namespace {

std::string narrow(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int needed = formatText(static_cast<char*>(nullptr), 0, format, args);
    // A negative result from the measuring call becomes an empty text, so a refused format doesn't
    // turn into a huge size.
    std::string text(needed < 0 ? 0 : static_cast<size_t>(needed), '\0');
    // The size is one more than the string's, for the terminator, which falls on the null that
    // std::string keeps behind its last character.
    const int written = formatText(text.data(), text.size() + 1, format, args);
    va_end(args);
    EXPECT_EQ(needed, written);
    return text;
}

std::u16string wide(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int needed = formatText(static_cast<char16_t*>(nullptr), 0, format, args);
    std::u16string text(needed < 0 ? 0 : static_cast<size_t>(needed), u'\0');
    const int written = formatText(text.data(), text.size() + 1, format, args);
    va_end(args);
    EXPECT_EQ(needed, written);
    return text;
}

// Copies each char to one unit, which is right for ASCII alone.
std::u16string widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::u16string wideFormat(const char* ascii) { return widen(ascii); }

// The C library's own output, for the conversions on which both agree.
std::string peer(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char text[512];
    // The longest output asked of it is 1e300 with %f: 301 digits, the point and six decimals make
    // 308 characters, so 512 is enough.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

} // namespace

TEST(Formatter, NumbersMatchTheCLibrary)
{
    // One argument per format, of the type both conventions agree on.
    struct IntCase {
        const char* format;
        int value;
    };
    // The size prefixes cut the value: 70000 with %hd prints 70000 - 65536 = 4464, and 300 with
    // %hhu prints 44. A precision of 0 with the value 0 prints no digit at all.
    const IntCase ints[] = {
        {"%d", 0},
        {"%d", -42},
        {"%i", INT_MIN},
        {"%5d", 42},
        {"%-5d|", 42},
        {"%05d", -42},
        {"%+d", 5},
        {"% d", 5},
        {"%.3d", 7},
        {"%.0d", 0},
        {"%8.3d", -7},
        {"%x", 255},
        {"%#x", 255},
        {"%#X", 0},
        {"%o", 8},
        {"%#o", 8},
        {"%#o", 0},
        {"%u", -1},
        {"%08X", 0xBEEF},
        {"%-#8x|", 17},
        {"%hd", 70000},
        {"%hhu", 300},
        {"%c", 'A'},
        {"%3c|", 'B'},
        {"%-3c|", 'C'},
        {"%%%d%%", 100},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(narrow(c.format, c.value), peer(c.format, c.value));
        EXPECT_EQ(wide(wideFormat(c.format).c_str(), c.value), widen(peer(c.format, c.value)));
    }

    struct DoubleCase {
        const char* format;
        double value;
    };
    // Rounding has to work on the stored binary value: 2.675 lies slightly below its decimal form,
    // so %.2f gives 2.67. The zero flag doesn't apply to infinity, which is padded with spaces.
    const DoubleCase doubles[] = {
        {"%f", 3.14159},
        {"%.2f", 2.675},
        {"%10.3f", -2.5},
        {"%-10.1f|", 1.25},
        {"%010.3f", -2.5},
        {"%+.1f", 0.05},
        {"%e", 1e10},
        {"%.3E", 123456.0},
        {"%g", 0.0001},
        {"%g", 1e20},
        {"%#g", 1.0},
        {"%G", 1e-10},
        {"%a", 1.0},
        {"%f", 1e300},
        {"%.0f", 0.5},
        {"%f", -0.0},
        {"%08.2f", 1.0 / 0.0},
        {"%f", 0.0 / 0.0},
        {"%.30f", 0.1},
    };
    for (const DoubleCase& c : doubles) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(narrow(c.format, c.value), peer(c.format, c.value));
        EXPECT_EQ(wide(wideFormat(c.format).c_str(), c.value), widen(peer(c.format, c.value)));
    }

    EXPECT_EQ(narrow("%Lf", 1.5L), peer("%Lf", 1.5L));
    EXPECT_EQ(narrow("%*d|%-*d|%.*f", 4, 1, 3, 2, 2, 1.0), peer("%*d|%-*d|%.*f", 4, 1, 3, 2, 2, 1.0));
    // A negative width taken from the arguments means left alignment: -4 pads the 1 on the right
    // to four characters.
    EXPECT_EQ(narrow("%*d|", -4, 1), "1   |");
}

TEST(Formatter, SizePrefixesHaveFixedWidths)
{
    // `l` is 32-bit: a long argument of 64 bits would be cut, an int is right.
    EXPECT_EQ(narrow("%ld %lu %lx", -1, 4000000000u, 0xABCDu), "-1 4000000000 abcd");
    EXPECT_EQ(narrow("%I64d %I64u %lld %llx", -(1LL << 40), ~0ULL, 1LL << 33, 1ULL << 36),
        "-1099511627776 18446744073709551615 8589934592 1000000000");
    EXPECT_EQ(
        narrow("%I32d %Iu %zu %jd", -3, size_t{1} << 40, size_t{7}, intmax_t{-9}), "-3 1099511627776 7 -9");
    // Pointers print as 16 upper-case hexadecimal digits without a prefix, so a format that wants
    // 0x has to write it itself.
    EXPECT_EQ(narrow("%p", reinterpret_cast<void*>(0x1234ABCD)), "000000001234ABCD");
    EXPECT_EQ(narrow("0x%p", static_cast<void*>(nullptr)), "0x0000000000000000");
    EXPECT_EQ(wide(u"%p", reinterpret_cast<void*>(0xFF)), u"00000000000000FF");
}

TEST(Formatter, StringsTakeTheFormatsWidthUnlessToldOtherwise)
{
    // %s follows the format's own width and %S takes the other one, while %hs stays narrow and %ls
    // and %ws stay wide in either. The wide call below therefore swaps only its first two
    // arguments.
    EXPECT_EQ(narrow("%s|%S|%hs|%ls|%ws", "own", u"other", "narrow", u"wide", u"wide"),
        "own|other|narrow|wide|wide");
    EXPECT_EQ(wide(u"%s|%S|%hs|%ls|%ws", u"own", "other", "narrow", u"wide", u"wide"),
        u"own|other|narrow|wide|wide");
    EXPECT_EQ(narrow("%c%C%hc%lc", 'a', u'b', 'c', u'd'), "abcd");
    EXPECT_EQ(wide(u"%c%C%hc%lc", u'a', 'b', 'c', u'd'), u"abcd");

    // Text meeting the other width is UTF-8 on the narrow side.
    EXPECT_EQ(narrow("%S", u"\u00e9\u65e5\U0001F600"), "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80");
    EXPECT_EQ(wide(u"%S", "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80"), u"\u00e9\u65e5\U0001F600");
    // The literal is split because a hexadecimal escape would otherwise take the b as another
    // digit. A byte that isn't valid UTF-8 becomes U+FFFD, as does the lone surrogate in the next
    // check, where it shows as EF BF BD.
    EXPECT_EQ(wide(u"%S",
                  "a\xFF"
                  "b"),
        u"a\uFFFDb");
    EXPECT_EQ(narrow("%S",
                  u"a\xD800"
                  "b"),
        "a\xEF\xBF\xBD"
        "b");

    // Width pads and precision cuts whole characters of the output.
    EXPECT_EQ(narrow("[%6s][%-6s][%.2s][%6.1s]", "abc", "abc", "abc", "abc"), "[   abc][abc   ][ab][     a]");
    // Precision counts output units, here bytes: each character takes two, so 4 lets two of them
    // through.
    EXPECT_EQ(narrow("[%.4S]", u"\u00e9\u00e9\u00e9"), "[\xC3\xA9\xC3\xA9]");
    // The second character would need bytes 3 and 4, so it is dropped whole instead of being
    // split.
    EXPECT_EQ(narrow("[%.3S]", u"\u00e9\u00e9"), "[\xC3\xA9]");
    // This character needs two UTF-16 units, and a limit of one leaves no room for the pair.
    EXPECT_EQ(wide(u"[%.1S]", "\xF0\x9F\x98\x80"), u"[]");
    EXPECT_EQ(narrow("%s|%S", static_cast<const char*>(nullptr), static_cast<const char16_t*>(nullptr)),
        "(null)|(null)");
}

TEST(Formatter, TruncatesTerminatesAndReportsTheFullLength)
{
    char small[5];
    // Four characters and the terminator fill the buffer, yet the result is 8, the length the
    // whole text needs.
    EXPECT_EQ(formatTextTo(small, sizeof small, "%s", "abcdefgh"), 8);
    EXPECT_STREQ(small, "abcd");
    EXPECT_EQ(formatTextTo(small, 1, "%d", 12345), 5);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(formatTextTo(static_cast<char*>(nullptr), 0, "%d-%s", 12, "ab"), 5);

    char16_t wideSmall[4];
    EXPECT_EQ(formatTextTo(wideSmall, 4, u"%d", 123456), 6);
    // Building the string from the pointer stops at the terminator, so this also checks that one
    // was written after three digits.
    EXPECT_EQ(std::u16string(wideSmall), u"123");
}

TEST(Formatter, RefusesWhatItDoesNotKnow)
{
    char buffer[16] = "untouched";
    int target = 0;
    // Covers %n, an unknown conversion, and formats that end before their conversion letter.
    for (const char* format : {"%n", "ab%n", "%k", "%", "abc%5"}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(formatTextTo(buffer, sizeof buffer, format, &target), -1);
        EXPECT_LT(std::char_traits<char>::length(buffer), sizeof buffer);
    }
    // An honoured %n would have stored a count through this pointer.
    EXPECT_EQ(target, 0);
    EXPECT_EQ(formatTextTo(buffer, sizeof buffer, static_cast<const char*>(nullptr)), -1);
}

TEST(Formatter, UsesTheLocalesDecimalSeparator)
{
    if (!NerovaTest::prepareLocale("de_DE.UTF-8")) {
        GTEST_SKIP() << "no de_DE locale source on this machine";
    }
    const Locale german("de_DE.UTF-8");
    ASSERT_STREQ(german.getDecimalSeparator(), ",");
    char buffer[64];
    auto format = [&](const char* text, ...) {
        va_list args;
        va_start(args, text);
        formatText(buffer, sizeof buffer, german, text, args);
        va_end(args);
        return std::string(buffer);
    };
    EXPECT_EQ(format("%.2f|%e|%g|%d", 1.5, 2.0, 0.25, 1000), "1,50|2,000000e+00|0,25|1000");
    // The comma counts toward the width: -1,50 has five characters, so three zeros go between the
    // sign and the digits.
    EXPECT_EQ(format("%08.2f", -1.5), "-0001,50");
}
