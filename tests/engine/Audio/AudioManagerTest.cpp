// The audio manager: the player choice, the stream cache, the polling pass
// with its pruning and its guards, the thread, and finalisation.
#include "AudioTestSupport.h"
#include "support/ResourceLimits.h"

#include <Nerova/Audio/AudioDecoder.h>
#include <Nerova/Audio/AudioPlayer.h>
#include <Nerova/Audio/XAudio2/XAudio2OnMemoryAudioPlayer.h>
#include <Nerova/Audio/XAudio2/XAudio2StreamingAudioPlayer.h>
#include <Nerova/Cache/CacheLookupKey.h>
#include <Nerova/Cache/CacheManager.h>
#include <Nerova/Threading/TeardownThread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace Nerova::AudioTests {
namespace {

using Fixtures::rms;

using ManagerTest = AudioManagerTest;

/// From how many listed Sounds on finalize leaves their freeing to the
/// teardown thread, for one scope.
struct BackgroundEndFrom {
    explicit BackgroundEndFrom(int count) { AudioManagerTestHooks::setBackgroundEndFrom(count); }
    ~BackgroundEndFrom() { AudioManagerTestHooks::setBackgroundEndFrom(AudioManagerImpl::DefaultBackgroundEndFrom); }
};

/// An 8-bit mono WAVE whose decoded data is exactly `bytes` long.
Bytes waveOfDecodedSize(size_t bytes)
{
    Signal signal = Fixtures::sine(440, static_cast<double>(bytes) / Rate, Rate, 1);
    // One channel of 8-bit PCM takes one byte per sample, so the sample count has to equal the
    // byte count. The duration above passes through a double and may round to a neighbouring
    // count; the resize makes it exact.
    signal.samples.resize(bytes);
    return Fixtures::makeWave(signal, {.format = Fixtures::SampleFormat::Pcm8});
}

// A requested mode other than Auto is taken as it stands; Auto compares the decoded size, not the
// file size, with the manager's on-memory limit.
TEST_F(ManagerTest, PlayerTypeFollowsTheRequestAndTheDecodedSize)
{
    // The first two rows stand on both sides of the limit: 100000 decoded bytes still go in
    // memory, one byte more streams. The next two ask for the opposite of what Auto would pick for
    // 1000 and 200000 bytes, which shows that the size is then ignored.
    const struct {
        size_t decodedBytes;
        SoundPlayingMode requested;
        SoundPlayingMode chosen;
    } cases[] = {
        {100000, SoundPlayingMode::Auto, SoundPlayingMode::OnMemory},
        {100001, SoundPlayingMode::Auto, SoundPlayingMode::Streaming},
        {1000, SoundPlayingMode::Streaming, SoundPlayingMode::Streaming},
        {200000, SoundPlayingMode::OnMemory, SoundPlayingMode::OnMemory},
        {1000, SoundPlayingMode::Midi, SoundPlayingMode::Midi},
    };
    for (const auto& c : cases) {
        const Bytes wave = waveOfDecodedSize(c.decodedBytes);
        RefPtr<MemoryStream> source(new MemoryStream(wave.data(), wave.size(), true));
        RefPtr<AudioStream> stream(m_manager->createAudioStream(source.get(), CacheLookupKey(), 0));
        // The boundary rows prove nothing if the fixture is a byte off, so a wrong decoded size
        // ends the test before the choice is checked.
        ASSERT_EQ(stream->getDecoder()->getOnMemoryPcmBufferSize(), c.decodedBytes);
        EXPECT_EQ(ChoosePlayerType(c.requested, stream.get(), m_manager->getOnMemoryLimit()), c.chosen)
            << c.decodedBytes;
    }
}

// Covers three ways to a player: an explicit request, Auto above the limit and Auto below it.
TEST_F(ManagerTest, PlayersAreMadeOfTheChosenType)
{
    const Bytes shortWave = toneWave(440, 0.1);
    // Loaded asynchronously, this sound gets its player from a polling pass, and passes run only
    // inside run(). The mode set on the next line therefore still decides the type, although Auto
    // would keep so short a wave in memory.
    RefPtr<Sound> streamed(memorySound(shortWave, true));
    streamed->setPlayingMode(SoundPlayingMode::Streaming);
    // No mode is requested here: 200000 decoded bytes exceed the limit of 100000, so Auto has to
    // stream.
    RefPtr<Sound> automatic(memorySound(waveOfDecodedSize(200000)));
    RefPtr<Sound> inMemory(memorySound(shortWave));
    waitUntilLoaded(streamed.get());
    // One pass (0.01 * 100 + 0.5, cut to 1) is enough to make the player of the sound that has
    // just loaded.
    run(0.01);
    EXPECT_NE(dynamic_cast<XAudio2StreamingAudioPlayer*>(streamed->getAudioPlayer()), nullptr);
    EXPECT_NE(dynamic_cast<XAudio2StreamingAudioPlayer*>(automatic->getAudioPlayer()), nullptr);
    EXPECT_NE(dynamic_cast<XAudio2OnMemoryAudioPlayer*>(inMemory->getAudioPlayer()), nullptr);
}

TEST_F(ManagerTest, SoundsOfOnePathShareOneStreamAndMemorySoundsNever)
{
    const Bytes wave = toneWave(440, 0.1);
    const auto path = writeFile("tone.wav", wave);
    // Differs from the written file only in letter case, and no file of this spelling is written.
    // The second Sound must find the first one's stream through the cache key.
    const auto otherSpelling = toText(m_directory + "/TONE.WAV");
    RefPtr<Sound> first(Sound::create(path.c_str(), m_manager));
    RefPtr<Sound> second(Sound::create(otherSpelling.c_str(), m_manager));
    EXPECT_EQ(first->getAudioStream(), second->getAudioStream());
    // Still loading or loaded, the same stream comes back.
    RefPtr<Sound> third(Sound::create(path.c_str(), m_manager));
    EXPECT_EQ(third->getAudioStream(), first->getAudioStream());

    RefPtr<Sound> a(memorySound(wave));
    RefPtr<Sound> b(memorySound(wave));
    // Equal bytes do not make two sounds share: the path is the identity, and a sound made from a
    // memory stream has none.
    EXPECT_NE(a->getAudioStream(), b->getAudioStream());
    // Three sounds of one path count as a single entry in use, and the two memory sounds add
    // nothing to the cache.
    EXPECT_EQ(m_manager->getCache()->getInUseCount(), 1);
}

// Threads asking for one path at once: lookup, creation and registration
// are one step, so every Sound gets the one stream the cache knows.
TEST_F(ManagerTest, ConcurrentCreationForOnePathSharesOneStream)
{
    const Bytes wave = toneWave(440, 0.1);
    // A race may show in only a few attempts, hence the many rounds. The file name changes with
    // the round, so the threads cannot simply find the stream of an earlier round.
    for (int round = 0; round < 60; ++round) {
        constexpr int Threads = 8;
        Sound* sounds[Threads] = {};
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        const auto roundPath = writeFile("tone" + std::to_string(round) + ".wav", wave);
        for (int i = 0; i < Threads; ++i) {
            threads.emplace_back([&, i] {
                ready.fetch_add(1);
                // Spins until all eight threads have arrived, so that their create calls overlap
                // as closely as possible. Starting a thread takes long enough that the first could
                // otherwise be done before the last begins.
                while (ready.load() < Threads) { }
                // Each thread writes only its own slot, and the slots are read after the joins, so
                // the array needs no lock.
                sounds[i] = Sound::create(roundPath.c_str(), m_manager);
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        for (int i = 1; i < Threads; ++i) {
            EXPECT_EQ(sounds[i]->getAudioStream(), sounds[0]->getAudioStream());
        }
        // Equal pointers among the sounds are not enough: the stream they share must also be the
        // one registered under the path. The lookup adds a reference, which is given back below.
        ICacheObject* cached =
            m_manager->getCache()->findAndAddRef(CacheLookupKey(PathName(roundPath.c_str())));
        EXPECT_EQ(static_cast<AudioStream*>(cached), sounds[0]->getAudioStream());
        if (cached) {
            cached->release();
        }
        for (Sound* sound : sounds) {
            sound->release();
        }
    }
}

/// Holds the I/O thread until opened, so that loads wait in the queue.
class GateTask : public ASyncIOObject {
public:
    Threading::EventFlag open;

protected:
    void onASyncIOProc() override { open.wait(); }
};

class NothingTask : public ASyncIOObject {
protected:
    void onASyncIOProc() override { }
};

/// The files this process holds open whose names end in `suffix`.
int openFilesEndingIn(const std::string& suffix)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.size() >= suffix.size() &&
            target.compare(target.size() - suffix.size(), suffix.size(), suffix) == 0) {
            ++count;
        }
    }
    return count;
}

class QueueTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        closeGate();
    }

    /// Holds the I/O thread from now on.
    void closeGate()
    {
        if (m_gate) {
            m_gate->open.set();
        }
        m_gate.reset(new GateTask);
        m_fileManager->requestASyncTask(m_gate.get());
    }

    void TearDown() override
    {
        // Whatever the test did, the I/O thread must be free to end.
        m_gate->open.set();
        ManagerTest::TearDown();
    }

    /// Opens the gate and waits until every load queued so far has been
    /// run or dropped.
    void drainQueue()
    {
        RefPtr<NothingTask> last(new NothingTask);
        m_fileManager->requestASyncTask(last.get());
        m_gate->open.set();
        while (last->getASyncIOState() != ASyncIOState::Completed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    /// A file of its own for each number, all with the same tone.
    std::basic_string<TChar> soundFile(int number)
    {
        if (m_wave.empty()) {
            m_wave = toneWave(440, 0.05);
        }
        return writeFile("queued" + std::to_string(number) + ".wav", m_wave);
    }

    RefPtr<GateTask> m_gate;
    Bytes m_wave;
};

// A released Sound's load, a load of Sounds only the manager still lists,
// and loads whose Sounds were let go by a pass: none opens its file. The
// loads of the Sounds still held do.
TEST_F(QueueTest, QueuedLoadsOfSoundsNobodyHoldsNeverOpenTheirFiles)
{
    std::vector<RefPtr<Sound>> held;
    for (int i = 0; i < 60; ++i) {
        Sound* sound = Sound::create(soundFile(i).c_str(), m_manager);
        if (i % 3 == 0) {
            held.emplace_back(sound);
        } else {
            sound->release();
        }
        if (i == 20) {
            // The ones released so far are let go by this pass; the later
            // ones are only listed when their loads come up.
            run(0.01);
        }
    }
    const int openBefore = openFilesEndingIn(".wav");
    drainQueue();
    EXPECT_EQ(openFilesEndingIn(".wav") - openBefore, static_cast<int>(held.size()));
    EXPECT_EQ(m_manager->getCache()->getInUseCount(), static_cast<int>(held.size()));
    for (const RefPtr<Sound>& sound : held) {
        EXPECT_EQ(sound->getAudioStream()->getASyncIOState(), ASyncIOState::Completed);
    }
}

// A BGM replaced before its load came up is never loaded: only the one that
// plays in the end is, whether the others stopped at once or were to fade
// out (over a time that has ended or not when their loads come up).
TEST_F(QueueTest, ReplacedBGMsAreNeverLoaded)
{
    int file = 0;
    for (const double fadeTime : {0.0, 0.05, 30.0}) {
        SCOPED_TRACE(fadeTime);
        for (int i = 0; i < 30; ++i) {
            gameAudio().playBGM(soundFile(file++).c_str(), 1.0f, 1.0f, fadeTime);
        }
        // The fades out end and their Sounds are let go.
        run(0.1);
        const int openBefore = openFilesEndingIn(".wav");
        drainQueue();
        EXPECT_EQ(openFilesEndingIn(".wav") - openBefore, 1);
        run(0.05);
        ASSERT_NE(gameAudio().getBGM(), nullptr);
        EXPECT_EQ(gameAudio().getBGM()->getPlayingState(), PlayingState::Playing);
        EXPECT_NE(gameAudio().getBGM()->getAudioPlayer(), nullptr);
        gameAudio().stopBGM(0.0);
        run(0.01);
        closeGate();
    }
}

// A host that makes and drops sounds faster than the passes come (each load
// done before its Sound is let go, so the file is open): the Sounds nobody
// holds any more close their files long before the next pass, instead of
// each keeping a descriptor until then. What stays open is about what the
// cache keeps and what the host holds.
TEST_F(ManagerTest, LoadedSoundsLetGoBetweenPassesKeepNoFilesOpen)
{
    const Bytes wave = toneWave(440, 0.02);
    const int openBefore = openFilesEndingIn(".wav");
    int mostOpen = 0;
    RefPtr<Sound> held;
    for (int i = 0; i < 300; ++i) {
        RefPtr<Sound> sound(
            Sound::create(writeFile("dropped" + std::to_string(i) + ".wav", wave).c_str(), m_manager));
        while (sound->getAudioStream()->getASyncIOState() != ASyncIOState::Completed) {
            std::this_thread::yield();
        }
        if (i % 50 == 0) {
            held = sound; // the host keeps one now and then, replacing the last
        }
        if (i % 10 == 0) {
            mostOpen = std::max(mostOpen, openFilesEndingIn(".wav") - openBefore);
        }
    }
    EXPECT_LE(mostOpen, AudioManagerSettings().cacheCount + 80);
    run(0.01);
    EXPECT_LE(openFilesEndingIn(".wav") - openBefore, AudioManagerSettings().cacheCount + 1);
    EXPECT_EQ(held->getAudioStream()->getASyncIOState(), ASyncIOState::Completed);
}

// At shutdown nothing queued is loaded any more: the manager lets go of
// every Sound first, and the queue then finds nobody waiting for a load.
TEST_F(QueueTest, AfterTheManagerEndsNoQueuedLoadRuns)
{
    std::vector<RefPtr<Sound>> held;
    for (int i = 0; i < 90; ++i) {
        switch (i % 3) {
        case 0:
            gameAudio().playSE(soundFile(i).c_str(), 1.0f, 1.0f);
            break;
        case 1:
            gameAudio().playBGM(soundFile(i).c_str(), 1.0f, 1.0f, 0.0);
            break;
        default:
            Sound::create(soundFile(i).c_str(), m_manager)->release();
        }
    }
    finalizeManager();
    const int openBefore = openFilesEndingIn(".wav");
    drainQueue();
    EXPECT_EQ(openFilesEndingIn(".wav") - openBefore, 0);
}

// The manager ends while the I/O thread, working through a long queue, asks
// for each load whether its Sounds are still held, walking the lists (here
// each stream has a holder besides its Sound, so every question walks all of
// them): the lists are taken from under the walk, under their lock, before
// the Sounds only they hold are let go, so no Sound is freed under it. What
// was loaded before the end is complete; the rest was dropped at the end.
TEST_F(QueueTest, EndingTheManagerWhileQueuedLoadsAskAboutTheirSoundsIsSafe)
{
    std::vector<RefPtr<AudioStream>> streams;
    {
        std::vector<RefPtr<Sound>> sounds;
        for (int i = 0; i < 2000; ++i) {
            sounds.emplace_back(Sound::create(soundFile(i).c_str(), m_manager));
            streams.emplace_back(sounds.back()->getAudioStream(), true);
        }
        run(0.01);
    }
    m_gate->open.set();
    finalizeManager();
    drainQueue();
    for (const RefPtr<AudioStream>& stream : streams) {
        const ASyncIOState state = stream->getASyncIOState();
        EXPECT_TRUE(state == ASyncIOState::Completed || state == ASyncIOState::Idle) << static_cast<int>(state);
    }
}

// Once the manager has ended nothing can play what a queued load would
// read: no load runs, whoever still holds its stream, and no file opens,
// whether the end freed its Sounds itself or left them to the teardown
// thread.
TEST_F(QueueTest, AfterTheEndNoQueuedLoadRuns)
{
    for (const int backgroundFrom : {1 << 30, 1}) {
        SCOPED_TRACE(backgroundFrom);
        const BackgroundEndFrom threshold(backgroundFrom);
        const int openBefore = openFilesEndingIn(".wav");
        std::vector<RefPtr<AudioStream>> streams;
        // Few enough files for the teardown thread to be given the end.
        for (int i = 0; i < 20; ++i) {
            RefPtr<Sound> sound(Sound::create(soundFile(i).c_str(), m_manager));
            streams.emplace_back(sound->getAudioStream(), true);
            gameAudio().playSE(soundFile(100 + i).c_str(), 1.0f, 1.0f);
        }
        finalizeManager();
        drainQueue();
        Threading::TeardownThread::wait();
        EXPECT_EQ(openFilesEndingIn(".wav"), openBefore);
        for (const RefPtr<AudioStream>& stream : streams) {
            EXPECT_EQ(stream->getASyncIOState(), ASyncIOState::Idle);
        }
        closeGate();
        startManager();
    }
}

// The next Sound of a path whose load was dropped gets a load of its own.
TEST_F(QueueTest, ADroppedLoadIsStartedAgainForTheNextSoundOfItsPath)
{
    const auto path = soundFile(0);
    Sound::create(path.c_str(), m_manager)->release();
    drainQueue();
    EXPECT_EQ(m_manager->getCache()->getInUseCount(), 0);
    EXPECT_EQ(m_manager->getCache()->getStoredCount(), 0);
    RefPtr<Sound> again(Sound::create(path.c_str(), m_manager));
    waitUntilLoaded(again.get());
    EXPECT_EQ(again->getAudioStream()->getASyncIOState(), ASyncIOState::Completed);
    EXPECT_EQ(again->getSamplingRate(), static_cast<int>(Rate));
}

// A stream still loading when its last Sound goes is found again by the
// next Sound of its path, and loaded for it.
TEST_F(QueueTest, ALoadRevivedBeforeItsTurnRuns)
{
    const auto path = soundFile(0);
    Sound* first = Sound::create(path.c_str(), m_manager);
    AudioStream* stream = first->getAudioStream();
    first->release();
    run(0.01);
    EXPECT_EQ(AudioManagerTestHooks::getManagedSoundCount(m_manager), 0);
    RefPtr<Sound> second(Sound::create(path.c_str(), m_manager));
    ASSERT_EQ(second->getAudioStream(), stream);
    drainQueue();
    EXPECT_EQ(stream->getASyncIOState(), ASyncIOState::Completed);
    EXPECT_EQ(second->getSamplingRate(), static_cast<int>(Rate));
}

/// Waits until the stream's load has ended; false when it does not.
bool loadEnds(const AudioStream& stream)
{
    for (int i = 0; i < 5000; ++i) {
        const ASyncIOState state = stream.getASyncIOState();
        if (state == ASyncIOState::Completed || state == ASyncIOState::Failed) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A load that found no descriptor free fails with the I/O error, but the
// next Sound of the path tries again: once descriptors are free it loads.
// Game audio learns of the failure at once while it lasts.
TEST_F(ManagerTest, ALoadThatFoundNoDescriptorIsTriedAgainByTheNextSound)
{
    NEROVA_SKIP_UNLESS_LIMITS_CAN_BE_TESTED();
    const auto path = writeFile("tone.wav", toneWave(440, 0.1));
    const int status = Fixtures::runInChild([&]() -> int {
        // Managers of the child's own: the fixture's threads are not here.
        auto* files = new FileManager();
        AudioManagerSettings settings;
        settings.fileManager = files;
        AudioManagerImpl* manager = AudioManagerTestHooks::createWithoutPollingThread(settings);
        GameAudio& game = *manager->getGameAudio();
        int result = 0;
        auto expectIOError = [&](auto call, int code) {
            try {
                call();
                result = result != 0 ? result : code;
            } catch (const IOException&) {
            } catch (...) {
                result = result != 0 ? result : code + 1;
            }
        };
        {
            Fixtures::limitFileDescriptorsToThoseOpen();
            RefPtr<Sound> starved(Sound::create(path.c_str(), manager));
            if (!loadEnds(*starved->getAudioStream())) {
                return 10;
            }
            expectIOError([&] { starved->getSamplingRate(); }, 20);
            expectIOError([&] { game.playBGM(path.c_str(), 1.0f, 1.0f, 0.0); }, 30);
            Fixtures::liftFileDescriptorLimit();

            RefPtr<Sound> next(Sound::create(path.c_str(), manager));
            if (next->getAudioStream() == starved->getAudioStream() || !loadEnds(*next->getAudioStream())) {
                return 40;
            }
            try {
                if (next->getSamplingRate() != static_cast<int>(Rate)) {
                    result = result != 0 ? result : 50;
                }
                game.playBGM(path.c_str(), 1.0f, 1.0f, 0.0);
                if (game.getBGM()->getAudioStream() != next->getAudioStream()) {
                    result = result != 0 ? result : 60;
                }
            } catch (...) {
                result = result != 0 ? result : 70;
            }
            // The first Sound keeps its own failure.
            expectIOError([&] { starved->getSamplingRate(); }, 80);
        }
        manager->finalize();
        manager->release();
        files->release();
        return result;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A Sound let go before a pass polls it gets no player: nothing is decoded
// for a Sound nobody wants.
TEST_F(ManagerTest, ASoundReleasedBeforeItsPassGetsNoPlayer)
{
    Sound* released = memorySound(toneWave(440, 0.2), true);
    RefPtr<AudioStream> stream(released->getAudioStream(), true);
    waitUntilLoaded(released);
    released->play();
    released->release();
    run(0.02);
    EXPECT_EQ(AudioManagerTestHooks::getManagedSoundCount(m_manager), 0);
    EXPECT_EQ(stream->getDecoder()->getOnMemoryPcmBuffer(), nullptr);
}

// Playing does not keep a sound alive: once the caller's reference is gone, the next pass removes
// it from the manager's list.
TEST_F(ManagerTest, SoundsOnlyTheManagerHoldsAreLetGoAtTheNextPass)
{
    Sound* released = memorySound(toneWave(440, 0.1));
    RefPtr<Sound> kept(memorySound(toneWave(440, 0.1)));
    released->play();
    released->release();
    // The release alone removes nothing; both sounds stay listed until a pass has run.
    EXPECT_EQ(AudioManagerTestHooks::getManagedSoundCount(m_manager), 2);
    run(0.01);
    EXPECT_EQ(AudioManagerTestHooks::getManagedSoundCount(m_manager), 1);
    // One reference belongs to the RefPtr here, the other to the manager.
    EXPECT_EQ(kept->getReferenceCount(), 2);
}

TEST_F(ManagerTest, ASoundWhosePollingThrowsDoesNotStopTheOthers)
{
    // Asynchronous loading puts off the making of the players until run(), after the failure has
    // been armed. This sound is created first, so that the failure falls on it and not on the
    // healthy one.
    RefPtr<Sound> failing(memorySound(toneWave(440, 0.5), true));
    RefPtr<Sound> healthy(memorySound(toneWave(660, 0.5), true));
    failing->play();
    healthy->play();
    waitUntilLoaded(failing.get());
    waitUntilLoaded(healthy.get());
    // The first player to start fails to get its voice.
    Sys::AudioTestHooks::failNext(Sys::AudioOperation::CreateSourceVoice, Sys::AudioStatus::Failed);
    const Signal out = run(0.1);
    Sys::AudioTestHooks::clearFailures();
    // Only the 660 Hz tone may dominate; the 440 Hz sound never got a voice.
    EXPECT_NEAR(Fixtures::dominantFrequency(out.channel(0), Rate), 660.0, 2.0);
    EXPECT_EQ(failing->getPlayingState(), PlayingState::Stopped);
    EXPECT_EQ(healthy->getPlayingState(), PlayingState::Playing);
}

TEST_F(ManagerTest, WithoutPcmOutputSoundsStayStoppedWithoutPlayers)
{
    finalizeManager();
    Sys::AudioTestHooks::failNext(Sys::AudioOperation::CreateEngine, Sys::AudioStatus::Failed);
    startManager();
    Sys::AudioTestHooks::clearFailures();
    EXPECT_EQ(m_manager->getXAudio2Device(), nullptr);

    const Bytes wave = toneWave(440, 0.1);
    RefPtr<MemoryStream> source(new MemoryStream(wave.data(), wave.size(), true));
    EXPECT_THROW(Sound::createFromStream(source.get(), false), InvalidOperationException);
    RefPtr<Sound> sound(memorySound(wave, true));
    sound->play();
    waitUntilLoaded(sound.get());
    run(0.02);
    EXPECT_EQ(sound->getAudioPlayer(), nullptr);
    EXPECT_EQ(sound->getPlayingState(), PlayingState::Stopped);
    EXPECT_EQ(sound->getSamplingRate(), static_cast<int>(Rate));
}

TEST_F(ManagerTest, AFailedCreationLeavesNoManagerBehind)
{
    AudioManagerSettings settings;
    settings.fileManager = m_fileManager;
    settings.directMusicMode = 1; // asks for a main window
    EXPECT_THROW(AudioManagerImpl::create(settings), ArgumentException);
    // The failed creation must neither replace nor clear the current manager, which is still the
    // fixture's.
    EXPECT_EQ(GetCurrentAudioManager(), m_manager);
}

TEST_F(ManagerTest, FinalizeReleasesOnlyTheManagersReferences)
{
    RefPtr<Sound> held(memorySound(toneWave(440, 0.2)));
    held->play();
    run(0.02);
    EXPECT_EQ(GetCurrentAudioManager(), m_manager);
    finalizeManager();
    EXPECT_EQ(GetCurrentAudioManager(), nullptr);
    // While managed, a held sound has two references; finalising gives back the manager's and
    // leaves the one of this RefPtr.
    EXPECT_EQ(held->getReferenceCount(), 1);
    // Without polling it lives on; its calls still work.
    held->setVolume(0.5f);
    held->stop();
    EXPECT_EQ(held->getPlayingState(), PlayingState::Stopped);
}

// At the end the mix stops before the Sounds go: the effects that play are
// cut, none renders a glide out that nobody would hear, and every voice is
// gone when finalize returns.
TEST_F(ManagerTest, FinalizeStopsTheMixBeforeTheSoundsGo)
{
    const std::uint32_t before = Sys::AudioTestHooks::liveVoices();
    RefPtr<Sound> effect(memorySound(toneWave(440, 1.0)));
    for (int i = 0; i < 50; ++i) {
        gameAudio().playSEFromSound(effect.get(), 1.0f, 1.0f);
    }
    RefPtr<Sound> held(memorySound(toneWave(660, 1.0)));
    held->play();
    const Signal heard = run(0.05);
    ASSERT_GT(rms(slice(heard, 0, 0.03, 0.05)), 0.1);
    ASSERT_EQ(Sys::AudioTestHooks::liveVoices(), before + 51);

    Sys::AudioTestHooks::resetMixerWork();
    finalizeManager();
    EXPECT_EQ(Sys::AudioTestHooks::mixerWork().glidesRendered, 0u);
    // The Sound the host holds keeps its player, and the device with it.
    EXPECT_EQ(Sys::AudioTestHooks::liveVoices(), before + 1);
    held->stop();
    EXPECT_EQ(Sys::AudioTestHooks::liveVoices(), before);
    EXPECT_EQ(Sys::AudioTestHooks::mixerWork().glidesRendered, 0u);
}

// However many effects play at the end, each costs finalize its own voice:
// one place in the mixer's list, one deletion, no glide, and nothing of the
// voices around it.
TEST_F(ManagerTest, FinalizeCostsEachEffectItsOwnVoice)
{
    constexpr int Effects = 1500;
    const std::uint32_t before = Sys::AudioTestHooks::liveVoices();
    RefPtr<Sound> effect(memorySound(toneWave(440, 1.0)));
    for (int i = 0; i < Effects; ++i) {
        gameAudio().playSEFromSound(effect.get(), 1.0f, 1.0f);
    }
    run(0.02);
    ASSERT_EQ(Sys::AudioTestHooks::liveVoices(), before + Effects);

    Sys::AudioTestHooks::resetMixerWork();
    finalizeManager();
    const Sys::AudioTestHooks::MixerWork work = Sys::AudioTestHooks::mixerWork();
    EXPECT_EQ(work.listSteps, static_cast<std::uint64_t>(Effects));
    EXPECT_EQ(work.glidesRendered, 0u);
    EXPECT_EQ(Sys::AudioTestHooks::liveVoices(), before);
}

// With many effects at the end, finalize closes the output and returns; the
// teardown thread frees the effects, their voices and the devices, and the
// next manager starts only once it is done.
TEST_F(ManagerTest, ManyEffectsAtTheEndAreFreedOnTheTeardownThread)
{
    const BackgroundEndFrom threshold(100);
    constexpr int Effects = 300;
    const std::uint32_t before = Sys::AudioTestHooks::liveVoices();
    RefPtr<Sound> effect(memorySound(toneWave(440, 1.0)));
    const std::int32_t heldBefore = effect->getAudioStream()->getReferenceCount();
    for (int i = 0; i < Effects; ++i) {
        gameAudio().playSEFromSound(effect.get(), 1.0f, 1.0f);
    }
    run(0.02);
    ASSERT_EQ(Sys::AudioTestHooks::liveVoices(), before + Effects);
    RefPtr<AudioStream> stream(effect->getAudioStream(), true);

    finalizeManager();
    startManager();
    EXPECT_EQ(Sys::AudioTestHooks::liveVoices(), before);
    // Only what held the data before the effects, and the test, hold it now.
    EXPECT_EQ(stream->getReferenceCount(), heldBefore + 1);
    RefPtr<Sound> next(memorySound(toneWave(660, 0.2)));
    next->play();
    EXPECT_GT(rms(slice(run(0.05), 0, 0.03, 0.05)), 0.1);
}

// Sounds whose data holds many files open end on the host's thread however
// many are listed: the host has its descriptors back when finalize returns.
TEST_F(ManagerTest, ManySoundsHoldingFilesEndBeforeFinalizeReturns)
{
    const BackgroundEndFrom threshold(1);
    const int openBefore = openFilesEndingIn(".wav");
    const Bytes wave = toneWave(440, 0.05);
    for (int i = 0; i < 100; ++i) {
        gameAudio().playSE(writeFile("held" + std::to_string(i) + ".wav", wave).c_str(), 1.0f, 1.0f);
    }
    // Loaded, and still playing: no sound is rendered meanwhile.
    for (int i = 0; i < 2000 && openFilesEndingIn(".wav") - openBefore < 100; ++i) {
        AudioManagerTestHooks::runPollingPass(m_manager, 0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(openFilesEndingIn(".wav") - openBefore, 100);
    finalizeManager();
    EXPECT_EQ(openFilesEndingIn(".wav"), openBefore);
}

// Uses the real create() and not the fixture, because here the manager's own thread has to run the
// passes.
TEST(AudioManagerThread, ThePollingThreadPlaysASoundToItsEnd)
{
    Sys::AudioTestHooks::setOutputPreference({Sys::OutputKind::Null, Rate, 2});
    RefPtr<FileManager> files(new FileManager());
    AudioManagerSettings settings;
    settings.fileManager = files.get();
    AudioManagerImpl* manager = AudioManagerImpl::create(settings);
    {
        // The inner scope ends before the manager is finalised, so the sound and its source are
        // released while the manager still exists.
        const Bytes wave = toneWave(440, 0.05);
        RefPtr<MemoryStream> source(new MemoryStream(wave.data(), wave.size(), true));
        RefPtr<Sound> sound(Sound::createFromStream(source.get(), true));
        sound->play();
        // The thread makes the player once loaded; the null output plays
        // in real time, and the sound ends by itself.
        for (int i = 0; i < 500 && sound->getPlayingState() == PlayingState::Playing; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_NE(sound->getAudioPlayer(), nullptr);
        EXPECT_EQ(sound->getPlayingState(), PlayingState::Stopped);
    }
    manager->finalize();
    manager->release();
    Sys::AudioTestHooks::clearOutputPreference();
}

// With nothing to poll the thread rests; every kind of request that gives
// it work must wake it: a play, a fade, a release that leaves the Sound to
// the manager alone.
TEST(AudioManagerThread, RequestsWakeTheRestingPollingThread)
{
    Sys::AudioTestHooks::setOutputPreference({Sys::OutputKind::Null, Rate, 2});
    RefPtr<FileManager> files(new FileManager());
    AudioManagerSettings settings;
    settings.fileManager = files.get();
    AudioManagerImpl* manager = AudioManagerImpl::create(settings);
    // Asks every 2 ms for up to about two seconds and answers the final state, so a thread that
    // was not woken shows up as a failed check and not as a hang.
    auto waitFor = [](auto done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    };
    {
        const Bytes wave = toneWave(440, 0.03);
        RefPtr<MemoryStream> source(new MemoryStream(wave.data(), wave.size(), true));
        Sound* sound = Sound::createFromStream(source.get(), false);
        // Made with its player and stopped: nothing to do until asked.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // The second round starts after the sound has ended and the thread has had 30 ms to go
        // back to rest, so waking must work more than once.
        for (int round = 0; round < 2; ++round) {
            sound->play();
            EXPECT_TRUE(waitFor([&] { return sound->getPlayingState() == PlayingState::Stopped; })) << round;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        // The sound is stopped at this point, so the fade is the only work that can wake the
        // thread.
        sound->fadeVolume(0.25f, 0.02, SoundFadeBehavior::Continue);
        EXPECT_TRUE(waitFor([&] { return !sound->isFading(); }));
        EXPECT_FLOAT_EQ(sound->getVolume(), 0.25f);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Gives up the test's only reference. The sound must not be used after this line; only the
        // manager's count is watched until the thread has dropped it.
        sound->release();
        EXPECT_TRUE(waitFor([&] { return AudioManagerTestHooks::getManagedSoundCount(manager) == 0; }));
    }
    manager->finalize();
    manager->release();
    Sys::AudioTestHooks::clearOutputPreference();
}

} // namespace
} // namespace Nerova::AudioTests
