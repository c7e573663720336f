// Sounds on the offline output: loading, playback to the end, stored
// settings reaching the player, and the five fade behaviours, heard in the
// rendered samples.
#include "AudioTestSupport.h"

#include <Nerova/Audio/AudioPlayer.h>
#include <Nerova/TypeInfo.h>
#include <Nerova/Base/Exception.h>

#include <cmath>

namespace Nerova::AudioTests {
namespace {

using Fixtures::rms;

class SoundTest : public AudioManagerTest {
protected:
    /// A Sound streaming the file written under `name`, looping or not:
    /// loaded, and heard over the first `seconds`.
    RefPtr<Sound> playStreamed(const std::string& name, const Bytes& file, bool loop, double seconds)
    {
        RefPtr<Sound> sound(Sound::create(writeFile(name, file).c_str(), m_manager));
        sound->setPlayingMode(SoundPlayingMode::Streaming);
        sound->setLoopEnabled(loop);
        sound->play();
        waitUntilLoaded(sound.get());
        EXPECT_GT(rms(slice(run(seconds), 0, 0.1, seconds)), 0.01);
        return sound;
    }
};

/// The number of frames whose left sample is not silent.
size_t soundingFrames(const Signal& signal)
{
    size_t count = 0;
    for (float sample : signal.channel(0)) {
        if (std::fabs(sample) > 1e-4f) {
            ++count;
        }
    }
    return count;
}

TEST_F(SoundTest, FromFileStartsOnceLoadedAndEndsByItself)
{
    const auto path = writeFile("tone.wav", toneWave(440, 0.25));
    RefPtr<Sound> sound(Sound::create(path.c_str(), m_manager));
    sound->play();
    EXPECT_EQ(sound->getPlayingState(), PlayingState::Playing);
    EXPECT_EQ(sound->getAudioPlayer(), nullptr);
    waitUntilLoaded(sound.get());

    const Signal out = run(0.5);
    EXPECT_NE(sound->getAudioPlayer(), nullptr);
    EXPECT_EQ(sound->getPlayingState(), PlayingState::Stopped);
    EXPECT_NEAR(Fixtures::dominantFrequency(slice(out, 0, 0.0, 0.25), Rate), 440.0, 2.0);
    // Every frame of the tone, and nothing after it.
    EXPECT_NEAR(static_cast<double>(soundingFrames(out)), 0.25 * Rate, 0.01 * Rate);
    EXPECT_LT(rms(slice(out, 0, 0.3, 0.5)), 1e-6);
    EXPECT_EQ(sound->getSamplingRate(), static_cast<int>(Rate));
    EXPECT_EQ(sound->getTotalSamples(), static_cast<std::int64_t>(0.25 * Rate));
}

TEST_F(SoundTest, DamagedFileLeavesTheSoundStoppedAndRaisesOnQueries)
{
    Bytes damaged = toneWave(440, 0.1);
    damaged.resize(30); // the format chunk is cut
    const auto path = writeFile("damaged.wav", damaged);
    RefPtr<Sound> sound(Sound::create(path.c_str(), m_manager));
    try {
        sound->play();
    } catch (const InvalidFormatException&) {
        // The I/O thread was quicker: the load has already failed, and play
        // raises its error.
    }
    waitUntilLoaded(sound.get());

    const Signal out = run(0.05);
    EXPECT_EQ(sound->getPlayingState(), PlayingState::Stopped);
    EXPECT_EQ(sound->getAudioPlayer(), nullptr);
    EXPECT_LT(rms(out.channel(0)), 1e-6);
    EXPECT_THROW(sound->getSamplingRate(), Exception);
    EXPECT_THROW(sound->getTotalSamples(), Exception);
    // Later passes neither raise nor revive it.
    run(0.02);
    EXPECT_EQ(sound->getPlayingState(), PlayingState::Stopped);
}

/// The failure's message, narrowed (the tests' texts are ASCII).
std::string messageOf(const Exception& e)
{
    const std::basic_string<TChar> text(e.getMessage());
    return std::string(text.begin(), text.end());
}

// A streamed file cut to nothing while it plays, looping or not: the sound
// stops with the I/O error instead of playing on in silence for ever or
// ending quietly, and from then on play and pause give that error, naming
// the file, as they do for a file that failed to load.
TEST_F(SoundTest, AStreamedFileCutWhilePlayingStopsTheSoundWithTheIOError)
{
    // Long enough that reads remain after the first seconds are decoded.
    const Signal music = Fixtures::musicLike(6.0, Rate, 2, 5);
    const Signal shorter = Fixtures::musicLike(2.0, Rate, 2, 6);
    const struct {
        const char* name;
        Bytes file;
        Bytes replacement;
        std::int64_t replacementFrames;
    } formats[] = {
        {"cut.wav", Fixtures::makeWave(music), Fixtures::makeWave(shorter), 2 * Rate},
        {"cut.ogg", Fixtures::makeOgg(music), Fixtures::makeOgg(shorter), 2 * Rate},
        {"cut.mp3", Fixtures::makeMp3(music), Fixtures::makeMp3(shorter), -1},
    };
    for (const auto& format : formats) {
        for (bool loop : {false, true}) {
            // A file of its own for each case: the cut one stays cached.
            const std::string name = (loop ? "looping-" : "") + std::string(format.name);
            SCOPED_TRACE(name);
            RefPtr<Sound> sound = playStreamed(name, format.file, loop, 0.5);
            std::filesystem::resize_file(m_directory + "/" + name, 0);
            for (int pass = 0; pass < 600 && sound->getPlayingState() == PlayingState::Playing; ++pass) {
                run(0.01);
            }
            ASSERT_EQ(sound->getPlayingState(), PlayingState::Stopped);
            EXPECT_LT(rms(slice(run(0.1), 0, 0.01, 0.1)), 1e-6);
            EXPECT_FALSE(sound->needsPolling());
            for (auto call : {&Sound::play, &Sound::pause}) {
                try {
                    (sound.get()->*call)();
                    ADD_FAILURE() << "no error";
                } catch (const IOException& e) {
                    EXPECT_NE(messageOf(e).find(name), std::string::npos) << messageOf(e);
                }
                EXPECT_EQ(sound->getPlayingState(), PlayingState::Stopped);
            }
            // The file holds other data now: a new Sound of its path loads
            // that, not what the cut stream had.
            RefPtr<Sound> again(Sound::create(writeFile(name, format.replacement).c_str(), m_manager));
            again->setPlayingMode(SoundPlayingMode::Streaming);
            waitUntilLoaded(again.get());
            if (format.replacementFrames >= 0) {
                EXPECT_EQ(again->getTotalSamples(), format.replacementFrames);
            } else {
                // Frames of padding aside, the shorter file's length.
                EXPECT_LT(std::abs(again->getTotalSamples() - std::int64_t{2 * Rate}), 4096);
            }
        }
    }
}

// A streamed file cut while the sound is stopped, to nothing or to an odd
// length inside its data: the next play fails with the I/O error, and so does
// every play after it, instead of playing on what the decoder has left of
// the data (looping a second of it for ever, or saying it plays while it
// stays silent).
TEST_F(SoundTest, AStreamedFileCutBetweenPlaysFailsEveryLaterPlay)
{
    const Signal music = Fixtures::musicLike(4.0, Rate, 2, 7);
    const struct {
        const char* name;
        Bytes file;
    } formats[] = {
        {"between.wav", Fixtures::makeWave(music)},
        {"between.ogg", Fixtures::makeOgg(music)},
        {"between.mp3", Fixtures::makeMp3(music)},
    };
    for (const auto& format : formats) {
        for (const std::uintmax_t cut : {std::uintmax_t{0}, std::uintmax_t{12345}}) {
            const std::string name = std::to_string(cut) + "-" + format.name;
            SCOPED_TRACE(name);
            RefPtr<Sound> sound = playStreamed(name, format.file, true, 0.3);
            sound->stop();
            run(0.02);
            std::filesystem::resize_file(m_directory + "/" + name, cut);
            int failedPlays = 0;
            for (int attempt = 0; attempt < 3; ++attempt) {
                try {
                    sound->play();
                } catch (const IOException& e) {
                    ++failedPlays;
                    EXPECT_NE(messageOf(e).find(name), std::string::npos) << messageOf(e);
                }
                EXPECT_LT(rms(slice(run(0.1), 0, 0.01, 0.1)), 1e-6);
                EXPECT_EQ(sound->getPlayingState(), PlayingState::Stopped);
            }
            EXPECT_EQ(failedPlays, 3);
        }
    }
}

// A file cut after its load, before the sound is first played from memory:
// the decode into memory finds the data short. The sound stops with an error
// naming the file and every later play gives it, instead of playing what was
// left (or nothing) and saying it plays. Once the file is whole again, a new
// Sound of its path plays all of it. The Ogg decoder's decode ends quietly
// at a damaged page, so only it tells a source that gave out by the I/O
// error; the others' short reads keep their own errors.
TEST_F(SoundTest, AFileCutBeforeItsDecodeIntoMemoryFailsEveryPlay)
{
    const Signal music = Fixtures::musicLike(2.0, Rate, 2, 9);
    const struct {
        const char* name;
        Bytes file;
        bool ioError;
    } formats[] = {
        {"memory.wav", Fixtures::makeWave(music), false},
        {"memory.ogg", Fixtures::makeOgg(music), true},
        {"memory.mp3", Fixtures::makeMp3(music), false},
    };
    for (const auto& format : formats) {
        for (const bool toNothing : {true, false}) {
            const std::string name = (toNothing ? "0-" : "half-") + std::string(format.name);
            SCOPED_TRACE(name);
            const auto path = writeFile(name, format.file);
            RefPtr<Sound> sound(Sound::create(path.c_str(), m_manager));
            sound->setPlayingMode(SoundPlayingMode::OnMemory);
            waitUntilLoaded(sound.get());
            const std::int64_t frames = sound->getTotalSamples();
            std::filesystem::resize_file(m_directory + "/" + name, toNothing ? 0 : format.file.size() / 2);
            sound->play();
            EXPECT_LT(rms(slice(run(0.1), 0, 0.02, 0.1)), 1e-6);
            EXPECT_EQ(sound->getPlayingState(), PlayingState::Stopped);
            for (int attempt = 0; attempt < 2; ++attempt) {
                try {
                    sound->play();
                    ADD_FAILURE() << "no error";
                } catch (const Exception& e) {
                    EXPECT_NE(messageOf(e).find(name), std::string::npos) << messageOf(e);
                    EXPECT_EQ(dynamic_cast<const IOException*>(&e) != nullptr, format.ioError)
                        << messageOf(e);
                }
                EXPECT_LT(rms(slice(run(0.05), 0, 0.01, 0.05)), 1e-6);
                EXPECT_EQ(sound->getPlayingState(), PlayingState::Stopped);
            }
            writeFile(name, format.file);
            RefPtr<Sound> again(Sound::create(path.c_str(), m_manager));
            again->setPlayingMode(SoundPlayingMode::OnMemory);
            again->play();
            waitUntilLoaded(again.get());
            EXPECT_GT(rms(slice(run(0.5), 0, 0.1, 0.5)), 0.01);
            EXPECT_EQ(again->getTotalSamples(), frames);
        }
    }
}

// A player that fails on the polling thread after the data has loaded (here:
// the voice cannot be made when the player starts) is not swallowed: the
// sound stops, and play gives the failure, naming the file. The voice layer
// short of memory is the engine short of memory.
TEST_F(SoundTest, APlayerFailureAfterTheLoadReachesTheHostLikeAFailedLoad)
{
    for (const Sys::AudioResult status : {Sys::AudioStatus::Failed, Sys::AudioStatus::OutOfMemory}) {
        SCOPED_TRACE(status);
        const auto path = writeFile("voiceless.wav", toneWave(440, 0.5));
        RefPtr<Sound> sound(Sound::create(path.c_str(), m_manager));
        sound->play();
        waitUntilLoaded(sound.get());
        Sys::AudioTestHooks::failNext(Sys::AudioOperation::CreateSourceVoice, status);
        run(0.05);
        Sys::AudioTestHooks::clearFailures();
        EXPECT_EQ(sound->getPlayingState(), PlayingState::Stopped);
        EXPECT_FALSE(sound->needsPolling());
        try {
            sound->play();
            ADD_FAILURE() << "no error";
        } catch (const COMException& e) {
            EXPECT_EQ(e.getResult(), status);
            EXPECT_NE(messageOf(e).find("voiceless.wav"), std::string::npos) << messageOf(e);
        } catch (const OutOfMemoryException& e) {
            EXPECT_EQ(status, Sys::AudioStatus::OutOfMemory);
            EXPECT_NE(messageOf(e).find("voiceless.wav"), std::string::npos) << messageOf(e);
        }
        EXPECT_EQ(sound->getPlayingState(), PlayingState::Stopped);
        // The data itself loaded: its queries still answer.
        EXPECT_EQ(sound->getSamplingRate(), static_cast<int>(Rate));
    }
}

TEST_F(SoundTest, MissingFileFailsAtCreation)
{
    const auto path = toText(m_directory + "/missing.wav");
    EXPECT_THROW(Sound::create(path.c_str(), m_manager), FileNotFoundException);
}

TEST_F(SoundTest, SettingsMadeBeforeLoadingReachThePlayer)
{
    RefPtr<Sound> sound(memorySound(toneWave(440, 0.5), true));
    sound->setVolume(0.25f);
    sound->setPitch(1.5f);
    sound->setLoopEnabled(true);
    sound->setLoopRange(100, 2000);
    sound->setPlayingMode(SoundPlayingMode::Streaming);
    sound->play();
    sound->pause();
    waitUntilLoaded(sound.get());
    run(0.01);

    AudioPlayer* player = sound->getAudioPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_FLOAT_EQ(player->getVolume(), 0.25f);
    EXPECT_FLOAT_EQ(player->getPitch(), 1.5f);
    EXPECT_TRUE(player->isLoopEnabled());
    EXPECT_EQ(player->getPlayingState(), PlayingState::Paused);
    EXPECT_EQ(sound->getPlayingState(), PlayingState::Paused);
    // A paused sound is silent; resumed, it plays at the stored volume.
    EXPECT_LT(rms(run(0.05).channel(0)), 1e-6);
    sound->resume();
    const Signal out = run(0.1);
    EXPECT_NEAR(rms(slice(out, 0, 0.02, 0.1)), 0.25 * 0.5 / std::sqrt(2.0), 0.01);
}

TEST_F(SoundTest, EmitterSettingsMadeBeforeLoadingReachThePlayer)
{
    RefPtr<Sound> sound(memorySound(toneWave(440, 0.5), true));
    sound->set3DEnabled(true);
    sound->setEmitterPosition(Vector3(3, 0, 4));
    sound->setEmitterVelocity(Vector3(0, 0, -1));
    sound->setEmitterMaxDistance(20.0f);
    waitUntilLoaded(sound.get());
    run(0.01);
    AudioPlayer* player = sound->getAudioPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->is3DSoundEnabled());
    EXPECT_FLOAT_EQ(player->getPosition().x, 3.0f);
    EXPECT_FLOAT_EQ(player->getPosition().z, 4.0f);
    EXPECT_FLOAT_EQ(player->getEmitterMaxDistance(), 20.0f);
    EXPECT_EQ(sound->getPlayingState(), PlayingState::Stopped);
    EXPECT_FALSE(player->isPlaying());
}

TEST_F(SoundTest, MemorySoundHasItsPlayerAtOnceAndIgnoresLaterModeAnd3D)
{
    RefPtr<Sound> sound(memorySound(toneWave(440, 0.1)));
    AudioPlayer* player = sound->getAudioPlayer();
    ASSERT_NE(player, nullptr);
    sound->set3DEnabled(true);
    sound->setPlayingMode(SoundPlayingMode::Streaming);
    run(0.02);
    EXPECT_EQ(sound->getAudioPlayer(), player);
    EXPECT_FALSE(player->is3DSoundEnabled());
}

TEST_F(SoundTest, ResumeActsOnlyOnAPausedSound)
{
    RefPtr<Sound> sound(memorySound(toneWave(440, 0.1)));
    sound->resume();
    EXPECT_EQ(sound->getPlayingState(), PlayingState::Stopped);
    sound->play();
    sound->resume();
    EXPECT_EQ(sound->getPlayingState(), PlayingState::Playing);
}

TEST_F(SoundTest, ValuesAreClamped)
{
    RefPtr<Sound> sound(memorySound(toneWave(440, 0.1)));
    const struct {
        float given;
        float volume;
        float pitch;
    } cases[] = {
        {1.5f, 1.0f, 1.5f},
        {-0.2f, 0.0f, 0.5f},
        {3.0f, 1.0f, 2.0f},
        {0.1f, 0.1f, 0.5f},
        {NAN, 0.0f, 0.5f},
    };
    for (const auto& c : cases) {
        sound->setVolume(c.given);
        sound->setPitch(c.given);
        EXPECT_FLOAT_EQ(sound->getVolume(), c.volume) << c.given;
        EXPECT_FLOAT_EQ(sound->getPitch(), c.pitch) << c.given;
        EXPECT_FLOAT_EQ(sound->getAudioPlayer()->getVolume(), c.volume) << c.given;
    }
}

TEST_F(SoundTest, FadeStepsAreLinearInPassTime)
{
    RefPtr<Sound> sound(memorySound(toneWave(440, 0.1)));
    sound->fadeVolume(0.0f, 2.0, SoundFadeBehavior::StopReset);
    sound->play();
    const float expected[] = {0.75f, 0.5f, 0.25f};
    for (float volume : expected) {
        sound->polling(0.5f);
        EXPECT_FLOAT_EQ(sound->getVolume(), volume);
        EXPECT_TRUE(sound->isFading());
    }
    sound->polling(0.5f);
    EXPECT_FALSE(sound->isFading());
    EXPECT_EQ(sound->getPlayingState(), PlayingState::Stopped);
    EXPECT_FLOAT_EQ(sound->getVolume(), 1.0f);
}

TEST_F(SoundTest, FadeWithoutTimeSetsTheTargetAtOnceAndEndsAtTheNextPass)
{
    for (double seconds : {0.0, -1.0, static_cast<double>(NAN)}) {
        RefPtr<Sound> sound(memorySound(toneWave(440, 0.1)));
        sound->play();
        sound->fadeVolume(0.5f, seconds, SoundFadeBehavior::StopReset);
        EXPECT_FLOAT_EQ(sound->getVolume(), 0.5f) << seconds;
        EXPECT_EQ(sound->getPlayingState(), PlayingState::Playing) << seconds;
        sound->polling(0.01f);
        EXPECT_EQ(sound->getPlayingState(), PlayingState::Stopped) << seconds;
        EXPECT_FLOAT_EQ(sound->getVolume(), 0.5f) << seconds;
    }
}

TEST_F(SoundTest, FadeTargetsAreClamped)
{
    RefPtr<Sound> sound(memorySound(toneWave(440, 0.1)));
    sound->fadeVolume(4.0f, 0.0, SoundFadeBehavior::Continue);
    EXPECT_FLOAT_EQ(sound->getVolume(), 1.0f);
    sound->fadeVolume(-4.0f, 0.0, SoundFadeBehavior::Continue);
    EXPECT_FLOAT_EQ(sound->getVolume(), 0.0f);
}

TEST_F(SoundTest, FadeEndingBeforeThePlayerExistsStartsThePlayerAtTheTarget)
{
    RefPtr<Sound> sound(memorySound(toneWave(440, 0.5), true));
    sound->fadeVolume(0.5f, 0.01, SoundFadeBehavior::Continue);
    sound->polling(0.02f); // before the load has ended: no player yet
    sound->play();
    waitUntilLoaded(sound.get());
    const Signal out = run(0.1);
    ASSERT_NE(sound->getAudioPlayer(), nullptr);
    EXPECT_FLOAT_EQ(sound->getAudioPlayer()->getVolume(), 0.5f);
    EXPECT_NEAR(rms(slice(out, 0, 0.02, 0.1)), 0.5 * 0.5 / std::sqrt(2.0), 0.01);
}

// Each behaviour, on a looping tone faded from full level to silence over
// 0.5 s: the level falls along the fade, then the sound does what the
// behaviour says.
TEST_F(SoundTest, FadeBehavioursReachTheTargetThenAct)
{
    const struct {
        SoundFadeBehavior behavior;
        PlayingState after;
        float volumeAfter;
    } cases[] = {
        {SoundFadeBehavior::Continue, PlayingState::Playing, 0.0f},
        {SoundFadeBehavior::Stop, PlayingState::Stopped, 0.0f},
        {SoundFadeBehavior::StopReset, PlayingState::Stopped, 1.0f},
        {SoundFadeBehavior::Pause, PlayingState::Paused, 0.0f},
        {SoundFadeBehavior::PauseReset, PlayingState::Paused, 1.0f},
        {static_cast<SoundFadeBehavior>(9), PlayingState::Playing, 0.0f},
    };
    const Bytes tone = toneWave(400, 1.0);
    const double fullRms = 0.5 / std::sqrt(2.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.behavior));
        RefPtr<Sound> sound(memorySound(tone));
        sound->setLoopEnabled(true);
        sound->play();
        sound->fadeVolume(0.0f, 0.5, c.behavior);
        const Signal out = run(0.7);
        // The level along the fade: 0.1-s chunks near their mid-point gain.
        for (int chunk = 0; chunk < 5; ++chunk) {
            const double mid = (chunk + 0.5) * 0.1;
            EXPECT_NEAR(rms(slice(out, 0, mid - 0.05, mid + 0.05)), fullRms * (1.0 - mid / 0.5), 0.03)
                << chunk;
        }
        EXPECT_LT(rms(slice(out, 0, 0.52, 0.7)), 1e-4);
        EXPECT_EQ(sound->getPlayingState(), c.after);
        EXPECT_EQ(sound->getAudioPlayer()->getPlayingState(), c.after);
        EXPECT_FLOAT_EQ(sound->getVolume(), c.volumeAfter);
        EXPECT_FALSE(sound->isFading());
    }
}

