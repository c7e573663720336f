#include "OutputTestRig.h"

#include <Nerova/Audio/AudioStream.h>
#include <Nerova/IO/MemoryStream.h>

#include "support/AudioFixtures.h"
#include "support/ResourceLimits.h"

#include <Nerova/Audio/XAudio2/StreamReadAhead.h>
#include <Nerova/Base/Exception.h>

using namespace OutputTest;
namespace Fx = Nerova::Fixtures;

namespace {

// Signals and rig share this rate, so one source frame is expected to come out as one output
// frame.
constexpr uint32_t Rate = 44100;

// An audio stream over file bytes, loaded at once.
RefPtr<AudioStream> streamOf(const Fx::Bytes& file)
{
    RefPtr<MemoryStream> source(new MemoryStream(file.data(), file.size(), true));
    RefPtr<AudioStream> stream(new AudioStream(nullptr, source.get()));
    stream->startLoading(false, nullptr);
    EXPECT_TRUE(stream->checkLoaded());
    return stream;
}

// The RefPtr takes over the raw pointer. In the tests it is declared after the rig and the stream,
// so the player's reference is dropped first.
RefPtr<AudioPlayer> playerFor(OutputRig& rig, AudioStream* stream, SoundPlayingMode mode)
{
    return RefPtr<AudioPlayer>(rig.device()->createAudioPlayer(stream, false, mode));
}

// The frames a loop (begin, length; 0 to the end) plays, for `frames` frames.
std::vector<int16_t> looped(
    const int16_t* pcm, uint32_t dataFrames, uint32_t begin, uint32_t length, size_t frames)
{
    // A length that reaches past the data is cut at its end. For the Ogg test, begin 30000 and
    // length 63200 give end 93200, the same as length 0 would.
    const uint32_t end = length == 0 ? dataFrames : std::min(dataFrames, begin + length);
    std::vector<int16_t> out;
    for (size_t t = 0; t < frames; ++t) {
        // The part before the loop plays once, then the position wraps: with begin 30000 and end
        // 93200, t = 93200 gives 30000 and t = 93201 gives 30001. The end must lie after begin, or
        // the modulo divides by zero.
        const size_t f = t < end ? t : begin + (t - begin) % (end - begin);
        out.push_back(pcm[f * 2]);
        out.push_back(pcm[f * 2 + 1]);
    }
    return out;
}

TEST(AudioStreamPlayback, WaveFilePlaysItsPcmExactlyThroughBothPlayers)
{
    const Fx::Signal tone = Fx::noise(1.7, Rate, 2, 7, 0.4);
    const Fx::Bytes wave = Fx::makeWave(tone, {.format = Fx::SampleFormat::Pcm16});
    const Fx::Bytes pcm = Fx::encodeSamples(tone, Fx::SampleFormat::Pcm16);
    const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
    // Counts single 16-bit samples of both channels, so count / 2 is the number of frames.
    const size_t count = pcm.size() / 2;
    for (SoundPlayingMode mode : {SoundPlayingMode::OnMemory, SoundPlayingMode::Streaming}) {
        SCOPED_TRACE(int(mode));
        OutputRig rig(Rate);
        RefPtr<AudioStream> stream = streamOf(wave);
        RefPtr<AudioPlayer> player = playerFor(rig, stream.get(), mode);
        EXPECT_EQ(player->getAudioStream(), stream.get());
        player->play();
        // Runs a tenth of a second past the end, so that the silence and the stop after the last
        // frame are checked too.
        const auto out = rig.run(count / 2 + Rate / 10, {player.get()});
        // Dividing a 16-bit value by a power of two is exact in a float (16384 gives 0.5, -32768
        // gives -1), so equality needs no tolerance.
        for (size_t i = 0; i < count; ++i) ASSERT_EQ(out[i], float(samples[i]) / 32768.0f) << "sample " << i;
        for (size_t i = count; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << "sample " << i;
        EXPECT_FALSE(player->isPlaying());
    }
}

TEST(AudioStreamPlayback, OggLoopCommentsLoopTheSameThroughBothPlayers)
{
    // The usual loop of a piece of music: from its start comment to the end
    // of the data, several passes.
    const uint32_t frames = Rate * 2 + 5000;
    const uint32_t loopStart = 30000;
    const Fx::Signal music = Fx::multiSine({220.0, 330.0}, double(frames) / Rate, Rate, 0.3);
    const Fx::Bytes ogg = Fx::makeOgg(music, {.comments = Fx::loopComments(loopStart, frames - loopStart)});
    // 308700 frames: the data plays once to frame 93200, then the loop of 63200 frames repeats
    // three times in full and part of a fourth.
    const size_t rendered = Rate * 7;

    std::vector<std::vector<float>> outs;
    std::vector<int16_t> expected;
    for (SoundPlayingMode mode : {SoundPlayingMode::OnMemory, SoundPlayingMode::Streaming}) {
        SCOPED_TRACE(int(mode));
        OutputRig rig(Rate);
        RefPtr<AudioStream> stream = streamOf(ogg);
        RefPtr<AudioPlayer> player = playerFor(rig, stream.get(), mode);
        EXPECT_EQ(player->getLoopBegin(), loopStart);
        // Another range goes in first; without it, the reset to 0, 0 could do nothing and the
        // checks below would still pass.
        player->setLoopRange(1, 2);
        player->setLoopRange(0, 0); // the file's own loop again
        EXPECT_EQ(player->getLoopBegin(), loopStart);
        EXPECT_EQ(player->getLoopLength(), frames - loopStart);
        player->setLoopEnabled(true);
        player->play();
        outs.push_back(rig.run(rendered, {player.get()}));
        EXPECT_TRUE(player->isPlaying());
        // Ogg is lossy, so the expected samples come from the decoder's own PCM and not from the
        // signal. Four bytes make one 16-bit stereo frame. The samples are copied, so they outlast
        // this pass.
        if (mode == SoundPlayingMode::OnMemory) {
            AudioDecoder* d = stream->getDecoder();
            expected = looped(static_cast<const int16_t*>(d->getOnMemoryPcmBuffer()),
                d->getOnMemoryPcmBufferSize() / 4, loopStart, frames - loopStart, rendered);
        }
    }
    // The modes run in the order on-memory, streaming, so outs[0] is the on-memory output.
    ASSERT_EQ(outs[0].size(), outs[1].size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(outs[0][i], float(expected[i]) / 32768.0f) << "on-memory, sample " << i;
        ASSERT_EQ(outs[1][i], outs[0][i]) << "streaming, sample " << i;
    }
}

TEST(AudioStreamPlayback, StreamedLoopsOfAnyLengthAndPlaceAreTheInMemoryLoop)
{
    // One second of PCM fills a streaming buffer. Loops from a single frame
    // to longer than a buffer, starting or ending just before, on and just
    // after a buffer edge: every seam must be fed in time, so the streamed
    // render is the in-memory loop sample for sample.
    const uint32_t edge = Rate;
    const uint32_t dataFrames = 2 * edge + edge / 2;
    const Fx::Signal music = Fx::musicLike(double(dataFrames) / Rate, Rate, 2, 11);
    const struct {
        const char* name;
        Fx::Bytes file;
    } formats[] = {
        {"WAVE", Fx::makeWave(music, {.format = Fx::SampleFormat::Pcm16})},
        {"Ogg", Fx::makeOgg(music)},
    };
    for (const auto& format : formats) {
        RefPtr<AudioStream> memory = streamOf(format.file);
        AudioDecoder* d = memory->getDecoder();
        d->fillOnMemoryBuffer();
        const auto* pcm = static_cast<const int16_t*>(d->getOnMemoryPcmBuffer());
        const uint32_t frames = d->getOnMemoryPcmBufferSize() / 4;
        ASSERT_GE(frames, 2 * edge + 20);
        RefPtr<AudioStream> streamed = streamOf(format.file);
        for (uint32_t length : {1u, 2u, 199u, 300u, 4800u, 48020u}) {
            for (int offset : {-10, 0, 10}) {
                for (bool startAtEdge : {true, false}) {
                    // A loop that starts near the first edge, or one that
                    // ends near the second.
                    const uint32_t begin = startAtEdge ? uint32_t(int(edge) + offset)
                                                       : uint32_t(int(2 * edge) + offset) - length;
                    SCOPED_TRACE(std::string(format.name) + ": " + std::to_string(length) + " frames from " +
                        std::to_string(begin));
                    const size_t rendered = begin + length + std::max<size_t>(2 * length, edge / 2);
                    const std::vector<int16_t> expected = looped(pcm, frames, begin, length, rendered);
                    OutputRig rig(Rate);
                    RefPtr<AudioPlayer> player = playerFor(rig, streamed.get(), SoundPlayingMode::Streaming);
                    player->setLoopRange(begin, length);
                    player->setLoopEnabled(true);
                    player->play();
                    const auto out = rig.run(rendered, {player.get()});
                    for (size_t i = 0; i < expected.size(); ++i)
                        ASSERT_EQ(out[i], float(expected[i]) / 32768.0f) << "frame " << i / 2;
                    EXPECT_TRUE(player->isPlaying());
                }
            }
        }
    }
}

} // namespace

namespace {

TEST(AudioStreamPlayback, DataThatEndsInBytesWithoutSoundEndsOrLoopsWithoutAnError)
{
    // Bytes after the last MP3 frame that are no frame (stray zeros, noise)
    // belong to the data but decode to nothing: the stream ends there, or
    // loops, as the in-memory sound does, and that is no read failure.
    const Fx::Signal music = Fx::multiSine({220.0, 330.0}, 2.5, Rate, 0.3);
    const Fx::Bytes mp3 = Fx::makeMp3(music);
    Fx::Bytes zeros = mp3;
    zeros.insert(zeros.end(), 700, 0);
    Fx::Bytes noise = mp3;
    for (int i = 0; i < 700; ++i) noise.push_back(uint8_t(i * 37 % 251 & 0x7F));
    for (const Fx::Bytes* file : {&zeros, &noise}) {
        for (bool loop : {false, true}) {
            SCOPED_TRACE(std::string(file == &zeros ? "zeros" : "noise") + (loop ? ", looping" : ""));
            std::vector<std::vector<float>> outs;
            for (SoundPlayingMode mode : {SoundPlayingMode::OnMemory, SoundPlayingMode::Streaming}) {
                OutputRig rig(Rate);
                RefPtr<AudioStream> stream = streamOf(*file);
                RefPtr<AudioPlayer> player = playerFor(rig, stream.get(), mode);
                player->setLoopEnabled(loop);
                player->play();
                EXPECT_NO_THROW(outs.push_back(rig.run(Rate * 6, {player.get()})));
                EXPECT_EQ(player->isPlaying(), loop);
            }
            ASSERT_EQ(outs.size(), 2u);
            for (size_t i = 0; i < outs[0].size(); ++i) ASSERT_EQ(outs[1][i], outs[0][i]) << "sample " << i;
        }
    }
}

TEST(AudioStreamPlayback, Mp3LoopRangeLoopsTheSameThroughBothPlayers)
{
    // MP3 source positions are compressed bytes, not PCM bytes: the streamed
    // loop must still find its start and end by the PCM it decoded.
    const uint32_t frames = Rate * 2 + 5000;
    const Fx::Signal music = Fx::multiSine({220.0, 330.0}, double(frames) / Rate, Rate, 0.3);
    const Fx::Bytes mp3 = Fx::makeMp3(music);
    // The loop start lies in the second streaming buffer.
    const uint32_t loopStart = 50000;
    // The loop ends at frame 90000, short of the 93200 frames generated, so the wrap must come
    // before the data runs out.
    const uint32_t loopLength = 40000;
    const size_t rendered = Rate * 5;

    std::vector<std::vector<float>> outs;
    for (SoundPlayingMode mode : {SoundPlayingMode::OnMemory, SoundPlayingMode::Streaming}) {
        SCOPED_TRACE(int(mode));
        OutputRig rig(Rate);
        RefPtr<AudioStream> stream = streamOf(mp3);
        RefPtr<AudioPlayer> player = playerFor(rig, stream.get(), mode);
        player->setLoopRange(loopStart, loopLength);
        player->setLoopEnabled(true);
        player->play();
        outs.push_back(rig.run(rendered, {player.get()}));
    }
    ASSERT_EQ(outs[0].size(), outs[1].size());
    // Only agreement between the players is checked here; the decoded PCM itself is not compared
    // with anything.
    for (size_t i = 0; i < outs[0].size(); ++i) ASSERT_EQ(outs[1][i], outs[0][i]) << "sample " << i;
}

TEST(AudioStreamPlayback, Mp3LoopsLongerThanABufferWrapToTheInMemoryLoop)
{
    // An MP3 frame takes bits from the frames before it and overlaps their
    // sound, so the decoder's state at a loop start is that of the frames
    // before it, not of those before the loop end. Every wrap of a loop too
    // long to be kept in memory decodes the same PCM as the first pass did:
    // to the start of the data, and to a begin just by a buffer edge.
    const uint32_t frames = Rate * 2 + Rate / 2;
    const Fx::Bytes mp3 = Fx::makeMp3(Fx::musicLike(double(frames) / Rate, Rate, 2, 7));
    const struct {
        uint32_t begin;
        uint32_t length;
    } loops[] = {
        {0, 0},
        {0, frames},
        {1, 0},
        {Rate - 10, 48020},
        {Rate + 10, Rate},
        {1000, 0xFFFFFFFFu},
    };
    for (const auto& loop : loops) {
        SCOPED_TRACE(std::to_string(loop.begin) + ", " + std::to_string(loop.length));
        std::vector<std::vector<float>> outs;
        for (SoundPlayingMode mode : {SoundPlayingMode::OnMemory, SoundPlayingMode::Streaming}) {
            OutputRig rig(Rate);
            RefPtr<AudioStream> stream = streamOf(mp3);
            RefPtr<AudioPlayer> player = playerFor(rig, stream.get(), mode);
            player->setLoopRange(loop.begin, loop.length);
            player->setLoopEnabled(true);
            player->play();
            outs.push_back(rig.run(Rate * 6, {player.get()}));
        }
        ASSERT_EQ(outs[0].size(), outs[1].size());
        for (size_t i = 0; i < outs[0].size(); ++i) ASSERT_EQ(outs[1][i], outs[0][i]) << "frame " << i / 2;
    }
}

// Two streamed sounds of one file share its decoder (the cache gives both the
// same data): a BGM restarted with a crossfade, a BGS over the BGM. Each
// plays as if it were alone, also when the other starts or restarts between
// two of its reads.
TEST(AudioStreamPlayback, StreamedSoundsSharingAnMp3DecoderEachPlayAsAlone)
{
    const Fx::Bytes mp3 = Fx::makeMp3(Fx::musicLike(4.0, Rate, 2, 31));
    const size_t frames = Rate * 6;
    // Frames at which the players start: the second starts and the first
    // restarts while the other is between reads.
    const struct {
        size_t first;
        size_t second;
        size_t firstAgain;
    } cases[] = {
        {0, Rate / 2 + 123, frames},
        {0, Rate + Rate / 3, Rate * 2 + 77},
    };
    // One player at half level, started (and restarted) at those frames.
    auto renderAlone = [&](std::initializer_list<size_t> starts, bool loop) {
        OutputRig rig(Rate);
        RefPtr<AudioStream> stream = streamOf(mp3);
        RefPtr<AudioPlayer> player = playerFor(rig, stream.get(), SoundPlayingMode::Streaming);
        player->setVolume(0.5f);
        player->setLoopEnabled(loop);
        std::vector<float> out;
        for (size_t start : starts) {
            const auto before = rig.run(start - out.size() / 2, {player.get()});
            out.insert(out.end(), before.begin(), before.end());
            player->play();
        }
        const auto rest = rig.run(frames - out.size() / 2, {player.get()});
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    };
    for (const auto& c : cases) {
        for (bool loop : {false, true}) {
            SCOPED_TRACE(std::to_string(c.second) + (loop ? ", looping" : ""));
            const auto first = renderAlone({c.first, c.firstAgain}, loop);
            const auto second = renderAlone({c.second}, loop);

            OutputRig rig(Rate);
            RefPtr<AudioStream> stream = streamOf(mp3);
            RefPtr<AudioPlayer> players[2] = {playerFor(rig, stream.get(), SoundPlayingMode::Streaming),
                playerFor(rig, stream.get(), SoundPlayingMode::Streaming)};
            for (auto& player : players) {
                player->setVolume(0.5f);
                player->setLoopEnabled(loop);
            }
            const std::pair<size_t, AudioPlayer*> starts[] = {
                {c.first, players[0].get()}, {c.second, players[1].get()}, {c.firstAgain, players[0].get()}};
            std::vector<float> mixed;
            for (const auto& [at, player] : starts) {
                const auto before = rig.run(at - mixed.size() / 2, {players[0].get(), players[1].get()});
                mixed.insert(mixed.end(), before.begin(), before.end());
                player->play();
            }
            const auto rest = rig.run(frames - mixed.size() / 2, {players[0].get(), players[1].get()});
            mixed.insert(mixed.end(), rest.begin(), rest.end());
            ASSERT_EQ(mixed.size(), first.size());
            ASSERT_EQ(mixed.size(), second.size());
            for (size_t i = 0; i < mixed.size(); ++i)
                ASSERT_NEAR(mixed[i], first[i] + second[i], 1e-6) << "frame " << i / 2;
        }
    }
}

TEST(AudioStreamPlayback, AnMp3DecodedIntoMemoryWhileItStreamsStreamsOnUnchanged)
{
    // A sound effect of the file the BGM streams: its in-memory player
    // decodes the whole data on the decoder the BGM reads.
    const Fx::Bytes mp3 = Fx::makeMp3(Fx::musicLike(4.0, Rate, 2, 31));
    std::vector<std::vector<float>> outs;
    for (bool withEffect : {false, true}) {
        OutputRig rig(Rate);
        RefPtr<AudioStream> stream = streamOf(mp3);
        RefPtr<AudioPlayer> bgm = playerFor(rig, stream.get(), SoundPlayingMode::Streaming);
        bgm->setLoopEnabled(true);
        bgm->play();
        outs.push_back(rig.run(Rate + 1000, {bgm.get()}));
        RefPtr<AudioPlayer> effect;
        if (withEffect) {
            effect = playerFor(rig, stream.get(), SoundPlayingMode::OnMemory);
        }
        const auto rest = rig.run(Rate * 5, {bgm.get()});
        outs.back().insert(outs.back().end(), rest.begin(), rest.end());
    }
    ASSERT_EQ(outs[0].size(), outs[1].size());
    for (size_t i = 0; i < outs[0].size(); ++i) ASSERT_EQ(outs[1][i], outs[0][i]) << "frame " << i / 2;
}

} // namespace

namespace {

/// A decoder whose every read fails, as a file cut under it does.
class FailingDecoder : public TestDecoder {
public:
    FailingDecoder() : TestDecoder(std::vector<int16_t>(4096), 2, Rate) { }
    void readPcm(uint32_t, void*, uint32_t, uint32_t*, uint32_t*) override
    {
        NR_THROW(IOException);
    }
};

} // namespace

// Reads decoded ahead that fail while memory has run out: their exceptions
// are thrown from the C++ runtime's small emergency store, room for a few
// engine exceptions only. Kept there until their refills take them, a few
// dozen failed reads would leave no room for the next throw, which then ends
// the process; each read keeps a failure of its own instead.
TEST(AudioStreamPlayback, FailedReadsAheadKeepNothingOfTheRuntimesEmergencyStore)
{
    NEROVA_SKIP_UNLESS_LIMITS_CAN_BE_TESTED();
    const int status = Fx::runInChild([]() -> int {
        RefPtr<FailingDecoder> decoder(new FailingDecoder);
        std::vector<std::shared_ptr<StreamReadAhead>> reads;
        for (int i = 0; i < 100; ++i) {
            reads.push_back(std::make_shared<StreamReadAhead>(decoder.get(), nullptr, nullptr,
                static_cast<uint32_t>(i) * 1024, StreamReadAhead::NoRestart, 1024, std::vector<uint8_t>()));
        }
        int raised = 0;
        {
            Fx::MemoryHog hog;
            Fx::setAddressSpaceLimit(Fx::addressSpaceInUse() + 16 * 1024 * 1024);
            hog.takeEverything();
            for (const auto& read : reads) {
                read->runOnWorker();
            }
            std::vector<uint8_t> into;
            uint32_t sourceRead = 0;
            uint32_t pcmWritten = 0;
            for (int i = 0; i < 100; ++i) {
                try {
                    reads[static_cast<size_t>(i)]->take(static_cast<uint32_t>(i) * 1024,
                        StreamReadAhead::NoRestart, 1024, into, &sourceRead, &pcmWritten);
                } catch (const OutOfMemoryException&) {
                    ++raised;
                } catch (const IOException&) {
                    ++raised;
                }
            }
        }
        Fx::setAddressSpaceLimit(0);
        return raised == 100 ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
