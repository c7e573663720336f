// An output of the audio engine: turns an audio stream into a playing
// player and carries the 3D listener.
#pragma once

#include <Nerova/Audio/AudioTypes.h>
#include <Nerova/Audio/SoundListener.h>
#include <Nerova/Base/RefObject.h>

namespace Nerova {

class AudioPlayer;
class AudioStream;

class AudioDevice : public RefObject {
public:
    AudioDevice();

    /// A new player for the stream, with one reference for the caller.
    virtual AudioPlayer* createAudioPlayer(AudioStream* stream, bool enable3D, SoundPlayingMode type) = 0;
    /// Once per polling pass: hands the listener to the 3D calculation.
    virtual void update() = 0;
    /// How many engine distance units make one metre.
    virtual void setMetreUnitDistance(float distance) = 0;

    SoundListener& getSoundListener() { return m_soundListener; }
    const SoundListener& getSoundListener() const { return m_soundListener; }

protected:
    SoundListener m_soundListener;
};

} // namespace Nerova
