// The WAVE decoder on files made by the fixture writer: formats, chunk
// layouts, damaged files and both read paths.
#include "support/DecoderTestSupport.h"

#include <Nerova/Audio/WaveDecoder.h>

#include <gtest/gtest.h>

#include <cstring>

namespace Nerova::Test {
namespace {

using namespace Fixtures;

// One row per sample layout: what the fixture writer is asked to encode, then the header fields
// the decoder has to report for it.
struct FormatCase {
    const char* name;
    SampleFormat format;
    uint16_t channels;
    // 1 for PCM and 3 for float. The extensible rows keep these values too, because the decoder
    // must report the sub-format's tag and not 0xFFFE.
    uint16_t tag;
    uint16_t bits;
    // Largest allowed difference from the original signal, a little above one step of the format:
    // 8 bits step by 1/128, 16 bits by 1/32768. Float rows allow 0, as nothing is rounded to an
    // integer.
    double tolerance;
    bool extensible = false;
};

const FormatCase FormatCases[] = {
    {"Pcm8Mono", SampleFormat::Pcm8, 1, 1, 8, 1.0 / 100},
    {"Pcm8Stereo", SampleFormat::Pcm8, 2, 1, 8, 1.0 / 100},
    {"Pcm16Mono", SampleFormat::Pcm16, 1, 1, 16, 1.0 / 20000},
    {"Pcm16Stereo", SampleFormat::Pcm16, 2, 1, 16, 1.0 / 20000},
    {"Pcm24Mono", SampleFormat::Pcm24, 1, 1, 24, 1e-6},
    {"Pcm24Stereo", SampleFormat::Pcm24, 2, 1, 24, 1e-6},
    {"FloatMono", SampleFormat::Float32, 1, 3, 32, 0},
    {"FloatStereo", SampleFormat::Float32, 2, 3, 32, 0},
    {"ExtensiblePcm24Stereo", SampleFormat::Pcm24, 2, 1, 24, 1e-6, true},
    {"ExtensibleFloatMono", SampleFormat::Float32, 1, 3, 32, 0, true},
};

class WaveFormats : public ::testing::TestWithParam<FormatCase> { };

// Checks the header fields first, then compares the streamed and the in-memory bytes with the same
// expected data, and last turns the bytes back into samples.
TEST_P(WaveFormats, DecodesTheSignalThroughBothPaths)
{
    const FormatCase& c = GetParam();
    // The two channels carry different frequencies, so swapped or doubled channels fail the
    // comparison at the end.
    const Signal tone =
        multiSine(c.channels == 1 ? std::vector<double>{440} : std::vector<double>{440, 660}, 0.25, 22050);
    // Chunks on both sides of the data, one of odd size with its pad byte;
    // the extensible "fmt " is described by the tag of its sub-format.
    WaveOptions options{.format = c.format, .extensible = c.extensible};
    options.chunksBeforeData.emplace_back("LIST", Bytes{'I', 'N', 'F', 'O', 'x'});
    // If a read ran past the data chunk, these 0xAA bytes or their chunk header would show up in
    // the decoded data.
    options.chunksAfterData.emplace_back("id3 ", Bytes(33, 0xAA));
    const Bytes file = makeWave(tone, options);

    auto decoder = attached<WaveDecoder>(file);
    const WaveFormat& f = *decoder->getWaveFormat();
    EXPECT_EQ(f.formatTag, c.tag);
    EXPECT_EQ(f.channels, c.channels);
    EXPECT_EQ(f.samplesPerSec, 22050u);
    EXPECT_EQ(f.bitsPerSample, c.bits);
    // The product is taken before the division, so 24-bit stereo gives 2 * 24 / 8 = 6 bytes per
    // frame.
    EXPECT_EQ(f.blockAlign, c.channels * c.bits / 8);
    EXPECT_EQ(decoder->getBytesPerSecond(), 22050u * f.blockAlign);
    EXPECT_EQ(decoder->getTotalUnits(), tone.frames());

    // WAVE data needs no decompression, so the source size, the PCM buffer size and the decoded
    // bytes are all held against this one encoding.
    const Bytes expected = encodeSamples(tone, c.format);
    EXPECT_EQ(decoder->getSourceDataSize(), expected.size());
    EXPECT_EQ(decoder->getOnMemoryPcmBufferSize(), expected.size());

    // Streaming in pieces that do not divide the data evenly; the trailing
    // chunk is never read along.
    const Bytes pieces = streamed(*decoder, 1000);
    EXPECT_EQ(pieces, expected);
    // The fill runs on the decoder that has just streamed to the end, so it must not depend on
    // where the stream was left.
    const Bytes whole = filled(*decoder);
    EXPECT_EQ(whole, expected);

    // The byte comparisons only show that the decoder hands back what was encoded. This one shows
    // that the bytes still mean the tone when read with the case's format and channel count.
    const Signal heard = decodeSamples(whole.data(), whole.size(), c.format, c.channels, 22050);
    for (uint16_t ch = 0; ch < c.channels; ++ch) {
        EXPECT_TRUE(compare(heard.channel(ch), tone.channel(ch), c.tolerance).within()) << "channel " << ch;
    }
}

// The case name becomes the last part of the test's name. GoogleTest allows only letters, digits
// and underscores there and wants each name once, so the names in the table have no spaces.
INSTANTIATE_TEST_SUITE_P(, WaveFormats, ::testing::ValuesIn(FormatCases),
    [](const auto& info) { return std::string(info.param.name); });

struct LayoutCase {
    const char* name;
    WaveOptions options;
};

// Every layout wraps the same tone, so one expected byte sequence serves all cases and only the
// chunks around it differ.
TEST(WaveDecoder, AcceptsTheUsualChunkLayouts)
{
    const Signal tone = sine(1000, 0.1, 8000, 2);
    const Bytes expected = encodeSamples(tone, SampleFormat::Pcm16);
    WaveOptions withoutPad;
    // Two odd chunks in a row: a walk that loses its place by one byte after the first also has to
    // find the second.
    withoutPad.chunksBeforeData.emplace_back("junk", Bytes(7, 0));
    withoutPad.chunksBeforeData.emplace_back("bext", Bytes(3, 0x41));
    withoutPad.padOddChunks = false;
    // Copied before the flag changes, so both layouts hold the same chunks and differ in the pad
    // bytes alone.
    WaveOptions withPad = withoutPad;
    withPad.padOddChunks = true;
    const LayoutCase cases[] = {
        {"fmt of 16 bytes", {}},
        {"fmt of 18 bytes", {.fmtWithExtraSize = true}},
        {"extensible fmt of 40 bytes", {.extensible = true}},
        {"odd chunks with pad bytes", withPad},
        {"odd chunks without pad bytes", withoutPad},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = attached<WaveDecoder>(makeWave(tone, c.options));
        EXPECT_EQ(decoder->getWaveFormat()->channels, 2);
        // Holds for the 40-byte extensible chunk as well: the reported format is the plain one,
        // with no extra bytes announced after it.
        EXPECT_EQ(decoder->getWaveFormat()->extraSize, 0);
        EXPECT_EQ(filled(*decoder), expected);
    }
}

// Crosses 11 data sizes, 3 odd chunks, an optional "fact" chunk and padding on or off, which makes
// 132 files. Each must give back its exact samples through both read paths.
TEST(WaveDecoder, FindsTheChunkAfterAnOddOneWithOrWithoutItsPadByte)
{
    // 8-bit mono data, so that any size is whole frames, starting with
    // silence. Without the pad byte, the byte after the odd chunk starts the
    // data chunk's header; one byte further on stand "ata", the low byte of
    // the data size and a size made of the rest, which may look like a chunk
    // header as well.
    const WaveChunk fmt = fmtChunk(1, 8000, SampleFormat::Pcm8);
    // The payload reads as 8000, low byte first, and stays so for every data size. The length
    // expected below is the data size, so this count must not replace it.
    const WaveChunk fact("fact", {0x40, 0x1F, 0, 0});
    // The payloads are 15, 3 and 5 bytes long, all odd, so each chunk raises the question of a pad
    // byte.
    const std::vector<WaveChunk> oddChunks = {
        WaveChunk("LIST", {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 3, 0, 0, 0, 'a', 'b', 0}),
        WaveChunk("bext", Bytes(3, 0x41)), WaveChunk("abcd", Bytes(5, 0x20))};
    // The low byte of the size becomes the fourth letter of the look-alike id. 0x2020 gives "ata "
    // with a size of 0x20, a believable header. 0x20 and 0x7E are the ends of printable ASCII, and
    // 0x1F and 0x7F lie just outside them.
    const uint32_t dataSizes[] = {
        8000, 8001, 0x2020, 0x207E, 0x0141, 0x2000, 0x201F, 0x207F, 0x20FF, 0x0101, 1};
    for (uint32_t size : dataSizes) {
        Bytes samples(size);
        for (size_t i = 0; i < samples.size(); ++i) {
            // The first sample byte becomes the top byte of the look-alike's size, and zero keeps
            // that size small enough to be believed. From byte 64 on the values change, so data
            // taken from a shifted position does not match.
            samples[i] = i < 64 ? 0 : static_cast<uint8_t>(i * 7);
        }
        for (const WaveChunk& odd : oddChunks) {
            for (bool withFact : {false, true}) {
                for (bool pad : {true, false}) {
                    SCOPED_TRACE(testing::Message()
                        << "data size " << size << " after " << odd.id << (withFact ? " and fact" : "")
                        << (pad ? " with" : " without") << " its pad byte");
                    std::vector<WaveChunk> chunks = {fmt, odd};
                    // With "fact" in between, its header and not that of the data chunk is the one
                    // to be found after the odd chunk.
                    if (withFact) {
                        chunks.push_back(fact);
                    }
                    chunks.emplace_back("data", samples);
                    // A refusal is recorded as a failure of this one combination and the loops go
                    // on. Uncaught, the exception would end the test at the first refused file.
                    try {
                        auto decoder = attached<WaveDecoder>(makeRiff(chunks, pad));
                        EXPECT_EQ(decoder->getSourceDataSize(), size);
                        EXPECT_EQ(decoder->getTotalUnits(), size);
                        EXPECT_EQ(streamed(*decoder, 1000), samples);
                        EXPECT_EQ(filled(*decoder), samples);
                    } catch (const Exception& e) {
                        ADD_FAILURE() << "refused: " << messageOf(e);
                    }
                }
            }
        }
    }
    // A data chunk that claims more than the file holds still wins over the
    // look-alike one byte further on.
    Bytes samples(300, 0);
    // The real header claims 8000 bytes where 300 follow. 8000 is 0x1F40, so the look-alike reads
    // "ata@" with a size of 0x1F = 31, which does fit. Choosing a header just because its size
    // fits would pick the wrong one.
    Bytes file = makeRiff({fmt, oddChunks[0], WaveChunk("data", samples, 8000)}, false);
    auto decoder = attached<WaveDecoder>(file);
    EXPECT_EQ(decoder->getSourceDataSize(), samples.size());
}

TEST(WaveDecoder, TruncatedDataHoldsTheWholeFramesThatAreThere)
{
    const Signal tone = sine(440, 0.2, 8000, 1);
    const Bytes full = makeWave(tone);
    const Bytes expected = encodeSamples(tone, SampleFormat::Pcm16);
    // Steps over the chunk's id and size field, four bytes each, to the first sample.
    const size_t dataStart = *findChunk(full, "data") + 8;
    // The cuts leave no data at all, half a frame, 1001 bytes, and all but the last byte. An empty
    // data chunk is therefore accepted and has length 0.
    for (size_t keep : {dataStart, dataStart + 1, dataStart + 1001, full.size() - 1}) {
        SCOPED_TRACE(keep);
        auto decoder = attached<WaveDecoder>(truncated(full, keep));
        // Rounds down to whole 2-byte frames: 1001 / 2 * 2 = 1000.
        const size_t held = (keep - dataStart) / 2 * 2;
        EXPECT_EQ(decoder->getSourceDataSize(), held);
        const Bytes pieces = streamed(*decoder, 512);
        EXPECT_EQ(pieces, Bytes(expected.begin(), expected.begin() + held));
        EXPECT_EQ(filled(*decoder), pieces);
    }
    // A size field never filled in by its writer.
    auto open = attached<WaveDecoder>(makeWave(tone, {.declaredDataSize = 0xFFFFFFFFu}));
    // The declared size is larger than the file, so the length has to come from the bytes that are
    // there.
    EXPECT_EQ(open->getSourceDataSize(), expected.size());
}

// Data that ends inside a frame (its size is no whole number of frames) is
// the frames before it: the length, the in-memory decode and the streamed
// reads all leave the partial frame out.
TEST(WaveDecoder, DataOfAPartialFrameAtTheEndIsLeftOut)
{
    // The frame size is written out by hand, so the expected lengths do not lean on the decoder's
    // own figure. 11 bytes are less than one 12-byte frame and give length 0; the last row has no
    // partial frame and loses nothing.
    const struct {
        uint16_t channels;
        SampleFormat format;
        uint32_t bytesPerFrame;
        uint32_t dataSize;
    } cases[] = {
        {2, SampleFormat::Pcm16, 4, 8001},
        {2, SampleFormat::Pcm16, 4, 8003},
        {1, SampleFormat::Pcm24, 3, 10},
        {6, SampleFormat::Pcm16, 12, 11},
        {8, SampleFormat::Float32, 32, 65},
        {1, SampleFormat::Pcm8, 1, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.channels << " channels, " << c.dataSize << " bytes");
        Bytes data(c.dataSize);
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 1);
        const Bytes file = makeRiff({fmtChunk(c.channels, 8000, c.format), WaveChunk("data", data)}, true);
        auto decoder = attached<WaveDecoder>(file);
        // Integer division drops the remainder: 8003 / 4 * 4 = 8000, and 10 / 3 * 3 = 9.
        const uint32_t whole = c.dataSize / c.bytesPerFrame * c.bytesPerFrame;
        EXPECT_EQ(decoder->getTotalUnits(), c.dataSize / c.bytesPerFrame);
        EXPECT_EQ(decoder->getSourceDataSize(), whole);
        EXPECT_EQ(decoder->getOnMemoryPcmBufferSize(), whole);
        const Bytes expected(data.begin(), data.begin() + whole);
        // Requests of 5 bytes are no multiple of any multi-byte frame here and smaller than the
        // larger ones, yet the joined pieces must still be exactly the whole frames.
        EXPECT_EQ(streamed(*decoder, 5), expected);
        EXPECT_EQ(filled(*decoder), expected);
        // A read at the partial frame gets nothing.
        std::vector<uint8_t> buffer(64);
        // Starting at 99 makes the check fail if the call leaves the count untouched instead of
        // setting it to 0.
        uint32_t used = 99, written = 99;
        decoder->readPcm(whole, buffer.data(), 64, &used, &written);
        EXPECT_EQ(written, 0u);
    }
}

// Data of gigabytes has as many frames as its bytes hold, though the bytes
// times eight do not fit 32 bits.
TEST(WaveDecoder, LengthOfGigabytesOfDataCountsEveryFrame)
{
    // 600 << 20 bytes times eight is 5033164800, beyond the 32-bit limit of 4294967296. In the
    // last row 0xFFFFFFFF / 6 = 0x2AAAAAAA, with three bytes left over.
    const struct {
        uint16_t channels;
        SampleFormat format;
        uint32_t dataSize;
        uint32_t frames;
    } cases[] = {
        {1, SampleFormat::Pcm8, 600u << 20, 600u << 20},
        {1, SampleFormat::Pcm16, 0xFFFFFFFEu, 0x7FFFFFFFu},
        {2, SampleFormat::Pcm16, 1536u << 20, 384u << 20},
        {1, SampleFormat::Pcm8, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {2, SampleFormat::Pcm24, 0xFFFFFFFFu, 0x2AAAAAAAu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataSize);
        // The data chunk declares its size but carries no payload, so no gigabytes are built in
        // memory here.
        const Bytes header =
            makeRiff({fmtChunk(c.channels, 44100, c.format), WaveChunk("data", {}, c.dataSize)}, true);
        // The length is added up in 64 bits, because a header plus 0xFFFFFFFF bytes no longer fits
        // 32.
        RefPtr<Stream> source(new (MemoryFlag::Engine)
                ZeroTailStream(header, static_cast<int64_t>(header.size()) + c.dataSize));
        RefPtr<WaveDecoder> decoder(new (MemoryFlag::Engine) WaveDecoder);
        decoder->attachStream(source.get());
        EXPECT_EQ(decoder->getTotalUnits(), c.frames);
        EXPECT_EQ(decoder->getSourceDataSize(), uint64_t{c.frames} * decoder->getWaveFormat()->blockAlign);
        // The last frame streams.
        const uint32_t frameBytes = decoder->getWaveFormat()->blockAlign;
        std::vector<uint8_t> buffer(64, 0xEE);
        uint32_t used = 0, written = 0;
        // The request of 64 bytes reaches past the end of the data and must be cut to one frame.
        // In the last row the position is 0xFFFFFFFC - 6 = 0xFFFFFFF6, so position plus request
        // would wrap around in 32 bits.
        decoder->readPcm(decoder->getSourceDataSize() - frameBytes, buffer.data(), 64, &used, &written);
        EXPECT_EQ(written, frameBytes);
    }
}

TEST(WaveDecoder, ReadsStopAtTheEndOfTheDataChunk)
{
    const Signal tone = noise(0.01, 8000, 1, 7);
    WaveOptions options;
    // The stream goes on after the data, so a read limited only by the end of the stream would
    // return bytes of this chunk.
    options.chunksAfterData.emplace_back("LIST", Bytes(64, 0x55));
    auto decoder = attached<WaveDecoder>(makeWave(tone, options));
    const Bytes expected = encodeSamples(tone, SampleFormat::Pcm16);
    const uint32_t size = decoder->getSourceDataSize();
    // An assertion that ends the test, because the positions and the memory comparison below rely
    // on this size.
    ASSERT_EQ(size, expected.size());

    struct ReadCase {
        uint32_t position;
        uint32_t request;
        uint32_t expected;
    };
    // The last position lies beyond the data. There size - position would wrap to a huge unsigned
    // number, so the end must be checked before subtracting.
    const ReadCase reads[] = {{0, 10, 10}, {size - 6, 100, 6}, {size, 100, 0}, {size + 50, 100, 0}};
    for (const ReadCase& r : reads) {
        SCOPED_TRACE(r.position);
        std::vector<uint8_t> buffer(r.request, 0xEE);
        uint32_t used = 99, written = 99;
        decoder->readPcm(r.position, buffer.data(), r.request, &used, &written);
        EXPECT_EQ(used, r.expected);
        EXPECT_EQ(written, r.expected);
        // With nothing expected there is nothing to compare, and for size + 50 even forming the
        // pointer into the expected bytes would be invalid.
        if (r.expected != 0) {
            EXPECT_EQ(0, std::memcmp(buffer.data(), expected.data() + r.position, r.expected));
        }
    }
}

// One decoder can serve an in-memory sound and a streaming one. The fill has already read the
// data, so streaming must find its own position; pieces of 777 bytes also end inside the 4-byte
// frames.
TEST(WaveDecoder, StreamsAfterAnotherSoundDecodedItIntoMemory)
{
    const Signal tone = sine(300, 0.1, 8000, 2);
    auto decoder = attached<WaveDecoder>(makeWave(tone));
    const Bytes whole = filled(*decoder);
    EXPECT_EQ(streamed(*decoder, 777), whole);
    // A second fill changes nothing.
    const void* buffer = decoder->getOnMemoryPcmBuffer();
    // The buffer must keep its address, as a sound may still be using the pointer it got after the
    // first fill.
    decoder->fillOnMemoryBuffer();
    EXPECT_EQ(decoder->getOnMemoryPcmBuffer(), buffer);
}

TEST(WaveDecoder, RefusesWhatItCannotDescribe)
{
    const Bytes samples = encodeSamples(sine(440, 0.01, 8000), SampleFormat::Pcm16);
    const WaveChunk fmt = fmtChunk(1, 8000, SampleFormat::Pcm16);
    const WaveChunk data("data", samples);
    // Overwrites 16 bits, low byte first, in a copy of the good chunk. That is enough to clear the
    // 4-byte rate at offset 4 as well, since 8000 leaves its upper two bytes zero.
    auto fmtWith = [&](size_t offset, uint16_t value) {
        WaveChunk chunk = fmt;
        chunk.payload[offset] = static_cast<uint8_t>(value);
        chunk.payload[offset + 1] = static_cast<uint8_t>(value >> 8);
        return chunk;
    };
    struct RefusalCase {
        const char* name;
        Bytes file;
    };
    // In the last row 0xFFFFFFF8 is -8 as a signed number. Going back 8 bytes from the end of an
    // 8-byte chunk header lands on the same header, so a walk that followed it would never end.
    const RefusalCase cases[] = {
        {"not RIFF", makeRiff({fmt, data}, true, "AVI ")},
        {"too short for a header", Bytes{'R', 'I', 'F', 'F', 0, 0}},
        {"no data chunk", makeRiff({fmt})},
        {"data before fmt", makeRiff({data, fmt})},
        {"no channels", makeRiff({fmtWith(2, 0), data})},
        {"no bits per sample", makeRiff({fmtWith(14, 0), data})},
        {"no sampling rate", makeRiff({fmtWith(4, 0), data})},
        // A size that would seek backwards or past the end ends the walk.
        {"chunk size beyond the file", makeRiff({fmt, WaveChunk("junk", {}, 0xFFFFFFF8u), data})},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new decoder, so nothing from a refused attach carries over to the next.
        RefPtr<WaveDecoder> decoder(new (MemoryFlag::Engine) WaveDecoder);
        RefPtr<Stream> stream = streamOf(c.file);
        try {
            decoder->attachStream(stream.get());
            ADD_FAILURE() << "accepted";
        } catch (const InvalidFormatException& e) {
            // The refusal must be raised by the decoder's own source, not by a layer below it. An
            // exception of another type is not caught here and fails the test.
            EXPECT_EQ(sourceOf(e), "src/Audio/WaveDecoder.cpp");
        }
    }
}

// The "fmt " chunk of a 16-bit PCM layout with one field overwritten.
WaveChunk fmtWithField(uint16_t channels, uint32_t rate, size_t offset, uint32_t value, size_t width)
{
    WaveChunk chunk = fmtChunk(channels, rate, SampleFormat::Pcm16);
    // Writes the low byte first, as RIFF stores numbers: 32001 is 0x7D01 and becomes 01 7D 00 00.
    // The offset plus the width must stay within the payload, which is not checked.
    for (size_t i = 0; i < width; ++i) {
        chunk.payload[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return chunk;
}

TEST(WaveDecoder, SizesFollowTheFormatNotTheHeadersFigures)
{
    // The byte rate and block align fields only repeat what channels, bits
    // and rate say; damaged ones must not size the streaming buffers nor
    // change how the samples are read.
    const Signal tone = sine(440, 0.05, 8000, 2);
    const Bytes samples = encodeSamples(tone, SampleFormat::Pcm16);
    struct FieldCase {
        const char* name;
        size_t offset;
        uint32_t value;
        size_t width;
    };
    // The true values are a byte rate of 32000 and a block align of 4. Used as they stand, a block
    // align of 0 would be a divisor of zero and one of 1 would count four times the frames.
    const FieldCase cases[] = {
        {"byte rate 0xFFFFFFF0", 8, 0xFFFFFFF0u, 4},
        {"byte rate 0x7FFFFFFF", 8, 0x7FFFFFFFu, 4},
        {"byte rate 0", 8, 0, 4},
        {"byte rate not whole frames", 8, 32001, 4},
        {"block align 0", 12, 0, 2},
        {"block align 0xFFFF", 12, 0xFFFF, 2},
        {"block align 1", 12, 1, 2},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = attached<WaveDecoder>(
            makeRiff({fmtWithField(2, 8000, c.offset, c.value, c.width), WaveChunk("data", samples)}));
        const WaveFormat& f = *decoder->getWaveFormat();
        EXPECT_EQ(decoder->getBytesPerSecond(), 8000u * 4);
        EXPECT_EQ(f.avgBytesPerSec, 8000u * 4);
        EXPECT_EQ(f.blockAlign, 4);
        EXPECT_EQ(decoder->getTotalUnits(), tone.frames());
        // Uses the reported byte rate as the request size, as one second of streaming would. Taken
        // from the damaged header, it could be 0 or almost 4 GB.
        EXPECT_EQ(streamed(*decoder, decoder->getBytesPerSecond()), samples);
    }
}

TEST(WaveDecoder, RefusesFormatsTheVoiceEngineCannotPlay)
{
    const Bytes samples(4096, 0);
    // Starts from a valid chunk and rewrites six fields that agree with each other where they can,
    // so that a refusal comes from the value under test and not from a mismatch.
    auto fmtOf = [](uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
        WaveChunk chunk = fmtChunk(1, 8000, SampleFormat::Pcm16);
        // Can be more than the 2-byte field holds: 65535 channels of 16 bits make 131070, of which
        // only the low two bytes are written. With 4 bits per sample it comes to 0.
        const uint32_t frame = uint32_t{channels} * bits / 8;
        // Each row is offset, value and width in bytes.
        const uint32_t fields[][3] = {
            {0, tag, 2}, {2, channels, 2}, {4, rate, 4}, {8, rate * frame, 4}, {12, frame, 2}, {14, bits, 2}};
        for (const auto& field : fields) {
            for (uint32_t i = 0; i < field[2]; ++i) {
                chunk.payload[field[0] + i] = static_cast<uint8_t>(field[1] >> (8 * i));
            }
        }
        return chunk;
    };
    // Hides the FormatCase at namespace scope for the rest of this test.
    struct FormatCase {
        const char* name;
        WaveChunk fmt;
    };
    // Several rows sit just outside a limit: nine channels, where eight are accepted in an earlier
    // test, and the rates 999 and 200001.
    const FormatCase cases[] = {
        {"ADPCM", fmtOf(2, 1, 8000, 4)},
        {"extensible of an unknown sub-format", fmtOf(0xFFFE, 2, 8000, 16)},
        {"12-bit PCM", fmtOf(1, 1, 8000, 12)},
        {"64-bit PCM", fmtOf(1, 1, 8000, 64)},
        {"16-bit float", fmtOf(3, 1, 8000, 16)},
        {"nine channels", fmtOf(1, 9, 8000, 16)},
        {"65535 channels", fmtOf(1, 0xFFFF, 8000, 16)},
        {"rate below 1000", fmtOf(1, 1, 999, 16)},
        {"rate above 200000", fmtOf(1, 1, 200001, 16)},
        {"rate 2^32-1", fmtOf(1, 2, 0xFFFFFFFFu, 16)},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<WaveDecoder> decoder(new (MemoryFlag::Engine) WaveDecoder);
        RefPtr<Stream> stream = streamOf(makeRiff({c.fmt, WaveChunk("data", samples)}));
        try {
            decoder->attachStream(stream.get());
            ADD_FAILURE() << "accepted";
        } catch (const InvalidFormatException& e) {
            // The message tells this refusal apart from the one for a malformed file, which has
            // the same exception type.
            EXPECT_NE(messageOf(e).find("wave format is not playable."), std::string::npos) << messageOf(e);
            EXPECT_EQ(sourceOf(e), "src/Audio/WaveDecoder.cpp");
        }
    }
}

TEST(WaveDecoder, ChunkHeaderCutShortIsAnEndOfStream)
{
    Bytes file = makeRiff({fmtChunk(1, 8000, SampleFormat::Pcm16)});
    // The id is complete but only two of the four size bytes follow. A file that ends between
    // chunks is an invalid format instead, as the "no data chunk" case shows.
    file.insert(file.end(), {'d', 'a', 't', 'a', 4, 0});
    RefPtr<WaveDecoder> decoder(new (MemoryFlag::Engine) WaveDecoder);
    RefPtr<Stream> stream = streamOf(file);
    EXPECT_THROW(decoder->attachStream(stream.get()), EndOfStreamException);
    // A null stream is refused as a bad argument, also on a decoder whose last attach failed.
    EXPECT_THROW(decoder->attachStream(nullptr), ArgumentException);
}

// A stream whose data ends before the length it reports.
class ShortStream : public MemoryStream {
public:
    ShortStream(const Bytes& bytes, int64_t missing) :
        MemoryStream(bytes.data(), bytes.size(), true), m_missing(missing)
    { }
    // Only the reported length grows; reads still end where the bytes end.
    int64_t getLength() override { return MemoryStream::getLength() + m_missing; }

private:
    int64_t m_missing;
};

TEST(WaveDecoder, ShortReadOfTheDataIsReportedAndRetried)
{
    const Bytes file = makeWave(sine(440, 0.05, 8000));
    RefPtr<WaveDecoder> decoder(new (MemoryFlag::Engine) WaveDecoder);
    // The 100 bytes cut off are added back to the length, so the decoder sees the size of the full
    // file and cannot notice the gap before it reads the data.
    RefPtr<Stream> stream(new (MemoryFlag::Engine) ShortStream(withoutTail(file, 100), 100));
    decoder->attachStream(stream.get());
    try {
        decoder->fillOnMemoryBuffer();
        ADD_FAILURE() << "no error";
    } catch (const InvalidOperationException& e) {
        EXPECT_NE(messageOf(e).find(
                      "read file size is incorrect.\nThere is a possibility that the file is corrupted."),
            std::string::npos)
            << messageOf(e);
    }
    // A failed fill must not leave a partly filled buffer to be taken for the sound.
    EXPECT_EQ(decoder->getOnMemoryPcmBuffer(), nullptr);
    // The second call has to read again and fail again. Only a fill that succeeded may turn later
    // calls into no-ops.
    EXPECT_THROW(decoder->fillOnMemoryBuffer(), InvalidOperationException);
}

} // namespace
} // namespace Nerova::Test
