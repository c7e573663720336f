// Test-only access to the audio manager: a manager without its polling
// thread, whose passes a test runs itself with a chosen elapsed time.
// Not part of the delivered interface.
#pragma once

#include <Nerova/Audio/AudioManager.h>

namespace Nerova {

class AudioManagerTestHooks {
public:
    /// A manager like create's, on whatever output the voice engine's test
    /// preference selects, but with no polling thread.
    static AudioManagerImpl* createWithoutPollingThread(const AudioManagerSettings& settings);
    /// One polling pass, the sleep left out.
    static void runPollingPass(AudioManagerImpl* manager, float elapsedSeconds);
    static int getManagedSoundCount(AudioManagerImpl* manager);
};

}  // namespace Nerova
