/*
 * Checks text conversion between UTF-8, UTF-16, UTF-32 and Windows code pages along three routes.
 * The whole route returns a ByteBuffer, the chunked route writes into memory the caller supplies,
 * and EncodingConverter keeps its coders and buffer from one call to the next. Much of the
 * checking turns on who owns the coders: a half-read character is an error when the coders end
 * with the call, and is carried on when they outlive it. The remaining tests cover the shared
 * encoding objects, the worst-case size rule, the growth of UTF32TextBuffer and conversions on
 * several threads.
 */
#include <Nerova/Text/Encoding.h>
#include <Nerova/Text/EncodingConverter.h>
#include <Nerova/Text/UTF32TextBuffer.h>
#include <Nerova/Text/UTF8Encoding.h>
#include <Nerova/Text/Win32CodePageEncoding.h>

#include "CoderTestSupport.h"
#include "TextTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <atomic>
#include <thread>
#include <vector>

using namespace Nerova;
using namespace TextTest;

namespace {

// Handed to expectThrowFrom together with the exception type, as the source file the exception
// should come from.
const char* const kEncodingFile = "core/src/Text/Encoding.cpp";
const char* const kConverterFile = "core/src/Text/EncodingConverter.cpp";

// Copies by explicit size, since UTF-16 and UTF-32 output holds zero bytes that would end a C
// string early.
std::string toString(const ByteBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.getConstData()), buffer.getSize());
}

// Takes the whole route: no destination is passed, so convert sizes and returns the buffer itself.
// Sizes are in bytes for each encoding, which is why UTF-16 input comes in as a byte string too.
std::string convertWhole(const std::string& in, const Encoding* from, const Encoding* to,
    EncodingConversionResult* result = nullptr, bool terminated = false)
{
    EncodingConversionOptions options;
    options.NullTerminated = terminated;
    return toString(Encoding::convert(in.data(), in.size(), from, to, options, result));
}

} // namespace

TEST(Encoding, ProcessWideObjects)
{
    // Both objects convert UTF-16 text, yet they are two distinct instances, so a pointer
    // comparison cannot tell whether two encodings are equivalent.
    EXPECT_NE(Encoding::getWideCharEncoding(), Encoding::getUTF16Encoding());
    EXPECT_EQ(Encoding::getUTF8Encoding(), Encoding::getUTF8Encoding());
    EXPECT_EQ(Encoding::getUTF8Encoding()->getPreamble() != nullptr, true);
#if NEROVA_UNICODE
    EXPECT_EQ(Encoding::getTCharEncoding(), Encoding::getWideCharEncoding());
#else
    EXPECT_EQ(Encoding::getTCharEncoding(), Encoding::getSystemMultiByteEncoding());
#endif
    Encoding* ansi = Encoding::getSystemMultiByteEncoding();
    EXPECT_EQ(std::basic_string<TChar>(ansi->getName().getCStr()), tstr("cp3"));
    // The cast relies on the system encoding being a Win32CodePageEncoding; 65001 is the Windows
    // code page number of UTF-8.
    EXPECT_EQ(static_cast<Win32CodePageEncoding*>(ansi)->getCodePage(), 65001);
    EXPECT_EQ(ansi->getReferenceCount(), 1); // handing it out adds no reference
}

TEST(Encoding, TheSystemEncodingFollowsTheAnsiCodePage)
{
    // This pointer is compared again after each change of code page below, so switching to 932
    // must neither replace nor discard the object made for the first page.
    Encoding* utf8 = Encoding::getSystemMultiByteEncoding();
    {
        AnsiCodePageScope scope(932);
        Encoding* sjis = Encoding::getSystemMultiByteEncoding();
        EXPECT_EQ(static_cast<Win32CodePageEncoding*>(sjis)->getCodePage(), 932);
        EXPECT_EQ(sjis->getMaxByteCount(), 2);
        EXPECT_EQ(Encoding::getSystemMultiByteEncoding(), sjis);
    }
    EXPECT_EQ(Encoding::getSystemMultiByteEncoding(), utf8);
    {
        // An unknown code page fails; the next call tries again.
        AnsiCodePageScope scope(12345);
        // The failure must leave nothing behind: once the scope ends, the earlier object is handed
        // out again.
        EXPECT_THROW(Encoding::getSystemMultiByteEncoding(), Win32Exception);
    }
    EXPECT_EQ(Encoding::getSystemMultiByteEncoding(), utf8);
}