// A sound paused by a fade with the reset form comes back, once resumed, at
// the volume it had when the fade began, not at the fade's silence.
TEST_F(SoundTest, APauseResetSoundResumesAtItsOldVolume)
{
    const double fullRms = 0.5 / std::sqrt(2.0);
    RefPtr<Sound> sound(memorySound(toneWave(400, 1.0)));
    sound->setLoopEnabled(true);
    sound->setVolume(0.6f);
    sound->play();
    sound->fadeVolume(0.0f, 0.2, SoundFadeBehavior::PauseReset);
    const Signal faded = run(0.3);
    EXPECT_LT(rms(slice(faded, 0, 0.22, 0.3)), 1e-4);
    EXPECT_EQ(sound->getPlayingState(), PlayingState::Paused);
    EXPECT_FLOAT_EQ(sound->getVolume(), 0.6f);
    sound->resume();
    const Signal resumed = run(0.3);
    EXPECT_NEAR(rms(slice(resumed, 0, 0.1, 0.3)), 0.6 * fullRms, 0.02);
}

// A fade to silence that ends in a stop or a pause reaches silence before
// the sound is cut, whatever the time between two polling passes. On a
// constant level the fade's envelope is the signal itself: near the end no
// sample steps further than twice the steepest glide of the fade's own
// steps (one pass's share of the level over the voice's 256-frame glide),
// and then the sound is silent. Faded from full volume over 1 s, and as the
// BGM before an ME: from 0.8 over 0.5 s.
TEST_F(SoundTest, AFadeEndingInAStopOrPauseIsSilentBeforeTheCutAtAnyPassInterval)
{
    constexpr float Level = 0.5f;
    Signal constant;
    constant.rate = Rate;
    constant.samples.assign(3 * Rate, Level);
    const Bytes level = Fixtures::makeWave(constant, {.format = Fixtures::SampleFormat::Float32});
    const struct {
        SoundFadeBehavior behavior;
        float volume;
        double seconds;
    } fades[] = {{SoundFadeBehavior::Stop, 1.0f, 1.0}, {SoundFadeBehavior::Pause, 1.0f, 1.0},
        {SoundFadeBehavior::Pause, 0.8f, 0.5}};
    for (const auto& fade : fades) {
        for (int intervalMs : {9, 10, 11, 16}) {
            SCOPED_TRACE(std::to_string(intervalMs) + " ms passes, behaviour " +
                std::to_string(static_cast<int>(fade.behavior)) + " over " + std::to_string(fade.seconds));
            RefPtr<Sound> sound(memorySound(level));
            sound->setLoopEnabled(true);
            sound->setVolume(fade.volume);
            sound->play();
            const float interval = static_cast<float>(intervalMs) / 1000.0f;
            const auto frames = static_cast<uint32_t>(intervalMs) * Rate / 1000;
            std::vector<float> left;
            std::vector<float> block(frames * 2);
            auto pass = [&] {
                AudioManagerTestHooks::runPollingPass(m_manager, interval);
                ASSERT_TRUE(AudioManagerTestHooks::renderOffline(m_manager, block.data(), frames));
                for (uint32_t i = 0; i < frames; ++i) left.push_back(block[i * 2]);
            };
            for (int i = 0; i < 5; ++i) pass();
            sound->fadeVolume(0.0f, fade.seconds, fade.behavior);
            const size_t fadeStart = left.size();
            while (sound->getPlayingState() == PlayingState::Playing && left.size() < fadeStart + 2 * Rate)
                pass();
            for (int i = 0; i < 5; ++i) pass();
            ASSERT_NE(sound->getPlayingState(), PlayingState::Playing);

            size_t last = left.size();
            while (last > 0 && left[last - 1] == 0.0f) --last;
            EXPECT_GT(left.size() - last, size_t{3 * frames}) << "silent after the cut";
            EXPECT_GT(last, fadeStart + static_cast<size_t>((fade.seconds - 0.05) * Rate))
                << "cut before the end";
            const double fadeStep = Level * fade.volume * (intervalMs / 1000.0 / fade.seconds) / 256.0;
            double worst = 0;
            for (size_t i = last - Rate / 20; i <= last && i < left.size(); ++i) {
                worst = std::max(worst, static_cast<double>(std::fabs(left[i] - left[i - 1])));
            }
            EXPECT_LT(worst, 2.0 * fadeStep);
        }
    }
}

