// The MP3 decoder against libmpg123 decoding the same files directly.
#include "support/DecoderTestSupport.h"
#include "support/LibraryPeers.h"

#include <Nerova/Audio/AudioStream.h>
#include <Nerova/Audio/Mp3Decoder.h>

#include <NerovaSys/Codec/Mp3FrameHeader.h>

#include <gtest/gtest.h>

#include <numeric>

namespace Nerova::Test {
namespace {

using namespace Fixtures;

using Peers::mpg123Decode;
using PeerDecode = Peers::Mp3PeerDecode;

// Encodes tones to MP3, attaches them to the decoder and compares its PCM byte for byte with what
// libmpg123 makes of the same file. The parameterised suite takes each row of the table through
// streaming, the in-memory fill and streaming again on one decoder, so neither path may disturb
// the other. Hand-built headers serve the format record and part of the refusals. Read positions
// are offsets into the compressed data behind a leading tag, and the used count of one read gives
// the position of the next.
struct EncodeCase {
    const char* name;
    uint32_t rate;
    uint16_t channels;
    Mp3Options options;
};

// Rates from 32000 Hz up are MPEG-1 and the lower ones here MPEG-2, which have different frame
// lengths. The tags vary because the expected data offset and data size depend on them.
const EncodeCase EncodeCases[] = {
    {"Mpeg1Cbr128Stereo", 44100, 2, {.bitrateKbps = 128}},
    {"Mpeg1Cbr320Stereo48kId3v1", 48000, 2, {.bitrateKbps = 320, .id3v1 = true}},
    {"Mpeg1Cbr64Mono32kId3v2", 32000, 1,
        {.bitrateKbps = 64, .infoFrame = false, .id3v2 = true, .id3v2Padding = 300}},
    {"Mpeg1VbrStereoBothTags", 44100, 2, {.vbrQuality = 2, .id3v1 = true, .id3v2 = true}},
    {"Mpeg2Cbr64Mono22k", 22050, 1, {.bitrateKbps = 64}},
    {"Mpeg2VbrStereo24kId3v2", 24000, 2, {.vbrQuality = 4, .id3v2 = true}},
    {"Mpeg2Cbr32Mono16kId3v1", 16000, 1, {.bitrateKbps = 32, .infoFrame = false, .id3v1 = true}},
};

class Mp3Files : public ::testing::TestWithParam<EncodeCase> { };

TEST_P(Mp3Files, DecodesAsLibmpg123ThroughBothPaths)
{
    const EncodeCase& c = GetParam();
    const Signal tone =
        multiSine(c.channels == 1 ? std::vector<double>{440} : std::vector<double>{440, 880}, 1.2, c.rate);
    const Bytes file = makeMp3(tone, c.options);
    const PeerDecode peer = mpg123Decode(file, c.rate, c.channels);
    // Without this, an empty peer decode could match an empty result and the test would prove
    // nothing.
    ASSERT_GT(peer.frames, 0u);
    // A Layer III frame holds 1152 samples per channel in MPEG-1 and 576 in MPEG-2, so 22050 Hz
    // takes the smaller figure.
    const uint32_t samplesPerFrame = c.rate >= 32000 ? 1152 : 576;

    auto decoder = attached<Mp3Decoder>(file);
    expectPcm16Format(*decoder->getWaveFormat(), c.rate, c.channels);

    // The tag is built again only for its length, so title and padding must be the ones the file
    // was made with.
    const size_t tagSize = c.options.id3v2 ? id3v2Tag(c.options.title, c.options.id3v2Padding).size() : 0;
    // The 128-byte ID3v1 trailer is taken off the data only when no ID3v2 tag leads the file. With
    // both tags the expected source size still includes the trailer.
    const size_t trailer = c.options.id3v1 && !c.options.id3v2 ? 128 : 0;
    EXPECT_EQ(decoder->getDataOffset(), tagSize);
    EXPECT_EQ(decoder->getSourceDataSize(), file.size() - tagSize - trailer);

    // Sizes are exact before any decoding: frames × samples per frame.
    EXPECT_EQ(decoder->getTotalUnits(), peer.frames * samplesPerFrame);
    EXPECT_EQ(decoder->getOnMemoryPcmBufferSize(), peer.pcm.size());

    size_t reads = 0;
    const Bytes pieces = streamed(*decoder, decoder->getBytesPerSecond(), &reads);
    EXPECT_EQ(pieces, peer.pcm);
    // Each read has room for a second of PCM and the tone lasts 1.2 seconds plus padding. A
    // decoder that handed out one frame per read would need more than thirty.
    EXPECT_LE(reads, 4u);
    const Bytes whole = filled(*decoder);
    EXPECT_EQ(whole, peer.pcm);
    EXPECT_EQ(decoder->getOnMemoryPcmBufferSize(), peer.pcm.size());
    // Another sound may still stream the data after the in-memory decode.
    EXPECT_EQ(streamed(*decoder, decoder->getBytesPerSecond()), peer.pcm);

    const Signal heard = fromPcm16(whole.data(), whole.size(), c.channels, c.rate);
    // The last channel is the telling one: in stereo it carries 880 Hz against 440 Hz in the
    // first, so swapped channels would show.
    EXPECT_NEAR(dominantFrequency(heard.channel(c.channels - 1), c.rate), c.channels == 1 ? 440 : 880, 4);
}

INSTANTIATE_TEST_SUITE_P(, Mp3Files, ::testing::ValuesIn(EncodeCases),
    [](const auto& info) { return std::string(info.param.name); });

// A file of one frame: its header, then silence up to the length the header
// gives (3000 bytes when it describes no frame).
Bytes oneFrame(uint8_t b1, uint8_t b2, uint8_t b3)
{
    Bytes file = {0xFF, b1, b2, b3};
    Sys::Mp3FrameHeader header;
    file.resize(Sys::Mp3FrameHeader::parse(file.data(), header) ? header.frameBytes() : 3000, 0);
    return file;
}

TEST(Mp3Decoder, DescribesTheSourceByItsFirstFrameHeader)
{
    struct HeaderCase {
        const char* name;
        Bytes file;
        uint16_t channels;
        uint32_t rate;
        uint32_t bytesPerSecond;
        uint16_t blockSize;
        uint32_t flags;
    };
    // The block size is 144 × bit rate / sampling rate, rounded down, plus one for a padded frame:
    // 144 × 128000 / 44100 gives 417, and 418 with the padding bit of 0x92. Bytes per second is
    // the bit rate over eight. The flags are 1 with padding and 2 without.
    const HeaderCase cases[] = {
        {"128 kbit/s 44100 Hz", oneFrame(0xFB, 0x90, 0x00), 2, 44100, 16000, 417, 2},
        {"padded", oneFrame(0xFB, 0x92, 0x00), 2, 44100, 16000, 418, 1},
        {"320 kbit/s 48000 Hz mono", oneFrame(0xFB, 0xE4, 0xC0), 1, 48000, 40000, 960, 2},
        // MPEG-2 keeps the 1152-sample formula of the record.
        {"MPEG-2 64 kbit/s 22050 Hz", oneFrame(0xF3, 0x80, 0x40), 2, 22050, 8000, 417, 2},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = attached<Mp3Decoder>(c.file);
        const Sys::Mp3SourceFormat& s = decoder->getSourceFormat();
        EXPECT_EQ(s.formatTag, 0x55);
        EXPECT_EQ(s.channels, c.channels);
        EXPECT_EQ(s.samplesPerSec, c.rate);
        EXPECT_EQ(s.avgBytesPerSec, c.bytesPerSecond);
        EXPECT_EQ(s.blockAlign, 1);
        EXPECT_EQ(s.bitsPerSample, 0);
        EXPECT_EQ(s.extraSize, 12);
        EXPECT_EQ(s.id, 1);
        EXPECT_EQ(s.flags, c.flags);
        EXPECT_EQ(s.blockSize, c.blockSize);
        EXPECT_EQ(s.framesPerBlock, 1);
        EXPECT_EQ(s.codecDelay, 1393);
    }
}

TEST(Mp3Decoder, FindsTheDataBehindTagsAndStrayBytes)
{
    const Signal tone = sine(440, 0.5, 44100, 1);
    const Bytes audio = makeMp3(tone, {.bitrateKbps = 96});
    const PeerDecode peer = mpg123Decode(audio, 44100, 1);

    // An ID3v2 tag whose synchsafe size bytes 00 00 02 01 say 257 bytes.
    Bytes tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 2, 1};
    // The size field leaves out the 10-byte tag header and holds seven bits per byte: 2 × 128 + 1
    // = 257, plus 10 is 267.
    tagged.resize(267, 0);
    tagged.insert(tagged.end(), audio.begin(), audio.end());
    // The pair 0xFF 0x00 starts like a frame sync but does not complete it, so a search content
    // with a lone 0xFF would stop too early.
    Bytes stray = {'x', 'y', 0xFF, 0x00, 'z'};
    stray.insert(stray.end(), audio.begin(), audio.end());