TEST(Encoding, WorstCaseSizes)
{
    Win32CodePageEncoding latin(1252);
    struct Case {
        const Encoding* from;
        const Encoding* to;
        size_t n;
        size_t size;
    };
    // The sizes fit (whole source units + 1) times the target's widest character. Three bytes of
    // 1252 into UTF-32 give (3 + 1) × 4 = 16. Seven bytes of UTF-32 hold one whole unit, so a
    // single-byte target gets (1 + 1) × 1 = 2. Empty input still gets room for one character, here
    // 4 bytes.
    const Case cases[] = {
        {Encoding::getWideCharEncoding(), Encoding::getUTF8Encoding(), 10, 36},
        {&latin, Encoding::getUTF32Encoding(), 3, 16},
        {Encoding::getUTF8Encoding(), Encoding::getUTF16Encoding(), 0, 4},
        {Encoding::getUTF32Encoding(), &latin, 7, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Encoding::getConversionRequiredByteCount(c.from, c.to, c.n), c.size);
    expectThrowFrom<ArgumentException>(
        [] { Encoding::getConversionRequiredByteCount(nullptr, Encoding::getUTF8Encoding(), 1); },
        kEncodingFile);
    expectThrowFrom<ArgumentException>(
        [] { Encoding::getConversionRequiredByteCount(Encoding::getUTF8Encoding(), nullptr, 1); },
        kEncodingFile);
}

TEST(Encoding, WholeConversion)
{
    EncodingConversionResult result;
    // One, two and four bytes of UTF-8 for three characters. In UTF-16 they take 1 + 1 + 2 units,
    // hence 8 bytes, while CharsUsed counts the surrogate pair as one character and gives 3.
    const std::string utf8 = bytes({'a', 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80});
    EXPECT_EQ(convertWhole(utf8, Encoding::getUTF8Encoding(), Encoding::getUTF16Encoding(), &result),
        bytesOf(u"a\u00E9\U0001F600"));
    EXPECT_EQ(result.BytesUsed, 8);
    EXPECT_EQ(result.CharsUsed, 3);
    EXPECT_FALSE(result.UsedDefaultChar);

    // A terminator as wide as the target's narrowest character, counted.
    EXPECT_EQ(convertWhole("ab", Encoding::getUTF8Encoding(), Encoding::getUTF16Encoding(), &result, true),
        bytes({'a', 0, 'b', 0, 0, 0}));
    // Four bytes of text and a two-byte terminator. The UTF-32 call below gives (2 + 1) × 4 = 12
    // in the same way.
    EXPECT_EQ(result.BytesUsed, 6);
    EXPECT_EQ(
        convertWhole("ab", Encoding::getUTF8Encoding(), Encoding::getUTF32Encoding(), &result, true).size(),
        12u);

    // Substitution is reported.
    Win32CodePageEncoding latin(1252);
    // Code page 1252 has no byte for U+0100, so a question mark takes its place and the flag is
    // raised.
    EXPECT_EQ(convertWhole(bytesOf(u"a\u0100"), Encoding::getUTF16Encoding(), &latin, &result), "a?");
    EXPECT_TRUE(result.UsedDefaultChar);

    // Empty input converts to nothing.
    EXPECT_EQ(convertWhole("", Encoding::getUTF8Encoding(), Encoding::getUTF16Encoding(), &result), "");
    // The result object still carried the two bytes of the conversion before, so zero shows that
    // it is rewritten even when there is nothing to convert.
    EXPECT_EQ(result.BytesUsed, 0);
}

TEST(Encoding, WholeConversionChecksItsArguments)
{
    RefPtr<Decoder> d = decoderOf(Encoding::getUTF8Encoding());
    RefPtr<Encoder> e = encoderOf(Encoding::getUTF16Encoding());
    EncodingConversionOptions options;
    // A null pointer is refused even with a length of 0, so an empty text has to be passed as a
    // valid pointer, as in the empty conversion above.
    expectThrowFrom<ArgumentException>(
        [&] { Encoding::convert(nullptr, 0, d.get(), e.get(), options, nullptr); }, kEncodingFile);
    expectThrowFrom<ArgumentException>(
        [&] { Encoding::convert("a", 1, nullptr, e.get(), options, nullptr); }, kEncodingFile);
    expectThrowFrom<ArgumentException>(
        [&] { Encoding::convert("a", 1, d.get(), nullptr, options, nullptr); }, kEncodingFile);
}

// Coders made for one conversion end with it: an incomplete character they
// still hold would vanish, so it is an error instead.
TEST(Encoding, WholeConversionRefusesAnIncompleteLastCharacter)
{
    struct Case {
        std::string in;
        const Encoding* from;
        const Encoding* to;
    };
    // In order: a three-byte UTF-8 character without its last byte, an odd byte of UTF-16, the
    // high surrogate D83D without its partner for two different targets, and three of the four
    // bytes of a UTF-32 unit.
    const Case cases[] = {
        {bytes({'a', 0xE2, 0x82}), Encoding::getUTF8Encoding(), Encoding::getUTF16Encoding()},
        {bytes({'a', 0, 'b'}), Encoding::getUTF16Encoding(), Encoding::getUTF8Encoding()},
        {bytes({'a', 0, 0x3D, 0xD8}), Encoding::getUTF16Encoding(), Encoding::getUTF8Encoding()},
        {bytes({'a', 0, 0x3D, 0xD8}), Encoding::getUTF16Encoding(), Encoding::getUTF32Encoding()},
        {bytes({'a', 0, 0}), Encoding::getUTF32Encoding(), Encoding::getUTF8Encoding()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.in));
        expectThrowFrom<EncodingException>([&] { convertWhole(c.in, c.from, c.to); }, kEncodingFile);
        // Sixty-four bytes are ample for these inputs. A destination that is too small can raise
        // the same exception type, so the room is needed to pin the error on the cut character.
        std::string out(64, '\0');
        expectThrowFrom<EncodingException>(
            [&] {
                Encoding::convert(c.in.data(), c.in.size(), c.from, out.data(), out.size(), c.to, nullptr);
            },
            kEncodingFile);
    }
    // With the caller's coders the held character simply carries on.
    RefPtr<Decoder> d = decoderOf(Encoding::getUTF8Encoding());
    RefPtr<Encoder> e = encoderOf(Encoding::getUTF16Encoding());
    EncodingConversionOptions options;
    EXPECT_EQ(toString(Encoding::convert("\xE2\x82", 2, d.get(), e.get(), options, nullptr)), "");
    // The decoder still holds E2 82 from the call before; AC completes it to U+20AC. This works
    // only because the same decoder is passed both times.
    EXPECT_EQ(toString(Encoding::convert("\xAC", 1, d.get(), e.get(), options, nullptr)), bytesOf(u"\u20AC"));
}

