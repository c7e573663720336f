// A sound device that goes away while sounds play: the manager's sounds go
// on at real-time pace and end on time, on each kind of player, and the mix
// returns to the device once it is back. The device is SDL's disk writer, the
// loss the test hooks' unplugged device.
#include "AudioTestSupport.h"
#include "support/EnvironmentScope.h"

#include <Nerova/Audio/AudioPlayer.h>
#include <Nerova/Audio/DirectMusic/DirectMusicAudioPlayer.h>
#include <Nerova/Audio/XAudio2/XAudio2AudioDevice.h>
#include <Nerova/Audio/XAudio2/XAudio2OnMemoryAudioPlayer.h>
#include <Nerova/Audio/XAudio2/XAudio2StreamingAudioPlayer.h>
#include <Nerova/Log/Logger.h>

#include <NerovaSys/Audio/VoiceEngine.h>
#include <NerovaSys/Midi/MidiPerformance.h>

#include <optional>

namespace Nerova::AudioTests {
namespace {

using Clock = std::chrono::steady_clock;
using Fixtures::EnvironmentScope;

/// One second of one note at 120 beats a minute.
Bytes twoBeats()
{
    Fixtures::MidiFileWriter midi(480);
    const size_t track = midi.addTrack();
    midi.tempo(track, 0, 500000).programChange(track, 0, 0, 0);
    midi.noteOn(track, 0, 0, 69, 110).noteOff(track, 960, 0, 69);
    return midi.bytes();
}

bool haveSoundFont()
{
    std::unique_ptr<Sys::MidiPerformance> performance;
    return Sys::MidiPerformance::create(Rate, performance) != Sys::MidiStatus::NoSoundFont;
}

class DeviceLossTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/nerova-loss-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_directory = pattern;
        m_driver.emplace("SDL_AUDIODRIVER", "disk");
        m_capture.emplace("SDL_DISKAUDIOFILE", m_directory + "/device.raw");
        const std::basic_string<TChar> log = toText(m_directory + "/nrlog.txt");
        ASSERT_TRUE(Logger::initialize(log.c_str()));
        Sys::AudioTestHooks::setOutputPreference({Sys::OutputKind::Device, Rate, 2});
        m_files = new FileManager();
        AudioManagerSettings settings;
        settings.fileManager = m_files;
        settings.directMusicMode = 1;
        settings.window = &m_window;
        m_manager = AudioManagerImpl::create(settings);
    }

    void TearDown() override
    {
        Sys::AudioTestHooks::setDeviceLost(false);
        if (m_manager) {
            m_manager->finalize();
            m_manager->release();
        }
        m_files->release();
        Sys::AudioTestHooks::clearOutputPreference();
        m_capture.reset();
        m_driver.reset();
        std::filesystem::remove_all(m_directory);
    }

