// Plays one audio stream for one sound: owns the output's voice, applies
// volume, pitch, loop and 3D values, and reports in its polling call whether
// playback goes on. Its sound serialises every call with its own mutex.
#pragma once

#include <Nerova/Audio/AudioTypes.h>
#include <Nerova/Base/RefObject.h>
#include <Nerova/Base/RefPtr.h>
#include <Nerova/Math/Vector3.h>

#include <cstdint>

namespace Nerova {

class AudioDecoder;
class AudioDevice;
class AudioStream;

class AudioPlayer : public RefObject {
public:
    static constexpr float MinVolume = 0.0f;
    static constexpr float MaxVolume = 1.0f;
    static constexpr float MinPitch = 0.5f;
    static constexpr float MaxPitch = 2.0f;

    /// Takes a reference to the device.
    explicit AudioPlayer(AudioDevice* device);
    ~AudioPlayer() override;

    /// Plays `stream`: takes a reference to it and initialises the player
    /// over its decoder. A null stream raises ArgumentException.
    virtual void initialize(AudioStream* stream, bool enable3D);
    /// Initialises the player over a decoder directly (initialize comes here
    /// with the stream's decoder; tools and tests without a stream call it
    /// themselves). Takes a reference to the decoder and its loop range.
    virtual void initializeDecoder(AudioDecoder* decoder, bool enable3D);

    virtual AudioStream* getAudioStream() const;
    AudioDecoder* getDecoder() const { return m_decoder.get(); }

    /// Clamped to MinVolume..MaxVolume.
    virtual void setVolume(float volume);
    virtual float getVolume() const;
    /// The frequency ratio, clamped to MinPitch..MaxPitch.
    virtual void setPitch(float pitch);
    virtual float getPitch() const;
    /// In samples per channel; a length of 0 loops to the end. (0, 0) takes
    /// the loop the data itself defines again.
    virtual void setLoopRange(uint32_t begin, uint32_t length);
    uint32_t getLoopBegin() const { return m_loopBegin; }
    uint32_t getLoopLength() const { return m_loopLength; }
    virtual bool isPlaying() const;
    virtual bool isPausing() const;
    virtual PlayingState getPlayingState() const;
    virtual void setLoopEnabled(bool enabled);
    virtual bool isLoopEnabled() const;

    /// Samples per channel played since the voice started (0 without one).
    virtual uint64_t getPlayedSamples() const = 0;
    /// Starts from the beginning.
    virtual void play() = 0;
    /// Stops and drops the voice.
    virtual void stop() = 0;
    /// Pauses, or continues where the pause left off.
    virtual void pause(bool pause) = 0;
    /// Once per polling pass: keeps playback fed; false once it has ended or
    /// when not playing.
    virtual bool polling() = 0;
    virtual bool is3DSoundEnabled() const = 0;
    virtual void setPosition(const Vector3& position) = 0;
    virtual const Vector3& getPosition() const = 0;
    virtual void setVelocity(const Vector3& velocity) = 0;
    virtual void setEmitterMaxDistance(float distance) = 0;
    virtual float getEmitterMaxDistance() const = 0;

protected:
    AudioDevice* m_device;
    AudioStream* m_stream = nullptr;
    RefPtr<AudioDecoder> m_decoder;
    float m_volume = 1.0f;
    float m_pitch = 1.0f;
    uint32_t m_loopBegin = 0;
    uint32_t m_loopLength = 0;
    bool m_playing = false;
    bool m_pausing = false;
    bool m_loopEnabled = false;
};

} // namespace Nerova
