/*
 * Compares conversions between UTF-16 and numbered code pages with exact bytes, code units and
 * return values. The whole-string functions of CodePage give the reference result, and the encoder
 * and decoder objects must reach the same one when a text is fed to them in two pieces. Those
 * objects carry state from one feed to the next, either an unfinished byte sequence or a high
 * surrogate, so the tests also look at what a call consumed, wrote and kept back.
 */
#include <NerovaSys/Text/CodePage.h>

#include <gtest/gtest.h>

#include <string>

using namespace Nerova::Sys;

namespace {

// The old page is read in the initializer list, before the body replaces it. Restoring it in the
// destructor also covers a test that returns early from a failed ASSERT.
struct AnsiCodePageScope {
    explicit AnsiCodePageScope(int codePage) : saved(ansiCodePage()) { setAnsiCodePageForTesting(codePage); }
    ~AnsiCodePageScope() { setAnsiCodePageForTesting(saved); }
    int saved;
};

// Takes ints because a value such as 0xA9 in a braced list of signed chars would be a narrowing
// error. It also avoids hex escapes in string literals, which would swallow a following letter
// such as 'b' as another digit.
std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

} // namespace

TEST(AnsiCodePage, IsUtf8UnlessATestSetsAnother)
{
    EXPECT_EQ(ansiCodePage(), 65001);
    {
        // The inner block ends the scope before the last check, so that check sees the restored
        // page.
        AnsiCodePageScope scope(932);
        EXPECT_EQ(ansiCodePage(), 932);
        EXPECT_EQ(CodePage::resolve(kCodePageThreadAnsi), 932);
        EXPECT_EQ(CodePage::resolve(kCodePageAnsi), 932);
        ASSERT_NE(CodePage::find(kCodePageThreadAnsi), nullptr);
        // Looking up the alias gives the entry of the page it stands for, with the real number in
        // it and not the alias.
        EXPECT_EQ(CodePage::find(kCodePageThreadAnsi)->codePage, 932);
    }
    EXPECT_EQ(ansiCodePage(), 65001);
}

TEST(CodePageInfo, EveryListedPageOpensInBothDirections)
{
    for (int cp : {65001, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 874, 437,
             850, 20127, 28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28603, 28605, 54936,
             775, 852, 855, 857, 860, 861, 862, 863, 864, 865, 866, 869, 10000, 20866, 21866}) {
        SCOPED_TRACE(cp);
        const CodePageInfo* info = CodePage::find(cp);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->codePage, cp);
        // This holds for 65001 too, although a lone surrogate converted to that page becomes
        // U+FFFD and not a question mark.
        EXPECT_EQ(info->defaultChar, '?');
        EXPECT_TRUE(CodePageDecoder(cp).isOpen());
        EXPECT_TRUE(CodePageEncoder(cp).isOpen());
    }
}

TEST(CodePageInfo, FactsOfTheDoubleBytePages)
{
    struct Case {
        int cp;
        int byte;
        bool lead;
    };
    // The rows for 932 stand on both sides of each range edge: lead bytes run from 0x81 to 0x9F
    // and from 0xE0 to 0xFC, and the bytes between those ranges are characters of their own. 0xE3
    // opens a three-byte sequence in UTF-8 but is no lead byte in the double-byte sense, and an
    // unknown page answers false.
    const Case cases[] = {
        {932, 0x80, false},
        {932, 0x81, true},
        {932, 0x9F, true},
        {932, 0xA0, false},
        {932, 0xDF, false},
        {932, 0xE0, true},
        {932, 0xFC, true},
        {932, 0xFD, false},
        {936, 0x80, false},
        {936, 0x81, true},
        {936, 0xFE, true},
        {936, 0xFF, false},
        {949, 0x81, true},
        {950, 0xFE, true},
        {1252, 0x81, false},
        {65001, 0xE3, false},
        {12345, 0x81, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cp << " " << c.byte);
        EXPECT_EQ(CodePage::isLeadByte(c.cp, static_cast<uint8_t>(c.byte)), c.lead);
    }
    EXPECT_TRUE(CodePage::find(932)->isDoubleByte());
    EXPECT_EQ(CodePage::find(932)->maxCharSize, 2u);
    // Being double-byte is more than having characters longer than one byte: UTF-8 goes up to four
    // and still does not count.
    EXPECT_FALSE(CodePage::find(65001)->isDoubleByte());
    EXPECT_EQ(CodePage::find(65001)->maxCharSize, 4u);
    EXPECT_FALSE(CodePage::find(1252)->isDoubleByte());
    EXPECT_EQ(CodePage::find(1252)->maxCharSize, 1u);
}

