/*
 * Checks the UTF-8, UTF-16 and UTF-32 conversion routines of UnicodeUtils, mostly with tables of
 * inputs and expected results that a loop feeds to one routine. The single-character converters
 * take a pointer to the read or write position and move it when they succeed, so the tests compare
 * that position as well as the result code. Legality is also compared with what iconv accepts. The
 * last test covers whole runs, where the lengths and counts come back in the options structure, so
 * each run gets its own options object.
 */
#include <Nerova/Text/UnicodeUtils.h>

#include "TextTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Nerova;
using TextTest::bytes;

namespace {

// The returned pointer borrows the string's storage. A temporary may be passed, as in the legality
// test, because it lives until the end of the full expression containing the call.
const UTF8* u8(const std::string& s) { return reinterpret_cast<const UTF8*>(s.data()); }

} // namespace

TEST(UnicodeUtils, TrailingCountsOfLeadBytes)
{
    struct Case {
        int first, last, trailing;
    };
    // The count follows from the lead byte's range alone and says nothing about legality.
    // Continuation bytes 0x80 to 0xBF give 0 just as ASCII does, and 0xF8 to 0xFF still give 4 or
    // 5 although such sequences are refused when decoded.
    const Case cases[] = {
        {0x00, 0xBF, 0}, {0xC0, 0xDF, 1}, {0xE0, 0xEF, 2}, {0xF0, 0xF7, 3}, {0xF8, 0xFB, 4}, {0xFC, 0xFF, 5}};
    // The counter is an int because an eight-bit one would wrap from 0xFF to 0 and never leave the
    // last range.
    for (const Case& c : cases)
        for (int b = c.first; b <= c.last; ++b)
            EXPECT_EQ(UnicodeUtils::getUTF8TrailingCount(static_cast<UTF8>(b)), c.trailing) << b;
}

TEST(UnicodeUtils, DecodesWellFormedSequencesAndRefusesTheRest)
{
    struct Case {
        std::string in;
        UTFConversionResult result;
        UTF32 codePoint;
    };
    // The accepted rows sit on the edges of the legal ranges, and the refused rows lie just past
    // them. For E2 82 AC the payload bits are 0x2, 0x02 and 0x2C, so the code point is 0x2000 +
    // 0x80 + 0x2C = 0x20AC. A sequence that is cut short but legal so far gives SourceExhausted,
    // which lets a caller tell missing input from bad input.
    const Case cases[] = {
        {bytes({0x41}), Success, 0x41},
        {bytes({0xC3, 0xA9}), Success, 0xE9},
        {bytes({0xE2, 0x82, 0xAC}), Success, 0x20AC},
        {bytes({0xED, 0x9F, 0xBF}), Success, 0xD7FF},
        {bytes({0xEE, 0x80, 0x80}), Success, 0xE000},
        {bytes({0xF0, 0x90, 0x80, 0x80}), Success, 0x10000},
        {bytes({0xF4, 0x8F, 0xBF, 0xBF}), Success, 0x10FFFF},
        {bytes({0xED, 0xA0, 0x80}), SourceIllegal, 0}, // encoded surrogate
        {bytes({0xED, 0x7F, 0x80}), SourceIllegal, 0},
        {bytes({0xF4, 0x90, 0x80, 0x80}), SourceIllegal, 0}, // above U+10FFFF
        {bytes({0xF4, 0x7F, 0x80, 0x80}), SourceIllegal, 0},
        {bytes({0xC0, 0x80}), SourceIllegal, 0}, // overlong
        {bytes({0xC1, 0xBF}), SourceIllegal, 0},
        {bytes({0xE0, 0x9F, 0xBF}), SourceIllegal, 0},
        {bytes({0xF0, 0x8F, 0xBF, 0xBF}), SourceIllegal, 0},
        {bytes({0x80}), SourceIllegal, 0}, // stray continuation
        {bytes({0xC3, 0x41}), SourceIllegal, 0},
        {bytes({0xF5, 0x80, 0x80, 0x80}), SourceIllegal, 0},
        {bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), SourceIllegal, 0},
        {bytes({0xE2, 0x82}), SourceExhausted, 0},
        {bytes({0xF0}), SourceExhausted, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(TextTest::hex(c.in));
        const UTF8* pos = u8(c.in);
        UTF32 codePoint = 0;
        EXPECT_EQ(UnicodeUtils::convertCharUTF8toUTF32(&pos, u8(c.in) + c.in.size(), &codePoint), c.result);
        if (c.result == Success) {
            EXPECT_EQ(codePoint, c.codePoint);
            EXPECT_EQ(pos, u8(c.in) + c.in.size());
        } else {
            // A refused or incomplete sequence leaves the position at its first byte, so a caller
            // can retry with more input or decide itself how far to skip.
            EXPECT_EQ(pos, u8(c.in));
        }
    }
}

