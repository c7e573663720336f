// MIDI sounds: the MIDI player whatever was asked for, music-time queries,
// and a manager whose MIDI device has no synthesizer.
#include "AudioTestSupport.h"

#include <Nerova/Audio/AudioPlayer.h>
#include <Nerova/Audio/DirectMusic/DirectMusicAudioPlayer.h>

namespace Nerova::AudioTests {
namespace {

/// Half a second of one note at 120 beats a minute.
Bytes oneNote()
{
    Fixtures::MidiFileWriter midi(480);
    const size_t track = midi.addTrack();
    midi.tempo(track, 0, 500000).programChange(track, 0, 0, 0);
    midi.noteOn(track, 0, 0, 69, 110).noteOff(track, 480, 0, 69);
    return midi.bytes();
}

class MidiSoundTest : public AudioManagerTest {
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        // A MIDI mode asks for a main window; any host handle will do.
        finalizeManager();
        AudioManagerSettings settings;
        settings.fileManager = m_fileManager;
        settings.directMusicMode = 1;
        settings.window = &m_window;
        m_manager = AudioManagerTestHooks::createWithoutPollingThread(settings);
    }

    int m_window = 0;
};

TEST_F(MidiSoundTest, MidiDataGetsTheMidiPlayerAndCountsMusicTime)
{
    RefPtr<Sound> sound(memorySound(oneNote(), true));
    sound->setPlayingMode(SoundPlayingMode::OnMemory);
    sound->play();
    waitUntilLoaded(sound.get());
    const Signal out = run(0.4);
    EXPECT_NE(dynamic_cast<DirectMusicAudioPlayer*>(sound->getAudioPlayer()), nullptr);
    EXPECT_EQ(sound->getSamplingRate(), 768);
    EXPECT_EQ(sound->getTotalSamples(), 768); // one quarter note
    EXPECT_GT(Fixtures::rms(slice(out, 0, 0.05, 0.4)), 1e-3);
}

TEST_F(AudioManagerTest, WithoutAMidiModeMidiSoundsStayStopped)
{
    const Bytes midi = oneNote();
    RefPtr<MemoryStream> source(new MemoryStream(midi.data(), midi.size(), true));
    EXPECT_THROW(Sound::createFromStream(source.get(), false), InvalidOperationException);
    RefPtr<Sound> sound(memorySound(midi, true));
    sound->play();
    waitUntilLoaded(sound.get());
    run(0.02);
    EXPECT_EQ(sound->getAudioPlayer(), nullptr);
    EXPECT_EQ(sound->getPlayingState(), PlayingState::Stopped);
    EXPECT_EQ(sound->getSamplingRate(), 768);
    EXPECT_EQ(sound->getTotalSamples(), 0);
}

} // namespace
} // namespace Nerova::AudioTests