TEST(CodePage, UnknownPagesAreReportedAsUnknown)
{
    for (int cp : {12345, 2, 1200, -1}) {
        SCOPED_TRACE(cp);
        EXPECT_EQ(CodePage::find(cp), nullptr);
        // Both strings start with text in them, so the checks below show that a failed conversion
        // empties its output.
        std::string narrow = "x";
        std::u16string wide = u"x";
        EXPECT_FALSE(CodePage::fromUtf16(cp, u"abc", 3, narrow));
        EXPECT_TRUE(narrow.empty());
        EXPECT_FALSE(CodePage::toUtf16(cp, "abc", 3, wide));
        EXPECT_TRUE(wide.empty());
        EXPECT_FALSE(CodePageDecoder(cp).isOpen());
    }
}

TEST(CodePage, WholeConversionsBothWays)
{
    struct Case {
        int cp;
        std::u16string wide;
        std::string narrow;
    };
    // Each row is run in both directions, so it may hold only characters that survive the round
    // trip. In the second row the kanji and the hiragana take two bytes each, while 'A' and the
    // halfwidth katakana take one. The empty row must succeed with an empty result.
    const Case cases[] = {
        {65001, u"a\u00E9\u20AC\U0001F600",
            bytes({'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80})},
        {932, u"\u3042\u6F22A\uFF71", bytes({0x82, 0xA0, 0x8A, 0xBF, 'A', 0xB1})},
        {932, u"\uFF5E\u2460", bytes({0x81, 0x60, 0x87, 0x40})}, // the Windows mapping of 0x8160
        {932, u"\\", "\\"},
        {1252, u"\u20AC\u00FF", bytes({0x80, 0xFF})},
        {936, u"\u4E2D", bytes({0xD6, 0xD0})},
        {949, u"\uD55C", bytes({0xC7, 0xD1})},
        {950, u"\u4E2D", bytes({0xA4, 0xA4})},
        {28591, u"\u00FF", bytes({0xFF})},
        {20127, u"abc", "abc"},
        {65001, u"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cp);
        std::string narrow;
        ASSERT_TRUE(CodePage::fromUtf16(c.cp, c.wide.data(), c.wide.size(), narrow));
        EXPECT_EQ(narrow, c.narrow);
        std::u16string wide;
        ASSERT_TRUE(CodePage::toUtf16(c.cp, c.narrow.data(), c.narrow.size(), wide));
        EXPECT_EQ(wide, c.wide);
    }
}

TEST(CodePage, UnmappableCharactersBecomeTheDefaultNeverALookAlike)
{
    struct Case {
        int cp;
        std::u16string wide;
        std::string narrow;
    };
    // One default stands for one character, not for one code unit: the surrogate pair gives a
    // single '?', and so does a lone surrogate. The literals with \xDC00 and \xD800 are split
    // before "b" because the escape would otherwise take the letter as a further hex digit.
    const Case cases[] = {
        // Fullwidth solidus, reverse solidus and full stop must not become
        // '/', '\\' or '.'.
        {1252, u"\uFF0F\uFF3C\uFF0E", "???"},
        {20127, u"\u00E9x", "?x"},
        {1252, u"a\U0001F600b", "a?b"}, // a pair is one character, one default
        {932, u"\u00E9", "?"},
        {1252,
            u"a\xDC00"
            u"b",
            "a?b"}, // lone low surrogate
        {1252, u"a\xD800", "a?"}, // high surrogate at the end
        {65001,
            u"a\xD800"
            u"b",
            bytes({'a', 0xEF, 0xBF, 0xBD, 'b'})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cp);
        std::string narrow;
        ASSERT_TRUE(CodePage::fromUtf16(c.cp, c.wide.data(), c.wide.size(), narrow));
        EXPECT_EQ(narrow, c.narrow);
    }
    CodePageEncoder encoder(1252);
    char out[8];
    bool used = false;
    // U+0100 is not in 1252, and a look-alike mapping would turn it into 'A'. The character passed
    // in takes the place of the page's own default.
    EXPECT_EQ(encoder.convert(u"\u0100", 1, out, sizeof out, '*', &used), 1);
    EXPECT_EQ(out[0], '*');
    EXPECT_TRUE(used);
    // The flag is still true from the call before, so this also shows that a conversion without
    // replacements clears it.
    EXPECT_EQ(encoder.convert(u"ab", 2, out, sizeof out, -1, &used), 2);
    EXPECT_FALSE(used);
}

TEST(CodePage, UndecodableBytesBecomeTheUnicodeDefault)
{
    struct Case {
        int cp;
        std::string narrow;
        std::u16string wide;
    };
    // UTF-8 input yields U+FFFD, the other pages here yield '?'. A sequence cut short counts once:
    // E3 81 at the end becomes one U+FFFD, not two.
    const Case cases[] = {
        {65001, bytes({'a', 0xFF, 'b'}), u"a\uFFFDb"},
        {65001, bytes({'a', 0xE3, 0x81}), u"a\uFFFD"}, // cut at the end
        {20127, bytes({'a', 0x80}), u"a?"},
        {932, bytes({'a', 0x82}), u"a?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cp);
        std::u16string wide;
        ASSERT_TRUE(CodePage::toUtf16(c.cp, c.narrow.data(), c.narrow.size(), wide));
        EXPECT_EQ(wide, c.wide);
    }
}

TEST(CodePageDecoder, StrictConversionFailsOnBadInputAndFullDestination)
{
    CodePageDecoder decoder(932);
    char16_t out[4];
    const std::string good = bytes({0x82, 0xA0, 'A'});
    // The result counts code units, so three bytes give 2.
    EXPECT_EQ(decoder.convertStrict(good.data(), good.size(), out, 4), 2);
    EXPECT_EQ(out[0], u'\u3042');
    // A destination too small for the whole text fails outright and reports no partial count.
    EXPECT_EQ(decoder.convertStrict(good.data(), good.size(), out, 1), -1);
    // First a lead byte with nothing after it, then one followed by 0x20, which cannot be a second
    // byte in this page.
    const std::string cut = bytes({'A', 0x82});
    EXPECT_EQ(decoder.convertStrict(cut.data(), cut.size(), out, 4), -1);
    const std::string bad = bytes({0x82, 0x20});
    EXPECT_EQ(decoder.convertStrict(bad.data(), bad.size(), out, 4), -1);
    // Empty input is a success of length 0, distinct from the -1 of a failure.
    EXPECT_EQ(decoder.convertStrict("", 0, out, 4), 0);
}

TEST(CodePageEncoder, ConversionIntoTooSmallADestinationFails)
{
    CodePageEncoder encoder(932);
    char out[3];
    // Two characters of two bytes need four, one more than there is. The next text needs exactly
    // three and fits, so no room is kept for a terminator.
    EXPECT_EQ(encoder.convert(u"\u3042\u3042", 2, out, sizeof out, -1, nullptr), -1);
    EXPECT_EQ(encoder.convert(u"\u3042A", 2, out, sizeof out, -1, nullptr), 3);
}

// Feeding a text in two pieces, split anywhere, gives the whole conversion.
TEST(CodePageDecoder, FeedingInPiecesGivesTheWholeResult)
{
    struct Case {
        int cp;
        std::string text;
    };
    // Characters of one to four bytes, so that the splits fall at every possible place inside a
    // sequence.
    const Case cases[] = {
        {932, bytes({'a', 0x82, 0xA0, 0x8A, 0xBF, 0xB1, 'z'})},
        {65001, bytes({'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80})},
        {54936, bytes({0x81, 0x30, 0x81, 0x30, 'x'})},
        {1252, bytes({0x80, 'a', 0xFF})},
    };
    for (const Case& c : cases) {
        std::u16string whole;
        ASSERT_TRUE(CodePage::toUtf16(c.cp, c.text.data(), c.text.size(), whole));
        // The first and last splits leave one piece empty, which must be accepted as well.
        for (size_t split = 0; split <= c.text.size(); ++split) {
            SCOPED_TRACE(testing::Message() << c.cp << " split " << split);
            CodePageDecoder decoder(c.cp);
            char16_t out[32];
            size_t consumed = 0, written = 0, total = 0;
            ASSERT_EQ(decoder.feed(c.text.data(), split, out, 32, consumed, written), CodePageStatus::Ok);
            // Bytes of an unfinished character count as consumed because the decoder keeps them.
            // With the first text split at 2, the 0x82 is taken in but only 'a' is written, and
            // the second feed completes the character.
            EXPECT_EQ(consumed, split);
            total = written;
            ASSERT_EQ(decoder.feed(c.text.data() + split, c.text.size() - split, out + total, 32 - total,
                          consumed, written),
                CodePageStatus::Ok);
            // The counts are per call, so the total has to be summed here.
            total += written;
            EXPECT_EQ(decoder.heldCount(), 0u);
            EXPECT_EQ(std::u16string(out, total), whole);
        }
    }
}

TEST(CodePageDecoder, FeedReportsInvalidInputAndFullDestinationWithoutLosingInput)
{
    CodePageDecoder decoder(65001);
    char16_t out[8];
    size_t consumed = 0, written = 0;
    const std::string text = bytes({'a', 'b', 0xFF, 'c'});
    EXPECT_EQ(decoder.feed(text.data(), text.size(), out, 8, consumed, written), CodePageStatus::Invalid);
    // The feed stops in front of the bad byte: "ab" is converted, and the caller finds 0xFF at
    // offset 2.
    EXPECT_EQ(consumed, 2u);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(decoder.feed("abc", 3, out, 2, consumed, written), CodePageStatus::NoRoom);
    // Consumed matches what was written, so the caller can go on from 'c' with a new buffer.
    EXPECT_EQ(consumed, 2u);
    EXPECT_EQ(written, 2u);
    // A held prefix that meets no room stays held and the new bytes stay unread.
    decoder.reset();
    const std::string euro = bytes({0xE2, 0x82, 0xAC});
    EXPECT_EQ(decoder.feed(euro.data(), 2, out, 8, consumed, written), CodePageStatus::Ok);
    EXPECT_EQ(decoder.heldCount(), 2u);
    EXPECT_EQ(decoder.feed(euro.data() + 2, 1, out, 0, consumed, written), CodePageStatus::NoRoom);
    EXPECT_EQ(consumed, 0u);
    EXPECT_EQ(decoder.heldCount(), 2u);
    // The same third byte is offered again, since the failed call did not consume it, and
    // completes the two held ones.
    EXPECT_EQ(decoder.feed(euro.data() + 2, 1, out, 8, consumed, written), CodePageStatus::Ok);
    EXPECT_EQ(std::u16string(out, written), u"\u20AC");
}

TEST(CodePageEncoder, FeedingInPiecesGivesTheWholeResult)
{
    struct Case {
        int cp;
        std::u16string text;
    };
    // A split inside a surrogate pair makes the encoder hold the high half until the next feed. In
    // the last text the surrogates stand in the wrong order and form no pair, so each gets its own
    // default, also when the high one is held and 'b' arrives next.
    const Case cases[] = {
        {65001, u"a\u00E9\U0001F600\u20ACz"},
        {932, u"\u3042\U0001F600x"},
        {54936, u"\U0001F600\u4E2D"},
        {1252,
            u"a\xDC00\xD800"
            u"b"},
    };
    for (const Case& c : cases) {
        std::string whole;
        ASSERT_TRUE(CodePage::fromUtf16(c.cp, c.text.data(), c.text.size(), whole));
        for (size_t split = 0; split <= c.text.size(); ++split) {
            SCOPED_TRACE(testing::Message() << c.cp << " split " << split);
            CodePageEncoder encoder(c.cp);
            char out[64];
            size_t consumed = 0, written = 0, total = 0;
            ASSERT_EQ(encoder.feed(c.text.data(), split, out, 64, -1, consumed, written, nullptr),
                CodePageStatus::Ok);
            EXPECT_EQ(consumed, split);
            total = written;
            ASSERT_EQ(encoder.feed(c.text.data() + split, c.text.size() - split, out + total, 64 - total, -1,
                          consumed, written, nullptr),
                CodePageStatus::Ok);
            total += written;
            // None of the texts ends in a high surrogate, so nothing may be left waiting.
            EXPECT_FALSE(encoder.holdsSurrogate());
            EXPECT_EQ(std::string(out, total), whole);
        }
    }
}

// No look-alikes: every BMP character either comes back from the code page
// as itself or is replaced by the default character.
TEST(CodePageEncoder, EveryCharacterRoundTripsOrBecomesTheDefault)
{
    for (const CodePageInfo& info : CodePage::knownCodePages()) {
        SCOPED_TRACE(info.codePage);
        CodePageEncoder encoder(info.codePage);
        CodePageDecoder decoder(info.codePage);
        int oneWay = 0;
        // The counter is wider than a code unit because a char16_t would wrap after 0xFFFF and the
        // loop would not end.
        for (char32_t c = 1; c < 0x10000; ++c) {
            // Surrogates are no characters on their own.
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            const char16_t unit = static_cast<char16_t>(c);
            char bytes[8];
            bool used = false;
            const ptrdiff_t n = encoder.convert(&unit, 1, bytes, sizeof bytes, -1, &used);
            ASSERT_GT(n, 0);
            // The flag tells a replaced character from a real '?', which has to round-trip like
            // the others.
            if (used) continue;
            char16_t back[4];
            // Strict decoding returns -1 for bytes the page cannot read back, so these count as
            // failures and are not hidden behind a default.
            const ptrdiff_t units = decoder.convertStrict(bytes, static_cast<size_t>(n), back, 4);
            if (units != 1 || back[0] != unit) {
                ++oneWay;
                ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(c) << " maps one way";
                // Leaves this page at the sixth failure to keep the output short; the remaining
                // pages are still checked.
                if (oneWay > 5) break;
            }
        }
    }
}

TEST(CodePageEncoder, TheYenSignIsNeverABackslash)
{
    struct Case {
        std::u16string text;
        std::string bytes;
    };
    // Some Shift-JIS mappings put the yen sign at 0x5C and the overline at 0x7E, which would turn
    // them into a backslash and a tilde. Bytes 81 60 belong to U+FF5E alone, so the similar wave
    // dash U+301C is replaced. In the last row the unpaired surrogate gets its own default and
    // does not swallow the yen sign after it.
    const Case cases[] = {
        {u"a\u00A5b", "a?b"},
        {u"\u203E", "?"},
        {u"\u301C\uFF5E", bytes({'?', 0x81, 0x60})},
        {u"\xD800\u00A5", "??"},
    };
    for (const Case& c : cases) {
        std::string out;
        ASSERT_TRUE(CodePage::fromUtf16(932, c.text.data(), c.text.size(), out));
        EXPECT_EQ(out, c.bytes);
    }
}
