// Damaged files: every decoder either decodes them or raises one of its
// error classes, and a streaming pass over what it accepted always ends.
// Run under the sanitizers to catch what a plain run cannot see.
#include "support/DecoderTestSupport.h"
#include "support/LibraryPeers.h"

#include <Nerova/Audio/AudioStream.h>
#include <Nerova/Audio/Mp3Decoder.h>
#include <Nerova/Audio/OggDecoder.h>
#include <Nerova/Audio/WaveDecoder.h>

#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <random>

namespace Nerova::Test {
namespace {

using namespace Fixtures;

// Truncations, flipped bytes and overwritten stretches, from a fixed seed.
Bytes mutate(const Bytes& original, std::mt19937& random)
{
    Bytes data = original;
    switch (random() % 4) {
    case 0:
        data.resize(random() % data.size());
        break;
    case 1:
        for (int i = 1 + random() % 8; i > 0; --i) {
            data[random() % data.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        break;
    case 2: {
        // The headers are where most of the decisions are made.
        const size_t at = random() % std::min<size_t>(data.size(), 200);
        for (size_t i = at; i < std::min(data.size(), at + 1 + random() % 16); ++i) {
            data[i] = static_cast<uint8_t>(random());
        }
        break;
    }
    default: {
        const size_t at = random() % data.size();
        for (size_t i = at; i < std::min(data.size(), at + 1 + random() % 64); ++i) {
            data[i] = static_cast<uint8_t>(random() % 2 ? 0xFF : random());
        }
        break;
    }
    }
    return data;
}

// Uses whatever the decoder accepted the way the players do.
void playThrough(AudioDecoder& decoder)
{
    if (decoder.getFormatKind() == AudioFormatKind::Midi) {
        return;
    }
    const uint32_t bufferSize = std::clamp<uint32_t>(decoder.getBytesPerSecond(), 1, 1u << 20);
    std::vector<uint8_t> buffer(bufferSize);
    uint32_t position = 0;
    int calls = 0;
    while (position < decoder.getSourceDataSize()) {
        uint32_t used = 0, written = 0;
        decoder.readPcm(position, buffer.data(), bufferSize, &used, &written);
        ASSERT_LE(written, bufferSize);
        if (used == 0) {
            // Only a WAVE file whose data the stream cannot deliver stops short.
            ASSERT_EQ(decoder.getFormatKind(), AudioFormatKind::Wave);
            break;
        }
        position += used;
        ASSERT_LT(++calls, 10000) << "streaming never ends";
    }
    if (decoder.getOnMemoryPcmBufferSize() <= (16u << 20)) {
        decoder.fillOnMemoryBuffer();
    }
}

// True when the exception is one a damaged file may raise.
bool isDataError(const Exception& e)
{
    return dynamic_cast<const InvalidFormatException*>(&e) || dynamic_cast<const EndOfStreamException*>(&e) ||
        dynamic_cast<const InvalidOperationException*>(&e);
}

struct FuzzCase {
    const char* name;
    std::function<Bytes()> make;
    std::function<AudioDecoder*()> decoder;
};

TEST(DecoderFuzz, DamagedFilesDecodeOrRaiseTheirErrors)
{
    const Signal tone = noise(0.15, 22050, 2, 9);
    const FuzzCase cases[] = {
        {"WAVE", [&] { return makeWave(tone, {.chunksAfterData = {WaveChunk("LIST", Bytes(9, 1))}}); },
            [] { return new (MemoryFlag::Engine) WaveDecoder; }},
        {"Ogg", [&] { return makeOgg(tone, {.comments = loopComments(100, 200)}); },
            [] { return new (MemoryFlag::Engine) OggDecoder; }},
        {"MP3", [&] { return makeMp3(tone, {.bitrateKbps = 96, .id3v1 = true, .id3v2 = true}); },
            [] { return new (MemoryFlag::Engine) Mp3Decoder; }},
        {"MP3 VBR", [&] { return makeMp3(tone, {.vbrQuality = 3}); },
            [] { return new (MemoryFlag::Engine) Mp3Decoder; }},
    };
    std::mt19937 random(20261221);
    for (const FuzzCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes original = c.make();
        int accepted = 0;
        for (int round = 0; round < 400; ++round) {
            SCOPED_TRACE(round);
            const Bytes damaged = mutate(original, random);
            RefPtr<Stream> source = streamOf(damaged);
            // Through the decoder of the original format...
            try {
                RefPtr<AudioDecoder> decoder(c.decoder());
                decoder->attachStream(source.get());
                playThrough(*decoder);
                ++accepted;
            } catch (const Exception& e) {
                EXPECT_TRUE(isDataError(e)) << messageOf(e);
            }
            // ...and through detection, which may pick another one.
            try {
                RefPtr<AudioStream> stream(new (MemoryFlag::Engine) AudioStream(nullptr, source.get()));
                stream->startLoading(false);
                playThrough(*stream->getDecoder());
            } catch (const Exception& e) {
                EXPECT_TRUE(isDataError(e)) << messageOf(e);
            }
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
        // The mutations leave enough files intact to exercise the reads.
        EXPECT_GT(accepted, 40);
    }
}

// Mutations by meaning: the fields that size, count and describe the data set
// to the values that break careless readers. A random flip seldom lands on a
// size field, and a flip in an Ogg page fails its checksum before the Vorbis
// headers are ever read, so these write the fields themselves and fix the
// checksums after.

// Values for a field of `bytes` bytes: zero, one, the largest and the
// smallest signed values, the largest unsigned one and a few just below it.
uint64_t extremeValue(size_t bytes, std::mt19937& random)
{
    const uint64_t all = bytes >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * bytes)) - 1;
    const uint64_t values[] = {
        0, 1, all >> 1, (all >> 1) + 1, all, all - 15, all - 1, uint64_t{random()} & all};
    return values[random() % std::size(values)];
}

void writeLittle(Bytes& data, size_t at, size_t bytes, uint64_t value)
{
    for (size_t i = 0; i < bytes && at + i < data.size(); ++i) {
        data[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

std::optional<size_t> find(const Bytes& data, const char* pattern, size_t length, size_t from = 0)
{
    const auto at = std::search(data.begin() + static_cast<std::ptrdiff_t>(std::min(from, data.size())),
        data.end(), pattern, pattern + length);
    return at == data.end() ? std::nullopt : std::optional<size_t>(size_t(at - data.begin()));
}

// The RIFF size, every field of "fmt " and the size of every chunk.
Bytes mutateWaveFields(const Bytes& original, std::mt19937& random)
{
    Bytes data = original;
    struct Field {
        size_t at;
        size_t bytes;
    };
    std::vector<Field> fields{{4, 4}};
    for (size_t at = 12; at + 8 <= data.size();) {
        const uint32_t size = uint32_t(data[at + 4]) | uint32_t(data[at + 5]) << 8 |
            uint32_t(data[at + 6]) << 16 | uint32_t(data[at + 7]) << 24;
        fields.push_back({at + 4, 4});
        if (std::memcmp(data.data() + at, "fmt ", 4) == 0) {
            const Field format[] = {
                {at + 8, 2}, {at + 10, 2}, {at + 12, 4}, {at + 16, 4}, {at + 20, 2}, {at + 22, 2}};
            fields.insert(fields.end(), std::begin(format), std::end(format));
        }
        at += 8 + size + (size & 1);
    }
    for (int i = 1 + random() % 2; i > 0; --i) {
        const Field& f = fields[random() % fields.size()];
        writeLittle(data, f.at, f.bytes, extremeValue(f.bytes, random));
    }
    return data;
}

// The page fields (granule, sequence, serial, flags), the identification
// header's channels, rate and block sizes, the comment header's counts, and
// the values of the setup header: windows of its bits set to zeros, ones or
// noise, since its fields are packed at every width and bit position.
Bytes mutateOggFields(const Bytes& original, std::mt19937& random)
{
    Bytes data = original;
    const std::vector<size_t> pages = oggPageOffsets(data);
    const size_t identification = find(data, "\x01vorbis", 7).value_or(0);
    const size_t comment = find(data, "\x03vorbis", 7).value_or(0);
    const size_t setup = find(data, "\x05vorbis", 7).value_or(0);
    // The setup header's first page part, up to the next page.
    const size_t setupEnd = [&] {
        for (size_t page : pages) {
            if (page > setup) {
                return page;
            }
        }
        return data.size();
    }();
    for (int i = 1 + random() % 3; i > 0; --i) {
        switch (random() % 6) {
        case 0: {
            const size_t page = pages[random() % pages.size()];
            writeLittle(data, page + 6, 8, extremeValue(8, random)); // granule position
            break;
        }
        case 1: {
            const size_t page = pages[random() % pages.size()];
            const size_t fields[][2] = {{5, 1}, {14, 4}, {18, 4}}; // flags, serial, sequence
            const auto& f = fields[random() % std::size(fields)];
            writeLittle(data, page + f[0], f[1], extremeValue(f[1], random));
            break;
        }
        case 2: {
            const size_t fields[][2] = {
                {11, 1}, {12, 4}, {28, 1}, {7, 4}}; // channels, rate, block sizes, version
            const auto& f = fields[random() % std::size(fields)];
            writeLittle(data, identification + f[0], f[1], extremeValue(f[1], random));
            break;
        }
        case 3:
            // The vendor length, or the comment count behind a short vendor.
            writeLittle(
                data, comment + 7 + (random() % 2 ? 0 : 4 + data[comment + 7]), 4, extremeValue(4, random));
            break;
        default: {
            const uint64_t bits = (setupEnd - setup - 7) * 8;
            const uint64_t first = (setup + 7) * 8 + random() % bits;
            const uint32_t width = 1 + random() % 24;
            const uint32_t kind = random() % 3;
            for (uint64_t bit = first; bit < std::min<uint64_t>(first + width, setupEnd * 8); ++bit) {
                const bool one = kind == 1 || (kind == 2 && random() % 2);
                data[bit / 8] = static_cast<uint8_t>(
                    one ? data[bit / 8] | 1u << (bit % 8) : data[bit / 8] & ~(1u << (bit % 8)));
            }
            break;
        }
        }
    }
    refreshOggChecksums(data);
    return data;
}

// The first frame header's version, layer, bitrate, rate and mode fields, and
// the ID3v2 size.
Bytes mutateMp3Fields(const Bytes& original, std::mt19937& random)
{
    Bytes data = original;
    size_t frame = 0;
    if (std::memcmp(data.data(), "ID3", 3) == 0) {
        if (random() % 3 == 0) {
            for (size_t i = 6; i < 10; ++i) {
                data[i] = static_cast<uint8_t>(random() % 2 ? 0x7F : random() & 0x7F);
            }
            return data;
        }
        frame = 10 + ((size_t(data[6]) << 21) | (size_t(data[7]) << 14) | (size_t(data[8]) << 7) | data[9]);
    }
    struct Field {
        size_t byte;
        uint8_t mask;
    };
    const Field fields[] = {{1, 0x18}, {1, 0x06}, {2, 0xF0}, {2, 0x0C}, {3, 0xC0}};
    const Field& f = fields[random() % std::size(fields)];
    const uint8_t ones = f.mask;
    const uint8_t values[] = {0, ones, static_cast<uint8_t>(random() & ones)};
    uint8_t& byte = data[std::min(data.size() - 1, frame + f.byte)];
    byte = static_cast<uint8_t>((byte & ~f.mask) | values[random() % std::size(values)]);
    return data;
}

struct FieldFuzzCase {
    const char* name;
    std::function<Bytes()> make;
    std::function<Bytes(const Bytes&, std::mt19937&)> mutate;
    std::function<AudioDecoder*()> decoder;
    int rounds;
};

TEST(DecoderFuzz, FieldsSetToExtremesDecodeOrRaiseTheirErrors)
{
    const Signal tone = noise(0.15, 22050, 2, 9);
    const FieldFuzzCase cases[] = {
        {"WAVE", [&] { return makeWave(tone, {.chunksAfterData = {WaveChunk("LIST", Bytes(9, 1))}}); },
            mutateWaveFields, [] { return new (MemoryFlag::Engine) WaveDecoder; }, 300},
        {"Ogg", [&] { return makeOgg(tone, {.comments = loopComments(100, 200)}); }, mutateOggFields,
            [] { return new (MemoryFlag::Engine) OggDecoder; }, 1200},
        {"Ogg mono", [&] { return makeOgg(noise(0.3, 8000, 1, 4), {.quality = 0.0f}); }, mutateOggFields,
            [] { return new (MemoryFlag::Engine) OggDecoder; }, 600},
        // vorbisfile walks the links of a chain when it opens the data.
        {"Ogg chain",
            [&] {
                Bytes chain = makeOgg(noise(0.1, 22050, 1, 2), {.serial = 3});
                const Bytes second = makeOgg(tone, {.serial = 4});
                chain.insert(chain.end(), second.begin(), second.end());
                return chain;
            },
            [](const Bytes& original, std::mt19937& random) {
                Bytes data = random() % 2 ? mutateOggFields(original, random) : mutate(original, random);
                refreshOggChecksums(data);
                return data;
            },
            [] { return new (MemoryFlag::Engine) OggDecoder; }, 1000},
        {"MP3", [&] { return makeMp3(tone, {.bitrateKbps = 96, .id3v1 = true, .id3v2 = true}); },
            mutateMp3Fields, [] { return new (MemoryFlag::Engine) Mp3Decoder; }, 200},
    };
    std::mt19937 random(20261226);
    for (const FieldFuzzCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes original = c.make();
        int accepted = 0;
        for (int round = 0; round < c.rounds; ++round) {
            SCOPED_TRACE(round);
            const Bytes damaged = c.mutate(original, random);
            RefPtr<Stream> source = streamOf(damaged);
            try {
                RefPtr<AudioDecoder> decoder(c.decoder());
                decoder->attachStream(source.get());
                // Sizes come from what the data is, never from a damaged
                // field: no more than a second of the richest playable
                // format per streaming buffer, and no sound longer than the
                // file can hold (at most a few thousand samples per byte).
                EXPECT_LE(decoder->getBytesPerSecond(), 200000u * 8 * 4);
                EXPECT_LE(decoder->getOnMemoryPcmBufferSize(), damaged.size() * 4096 * 4);
                playThrough(*decoder);
                ++accepted;
            } catch (const Exception& e) {
                EXPECT_TRUE(isDataError(e)) << messageOf(e);
                EXPECT_FALSE(messageOf(e).empty());
            }
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
        // Enough of them stay playable to exercise the reads after the
        // headers.
        EXPECT_GT(accepted, c.rounds / 20);
    }
}

// True when the text is valid in the build's encoding (UTF-8 or UTF-16), as
// iconv, a converter of its own, reads it.
bool isValidText(const TChar* text)
{
    const size_t bytes = std::char_traits<TChar>::length(text) * sizeof(TChar);
    iconv_t cd = iconv_open("UTF-32LE", sizeof(TChar) == 1 ? "UTF-8" : "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    std::vector<char> out(bytes * 4 + 4);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(text));
    char* to = out.data();
    size_t inLeft = bytes;
    size_t outLeft = out.size();
    const size_t result = iconv(cd, &in, &inLeft, &to, &outLeft);
    iconv_close(cd);
    return result != static_cast<size_t>(-1) && inLeft == 0;
}

// A refusal is of a data error class and names its reason in valid text.
void expectReadableRefusal(const Exception& e)
{
    EXPECT_TRUE(isDataError(e)) << messageOf(e);
    EXPECT_NE(*e.getMessage(), TChar{});
    EXPECT_TRUE(isValidText(e.getMessage()));
}

// A damaged file is either decoded through to its end or refused readably.
void decodesOrIsRefused(AudioDecoder* created, const Bytes& damaged)
{
    RefPtr<AudioDecoder> decoder(created);
    RefPtr<Stream> source = streamOf(damaged);
    try {
        decoder->attachStream(source.get());
        playThrough(*decoder);
    } catch (const Exception& e) {
        expectReadableRefusal(e);
    }
}

// Loads the bytes the way a sound does, with detection, and returns the
// decoder's in-memory PCM; nullopt (and the refusal checked) when refused.
std::optional<Bytes> loadedPcm(const Bytes& file, AudioFormatKind expected)
{
    RefPtr<Stream> source = streamOf(file);
    try {
        RefPtr<AudioStream> stream(new (MemoryFlag::Engine) AudioStream(nullptr, source.get()));
        stream->startLoading(false);
        EXPECT_EQ(stream->getDecoder()->getFormatKind(), expected);
        return filled(*stream->getDecoder());
    } catch (const Exception& e) {
        expectReadableRefusal(e);
        return std::nullopt;
    }
}

// MPEG data behind junk full of stray headers, at the start of the file or
// after a tag, of lengths from none to past the piece a reader scans at a
// time: it decodes exactly as the stream alone does, streamed and from
// memory, and is recognised by its content. Damaged further, such files
// decode or raise their errors like any other.
TEST(DecoderFuzz, Mp3BehindStraySyncsDecodesAsTheStreamAlone)
{
    struct Base {
        Bytes stream;
        uint32_t rate;
        uint16_t channels;
        Bytes pcm;
    };
    std::vector<Base> bases = {
        {makeMp3(noise(0.3, 44100, 2, 3), {.bitrateKbps = 128, .infoFrame = false}), 44100, 2, {}},
        {makeMp3(noise(0.3, 22050, 1, 4), {.vbrQuality = 4}), 22050, 1, {}},
        {makeMp3(noise(0.3, 48000, 2, 5), {.bitrateKbps = 320, .id3v1 = true}), 48000, 2, {}},
    };
    for (Base& b : bases) {
        b.pcm = Peers::mpg123Decode(b.stream, b.rate, b.channels).pcm;
        ASSERT_FALSE(b.pcm.empty());
    }
    const size_t lengths[] = {0, 1, 3, 4, 17, 418, 1441, 2000, 5000, 65533, 70000};
    std::mt19937 random(20260103);
    for (int round = 0; round < 66; ++round) {
        const Base& base = bases[static_cast<size_t>(round) % bases.size()];
        const size_t length = lengths[static_cast<size_t>(round) % std::size(lengths)] + random() % 3;
        const bool tagged = random() % 2 == 0;
        SCOPED_TRACE(testing::Message()
            << "round " << round << ", " << length << " bytes of junk" << (tagged ? " after a tag" : ""));
        Bytes file = tagged ? id3v2Tag("stray", random() % 40) : Bytes{};
        if (random() % 3 == 0) {
            // Two headers of another stream one of its frames apart, which
            // agree with each other and with nothing after them: 24 kHz and
            // 16 kHz at 8 kbit/s, 32 kHz at 32 kbit/s.
            const std::pair<Bytes, size_t> others[] = {{{0xFF, 0xF3, 0x14, 0xC4}, 24},
                {{0xFF, 0xF3, 0x18, 0xC4}, 36}, {{0xFF, 0xFB, 0x18, 0xC4}, 144}};
            const auto& [header, frameLength] = others[random() % std::size(others)];
            for (int i = 0; i < 2; ++i) {
                file.insert(file.end(), header.begin(), header.end());
                file.resize(file.size() + frameLength - header.size(), 0);
            }
            file.resize(file.size() + 4, 0);
        }
        const Bytes junk = mp3StraySyncs(length, random(), base.stream);
        file.insert(file.end(), junk.begin(), junk.end());
        file.insert(file.end(), base.stream.begin(), base.stream.end());

        try {
            auto decoder = attached<Mp3Decoder>(file);
            EXPECT_EQ(decoder->getSourceFormat().samplesPerSec, base.rate);
            EXPECT_EQ(decoder->getSourceFormat().channels, base.channels);
            EXPECT_EQ(decoder->getOnMemoryPcmBufferSize(), base.pcm.size());
            EXPECT_TRUE(streamed(*decoder, decoder->getBytesPerSecond()) == base.pcm);
            EXPECT_TRUE(filled(*decoder) == base.pcm);
        } catch (const Exception& e) {
            ADD_FAILURE() << "refused: " << messageOf(e);
        }
        const std::optional<Bytes> loaded = loadedPcm(file, AudioFormatKind::Mp3);
        EXPECT_TRUE(loaded && *loaded == base.pcm);

        decodesOrIsRefused(new (MemoryFlag::Engine) Mp3Decoder, mutate(file, random));
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

// WAVE files whose chunks before the data have odd sizes, all with their pad
// bytes or all without, the data of any size (so that its size's low byte
// takes every value): each decodes to exactly its data. An identifier that
// follows an odd chunk without its pad byte is a known one, since an unknown
// one there can be told from the bytes one further on only by its size.
// Damaged further, such files decode or raise their errors like any other.
TEST(DecoderFuzz, WaveOddChunksWithAndWithoutPadDecodeTheirData)
{
    const char* const known[] = {"LIST", "fact", "cue ", "bext", "JUNK", "id3 ", "smpl", "PAD "};
    const struct {
        uint16_t channels;
        SampleFormat format;
        uint32_t frameBytes;
    } layouts[] = {{1, SampleFormat::Pcm8, 1}, {1, SampleFormat::Pcm16, 2}, {2, SampleFormat::Pcm16, 4}};
    std::mt19937 random(20260104);
    for (int round = 0; round < 300; ++round) {
        const auto& layout = layouts[random() % std::size(layouts)];
        const bool pad = random() % 2 == 0;
        std::vector<WaveChunk> chunks = {fmtChunk(layout.channels, 8000, layout.format)};
        bool afterUnpaddedOdd = false;
        for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
            std::string id = known[random() % std::size(known)];
            if (!afterUnpaddedOdd && random() % 2 == 0) {
                for (char& c : id) {
                    c = static_cast<char>(0x20 + random() % 95);
                }
                if (id == "data" || id == "fmt ") {
                    id = "xyzw";
                }
            }
            Bytes payload(random() % 300);
            for (uint8_t& b : payload) {
                b = static_cast<uint8_t>(random());
            }
            afterUnpaddedOdd = !pad && payload.size() % 2 != 0;
            chunks.emplace_back(id, payload);
        }
        Bytes data((random() % 3000) * layout.frameBytes);
        for (size_t i = 0; i < data.size(); ++i) {
            data[i] = i < 16 ? 0 : static_cast<uint8_t>(random());
        }
        chunks.emplace_back("data", data);
        if (random() % 2 == 0) {
            chunks.emplace_back("LIST", Bytes(1 + random() % 40, 0x33));
        }
        const Bytes file = makeRiff(chunks, pad);
        SCOPED_TRACE(testing::Message()
            << "round " << round << ", " << chunks.size() - 2 << " chunks " << (pad ? "with" : "without")
            << " pad bytes, data of " << data.size());

        try {
            auto decoder = attached<WaveDecoder>(file);
            EXPECT_EQ(decoder->getSourceDataSize(), data.size());
            EXPECT_TRUE(streamed(*decoder, 999) == data);
            EXPECT_TRUE(filled(*decoder) == data);
        } catch (const Exception& e) {
            ADD_FAILURE() << "refused: " << messageOf(e);
        }
        EXPECT_TRUE(loadedPcm(file, AudioFormatKind::Wave) == std::optional<Bytes>(data));

        decodesOrIsRefused(new (MemoryFlag::Engine) WaveDecoder,
            random() % 2 ? mutateWaveFields(file, random) : mutate(file, random));
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

// Ogg files at the limits that mutation seldom reaches: setup headers with
// books of every size, streams of one-byte packets that each decode to a
// whole block, and chains of links of other formats, other codecs and
// oversized headers. Each is refused with the format error and a message,
// or it decodes, streamed and in memory, to the same length.

VorbisCodebook randomCodebook(std::mt19937& random)
{
    // Sizes around the bounds of what a decoder builds, and far past them.
    const uint32_t entryChoices[] = {1, 2, 255, 6561, 16384, 16385, 131072, 800000, 0xFFFFFF};
    const uint32_t dimensionChoices[] = {1, 2, 8, 16, 17, 1028, 1029, 65535};
    VorbisCodebook book;
    book.entries =
        random() % 4 == 0 ? 1 + random() % 20000 : entryChoices[random() % std::size(entryChoices)];
    book.dimensions =
        random() % 4 == 0 ? 1 + random() % 65535 : dimensionChoices[random() % std::size(dimensionChoices)];
    book.lookupType = random() % 3;
    book.valueBits = 1 + random() % 3;
    // Values of a lookup type 2 book are written one by one: half a million
    // at most, which is past what a decoder takes.
    while (book.lookupType == 2 && uint64_t{book.entries} * book.dimensions > (uint64_t{1} << 19)) {
        book.dimensions = std::max<uint32_t>(1, book.dimensions / 16);
        book.entries = std::max<uint32_t>(1, book.entries / 2);
    }
    return book;
}

Bytes withRandomCodebooks(const Bytes& ogg, std::mt19937& random)
{
    std::vector<VorbisCodebook> books(1 + random() % 12);
    for (VorbisCodebook& book : books) {
        book = randomCodebook(random);
    }
    return oggWithExtraCodebooks(ogg, books);
}

TEST(DecoderFuzz, OggAtTheLimitsIsRefusedOrDecodesToOneLength)
{
    std::mt19937 random(20270103);
    const Bytes mono = makeOgg(noise(0.2, 8000, 1, 3), {.serial = 1});
    const Bytes stereo = makeOgg(noise(0.2, 22050, 2, 4), {.serial = 2});
    const Bytes other = makeOgg(noise(0.15, 8000, 1, 5), {.serial = 3});
    const std::vector<size_t> otherPages = oggPageOffsets(other);
    const Bytes cutInHeaders(
        other.begin(), other.begin() + static_cast<std::ptrdiff_t>(otherPages.at(1) + 20));
    // Another codec's two header pages.
    const Bytes opus = [] {
        std::vector<OggPacket> packets{
            {Bytes{'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2, 0, 0, 0x80, 0xBB, 0, 0, 0, 0, 0}},
            {Bytes{'O', 'p', 'u', 's', 'T', 'a', 'g', 's', 0, 0, 0, 0, 0, 0, 0, 0}}};
        Bytes file = oggOfPackets(packets, 9);
        return file;
    }();

    // Set by each make: the file was damaged after it was made. vorbisfile
    // may seek back to the start of a damaged one elsewhere than where it
    // opened it, so the two decodes of it need not agree.
    bool damaged = false;
    struct LimitClass {
        const char* name;
        std::function<Bytes()> make;
        int rounds;
    };
    const LimitClass classes[] = {
        {"codebook sizes", [&] { return withRandomCodebooks(random() % 2 ? mono : stereo, random); }, 40},
        {"packet counts",
            [&] {
                // Layouts the encoder sets itself up for without leaking (it
                // does for 5.1 at 44.1 and 48 kHz).
                const uint16_t channelCounts[] = {1, 2, 3, 8};
                const uint32_t rates[] = {22050, 44100, 48000};
                const uint16_t channels = channelCounts[random() % std::size(channelCounts)];
                Bytes bomb = makeOggOfSilentBlocks(channels, rates[random() % std::size(rates)],
                    1 + random() % 150, static_cast<int>(random() % 100));
                damaged = random() % 3 == 0;
                return damaged ? mutateOggFields(bomb, random) : bomb;
            },
            30},
        {"residue maps",
            [&] {
                // Classification books of every size, numbered by up to
                // all the residues a header holds.
                const uint32_t entryChoices[] = {4, 100, 4096, 16384};
                const uint32_t dimensionChoices[] = {1, 2, 8, 14};
                const VorbisCodebook classBook{
                    .dimensions = dimensionChoices[random() % 4], .entries = entryChoices[random() % 4]};
                const VorbisResidue residue{1 + static_cast<uint32_t>(random() % 64), 0};
                const std::vector<VorbisResidue> residues(1 + random() % 64, residue);
                return oggWithSetupHeader(random() % 2 ? mono : stereo,
                    vorbisSetupHeader({classBook}, residues), 1 + random() % 200);
            },
            30},
        {"chain links",
            [&] {
                const Bytes* pool[] = {&mono, &stereo, &other, &cutInHeaders, &opus};
                Bytes chain;
                for (int links = 2 + random() % 3; links > 0; --links) {
                    const Bytes& link = *pool[random() % std::size(pool)];
                    const Bytes piece = random() % 5 == 0
                        ? withRandomCodebooks(&link == &opus || &link == &cutInHeaders ? mono : link, random)
                        : link;
                    chain.insert(chain.end(), piece.begin(), piece.end());
                }
                damaged = random() % 4 == 0;
                if (damaged) {
                    chain = random() % 2 ? mutateOggFields(chain, random) : mutate(chain, random);
                    refreshOggChecksums(chain);
                }
                return chain;
            },
            80},
    };
    for (const LimitClass& c : classes) {
        SCOPED_TRACE(c.name);
        int accepted = 0;
        int refused = 0;
        for (int round = 0; round < c.rounds; ++round) {
            SCOPED_TRACE(round);
            damaged = false;
            const Bytes file = c.make();
            RefPtr<Stream> source = streamOf(file);
            try {
                RefPtr<OggDecoder> decoder(new (MemoryFlag::Engine) OggDecoder);
                decoder->attachStream(source.get());
                const uint32_t announced = decoder->getOnMemoryPcmBufferSize();
                ASSERT_LE(announced, 256u << 20);
                const Bytes pieces = streamed(*decoder, decoder->getBytesPerSecond());
                EXPECT_LE(pieces.size(), announced);
                if (announced <= (16u << 20)) {
                    const Bytes whole = filled(*decoder);
                    EXPECT_EQ(decoder->getOnMemoryPcmBufferSize(), whole.size());
                    if (!damaged) {
                        EXPECT_EQ(whole.size(), pieces.size());
                    }
                }
                ++accepted;
            } catch (const Exception& e) {
                expectReadableRefusal(e);
                ++refused;
            }
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
        // Both outcomes come up.
        EXPECT_GT(accepted, 0);
        EXPECT_GT(refused, 0);
    }
}

} // namespace
} // namespace Nerova::Test
