// The player of one MIDI sound. Positions, loop begins and lengths are music
// time, 768 ticks to the quarter note. A player told to play before the
// MIDI manager is ready reports that it plays and waits in the manager's
// list until the device's next update starts it.
#pragma once

#include <Nerova/Audio/AudioPlayer.h>
#include <Nerova/Audio/DirectMusic/DirectMusicManager.h>
#include <Nerova/Threading/Mutex.h>

#include <cstdint>
#include <memory>

namespace Nerova {

class DirectMusicSegment;
class MidiDecoder;

class DirectMusicAudioPlayer : public AudioPlayer, public DirectMusicManager::PlayerObject {
public:
    /// Ticks to the quarter note of music time.
    static constexpr std::uint32_t MusicTimePerQuarter = 768;

    explicit DirectMusicAudioPlayer(AudioDevice* device);
    ~DirectMusicAudioPlayer() override;

    /// The decoder must be a MIDI decoder (else ArgumentException). Fills
    /// it, and makes the segment at once when the manager is ready. The
    /// loop range starts at (0, 0): the file's own loop point, at play.
    void initializeDecoder(AudioDecoder* decoder, bool enable3D) override;

    void setVolume(float volume) override;
    void setPitch(float pitch) override;
    /// Stored as given, in music time: (0, 0) is the file's loop point.
    void setLoopRange(std::uint32_t begin, std::uint32_t length) override;
    bool isPlaying() const override;
    bool isPausing() const override;
    PlayingState getPlayingState() const override;

    /// The segment's position in music time; 0 without a segment.
    std::uint64_t getPlayedSamples() const override;
    /// Plays from the beginning, or waits for the manager.
    void play() override;
    /// Glides out and stops; a waiting player stops waiting.
    void stop() override;
    /// true: glides out and holds the synthesizer as it is; false: glides
    /// back in and plays on from there.
    void pause(bool pause) override;
    /// False once stopped, or once the tune has reached its end (its last
    /// notes ring out to silence meanwhile).
    bool polling() override;
    bool is3DSoundEnabled() const override { return false; }
    void setPosition(const Vector3&) override { }
    const Vector3& getPosition() const override;
    void setVelocity(const Vector3&) override { }
    void setEmitterMaxDistance(float) override { }
    float getEmitterMaxDistance() const override { return 0.0f; }

    /// The segment's length in music time; 0 without a segment.
    std::uint32_t getTotalLength() const;
    bool isWaitingForPerformance() const;
    DirectMusicSegment* getSegment() const { return m_segment.get(); }

    void onPerformanceCreated() override;

    /// A loop tick of the file in music time: tick x 768 / division. A
    /// division of 0 or in SMPTE frames (top bit set) gives no loop point.
    static std::uint32_t loopTickToMusicTime(std::uint32_t tick, std::uint32_t division);

private:
    void createSegment();
    void applyFileLoopPoint();
    void applyLoop();
    void playSegment();
    void stopSegment();

    MidiDecoder* m_midiDecoder = nullptr;
    std::unique_ptr<DirectMusicSegment> m_segment;
    std::uint32_t m_pausedPosition = 0;
    bool m_waiting = false;
    // Host threads call the player under its sound's lock; the device's
    // update reaches it from the polling thread without that lock.
    mutable Threading::Mutex m_mutex;
};

} // namespace Nerova
