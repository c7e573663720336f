// Damaged files: every decoder either decodes them or raises one of its
// error classes, and a streaming pass over what it accepted always ends.
// Run under the sanitizers to catch what a plain run cannot see.
#include "DecoderTestSupport.h"

#include <Nerova/Audio/AudioStream.h>
#include <Nerova/Audio/Mp3Decoder.h>
#include <Nerova/Audio/OggDecoder.h>
#include <Nerova/Audio/WaveDecoder.h>

#include <gtest/gtest.h>

#include <functional>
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
        {"MP3 VBR", [&] { return makeMp3(tone, {.vbrQuality = 3}); }, [] { return new (MemoryFlag::Engine) Mp3Decoder; }},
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

}  // namespace
}  // namespace Nerova::Test
