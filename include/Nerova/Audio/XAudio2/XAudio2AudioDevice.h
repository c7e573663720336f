// The PCM output device: the voice engine with its mastering voice, and the
// 3D calculation that positions the players' sounds around the listener.
#pragma once

#include <Nerova/Audio/AudioDevice.h>
#include <Nerova/Audio/XAudio2/StreamDecodePool.h>
#include <Nerova/Math/Vector3.h>

#include <NerovaSys/Audio/SpatialTypes.h>
#include <NerovaSys/Audio/Spatializer.h>
#include <NerovaSys/Audio/VoiceEngine.h>
#include <NerovaSys/Window/ComApartmentScope.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace Nerova {

struct EmitterState;

class XAudio2AudioDevice : public AudioDevice {
public:
    /// Speed of sound in metres per second.
    static constexpr float SpeedOfSound = 343.5f;

    XAudio2AudioDevice();
    ~XAudio2AudioDevice() override;

    /// Opens the output. False when it cannot start (no 3D calculation, no
    /// engine, no mastering voice); the engine then runs without PCM output
    /// and this device is to be released.
    bool initialize();

    /// OnMemory or Streaming; any other type raises ArgumentException.
    AudioPlayer* createAudioPlayer(AudioStream* stream, bool enable3D, SoundPlayingMode type) override;
    /// Hands the listener to the 3D calculation (positions in metres).
    void update() override;
    /// Engine units per metre; non-positive or non-finite values are ignored.
    void setMetreUnitDistance(float distance) override;
    /// Writes the listener's position (unscaled) and normalised front
    /// straight into the calculation's record; the next update overwrites
    /// them.
    virtual void setListenerState(const Vector3& position, const Vector3& front);

    /// The output matrix and Doppler factor of one emitter for the listener
    /// of the last update. A null state does nothing. False when there is
    /// nothing new to apply: no state or no 3D calculation, or input it
    /// refuses (not finite), which leaves the state's results as they were.
    bool calculateEmitter(EmitterState* state);

    /// Stops the mix for good, at shutdown before the players go: nothing is
    /// heard from then on, and each voice is freed as it is destroyed.
    void stopOutput();

    Sys::VoiceEngine* getVoiceEngine() const { return m_engine.get(); }
    /// Where streaming players decode ahead.
    StreamDecodePool& getDecodePool() { return m_decodePool; }
    Sys::MasteringVoice* getMasteringVoice() const { return m_masteringVoice; }
    uint32_t getOutputChannels() const { return m_outputChannels; }
    float getUnitScale() const { return m_unitScale; }
    const Sys::SpatialListener& getSpatialListener() const { return m_x3dListener; }

private:
    void logOutputChange();

    // Every player holds the device, so when the device goes no read is
    // queued or decoding: the pool only joins its threads.
    StreamDecodePool m_decodePool;
    std::unique_ptr<Sys::VoiceEngine> m_engine;
    Sys::MasteringVoice* m_masteringVoice = nullptr;
    Sys::Spatializer m_x3dInstance;
    uint32_t m_outputChannels = 0;
    Sys::SpatialListener m_x3dListener;
    bool m_spatializerLoaded = false;
    float m_unitScale = 1.0f;
    bool m_deviceLost = false;
    std::optional<Sys::ComApartmentScope> m_comApartment;
};

} // namespace Nerova
