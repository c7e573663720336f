// The cap on a whole in-memory decode that every PCM decoder shares, and the
// playing modes around it: a sound past it streams where the engine chooses
// the mode and is refused where only memory will do.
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

// Bytes given, then zeros up to a length: a long file that takes no memory.
class ZeroTailStream : public Stream {
public:
    ZeroTailStream(Bytes head, std::int64_t length) : m_head(std::move(head)), m_length(length) { }

    bool canRead() const override { return true; }
    bool canWrite() const override { return false; }
    std::int64_t getLength() override { return m_length; }
    std::int64_t getPosition() override { return m_position; }
    std::size_t read(void* buffer, std::size_t byteCount) override
    {
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(byteCount, m_length - m_position));
        auto* out = static_cast<std::uint8_t*>(buffer);
        for (std::size_t i = 0; i < count; ++i) {
            const auto at = static_cast<std::size_t>(m_position) + i;
            out[i] = at < m_head.size() ? m_head[at] : 0;
        }
        m_position += static_cast<std::int64_t>(count);
        return count;
    }
    void write(const void*, std::size_t) override { NR_THROW(InvalidOperationException); }
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override
    {
        const std::int64_t base = origin == SeekOrigin::Begin ? 0
            : origin == SeekOrigin::Current                   ? m_position
                                                              : m_length;
        m_position = std::clamp<std::int64_t>(base + offset, 0, m_length);
        return m_position;
    }
    void flush() override { }

private:
    Bytes m_head;
    std::int64_t m_length;
    std::int64_t m_position = 0;
};

// 8 channels of one-byte packets that decode to 4096 frames each: 16 times
// the packets' count in kilobytes, past the cap.
Bytes oggBomb() { return makeOggOfSilentBlocks(8, 44100, 4200); }

// A 16-bit stereo WAVE whose data chunk holds 300 MB of zeros.
RefPtr<Stream> hugeWave()
{
    constexpr std::uint32_t dataSize = 300u << 20;
    const Bytes header =
        makeRiff({fmtChunk(2, 44100, SampleFormat::Pcm16), WaveChunk("data", {}, dataSize)}, true);
    return RefPtr<Stream>(new ZeroTailStream(header, static_cast<std::int64_t>(header.size()) + dataSize));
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
};

TEST(OnMemoryCap, EveryPcmDecoderRefusesAWholeDecodePastItAndStillStreams)
{
    const CapCase cases[] = {
        {"Ogg of 4,200 silent long blocks", [] { return Nerova::Test::streamOf(oggBomb()); },
            [] { return new (MemoryFlag::Engine) OggDecoder; }},
        {"WAVE of 300 MB", hugeWave, [] { return new (MemoryFlag::Engine) WaveDecoder; }},
        {"MP3 of 60,000 frames", [] { return Nerova::Test::streamOf(longMp3()); },
            [] { return new (MemoryFlag::Engine) Mp3Decoder; }},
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
            EXPECT_NE(
                message.find("the sound decodes to " + std::to_string(size) +
                    " bytes of pcm, more than the 268435456 bytes a sound played from memory may hold."),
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
    Sound* sound = memorySound(oggBomb());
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
    Sound* sound = memorySound(oggBomb());
    EXPECT_THROW(gameAudio().playSEFromSound(sound, 1.0f, 1.0f), InvalidOperationException);
    sound->release();

    // A sound asked to play from memory gets no player.
    Sound* onMemory = memorySound(oggBomb(), true);
    onMemory->setPlayingMode(SoundPlayingMode::OnMemory);
    waitUntilLoaded(onMemory);
    EXPECT_THROW(onMemory->createAudioPlayerSync(), InvalidOperationException);
    EXPECT_EQ(onMemory->getAudioStream()->getDecoder()->getOnMemoryPcmBuffer(), nullptr);
    onMemory->release();
}

} // namespace
} // namespace Nerova::AudioTests