// isLegalUTF8 against glibc's UTF-8 decoder for every one- and two-byte
// sequence and every three-byte sequence with a lead of E0-EF.
TEST(UnicodeUtils, LegalityAgreesWithIconv)
{
    // Receives iconv's output, which is not examined; the comparison uses just whether the
    // conversion succeeded.
    std::string out;
    for (int a = 0; a < 256; ++a) {
        const std::string one = bytes({a});
        EXPECT_EQ(
            UnicodeUtils::isLegalUTF8(u8(one), 1), TextTest::iconvConvert("UTF-32LE", "UTF-8", one, out))
            << a;
        for (int b = 0; b < 256; ++b) {
            const std::string two = bytes({a, b});
            // Other lead bytes are skipped because the two sides would answer different questions.
            // For 41 42 iconv accepts two separate characters, whereas isLegalUTF8 is asked about
            // one sequence of length 2.
            if (UnicodeUtils::getUTF8TrailingCount(static_cast<UTF8>(a)) != 1) continue;
            EXPECT_EQ(
                UnicodeUtils::isLegalUTF8(u8(two), 2), TextTest::iconvConvert("UTF-32LE", "UTF-8", two, out))
                << a << " " << b;
        }
    }
    // The second byte runs from below 0x80 to just above 0xBF, which takes in the special limits:
    // after E0 it must be at least 0xA0, and after ED at most 0x9F. The third byte has no such
    // special cases, so the values on both sides of its two limits are enough.
    for (int a = 0xE0; a <= 0xEF; ++a)
        for (int b = 0x70; b <= 0xC0; ++b)
            for (int c : {0x7F, 0x80, 0xBF, 0xC0}) {
                const std::string three = bytes({a, b, c});
                EXPECT_EQ(UnicodeUtils::isLegalUTF8(u8(three), 3),
                    TextTest::iconvConvert("UTF-32LE", "UTF-8", three, out))
                    << TextTest::hex(three);
            }
    // A length of zero is illegal even when the byte behind the pointer is valid ASCII.
    EXPECT_FALSE(UnicodeUtils::isLegalUTF8(u8(bytes({0x41})), 0));
    EXPECT_FALSE(UnicodeUtils::isLegalUTF8(u8(bytes({0xF8, 0x88, 0x80, 0x80, 0x80})), 5));
}

TEST(UnicodeUtils, EncodesCodePointsToUTF8AndUTF16)
{
    struct Case {
        UTF32 codePoint;
        std::string utf8;
        std::u16string utf16;
    };
    // The rows pair the last code point of one encoded length with the first of the next. For
    // 0x1F600 in UTF-16, subtracting 0x10000 leaves 0xF600; its upper ten bits are 0x3D and its
    // lower ten 0x200, giving D83D DE00. The zero row builds its UTF-16 string with an explicit
    // length because a literal holding just a terminator would convert to an empty string.
    const Case cases[] = {
        {0x0, bytes({0x00}), std::u16string(1, u'\0')},
        {0x7F, bytes({0x7F}), u"\x7F"},
        {0x80, bytes({0xC2, 0x80}), u"\x80"},
        {0x7FF, bytes({0xDF, 0xBF}), u"\u07FF"},
        {0x800, bytes({0xE0, 0xA0, 0x80}), u"\u0800"},
        {0xFFFF, bytes({0xEF, 0xBF, 0xBF}), u"\uFFFF"},
        {0x10000, bytes({0xF0, 0x90, 0x80, 0x80}), u"\U00010000"},
        {0x1F600, bytes({0xF0, 0x9F, 0x98, 0x80}), u"\U0001F600"},
        {0x10FFFF, bytes({0xF4, 0x8F, 0xBF, 0xBF}), u"\U0010FFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePoint);
        UTFConversionOptions options{};
        UTF8 buffer8[4];
        UTF8* p8 = buffer8;
        // This has to succeed before the next line, which takes the encoded length from how far p8
        // moved.
        ASSERT_EQ(UnicodeUtils::convertCharUTF32toUTF8(c.codePoint, &p8, buffer8 + 4, &options), Success);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer8), p8 - buffer8), c.utf8);
        // One byte short of room.
        UTF8* q8 = buffer8;
        // For a one-byte code point the end equals the start, so this also covers a target with no
        // room at all.
        EXPECT_EQ(
            UnicodeUtils::convertCharUTF32toUTF8(c.codePoint, &q8, buffer8 + c.utf8.size() - 1, &options),
            TargetExhausted);
        UTF16 buffer16[2];
        UTF16* p16 = buffer16;
        ASSERT_EQ(UnicodeUtils::convertCharUTF32toUTF16(c.codePoint, &p16, buffer16 + 2, &options), Success);
        EXPECT_EQ(std::u16string(buffer16, p16 - buffer16), c.utf16);
        UTF16* q16 = buffer16;
        // For a code point above 0xFFFF there is room for one unit of the two, and the result must
        // be TargetExhausted rather than success with half a pair.
        EXPECT_EQ(
            UnicodeUtils::convertCharUTF32toUTF16(c.codePoint, &q16, buffer16 + c.utf16.size() - 1, &options),
            TargetExhausted);
        // And back from UTF-16.
        const UTF16* r = c.utf16.data();
        UTF32 back = 0;
        ASSERT_EQ(UnicodeUtils::convertCharUTF16toUTF32(&r, c.utf16.data() + c.utf16.size(), &options, &back),
            Success);
        EXPECT_EQ(back, c.codePoint);
    }
}