/// The largest step between two neighbouring samples of one channel.
double largestStep(const std::vector<float>& samples)
{
    double largest = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        largest = std::max(largest, static_cast<double>(std::fabs(samples[i] - samples[i - 1])));
    }
    return largest;
}

// A stop in the middle of a fade ends the fade there, as its end would: the
// reset forms give the volume back, the others leave it where the fade had
// it. A play after the stop is neither faded nor stopped nor paused by it,
// and starts without a click.
TEST_F(SoundTest, AStopEndsARunningFadeAndTheNextPlayIsLeftAlone)
{
    const struct {
        SoundFadeBehavior behavior;
        bool givesVolumeBack;
    } cases[] = {
        {SoundFadeBehavior::Continue, false},
        {SoundFadeBehavior::Stop, false},
        {SoundFadeBehavior::StopReset, true},
        {SoundFadeBehavior::Pause, false},
        {SoundFadeBehavior::PauseReset, true},
    };
    constexpr float Volume = 0.8f;
    const Bytes tone = toneWave(400, 1.0);
    const Signal dry = Fixtures::sine(400, 1.0, Rate, 1, 0.5);
    const double fullRms = 0.5 / std::sqrt(2.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.behavior));
        RefPtr<Sound> sound(memorySound(tone));
        sound->setLoopEnabled(true);
        sound->setVolume(Volume);
        sound->play();
        run(0.1);
        sound->fadeVolume(0.0f, 1.0, c.behavior);
        run(0.5);
        sound->stop();
        EXPECT_FALSE(sound->isFading());
        const float after = c.givesVolumeBack ? Volume : 0.5f * Volume;
        EXPECT_NEAR(sound->getVolume(), after, 1e-3);
        // Silent once the stop has glided out.
        EXPECT_LT(rms(slice(run(0.2), 0, 0.01, 0.2)), 1e-6);

        sound->play();
        const Signal out = run(1.5);
        EXPECT_EQ(sound->getPlayingState(), PlayingState::Playing);
        EXPECT_NEAR(sound->getVolume(), after, 1e-3);
        for (double from = 0.0; from < 1.5; from += 0.25) {
            EXPECT_NEAR(rms(slice(out, 0, from, from + 0.25)), after * fullRms, 0.01) << "from " << from;
        }
        EXPECT_LE(largestStep(out.channel(0)), 2.0 * after * largestStep(dry.channel(0)));
    }
}

