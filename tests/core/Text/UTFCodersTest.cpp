/*
 * Feeds the UTF-8, UTF-16 and UTF-32 coders small inputs and checks the output, the counts and
 * what a coder holds between calls. A decoder or encoder is stateful: an incomplete character
 * stays inside it, `completed()` turns false, and the next call on the same object finishes it.
 * Tests of held state therefore reuse one coder in a fixed order, while refusals mostly get a
 * fresh one, since a failed call can leave something held. Refusals go through `expectThrowFrom`,
 * which checks the exception class, its message and the source file it was thrown from. The last
 * test cuts one text at each position and compares the joined results.
 */
#include <Nerova/Text/UTF16Encoding.h>
#include <Nerova/Text/UTF32Encoding.h>
#include <Nerova/Text/UTF8Encoding.h>

#include "CoderTestSupport.h"
#include "TextTestSupport.h"

#include <gtest/gtest.h>

using namespace Nerova;
using namespace TextTest;

namespace {

// Compared for equality with the exception's source file, so moving a throw into another file,
// even a shared helper, fails these tests.
const char* const kUTF8File = "core/src/Text/UTF8Encoding.cpp";
const char* const kUTF16File = "core/src/Text/UTF16Encoding.cpp";
const char* const kUTF32File = "core/src/Text/UTF32Encoding.cpp";

} // namespace