TEST(Encoding, SizesBeyond32BitsAreRefused)
{
    const char text[4] = "abc";
    // 3 × 2^30 is 3221225472, above the signed 32-bit maximum of 2147483647 though an unsigned one
    // would hold it. The array has four bytes, so the size must be judged before the text is
    // touched.
    const size_t huge = size_t{3} << 30; // refused before a byte is read
    EncodingConversionOptions options;
    EXPECT_THROW(Encoding::convert(
                     text, huge, Encoding::getUTF8Encoding(), Encoding::getUTF16Encoding(), options, nullptr),
        ArgumentException);
    char out[8];
    EXPECT_THROW(Encoding::convert(text, huge, Encoding::getUTF8Encoding(), out, sizeof out,
                     Encoding::getUTF16Encoding(), nullptr),
        ArgumentException);
    EncodingConverter converter;
    converter.setSourceEncoding(Encoding::getUTF8Encoding());
    converter.setDestinationEncoding(Encoding::getUTF16Encoding());
    EXPECT_THROW(converter.convert(text, huge), ArgumentException);
    // A quarter of that fits the size rule's input but not its output.
    EXPECT_THROW(converter.convert(text, size_t{1} << 30), ArgumentException);
}

TEST(Encoding, ChunkedConversionNeedsCodersThatCanHoldState)
{
    Win32CodePageEncoding latin(1252);
    Win32CodePageEncoding sjis(932);
    char out[64];
    struct Case {
        const Encoding* from;
        const Encoding* to;
    };
    // Both code pages are refused as targets, and the single-byte 1252 as a source as well. The
    // text is plain ASCII, so the refusal depends on the coders and not on what is converted.
    const Case refused[] = {{Encoding::getUTF8Encoding(), &latin}, {Encoding::getUTF8Encoding(), &sjis},
        {&latin, Encoding::getUTF8Encoding()}};
    for (const Case& c : refused)
        expectThrowFrom<VerifyException>(
            [&] { Encoding::convert("ab", 2, c.from, out, sizeof out, c.to, nullptr); }, kEncodingFile);
    RefPtr<Encoder> e = encoderOf(Encoding::getUTF8Encoding());
    // On the chunked route a missing decoder raises VerifyException, where the whole route raises
    // ArgumentException.
    expectThrowFrom<VerifyException>(
        [&] { Encoding::convert("ab", 2, nullptr, out, sizeof out, e.get(), nullptr); }, kEncodingFile);

    EncodingConversionResult result;
    const std::string text = bytes({'a', 0x82, 0xA0});
    // Code page 932 is accepted as a source, as its decoder can hold a lead byte between chunks.
    // The pair 82 A0 is U+3042, which UTF-8 writes as E3 81 82.
    Encoding::convert(text.data(), text.size(), &sjis, out, sizeof out, Encoding::getUTF8Encoding(), &result);
    // Only the first BytesUsed bytes are compared, as the array is never initialised and the rest
    // of it has no defined content.
    EXPECT_EQ(std::string(out, result.BytesUsed), bytes({'a', 0xE3, 0x81, 0x82}));
    EXPECT_EQ(result.CharsUsed, 2);
}

