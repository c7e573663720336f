// The limit on a whole in-memory decode that every PCM decoder shares (a cap,
// and below it a bound that grows with the sound's data), and the playing
// modes around it: a sound past it streams where the engine chooses the mode
// and is refused where only memory will do.
#include "AudioTestSupport.h"
#include "support/DecoderTestSupport.h"

#include <Nerova/Audio/Mp3Decoder.h>
#include <Nerova/Audio/OggDecoder.h>
#include <Nerova/Audio/PcmAudioDecoder.h>
#include <Nerova/Audio/WaveDecoder.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

namespace Nerova::AudioTests {
namespace {

using namespace Fixtures;
using Nerova::Test::messageOf;

constexpr std::uint32_t Cap = PcmAudioDecoder::MaxOnMemoryPcmSize;
constexpr std::uint32_t MB = 1u << 20;

// 8 channels of one-byte packets that decode to 4096 frames each: 64 kB of
// PCM per packet, so 4,200 of them are past the cap.
Bytes oggBomb(std::size_t packets = 4200) { return makeOggOfSilentBlocks(8, 44100, packets); }

// The bomb with its comment header made `padding` bytes longer: data that
// allows more PCM, for the bound between the floor and the cap.
Bytes paddedOggBomb(std::size_t packets, std::size_t padding)
{
    std::vector<OggPacket> stream = oggPackets(oggBomb(packets));
    const Bytes padded = makeOgg(silence(0.05, 44100, 8), {.comments = {"PAD=" + std::string(padding, 'x')}});
    stream.at(1) = oggPackets(padded).at(1);
    return oggOfPackets(stream);
}

// `links` copies of five seconds of music at the lowest Vorbis quality, 44.1
// kHz stereo, chained one after the other as one sound.
Bytes lowQualityOggChain(int links)
{
    const Bytes link = makeOgg(musicLike(5.0, 44100, 2, 11), {.quality = -0.1f});
    Bytes chain;
    for (int i = 0; i < links; ++i) {
        Bytes copy = link;
        for (const std::size_t page : oggPageOffsets(copy)) {
            copy[page + 14] = static_cast<std::uint8_t>(i + 1); // the serial's low byte
        }
        refreshOggChecksums(copy);
        chain.insert(chain.end(), copy.begin(), copy.end());
    }
    return chain;
}

// `pieces` MP3 files of five seconds of music at 32 kbps, 48 kHz stereo (the
// most PCM per byte MPEG-1 gives), one after the other.
Bytes lowBitrateMp3(int pieces)
{
    const Bytes piece = makeMp3(musicLike(5.0, 48000, 2, 11), {.bitrateKbps = 32, .infoFrame = false});
    Bytes file;
    for (int i = 0; i < pieces; ++i) {
        file.insert(file.end(), piece.begin(), piece.end());
    }
    return file;
}

// A 16-bit stereo WAVE whose data chunk holds `dataSize` bytes of zeros.
RefPtr<Stream> hugeWave(std::uint32_t dataSize = 300u << 20)
{
    const Bytes header =
        makeRiff({fmtChunk(2, 44100, SampleFormat::Pcm16), WaveChunk("data", {}, dataSize)}, true);
    return RefPtr<Stream>(new (MemoryFlag::Engine)
            Nerova::Test::ZeroTailStream(header, static_cast<std::int64_t>(header.size()) + dataSize));
}

// One 96-byte frame of a 32 kbps 48 kHz stereo MP3 of silence, 60,000 times:
// 5.8 MB that decode to 276 MB.
Bytes longMp3()
{
    const Bytes sample = makeMp3(silence(1.0, 48000, 2), {.bitrateKbps = 32, .infoFrame = false});
    constexpr std::size_t FrameSize = 144 * 32000 / 48000;
    const std::size_t first = 20 * FrameSize;
    Bytes file;
    file.reserve(60000 * FrameSize);
    for (int i = 0; i < 60000; ++i) {
        file.insert(file.end(), sample.begin() + first, sample.begin() + first + FrameSize);
    }
    return file;
}

struct CapCase {
    const char* name;
    std::function<RefPtr<Stream>()> source;
    std::function<AudioDecoder*()> decoder;
    std::uint32_t limit; // what the message names
};

AudioDecoder* newOgg() { return new (MemoryFlag::Engine) OggDecoder; }
AudioDecoder* newWave() { return new (MemoryFlag::Engine) WaveDecoder; }
AudioDecoder* newMp3() { return new (MemoryFlag::Engine) Mp3Decoder; }

TEST(OnMemoryCap, LimitGrowsWithTheDataBetweenTheFloorAndTheCap)
{
    const struct {
        std::uint64_t encoded;
        std::uint32_t limit;
    } cases[] = {
        {0, 64 * MB},
        {13 * 1024, 64 * MB},
        {256 * 1024, 64 * MB},
        {300 * 1024, 75 * MB},
        {1000 * 1024, 250 * MB},
        {1 * MB, Cap},
        {5 * MB, Cap},
        {std::uint64_t{1} << 32, Cap},
        {UINT64_MAX, Cap},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(PcmAudioDecoder::onMemoryPcmLimit(c.encoded), c.limit);
    }
}

TEST(OnMemoryCap, RealLowBitrateFilesFitAndBombsUnderTheCapDoNot)
{
    const struct {
        const char* name;
        std::function<RefPtr<Stream>()> source;
        std::function<AudioDecoder*()> decoder;
        std::uint32_t minPcm; // what the case is made to decode to at least
        bool fits;
    } cases[] = {
        // Seven minutes of real audio, far past the floor.
        {"Ogg, 7 min of music at the lowest quality",
            [] { return Nerova::Test::streamOf(lowQualityOggChain(84)); }, newOgg, 70 * MB, true},
        {"MP3, 7 min of music at 32 kbps", [] { return Nerova::Test::streamOf(lowBitrateMp3(84)); }, newMp3,
            75 * MB, true},
        {"WAVE of 200 MB", [] { return hugeWave(200 * MB); }, newWave, 200 * MB, true},
        // Kilobytes that decode to a lot: up to the floor and no further.
        {"Ogg bomb of 5 kB to 56 MB", [] { return Nerova::Test::streamOf(oggBomb(900)); }, newOgg, 56 * MB,
            true},
        {"Ogg bomb of 6 kB to 68 MB", [] { return Nerova::Test::streamOf(oggBomb(1100)); }, newOgg, 68 * MB,
            false},
        {"Ogg bomb of 13 kB to 243 MB", [] { return Nerova::Test::streamOf(oggBomb(3900)); }, newOgg,
            243 * MB, false},
        // Between the floor and the cap, the data's own size decides.
        {"Ogg bomb of 400 kB to 97 MB",
            [] { return Nerova::Test::streamOf(paddedOggBomb(1560, 400 * 1024)); }, newOgg, 97 * MB, true},
        {"Ogg bomb of 400 kB to 105 MB",
            [] { return Nerova::Test::streamOf(paddedOggBomb(1680, 400 * 1024)); }, newOgg, 104 * MB, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<AudioDecoder> decoder(c.decoder());
        RefPtr<Stream> source = c.source();
        decoder->attachStream(source.get());
        ASSERT_GE(decoder->getOnMemoryPcmBufferSize(), c.minPcm);
        EXPECT_EQ(PcmAudioDecoder::fitsInMemory(*decoder), c.fits);
        if (c.fits) {
            EXPECT_NO_THROW(PcmAudioDecoder::checkOnMemorySize(*decoder));
        } else {
            EXPECT_THROW(PcmAudioDecoder::checkOnMemorySize(*decoder), InvalidOperationException);
            EXPECT_THROW(decoder->fillOnMemoryBuffer(), InvalidOperationException);
            EXPECT_EQ(decoder->getOnMemoryPcmBuffer(), nullptr);
        }
    }
}

TEST(OnMemoryCap, EveryPcmDecoderRefusesAWholeDecodePastItAndStillStreams)
{
    const CapCase cases[] = {
        {"Ogg of 4,200 silent long blocks", [] { return Nerova::Test::streamOf(oggBomb()); }, newOgg,
            64 * MB},
        {"WAVE of 300 MB", [] { return hugeWave(); }, newWave, Cap},
        {"MP3 of 60,000 frames", [] { return Nerova::Test::streamOf(longMp3()); }, newMp3, Cap},
    };
    for (const CapCase& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<AudioDecoder> decoder(c.decoder());
        RefPtr<Stream> source = c.source();
        decoder->attachStream(source.get());
        const std::uint32_t size = decoder->getOnMemoryPcmBufferSize();
        ASSERT_GT(size, Cap);
        try {
            decoder->fillOnMemoryBuffer();
            ADD_FAILURE() << "decoded into memory";
        } catch (const InvalidOperationException& e) {
            const std::string message = messageOf(e);
            EXPECT_NE(message.find("the sound decodes to " + std::to_string(size) +
                          " bytes of pcm, more than the " + std::to_string(c.limit) +
                          " bytes a sound played from memory may hold. play it streamed."),
                std::string::npos)
                << message;
        }
        EXPECT_EQ(decoder->getOnMemoryPcmBuffer(), nullptr);
        EXPECT_EQ(decoder->getOnMemoryPcmBufferSize(), size);
        // Streamed, the same sound plays.
        std::vector<std::uint8_t> buffer(decoder->getBytesPerSecond());
        std::uint32_t used = 0, written = 0;
        decoder->readPcm(0, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &used, &written);
        EXPECT_GT(used, 0u);
        EXPECT_GT(written, 0u);
    }
}

class OnMemoryCapSound : public AudioManagerTest { };

TEST_F(OnMemoryCapSound, StreamsWhereTheEngineChoosesTheMode)
{
    // Under the cap, and yet far more than its data can hold.
    Sound* sound = memorySound(oggBomb(3900));
    // Whatever the limit of the automatic choice is.
    EXPECT_EQ(ChoosePlayerType(SoundPlayingMode::Auto, sound->getAudioStream(), UINT32_MAX),
        SoundPlayingMode::Streaming);
    EXPECT_EQ(
        ChoosePlayerType(SoundPlayingMode::Auto, sound->getAudioStream(), m_manager->getOnMemoryLimit()),
        SoundPlayingMode::Streaming);
    sound->play();
    run(0.2);
    EXPECT_EQ(sound->getPlayingState(), PlayingState::Playing);
    EXPECT_EQ(sound->getAudioStream()->getDecoder()->getOnMemoryPcmBuffer(), nullptr);
    sound->release();
}

TEST_F(OnMemoryCapSound, IsRefusedWhereOnlyMemoryWillDo)
{
    // A sound effect made from a loaded sound is refused at once.
    // Under the cap, and yet far more than its data can hold.
    Sound* sound = memorySound(oggBomb(3900));
    EXPECT_THROW(gameAudio().playSEFromSound(sound, 1.0f, 1.0f), InvalidOperationException);
    sound->release();

    // A sound asked to play from memory gets no player.
    Sound* onMemory = memorySound(oggBomb(3900), true);
    onMemory->setPlayingMode(SoundPlayingMode::OnMemory);
    waitUntilLoaded(onMemory);
    EXPECT_THROW(onMemory->createAudioPlayerSync(), InvalidOperationException);
    EXPECT_EQ(onMemory->getAudioStream()->getDecoder()->getOnMemoryPcmBuffer(), nullptr);
    onMemory->release();
}

} // namespace
} // namespace Nerova::AudioTests
