// MIDI sounds: the MIDI player whatever was asked for, music-time queries,
// and a manager whose MIDI device has no synthesizer.
#include "AudioTestSupport.h"
#include "support/DecoderTestSupport.h"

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

/// The note with another time division in the header.
Bytes oneNoteAtDivision(uint16_t division)
{
    Bytes file = oneNote();
    file[12] = static_cast<uint8_t>(division >> 8);
    file[13] = static_cast<uint8_t>(division);
    return file;
}

// A division that gives no time makes a file that cannot play: it is refused
// with the format error when it loads, from memory at once, from a file
// through the stored load failure, and never plays in silence.
TEST_F(MidiSoundTest, UntimeableDivisionIsRefusedAsAFormatErrorAtLoad)
{
    for (uint16_t division : {0x0000, 0xE928, 0xE700}) { // none; -23 frames; -25 frames of no ticks
        SCOPED_TRACE(division);
        const Bytes file = oneNoteAtDivision(division);
        RefPtr<MemoryStream> source(new MemoryStream(file.data(), file.size(), true));
        EXPECT_THROW(Sound::createFromStream(source.get(), false), InvalidFormatException);

        RefPtr<Sound> sound(Sound::create(
            writeFile("untimeable" + std::to_string(division) + ".mid", file).c_str(), m_manager));
        waitUntilLoaded(sound.get());
        run(0.02);
        EXPECT_EQ(sound->getAudioPlayer(), nullptr);
        EXPECT_EQ(sound->getPlayingState(), PlayingState::Stopped);
        try {
            sound->getSamplingRate();
            ADD_FAILURE() << "the load failure is not raised";
        } catch (const Exception& e) {
            EXPECT_NE(Nerova::Test::messageOf(e).find("invalid time division."), std::string::npos)
                << Nerova::Test::messageOf(e);
        }
    }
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
