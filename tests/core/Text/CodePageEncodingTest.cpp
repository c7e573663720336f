/*
 * Tests the encoding built on Windows code pages, together with the decoders and encoders it
 * creates. Text runs through the decode and encode helpers in both directions, and the tests then
 * look at the output, the character counts and the state a coder keeps between calls. A
 * double-byte decoder can hold a lead byte until its trail arrives, while the encoders hold
 * nothing, so input they cannot finish is refused. Failures are checked by exception type and by
 * the source file recorded in the exception.
 */
#include <Nerova/Text/Win32CodePageEncoding.h>

#include "CoderTestSupport.h"
#include "TextTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace Nerova;
using namespace TextTest;

namespace {

// Exceptions carry the path of the source file that raised them, and the tests compare it with
// this text. It has to change along with the location of that file.
const char* const kFile = "core/src/Text/Win32CodePageEncoding.cpp";

// Nine bytes stand for six UTF-16 units: three two-byte characters plus 'a', 0xB1 and 'z'. The
// last pair ends in 0x5C, the value of an ASCII backslash, so code that ignores lead bytes would
// find a separator that is not there.
const std::string kShiftJis = bytes({'a', 0x82, 0xA0, 0x8A, 0xBF, 0xB1, 0x81, 0x5C, 'z'});
const std::u16string kShiftJisText = u"a\u3042\u6F22\uFF71\u2015z";

} // namespace

TEST(CodePageEncoding, NamesAndSizes)
{
    AnsiCodePageScope scope(932);
    Win32CodePageEncoding sjis(932);
    EXPECT_EQ(std::basic_string<TChar>(sjis.getName().getCStr()), tstr("cp932"));
    EXPECT_EQ(sjis.getMinByteCount(), 1);
    EXPECT_EQ(sjis.getMaxByteCount(), 2);
    EXPECT_EQ(sjis.getPreamble(), nullptr);
    // Page number 3 resolves to the current ANSI code page, which the scope above has set to 932.
    // The name keeps the number that was passed in, while getCodePage() returns the resolved one.
    Win32CodePageEncoding ansi(3);
    EXPECT_EQ(std::basic_string<TChar>(ansi.getName().getCStr()), tstr("cp3"));
    EXPECT_EQ(ansi.getCodePage(), 932);
    EXPECT_EQ(Win32CodePageEncoding(1252).getMaxByteCount(), 1);
    EXPECT_EQ(Win32CodePageEncoding(65001).getMaxByteCount(), 4);

    RefPtr<Decoder> dbcs = decoderOf(&sjis);
    EXPECT_TRUE(dbcs->canRemain());
    RefPtr<Decoder> sbcs(Win32CodePageEncoding(1252).createDecoder());
    EXPECT_FALSE(sbcs->canRemain());
    // UTF-8 has characters of several bytes, yet this decoder cannot carry a partial one over to
    // the next call. Of the three pages tried here, just the double-byte one can.
    RefPtr<Decoder> utf8(Win32CodePageEncoding(65001).createDecoder());
    EXPECT_FALSE(utf8->canRemain());
    RefPtr<Encoder> encoder = encoderOf(&sjis);
    EXPECT_FALSE(encoder->canRemain());
    EXPECT_TRUE(encoder->completed());
}

TEST(CodePageEncoding, AnUnknownCodePageRaisesTheSystemError)
{
    try {
        Win32CodePageEncoding unknown(12345);
        // Reaching this line means that no exception came. ADD_FAILURE records that without
        // throwing, so the handler below is not entered by mistake.
        ADD_FAILURE() << "constructed";
    } catch (const Win32Exception& e) {
        EXPECT_EQ(e.getErrorCode(), static_cast<uint32_t>(EINVAL));
        EXPECT_EQ(std::basic_string<TChar>(e.getSourceFile()), tstr(kFile));
    }
}