// The usual fade-in: a stopped sound at volume 0 given a fade and then
// played rises along the fade, also when an earlier stop ended a fade.
TEST_F(SoundTest, AFadeStartedOnAStoppedSoundFadesItsNextPlayIn)
{
    const double fullRms = 0.5 / std::sqrt(2.0);
    for (bool stoppedDuringAFade : {false, true}) {
        SCOPED_TRACE(stoppedDuringAFade ? "after a stop during a fade" : "a fresh sound");
        RefPtr<Sound> sound(memorySound(toneWave(400, 1.0)));
        sound->setLoopEnabled(true);
        if (stoppedDuringAFade) {
            sound->play();
            sound->fadeVolume(0.0f, 1.0, SoundFadeBehavior::StopReset);
            run(0.3);
            sound->stop();
        }
        sound->setVolume(0.0f);
        sound->fadeVolume(1.0f, 0.5, SoundFadeBehavior::Continue);
        sound->play();
        const Signal out = run(0.8);
        for (int chunk = 0; chunk < 5; ++chunk) {
            const double mid = (chunk + 0.5) * 0.1;
            EXPECT_NEAR(rms(slice(out, 0, mid - 0.05, mid + 0.05)), fullRms * mid / 0.5, 0.03) << chunk;
        }
        EXPECT_NEAR(rms(slice(out, 0, 0.55, 0.8)), fullRms, 0.01);
        EXPECT_EQ(sound->getPlayingState(), PlayingState::Playing);
        EXPECT_FALSE(sound->isFading());
    }
}

