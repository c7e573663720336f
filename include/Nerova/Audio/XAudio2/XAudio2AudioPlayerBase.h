// What the two PCM players share: the device, the voice, the optional 3D
// state and the operations on them.
#pragma once

#include <Nerova/Audio/AudioPlayer.h>

#include <NerovaSys/Audio/PcmFormat.h>
#include <NerovaSys/Audio/SourceVoice.h>

#include <memory>

namespace Nerova {

struct EmitterState;
struct WaveFormat;
class XAudio2AudioDevice;

class XAudio2AudioPlayerBase : public AudioPlayer {
public:
    explicit XAudio2AudioPlayerBase(XAudio2AudioDevice* device);
    ~XAudio2AudioPlayerBase() override;

    /// Makes the 3D state when enable3D.
    void initializeDecoder(AudioDecoder* decoder, bool enable3D) override;

    bool is3DSoundEnabled() const override;
    void setPosition(const Vector3& position) override;
    const Vector3& getPosition() const override;
    void setVelocity(const Vector3& velocity) override;
    void setEmitterMaxDistance(float distance) override;
    float getEmitterMaxDistance() const override;

    /// The voice gets the new value at once when there is one.
    void setVolume(float volume) override;
    void setPitch(float pitch) override;
    uint64_t getPlayedSamples() const override;
    void stop() override;
    void pause(bool pause) override;

    /// Null while stopped.
    virtual Sys::SourceVoice* getSourceVoice() const;
    virtual EmitterState* getEmitterState() const;

    /// The voice format of decoded PCM: tag 1 integer, tag 3 float. Any
    /// other tag raises COMException (invalid argument).
    static Sys::PcmFormat convertWaveFormat(const WaveFormat& format);

protected:
    /// A new, flushed voice for the decoder's format, as m_voice.
    void createVoice();
    /// Volume, pitch and position to the voice with its first buffer
    /// queued, then starts it and runs the first polling.
    void startVoice();
    /// Positions the voice: the Doppler factor times the pitch as its
    /// frequency ratio, the calculated matrix as its output matrix. Does
    /// nothing without 3D state.
    void update3D();
    /// Stop, flush and destroy; `checked` raises a failing call. Players
    /// call it in their destructors, before the memory the voice reads goes.
    void destroyVoice(bool checked);

    XAudio2AudioDevice* m_xaudio2Device;
    Sys::SourceVoice* m_voice = nullptr;
    std::unique_ptr<EmitterState> m_emitterState;
};

} // namespace Nerova