    struct Case {
        const char* name;
        Bytes file;
        uint64_t offset;
    };
    // Stray bytes are no tag: the offset stays 0 and they count as source data, yet the PCM must
    // equal that of the audio without them.
    const Case cases[] = {
        {"ID3v2 of 267 bytes", tagged, 267}, {"stray bytes before the first frame", stray, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = attached<Mp3Decoder>(c.file);
        EXPECT_EQ(decoder->getDataOffset(), c.offset);
        EXPECT_EQ(decoder->getSourceDataSize(), c.file.size() - c.offset);
        EXPECT_EQ(filled(*decoder), peer.pcm);
    }
}

Bytes withJunk(Bytes file, size_t zeros)
{
    file.resize(file.size() + zeros, 0);
    return file;
}

Bytes withTagAndJunk(const Bytes& file, size_t junk)
{
    Bytes out = id3v2Tag("junk", 0);
    out.resize(out.size() + junk, 0x11);
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

// The frames of a Layer III file from `from` on, walked by their headers.
std::vector<size_t> frameStarts(const Bytes& file, size_t from = 0)
{
    std::vector<size_t> starts;
    Sys::Mp3FrameHeader h;
    for (size_t pos = from; pos + 4 <= file.size() && Sys::Mp3FrameHeader::parse(file.data() + pos, h);
         pos += h.frameBytes()) {
        starts.push_back(pos);
    }
    return starts;
}

// The file with the layer bits of every header set to Layer II (lame writes
// Layer III only).
Bytes asLayerTwo(Bytes file)
{
    for (size_t start : frameStarts(file)) {
        file[start + 1] = static_cast<uint8_t>((file[start + 1] & ~0x06) | 0x04);
    }
    return file;
}

// 0.63 s of a 44.1 kHz stereo tone at 128 kbit/s without an Info frame: the
// stream that stray bytes are put in front of.
const Bytes& plainStream()
{
    static const Bytes stream =
        makeMp3(multiSine({440, 880}, 0.63, 44100), {.bitrateKbps = 128, .infoFrame = false});
    return stream;
}

TEST(Mp3Decoder, RefusesWhatIsNoLayerThreeStream)
{
    const Bytes mpeg25 = makeMp3(sine(440, 0.2, 8000), {.bitrateKbps = 32});
    const Bytes layer2 = asLayerTwo(makeMp3(sine(440, 0.2, 44100), {.bitrateKbps = 128, .infoFrame = false}));
    Bytes strayHeaders = id3v2Tag("stray", 0);
    for (int i = 0; i < 200; ++i) {
        const Bytes header = {0xFF, 0xFB, 0x90, 0x44};
        strayHeaders.insert(strayHeaders.end(), header.begin(), header.end());
        strayHeaders.resize(strayHeaders.size() + 93, 0x21);
    }
    struct RefusalCase {
        const char* name;
        Bytes file;
        const char* message;
    };
    const RefusalCase cases[] = {
        {"nine bytes", Bytes(9, 0xFF), "mp3 file size is invalid."},
        {"under 128 bytes without ID3v2", Bytes(100, 0xFF), "not found mp3 tag."},
        {"no frame sync", Bytes(4000, 0x11), "not found mp3 frame header."},
        {"ID3v2 claiming more than the file",
            Bytes{'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0xFF, 0xFB, 0x90, 0},
            "not found mp3 frame header."},
        {"MPEG-2.5", mpeg25, "not found mp3 frame header."},
        {"Layer II", layer2, "( ( data[1] >> 1 & 0x03 ) != 1 )"},
        {"Layer II behind more junk than one read", withTagAndJunk(layer2, 70000),
            "( ( data[1] >> 1 & 0x03 ) != 1 )"},
        {"reserved sampling rate", oneFrame(0xFB, 0x9C, 0x00), "not found mp3 frame header."},
        {"free format", oneFrame(0xFB, 0x00, 0x00), "not found mp3 frame header."},
        {"forbidden bitrate", oneFrame(0xFB, 0xF0, 0x00), "not found mp3 frame header."},
        // Headers that no frame follows describe no stream.
        {"a header followed by junk", withJunk(oneFrame(0xFB, 0x90, 0x00), 3000),
            "not found mp3 frame header."},
        {"stray headers alone", strayHeaders, "not found mp3 frame header."},
        // The first frame is looked for in the first mebibyte of the data
        // only: no more of a file of junk is read, and a stream behind more
        // junk than that is not found.
        {"junk without a stream", withTagAndJunk({}, 3u << 20), "not found mp3 frame header."},
        {"a stream behind more than a mebibyte", withTagAndJunk(plainStream(), (1u << 20) + 10),
            "not found mp3 frame header."},
        {"a stream a byte behind the first mebibyte", withTagAndJunk(plainStream(), 1u << 20),
            "not found mp3 frame header."},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<Mp3Decoder> decoder(new (MemoryFlag::Engine) Mp3Decoder);
        RefPtr<Stream> stream = streamOf(c.file);
        try {
            decoder->attachStream(stream.get());
            ADD_FAILURE() << "accepted";
        } catch (const InvalidFormatException& e) {
            EXPECT_NE(messageOf(e).find(std::string("\n") + c.message + "\n"), std::string::npos)
                << messageOf(e);
            EXPECT_EQ(sourceOf(e), "src/Audio/Mp3Decoder.cpp");
        }
    }
    RefPtr<Mp3Decoder> decoder(new (MemoryFlag::Engine) Mp3Decoder);
    EXPECT_THROW(decoder->attachStream(nullptr), ArgumentException);
}

TEST(Mp3Decoder, StartsAfreshOnlyAtTheStartAndAfterAReset)
{
    const Signal tone = noise(3.0, 44100, 2, 5);
    auto decoder = attached<Mp3Decoder>(makeMp3(tone, {.bitrateKbps = 128, .infoFrame = false}));
    const uint32_t size = decoder->getBytesPerSecond();
    auto readAt = [&](uint32_t position, uint32_t* used = nullptr) {
        Bytes pcm(size);
        uint32_t u = 0, written = 0;
        decoder->readPcm(position, pcm.data(), size, &u, &written);
        pcm.resize(written);
        if (used) {
            *used = u;
        }
        return pcm;
    };
    uint32_t used = 0;
    const Bytes first = readAt(0, &used);
    // This read matters only for the state it leaves behind: Layer III overlaps neighbouring
    // frames, so what was decoded last colours the next output.
    readAt(used);
    // Going back without a reset carries the decoder's state along.
    const Bytes continued = readAt(0);
    decoder->resetDecoder();
    const Bytes restarted = readAt(0);
    EXPECT_EQ(restarted, first);
    EXPECT_NE(continued, first);
}

// Cutting 60 bytes leaves 68 of the trailer's 128, so the tag no longer begins 128 bytes before
// the end.
TEST(Mp3Decoder, EveryReadMakesProgressToTheEnd)
{
    const Bytes full = makeMp3(sine(330, 1.0, 44100, 2), {.bitrateKbps = 160, .id3v1 = true});
    // Cut inside a frame, and inside the trailer.
    for (size_t keep : {full.size() / 2 + 123, full.size() - 60}) {
        SCOPED_TRACE(keep);
        auto decoder = attached<Mp3Decoder>(truncated(full, keep));
        std::vector<uint8_t> buffer(decoder->getBytesPerSecond());
        uint32_t position = 0;
        int calls = 0;
        // The cap on calls ends the loop even if the reads advance by tiny steps; the check after
        // it then fails instead of the test hanging.
        while (position < decoder->getSourceDataSize() && calls < 50) {
            uint32_t used = 0, written = 0;
            decoder->readPcm(position, buffer.data(), uint32_t(buffer.size()), &used, &written);
            ASSERT_GT(used, 0u) << "no progress at " << position;
            position += used;
            ++calls;
        }
        EXPECT_EQ(position, decoder->getSourceDataSize());
        // Starting from 9 shows that a read at the end stores both zeros itself.
        uint32_t used = 9, written = 9;
        decoder->readPcm(position, buffer.data(), uint32_t(buffer.size()), &used, &written);
        EXPECT_EQ(used, 0u);
        EXPECT_EQ(written, 0u);
    }
}

TEST(Mp3Decoder, FindsTheStreamBehindBytesThatOnlyLookLikeAHeader)
{
    const Bytes& stream = plainStream();
    const PeerDecode peer = mpg123Decode(stream, 44100, 2);
    ASSERT_GT(peer.frames, 20u);
    const Bytes tag = id3v2Tag("stray", 0);
    const std::vector<size_t> starts = frameStarts(stream);
    ASSERT_GT(starts.size(), 2u);
    // The stream less its first frame, as a peer decodes it.
    const PeerDecode peerLessFirst =
        mpg123Decode(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(starts[1]), stream.end()), 44100, 2);
    Bytes firstRelabelled = stream;
    firstRelabelled[1] = static_cast<uint8_t>((firstRelabelled[1] & ~0x06) | 0x04);

    struct Case {
        const char* name;
        Bytes file;
        uint64_t offset;
        const Bytes& pcm;
    };
    const Case cases[] = {
        // A header of a 24 kHz MPEG-2 stream right after the tag.
        {"stray sync after a tag", joined({tag, {0xFF, 0xF3, 0x14, 0xC4}, stream}), tag.size(), peer.pcm},
        // A header of the stream's own kind, whose frame would swallow the
        // first real one.
        {"stray header of the same stream", joined({{0xFF, 0xFB, 0x90, 0x44}, stream}), 0, peer.pcm},
        // Two headers of a 24 kHz stream exactly one of its frames apart
        // (24 bytes at 8 kbit/s): each agrees with the next header and no
        // further.
        {"two stray syncs a frame apart after a tag",
            joined({tag, {0xFF, 0xF3, 0x14, 0xC4}, Bytes(20, 0), {0xFF, 0xF3, 0x14, 0xC4}, Bytes(20, 0),
                stream}),
            tag.size(), peer.pcm},
        // A frame that starts inside the first mebibyte is confirmed by the
        // frames after it, wherever they are.
        {"a stream that starts a byte inside the first mebibyte", joined({Bytes((1u << 20) - 1, 0), stream}),
            0, peer.pcm},
        {"random bytes before the stream", joined({mp3StraySyncs(2000, 7, stream), stream}), 0, peer.pcm},
        {"random bytes after a tag", joined({tag, mp3StraySyncs(2000, 8, stream), stream}), tag.size(),
            peer.pcm},
        // The first header damaged: the stream starts at the second frame.
        {"first header of another layer", firstRelabelled, 0, peerLessFirst.pcm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = attached<Mp3Decoder>(c.file);
        EXPECT_EQ(decoder->getSourceFormat().samplesPerSec, 44100u);
        EXPECT_EQ(decoder->getSourceFormat().channels, 2);
        EXPECT_EQ(decoder->getDataOffset(), c.offset);
        EXPECT_EQ(decoder->getOnMemoryPcmBufferSize(), c.pcm.size());
        EXPECT_EQ(streamed(*decoder, decoder->getBytesPerSecond()), c.pcm);
        EXPECT_EQ(filled(*decoder), c.pcm);

        // Recognised by its content as well, tag or no tag.
        RefPtr<Stream> source = streamOf(c.file);
        RefPtr<AudioStream> loaded(new (MemoryFlag::Engine) AudioStream(nullptr, source.get()));
        loaded->startLoading(false);
        ASSERT_TRUE(loaded->checkLoaded());
        EXPECT_EQ(loaded->getDecoder()->getFormatKind(), AudioFormatKind::Mp3);
        EXPECT_EQ(filled(*loaded->getDecoder()), c.pcm);
    }
}

TEST(Mp3Decoder, AcceptsTheDataOfOneFrame)
{
    const Bytes& stream = plainStream();
    const std::vector<size_t> starts = frameStarts(stream);
    ASSERT_GT(starts.size(), 2u);
    // The first frame alone: nothing follows it to confirm it.
    const Bytes frame(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(starts[1]));
    const Bytes tag = id3v2Tag("one", 0);
    const Bytes trailer = id3v1Tag("one");
    // The peer gives a frame once it sees the next header: its decode of the
    // frame twice starts with the frame's own sound.
    const PeerDecode peer = mpg123Decode(joined({frame, frame}), 44100, 2);
    ASSERT_EQ(peer.frames, 2u);
    const Bytes framePcm(peer.pcm.begin(), peer.pcm.begin() + 1152 * 4);

    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"a frame and a trailer", joined({frame, trailer})},
        {"a tag and a frame", joined({tag, frame})},
        {"a tag, a frame and a trailer", joined({tag, frame, trailer})},
        {"a tag, a frame and two stray bytes", joined({tag, frame, {0x00, 0xFF}})},
        {"a tag, junk and a frame", joined({tag, Bytes(300, 0x55), frame})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = attached<Mp3Decoder>(c.file);
        EXPECT_EQ(decoder->getSourceFormat().samplesPerSec, 44100u);
        EXPECT_EQ(decoder->getTotalUnits(), 1152u);
        EXPECT_EQ(filled(*decoder), framePcm);
        EXPECT_EQ(streamed(*decoder, decoder->getBytesPerSecond()), framePcm);
    }
}

TEST(Mp3Decoder, ContentWithoutConfirmedFramesIsNotTakenForMp3)
{
    // Detection looks for frames behind stray bytes only where no other
    // format claims the data, and stray headers alone are no frames.
    const Bytes riffOfAnotherForm =
        joined({{'R', 'I', 'F', 'F', 0, 0, 1, 0, 'A', 'V', 'I', ' '}, plainStream()});
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"junk full of stray headers", mp3StraySyncs(5000, 3, plainStream())},
        {"another RIFF form holding frames", riffOfAnotherForm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<Stream> source = streamOf(c.file);
        RefPtr<AudioStream> loaded(new (MemoryFlag::Engine) AudioStream(nullptr, source.get()));
        try {
            loaded->startLoading(false);
            ADD_FAILURE() << "loaded";
        } catch (const InvalidFormatException& e) {
            EXPECT_EQ(sourceOf(e), "src/Audio/AudioStream.cpp");
        }
    }
}

} // namespace
} // namespace Nerova::Test
