// The Ogg Vorbis decoder against vorbisfile's own decode of the same bytes.
#include "support/DecoderTestSupport.h"
#include "support/LibraryPeers.h"

#include <Nerova/Audio/OggDecoder.h>

#include <vorbis/vorbisfile.h>

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

namespace Nerova::Test {
namespace {

using namespace Fixtures;

using Peers::vorbisfileDecode;

// Encodes signals to Ogg Vorbis and compares the decoder's PCM with vorbisfile's own decode of the
// same bytes, by streaming, by filling the memory buffer and by reads at chosen positions. Unlike
// compressed offsets, source size and read positions here count decoded PCM bytes. Other tests
// damage a good file by dropping pages, rewriting header fields or cutting a chain. Those that
// patch a page also renew its checksum, since libogg discards pages whose checksum is wrong. Sizes
// are checked before decoding, as a forecast, and again afterwards, when they must match what
// plays.
struct StreamCase {
    const char* name;
    uint32_t rate;
    uint16_t channels;
    double seconds;
};

const StreamCase StreamCases[] = {
    {"Mono22k", 22050, 1, 0.7},
    {"Stereo44k", 44100, 2, 1.3},
    {"Stereo48kShort", 48000, 2, 0.05},
};

class OggStreams : public ::testing::TestWithParam<StreamCase> { };

TEST_P(OggStreams, DecodesExactlyAsVorbisfile)
{
    const StreamCase& c = GetParam();
    const Signal tone = multiSine(
        c.channels == 1 ? std::vector<double>{500} : std::vector<double>{500, 750}, c.seconds, c.rate);
    const Bytes ogg = makeOgg(tone);
    const Bytes reference = vorbisfileDecode(ogg);
    ASSERT_FALSE(reference.empty()) << "vorbisfile refused the fixture";

    auto decoder = attached<OggDecoder>(ogg);
    const WaveFormat& f = *decoder->getWaveFormat();
    expectPcm16Format(f, c.rate, c.channels);
    EXPECT_EQ(decoder->getBytesPerSecond(), c.rate * 2 * c.channels);
    EXPECT_EQ(decoder->getSourceDataSize(), reference.size());
    EXPECT_EQ(decoder->getOnMemoryPcmBufferSize(), reference.size());
    EXPECT_EQ(decoder->getTotalUnits(), reference.size() / f.blockAlign);
    // The last block usually reaches past the end of the signal, and the final granule position
    // trims it, so the count equals the frames that were encoded.
    EXPECT_EQ(decoder->getTotalUnits(), tone.frames());

    EXPECT_EQ(streamed(*decoder, decoder->getBytesPerSecond()), reference);
    EXPECT_EQ(filled(*decoder), reference);
    // Decoded into memory for one sound, still streamed for another.
    EXPECT_EQ(streamed(*decoder, 3000), reference);

    // And it is the tone.
    const Signal heard = fromPcm16(reference.data(), reference.size(), c.channels, c.rate);
    // The 0.05 second case is too short to tell a frequency to within 3 Hz.
    if (c.seconds > 0.5) {
        EXPECT_NEAR(dominantFrequency(heard.channel(c.channels - 1), c.rate), c.channels == 1 ? 500 : 750, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(, OggStreams, ::testing::ValuesIn(StreamCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OggDecoder, ReadsAnySliceOfTheDecode)
{
    const Signal tone = noise(1.0, 32000, 2, 3);
    const Bytes ogg = makeOgg(tone, {.quality = 0.4f});
    const Bytes reference = vorbisfileDecode(ogg);
    auto decoder = attached<OggDecoder>(ogg);
    // Two channels of 16 bits. The table below counts in frames, and multiplying by this keeps
    // each position on a frame boundary.
    const uint32_t frameBytes = 4;
    const uint32_t frames = uint32_t(reference.size() / frameBytes);

    std::mt19937 random(11);
    std::vector<std::pair<uint32_t, uint32_t>> reads = {{0, 100}, {0, 4096}, {4, 1}, {frames - 10, 10}};
    // Lengths go up to 20000 of the 32000 frames, so some reads can run past the end. A read of
    // 100 frames starting 50 before the end asks for 400 bytes and must report 200.
    for (int i = 0; i < 20; ++i) {
        reads.emplace_back(random() % frames, 1 + random() % 20000);
    }
    for (auto [frame, length] : reads) {
        SCOPED_TRACE(::testing::Message() << "frame " << frame << " frames " << length);
        const uint32_t position = frame * frameBytes;
        const uint32_t size = length * frameBytes;
        // The 0xEE filling makes bytes the decoder did not touch stand out from the silence
        // expected behind the PCM.
        std::vector<uint8_t> buffer(size, 0xEE);
        uint32_t used = 0, written = 0;
        decoder->readPcm(position, buffer.data(), size, &used, &written);
        const uint32_t expected = std::min<uint32_t>(size, uint32_t(reference.size()) - position);
        EXPECT_EQ(written, expected);
        // The used count covers real PCM only. Were the silence counted too, the next position
        // would lie beyond the source size.
        EXPECT_EQ(used, expected);
        EXPECT_EQ(0, std::memcmp(buffer.data(), reference.data() + position, expected));
        // The rest of the buffer is silence.
        EXPECT_TRUE(std::all_of(buffer.begin() + expected, buffer.end(), [](uint8_t b) { return b == 0; }));
    }
    // Both counts start nonzero, so the read at the very end has to store the zeros.
    uint32_t used = 7, written = 7;
    std::vector<uint8_t> buffer(64);
    decoder->readPcm(uint32_t(reference.size()), buffer.data(), 64, &used, &written);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(written, 0u);
}

TEST(OggDecoder, TakesTheLoopFromItsComments)
{
    struct LoopCase {
        const char* name;
        std::vector<std::string> comments;
        uint32_t begin;
        uint32_t length;
    };
    // Names must match in upper case, and either separator is taken. Numbers are read as a leading
    // integer: white space and a sign may come first, and reading stops at the first other
    // character, so "9 10" gives 9. In the overlong pair the start keeps 18 zeros and a 1, while
    // the length exceeds the range and is held at INT32_MAX.
    const LoopCase cases[] = {
        {"both", loopComments(88200, 44100), 88200, 44100},
        {"colon separator", loopComments(88200, 44100, ':'), 88200, 44100},
        {"none", {"TITLE=x", "ARTIST=y"}, 0, 0},
        {"other case", {"loopstart=5", "LoopLength=6"}, 0, 0},
        {"start only", {"LOOPSTART=12"}, 12, 0},
        {"empty values", {"LOOPSTART=", "LOOPLENGTH"}, 0, 0},
        {"white space, sign and trailing text", {"LOOPSTART=  +77abc", "LOOPLENGTH=9 10"}, 77, 9},
        {"the later comment wins", {"LOOPSTART=1", "LOOPSTART=2", "LOOPLENGTH=3", "LOOPLENGTH=4"}, 2, 4},
        // Values are read from their first 19 characters.
        {"value longer than fits", {"LOOPSTART=0000000000000000001234", "LOOPLENGTH=99999999999999999999999"},
            1, INT32_MAX},
    };
    const Signal tone = sine(440, 0.1, 8000);
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = attached<OggDecoder>(makeOgg(tone, {.comments = c.comments}));
        // Starting from 99 proves that a file without loop comments gets zeros written, not merely
        // values left alone.
        uint32_t begin = 99, length = 99;
        decoder->getLoopRange(&begin, &length);
        EXPECT_EQ(begin, c.begin);
        EXPECT_EQ(length, c.length);
    }
}

TEST(OggDecoder, StreamingWhileAnotherThreadDecodesIntoMemory)
{
    const Bytes ogg = makeOgg(noise(2.0, 22050, 2, 4));
    const Bytes reference = vorbisfileDecode(ogg);
    auto decoder = attached<OggDecoder>(ogg);
    // One vorbisfile state serves both: each use of it holds the decoder's lock.
    Bytes pieces;
    // The small 2048-byte reads make the streamer take many turns, giving the fill chances to fall
    // between them. Only this thread writes the pieces, and they are compared after the join.
    std::thread streamer([&] { pieces = streamed(*decoder, 2048); });
    std::thread filler([&] { decoder->fillOnMemoryBuffer(); });
    streamer.join();
    filler.join();
    EXPECT_EQ(pieces, reference);
    const auto* pcm = static_cast<const uint8_t*>(decoder->getOnMemoryPcmBuffer());
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(Bytes(pcm, pcm + decoder->getOnMemoryPcmBufferSize()), reference);
}

TEST(OggDecoder, GoesOnAfterAMissingPage)
{
    const Bytes good = makeOgg(noise(3.0, 22050, 1, 5), {.quality = 0.4f});
    // Without one page in the middle vorbisfile reports a gap and goes on.
    std::vector<size_t> pages;
    for (size_t i = 0; i + 4 <= good.size(); ++i) {
        if (std::memcmp(good.data() + i, "OggS", 4) == 0) {
            pages.push_back(i);
        }
    }
    // More than five pages guarantee that the middle one has a successor, whose offset ends the
    // erased range, and that the header pages at the front stay whole.
    ASSERT_GT(pages.size(), 5u);
    Bytes damaged = good;
    const size_t middle = pages.size() / 2;
    // Whole pages keep their own checksums, so the rest stays valid; the missing page shows only
    // as a jump in the page sequence numbers.
    damaged.erase(damaged.begin() + pages[middle], damaged.begin() + pages[middle + 1]);

    const Bytes reference = vorbisfileDecode(damaged);
    auto decoder = attached<OggDecoder>(damaged);
    // Before decoding, the size may still include the gap, so it is only bounded from below. It
    // becomes exact once the buffer has been filled.
    EXPECT_GE(decoder->getOnMemoryPcmBufferSize(), reference.size());
    EXPECT_EQ(filled(*decoder), reference);
    // Once decoded, the sizes are those of what plays: nothing of silence
    // stands in for the gap.
    EXPECT_EQ(decoder->getOnMemoryPcmBufferSize(), reference.size());
    EXPECT_EQ(decoder->getSourceDataSize(), reference.size());
    EXPECT_EQ(decoder->getTotalUnits(), reference.size() / 2);
    // The sound after the gap is kept: only the gap's length is missing at
    // the end, not everything after it.
    const Signal heard = fromPcm16(reference.data(), reference.size(), 1, 22050);
    const auto samples = heard.channel(0);
    // The window covers 60 to 70 percent of the decoded samples, which lies behind the gap left by
    // a middle page. Silence there would mean that decoding had stopped at the gap.
    EXPECT_GT(rms(std::span(samples).subspan(samples.size() * 6 / 10, samples.size() / 10)), 0.2);
}

// Attaching must fail with the format error, raised from `source`; answers
// its message.
std::string refusalOf(const Bytes& ogg, const char* source = "src/Audio/OggDecoder.cpp")
{
    RefPtr<OggDecoder> decoder(new (MemoryFlag::Engine) OggDecoder);
    RefPtr<Stream> stream = streamOf(ogg);
    try {
        decoder->attachStream(stream.get());
    } catch (const InvalidFormatException& e) {
        EXPECT_EQ(sourceOf(e), source);
        return messageOf(e);
    }
    ADD_FAILURE() << "accepted";
    return {};
}

// The identification header's rate field (after the 27-byte page header, one
// lacing value, the packet type, "vorbis", the version and the channels).
constexpr size_t IdentificationRateOffset = 28 + 1 + 6 + 4 + 1;

Bytes withRate(Bytes ogg, uint32_t rate)
{
    // The field is little-endian: 200001 is 0x00030D41 and is stored as 41 0D 03 00.
    for (size_t i = 0; i < 4; ++i) {
        ogg[IdentificationRateOffset + i] = static_cast<uint8_t>(rate >> (8 * i));
    }
    refreshOggChecksums(ogg);
    return ogg;
}

TEST(OggDecoder, RefusesRatesAndChannelCountsTheVoiceEngineCannotPlay)
{
    const Bytes stereo = makeOgg(sine(440, 0.2, 44100, 2));
    // This control shows that vorbisfile itself opens a stream with such a rate, so the refusal
    // below comes from the decoder's own limits.
    ASSERT_EQ(vorbisfileDecode(withRate(stereo, 0x7FFFFFFFu)).empty(), false)
        << "vorbisfile should take the rate";
    struct RefusalCase {
        const char* name;
        Bytes file;
    };
    // The last two rates lie one step outside the accepted range of 1000 to 200000 Hz, and nine
    // channels one above the limit of eight. The checks after the loop take the values just
    // inside.
    const RefusalCase cases[] = {
        {"2^31 - 1 Hz", withRate(stereo, 0x7FFFFFFFu)},
        {"2^32 - 1 Hz", withRate(stereo, 0xFFFFFFFFu)},
        {"200001 Hz", withRate(stereo, 200001)},
        {"999 Hz", withRate(stereo, 999)},
        {"nine channels", makeOgg(multiSine({200, 300, 400, 500, 600, 700, 800, 900, 1000}, 0.1, 22050))},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = refusalOf(c.file);
        EXPECT_NE(message.find("ogg format is not playable."), std::string::npos) << message;
    }
    // The edges of what plays.
    EXPECT_EQ(attached<OggDecoder>(withRate(stereo, 200000))->getBytesPerSecond(), 200000u * 4);
    EXPECT_EQ(attached<OggDecoder>(withRate(stereo, 1000))->getWaveFormat()->samplesPerSec, 1000u);
    EXPECT_EQ(attached<OggDecoder>(makeOgg(multiSine({200, 300, 400, 500, 600, 700, 800, 900}, 0.1, 22050)))
                  ->getWaveFormat()
                  ->channels,
        8);
}

// The file with the granule position of one page replaced.
Bytes withGranule(Bytes ogg, size_t page, int64_t granule)
{
    // An index past the last page throws here instead of writing outside the file.
    const size_t at = oggPageOffsets(ogg).at(page);
    for (size_t i = 0; i < 8; ++i) {
        // The granule position is eight little-endian bytes at offset 6 of the page header. Going
        // through an unsigned type gives the negative case its two's complement bytes: -5 is
        // stored as FB followed by seven FF.
        ogg[at + 6 + i] = static_cast<uint8_t>(static_cast<uint64_t>(granule) >> (8 * i));
    }
    refreshOggChecksums(ogg);
    return ogg;
}

TEST(OggDecoder, LengthIsWhatThePacketsDecodeToWhateverTheGranulesClaim)
{
    const Bytes good = makeOgg(noise(3.0, 22050, 2, 8), {.quality = 0.1f});
    const size_t decoded = vorbisfileDecode(good).size();
    const size_t pages = oggPageOffsets(good).size();
    // Five pages or more make sure that pages 2, the middle and the last all exist.
    ASSERT_GT(pages, 4u);
    struct GranuleCase {
        const char* name;
        size_t page;
        int64_t granule;
    };
    const GranuleCase cases[] = {
        {"last page 2^31 - 1", pages - 1, 0x7FFFFFFF},
        {"last page 2^32 - 1", pages - 1, 0xFFFFFFFFll},
        {"last page 2^40", pages - 1, int64_t{1} << 40},
        {"last page 2^63 - 1", pages - 1, INT64_MAX},
        {"last page 0", pages - 1, 0},
        {"first audio page 2^31 - 1", 2, 0x7FFFFFFF},
        {"middle page 2^31 - 1", pages / 2, 0x7FFFFFFF},
        {"middle page negative", pages / 2, -5},
    };
    for (const GranuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes damaged = withGranule(good, c.page, c.granule);
        const Bytes reference = vorbisfileDecode(damaged);
        auto decoder = attached<OggDecoder>(damaged);
        // Never more than the packets hold: a long block's worth beyond the
        // real decode at most.
        EXPECT_LE(decoder->getOnMemoryPcmBufferSize(), decoded + 2048 * 4);
        EXPECT_EQ(decoder->getTotalUnits(), decoder->getOnMemoryPcmBufferSize() / 4);
        // The order matters: streaming comes first and settles how much really plays, then the
        // fill has to agree with vorbisfile over that length. The reference is cut because it can
        // be longer than what was streamed.
        const Bytes pieces = streamed(*decoder, decoder->getBytesPerSecond());
        EXPECT_EQ(filled(*decoder),
            Bytes(reference.begin(), reference.begin() + std::min(reference.size(), pieces.size())));
        // What plays is what is reported.
        EXPECT_EQ(decoder->getOnMemoryPcmBufferSize(), pieces.size());
        EXPECT_EQ(decoder->getTotalUnits(), pieces.size() / 4);
        EXPECT_EQ(decoder->getSourceDataSize(), pieces.size());
    }
}

TEST(OggDecoder, OneBytePacketsThatEachDecodeToAWholeBlockAreMeasuredByTheirBlocks)
{
    // Each one-byte packet is a long block with every channel unused: the
    // length the packets give is what vorbisfile really decodes.
    const Bytes ogg = makeOggOfSilentBlocks(8, 44100, 40);
    const Bytes reference = vorbisfileDecode(ogg);
    ASSERT_EQ(reference.size(), 39u * 4096 * 8 * 2);
    EXPECT_TRUE(std::all_of(reference.begin(), reference.end(), [](uint8_t b) { return b == 0; }));
    auto decoder = attached<OggDecoder>(ogg);
    EXPECT_EQ(decoder->getOnMemoryPcmBufferSize(), reference.size());
    EXPECT_EQ(streamed(*decoder, decoder->getBytesPerSecond()), reference);
    EXPECT_EQ(filled(*decoder), reference);
}

TEST(OggDecoder, ChainWithALinkCutInsideItsHeadersIsRefusedOrPlaysItsWholeLinks)
{
    // vorbisfile looks for the links of a chain when it opens the data, and
    // gives up when a link's headers end early.
    const Bytes first = makeOgg(sine(440, 0.5, 22050, 1), {.serial = 1});
    const Bytes second = makeOgg(sine(660, 0.5, 22050, 1), {.serial = 2});
    const std::vector<size_t> pages = oggPageOffsets(second);
    // The second link keeps its first page only, then 30 bytes of the next page, which end just
    // behind that page's fixed 27-byte header, then both pages whole but nothing after them. An
    // intact link follows each time.
    for (size_t keep : {pages.at(1), pages.at(1) + 30, pages.at(2)}) {
        SCOPED_TRACE(keep);
        Bytes chain = first;
        chain.insert(chain.end(), second.begin(), second.begin() + static_cast<std::ptrdiff_t>(keep));
        chain.insert(chain.end(), first.begin(), first.end());
        RefPtr<OggDecoder> decoder(new (MemoryFlag::Engine) OggDecoder);
        RefPtr<Stream> stream = streamOf(chain);
        try {
            decoder->attachStream(stream.get());
            // Either outcome is accepted. If the chain opens, the PCM must at least consist of
            // whole 16-bit mono samples.
            EXPECT_EQ(filled(*decoder).size() % 2, 0u);
        } catch (const InvalidFormatException& e) {
            EXPECT_FALSE(messageOf(e).empty());
        }
    }
}

TEST(OggDecoder, RefusesCodebooksLargerThanEncodersWriteBeforeVorbisfileBuildsThem)
{
    // Books that nothing refers to: the decoding library builds tables for
    // every book all the same (its codeword sort on the stack, every
    // entry's vector of values).
    const Bytes plain = makeOgg(sine(440, 0.3, 8000, 1));
    const Bytes reference = vorbisfileDecode(plain);
    ASSERT_FALSE(reference.empty());
    auto lattice = [](uint32_t entries, uint32_t dimensions) {
        return VorbisCodebook{.dimensions = dimensions, .entries = entries, .lookupType = 1};
    };
    auto scalar = [](uint32_t entries, uint32_t dimensions = 1) {
        return VorbisCodebook{.dimensions = dimensions, .entries = entries};
    };
    struct BookCase {
        const char* name;
        std::vector<VorbisCodebook> books;
        const char* refusal; // null: accepted
    };
    const BookCase cases[] = {
        {"800,000 entries", {scalar(800000)}, "codebook entries:800000"},
        {"2^24 - 1 entries", {scalar(0xFFFFFF)}, "codebook entries:16777215"},
        {"16,385 entries", {scalar(16385)}, "codebook entries:16385"},
        {"16,384 entries", {scalar(16384)}, nullptr},
        {"lattice of 255 entries by 65,535 dimensions", {lattice(255, 65535)},
            "codebook entries by dimensions:16711425"},
        {"lattice of 255 by 1,029", {lattice(255, 1029)}, "codebook entries by dimensions:262395"},
        {"lattice of 255 by 1,028", {lattice(255, 1028)}, nullptr},
        {"scalar book of 16,384 entries by 17 dimensions", {scalar(16384, 17)},
            "codebook entries by dimensions:278528"},
        {"seven books of 16,384 entries", std::vector<VorbisCodebook>(7, scalar(16384)), nullptr},
        {"nine books of 16,384 entries", std::vector<VorbisCodebook>(9, scalar(16384)),
            "codebook entries in all books:"},
        {"two lattices of 255 by 900", std::vector<VorbisCodebook>(2, lattice(255, 900)), nullptr},
        {"three lattices of 255 by 900", std::vector<VorbisCodebook>(3, lattice(255, 900)),
            "codebook entries by dimensions in all books:"},
        {"twelve lattices of 255 by 65,535", std::vector<VorbisCodebook>(12, lattice(255, 65535)),
            "codebook entries by dimensions:16711425"},
        {"values of a vector book", {VorbisCodebook{.dimensions = 4, .entries = 4096, .lookupType = 2}},
            nullptr},
    };
    for (const BookCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes ogg = oggWithExtraCodebooks(plain, c.books);
        if (c.refusal == nullptr) {
            // The books are well formed: vorbisfile takes them, and the
            // sound is the same as without them.
            EXPECT_EQ(vorbisfileDecode(ogg), reference);
            EXPECT_EQ(filled(*attached<OggDecoder>(ogg)), reference);
            continue;
        }
        const std::string message = refusalOf(ogg, "src/Audio/VorbisSetupChecker.cpp");
        EXPECT_NE(message.find("vorbis setup header is invalid. "), std::string::npos) << message;
        EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
    }
}

TEST(OggDecoder, RefusesResiduesWhoseClassMapsTogetherTakeMoreThanEncodersWrite)
{
    // The decoding library maps every entry of a residue's classification
    // book to the classes it numbers, an allocation per entry and residue,
    // when it starts decoding: one book of many entries, numbered by all the
    // residues a header holds, costs it some 80 MB.
    const Bytes plain = makeOgg(sine(440, 0.1, 8000, 1));
    auto scalar = [](uint32_t entries, uint32_t dimensions) {
        return VorbisCodebook{.dimensions = dimensions, .entries = entries};
    };
    struct ResidueCase {
        const char* name;
        VorbisCodebook classBook;
        VorbisResidue residue;
        size_t residues;
        const char* refusal; // null: accepted
    };
    const ResidueCase cases[] = {
        {"two of ten classes by two, as encoders write", scalar(100, 2), {10, 0}, 2, nullptr},
        {"64 of ten classes by two", scalar(100, 2), {10, 0}, 64, nullptr},
        {"one of two classes by fourteen", scalar(16384, 14), {2, 0}, 1, nullptr},
        {"two of two classes by fourteen", scalar(16384, 14), {2, 0}, 2,
            "residue partition values in all residues:32768"},
        {"64 of two classes by fourteen", scalar(16384, 14), {2, 0}, 64,
            "residue partition values in all residues:32768"},
        {"64 of 64 classes by two", scalar(4096, 2), {64, 0}, 64,
            "residue partition values in all residues:20480"},
    };
    for (const ResidueCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes ogg = oggWithSetupHeader(
            plain, vorbisSetupHeader({c.classBook}, std::vector<VorbisResidue>(c.residues, c.residue)), 40);
        if (c.refusal == nullptr) {
            // Every channel is unused: 39 packets of half a short block of
            // silence (the encoder's short blocks at 8 kHz are 512 samples).
            const Bytes reference = vorbisfileDecode(ogg);
            EXPECT_EQ(reference.size(), 39u * 256 * 2);
            EXPECT_EQ(filled(*attached<OggDecoder>(ogg)), reference);
            EXPECT_EQ(streamed(*attached<OggDecoder>(ogg), 1000), reference);
            continue;
        }
        const std::string message = refusalOf(ogg, "src/Audio/VorbisSetupChecker.cpp");
        EXPECT_NE(message.find("vorbis setup header is invalid. "), std::string::npos) << message;
        EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
    }
}

TEST(OggDecoder, RefusesACommentHeaderWhoseCommentsTakeTheLibraryMoreThanAnyRealOne)
{
    // Each comment, empty or not, costs the decoding library a pointer, a
    // length and an allocation of its own while the file is open: four
    // bytes of the header for some 45 bytes of memory.
    auto withEmptyComments = [](const Bytes& ogg, uint32_t count) {
        Bytes header{3, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0};
        for (int shift = 0; shift < 32; shift += 8) {
            header.push_back(static_cast<uint8_t>(count >> shift));
        }
        header.resize(header.size() + std::size_t{count} * 4);
        header.push_back(1); // framing
        std::vector<OggPacket> packets = oggPackets(ogg);
        packets.at(1).data = std::move(header);
        return oggOfPackets(packets);
    };
    const Bytes plain = makeOgg(sine(440, 0.1, 8000, 1));
    const Bytes reference = vorbisfileDecode(plain);
    const Bytes some = withEmptyComments(plain, 5000);
    EXPECT_EQ(vorbisfileDecode(some), reference);
    EXPECT_EQ(filled(*attached<OggDecoder>(some)), reference);
    const std::string message = refusalOf(withEmptyComments(plain, 1400000), "src/Audio/OggChainWalk.cpp");
    EXPECT_NE(
        message.find("ogg stream is invalid. the headers of its first 1 links take more than 67108864 bytes"),
        std::string::npos)
        << message;
}

// An Ogg stream of another codec: its two header pages.
Bytes oggOfOtherCodec()
{
    ogg_stream_state stream;
    ogg_stream_init(&stream, 5);
    unsigned char head[19] = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2, 0, 0, 0x80, 0xBB, 0, 0, 0, 0, 0};
    ogg_packet packet{};
    packet.packet = head;
    packet.bytes = sizeof head;
    packet.b_o_s = 1;
    ogg_stream_packetin(&stream, &packet);
    Bytes out;
    ogg_page page;
    auto flush = [&] {
        while (ogg_stream_flush(&stream, &page) != 0) {
            out.insert(out.end(), page.header, page.header + page.header_len);
            out.insert(out.end(), page.body, page.body + page.body_len);
        }
    };
    flush();
    // Its comment header on a page of its own, the stream's last.
    unsigned char tags[16] = {'O', 'p', 'u', 's', 'T', 'a', 'g', 's'};
    ogg_packet comment{};
    comment.packet = tags;
    comment.bytes = sizeof tags;
    comment.e_o_s = 1;
    comment.packetno = 1;
    ogg_stream_packetin(&stream, &comment);
    flush();
    ogg_stream_clear(&stream);
    return out;
}

Bytes chainOf(const std::vector<Bytes>& links)
{
    Bytes chain;
    for (const Bytes& link : links) {
        chain.insert(chain.end(), link.begin(), link.end());
    }
    return chain;
}

// vorbisfile's decode of each of the first `count` links on its own, one
// after the other. (Opened on the whole chain, vorbisfile decodes from
// where its open left it, which passes over a first link of one page.)
Bytes decodeOfLinks(const std::vector<Bytes>& links, size_t count)
{
    Bytes pcm;
    for (size_t i = 0; i < count; ++i) {
        const Bytes link = vorbisfileDecode(links[i]);
        pcm.insert(pcm.end(), link.begin(), link.end());
    }
    return pcm;
}

TEST(OggDecoder, AChainIsTheLinksThatShareTheFirstLinksRateAndChannels)
{
    const Bytes mono8k = makeOgg(sine(300, 0.4, 8000, 1), {.serial = 1});
    const Bytes mono8kToo = makeOgg(sine(500, 0.3, 8000, 1), {.serial = 2});
    const Bytes stereo44k = makeOgg(multiSine({700, 900}, 0.5, 44100), {.serial = 3});
    const Bytes stereo22k = makeOgg(multiSine({400, 600}, 0.3, 22050), {.serial = 4});
    const Bytes mono22k = makeOgg(sine(800, 0.3, 22050, 1), {.serial = 5});
    struct ChainCase {
        const char* name;
        std::vector<Bytes> links;
        size_t played; // the leading links that make the sound
        uint32_t rate;
        uint16_t channels;
    };
    const ChainCase cases[] = {
        {"8 kHz mono, 44.1 kHz stereo", {mono8k, stereo44k}, 1, 8000, 1},
        {"44.1 kHz stereo, 8 kHz mono", {stereo44k, mono8k}, 1, 44100, 2},
        {"8 kHz mono twice, 44.1 kHz stereo, 8 kHz mono", {mono8k, mono8kToo, stereo44k, mono8k}, 2, 8000, 1},
        {"22.05 kHz mono, then stereo", {mono22k, stereo22k}, 1, 22050, 1},
        {"one format throughout", {mono8k, mono8kToo, makeOgg(sine(300, 0.4, 8000, 1), {.serial = 6})}, 3,
            8000, 1},
        // vorbisfile tells the links apart by their serials.
        {"a serial used again", {mono8k, mono8kToo, mono8k}, 2, 8000, 1},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes chain = chainOf(c.links);
        const Bytes reference = decodeOfLinks(c.links, c.played);
        ASSERT_FALSE(reference.empty());
        auto decoder = attached<OggDecoder>(chain);
        expectPcm16Format(*decoder->getWaveFormat(), c.rate, c.channels);
        EXPECT_EQ(decoder->getOnMemoryPcmBufferSize(), reference.size());
        EXPECT_EQ(decoder->getTotalUnits(), reference.size() / (2 * c.channels));
        // The same length and samples streamed and in memory.
        EXPECT_EQ(streamed(*decoder, decoder->getBytesPerSecond()), reference);
        EXPECT_EQ(filled(*decoder), reference);
        EXPECT_EQ(streamed(*decoder, 5000), reference);
    }
}

TEST(OggDecoder, RefusesAChainWithALinkVorbisfileCannotOpenBeforeOpeningIt)
{
    // vorbisfile reads the headers of every link when it opens a chain, and
    // when one fails it returns without freeing the links it had read.
    const Bytes link = makeOgg(sine(440, 0.3, 8000, 1), {.serial = 1});
    const Bytes other = makeOgg(sine(660, 0.3, 8000, 1), {.serial = 2});
    const Bytes stereo = makeOgg(multiSine({700, 900}, 0.2, 44100), {.serial = 3});
    const Bytes hugeBooks = oggWithExtraCodebooks(
        other, std::vector<VorbisCodebook>(12, {.dimensions = 65535, .entries = 255, .lookupType = 1}));
    const Bytes opus = oggOfOtherCodec();
    struct RefusalCase {
        const char* name;
        std::vector<Bytes> links;
        const char* message;
    };
    const RefusalCase cases[] = {
        {"Vorbis, huge unused books, Opus", {link, hugeBooks, opus}, "codebook entries by dimensions:"},
        {"Vorbis, Opus", {link, opus}, "\nov_open_callbacks OV_ENOTVORBIS\n\n"},
        {"Vorbis, Vorbis, Opus", {link, other, opus}, "\nov_open_callbacks OV_ENOTVORBIS\n\n"},
        {"Vorbis, huge unused books", {link, hugeBooks}, "codebook entries by dimensions:"},
        // Past a change of format the links are no part of the sound, and
        // still no part of a file that opens.
        {"Vorbis, another format, huge unused books", {link, stereo, hugeBooks},
            "codebook entries by dimensions:"},
        {"Opus, Vorbis", {opus, link}, "\nov_open_callbacks OV_ENOTVORBIS\n\n"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<OggDecoder> decoder(new (MemoryFlag::Engine) OggDecoder);
        RefPtr<Stream> stream = streamOf(chainOf(c.links));
        try {
            decoder->attachStream(stream.get());
            ADD_FAILURE() << "accepted";
        } catch (const InvalidFormatException& e) {
            EXPECT_NE(messageOf(e).find(c.message), std::string::npos) << messageOf(e);
        }
    }
}

TEST(OggDecoder, RefusesAChainWhoseLinksHeadersTogetherTakeMoreThanAnyRealChain)
{
    // Each link's books are within bounds, and together they store half a
    // million one-bit values, which the library keeps as 8 bytes each for
    // every link while the file is open (4 MB a link), and then as the
    // books' decoders once it has decoded the link (nearly 3 MB more).
    const std::vector<VorbisCodebook> books(2, {.dimensions = 15, .entries = 16384, .lookupType = 2});
    auto chainOfLinks = [&](int links) {
        std::vector<Bytes> all;
        for (int i = 0; i < links; ++i) {
            all.push_back(oggWithExtraCodebooks(makeOgg(sine(440, 0.2, 8000, 1), {.serial = 10 + i}), books));
        }
        return chainOf(all);
    };
    // The books change nothing of the sound.
    const Bytes one = vorbisfileDecode(makeOgg(sine(440, 0.2, 8000, 1)));
    ASSERT_FALSE(one.empty());
    const Bytes reference = chainOf({one, one, one});
    auto decoder = attached<OggDecoder>(chainOfLinks(3));
    EXPECT_EQ(streamed(*decoder, 8000), reference);
    EXPECT_EQ(filled(*decoder), reference);
    const std::string message = refusalOf(chainOfLinks(17), "src/Audio/OggChainWalk.cpp");
    EXPECT_NE(message.find(
                  "ogg stream is invalid. the headers of its first 10 links take more than 67108864 bytes"),
        std::string::npos)
        << message;
}

TEST(OggDecoder, RefusesAChainOfMoreSmallLinksThanTheLibraryCanKeepTheCodebooksOf)
{
    // The library builds the decoders of a link's codebooks when it first
    // decodes the link and keeps them, with the link's headers, until the
    // file is closed: an encoder's smallest link costs it well over a
    // hundred kilobytes, played through, for a few kilobytes of the file.
    const Bytes link = makeOgg(noise(0.01, 8000, 1, 5));
    auto chainOfLinks = [&](int links) {
        Bytes chain;
        for (int i = 0; i < links; ++i) {
            Bytes relabelled = link;
            for (const size_t page : oggPageOffsets(relabelled)) {
                relabelled[page + 14] = static_cast<uint8_t>(i);
                relabelled[page + 15] = static_cast<uint8_t>(i >> 8);
            }
            refreshOggChecksums(relabelled);
            chain.insert(chain.end(), relabelled.begin(), relabelled.end());
        }
        return chain;
    };
    const Bytes one = vorbisfileDecode(link);
    ASSERT_FALSE(one.empty());
    Bytes reference;
    for (int i = 0; i < 100; ++i) {
        reference.insert(reference.end(), one.begin(), one.end());
    }
    auto decoder = attached<OggDecoder>(chainOfLinks(100));
    EXPECT_EQ(filled(*decoder), reference);
    EXPECT_EQ(streamed(*decoder, 16000), reference);
    const std::string message = refusalOf(chainOfLinks(600), "src/Audio/OggChainWalk.cpp");
    EXPECT_NE(message.find("ogg stream is invalid. the headers of its first "), std::string::npos) << message;
}

TEST(OggDecoder, ReadCallbackGivenNoBufferReadsNothing)
{
    // vorbisfile hands its read callback the buffer libogg grows for it
    // without checking that it could: out of memory it is null.
    const Bytes ogg = makeOgg(sine(440, 0.1, 8000, 1));
    RefPtr<Stream> stream = streamOf(ogg);
    errno = 0;
    EXPECT_EQ(OggDecoder::readCallback(nullptr, 1, 4096, stream.get()), 0u);
    // vorbisfile takes a read of nothing with errno set as a failed read.
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(stream->getPosition(), 0);
    char piece[16];
    EXPECT_EQ(OggDecoder::readCallback(piece, 1, sizeof piece, stream.get()), sizeof piece);
}

size_t addressSpaceInUse()
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// In a child: a decode, in memory, on a thread of its own (whose heap is
// new) under an address-space cap of `headroom` bytes beyond what is in
// use. The exit code: 0 decoded, 1 out of memory, 2 another error, 3 no
// thread could be made, 100 and more a signal.
[[maybe_unused]] int decodeUnderCap(const Bytes& ogg, size_t headroom)
{
    const pid_t child = fork();
    if (child == 0) {
        RefPtr<Stream> stream = streamOf(ogg);
        const rlim_t limit = addressSpaceInUse() + headroom;
        const rlimit cap{limit, limit};
        setrlimit(RLIMIT_AS, &cap);
        struct Work {
            Stream* stream;
            int outcome = 0;
        } work{stream.get()};
        auto run = [](void* argument) -> void* {
            auto* w = static_cast<Work*>(argument);
            try {
                RefPtr<OggDecoder> decoder(new (MemoryFlag::Engine) OggDecoder);
                decoder->attachStream(w->stream);
                decoder->fillOnMemoryBuffer();
            } catch (const OutOfMemoryException&) {
                w->outcome = 1;
            } catch (const std::bad_alloc&) {
                w->outcome = 1;
            } catch (...) {
                w->outcome = 2;
            }
            return nullptr;
        };
        // A small stack, so that the cap leaves the thread room for it and
        // little else.
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, 512 * 1024);
        pthread_t thread;
        if (pthread_create(&thread, &attributes, run, &work) != 0) {
            _exit(3);
        }
        pthread_join(thread, nullptr);
        _exit(work.outcome);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(OggDecoder, OutOfMemoryOnAThreadOfItsOwnIsReportedNotACrash)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer reserves more address space than any cap leaves";
#else
    // The decoding library writes through the null pointer of an allocation
    // that failed; the decoder finds out first whether there is room.
    const Bytes ogg = makeOgg(noise(1.0, 48000, 8, 3));
    int decoded = 0;
    for (size_t headroom = 0; headroom < (4u << 20); headroom += 128 << 10) {
        SCOPED_TRACE(headroom);
        const int outcome = decodeUnderCap(ogg, headroom);
        if (outcome == 127) {
            continue; // the loader could not make the new thread's data: not the decoder's to mend
        }
        EXPECT_LT(outcome, 100) << "died with signal " << outcome - 100;
        EXPECT_NE(outcome, 2);
        decoded += outcome == 0;
    }
    EXPECT_GT(decoded, 0);
#endif
}

TEST(OggDecoder, RefusesAnOggStreamOfAnotherCodec)
{
    RefPtr<OggDecoder> decoder(new (MemoryFlag::Engine) OggDecoder);
    RefPtr<Stream> stream = streamOf(oggOfOtherCodec());
    try {
        decoder->attachStream(stream.get());
        ADD_FAILURE() << "accepted";
    } catch (const InvalidFormatException& e) {
        const std::string message = messageOf(e);
        // The name of vorbisfile's error code must appear on a line of its own, followed by an
        // empty line.
        EXPECT_NE(message.find("\nov_open_callbacks OV_ENOTVORBIS\n\n"), std::string::npos) << message;
        EXPECT_EQ(sourceOf(e), "src/Audio/OggDecoder.cpp");
    }
    // A missing stream is a wrong argument and not a wrong format, so it has its own exception
    // type, even on a decoder that has just refused a file.
    EXPECT_THROW(decoder->attachStream(nullptr), ArgumentException);
}

} // namespace
} // namespace Nerova::Test
