// The MIDI output device: it makes MIDI players and, once per polling pass,
// starts the players that waited for the MIDI manager.
#pragma once

#include <Nerova/Audio/AudioDevice.h>

namespace Nerova::Sys {
class VoiceEngine;
}

namespace Nerova {

class DirectMusicAudioDevice : public AudioDevice {
public:
    DirectMusicAudioDevice();
    /// Deletes the MIDI manager when there is one.
    ~DirectMusicAudioDevice() override;

    /// Mode 0 does nothing (MIDI players then cannot be made); otherwise
    /// makes the MIDI manager for the window (null raises
    /// ArgumentException). `engine` is the PCM device's voice engine, which
    /// must outlive this device; null lets the manager open its own output.
    void initialize(int mode, void* window, float reverbLevel, Sys::VoiceEngine* engine = nullptr);

    /// A MIDI player for the stream, or null for any type but Midi.
    /// Without a MIDI manager raises InvalidOperationException.
    AudioPlayer* createAudioPlayer(AudioStream* stream, bool enable3D, SoundPlayingMode type) override;
    /// Lets go of the tunes that have rung out after their players went, and
    /// starts the players waiting for the manager, once it is ready.
    void update() override;
    /// Distances mean nothing to MIDI.
    void setMetreUnitDistance(float) override { }
};

} // namespace Nerova
