// The audio manager: the player choice, the stream cache, the polling pass
// with its pruning and its guards, the thread, and finalisation.
#include "AudioTestSupport.h"

#include <Nerova/Audio/AudioDecoder.h>
#include <Nerova/Audio/AudioPlayer.h>
#include <Nerova/Audio/XAudio2/XAudio2OnMemoryAudioPlayer.h>
#include <Nerova/Audio/XAudio2/XAudio2StreamingAudioPlayer.h>
#include <Nerova/Cache/CacheLookupKey.h>
#include <Nerova/Cache/CacheManager.h>

#include <atomic>

namespace Nerova::AudioTests {
namespace {

using Fixtures::rms;

using ManagerTest = AudioManagerTest;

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

// The I/O thread skips loads nobody holds, but a stream the cache can hand
// out again is still wanted: the next Sound of its path gets it loaded.
TEST_F(ManagerTest, ACachedLoadRunsAfterItsLastSoundIsGone)
{
    // Holds up the I/O thread until the test sets the flag, so that a load requested afterwards
    // stays in the queue for as long as the test needs.
    class GateTask : public ASyncIOObject {
    public:
        Threading::EventFlag open;

    protected:
        void onASyncIOProc() override { open.wait(); }
    };
    RefPtr<GateTask> gate(new GateTask);
    // Must be queued before the Sound is created; otherwise the load could run before the test has
    // dropped the sound.
    m_fileManager->requestASyncTask(gate.get());

    const auto path = writeFile("tone.wav", toneWave(440, 0.1));
    Sound* first = Sound::create(path.c_str(), m_manager);
    // A bare pointer without a reference of its own. It stays valid after the sound is gone
    // because the cache keeps the stream.
    AudioStream* stream = first->getAudioStream();
    first->release();
    // The release leaves the sound to the manager alone; this pass drops it, and with it the last
    // Sound that used the stream.
    run(0.01);
    EXPECT_EQ(AudioManagerTestHooks::getManagedSoundCount(m_manager), 0);
    EXPECT_EQ(stream->getASyncIOState(), ASyncIOState::Waiting);

    // The checks before this line are EXPECTs on purpose: an early return from an ASSERT would
    // leave the I/O task waiting on a flag nobody sets.
    gate->open.set();
    RefPtr<Sound> second(Sound::create(path.c_str(), m_manager));
    ASSERT_EQ(second->getAudioStream(), stream);
    waitUntilLoaded(second.get());
    EXPECT_EQ(stream->getASyncIOState(), ASyncIOState::Completed);
    EXPECT_EQ(second->getSamplingRate(), static_cast<int>(Rate));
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
    // Also clears m_manager, so the manager made below can take its place and TearDown finalises
    // that one.
    finalizeManager();
    // Armed before the manager is created, since the engine is made during creation. The manager
    // must come up all the same, only without a device.
    Sys::AudioTestHooks::failNext(Sys::AudioOperation::CreateEngine, Sys::AudioStatus::Failed);
    AudioManagerSettings settings;
    settings.fileManager = m_fileManager;
    m_manager = AudioManagerTestHooks::createWithoutPollingThread(settings);
    Sys::AudioTestHooks::clearFailures();
    EXPECT_EQ(m_manager->getXAudio2Device(), nullptr);

    const Bytes wave = toneWave(440, 0.1);
    RefPtr<MemoryStream> source(new MemoryStream(wave.data(), wave.size(), true));
    // A synchronous creation has to deliver a player at once and so throws without a device; the
    // asynchronous one below succeeds and merely never gets a player.
    EXPECT_THROW(Sound::createFromStream(source.get(), false), InvalidOperationException);
    RefPtr<Sound> sound(memorySound(wave, true));
    sound->play();
    waitUntilLoaded(sound.get());
    run(0.02);
    EXPECT_EQ(sound->getAudioPlayer(), nullptr);
    EXPECT_EQ(sound->getPlayingState(), PlayingState::Stopped);
    // Loading and decoding do not depend on the output: the rate is known although nothing can
    // play.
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