    std::string readLog() const
    {
        std::ifstream in(m_directory + "/nrlog.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    Sys::VoiceEngine& engine() { return *m_manager->getXAudio2Device()->getVoiceEngine(); }

    bool waitFor(Sys::OutputKind kind, double seconds)
    {
        const auto begin = Clock::now();
        while (engine().getPlayingOutputKind() != kind) {
            if (std::chrono::duration<double>(Clock::now() - begin).count() > seconds) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    /// Plays the one-second sound, loses the device a third of the way in,
    /// and answers how long the sound took to end (0 when it never began).
    double playAcrossALoss(Sound* sound)
    {
        sound->play();
        const auto begin = Clock::now();
        while (sound->getAudioPlayer() == nullptr && Clock::now() - begin < std::chrono::seconds(3)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (sound->getAudioPlayer() == nullptr) {
            return 0.0;
        }
        const auto started = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Sys::AudioTestHooks::setDeviceLost(true);
        EXPECT_TRUE(waitFor(Sys::OutputKind::Null, 1.0));
        while (sound->getPlayingState() == PlayingState::Playing &&
            Clock::now() - started < std::chrono::seconds(5)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::chrono::duration<double>(Clock::now() - started).count();
    }

    std::string m_directory;
    std::optional<EnvironmentScope> m_driver;
    std::optional<EnvironmentScope> m_capture;
    FileManager* m_files = nullptr;
    AudioManagerImpl* m_manager = nullptr;
    int m_window = 0;
};

TEST_F(DeviceLossTest, SoundsEndOnTimeAcrossALossOnEveryPlayer)
{
    ASSERT_NE(m_manager->getXAudio2Device(), nullptr);
    ASSERT_EQ(engine().getOutputKind(), Sys::OutputKind::Device);
    struct Case {
        const char* what;
        SoundPlayingMode mode;
        Bytes bytes;
    };
    const Case cases[] = {
        {"in memory", SoundPlayingMode::OnMemory, toneWave(440, 1.0)},
        {"streamed", SoundPlayingMode::Streaming, toneWave(440, 1.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<MemoryStream> source(new MemoryStream(c.bytes.data(), c.bytes.size(), true));
        // Loaded in the background, so the mode is set before the player is made.
        RefPtr<Sound> sound(Sound::createFromStream(source.get(), true));
        sound->setPlayingMode(c.mode);
        const double seconds = playAcrossALoss(sound.get());
        EXPECT_EQ(sound->getPlayingState(), PlayingState::Stopped);
        EXPECT_GT(seconds, 0.8);
        EXPECT_LT(seconds, 2.0);
        if (c.mode == SoundPlayingMode::OnMemory) {
            EXPECT_NE(dynamic_cast<XAudio2OnMemoryAudioPlayer*>(sound->getAudioPlayer()), nullptr);
        } else {
            EXPECT_NE(dynamic_cast<XAudio2StreamingAudioPlayer*>(sound->getAudioPlayer()), nullptr);
        }
        // Back on the device before the next sound.
        Sys::AudioTestHooks::setDeviceLost(false);
        EXPECT_TRUE(waitFor(Sys::OutputKind::Device, 3.0));
    }
    // The log says what happened, once each time, in order. The manager
    // writes it in its passes, which rest while nothing plays: a short sound
    // lets one run after the last return.
    const Bytes blip = toneWave(440, 0.05);
    RefPtr<MemoryStream> source(new MemoryStream(blip.data(), blip.size(), true));
    RefPtr<Sound> sound(Sound::createFromStream(source.get(), true));
    sound->play();
    const auto begin = Clock::now();
    while (sound->getPlayingState() == PlayingState::Playing || sound->getAudioPlayer() == nullptr) {
        if (Clock::now() - begin > std::chrono::seconds(3)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string log = readLog();
    const std::string lost = "the audio device was lost: sounds go on, silent, at real-time pace\n";
    const std::string back = "the audio device is back: sounds play on the default device again\n";
    size_t at = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        at = log.find(lost, at);
        ASSERT_NE(at, std::string::npos) << log;
        at = log.find(back, at);
        ASSERT_NE(at, std::string::npos) << log;
    }
}

TEST_F(DeviceLossTest, MidiEndsOnTimeAcrossALoss)
{
    if (!haveSoundFont()) {
        GTEST_SKIP() << "no SoundFont on this machine: MIDI cannot play, so its loss is not tried";
    }
    ASSERT_NE(m_manager->getXAudio2Device(), nullptr);
    const Bytes midi = twoBeats();
    RefPtr<MemoryStream> source(new MemoryStream(midi.data(), midi.size(), true));
    RefPtr<Sound> sound(Sound::createFromStream(source.get(), true));
    const double seconds = playAcrossALoss(sound.get());
    EXPECT_NE(dynamic_cast<DirectMusicAudioPlayer*>(sound->getAudioPlayer()), nullptr);
    EXPECT_EQ(sound->getPlayingState(), PlayingState::Stopped);
    EXPECT_GT(seconds, 0.8);
    EXPECT_LT(seconds, 2.0);
    Sys::AudioTestHooks::setDeviceLost(false);
    EXPECT_TRUE(waitFor(Sys::OutputKind::Device, 3.0));
}

} // namespace
} // namespace Nerova::AudioTests