TEST(CodePageDecoder, DoubleBytePagesHoldACutLeadByte)
{
    struct Case {
        unsigned codePage;
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {932, kShiftJis, kShiftJisText},
        {936, bytes({'a', 0xD6, 0xD0, 0xCE, 0xC4, 0x5C}), u"a\u4E2D\u6587\\"},
        {949, bytes({0xC7, 0xD1, 'b', 0xB1, 0xDB}), u"\uD55Cb\uAE00"},
        {950, bytes({0xA4, 0xA4, 0xA4, 0xE5, 'c'}), u"\u4E2D\u6587c"},
    };
    for (const Case& c : cases) {
        Win32CodePageEncoding encoding(c.codePage);
        // Cuts the input at each position, including before the first and after the last byte, and
        // feeds both parts to one decoder. The joined text must not depend on where the cut falls.
        for (size_t split = 0; split <= c.bytes.size(); ++split) {
            SCOPED_TRACE(testing::Message() << c.codePage << " split " << split);
            // Does the first part end on a lead byte whose trail is cut off?
            bool endsOnALead = false;
            for (size_t i = 0; i < split; ++i) {
                if (Sys::CodePage::isLeadByte(
                        static_cast<int>(c.codePage), static_cast<uint8_t>(c.bytes[i]))) {
                    endsOnALead = i + 1 == split;
                    // Steps over the trail byte, which may itself have a value that counts as a
                    // lead. In the page 936 row split after three bytes, 0xD0 completes the pair
                    // begun by 0xD6, so the first part ends cleanly.
                    ++i;
                }
            }
            RefPtr<Decoder> d = decoderOf(&encoding);
            Decoded a = decode(*d, c.bytes.substr(0, split));
            EXPECT_EQ(d->completed(), !endsOnALead);
            Decoded b = decode(*d, c.bytes.substr(split));
            EXPECT_TRUE(a.text + b.text == c.text);
            // The expected texts contain no surrogate pairs, so the number of characters equals
            // the number of UTF-16 units.
            EXPECT_EQ(a.chars + b.chars, c.text.size());
            EXPECT_TRUE(d->completed());
        }
    }
    Win32CodePageEncoding sjis(932);
    // A lead byte alone writes nothing but the cleared first unit.
    RefPtr<Decoder> d = decoderOf(&sjis);
    // The '#' units and the nines are markers: they show that the call really stored its results
    // instead of leaving the variables untouched. The reset at the end must drop the held lead
    // byte, or it would join the next input.
    char16_t out[2] = {u'#', u'#'};
    size_t written = 9, chars = 9;
    d->convertToUTF16("\x82", 1, out, 2, &written, &chars);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(chars, 0u);
    EXPECT_EQ(out[0], 0);
    EXPECT_FALSE(d->completed());
    d->reset();
    EXPECT_TRUE(d->completed());
}

TEST(CodePageDecoder, RefusesInvalidInputAndTooSmallADestination)
{
    Win32CodePageEncoding sjis(932);
    Win32CodePageEncoding utf8(65001);
    Win32CodePageEncoding ascii(20127);
    struct Case {
        const Encoding* encoding;
        std::string in;
        size_t capacity;
    };
    // The capacity counts UTF-16 units, so three letters do not fit into 2. The bytes 0xED 0xA0
    // 0x80 would encode a surrogate, which UTF-8 forbids, and 0x80 lies outside 7-bit ASCII.
    const Case cases[] = {
        {&sjis, bytes({0x82, 0x20}), 16}, // a lead byte with no valid trail
        {&sjis, bytes({'a', 'b', 'c'}), 2}, // no room
        {&utf8, bytes({'a', 0xE2, 0x82}), 16}, // a cut character cannot be held here
        {&utf8, bytes({0xED, 0xA0, 0x80}), 16},
        {&ascii, bytes({0x80}), 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.in));
        RefPtr<Decoder> d = decoderOf(c.encoding);
        expectThrowFrom<EncodingException>([&] { decode(*d, c.in, c.capacity); }, kFile);
    }
}