TEST(UnicodeUtils, SurrogatesInUTF16)
{
    struct Case {
        std::u16string in;
        bool strict;
        UTFConversionResult check;
        bool pair;
    };
    // The literals are split after the escape because a hex escape takes in as many hex digits as
    // follow, and A is one: written together, \xD800A would be a single escape. A high surrogate
    // at the end of the input is SourceExhausted, since its partner may still come, but followed
    // by A it is SourceIllegal in strict mode.
    const Case cases[] = {
        {u"\xD800\xDC00", true, Success, true},
        {u"\xD800", true, SourceExhausted, false},
        {u"\xD800"
         u"A",
            true, SourceIllegal, false},
        {u"\xD800"
         u"A",
            false, Success, false},
        {u"\xDC00", true, SourceIllegal, false},
        {u"\xDC00", false, Success, false},
        {u"A", true, Success, false},
    };
    for (const Case& c : cases) {
        // Starts as true so that the rows expecting false prove the call wrote the flag.
        bool pair = true;
        EXPECT_EQ(UnicodeUtils::checkUTF16Surrogate(c.in.data(), c.in.data() + c.in.size(), c.strict, &pair),
            c.check);
        EXPECT_EQ(pair, c.pair);
    }

    // A high surrogate before another unit yields itself only with a
    // replacement character; a lone low surrogate never converts.
    UTFConversionOptions strict{};
    UTFConversionOptions lenient{};
    lenient.ReplacementChar = '?';
    const std::u16string highThenA = u"\xD800"
                                     u"A";
    const UTF16* p = highThenA.data();
    UTF32 cp = 0;
    // The next call goes on with the same p, so it depends on this failure leaving p at the high
    // surrogate.
    EXPECT_EQ(UnicodeUtils::convertCharUTF16toUTF32(&p, p + 2, &strict, &cp), SourceIllegal);
    EXPECT_EQ(UnicodeUtils::convertCharUTF16toUTF32(&p, p + 2, &lenient, &cp), Success);
    EXPECT_EQ(cp, 0xD800u);
    EXPECT_EQ(p, highThenA.data() + 1);
    const std::u16string low = u"\xDC00";
    p = low.data();
    EXPECT_EQ(UnicodeUtils::convertCharUTF16toUTF32(&p, p + 1, &lenient, &cp), SourceIllegal);
    const std::u16string high = u"\xD800";
    p = high.data();
    // The replacement character does not help at the end of the input: the unit could still be the
    // first half of a pair, so the call asks for more.
    EXPECT_EQ(UnicodeUtils::convertCharUTF16toUTF32(&p, p + 1, &lenient, &cp), SourceExhausted);
}

