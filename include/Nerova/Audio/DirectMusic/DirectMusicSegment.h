// One MIDI tune with the performance that plays it: the file image
// of a MIDI decoder loaded as a segment, played by a synthesizer of its own
// into a voice of the engine. The voice carries the reverb, the frequency
// (pitch and tempo together) and the master volume.
#pragma once

#include <Nerova/Base/RefObject.h>

#include <cstdint>
#include <memory>

namespace Nerova::Sys {
class MidiPerformance;
class MidiSegment;
} // namespace Nerova::Sys

namespace Nerova {

class DirectMusicManager;
class MidiDecoder;

class DirectMusicSegment : public RefObject {
public:
    /// The buffer frequency of pitch 1.0.
    static constexpr std::uint32_t NominalFrequency = 22050;
    /// Reverb times are limited to what the synthesizer's room accepts.
    static constexpr float LongestReverbTimeMs = 3000.0f;

    /// Takes over the performance; without one the segment stays empty and
    /// its operations do nothing. Each failing set-up step (the reverb, a
    /// file image the loader refuses) raises COMException with its cause.
    DirectMusicSegment(
        DirectMusicManager* manager, std::unique_ptr<Sys::MidiPerformance> performance, MidiDecoder* decoder);
    /// Stops (gliding out), then lets the performance and the loaded tune
    /// go; a tune that ended by itself and still rings out is left to the
    /// manager to ring out to its end.
    ~DirectMusicSegment() override;

    /// Plays from the start point with the loop settings, replacing what
    /// was playing (which glides out first).
    void play();
    /// Glides out and stops.
    void stop();
    /// Glides out and stops pulling the synthesizer, which keeps its state;
    /// resume glides back in and goes on from it.
    void pause();
    void resume();
    bool isPaused() const;
    /// Enabled with length 0 loops from `begin` to the end (the whole tune
    /// when `begin` is not inside it); with a length, from `begin` to
    /// `begin + length`; both repeat for ever. Disabled: no loop, no repeat.
    void setLoop(bool enabled, std::uint32_t begin, std::uint32_t length);
    /// Buffer frequency trunc(pitch x 100) x 22050 / 100 hertz.
    void setPitch(float pitch);
    /// Master volume in hundredths of a decibel: v = trunc(volume x 100),
    /// a = (100 - v) x 70 / 100, min(100 - a x a, 100); volume 0 is silence.
    void setVolume(float volume);
    /// Where the next play starts (music time); a point at or beyond the end
    /// starts from the beginning.
    void setStartPoint(std::uint32_t musicTime);
    /// Music time of the latest play: the start point included, wrapped in
    /// the loop, the length once the tune has ended.
    std::uint32_t getPlayPosition() const;
    std::uint32_t getLength() const;
    bool isPlaying() const;

    /// The master volume and buffer frequency the laws above give.
    static std::int32_t masterVolumeFor(float volume);
    static std::uint32_t frequencyFor(float pitch);
    /// The reverb time for a reverb level, in milliseconds.
    static float reverbTimeFor(float reverbLevel);

    Sys::MidiPerformance* getPerformance() const { return m_performance.get(); }

private:
    DirectMusicManager* m_manager;
    std::unique_ptr<Sys::MidiPerformance> m_performance;
    std::unique_ptr<Sys::MidiSegment> m_segment;
};

} // namespace Nerova