TEST_F(SoundTest, PausedByAFadeTheSoundResumesWhereItStopped)
{
    // A ramp whose value is its own position makes the position audible.
    Signal ramp;
    ramp.rate = Rate;
    for (uint32_t i = 0; i < Rate; ++i) {
        ramp.samples.push_back(0.5f * static_cast<float>(i) / Rate + 0.25f);
    }
    RefPtr<Sound> sound(memorySound(Fixtures::makeWave(ramp, {.format = Fixtures::SampleFormat::Float32})));
    sound->play();
    const Signal before = run(0.05);
    sound->fadeVolume(1.0f, 0.0, SoundFadeBehavior::Pause);
    // The pause glides out over a few milliseconds rather than cutting, and
    // the voice then falls silent. Frame k of the glide is heard at the
    // level 1 - (k + 1) / glide, so the level divides out again.
    constexpr size_t glide = 256;
    const std::vector<float> gliding = run(0.05).channel(0);
    EXPECT_LT(rms(std::vector<float>(gliding.begin() + glide, gliding.end())), 1e-6);
    EXPECT_EQ(sound->getPlayingState(), PlayingState::Paused);
    ASSERT_GT(gliding[glide - 2], 0.0f);
    const float lastHeard = gliding[glide - 2] * static_cast<float>(glide);
    ASSERT_GT(lastHeard, before.channel(0).back());
    // The resume glides back in from the frame after the glide's last one.
    sound->resume();
    const std::vector<float> after = run(0.02).channel(0);
    ASSERT_GT(after[0], 0.0f);
    EXPECT_NEAR((after[glide - 1] - lastHeard) / 0.5f * Rate, double(glide + 1), 0.05);
}

TEST_F(SoundTest, TypeRecordNamesTheClass)
{
    RefPtr<Sound> sound(memorySound(toneWave(440, 0.1)));
    ASSERT_NE(sound->getTypeInfo(), nullptr);
    EXPECT_TRUE(sound->getTypeInfo()->getName() == String(NR_T("Sound")));
    EXPECT_EQ(sound->getTypeInfo()->getBase(), CoreObject::getCoreObjectTypeInfo());
    int binding = 0;
    Sound::setBindingTypeInfo(&binding);
    EXPECT_EQ(sound->getBindingTypeInfo(), &binding);
    Sound::setBindingTypeInfo(nullptr);
}

} // namespace
} // namespace Nerova::AudioTests