TEST(Encoding, ChunkedConversionIntoTooSmallADestination)
{
    const std::string text(40, 'x');
    std::string out(10, '\0');
    struct Case {
        const Encoding* to;
        bool argument;
    };
    // Forty letters need 40, 160 and 80 bytes, so ten are too few for each target. The exception
    // type differs by target: UTF-16 reports an argument error, the other two an encoding error.
    const Case cases[] = {{Encoding::getUTF8Encoding(), false}, {Encoding::getUTF32Encoding(), false},
        {Encoding::getUTF16Encoding(), true}};
    for (const Case& c : cases) {
        auto run = [&] {
            Encoding::convert(
                text.data(), text.size(), Encoding::getUTF8Encoding(), out.data(), out.size(), c.to, nullptr);
        };
        if (c.argument)
            EXPECT_THROW(run(), ArgumentException);
        else
            EXPECT_THROW(run(), EncodingException);
    }
    // A destination that fills exactly at a chunk's end with input left is
    // an error too, not a silent stop.
    const std::string long_(1000, 'y');
    // The first 512 of the 1000 bytes fill the destination to its last byte and leave 488 unread.
    // The loop has to notice the remaining input, not just a write that does not fit.
    std::string exact(512, '\0');
    EXPECT_THROW(Encoding::convert(long_.data(), long_.size(), Encoding::getUTF8Encoding(), exact.data(),
                     exact.size(), Encoding::getUTF8Encoding(), nullptr),
        EncodingException);
    // A destination that fits exactly is fine.
    EncodingConversionResult result;
    Encoding::convert(long_.data(), 512, Encoding::getUTF8Encoding(), exact.data(), exact.size(),
        Encoding::getUTF8Encoding(), &result);
    EXPECT_EQ(result.BytesUsed, 512);
}

