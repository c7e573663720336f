// Test-only access to the audio manager: a manager without its polling
// thread, whose passes a test runs itself with a chosen elapsed time.
// Not part of the delivered interface.
#pragma once

#include <Nerova/Audio/AudioManager.h>

#include <cstdint>

namespace Nerova {

class AudioManagerTestHooks {
public:
    /// A manager like create's, on whatever output the voice engine's test
    /// preference selects, but with no polling thread.
    static AudioManagerImpl* createWithoutPollingThread(const AudioManagerSettings& settings);
    /// One polling pass, the sleep left out.
    static void runPollingPass(AudioManagerImpl* manager, float elapsedSeconds);
    static int getManagedSoundCount(AudioManagerImpl* manager);
    /// The count of listed Sounds from which finalize leaves the freeing to
    /// the teardown thread (AudioManagerImpl::DefaultBackgroundEndFrom unless
    /// a test sets it).
    static void setBackgroundEndFrom(int soundCount);
    /// Renders the next frames of the manager's mix when its voice engine
    /// plays on the offline output (silence otherwise); false when the
    /// manager has no PCM device to render.
    static bool renderOffline(AudioManagerImpl* manager, float* interleaved, std::uint32_t frames);
};

} // namespace Nerova