TEST(CodePageEncoder, EncodesAndCountsOneSubstitutionPerCall)
{
    Win32CodePageEncoding sjis(932);
    RefPtr<Encoder> e = encoderOf(&sjis);
    Encoded ok = encode(*e, kShiftJisText);
    EXPECT_EQ(ok.bytes, kShiftJis);
    EXPECT_EQ(ok.chars, kShiftJisText.size());
    EXPECT_EQ(e->getUsedDefaultCharCount(), 0);

    // No best fit: what the code page lacks becomes '?'.
    Encoded substituted = encode(*e, u"\u00E9\u0101\U0001F600");
    // The last character takes two UTF-16 units but becomes a single '?' and counts as one
    // character, which gives three of each.
    EXPECT_EQ(substituted.bytes, "???");
    EXPECT_EQ(substituted.chars, 3u);
    // The counter rises by one for a call that substitutes anything, not by the number of
    // characters replaced. It adds up over calls until reset() clears it.
    EXPECT_EQ(e->getUsedDefaultCharCount(), 1);
    encode(*e, u"\u00E9");
    EXPECT_EQ(e->getUsedDefaultCharCount(), 2);
    e->reset();
    EXPECT_EQ(e->getUsedDefaultCharCount(), 0);

    // Shift-JIS has no yen sign of its own: a best fit would make it the
    // backslash byte, a path separator.
    EXPECT_EQ(encode(*e, u"dir\u00A5..\u00A5file").bytes, "dir?..?file");

    Win32CodePageEncoding latin(1252);
    RefPtr<Encoder> l = encoderOf(&latin);
    // The fullwidth slash, backslash and full stop and the division slash resemble path
    // characters, so they too must become '?' and not their ASCII lookalikes.
    EXPECT_EQ(encode(*l, u"\uFF0F\uFF3C\uFF0E\u2215").bytes, "????");
    // A coder's own fallback replaces the default character.
    l->setFallbackChar('_');
    EXPECT_EQ(encode(*l, u"a\u0100").bytes, "a_");
}

TEST(CodePageEncoder, RefusesLoneSurrogatesAndTooSmallADestination)
{
    Win32CodePageEncoding sjis(932);
    Win32CodePageEncoding utf8(65001);
    struct Case {
        const Encoding* encoding;
        std::u16string in;
        size_t size;
    };
    // An encoder here cannot keep a high surrogate for the next call, so one at the end of the
    // input is as wrong as a low one without its partner. The last two rows are one byte short:
    // two kana need 4 bytes in page 932, and the euro sign needs 3 in UTF-8.
    const Case cases[] = {
        {&sjis, u"a\xDC00", 16},
        {&sjis, u"a\xD800", 16},
        {&utf8, u"a\xDC00", 16},
        {&sjis, u"\u3042\u3042", 3},
        {&utf8, u"\u20AC", 2},
    };
    for (const Case& c : cases) {
        RefPtr<Encoder> e = encoderOf(c.encoding);
        expectThrowFrom<EncodingException>([&] { encode(*e, c.in, c.size); }, kFile);
    }
    // The first byte of the destination is cleared even for empty input.
    RefPtr<Encoder> e = encoderOf(&sjis);
    char out[2] = {'#', '#'};
    size_t written = 9, chars = 9;
    e->convertFromUTF16(u"", 0, out, 2, &written, &chars);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(written, 0u);
}

TEST(CodePageEncoding, CountsStepOverTrailBytes)
{
    Win32CodePageEncoding sjis(932);
    EXPECT_EQ(sjis.getCharacterCount(kShiftJis.data(), kShiftJis.size()), kShiftJisText.size());
    // A trail byte 0x5C is not a backslash of its own.
    const std::string soText = bytes({0x83, 0x5C, 0x82});
    // The pair 0x83 0x5C is one character and the unfinished 0x82 another, which gives 2. In page
    // 1252 below, the same 0x83 0x5C are two characters, as no byte there is a lead.
    EXPECT_EQ(sjis.getCharacterCount(soText.data(), soText.size()), 2u); // a lead at the end counts
    EXPECT_EQ(sjis.getLeadExtraLength(soText.data(), soText.size()), 1);
    EXPECT_EQ(sjis.getLeadExtraLength("a", 1), 0);
    Win32CodePageEncoding latin(1252);
    EXPECT_EQ(latin.getCharacterCount("\x83\x5C", 2), 2u);
    EXPECT_EQ(latin.getLeadExtraLength("\x83", 1), 0);
}