// A four-byte character whose first three bytes end one chunk and whose last
// byte starts a full next chunk gives one unit more than the chunk has bytes.
TEST(Encoding, ValidUtf8NeverOverflowsTheChunkArea)
{
    // With 512-byte chunks, a lead of 509 puts F0 9F 98 at the end of the first chunk. The next
    // one holds 80 and 511 letters, giving 2 + 511 = 513 units from 512 bytes. Leads of 510 and
    // 511 split the character earlier, and 1021 moves the split to the second boundary.
    for (size_t lead : {509u, 510u, 511u, 1021u}) {
        std::string text(lead, 'a');
        text += bytes({0xF0, 0x9F, 0x98, 0x80});
        // Long enough that the chunk after the split is full; with a shorter tail the extra unit
        // would have room to spare.
        text += std::string(600, 'b');
        std::u16string expected(lead, u'a');
        expected += u"\U0001F600";
        expected += std::u16string(600, u'b');

        // Sized by the worst-case rule, so a failure here cannot come from a destination that is
        // too small.
        std::string out(Encoding::getConversionRequiredByteCount(
                            Encoding::getUTF8Encoding(), Encoding::getUTF16Encoding(), text.size()),
            '\0');
        EncodingConversionResult result;
        Encoding::convert(text.data(), text.size(), Encoding::getUTF8Encoding(), out.data(), out.size(),
            Encoding::getUTF16Encoding(), &result);
        EXPECT_EQ(out.substr(0, result.BytesUsed), bytesOf(expected)) << lead;
        // The expected string counts units, and its one surrogate pair is a single character: for
        // a lead of 509, 1111 units are 1110 characters. UTF-32 below needs 4 bytes for each of
        // them.
        EXPECT_EQ(result.CharsUsed, static_cast<int32_t>(expected.size() - 1));

        EncodingConverter converter;
        converter.setSourceEncoding(Encoding::getUTF8Encoding());
        converter.setDestinationEncoding(Encoding::getUTF32Encoding());
        EXPECT_EQ(converter.convert(text.data(), text.size()).getSize(), 4 * (expected.size() - 1)) << lead;
    }
}

TEST(EncodingConverter, NeedsBothEncodings)
{
    EncodingConverter converter;
    // With neither encoding set, the destination is the one reported, so it is checked first.
    expectThrowFrom<InvalidOperationException>(
        [&] { converter.convert("a", 1); }, kConverterFile, "DestinationEncoding is not set.");
    converter.setSourceEncoding(Encoding::getUTF8Encoding());
    expectThrowFrom<InvalidOperationException>(
        [&] { converter.convert("a", 1); }, kConverterFile, "DestinationEncoding is not set.");
    EncodingConverter second;
    second.setDestinationEncoding(Encoding::getUTF8Encoding());
    expectThrowFrom<InvalidOperationException>(
        [&] { second.convert("a", 1); }, kConverterFile, "SourceEncoding is not set.");
    // The setters may come in either order, and a refused call does not spoil the converter for
    // later use.
    second.setSourceEncoding(Encoding::getUTF8Encoding());
    EXPECT_EQ(toString(second.convert("a", 1)), "a");
}

TEST(EncodingConverter, ReusesItsBufferAndTakesAReferencePerEncoding)
{
    // Starts with one reference, owned by the test. The converter adds its own and gives it back
    // when destroyed, so the release at the end must follow the inner scope.
    UTF8Encoding* utf8 = new UTF8Encoding(false);
    {
        EncodingConverter converter;
        converter.setSourceEncoding(Encoding::getWideCharEncoding());
        converter.setDestinationEncoding(utf8);
        EXPECT_EQ(utf8->getReferenceCount(), 2);
        const std::u16string longText(200, u'\u00E9');
        // Lengths are in bytes: 200 units are 400 bytes in, and each é takes two bytes of UTF-8,
        // so 400 come out as well.
        const ByteBuffer& first = converter.convert(longText.data(), longText.size() * 2);
        EXPECT_EQ(first.getSize(), 400u);
        const uint8_t* block = first.getConstData();
        EncodingConversionResult result;
        const ByteBuffer& second = converter.convert(u"ab", 4, &result);
        // The returned reference is the converter's own buffer. The second conversion overwrites
        // what the first returned, so a caller who needs a result for longer must copy it before
        // converting again.
        EXPECT_EQ(&second, &first);
        EXPECT_EQ(toString(second), "ab");
        EXPECT_EQ(second.getConstData(), block);
        EXPECT_EQ(result.BytesUsed, 2);
        EXPECT_EQ(result.CharsUsed, 2);
        EXPECT_EQ(converter.getLastResult().BytesUsed, 2);
    }
    EXPECT_EQ(utf8->getReferenceCount(), 1);
    utf8->release();
}