TEST(UTFEncodings, NamesSizesAndPreambles)
{
    struct Case {
        Encoding* encoding;
        const char* name;
        int min;
        int max;
    };
    // The UTF-8 maximum is 6 although the decoder refuses sequences of five and six bytes, so it
    // is an upper bound for sizing and not the longest valid sequence. The UTF-16 and
    // wide-character encodings share name and sizes, yet differ in whether they validate.
    const Case cases[] = {{Encoding::getUTF8Encoding(), "UTF-8", 1, 6},
        {Encoding::getUTF16Encoding(), "UTF-16LE", 2, 4}, {Encoding::getWideCharEncoding(), "UTF-16LE", 2, 4},
        {Encoding::getUTF32Encoding(), "UTF-32LE", 4, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(std::basic_string<TChar>(c.encoding->getName().getCStr()), tstr(c.name));
        EXPECT_EQ(c.encoding->getMinByteCount(), c.min);
        EXPECT_EQ(c.encoding->getMaxByteCount(), c.max);
        // 63 is '?'.
        EXPECT_EQ(c.encoding->getFallbackChar(), 63);
        RefPtr<Decoder> d = decoderOf(c.encoding);
        RefPtr<Encoder> e = encoderOf(c.encoding);
        EXPECT_EQ(d->getMinByteCount(), c.min);
        EXPECT_EQ(d->getMaxByteCount(), c.max);
        EXPECT_EQ(e->getMaxByteCount(), c.max);
        EXPECT_TRUE(d->canRemain());
        EXPECT_TRUE(e->canRemain());
        EXPECT_EQ(d->getFallbackChar(), 0); // coders do not take the encoding's
        // The RefPtr is the sole owner: the encoding keeps no reference to a coder it creates, so
        // state is not shared between users.
        EXPECT_EQ(d->getReferenceCount(), 1);
    }
    EXPECT_STREQ(Encoding::getUTF8Encoding()->getPreamble(), "\xEF\xBB\xBF");
    expectThrowFrom<NotImplementedException>([] { Encoding::getUTF16Encoding()->getPreamble(); }, kUTF16File);
    expectThrowFrom<NotImplementedException>([] { Encoding::getUTF32Encoding()->getPreamble(); }, kUTF32File);
    // The constructor itself throws, so no object with these arguments ever exists.
    expectThrowFrom<NotImplementedException>([] { UTF16Encoding(true, false); }, kUTF16File);
    expectThrowFrom<NotImplementedException>([] { UTF32Encoding(true, false); }, kUTF32File);
}

TEST(UTF8Decoder, DecodesTheVectorsAndRefusesIllFormedInput)
{
    struct Case {
        std::string in;
        std::u16string out;
    };
    // The first two vectors sit on the edges of the valid range: U+D7FF is the last value before
    // the surrogates and U+10FFFF the last code point.
    const Case good[] = {
        {bytes({0xED, 0x9F, 0xBF}), u"\uD7FF"},
        {bytes({0xF4, 0x8F, 0xBF, 0xBF}), u"\U0010FFFF"},
        {bytes({'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}), u"a\u00E9\u20AC\U0001F600"},
    };
    for (const Case& c : good) {
        RefPtr<Decoder> d = decoderOf(Encoding::getUTF8Encoding());
        Decoded r = decode(*d, c.in);
        EXPECT_EQ(r.text, c.out);
        // `bytes` counts the UTF-16 output and not the input. The third vector gives five units,
        // the last character being a pair, and so 10 bytes from 10 input bytes by coincidence; the
        // first gives 2 from 3.
        EXPECT_EQ(r.bytes, c.out.size() * 2);
        EXPECT_TRUE(d->completed());
    }
    // After 0xED the second byte must lie in 0x80-0x9F, since 0xA0 would start the surrogates;
    // after 0xF4 it must lie in 0x80-0x8F, since 0x90 would give U+110000. Both ranges are tried
    // from below as well, with 0x7F. C0 AF is an overlong '/', and 0xF5 and 0xF8 are never valid
    // leads.
    const std::string bad[] = {
        bytes({0xED, 0xA0, 0x80}),
        bytes({0xED, 0x7F, 0x80}),
        bytes({0xF4, 0x90, 0x80, 0x80}),
        bytes({0xF4, 0x7F, 0x80, 0x80}),
        bytes({0x80}),
        bytes({0xC0, 0xAF}),
        bytes({0xC3, 0x41}),
        bytes({0xF5, 0x80, 0x80, 0x80}),
        bytes({0xF8, 0x88, 0x80, 0x80, 0x80}),
    };
    for (const std::string& in : bad) {
        SCOPED_TRACE(hex(in));
        RefPtr<Decoder> d = decoderOf(Encoding::getUTF8Encoding());
        // With no text given, the message must be the class default alone, so adding a detail text
        // to one of these throws breaks the test.
        expectThrowFrom<EncodingException>([&] { decode(*d, in); }, kUTF8File);
    }
    // The sixth byte of one sequence is refused with its own text.
    RefPtr<Decoder> d = decoderOf(Encoding::getUTF8Encoding());
    expectThrowFrom<EncodingException>(
        [&] {
            decode(*d, bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}));
        },
        kUTF8File, "Illegal UTF-8 char.");
    // No room for the character.
    RefPtr<Decoder> full = decoderOf(Encoding::getUTF8Encoding());
    // The character needs two UTF-16 units and there is room for one; the decoder must fail rather
    // than write half a pair.
    expectThrowFrom<EncodingException>([&] { decode(*full, bytes({0xF0, 0x9F, 0x98, 0x80}), 1); }, kUTF8File);
}

TEST(UTF8Decoder, HoldsASequenceCutBetweenCalls)
{
    RefPtr<Decoder> d = decoderOf(Encoding::getUTF8Encoding());
    // The lead byte is consumed but yields nothing yet. Its low bits 00011 join 101001 from 0xA9
    // in the next call to make 0xE9, and the character is counted there.
    Decoded first = decode(*d, bytes({0xC3}));
    EXPECT_EQ(first.chars, 0u);
    EXPECT_EQ(first.bytes, 0u);
    EXPECT_FALSE(d->completed());
    Decoded second = decode(*d, bytes({0xA9}));
    EXPECT_EQ(second.text, u"\u00E9");
    EXPECT_EQ(second.chars, 1u);
    EXPECT_TRUE(d->completed());
    decode(*d, bytes({0xE2, 0x82}));
    // Drops the two held bytes. Without it the 'x' below would arrive where a continuation byte is
    // due and be refused.
    d->reset();
    EXPECT_TRUE(d->completed());
    EXPECT_EQ(decode(*d, bytes({'x'})).text, u"x");
}

TEST(UTF8Decoder, SkipsAMarkAtTheStartOfTheTextOnly)
{
    UTF8Encoding withMark(true);
    struct Case {
        std::string in;
        std::u16string out;
    };
    const Case cases[] = {
        {bytes({0xEF, 0xBB, 0xBF, 'a'}), u"a"},
        {bytes({'a', 0xEF, 0xBB, 0xBF}), u"a\uFEFF"}, // not at the start: text
        {bytes({0xEF, 0xBC, 0x81}), u"\uFF01"}, // starts like a mark, is not one
        {bytes({0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF}), u"\uFEFF"}, // one mark only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.in));
        // Runs from 0 to the full size, so one of the two calls may be empty. An empty first call
        // must not end the start of the text, and a mark cut after one or two bytes must still be
        // recognised. For EF BC 81 the held 0xEF has to come back as part of U+FF01 once the
        // second byte rules out a mark.
        for (size_t split = 0; split <= c.in.size(); ++split) {
            RefPtr<Decoder> d(withMark.createDecoder());
            std::u16string out = decode(*d, c.in.substr(0, split)).text;
            out += decode(*d, c.in.substr(split)).text;
            EXPECT_EQ(out, c.out) << split;
            EXPECT_TRUE(d->completed());
        }
    }
    // Without the option a mark is a character.
    RefPtr<Decoder> plain = decoderOf(Encoding::getUTF8Encoding());
    EXPECT_EQ(decode(*plain, bytes({0xEF, 0xBB, 0xBF})).text, u"\uFEFF");
}

TEST(UTF8Encoder, EncodesAndHoldsAHighSurrogate)
{
    RefPtr<Encoder> e = encoderOf(Encoding::getUTF8Encoding());
    // The high surrogate is neither written nor counted yet. With the low one it becomes 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600, counted as one character in the second call.
    Encoded first = encode(*e, u"a\xD83D");
    EXPECT_EQ(first.bytes, "a");
    EXPECT_EQ(first.chars, 1u);
    EXPECT_FALSE(e->completed());
    Encoded second = encode(*e, u"\xDE00");
    EXPECT_EQ(second.bytes, bytes({0xF0, 0x9F, 0x98, 0x80}));
    EXPECT_EQ(second.chars, 1u);
    EXPECT_TRUE(e->completed());

    struct Bad {
        std::u16string in;
        size_t size;
    };
    const Bad bad[] = {
        {u"\xD800\xD800", 16}, // a high surrogate while one is held
        {u"\xDC00", 16}, // a low surrogate alone
        {u"\xD800"
         u"a",
            16}, // another unit after a high surrogate
        {u"\u20AC", 2}, // no room
    };
    for (const Bad& b : bad) {
        // A new encoder for each row, because a refused call may leave a high surrogate held and
        // so change the next result.
        RefPtr<Encoder> fresh = encoderOf(Encoding::getUTF8Encoding());
        expectThrowFrom<EncodingException>([&] { encode(*fresh, b.in, b.size); }, kUTF8File);
    }
}

// A pair that finds no room fails; the high surrogate stays held and the
// next call, with room, completes it.
TEST(UTF8Encoder, AFailedPairLeavesOnlyItsHighSurrogateHeld)
{
    RefPtr<Encoder> e = encoderOf(Encoding::getUTF8Encoding());
    expectThrowFrom<EncodingException>([&] { encode(*e, u"\xD83D\xDE00", 3); }, kUTF8File);
    EXPECT_FALSE(e->completed());
    // Only the low half is passed again. Repeating the whole pair would put a high surrogate after
    // the held one, which is refused.
    EXPECT_EQ(encode(*e, u"\xDE00").bytes, bytes({0xF0, 0x9F, 0x98, 0x80}));
    EXPECT_TRUE(e->completed());
}

TEST(UTF8Encoding, CountsAndLeadLengths)
{
    const Encoding* utf8 = Encoding::getUTF8Encoding();
    const std::string text = bytes({'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80});
    // Characters are code points: 1 + 2 + 3 + 4 bytes make four of them.
    EXPECT_EQ(utf8->getCharacterCount(text.data(), text.size()), 4u);
    EXPECT_EQ(utf8->getLeadExtraLength(text.data(), text.size()), 0);
    // Offset 6 is the lead 0xF0, which three more bytes follow. The result leaves out the lead
    // itself.
    EXPECT_EQ(utf8->getLeadExtraLength(text.data() + 6, 4), 3);
    // Nine bytes cut the last sequence short. Unlike a decoder, these calls keep no state, so an
    // incomplete character is an error here and is not held.
    expectThrowFrom<EncodingException>([&] { utf8->getCharacterCount(text.data(), 9); }, kUTF8File);
    expectThrowFrom<EncodingException>([&] { utf8->getLeadExtraLength(text.data() + 6, 2); }, kUTF8File);
}

TEST(UTF16Decoder, HoldsAnOddByteEvenAZero)
{
    // The zero case shows that "a byte is held" must be tracked apart from the byte's value. With
    // 0x30 arriving as the high byte, the results are U+3041 and U+3000.
    for (int low : {0x41, 0x00}) {
        RefPtr<Decoder> d = decoderOf(Encoding::getUTF16Encoding());
        Decoded first = decode(*d, bytes({'x', 0, low}));
        EXPECT_EQ(first.text, u"x");
        EXPECT_FALSE(d->completed()); // an odd byte is input not yet used
        Decoded second = decode(*d, bytes({0x30}));
        EXPECT_EQ(second.text, std::u16string(1, static_cast<char16_t>(0x3000 | low)));
        EXPECT_TRUE(d->completed());
    }
}

TEST(UTF16Decoder, PassesALoneLowSurrogateAndRefusesABrokenPair)
{
    RefPtr<Decoder> d = decoderOf(Encoding::getUTF16Encoding());
    // The decoder lets a low surrogate with no high one before it through and counts it as a
    // character, while the encoder and `getCharacterCount` refuse the same unit.
    Decoded lone = decode(*d, bytesOf(u"a\xDC00"));
    EXPECT_EQ(lone.text, u"a\xDC00");
    EXPECT_EQ(lone.chars, 2u);

    // A high surrogate has to wait for its partner, so nothing is written. The next call writes
    // both units, four bytes, and counts one character.
    Decoded held = decode(*d, bytesOf(u"\xD83D"));
    EXPECT_EQ(held.bytes, 0u);
    EXPECT_FALSE(d->completed());
    Decoded pair = decode(*d, bytesOf(u"\xDE00"));
    EXPECT_EQ(pair.text, u"\U0001F600");
    EXPECT_EQ(pair.bytes, 4u);
    EXPECT_EQ(pair.chars, 1u);

    RefPtr<Decoder> broken = decoderOf(Encoding::getUTF16Encoding());
    expectThrowFrom<EncodingException>(
        [&] {
            decode(*broken,
                bytesOf(u"\xD800"
                        u"a"));
        },
        kUTF16File);
}

TEST(UTF16Decoder, AFullDestinationIsAnErrorNotSilentLoss)
{
    RefPtr<Decoder> d = decoderOf(Encoding::getUTF16Encoding());
    expectThrowFrom<EncodingException>([&] { decode(*d, bytesOf(u"abc"), 2); }, kUTF16File);
    RefPtr<Decoder> pair = decoderOf(Encoding::getUTF16Encoding());
    // After 'a' one unit of room is left, too little for the pair.
    expectThrowFrom<EncodingException>([&] { decode(*pair, bytesOf(u"a\U0001F600"), 2); }, kUTF16File);
}

TEST(UTF16Encoder, CopiesThenChecks)
{
    RefPtr<Encoder> e = encoderOf(Encoding::getUTF16Encoding());
    Encoded ok = encode(*e, u"a\U0001F600");
    EXPECT_EQ(ok.bytes, bytesOf(u"a\U0001F600"));
    EXPECT_EQ(ok.chars, 2u);
    EXPECT_TRUE(e->completed());

    // Too small a destination: nothing is copied.
    std::string small(3, '#');
    size_t written = 9, chars = 9;
    // The size is checked before the copy: two units need four bytes and three are given. This is
    // an ArgumentException, whereas bad text raises an EncodingException.
    expectThrowFrom<ArgumentException>(
        [&] { e->convertFromUTF16(u"ab", 2, small.data(), small.size(), &written, &chars); }, kUTF16File);
    EXPECT_EQ(small, "###");

    // A lone surrogate is refused after the copy.
    for (const std::u16string& in : {std::u16string(u"a\xDC00"), std::u16string(u"a\xD800")}) {
        // The text is validated after it is copied, so on this exception the destination already
        // holds the refused units and must not be taken as output. A high surrogate at the end is
        // refused too, as this encoder does not hold it for a later call.
        std::string out(8, '#');
        expectThrowFrom<EncodingException>(
            [&] { e->convertFromUTF16(in.data(), in.size(), out.data(), out.size(), &written, &chars); },
            kUTF16File);
        EXPECT_EQ(out.substr(0, 4), bytesOf(in));
    }
}

TEST(UTF16Encoding, CountsAndLeadLengths)
{
    const Encoding* utf16 = Encoding::getUTF16Encoding();
    const std::string text = bytesOf(u"\U0001F600ab");
    EXPECT_EQ(utf16->getCharacterCount(text.data(), text.size()), 3u);
    // Counted in 16-bit units and not bytes: the low surrogate after the high one is 1.
    EXPECT_EQ(utf16->getLeadExtraLength(text.data(), text.size()), 1);
    EXPECT_EQ(utf16->getLeadExtraLength(text.data() + 4, 4), 0);
    // An odd byte count: the last byte does not count.
    EXPECT_EQ(utf16->getCharacterCount(text.data(), text.size() - 1), 2u);
    const std::string lone = bytesOf(u"\xDC00");
    expectThrowFrom<EncodingException>(
        [&] { utf16->getCharacterCount(lone.data(), lone.size()); }, kUTF16File);
    expectThrowFrom<EncodingException>(
        [&] { utf16->getLeadExtraLength(lone.data(), lone.size()); }, kUTF16File);
    // Two bytes hold just the high surrogate; the low one it calls for lies past the given length.
    expectThrowFrom<EncodingException>([&] { utf16->getLeadExtraLength(text.data(), 2); }, kUTF16File);
}

TEST(UTF32Decoder, TwoPlusTwoPlusFourBytes)
{
    RefPtr<Decoder> d = decoderOf(Encoding::getUTF32Encoding());
    // Little-endian units: 00 F6 01 00 is 0x0001F600, followed by 'a'. The third call also shows
    // that the held bytes are cleared once a unit is complete, or 'a' would be read out of step.
    const std::string text = bytes({0x00, 0xF6, 0x01, 0x00, 'a', 0, 0, 0});
    Decoded first = decode(*d, text.substr(0, 2));
    Decoded second = decode(*d, text.substr(2, 2));
    Decoded third = decode(*d, text.substr(4, 4));
    EXPECT_EQ(first.chars, 0u);
    EXPECT_EQ(second.chars, 1u);
    EXPECT_EQ(third.chars, 1u);
    EXPECT_EQ(second.text, u"\U0001F600");
    // Output bytes again: one four-byte unit turns into a surrogate pair, also four bytes.
    EXPECT_EQ(second.bytes, 4u);
    EXPECT_EQ(third.text, u"a");
    EXPECT_TRUE(d->completed());
}

TEST(UTF32Decoder, RefusesValuesWithoutAUTF16Form)
{
    // 0xD800 is a surrogate and 0x110000 is one past the last code point.
    const std::string bad[] = {bytes({0x00, 0xD8, 0, 0}), bytes({0x00, 0x00, 0x11, 0x00})};
    for (const std::string& unit : bad) {
        RefPtr<Decoder> whole = decoderOf(Encoding::getUTF32Encoding());
        expectThrowFrom<EncodingException>([&] { decode(*whole, unit); }, kUTF32File);
        // The same value completed from held bytes.
        RefPtr<Decoder> held = decoderOf(Encoding::getUTF32Encoding());
        // One byte is too little to judge, so this call must succeed. The check has to run again
        // where a unit is completed from held bytes, a path separate from reading a whole unit.
        decode(*held, unit.substr(0, 1));
        expectThrowFrom<EncodingException>([&] { decode(*held, unit.substr(1)); }, kUTF32File);
    }
    RefPtr<Decoder> full = decoderOf(Encoding::getUTF32Encoding());
    expectThrowFrom<EncodingException>(
        [&] {
            // 'a' fills the single unit of room and 'b' finds none.
            decode(*full, bytes({'a', 0, 0, 0, 'b', 0, 0, 0}), 1);
        },
        kUTF32File);
}

TEST(UTF32Encoder, HoldsAHighSurrogateAndRefusesLoneOnes)
{
    RefPtr<Encoder> e = encoderOf(Encoding::getUTF32Encoding());
    Encoded first = encode(*e, u"a\xD83D");
    EXPECT_EQ(first.bytes, bytes({'a', 0, 0, 0}));
    EXPECT_FALSE(e->completed());
    EXPECT_TRUE(encode(*e, u"").bytes.empty());
    EXPECT_FALSE(e->completed()); // an empty call keeps it
    // The low surrogate finishes the held pair and encoding goes on with 'b' in the same call.
    // Both characters are counted here, though the first began earlier.
    Encoded second = encode(*e,
        u"\xDE00"
        u"b");
    EXPECT_EQ(second.bytes, bytes({0x00, 0xF6, 0x01, 0x00, 'b', 0, 0, 0}));
    EXPECT_EQ(second.chars, 2u);
    EXPECT_TRUE(e->completed());

    RefPtr<Encoder> heldThenA = encoderOf(Encoding::getUTF32Encoding());
    // Must not throw, since a high surrogate at the end of a call is legal. The refusal comes when
    // 'a' follows in place of a low one.
    encode(*heldThenA, u"\xD800");
    expectThrowFrom<EncodingException>([&] { encode(*heldThenA, u"a"); }, kUTF32File);
    RefPtr<Encoder> low = encoderOf(Encoding::getUTF32Encoding());
    expectThrowFrom<EncodingException>([&] { encode(*low, u"a\xDC00"); }, kUTF32File);
    RefPtr<Encoder> full = encoderOf(Encoding::getUTF32Encoding());
    // Two characters need eight bytes, one more than given.
    expectThrowFrom<EncodingException>([&] { encode(*full, u"ab", 7); }, kUTF32File);
}

TEST(UTF32Encoding, Counts)
{
    const Encoding* utf32 = Encoding::getUTF32Encoding();
    const std::string any = bytes({1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Nine bytes hold two whole units, and the odd byte is ignored. The count is by size alone:
    // 0x04030201 is no code point, yet it is counted and not refused.
    EXPECT_EQ(utf32->getCharacterCount(any.data(), any.size()), 2u);
    EXPECT_EQ(utf32->getLeadExtraLength(any.data(), any.size()), 0);
}

// Every coder that can hold an incomplete character gives the same output
// whichever way its input is cut into two calls.
TEST(UTFCoders, SplitFeedingGivesTheWholeResult)
{
    // Seven characters in nine units, as U+1F600 and U+10FFFF are pairs. U+FFFD is here as
    // ordinary text and must pass through like any other character.
    const std::u16string text = u"a\u00E9\u20AC\U0001F600z\U0010FFFF\uFFFD";
    struct Case {
        Encoding* encoding;
        std::string bytes;
    };
    // Each byte string must spell `text` exactly, because it serves both as decoder input and as
    // the expected encoder output. A change to `text` needs the same change in the UTF-8 and
    // UTF-32 rows and in the character count below.
    const Case cases[] = {
        {Encoding::getUTF8Encoding(),
            bytes({'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 'z', 0xF4, 0x8F, 0xBF, 0xBF,
                0xEF, 0xBF, 0xBD})},
        {Encoding::getUTF16Encoding(), bytesOf(text)},
        {Encoding::getUTF32Encoding(),
            bytes({'a', 0, 0, 0, 0xE9, 0, 0, 0, 0xAC, 0x20, 0, 0, 0x00, 0xF6, 0x01, 0, 'z', 0, 0, 0, 0xFF,
                0xFF, 0x10, 0, 0xFD, 0xFF, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.encoding->getMinByteCount());
        for (size_t split = 0; split <= c.bytes.size(); ++split) {
            RefPtr<Decoder> d = decoderOf(c.encoding);
            Decoded a = decode(*d, c.bytes.substr(0, split));
            Decoded b = decode(*d, c.bytes.substr(split));
            EXPECT_EQ(a.text + b.text, text) << "decoder split " << split;
            // A character cut in two must be counted once, in the call that completes it.
            EXPECT_EQ(a.chars + b.chars, 7u);
            EXPECT_TRUE(d->completed());
        }
        // Splits 4 and 7 fall inside the two pairs. UTF-8 and UTF-32 have to carry the high
        // surrogate across them; UTF-16 skips both.
        for (size_t split = 0; split <= text.size(); ++split) {
            // The UTF-16 encoder holds nothing: a cut pair is two lone surrogates.
            if (c.encoding == Encoding::getUTF16Encoding() && split > 0 &&
                UnicodeUtils::isHighSurrogate(text[split - 1]))
                continue;
            RefPtr<Encoder> e = encoderOf(c.encoding);
            Encoded a = encode(*e, text.substr(0, split));
            Encoded b = encode(*e, text.substr(split));
            EXPECT_EQ(a.bytes + b.bytes, c.bytes) << "encoder split " << split;
            EXPECT_TRUE(e->completed());
        }
    }
}
