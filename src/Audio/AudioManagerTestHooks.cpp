/*
 * Lets tests step an audio manager by hand: create one without its polling thread, run passes with
 * a chosen elapsed time, then count sounds or render frames.
 */
#include <Nerova/Audio/AudioManagerTestHooks.h>

#include <Nerova/Audio/AudioManagerImpl.h>
#include <Nerova/Audio/XAudio2/XAudio2AudioDevice.h>
#include <Nerova/Base/Memory.h>

#include <NerovaSys/Audio/VoiceEngine.h>

namespace Nerova {

AudioManagerImpl* AudioManagerTestHooks::createWithoutPollingThread(const AudioManagerSettings& settings)
{
    return new (MemoryFlag::Engine) AudioManagerImpl(settings, false);
}

void AudioManagerTestHooks::runPollingPass(AudioManagerImpl* manager, float elapsedSeconds)
{
    manager->runPollingPass(elapsedSeconds);
}

int AudioManagerTestHooks::getManagedSoundCount(AudioManagerImpl* manager) { return manager->countListedSounds(); }

// Takes no manager: the value is set on the class, so it isn't confined to one test's manager.
void AudioManagerTestHooks::setBackgroundEndFrom(int soundCount)
{
    AudioManagerImpl::setBackgroundEndFrom(soundCount);
}

bool AudioManagerTestHooks::renderOffline(AudioManagerImpl* manager, float* interleaved, std::uint32_t frames)
{
    XAudio2AudioDevice* device = manager->getXAudio2Device();
    // Without an XAudio2 device and its voice engine nothing is rendered and the buffer stays
    // untouched.
    if (device == nullptr || device->getVoiceEngine() == nullptr) {
        return false;
    }
    return !Sys::audioFailed(device->getVoiceEngine()->renderOffline(interleaved, frames));
}

} // namespace Nerova