TEST(EncodingConverter, CarriesAnIncompleteCharacterIntoTheNextConversion)
{
    EncodingConverter converter;
    converter.setSourceEncoding(Encoding::getUTF8Encoding());
    converter.setDestinationEncoding(Encoding::getUTF16Encoding());
    // Only the letter comes out, as two bytes of UTF-16, and E2 82 stays in the decoder. The whole
    // route refuses the same kind of input.
    EXPECT_EQ(converter.convert("a\xE2\x82", 3).getSize(), 2u);
    EXPECT_EQ(toString(converter.convert("\xAC", 1)), bytesOf(u"\u20AC"));
}

// A converter used for unrelated texts is reset before each one: nothing a
// text left cut at its end joins the next text, which converts as it would
// alone (and fails alone when it is broken by itself).
TEST(EncodingConverter, ResetDropsAnIncompleteCharacter)
{
    Win32CodePageEncoding sjis(932);
    struct Case {
        const char* name;
        Encoding* source;
        std::string cut; // ends inside a character
        std::string cutOutput;
        std::string next;
        const char* nextAlone; // null: the next text is refused by itself
        std::string ok; // "ok" in the source encoding
    };
    // Each next text begins with bytes that the held part could absorb. Without the reset, D83D
    // and DE00 would join into U+1F600, and the lead byte 96 would swallow 7B, which alone is an
    // opening brace. Some literals are split in two because a hex escape would otherwise take the
    // following B or b as another digit.
    const Case cases[] = {
        {"UTF-16, a high surrogate last", Encoding::getWideCharEncoding(), bytesOf(u"A\xD83D"), "A",
            bytesOf(u"\xDE00"
                    u"B"),
            nullptr, bytesOf(u"ok")},
        {"UTF-16, an odd byte last", Encoding::getWideCharEncoding(), bytes({'A', 0, 0x42}), "A",
            bytes({'C', 0}), "C", bytesOf(u"ok")},
        {"UTF-8, two bytes of three", Encoding::getUTF8Encoding(), "a\xE2\x82", "a",
            "\xAC"
            "b",
            nullptr, "ok"},
        {"Shift-JIS, a lead byte last", &sjis, "A\x96", "A",
            "\x7B"
            "B",
            "{B", "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncodingConverter converter;
        converter.setSourceEncoding(c.source);
        converter.setDestinationEncoding(Encoding::getUTF8Encoding());
        EXPECT_TRUE(converter.completed());
        EXPECT_EQ(toString(converter.convert(c.cut.data(), c.cut.size())), c.cutOutput);
        // The conversion succeeded, yet completed() is false: this is the only sign here that the
        // text ended inside a character.
        EXPECT_FALSE(converter.completed());
        converter.reset();
        EXPECT_TRUE(converter.completed());
        if (c.nextAlone) {
            EXPECT_EQ(toString(converter.convert(c.next.data(), c.next.size())), c.nextAlone);
        } else {
            EXPECT_THROW(converter.convert(c.next.data(), c.next.size()), EncodingException);
        }
        // Whatever the failure left held goes too.
        converter.reset();
        // A reset is enough after a refused text too; the converter needs neither new encodings
        // nor replacing.
        EXPECT_EQ(toString(converter.convert(c.ok.data(), c.ok.size())), "ok");
    }
}

TEST(EncodingConverter, ConvertsToAndFromCodePages)
{
    Win32CodePageEncoding sjis(932);
    Win32CodePageEncoding latin(1252);
    EncodingConversionResult result;
    EncodingConverter toSjis;
    toSjis.setSourceEncoding(Encoding::getUTF8Encoding());
    toSjis.setDestinationEncoding(&sjis);
    // The converter accepts this pair of encodings, although the chunked route refuses 932 as a
    // target.
    EXPECT_EQ(toString(toSjis.convert("a\xE3\x81\x82", 4, &result)), bytes({'a', 0x82, 0xA0}));
    EXPECT_EQ(result.CharsUsed, 2);

    // A single-byte source cannot hold state: it takes the whole path.
    EncodingConverter fromLatin;
    fromLatin.setSourceEncoding(&latin);
    fromLatin.setDestinationEncoding(Encoding::getUTF8Encoding());
    // In 1252 the byte 80 is the euro sign, three bytes in UTF-8, and E9 is é, two bytes, which
    // makes the 5 below.
    EXPECT_EQ(toString(fromLatin.convert("\x80\xE9", 2, &result)), bytes({0xE2, 0x82, 0xAC, 0xC3, 0xA9}));
    EXPECT_EQ(result.BytesUsed, 5);

    // Substitutions stay reported for the coders' lifetime.
    EncodingConverter toLatin;
    toLatin.setSourceEncoding(Encoding::getUTF8Encoding());
    toLatin.setDestinationEncoding(&latin);
    EXPECT_EQ(toString(toLatin.convert("\xC4\x80", 2, &result)), "?");
    EXPECT_TRUE(result.UsedDefaultChar);
    toLatin.convert("a", 1, &result);
    // The letter itself needs no substitute; the flag is still up from the conversion before, so
    // it does not describe the latest text alone.
    EXPECT_TRUE(result.UsedDefaultChar);
    // Setting the very same encoding has to rebuild the coders, so a shortcut for an unchanged
    // pointer would leave the flag raised.
    toLatin.setDestinationEncoding(&latin); // new coders
    toLatin.convert("a", 1, &result);
    EXPECT_FALSE(result.UsedDefaultChar);
}

TEST(UTF32TextBuffer, GrowsBySizePlusTheLargerOfSizeAndBytes)
{
    UTF32TextBuffer buffer;
    EXPECT_EQ(buffer.getCapacity(), 512u);
    std::vector<UTF32> units(300);
    for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<UTF32>(0x1F000 + i);
    buffer.append(units.data(), 100);
    EXPECT_EQ(buffer.getCapacity(), 512u);
    buffer.append(units.data() + 100, 200);
    // The capacity is in bytes. 400 are in use and 800 arrive, which is more than 512 can hold, so
    // it grows by the larger of 512 and 800: 512 + 800 = 1312.
    EXPECT_EQ(buffer.getCapacity(), 1312u);
    EXPECT_EQ(buffer.getUsedByteCount(), 1200u);
    // The units have distinct values, so the last one shows that the second append landed right
    // behind the first after the growth.
    EXPECT_EQ(buffer.getUnits()[299], 0x1F000u + 299);

    buffer.clear();
    EXPECT_EQ(buffer.getUsedByteCount(), 0u);
    // Clearing drops the content but keeps the memory for the next text.
    EXPECT_EQ(buffer.getCapacity(), 1312u);

    ByteBuffer three(3, true);
    buffer.append(three);
    // Three bytes make no whole unit and are dropped, not kept for later: the nine bytes that
    // follow give 9 / 4 = 2 units, where twelve would have given 3.
    EXPECT_EQ(buffer.getUsedByteCount(), 0u);
    ByteBuffer nine(9, true);
    // Byte 4 is the lowest byte of the second unit in little-endian order, so that unit reads as
    // the letter if its other three bytes are zero.
    nine.getData()[4] = 'x';
    buffer.append(nine);
    EXPECT_EQ(buffer.getUnitCount(), 2u);
    EXPECT_EQ(buffer.getUnits()[1], static_cast<UTF32>('x'));
}

// Encodings are shared; each conversion makes its own coders (and, for code
// pages, its own converter handle), so threads convert side by side.
TEST(Encoding, ConversionsRunConcurrentlyOnSharedEncodings)
{
    Win32CodePageEncoding sjis(932);
    const std::u16string text = u"a\u3042\u6F22\uFF71\u8868z";
    // One-byte and two-byte characters are mixed: six characters become nine bytes. The pair 95 5C
    // ends in the byte of a backslash, so a trail byte must not be taken for a character of its
    // own.
    const std::string expected = bytes({'a', 0x82, 0xA0, 0x8A, 0xBF, 0xB1, 0x95, 0x5C, 'z'});
    std::vector<std::thread> threads;
    // The threads only count differences, and the single check runs after they have ended.
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                std::string narrow = convertWhole(bytesOf(text), Encoding::getUTF16Encoding(), &sjis);
                std::string wide = convertWhole(narrow, &sjis, Encoding::getUTF16Encoding());
                if (narrow != expected || wide != bytesOf(text)) ++mismatches;
            }
        });
    }
    // The lambdas use the locals of this test by reference, so all threads must be joined before
    // it returns and before the count is read.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}