TEST(UnicodeUtils, CharacterCounts)
{
    struct Case16 {
        std::u16string in;
        bool strict;
        UTFConversionResult result;
        size_t count;
    };
    // On failure the count holds the characters before the fault, such as 2 for ab followed by a
    // cut-off pair. Lenient mode counts an unpaired high surrogate as one character but still
    // refuses a lone low one, unlike checkUTF16Surrogate, which accepts both when strict is false.
    const Case16 cases16[] = {
        {u"", true, Success, 0},
        {u"ab\U0001F600c", true, Success, 4},
        {u"ab\xD800", true, SourceExhausted, 2},
        {u"a\xDC00"
         u"b",
            false, SourceIllegal, 1},
        {u"a\xD800"
         u"b",
            true, SourceIllegal, 1},
        {u"a\xD800"
         u"b",
            false, Success, 3},
    };
    for (const Case16& c : cases16) {
        size_t count = 99;
        EXPECT_EQ(UnicodeUtils::getUTF16CharCount(c.in.data(), c.in.size(), c.strict, &count), c.result);
        EXPECT_EQ(count, c.count);
    }

    struct Case8 {
        std::string in;
        bool strict;
        UTFConversionResult result;
        size_t count;
    };
    // Unlike the UTF-16 count, a failure here leaves the caller's variable untouched, hence the
    // expected 99. Lenient mode lets illegal sequences through and counts each as one character:
    // 'a' plus the encoded surrogate ED A0 80 gives 2, and the five bytes starting with F8 give 1.
    const Case8 cases8[] = {
        {bytes({'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}), true, Success, 4},
        {bytes({'a', 0xE2, 0x82}), true, SourceExhausted, 99},
        {bytes({'a', 0xED, 0xA0, 0x80}), true, SourceIllegal, 99},
        {bytes({'a', 0xED, 0xA0, 0x80}), false, Success, 2},
        {bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), false, Success, 1},
    };
    for (const Case8& c : cases8) {
        size_t count = 99;
        EXPECT_EQ(UnicodeUtils::getUTF8CharCount(u8(c.in), c.in.size(), c.strict, &count), c.result);
        EXPECT_EQ(count, c.count);
    }
    // The count pointer is optional; with null the call just validates.
    EXPECT_EQ(UnicodeUtils::getUTF8CharCount(u8(cases8[0].in), cases8[0].in.size(), true, nullptr), Success);
}

TEST(UnicodeUtils, RunConversions)
{
    // UTF-32 to UTF-16: pairs, replacements counted, a full destination.
    const std::vector<UTF32> in = {0x41, 0x1F600, 0xD800, 0x110000, 0x42};
    UTF16 out[8];
    UTFConversionOptions options{};
    options.ReplacementChar = 0xFFFD;
    ASSERT_EQ(UnicodeUtils::convertUTF32toUTF16(in.data(), in.size(), out, 8, &options), Success);
    // The two bad inputs, 0xD800 and 0x110000, each become one U+FFFD, so five code points give 1
    // + 2 + 1 + 1 + 1 = 6 units. They count in both CharCount and InvalidCharCount.
    EXPECT_EQ(std::u16string(out, options.ConvertedTargetLength), u"A\U0001F600\uFFFD\uFFFDB");
    EXPECT_EQ(options.ConvertedSourceLength, 5u);
    EXPECT_EQ(options.CharCount, 5u);
    EXPECT_EQ(options.InvalidCharCount, 2u);

    UTFConversionOptions strict{};
    // With no replacement character the run stops at 0xD800 and the lengths describe what was
    // finished: two code points read, three units written.
    EXPECT_EQ(UnicodeUtils::convertUTF32toUTF16(in.data(), in.size(), out, 8, &strict), SourceIllegal);
    EXPECT_EQ(strict.ConvertedSourceLength, 2u);
    EXPECT_EQ(strict.ConvertedTargetLength, 3u);

    UTFConversionOptions tight{};
    EXPECT_EQ(UnicodeUtils::convertUTF32toUTF16(in.data(), 2, out, 2, &tight), TargetExhausted);
    EXPECT_EQ(tight.ConvertedSourceLength, 1u); // the pair does not fit

    // UTF-16 to UTF-32.
    const std::u16string text = u"a\U0001F600b";
    UTF32 wide[4];
    UTFConversionOptions back{};
    ASSERT_EQ(UnicodeUtils::convertUTF16toUTF32(text.data(), text.size(), wide, 4, &back), Success);
    EXPECT_EQ(back.ConvertedSourceLength, 4u);
    EXPECT_EQ(back.ConvertedTargetLength, 3u);
    EXPECT_EQ(back.CharCount, 3u);
    EXPECT_EQ(wide[1], 0x1F600u);
    UTFConversionOptions full{};
    // Two slots hold the letter a and the emoji, which use up 1 + 2 = 3 source units; b is left
    // unread.
    EXPECT_EQ(UnicodeUtils::convertUTF16toUTF32(text.data(), text.size(), wide, 2, &full), TargetExhausted);
    EXPECT_EQ(full.ConvertedSourceLength, 3u);
}
